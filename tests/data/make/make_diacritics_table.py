#!/usr/bin/env python3
"""Makes tests/data/import/diacritics.txt: for every code point of U+00C0-U+017E,
U+1E00-U+1EF9 and the Cyrillic range U+0400-U+045F, the code point and what the
search-key folding must give, from Python's Unicode database (canonical
decompositions, first character) and the fixed list of letters that have none
(ligatures, stroked letters, Ё and ё). Run once from the repository root:

    python3 tests/data/make/make_diacritics_table.py
"""

import unicodedata

OUTPUT = "tests/data/import/diacritics.txt"
FIXED = {
    "Æ": "AE", "æ": "ae", "Œ": "OE", "œ": "oe", "Ĳ": "IJ", "ĳ": "ij", "ß": "ss", "ẞ": "SS",
    "Ð": "D", "ð": "d", "Đ": "D", "đ": "d", "Ħ": "H", "ħ": "h", "ı": "i", "Ŀ": "L", "ŀ": "l",
    "Ł": "L", "ł": "l", "ŉ": "n", "Ŋ": "N", "ŋ": "n", "Ø": "O", "ø": "o", "Ŧ": "T", "ŧ": "t",
    "ẚ": "a", "Ё": "Е", "ё": "е",
}
# Letters whose decomposition starts outside the basic letters stay as they are.
KEPT = {"ẛ"}
RANGES = [(0x00C0, 0x017E), (0x1E00, 0x1EF9), (0x0400, 0x045F)]


def folded(c):
    if c in FIXED:
        return FIXED[c]
    if c in KEPT or 0x0400 <= ord(c) <= 0x045F:
        return c
    return unicodedata.normalize("NFD", c)[0]


def main():
    lines = ["# code point, then the code points it folds to (Unicode %s)" % unicodedata.unidata_version]
    for first, last in RANGES:
        for code in range(first, last + 1):
            out = folded(chr(code))
            lines.append("%04X %s" % (code, " ".join("%04X" % ord(x) for x in out)))
    with open(OUTPUT, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
