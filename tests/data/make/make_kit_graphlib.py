#!/usr/bin/env python3
"""Writes tests/data/export/kit_graphlib.shm, the export test kit's small
graphic library: display-level and road-class scales, a few symbols, line and
area styles with colours, and the language list of POI category names whose
texts are stored in the code page their sub-entry names (so the file holds
single-byte Cyrillic). Run from the repository root:

    python3 tests/data/make/make_kit_graphlib.py
"""

OUTPUT = "tests/data/export/kit_graphlib.shm"

HEAD = """// The export test kit's graphic library, made by
// tests/data/make/make_kit_graphlib.py: display-level and road-class scales,
// a few symbols, line and area styles with colours, and the language list of
// POI category names. Names whose keys have no known spelling are bound to
// "+key" below.

define levels +3285556504
define roadclasses +312506343
define languages +3017068071
define codepage +1351475851
define number +410086303

colors {
  red { ubyte rgb { 255 0 0 } }
  road { ubyte rgb { 250 200 80 } }
  water { ubyte rgb { 150 190 230 } }
  ink { ubyte rgb { 0 0 0 } }
}

symbols {
  cafe { string title "Cafe"; idcode color red; int2 symbol { 65 }; }
  fuel { string title "Fuel"; idcode color ink; int2 symbol { 70 }; }
}

lines {
  road { string title "Road"; idcode color road; real8 width 0.8; }
  path { string title "Path"; idcode color ink; real8 width 0.2; real8 pattern { 1 1 }; }
}

areas {
  lake { string title "Lake"; idcode color water; }
}

"""

# (entry, number or None, [(sub-entry name, text, code page)])
LANGUAGES = [
    ("Cafe", 7, [("drawRU$1251", "Кафе", "cp1251"), ("RU$1251", "кафе", "cp1251"),
                 ("drawEN$1252", "Cafe", "cp1252")]),
    ("Fuel", None, [("drawEN$1252", "Fuel station", "cp1252"), ("drawRU$866", "АЗС", "cp866")]),
    ("Settlement", None, [("drawEN$1252", "Settlement", "cp1252"), ("drawRU$1251", "Населённый пункт", "cp1251")]),
]

TAIL = """
levels {
  int4 level_1 500000;
  int4 level_3 100000;
  int4 level_5 25000;
  int4 level_12 10000;
  int4 level_14 5000;
}

roadclasses {
  int4 roacls1 2000000;
  int4 roacls2 500000;
  int4 roacls3 100000;
}
"""


def main():
    out = HEAD.encode("ascii")
    out += b"styles {\n  languages {\n    int4 codepage 0;\n"
    for entry, number, subs in LANGUAGES:
        out += b"    " + entry.encode("ascii") + b" {"
        if number is not None:
            out += b" int4 number %d;" % number
        for name, text, page in subs:
            out += b' string ' + name.encode("ascii") + b' "' + text.encode(page) + b'";'
        out += b" }\n"
    out += b"  }\n}\n"
    out += TAIL.encode("ascii")
    with open(OUTPUT, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
