#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_xattr_mapping and fuzz_node_attributes.
Run by hand when a fuzzer's input layout changes:
    fuzz/storage/make_corpus.py fuzz/corpus

Both fuzzers read their input through libFuzzer's FuzzedDataProvider:
strings from the front (a backslash escapes a backslash, a backslash and
any other byte end the string), choices from the back, one byte for a
choice of fewer than 256 values and four for a 32-bit value."""

import os
import struct
import sys


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()	# in the order the fuzzer takes it

    def choice(self, value, values):
        if values > 256:
            self.back += struct.pack(">I", value)
        elif values > 1:
            self.back.append(value)
        return self

    def flag(self, value):
        return self.choice(1 if value else 0, 2)

    def string(self, text):
        self.front += text.replace(b"\\", b"\\\\") + b"\\x"
        return self

    def raw(self, data):
        self.front += data
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


# fuzz_xattr_mapping: mode 0 an xattr as listed, 1 an attribute name, 2 a
# value. Prefix: namespace (user., trusted., security., system., none,
# btrfs., x-9_.), then whether the typed prefix goes first.
NAMESPACES = [b"user.", b"trusted.", b"security.", b"system.", b"", b"btrfs.", b"x-9_."]


def mapping_name(mode, space, typed, rest):
    return (Input().choice(mode, 4).choice(NAMESPACES.index(space), len(NAMESPACES))
            .flag(typed).string(rest).bytes())


def mapping_value(typed, data):
    return Input().choice(2, 4).flag(typed).raw(data).bytes()


MAPPING = {
    "listed-typed": mapping_name(0, b"", True, b"title"),
    "listed-escapes": mapping_name(0, b"", True, b"a%%b%\\c"),
    "listed-lone-percent": mapping_name(0, b"", True, b"a%"),
    "listed-slash": mapping_name(0, b"", True, b"a/b"),
    "listed-namespace-behind": mapping_name(0, b"user.", True, b"x"),
    "listed-plain": mapping_name(0, b"user.", False, b"comment"),
    "listed-trusted": mapping_name(0, b"trusted.", False, b"t"),
    "listed-longest": mapping_name(0, b"", True, b"n" * 244),
    "name-plain": mapping_name(1, b"", False, b"Media:Artist"),
    "name-escapes": mapping_name(1, b"", False, b"50% a/b"),
    "name-too-long": mapping_name(1, b"", False, b"%" * 123),
    "name-under-prefix": mapping_name(1, b"user.", True, b"forged"),
    "name-empty": mapping_name(1, b"", False, b""),
    "name-typed-full": mapping_name(1, b"", True, b"x"),
    "name-malformed-plain": mapping_name(1, b"", True, b"a%b"),
    "name-btrfs-property": mapping_name(1, b"btrfs.", False, b"compression"),
    "listed-btrfs-property": mapping_name(0, b"btrfs.", False, b"compression"),
    "listed-btrfs-behind": mapping_name(0, b"btrfs.", True, b"compression"),
    "listed-shaped-namespace": mapping_name(0, b"x-9_.", True, b"y"),
    "value-typed": mapping_value(True, b"GNOL\x07\x00\x00\x00"),
    "value-short": mapping_value(True, b"GNO"),
    "value-plain": mapping_value(False, b"\x00\x01"),
}

# fuzz_node_attributes: steps, then per step an operation (0 another
# program's xattr, 1 our write, 2 our removal, 3 a check of the listing).
STARTS = [b"user.", b"trusted.", b"", b"user.x/%"]


def node_name(seed, start, typed, rest):
    seed.choice(STARTS.index(start), 5).flag(typed).string(rest)


def set_raw(seed, start, typed, rest, value):
    seed.choice(0, 4)
    node_name(seed, start, typed, rest)
    seed.string(value)


def write(seed, start, typed, rest, type_code, offset, data):
    seed.choice(1, 4)
    node_name(seed, start, typed, rest)
    seed.flag(type_code is None)
    if type_code is not None:
        seed.choice(struct.unpack(">I", type_code)[0], 2**32)
    seed.flag(offset == 0)
    if offset:
        seed.choice(offset, 81)
    seed.string(data)


def remove(seed, start, typed, rest):
    # Called with one name listed: no index is taken.
    seed.choice(2, 4).flag(False)
    node_name(seed, start, typed, rest)


def listing(seed, names):
    seed.choice(3, 4)
    for _ in range(names):
        seed.flag(False).choice(0, 71).choice(70, 71)


def node_seed(steps):
    seed = Input()
    seed.choice(len(steps) - 1, 16)
    for step in steps:
        step(seed)
    return seed.bytes()


NODE = {
    "typed-from-another-program": node_seed([
        lambda s: set_raw(s, b"", True, b"count", b"GNOL\x07\x00\x00\x00"),
        lambda s: listing(s, 1)]),
    "typed-too-short": node_seed([
        lambda s: set_raw(s, b"", True, b"s", b"ab"),
        lambda s: listing(s, 1)]),
    "write-grow-remove": node_seed([
        lambda s: write(s, b"", False, b"title", b"CSTR", 0, b"hello"),
        lambda s: write(s, b"", False, b"title", b"CSTR", 8, b"XYZ"),
        lambda s: listing(s, 1),
        lambda s: remove(s, b"", False, b"title"),
        lambda s: listing(s, 0)]),
    "plain-and-refused": node_seed([
        lambda s: write(s, b"user.", False, b"plain", None, 0, b"raw"),
        lambda s: write(s, b"trusted.", False, b"x", None, 0, b"no"),
        lambda s: set_raw(s, b"trusted.", False, b"t", b"v"),
        lambda s: remove(s, b"trusted.", False, b"t"),
        lambda s: listing(s, 2)]),
    "escaped-names": node_seed([
        lambda s: write(s, b"user.x/%", False, b"", b"RAWT", 0, b"\x00\x01"),
        lambda s: write(s, b"", False, b"a/b%c", b"RAWT", 0, b""),
        lambda s: set_raw(s, b"user.", True, b"bad%", b"RTSC"),
        lambda s: listing(s, 3)]),
}


def main():
    top = sys.argv[1]
    for fuzzer, seeds in (("fuzz_xattr_mapping", MAPPING), ("fuzz_node_attributes", NODE)):
        directory = os.path.join(top, fuzzer)
        os.makedirs(directory, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(directory, name), "wb") as file:
                file.write(data)


if __name__ == "__main__":
    main()
