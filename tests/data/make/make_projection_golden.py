#!/usr/bin/env python3
"""Writes the projection-record golden file from the stored layout, by hand.

projection_record.bin: one 464-byte record whose every field holds a value of
its own, so that a field at the wrong offset or of the wrong width shows:
code "Sg", datum "PUK", a u32 in the first half of slot 80 and another in the
second half of slot 112, the other parameter slots f64 values 48.5, 56.5 ...,
window (-10, 20, 3000, -4000), initCode "MU" and initDatum "W84".

Run from the repository root: python3 tests/data/make/make_projection_golden.py
"""
import pathlib
import struct


def code(text):
    return ord(text[0]) * 256 + ord(text[1])


def params():
    out = b""
    for offset in range(48, 320, 8):
        if offset == 80:
            out += struct.pack("<II", 6, 0)
        elif offset == 112:
            out += struct.pack("<II", 1, 7)
        else:
            out += struct.pack("<d", offset + 0.5)
    return out


def record():
    out = struct.pack("<I", code("Sg"))
    out += b"PUK".ljust(6, b"\0") + bytes(6)
    out += struct.pack("<4d", 0.97, 0.65, 6180836415.229, 500000000.0)
    out += params()
    out += struct.pack("<2d", 1e-6, -2e-6)
    out += struct.pack("<4i", -10, 20, 3000, -4000)
    out += struct.pack("<3d", 50000.0, 10.0, 0.25)
    out += struct.pack("<I", code("MU")) + bytes(4)
    out += struct.pack("<2d", 0.96, 0.64)
    out += struct.pack("<4d", 1.0, -2.0, 0.5, -1.5)
    out += bytes(8)
    out += struct.pack("<2d", 25000.0, 0.5)
    out += b"W84".ljust(8, b"\0")
    assert len(out) == 464
    return out


def main():
    folder = pathlib.Path("tests/data/geodesy")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "projection_record.bin").write_bytes(record())


if __name__ == "__main__":
    main()
