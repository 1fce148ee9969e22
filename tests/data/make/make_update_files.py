#!/usr/bin/env python3
"""Writes the chart update file fixtures, assembled byte by byte from the
stored layout (all numbers little-endian):

  file       u32 0, u32 1, u32 update count, u32 12 + bytes of the updates
  update     u16 form 2, u16 number, u32 edition, u32 issue date,
             u32 payload length, u32 instruction count, u32 payload CRC,
             u32 kept; then the payload
  instruction u8 instruction, u8 kind, u16 length of the rest, the rest

The payload CRC is the engine's: reflected, polynomial word 0xEDB88321,
started at 0, complemented at the end.

Run from the repository root: python3 tests/data/make/make_update_files.py
"""
import pathlib
import struct

POLYNOMIAL = 0xEDB88321


def crc(data):
    reg = 0
    for byte in data:
        for _ in range(8):
            carry = (reg ^ byte) & 1
            reg >>= 1
            if carry:
                reg ^= POLYNOMIAL
            byte >>= 1
    return ~reg & 0xFFFFFFFF


def instruction(code, kind, body=b""):
    return struct.pack("<BBH", code, kind, len(body)) + body


def name(kind, number):
    return struct.pack("<BI", kind, number)


def attrs(*values):
    out = struct.pack("<H", len(values))
    for code, data in values:
        out += struct.pack("<HH", code, len(data)) + data
    return out


def points(*xy):
    return b"".join(struct.pack("<ii", x, y) for x, y in xy)


def feature_id(agency, number, subdivision, extra=0):
    return struct.pack("<HIHH", agency, number, subdivision, extra)


def update(number, instructions, edition=0x1234ABCD, issued=20240315, kept=0x55AA):
    payload = b"".join(instructions)
    head = struct.pack("<HHIIIIII", 2, number, edition, issued, len(payload), len(instructions), crc(payload), kept)
    return head + payload


def update_file(*updates):
    body = b"".join(updates)
    return struct.pack("<IIII", 0, 1, len(updates), 12 + len(body)) + body


def node_insert(number, xy=None, code=1):
    body = name(110, number) + struct.pack("<H", 1) + attrs((400, b"\x07"))
    body += struct.pack("<B", 1 if xy else 0) + (points(xy) if xy else b"")
    return instruction(code, 1, body)


def every_instruction():
    """One update holding every kind and instruction."""
    return [
        node_insert(1, (100, -200)),
        node_insert(2),
        instruction(3, 1, name(120, 3) + struct.pack("<H", 4) + attrs() + b"\x03" + points((5, 6))),
        instruction(2, 1, name(110, 4) + struct.pack("<H", 2)),
        # Edge insert: both slots present, the first is the start node.
        instruction(1, 2, name(130, 10) + struct.pack("<H", 1) + attrs((116, b"Pier\0"), (75, b"\x01\x03"))
                    + struct.pack("<B", 1 | 2 | 4) + name(120, 11) + name(120, 12)
                    + struct.pack("<BHH", 1, 0, 3) + points((0, 0), (10, 0), (10, 10))),
        # Edge modify deleting two vertices from index 1: no coordinates follow.
        instruction(3, 2, name(130, 10) + struct.pack("<H", 2) + attrs() + struct.pack("<B", 8)
                    + name(120, 11) + name(120, 12) + struct.pack("<BHH", 2, 1, 2)),
        instruction(2, 2, name(130, 13) + struct.pack("<H", 5)),
        instruction(1, 34, name(130, 20) + struct.pack("<H", 1) + attrs() + struct.pack("<BHH", 1, 0, 2)
                    + points((1, 2), (3, 4)) + struct.pack("<ii", 150, -25)),
        instruction(2, 34, name(130, 21) + struct.pack("<H", 3)),
        # Object insert with two spatial pointers and one link (count before index).
        instruction(1, 64, struct.pack("<HI", 3, 77) + feature_id(550, 123456789, 42, 9)
                    + struct.pack("<BBHH", 3, 2, 1, 42) + attrs((116, b"Basin\0"))
                    + struct.pack("<BHH", 1, 2, 1) + name(130, 10) + b"\x02" + name(130, 13) + b"\x12"
                    + struct.pack("<BHH", 1, 1, 1) + b"\x02" + feature_id(550, 987654321, 1)),
        # Object modify deleting a pointer and leaving the links alone.
        instruction(3, 64, struct.pack("<HI", 3, 77) + feature_id(550, 123456789, 42, 9)
                    + struct.pack("<BBHH", 3, 2, 2, 42) + attrs((116, b""))
                    + struct.pack("<BHH", 2, 1, 2) + b"\x00"),
        instruction(2, 64, struct.pack("<HI", 3, 78) + feature_id(550, 5, 6) + struct.pack("<BBHH", 1, 2, 3, 12)),
        instruction(5, 0),
    ]


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "chart" / "updates"
    out.mkdir(parents=True, exist_ok=True)

    def write(file_name, data):
        (out / file_name).write_bytes(data)

    # A chart "X" at update number 3: X.upd holds 4 and 5, the numbered files 6 and 7.
    write("X.upd", update_file(update(4, [node_insert(40, (4, 4))]), update(5, [node_insert(50)])))
    write("X.upd.006", update_file(update(6, [node_insert(60, (6, 6))])))
    write("X.upd.007", update_file(update(7, [instruction(2, 1, name(110, 60) + struct.pack("<H", 1))])))
    write("every_instruction.upd", update_file(update(1, every_instruction())))

    # Damage, one rule per file.
    good = update_file(update(1, [node_insert(1, (1, 1))]))
    crc_changed = bytearray(good)
    crc_changed[16 + 28 + 6] ^= 0x01  # one payload byte
    write("damaged_crc.upd", bytes(crc_changed))
    write("empty_count.upd", struct.pack("<IIII", 0, 1, 0, 12))
    write("header_short.upd", good[:12])
    byte_count_small = bytearray(good)
    byte_count_small[12:16] = struct.pack("<I", 8)
    write("byte_count_below_12.upd", bytes(byte_count_small))
    write("byte_count_past_end.upd", good[:-5])
    payload_past = bytearray(good)
    payload_past[16 + 12:16 + 16] = struct.pack("<I", 1000)
    write("payload_past_end.upd", bytes(payload_past))
    # An instruction whose length runs past its payload (CRC made to fit).
    write("instruction_past_payload.upd",
          update_file(update(1, [struct.pack("<BBH", 1, 1, 200) + name(110, 1)])))
    # Fields that need more bytes than the instruction's length gives.
    write("fields_past_instruction.upd", update_file(update(1, [instruction(1, 1, name(110, 1))])))
    # An unknown kind is stepped over by its length.
    write("unknown_kind.upd", update_file(update(1, [instruction(1, 7, b"\x01\x02\x03"), node_insert(2)])))
    write("X.upd.009", update_file(update(8, [node_insert(80)])))


if __name__ == "__main__":
    main()
