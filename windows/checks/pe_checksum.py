#!/usr/bin/env python3
"""The optional header's CheckSum of a PE image.

The kernel's loader checks the checksum of driver images, and the GNU linker
leaves it 0. The sum is the one the PE format defines: the image read as
little-endian 16-bit words (a last odd byte padded with 0), with the CheckSum
field itself counted as 0, added with the carry folded back into the low 16
bits after every word, plus the file's length in bytes.

    pe_checksum.py --set IMAGE...     write the checksum into each image
    pe_checksum.py --verify IMAGE...  exit 1 unless every stored checksum is right
    pe_checksum.py --clear IMAGE...   write 0 (for the image check's self-test)
"""

import argparse
import struct
import sys

PE_SIGNATURE = b"PE\0\0"
COFF_HEADER_SIZE = 20
CHECKSUM_OFFSET_IN_OPTIONAL_HEADER = 64  # the same in PE32 and PE32+


class NotAnImage(Exception):
    pass


def checksum_field_offset(data: bytes) -> int:
    if len(data) < 0x40 or data[:2] != b"MZ":
        raise NotAnImage("no MZ header")
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    field = pe_offset + len(PE_SIGNATURE) + COFF_HEADER_SIZE + CHECKSUM_OFFSET_IN_OPTIONAL_HEADER
    if data[pe_offset : pe_offset + 4] != PE_SIGNATURE or field + 4 > len(data):
        raise NotAnImage("no PE header")
    return field


def compute_checksum(data: bytes, field: int) -> int:
    blanked = bytearray(data)
    blanked[field : field + 4] = b"\0\0\0\0"
    if len(blanked) % 2:
        blanked.append(0)
    total = 0
    for (word,) in struct.iter_unpack("<H", blanked):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def stored_checksum(data: bytes, field: int) -> int:
    return struct.unpack_from("<I", data, field)[0]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--set", action="store_true")
    mode.add_argument("--verify", action="store_true")
    mode.add_argument("--clear", action="store_true")
    parser.add_argument("images", nargs="+")
    args = parser.parse_args()

    failed = False
    for path in args.images:
        with open(path, "rb") as f:
            data = f.read()
        try:
            field = checksum_field_offset(data)
        except NotAnImage as e:
            print(f"{path}: not a PE image ({e})", file=sys.stderr)
            failed = True
            continue
        expected = compute_checksum(data, field)
        if args.set or args.clear:
            patched = bytearray(data)
            struct.pack_into("<I", patched, field, expected if args.set else 0)
            with open(path, "wb") as f:
                f.write(patched)
        elif stored_checksum(data, field) != expected:
            print(
                f"{path}: CheckSum is 0x{stored_checksum(data, field):08x}, the image sums to 0x{expected:08x}",
                file=sys.stderr,
            )
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
