#!/usr/bin/env python3
"""Writes the route-index golden files from the stored layouts, by hand.

Reads the makers' answers in tests/data/route/grid_routes.txt and writes
tests/data/route/grid.nch (edge cache), grid.nxi (edge and turn data) and
sub.nxy (yard graph), each field of its layout table in order:

.nch: "NCAA", u16 4, identity (u32 id, u16 version, u16 subversion, u32 E),
      u32 E, u32 0 extra records, u32 0 extra bytes, u32 short-edge length,
      u32 8, 3-byte records, u32 words, f64 scale ratio, u32 class-mask union
      M, u32 E and the bit array (bit i: no road along edge i), when M != 0
      u32 rows, u32 E and one bit row per set bit of M, then the summary
      record 00 (tag 01 size 01 flag) x 5 FF.
.nxi: u16 0x7FFF, "NDXI", byte 2, identity, u32 E, u32 T, byte S, 24-bit
      lengths, 2E direction words (count, bit 4, bit 5 closed, first entry
      << 10), turn entries (E + target, type << 21, forbidden << 23,
      weight << 24).
.nxy: "RGYA", byte 0, identity, u32 n, u32 K, u16 D, u16 lengths / D, 2n
      words (flags, first entry << 2, count << 24, class index << 27),
      entries, byte C, 8 class bytes (unused 10), byte 0, CRC-32 of the
      10n + 4K data bytes.

Run from the repository root: python3 tests/data/make/make_route_index_golden.py
"""
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent.parent / "route"


def number(text):
    return int(text, 0)


def read_answers(path):
    data = {"edges": {}, "turns": [], "yedges": {}, "ywords": {}}
    for raw in path.read_text().splitlines():
        fields = raw.split("#", 1)[0].split()
        if not fields:
            continue
        kind, rest = fields[0], fields[1:]
        if kind == "identity" or kind == "yidentity":
            data[kind] = [number(v) for v in rest]
        elif kind == "short":
            data["short"] = number(rest[0])
        elif kind == "scale":
            data["scale"] = float(rest[0])
        elif kind == "edge":
            v = [number(x) for x in rest]
            data["edges"][v[0]] = dict(length=v[1], record=v[2:5], word=v[5], along=v[6], mask=v[7],
                                       closed={1: v[8], -1: v[9]})
        elif kind == "turn":
            data["turns"].append(tuple(number(x) for x in rest))
        elif kind == "yclasses":
            data["yclasses"] = [number(x) for x in rest]
        elif kind == "yedge":
            data["yedges"][number(rest[0])] = number(rest[1])
        elif kind == "yword":
            v = [number(x) for x in rest]
            data["ywords"][v[0]] = (v[1], v[2], v[3:])
    return data


def identity(values, edges):
    unique, version, subversion = values
    return struct.pack("<IHHI", unique, version, subversion, edges)


def bit_bytes(bits):
    return (bits + 7) // 8


def edge_cache(d):
    edges = d["edges"]
    e = max(edges) + 1
    records = bytearray(3 * e)
    words = [0] * e
    for i, edge in edges.items():
        records[3 * i:3 * i + 3] = bytes(edge["record"])
        words[i] = edge["word"] & 0x7FFFFFFF
    out = b"NCAA" + struct.pack("<H", 4) + identity(d["identity"], e)
    out += struct.pack("<IIIII", e, 0, 0, d["short"], 8)
    out += bytes(records) + b"".join(struct.pack("<I", w) for w in words)
    out += struct.pack("<d", d["scale"])
    union = 0
    for edge in edges.values():
        union |= edge["mask"]
    out += struct.pack("<I", union)
    bits = bytearray(bit_bytes(e))
    for i, edge in edges.items():
        if not edge["along"]:
            bits[i // 8] |= 1 << (i % 8)
    out += struct.pack("<I", e) + bytes(bits)
    if union:
        rows = [b for b in range(32) if union >> b & 1]
        out += struct.pack("<II", len(rows), e)
        for b in rows:
            row = bytearray(bit_bytes(e))
            for i, edge in edges.items():
                if edge["mask"] >> b & 1:
                    row[i // 8] |= 1 << (i % 8)
            out += bytes(row)
    flags = [0] * 5
    for i, edge in edges.items():
        flag_byte, word = edge["record"][2], words[i]
        marker, road_type = word >> 19 & 31, word >> 24 & 31
        flags[0] |= bool(flag_byte & 0x10)
        flags[1] |= road_type == 12 or (road_type not in (9, 19) and bool(flag_byte & 0x40))
        flags[2] |= marker == 2
        flags[3] |= bool(flag_byte & 0x20) or marker in (16, 22)
        flags[4] |= road_type == 5
    out += b"\x00" + b"".join(struct.pack("<BBB", tag + 1, 1, int(f)) for tag, f in enumerate(flags)) + b"\xff"
    return out


def speed(d, signed):
    edge = d["edges"].get(abs(signed))
    if edge is None:
        return 0
    return edge["record"][0 if signed > 0 else 1] >> 1


def turn_data(d):
    edges = d["edges"]
    e = max(edges) + 1
    lists = {}
    for source, target, kind, forbidden in d["turns"]:
        lists.setdefault(source, []).append((target, kind, forbidden))
    total = sum(min(len(v), 15) for v in lists.values())
    longest = max(edge["length"] for edge in edges.values())
    scale = 255 if longest <= 0xFFFFF else 267386625 // longest
    lengths = [0] * e
    for i, edge in edges.items():
        length = edge["length"]
        lengths[i] = length if scale == 255 else (scale * (length + 127 // scale)) // 255
    words = [0] * (2 * e)
    entries = []
    for x in range(2 * e):
        a = x - e
        if a == 0 or abs(a) >= e:
            continue
        kept = sorted(lists.get(a, []), key=lambda t: e + t[0])[:15]
        words[x] = len(kept) | 1 << 4 | edges[abs(a)]["closed"][1 if a > 0 else -1] << 5 | len(entries) << 10
        w = speed(d, a)
        full = lengths[abs(a)] if scale == 255 else lengths[abs(a)] * 255 // scale
        lo = min([w] + [speed(d, t) for t, _, _ in kept])
        hi = max([w] + [speed(d, t) for t, _, _ in kept])
        base = 64 if lo >= w else lo * 64 // w
        if full < d["short"]:
            base = full * base // d["short"]
        for target, kind, forbidden in kept:
            weight = 64 if kind != 0 else base
            if w != 0 and hi > w:
                weight = min(255, weight * hi // w)
            entries.append((e + target) | kind << 21 | forbidden << 23 | weight << 24)
    assert len(entries) == total
    out = struct.pack("<H", 0x7FFF) + b"NDXI" + bytes([2]) + identity(d["identity"], e)
    out += struct.pack("<IIB", e, total, scale)
    out += b"".join(struct.pack("<I", v)[:3] for v in lengths)
    out += b"".join(struct.pack("<I", v) for v in words)
    out += b"".join(struct.pack("<I", v) for v in entries)
    assert len(out) == 28 + 11 * e + 4 * total
    return out


def yard_graph(d):
    n = max(d["yedges"]) + 1
    longest = max(d["yedges"].values())
    divisor = 1 if longest <= 0xFFFF else (longest + 0xFFFE) // 0xFFFF
    lengths = [0] * n
    for i, length in d["yedges"].items():
        lengths[i] = length // divisor
    words = [0] * (2 * n)
    entries = []
    for j in range(1, 2 * n):
        if j == n:
            continue
        flags, class_index, items = d["ywords"].get(j - n, (0, 0, []))
        words[j] = flags | len(entries) << 2 | len(items) << 24 | class_index << 27
        entries += items
    data = b"".join(struct.pack("<H", v) for v in lengths)
    data += b"".join(struct.pack("<I", v) for v in words + entries)
    classes = d["yclasses"]
    out = b"RGYA" + b"\x00" + identity(d["yidentity"], n)
    out += struct.pack("<IIH", n, len(entries), divisor) + data
    out += bytes([len(classes)]) + bytes(classes + [10] * (8 - len(classes))) + b"\x00"
    out += struct.pack("<I", zlib.crc32(data))
    assert len(out) == 27 + 10 * n + 4 * len(entries) + 14
    return out


def main():
    d = read_answers(HERE / "grid_routes.txt")
    (HERE / "grid.nch").write_bytes(edge_cache(d))
    (HERE / "grid.nxi").write_bytes(turn_data(d))
    (HERE / "sub.nxy").write_bytes(yard_graph(d))


if __name__ == "__main__":
    main()
