#!/usr/bin/env python3
"""Writes data/city_plan/city_plan.shm, the source of the 'city_plan' road-map
dictionary (identifier 64003) that the source map importers and the
packaged-map export load at run time, from the tables below. Edit the tables,
then run from the repository root:

    python3 data/city_plan/make_city_plan.py

Value types of attributes: 1 enumerated, 2 list of bytes, 3 double, 4 8-bit,
5 16-bit, 6 32-bit integer, 8 text (national text), 22 list of 16-bit codes.
Geometry kinds of classes: 1 point, 4 line, 8 area.
"""

OUTPUT = "data/city_plan/city_plan.shm"
VERSION = 64003

# (code, acronym, type, title); acronyms are unique among all items.
ATTRIBUTES = [
    (102, "INFORM", 8, "Information"),
    (128, "EXTRNM", 6, "External road number"),
    (129, "SOURCE", 8, "Source record"),
    (133, "SCAMIN", 6, "Minimum scale"),
    (148, "SORIND", 8, "Source tags"),
    (300, "RDTYPE", 8, "Short type code"),
    (1653, "PRIORT", 6, "Drawing priority"),
    (1655, "PRESTR", 8, "Presentation text"),
    (1656, "rgbnam", 8, "Text colour"),
    (1661, "FONTHT", 3, "Font height"),
    (1666, "JUSTH", 4, "Horizontal alignment"),
    (1667, "JUSTV", 4, "Vertical alignment"),
    (1668, "TXTVAL", 8, "Text"),
    (1671, "TXTFLG", 2, "Text flags"),
    (1675, "HIDDEN", 4, "Hidden mark"),
    (1697, "WAYFRM", 4, "Form of way"),
    (1703, "LEVBIT", 6, "Level bits"),
    (1704, "ONEWAY", 4, "One-way"),
    (1709, "SPDCAM", 5, "Camera speed limit"),
    (17501, "OBJNAM", 8, "Name"),
    (17502, "PHONE", 8, "Phone"),
    (17503, "FAX", 8, "Fax"),
    (17504, "WEBSIT", 8, "Website"),
    (17505, "EMAIL", 8, "E-mail"),
    (17508, "RDCLAS", 4, "Road class"),
    (17509, "ACCRST", 2, "Access restrictions"),
    (17510, "LANESF", 6, "Lanes forward"),
    (17511, "MAXWGT", 5, "Maximum weight"),
    (17513, "MAXHGT", 5, "Maximum height"),
    (17514, "MAXWDT", 5, "Maximum width"),
    (17515, "MAXLEN", 5, "Maximum length"),
    (17533, "LANESB", 6, "Lanes backward"),
    (17534, "MAXSPD", 5, "Maximum speed"),
    (17537, "PERMIT", 2, "Permissions"),
    (17538, "LINSTY", 6, "Line style"),
    (20000, "SUBKND", 22, "Sub-kinds"),
    (60010, "NAME", 8, "Name of a line or area"),
    (60020, "NAME2", 8, "Second name"),
    (60030, "STRNAM", 8, "Street name"),
    (60040, "NUMBER", 8, "House number"),
    (60407, "SPEED", 6, "Speed"),
    (61062, "DSTNAM", 8, "District name"),
    (61063, "TWNNAM", 8, "City name"),
    (61064, "TERNAM", 8, "Country name"),
    (61065, "REGNAM", 8, "Region name"),
    (61230, "DSPLEV", 6, "Display level"),
]

# Attributes every class allows besides its own ("group_S").
COMMON = [102, 129, 148, 1653, 1655, 1675, 1703, 61230]

# (code, acronym, geometry kinds, title, own attributes)
CLASSES = [
    (500, "UNKARE", [8], "Unmapped area", []),
    (501, "UNKLIN", [4], "Unmapped line", [60010, 60020, 17538]),
    (502, "UNKPNT", [1], "Unmapped point", []),
    (1666, "RESTRC", [1, 4], "Turn restriction", []),
    (18000, "POI", [1], "Point of interest", [17501, 60020, 17502, 17503, 17504, 17505, 20000, 60040, 60030,
                                               61062, 61063, 61064, 61065]),
    (60020, "ADDRPT", [1], "Address point", [1656, 1661, 1666, 1667, 1668, 133, 60040, 60030, 61062, 61063, 61064,
                                              61065, 60020]),
    (60160, "ROADS", [4], "Road", [17508, 60407, 17534, 1704, 17510, 17533, 17509, 17537, 1697, 17511, 17514,
                                   17515, 17513, 300, 60030, 60020, 128]),
    (60870, "MAPDSC", [], "Map descriptor", []),
]


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    names = {code: acronym for code, acronym, _t, _title in ATTRIBUTES}
    lines = [
        "// The 'city_plan' road-map dictionary: the object classes and attributes",
        "// that the OpenStreetMap and Polish map importers create and the packaged-map",
        "// export reads. Made by data/city_plan/make_city_plan.py; edit the tables there.",
        "",
        "int4 version %d;" % VERSION,
        'string title "City plan";',
        "idcode ListOfAllObjects { %s };" % " ".join(c[1] for c in CLASSES),
        "idcode ListOfAllAttributes { %s };" % " ".join(a[1] for a in ATTRIBUTES),
        "",
        "// Object classes",
    ]
    for code, acronym, kinds, title, own in CLASSES:
        lines.append("%s {" % acronym)
        lines.append("  uint2 dx90code %d;" % code)
        lines.append("  string title %s;" % quoted(title))
        if kinds:
            lines.append("  byte geometry { %s };" % " ".join(str(k) for k in kinds))
        if own:
            lines.append("  idcode group_A { %s };" % " ".join(names[a] for a in own))
        lines.append("  idcode group_S { %s };" % " ".join(names[a] for a in COMMON if a not in own))
        lines.append("}")
    lines += ["", "// Attributes"]
    for code, acronym, kind, title in ATTRIBUTES:
        lines.append("%s { uint2 dx90code %d; string title %s; byte type %d; }" % (acronym, code, quoted(title), kind))
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
