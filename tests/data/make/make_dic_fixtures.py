#!/usr/bin/env python3
"""Makes the compiled-dictionary fixtures in tests/data/dictionary/ with a
writer of its own, apart from the library's: tiny.shm (a source using every
node type), tiny.dic (what compiling it must give, byte for byte) and damaged
copies of tiny.dic, one per rule a reader must check. Run from the
repository root; tests read only the output.

    python3 tests/data/make/make_dic_fixtures.py
"""

import struct

OUT = "tests/data/dictionary/"
BANNER = b"Lexor 1.7 (c) 2007"
TYPES = {"byte": 3537, "ubyte": 3538, "int2": 3539, "uint2": 3540, "int4": 3541, "uint4": 3542,
         "real4": 3543, "real8": 3544, "string": 3545, "datum": 3546, "idcode": 3547}


def name_key(name):
    if name.startswith("+"):
        return int(name[1:]) & 0xFFFFFFFF
    reg = 0
    for byte in name.encode("latin-1"):
        for _ in range(8):
            carry = (reg ^ byte) & 1
            reg >>= 1
            if carry:
                reg ^= 0xEDB88321
            byte >>= 1
    return ~reg & 0xFFFFFFFF


# (type, name, values): values is a list (its length the count) or, for a
# datum, a list of child items. Written below as source in this order.
TREE = [
    ("int4", "version", [3]),
    ("string", "title", ["Tiny \"test\" tree"]),
    ("byte", "offsets", [-1, 2, -128]),
    ("ubyte", "flag", [200]),
    ("int2", "depth", [7]),
    ("uint2", "codes", [1, 65535]),
    ("uint4", "big", [4294967295, 16]),
    ("real4", "ratio", [1.5]),
    ("real4", "ratios", [0.25, -2.0]),
    ("real8", "scale", [0.1]),
    ("real8", "limits", [-1.5, 1e300]),
    ("string", "names", ["a", "title", "b\\c"]),
    ("datum", "inner", [("idcode", "ref", ["version"]), ("string", "title", ["Tiny \"test\" tree"])]),
    ("datum", "single", [("int4", "+12", [-5])]),
    ("idcode", "refs", ["inner", "missing", "+99"]),
    ("string", "nothing", []),
    ("datum", "empty", []),
]


class Writer:
    def __init__(self):
        self.pool = bytearray()
        self.interned = {}
        self.strings = []
        self.bytes = bytearray()
        self.shorts = []
        self.longs = []
        self.floats = []
        self.doubles = []

    def intern(self, text):
        if text not in self.interned:
            self.interned[text] = len(self.pool)
            self.pool += text.encode("latin-1") + b"\0"
        return self.interned[text]

    # Depth first in source order: the name, then the values (or the children).
    def node(self, item):
        kind, name, values = item
        node = {"type": TYPES[kind], "count": len(values), "key": name_key(name), "name": self.intern(name)}
        if kind == "datum":
            node["children"] = self.nodes(values)
        elif kind == "string":
            if len(values) == 1:
                node["value"] = self.intern(values[0])
            elif values:
                node["value"] = len(self.strings)
                self.strings += [self.intern(v) for v in values]
        elif kind == "real8" and values:
            node["value"] = len(self.doubles)
            self.doubles += values
        elif len(values) == 1:
            v = values[0]
            if kind == "idcode":
                v = name_key(v)
            elif kind == "real4":
                v = struct.unpack("<I", struct.pack("<f", v))[0]
            node["value"] = v & {"byte": 0xFF, "ubyte": 0xFF, "int2": 0xFFFF, "uint2": 0xFFFF}.get(kind, 0xFFFFFFFF)
        elif values:
            if kind in ("byte", "ubyte"):
                node["value"] = len(self.bytes)
                self.bytes += bytes(v & 0xFF for v in values)
            elif kind in ("int2", "uint2"):
                node["value"] = len(self.shorts)
                self.shorts += values
            elif kind == "real4":
                node["value"] = len(self.floats)
                self.floats += values
            else:
                node["value"] = len(self.longs)
                self.longs += [name_key(v) if kind == "idcode" else v & 0xFFFFFFFF for v in values]
        return node

    def nodes(self, items):
        return sorted((self.node(i) for i in items), key=lambda n: n["key"])

    def put_node(self, node, out):
        out += struct.pack("<IIhh", node["name"], node["key"], node["type"], node["count"])
        if node["type"] == TYPES["datum"]:
            for child in node.get("children", []):
                self.put_node(child, out)
        elif node["count"]:
            out += struct.pack("<I", node["value"])

    def file(self, title, roots):
        out = bytearray(BANNER.ljust(64, b"\0")) + title.encode().ljust(128, b"\0")
        layout = {"pool": len(out)}
        out += struct.pack("<I", len(self.pool)) + self.pool
        layout["strings"] = len(out)
        out += struct.pack("<I", len(self.strings)) + b"".join(struct.pack("<I", s) for s in self.strings)
        out += struct.pack("<I", len(self.bytes)) + self.bytes
        out += struct.pack("<I", len(self.shorts)) + b"".join(struct.pack("<H", v) for v in self.shorts)
        out += struct.pack("<I", len(self.longs)) + b"".join(struct.pack("<I", v) for v in self.longs)
        out += struct.pack("<I", len(self.floats)) + b"".join(struct.pack("<f", v) for v in self.floats)
        layout["doubles"] = len(out)
        out += struct.pack("<I", len(self.doubles)) + b"".join(struct.pack("<d", v) for v in self.doubles)
        layout["roots"] = len(out)
        out += struct.pack("<h", len(roots))
        for node in roots:
            layout.setdefault("first node", len(out))
            self.put_node(node, out)
        return out, layout


def source_value(kind, v):
    if kind == "string":
        return '"' + v.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if kind == "real4":
        return "%.9g" % v
    if kind == "real8":
        return "%.17g" % v
    return str(v)


def source(items, level=0):
    lines = []
    pad = "  " * level
    for kind, name, values in items:
        if kind == "datum":
            lines.append("%s%s {" % (pad, name))
            lines += source(values, level + 1)
            lines.append(pad + "}")
        elif not values:
            lines.append("%s%s %s;" % (pad, kind, name))
        elif len(values) == 1:
            lines.append("%s%s %s %s;" % (pad, kind, name, source_value(kind, values[0])))
        else:
            lines.append("%s%s %s { %s };" % (pad, kind, name, " ".join(source_value(kind, v) for v in values)))
    return lines


def main():
    with open(OUT + "tiny.shm", "w", newline="\n") as f:
        f.write("// Every node type once; compiled it must give tiny.dic.\n" + "\n".join(source(TREE)) + "\n")
    writer = Writer()
    roots = writer.nodes(TREE)
    good, at = writer.file("tiny", roots)
    with open(OUT + "tiny.dic", "wb") as f:
        f.write(good)

    node = at["first node"]
    damaged = {
        "dic_bad_banner.dic": lambda b: b.__setitem__(slice(0, 9), b"Lexor 2.0"),
        "dic_truncated.dic": lambda b: b.__delitem__(slice(len(b) - 7, None)),
        "dic_no_items.dic": lambda b: (b.__delitem__(slice(at["roots"], None)), b.extend(b"\0\0")),
        "dic_pool_size_past_end.dic": lambda b: b.__setitem__(slice(at["pool"], at["pool"] + 4), b"\xf0\xff\xff\xff"),
        "dic_pool_not_terminated.dic": lambda b: b.__setitem__(at["pool"] + 4 + len(writer.pool) - 1, 0x41),
        "dic_name_offset_past_pool.dic": lambda b: b.__setitem__(slice(node, node + 4),
                                                                 struct.pack("<I", len(writer.pool))),
        "dic_negative_count.dic": lambda b: b.__setitem__(slice(node + 10, node + 12), b"\xff\xff"),
        "dic_string_table_offset_past_pool.dic": lambda b: b.__setitem__(
            slice(at["strings"] + 4, at["strings"] + 8), struct.pack("<I", 1 << 20)),
    }
    for name, damage in damaged.items():
        copy = bytearray(good)
        damage(copy)
        with open(OUT + name, "wb") as f:
            f.write(copy)

    # Damage inside particular nodes: found by key in the written order.
    def patched_value(key_name, new_value):
        copy = bytearray(good)
        pos = at["first node"]

        def walk(nodes):
            nonlocal pos
            for n in nodes:
                pos += 12
                if n["type"] == TYPES["datum"]:
                    walk(n.get("children", []))
                elif n["count"]:
                    if n["key"] == name_key(key_name):
                        copy[pos:pos + 4] = struct.pack("<I", new_value)
                    pos += 4
        walk(roots)
        return copy

    for name, key_name, value in (
        ("dic_list_past_array.dic", "offsets", len(writer.bytes) - 1),
        ("dic_double_index_past_array.dic", "scale", len(writer.doubles)),
        ("dic_string_offset_past_pool.dic", "title", len(writer.pool) + 3),
    ):
        with open(OUT + name, "wb") as f:
            f.write(patched_value(key_name, value))

    banner10 = bytearray(good)
    banner10[0:64] = b"Lexor 1.0 (c) 2005".ljust(64, b"\0")
    with open(OUT + "dic_banner_1_0.dic", "wb") as f:
        f.write(banner10)


if __name__ == "__main__":
    main()
