#!/usr/bin/env python3
"""Writes data/paperchart/paperchart.shm, the source of the paper-chart
dictionary (identifier 1650): the drawing primitives of paper charts and
visual tables, and the classes and attributes of the cells, router charts
and height marks that the packaged-map export builds. Edit the tables, then
run from the repository root:

    python3 data/paperchart/make_paperchart.py

Value types of attributes: 1 enumerated, 2 list of bytes, 3 double, 4 8-bit,
5 16-bit, 6 32-bit integer, 8 text (national text), 22 list of 16-bit codes.
Geometry kinds of classes: 1 point, 4 line, 8 area.
"""

OUTPUT = "data/paperchart/paperchart.shm"
VERSION = 1650

# (code, acronym, type, title); acronyms are unique among all items and at
# most six characters long.
ATTRIBUTES = [
    (18, "CELMRK", 4, "Cell mark"),
    (102, "INFORM", 8, "Information"),
    (116, "OPERAT", 8, "Operator"),
    (117, "ORIENT", 3, "Orientation"),
    (127, "PNTSYM", 3, "Radius of a bearing line or sector; point-symbol mark"),
    (128, "EXTRNM", 6, "External road number"),
    (129, "SOURCE", 8, "Source record"),
    (132, "SCAMAX", 6, "Maximum display scale"),
    (133, "SCAMIN", 6, "Minimum display scale"),
    (147, "JUNCTN", 6, "Junction mark"),
    (148, "SORIND", 8, "Source tags"),
    (300, "RDTYPE", 8, "Short type code"),
    (301, "NETWRK", 8, "Network"),
    (1651, "RTDIRN", 4, "Direction of passage"),
    (1653, "PRIORT", 6, "Class number or drawing priority"),
    (1655, "STYLE", 8, "Drawing style"),
    (1656, "COLOUR", 8, "Colour"),
    (1658, "PRMVAL", 3, "Primitive value"),
    (1659, "TXTOFS", 3, "Text offset"),
    (1660, "WIDTH", 3, "Line width or paragraph frame width"),
    (1661, "FONTHT", 3, "Font size"),
    (1662, "ROADRW", 3, "Road row"),
    (1663, "ROWSPC", 3, "Pattern row spacing or paragraph line height"),
    (1664, "BEGOFS", 3, "Offset from the line start"),
    (1665, "ENDOFS", 3, "Offset from the line end"),
    (1666, "JUSTH", 4, "Horizontal alignment"),
    (1667, "JUSTV", 4, "Vertical alignment"),
    (1668, "LABEL", 8, "Label text"),
    (1669, "TXTSCL", 3, "Text scale"),
    (1670, "FONTNM", 8, "Font name"),
    (1671, "TXTFLG", 2, "Text flags"),
    (1672, "SYMROT", 3, "Symbol rotation"),
    (1673, "TXTROT", 3, "Text rotation"),
    (1674, "LINWID", 3, "Line width"),
    (1675, "HIDDEN", 4, "Hidden mark"),
    (1676, "FILFLG", 2, "Fill flags"),
    (1677, "CELLNO", 3, "Cell of the first edge"),
    (1678, "MIRROR", 4, "Mirror flag of a symbol"),
    (1679, "TNTHGP", 3, "Gap before the tenths digit of a sounding"),
    (1680, "TNTHDR", 3, "Drop of the tenths digit of a sounding"),
    (1681, "EXTOBJ", 6, "External drawing object"),
    (1685, "PHASE", 3, "Phase of the line pattern"),
    (1687, "MSKKND", 4, "Mask kind"),
    (1688, "MSKPOL", 8, "Mask polygons"),
    (1689, "TXTORD", 8, "Text in display order"),
    (1697, "WAYFRM", 4, "Form of way"),
    (1698, "RTDIR2", 4, "Direction of a sub-router"),
    (1699, "RTCLS2", 6, "Class of a sub-router"),
    (1701, "SCLOW", 6, "Lowest scale"),
    (1702, "SCHIGH", 6, "Highest scale"),
    (1703, "LEVBIT", 6, "Level bits"),
    (1704, "ONEWAY", 4, "One-way"),
    (1705, "RDVAL5", 6, "Road value 1705"),
    (1706, "OLDSCM", 6, "Former minimum scale"),
    (1707, "RDVAL7", 6, "Road value 1707"),
    (1708, "RDVAL8", 6, "Road value 1708"),
    (1709, "SPDCAM", 6, "Camera speed limit"),
    (1713, "CAMKND", 6, "Camera kind"),
    (17501, "OBJNAM", 8, "Name"),
    (17502, "PHONE", 8, "Phone"),
    (17503, "FAX", 8, "Fax"),
    (17504, "WEBSIT", 8, "Website"),
    (17505, "EMAIL", 8, "E-mail"),
    (17508, "RDCLAS", 4, "Road type"),
    (17509, "ACCRST", 2, "Access restrictions"),
    (17510, "LANESF", 6, "Lanes forward"),
    (17511, "MAXWGT", 5, "Maximum weight"),
    (17512, "MAXAXL", 5, "Maximum axle load"),
    (17513, "MAXHGT", 5, "Maximum height"),
    (17514, "MAXWDT", 5, "Maximum width"),
    (17515, "MAXLEN", 5, "Maximum length"),
    (17516, "LEVELS", 5, "Building levels"),
    (17517, "BLDCOL", 6, "Building colour"),
    (17518, "WALCOL", 8, "Wall colour"),
    (17522, "DSPLST", 2, "Display list"),
    (17524, "RDTOWN", 8, "Town of a road"),
    (17525, "RDVL25", 6, "Road value 17525"),
    (17526, "RDENDS", 4, "Road end marks"),
    (17532, "PLRANK", 4, "Place rank"),
    (17533, "LANESB", 6, "Lanes backward"),
    (17534, "MAXSPD", 5, "Maximum speed"),
    (17535, "MAXSPB", 5, "Maximum speed backward"),
    (17537, "PERMIT", 2, "Permissions"),
    (17538, "LINSTY", 6, "Line style"),
    (17540, "HEIGHT", 3, "Height"),
    (17541, "MINHGT", 3, "Lowest height"),
    (17542, "MINLEV", 5, "Lowest level"),
    (17543, "ROFHGT", 3, "Roof height or negative roof angle"),
    (17544, "ROFSHP", 4, "Roof shape"),
    (17545, "ROFDIR", 3, "Roof direction"),
    (17546, "ROFCLN", 6, "Roof colour number"),
    (17547, "ROFCOL", 8, "Roof colour"),
    (17548, "PRTLNK", 6, "Building of a part"),
    (17549, "BLDNUM", 6, "Number of a building in its cell"),
    (17550, "ELEVAT", 3, "Elevation"),
    (17999, "CREDAT", 6, "Creation date (YYYYMMDD)"),
    (20000, "SUBKND", 22, "Sub-kinds"),
    (61068, "CATEGR", 8, "Category"),
]

# Classes: (code, acronym, geometry kinds, title). Every class allows every
# attribute: the export's writers put any of them on any cell object.
CLASSES = [
    (1651, "SYMBOL", [1], "Symbol (point object)"),
    (1652, "LINOBJ", [4], "Line object"),
    (1653, "ARAOBJ", [8], "Area object"),
    (1654, "TXTOBJ", [1, 4], "Text object"),
    (1655, "PRIM55", [1, 4, 8], "Sounding (drawing primitive 1655)"),
    (1656, "PRIM56", [1, 4], "Bearing line (line primitive 1656)"),
    (1657, "PRIM57", [1, 4], "Sector (line primitive 1657)"),
    (1658, "TXTPRM", [1, 4], "Paragraph (text primitive)"),
    (1659, "VISRUL", [], "Visual-table rule or descriptor"),
    (1660, "SRCZNE", [8], "Source zone"),
    (1661, "INSETC", [8], "Inset chart reference"),
    (1662, "EXTARE", [1, 8], "Image (external area primitive)"),
    (1663, "EXTLIN", [1, 4], "External object (external line primitive)"),
    (1664, "HIDOBJ", [1, 4, 8], "Hidden cell object"),
    (1665, "SERVLN", [4], "Service line"),
    (1669, "HGTMRK", [1, 4], "Height mark"),
]


# Classes the paper-chart output draws and whose objects take graphic-library
# styles: they carry the fourth attribute list, the mark the output engine,
# the editor and the style embedding look for. Rules, zones, inset
# references and the export's own hidden, service and height-mark objects
# are never drawn.
DRAWN = {1651, 1652, 1653, 1654, 1655, 1656, 1657, 1658, 1662, 1663}
STYLE_LIST = "STYLE COLOUR"


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    acronyms = [a[1] for a in ATTRIBUTES] + [c[1] for c in CLASSES]
    assert len(acronyms) == len(set(acronyms)), "acronyms must be unique"
    assert all(len(a) <= 6 for a in acronyms), "acronyms are looked up by six characters"
    everything = " ".join(a[1] for a in ATTRIBUTES)
    lines = [
        "// The paper-chart dictionary (1650): drawing primitives of paper charts and",
        "// visual tables, and the cell, router and height-mark objects that the",
        "// packaged-map export builds. Made by data/paperchart/make_paperchart.py;",
        "// edit the tables there.",
        "",
        "int4 version %d;" % VERSION,
        'string title "Paper chart";',
        "idcode ListOfAllObjects { %s };" % " ".join(c[1] for c in CLASSES),
        "idcode ListOfAllAttributes { %s };" % everything,
        "",
        "// Object classes",
    ]
    for code, acronym, kinds, title in CLASSES:
        lines.append("%s {" % acronym)
        lines.append("  uint2 dx90code %d;" % code)
        lines.append("  string title %s;" % quoted(title))
        if kinds:
            lines.append("  byte geometry { %s };" % " ".join(str(k) for k in kinds))
        lines.append("  idcode group_S { %s };" % everything)
        if code in DRAWN:
            lines.append("  idcode group_D { %s };" % STYLE_LIST)
        lines.append("}")
    lines += ["", "// Attributes"]
    for code, acronym, kind, title in ATTRIBUTES:
        lines.append("%s { uint2 dx90code %d; string title %s; byte type %d; }" % (acronym, code, quoted(title), kind))
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
