#!/usr/bin/env python3
"""Writes tests/data/export/poi_rules.shm, the small conversion rules the POI
tests of the export compile: display names and list types of a few
categories in the layout of data/poi_categories/POICategories.shm (whose
maker gives the key of a name). Run from the repository root:

    python3 tests/data/make/make_poi_rules.py
"""

import runpy

OUTPUT = "tests/data/export/poi_rules.shm"
MAKER = "data/poi_categories/make_poi_categories.py"
LANGUAGE_LIST = 0xB3D4CE27
ENTRY_NUMBER = 0x18716B9F

# (category, display name, list type); the long category is named by its
# first 95 characters, as the export stores and compares it.
CATEGORIES = [
    ("restaurant", "Restaurants", 0),
    ("fuel", "Fuel (all)", 1001),
    ("parking", "Parking", 7),
    ("settlement", "Settlements", 0),
    ("street names", "Streets", 0),
    ("c" * 95, "Long", 0),
]


def name_key():
    return runpy.run_path(MAKER)["name_key"]


def main():
    key = name_key()
    lines = [
        "// poi_rules.shm: display names and list types of the export's POI tests.",
        "// Made by tests/data/make/make_poi_rules.py.",
        "",
        "styles {",
        "  +%d {" % LANGUAGE_LIST,
    ]
    for category, display, list_type in CATEGORIES:
        lines.append("    // %s" % category)
        lines.append("    +%d {" % key(category))
        lines.append('      string EN$1252 "%s";' % display)
        lines.append('      string drawEN$1252 "%s";' % display)
        lines.append("      int4 +%d %d;" % (ENTRY_NUMBER, list_type))
        lines.append("    }")
    lines += ["  }", "}", ""]
    with open(OUTPUT, "w", encoding="ascii") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
