#!/usr/bin/env python3
"""Writes the table-store golden files from the stored layout, by hand.

core10.tb: a new store with the title record (length 10, "abcdef") and one
stream "Core" holding the bytes 0..9, closed once. Entry 0 is the name list
(key 0xFFFFFF00, empty, so offset 0), entry 1 "Core" at offset 508, entry 25
the empty overflow directory (key 0x53595300, flags 0x10). 518 bytes.

Run from the repository root: python3 tests/data/make/make_tablestore_golden.py
"""
import pathlib
import struct

HEADER_SIZE = 508


def entry(key, offset, size, flags):
    return struct.pack("<IIII", key, offset, size, flags)


def core10():
    title = struct.pack("<I", 10) + b"abcdef"
    data = bytes(range(10))
    entries = [entry(0xFFFFFF00, 0, 0, 1), entry(0x65726F43, HEADER_SIZE, len(data), 1)]
    entries += [entry(0, 0, 0, 0)] * 23
    entries.append(entry(0x53595300, 0, 0, 0x10))
    header = struct.pack("<HH", 0x6274, 0x0100) + title.ljust(82, b"\0")
    header += struct.pack("<IH", HEADER_SIZE + len(data), 0) + b"".join(entries)
    assert len(header) == HEADER_SIZE
    return header + data


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "tablestore"
    out.mkdir(exist_ok=True)
    (out / "core10.tb").write_bytes(core10())


if __name__ == "__main__":
    main()
