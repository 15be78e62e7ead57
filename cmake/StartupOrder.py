#!/usr/bin/env python3
"""Writes cmake/StartupText.ld: the functions of the executable and the
windowing module that a start runs up to its first frame, placed together
ahead of the rest of the code.

The kernel maps a file's pages around each one touched (fault-around), so
start-up code spread over the whole text makes all of it resident; kept
together it fills a few hundred KiB, and the rest is mapped when used.

Usage: cmake/StartupOrder.py cmake/StartupText.ld callgrind.out...
The callgrind outputs come from a Release build, started with
  valgrind --tool=callgrind --demangle=no build/src/app/kestrine NODE
on an X display and ended a second after its window has been drawn (nodes
of 10, 1,000 and 2,978 attributes). A function missing from the list only
sits with the rest of the code; a name no longer in the code matches
nothing. Run it again when what a start does changes much.
"""
import os
import re
import sys

OBJECTS = ("kestrine", "libkestrine-gui.so")
ENTRY = re.compile(r"^(c?)(ob|fn)=\((\d+)\)(?: (.*))?$")
# Names a linker script can hold; static initialisers are in .text.startup.
SYMBOL = re.compile(r"^[A-Za-z_][A-Za-z0-9_.$]*$")


# The default linker script's .text (ld --verbose), less its order's
# details: static initialisers first, then what comes before the rest.
DEFAULT_TEXT = (
    "*(.text.startup .text.startup.*)",
    "*(.text.hot .text.hot.*)",
    "*(SORT(.text.sorted.*))",
    "*(.text.unlikely .text.*_unlikely .text.unlikely.*)",
    "*(.text.exit .text.exit.*)",
    "*(.text .stub .text.* .gnu.linkonce.t.*)",
    "*(.gnu.warning)",
)


def functions(path):
    objects, names = {}, {}
    current = None
    for line in open(path, errors="replace"):
        match = ENTRY.match(line.rstrip("\n"))
        if not match:
            continue
        called, kind, ident, name = match.groups()
        table = objects if kind == "ob" else names
        if name:
            table[ident] = name
        if called:
            continue
        if kind == "ob":
            current = os.path.basename(objects.get(ident, ""))
        elif current in OBJECTS:
            # Recursion depths are marked 'N; cold parts stay apart.
            symbol = re.sub(r"'\d+$", "", names[ident])
            if (SYMBOL.match(symbol) and not symbol.endswith(".cold")
                    and not symbol.startswith("_GLOBAL__sub_I_")):
                yield symbol
                # A complete constructor or destructor is an alias of the
                # base one, in whose section it lies.
                base = re.sub(r"([CD])1(E|I)", r"\g<1>2\2", symbol, count=1)
                if base != symbol:
                    yield base
                # A this-adjusting thunk lies in its function's section.
                if symbol.startswith("_ZThn"):
                    yield re.sub(r"^_ZThn\d+_", "_Z", symbol)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    symbols = sorted({s for path in sys.argv[2:] for s in functions(path)})
    with open(sys.argv[1], "w") as out:
        out.write("/* Written by cmake/StartupOrder.py: the code a start runs, together. */\n")
        out.write("SECTIONS\n{\n\t.text :\n\t{\n")
        for symbol in symbols:
            out.write(f"\t\t*(.text.{symbol})\n")
        # atexit and the like, which every binary links, in one section.
        out.write("\t\t*libc_nonshared.a:*(.text .text.*)\n")
        # Then what the default script's .text holds (static initialisers
        # first, as they run at every start): it is left empty and dropped,
        # so that the code stays in one section named .text, as tools such
        # as valgrind expect.
        for line in DEFAULT_TEXT:
            out.write(f"\t\t{line}\n")
        out.write("\t}\n}\nINSERT BEFORE .text;\n")
        # The tables of floating-point formatting (most of the read-only
        # data), which no start reads, after the rest.
        out.write("SECTIONS\n{\n\t.rodata.rarely :\n\t{\n")
        out.write("\t\t*libstdc++.a:floating_to_chars.o(.rodata .rodata.*)\n")
        out.write("\t}\n}\nINSERT AFTER .rodata;\n")


main()
