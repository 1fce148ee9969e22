#!/usr/bin/env python3
"""Writes convert/detail/diacritic_table.inc: the base letter of every
code point of U+00C0-U+017E and U+1E00-U+1EF9, the first character of its
canonical decomposition, or the code point itself when it has none. The
letters without a decomposition that fold all the same (Æ, ß, Ł ...) are a
fixed list in diacritics.cpp. Run from the repository root after a change of
the ranges:

    python3 convert/detail/make_diacritic_table.py
"""

import unicodedata

RANGES = [(0x00C0, 0x017E, "kLatin1AndExtendedA"), (0x1E00, 0x1EF9, "kLatinExtendedAdditional")]
OUTPUT = "convert/detail/diacritic_table.inc"


def base(code):
    decomposed = unicodedata.normalize("NFD", chr(code))
    return ord(decomposed[0])


def main():
    lines = [
        "// The base letter of each code point of the ranges the search keys fold,",
        "// from Unicode %s canonical decompositions. Made by" % unicodedata.unidata_version,
        "// convert/detail/make_diacritic_table.py; do not edit.",
    ]
    for first, last, name in RANGES:
        lines.append("inline constexpr char16_t %s[] = {" % name)
        values = ["0x%04X" % base(c) for c in range(first, last + 1)]
        for i in range(0, len(values), 10):
            lines.append("    " + ", ".join(values[i:i + 10]) + ",")
        lines.append("};")
    with open(OUTPUT, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
