#!/usr/bin/env python3
"""Writes data/poi_categories/POICategories.shm, the packaged-map export's
default conversion rules: the display names of the point-of-interest
categories (attribute 61068) that our importers write. Run from the
repository root:

    python3 data/poi_categories/make_poi_categories.py

The categories are "settlement" (written by the OpenStreetMap finalisation)
and every category of the default Polish converter scheme (read from
data/polish/make_polish_scheme.py, so the two stay in step).
"""

import runpy
import types
import os

OUTPUT = "data/poi_categories/POICategories.shm"
SCHEME_TABLES = "data/polish/make_polish_scheme.py"

# Keys the export reads; the names behind them are not known, so the source
# writes "+" and the key in decimal (the dictionary compiler's notation).
STYLES = "styles"                  # the graphic library's section of named lists
LANGUAGE_LIST = 0xB3D4CE27         # the list of language texts
ENTRY_NUMBER = 0x18716B9F          # an entry's POI list type

# Languages: (name, code page of its texts). Every display text here is ASCII.
LANGUAGES = [("EN", 1252)]

# Display names (and list types) of categories whose name is not shown as it is.
DISPLAY = {"settlement": ("Settlements", 0)}


def name_key(name):
    """The dictionary's key of a name: the complemented reflected CRC register
    with the constant 0xEDB88321, started at 0, over the name's bytes."""
    crc = 0
    for byte in name.encode("cp1252"):
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0xEDB88321 if crc & 1 else 0)
    return ~crc & 0xFFFFFFFF


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def scheme_categories():
    module = types.SimpleNamespace(**runpy.run_path(SCHEME_TABLES))
    return sorted({category for _code, _class, category, _title in module.POIS})


def main():
    categories = ["settlement"] + [c for c in scheme_categories() if c != "settlement"]
    lines = [
        "// POICategories.shm: the packaged-map export's default conversion rules, the",
        "// display names of the point-of-interest categories (attribute 61068) our",
        "// importers write. Made by data/poi_categories/make_poi_categories.py.",
        "//",
        "// Layout: the section \"styles\" holds the language list (key 0xB3D4CE27); an",
        "// entry per category, keyed by the key of the category's name, holds a text per",
        "// language named <language>$<code page> (the list shown), draw<language>$<code",
        "// page> (the name drawn on the map) and its POI list type (key 0x18716B9F).",
        "",
        "%s {" % STYLES,
        "  +%d {" % LANGUAGE_LIST,
    ]
    for category in categories:
        display, list_type = DISPLAY.get(category, (category, 0))
        lines.append("    // %s" % category)
        lines.append("    +%d {" % name_key(category))
        for language, page in LANGUAGES:
            lines.append("      string %s$%d %s;" % (language, page, quoted(display)))
            lines.append("      string draw%s$%d %s;" % (language, page, quoted(display)))
        lines.append("      int4 +%d %d;" % (ENTRY_NUMBER, list_type))
        lines.append("    }")
    lines += ["  }", "}"]
    with open(OUTPUT, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
