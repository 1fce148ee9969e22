#!/usr/bin/env python3
"""Makes data/s57/S57_3Eng.shm, the IHO S-57 Edition 3.1 object catalogue as
dictionary source, from the S-57 tables of Debian's gdal-data package and the
enumeration values the supplements to edition 3.1 added (the tests compile the
same file). Run once
from the repository root; the build and the tests read only the output.

    apt-get install -y gdal-data
    python3 tests/data/make/make_s57_dictionary.py [gdal data folder]

Only the standard catalogue is taken: object classes and attributes with codes
below 17000 (the tables also carry Inland ENC and Additional Military Layers
extensions, whose acronyms clash with the standard ones), and the attribute
references of a class only where that attribute is in the catalogue.
"""

import csv
import html
import os
import sys

SOURCE = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/gdal"
# The catalogue the programs ship; the tests read it too.
OUTPUTS = ["data/s57/S57_3Eng.shm"]
# The same catalogue as plain lines, straight from the tables, for the tests
# to check the compiled dictionary against.
EXPECTED = "tests/data/dictionary/S57_3Eng_expected.txt"
EXTENSION_CODES = 17000

# Attribute types of the catalogue -> value types of the dictionary.
VALUE_TYPES = {"E": 1, "L": 2, "F": 3, "I": 6, "A": 8, "S": 8}
# Classes of object classes -> the category key the chart engine reads
# (geo, meta, collection and cartographic objects).
CATEGORIES = {"G": "geo", "M": "meta", "C": "collection", "$": "cartographic"}
# Primitives -> geometry kinds (1 point, 4 line, 8 area).
GEOMETRY = {"Point": 1, "Line": 4, "Area": 8}
UNUSED_VALUE = "(unused)"
# Keys without a name are written as "+" and the key as a signed number.
KEY_EXCHANGE_EDITION = 0x99471334
KEY_SPATIAL_ATTRIBUTES = 0x66FB76AF
# Enumerated attributes whose values GDAL's expected-input table leaves out,
# as the S-57 Edition 3.1 attribute catalogue (IHO S-57 Appendix A, Chapter 2)
# lists them. Without them a data set's DSPM units read "Error: Code 1".
MISSING_VALUES = {
    188: {1: "flood stream", 2: "ebb stream", 3: "other tidal flow"},  # CAT_TS
    189: {1: "metres", 2: "degrees of arc", 3: "millimetres", 4: "feet", 5: "cables"},  # PUNITS
}
# Values that the supplements to S-57 Edition 3.1 added and real cells carry
# (the NOAA cell of tests/data/s57 has RESTRN 20 and 24, CATOBS 10 and
# WATLEV 7), which the expected-input table predates. Provenance of each
# text in data/s57/README.md. A value for which no checked text could be had
# is known as valid and named by its number.
SUPPLEMENT_VALUES = {
    131: {  # RESTRN
        16: "discharging prohibited",
        17: "discharging restricted",
        18: "industrial or mineral exploration/development prohibited",
        19: "industrial or mineral exploration/development restricted",
        20: "drilling prohibited",
        21: "drilling restricted",
        22: "removal of historical artifacts prohibited",
        23: "cargo transhipment (lightering) prohibited",
        24: "dragging prohibited",
        25: "stopping prohibited",
        26: "landing prohibited",
        27: "speed restricted",
    },
    187: {7: "floating"},  # WATLEV
    42: {10: "10"},  # CATOBS: no checked text
}


def key_name(key):
    return "+%d" % (key - (1 << 32) if key >= 1 << 31 else key)


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def read_csv(name):
    # The tables mix encodings: most are UTF-8, the expected input is Latin-1.
    with open(os.path.join(SOURCE, name), "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("latin-1")
    return list(csv.reader(text.splitlines()))


def read_rows(name):
    rows = read_csv(name)
    return [r for r in rows[1:] if r and r[0].isdigit() and 0 < int(r[0]) < EXTENSION_CODES]


def id_list(tag, names, indent):
    if not names:
        return []
    return ["%sidcode %s { %s };" % (indent, tag, " ".join(names))]


def main():
    attributes = [r for r in read_rows("s57attributes.csv") if r[3] in VALUE_TYPES]
    objects = read_rows("s57objectclasses.csv")
    known = {r[2] for r in attributes}

    values = {}
    for code, number, meaning in read_csv("s57expectedinput.csv")[1:]:
        values.setdefault(int(code), {})[int(number)] = meaning
    for code, listed in MISSING_VALUES.items():
        values.setdefault(code, dict(listed))
    for code, added in SUPPLEMENT_VALUES.items():
        for number, name in added.items():
            values.setdefault(code, {}).setdefault(number, name)

    agencies = []
    for row in read_csv("s57agencies.csv")[1:]:
        # Names hold unquoted commas: every field after the code is the name.
        agencies.append((row[1], int(row[2]), html.unescape(",".join(row[3:]).strip())))
    countries = agency_countries(agencies)

    dropped = sorted({a for r in objects for col in r[3:6] for a in col.split(";") if a and a not in known})
    lines = [
        "// IHO S-57 Edition 3.1 object catalogue (English): object classes, attributes",
        "// with their expected input values, and producing agencies.",
        "// Made by tests/data/make/make_s57_dictionary.py from the S-57 tables of",
        "// Debian's gdal-data package and values the supplements to edition 3.1 added",
        "// (provenance in data/s57/README.md); do not edit. Class attributes left out because",
        "// the catalogue does not define them: " + " ".join(dropped) + ".",
        "",
        "int4 version 3;",
        'string title "IHO S-57 Edition 3.1 object catalogue";',
        "string %s \"03.1\";  // data-set exchange edition" % key_name(KEY_EXCHANGE_EDITION),
        "idcode %s { %s };  // attributes of spatial records"
        % (key_name(KEY_SPATIAL_ATTRIBUTES), " ".join(r[2] for r in attributes if r[4] == "S")),
        "",
    ]
    lines += id_list("ListOfAllObjects", [r[2] for r in objects], "")
    lines += id_list("ListOfAllAttributes", [r[2] for r in attributes], "")

    lines += ["", "// Object classes"]
    for code, title, acronym, group_a, group_b, group_c, cls, primitives in objects:
        lines.append("%s {" % acronym)
        lines.append("  uint2 dx90code %s;" % code)
        lines.append("  string title %s;" % quoted(title))
        kinds = [str(GEOMETRY[p]) for p in primitives.split(";") if p in GEOMETRY]
        if kinds:
            lines.append("  byte geometry { %s };" % " ".join(kinds))
        if cls in CATEGORIES:
            lines.append("  byte %s 1;" % CATEGORIES[cls])
        for tag, column in (("group_A", group_a), ("group_B", group_b), ("group_C", group_c)):
            lines += id_list(tag, [a for a in column.split(";") if a in known], "  ")
        lines.append("}")

    lines += ["", "// Attributes"]
    for code, title, acronym, kind, _cls in attributes:
        lines.append("%s {" % acronym)
        lines.append("  uint2 dx90code %s;" % code)
        lines.append("  string title %s;" % quoted(title))
        lines.append("  byte type %d;" % VALUE_TYPES[kind])
        names = values.get(int(code), {})
        if VALUE_TYPES[kind] in (1, 2) and names:
            # Value n + 1 is element n: numbers missing from the table keep a mark.
            lines.append("  string values {")
            for number in range(1, max(names) + 1):
                lines.append("    %s" % quoted(names.get(number, UNUSED_VALUE)))
            lines.append("  };")
        lines.append("}")

    lines += ["", "// Producing agencies: two-letter code, numeric code and name", "Agencies {"]
    for token, number, name in agencies:
        country = "; string country %s" % quoted(countries[token]) if token in countries else ""
        lines.append("  %s { uint2 dx90code %d; string title %s%s; }" % (token, number, quoted(name), country))
    lines.append("}")

    # Dictionary texts are plain single-byte text of the Windows-1252 page.
    for output in OUTPUTS:
        with open(output, "w", encoding="cp1252", newline="\n") as f:
            f.write("\n".join(lines) + "\n")

    expected = ["# object code acronym geometry-mask attribute-count | attribute code acronym type |",
                "# value attribute-code number name | agency code letters"]
    for code, _title, acronym, group_a, group_b, group_c, _cls, primitives in objects:
        mask = sum({GEOMETRY[p] for p in primitives.split(";") if p in GEOMETRY})
        count = sum(1 for col in (group_a, group_b, group_c) for a in col.split(";") if a in known)
        expected.append("object %s %s %d %d" % (code, acronym, mask, count))
    for code, _title, acronym, kind, _cls in attributes:
        expected.append("attribute %s %s %d" % (code, acronym, VALUE_TYPES[kind]))
        if VALUE_TYPES[kind] in (1, 2):
            for number, name in sorted(values.get(int(code), {}).items()):
                expected.append("value %s %d %s" % (code, number, name))
    for token, number, _name in agencies:
        expected.append("agency %d %s" % (number, token))
    with open(EXPECTED, "w", encoding="cp1252", newline="\n") as f:
        f.write("\n".join(expected) + "\n")


def is_state_agency(token):
    """A hydrographic office or other agency of a state: a token of letters
    or a letter and a digit, outside the tokens of international
    organisations (AA, QM to QZ, XA to XZ) and of PRIMAR (PM), which serves
    several states. Producers numbered with a digit first are firms and
    institutes; their names carry no country."""
    international = token == "AA" or (token[0] in "QX" and token[1] >= ("M" if token[0] == "Q" else "A"))
    return token[0].isalpha() and not international and token != "PM"


def agency_countries(agencies):
    """The country of each agency that has one, by token. A state agency's
    name ends in its country ("..., Argentina"); a further agency of a state
    whose name does not (C2 "Hong Kong Hydrographic Service", U3 "US Army
    Corps of Engineers") has a token of its state's letter and a digit and
    takes the country the other agencies numbered under that letter share."""
    countries = {}
    for token, _number, name in agencies:
        if is_state_agency(token) and "," in name:
            countries[token] = name.rsplit(",", 1)[1].strip()
    for token, _number, _name in agencies:
        if token in countries or not is_state_agency(token) or not token[1].isdigit():
            continue
        shared = {c for t, c in countries.items() if t[0] == token[0] and t[1].isdigit()}
        if len(shared) == 1:
            countries[token] = shared.pop()
    return countries


if __name__ == "__main__":
    main()
