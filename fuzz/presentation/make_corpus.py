#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_data_rendering: one value of every
catalogue type (exactly one value, one value and more, one byte short),
and a type outside the catalogue. Run by hand when the input layout of the
fuzzer changes:
    fuzz/presentation/make_corpus.py fuzz/corpus/fuzz_data_rendering

The fuzzer reads its choices from the end of the input (one byte per small
choice, four per 32-bit value) and takes the data from the front, leaving
24 bytes at the end for the row's choices."""

import os
import struct
import sys

# In the fuzzer's order.
CODES = [b"ANYT", b"BOOL", b"CHAR", b"CLRB", b"DBLE", b"FLOT", b"GRYB", b"LLNG",
         b"LONG", b"SHRT", b"BYTE", b"MSGG", b"MSNG", b"MIME", b"MNOB", b"OPTR",
         b"OFFT", b"PATN", b"PNTR", b"BPNT", b"RAWT", b"RECT", b"RREF", b"RGBB",
         b"RGBC", b"SIZT", b"SSZT", b"CSTR", b"TIME", b"ULLG", b"ULNG", b"USHT",
         b"UBYT", b"BMCT", b"BMCW", b"BMCG"]

VALUES = {
    b"BOOL": b"\x02", b"CHAR": b"\x1b", b"DBLE": struct.pack("<d", -1.7e308),
    b"FLOT": struct.pack("<f", 1.5), b"LLNG": struct.pack("<q", -2**63),
    b"LONG": struct.pack("<i", -7), b"SHRT": struct.pack("<h", -1),
    b"BYTE": b"\xff", b"MIME": b"text/plain\x00", b"OPTR": struct.pack("<I", 0),
    b"OFFT": struct.pack("<q", 1 << 40), b"PNTR": struct.pack("<I", 0xDEADBEEF),
    b"BPNT": struct.pack("<ff", 1.5, -2.0),
    b"RAWT": b"\x00\x0a\xff", b"RECT": struct.pack("<ffff", 0, 0, 10, 20),
    b"RGBC": b"\xff\x80\x00\xff", b"SIZT": struct.pack("<I", 2**32 - 1),
    b"SSZT": struct.pack("<i", -2**31), b"CSTR": b"a\"%'\\\x07\x7f\x80\x00",
    b"TIME": struct.pack("<q", 1700000000), b"ULLG": struct.pack("<Q", 2**64 - 1),
    b"ULNG": struct.pack("<I", 1), b"USHT": b"\xff\xff", b"UBYT": b"\xff",
}
FIXED = {b"BOOL", b"CHAR", b"DBLE", b"FLOT", b"LLNG", b"LONG", b"SHRT", b"BYTE",
         b"OPTR", b"OFFT", b"PNTR", b"BPNT", b"RECT", b"RGBC", b"SIZT", b"SSZT",
         b"TIME", b"ULLG", b"ULNG", b"USHT", b"UBYT"}


def small(value):
    """A small choice: not the rare any-value branch, then the value."""
    return [1, value]


def seed(type_index, data, outside=None):
    if outside is None:
        head = [1, type_index]
    else:
        head = [0] + list(outside)	# the any-value branch, four bytes
    head += [0]	# read status: no error
    # error, endian, data view, type view; two setter values; any status.
    row = small(0) + small(0) + small(0) + small(0) + [9, 0, 0, 0] + [2, 0, 0, 0] + small(0)
    pad = [0] * (24 - len(row))
    return data + bytes(pad) + bytes(reversed(row)) + bytes(reversed(head))


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    samples = {}
    for index, code in enumerate(CODES):
        name = code.decode()
        value = VALUES.get(code, b"\x01\x02\x03\x04\x05")
        samples[name] = seed(index, value)
        if code in FIXED:
            samples[name + "-more"] = seed(index, value + value[:1])
            if len(value) > 1:
                samples[name + "-short"] = seed(index, value[:-1])
    samples["outside"] = seed(0, b"\x00\x01\x02", outside=b"\x00zz\x00")
    samples["empty"] = seed(8, b"")
    for name, data in samples.items():
        with open(os.path.join(directory, name), "wb") as file:
            file.write(data)


if __name__ == "__main__":
    main()
