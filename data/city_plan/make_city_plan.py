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
    (116, "OPERAT", 8, "Operator"),
    (301, "NETWRK", 8, "Network"),
    (128, "EXTRNM", 6, "External road number"),
    (129, "SOURCE", 8, "Source record"),
    (132, "SCAMAX", 6, "Maximum scale"),
    (133, "SCAMIN", 6, "Minimum scale"),
    (148, "SORIND", 8, "Source tags"),
    (300, "RDTYPE", 8, "Short type code"),
    (1653, "PRIORT", 6, "Drawing priority"),
    (1655, "PRESTR", 8, "Presentation text"),
    (1656, "rgbnam", 8, "Text colour"),
    (1659, "TXTOFS", 3, "Text offset"),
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
    (17516, "LEVELS", 5, "Building levels"),
    (17518, "WALCOL", 8, "Wall colour"),
    (17522, "DSPLST", 2, "Display list"),
    (17532, "PLRANK", 4, "Place rank"),
    (17537, "PERMIT", 2, "Permissions"),
    (17538, "LINSTY", 6, "Line style"),
    (17540, "HEIGHT", 3, "Height"),
    (17541, "MINHGT", 3, "Lowest height"),
    (17542, "MINLEV", 5, "Lowest level"),
    (17543, "ROFHGT", 3, "Roof height or negative roof angle"),
    (17544, "ROFSHP", 4, "Roof shape"),
    (17545, "ROFDIR", 3, "Roof direction"),
    (17547, "ROFCOL", 8, "Roof colour"),
    (17548, "PRTLNK", 6, "Building of a part"),
    (17550, "ELEVAT", 3, "Elevation"),
    (20000, "SUBKND", 22, "Sub-kinds"),
    (60010, "NAME", 8, "Name of a line or area"),
    (60020, "NAME2", 8, "Second name"),
    (60030, "STRNAM", 8, "Street name"),
    (60040, "NUMBER", 8, "House number"),
    (60190, "BLDTYP", 2, "Building type"),
    (60225, "SURFAC", 2, "Surface"),
    (60260, "RELKND", 4, "Relief kind"),
    (60290, "FENCE", 4, "Fence kind"),
    (60505, "PWRKND", 4, "Power line kind"),
    (60600, "ROUTEK", 4, "Route kind"),
    (60710, "LANDUS", 4, "Land use kind"),
    (60713, "BAYKND", 4, "Bay kind"),
    (60715, "STRMKN", 4, "Stream kind"),
    (60740, "GRASSK", 4, "Grassland kind"),
    (60750, "SCRUBK", 4, "Scrub kind"),
    (60760, "CULKND", 4, "Cultivation kind"),
    (60910, "SETTLK", 4, "Settlement kind"),
    (60407, "SPEED", 6, "Speed"),
    (61062, "DSTNAM", 8, "District name"),
    (61063, "TWNNAM", 8, "City name"),
    (61064, "TERNAM", 8, "Country name"),
    (61065, "REGNAM", 8, "Region name"),
    (61068, "CATGRY", 8, "Category"),
    (61070, "DATSRC", 8, "Data source"),
    (61080, "SRCKND", 6, "Extra level"),
    (61230, "DSPLEV", 6, "Display level"),
    (61300, "ROUTBL", 6, "Routable"),
    (61310, "SPORTK", 4, "Sports ground kind"),
    (61340, "AIRKND", 4, "Airfield kind"),
    (1705, "SIGND1", 5, "Road sign 1 direction"),
    (1706, "SIGNN1", 6, "Road sign 1 number"),
    (1707, "SIGND2", 5, "Road sign 2 direction"),
    (1708, "SIGNN2", 6, "Road sign 2 number"),
    (17500, "TYPCOD", 8, "Source type code"),
    (61069, "CODEPG", 1, "Code page of the source"),
    (61090, "MAPID", 6, "Map identifier"),
    (61100, "LEFTTR", 4, "Left-hand traffic"),
    (61110, "RTFLAG", 2, "Route flags"),
    (61120, "RTCLAS", 4, "Route class + 1"),
    (61130, "SPCLAS", 4, "Speed class + 1"),
    (61140, "MAPVER", 6, "Map version"),
    (61150, "MAPSUB", 6, "Map sub-version"),
    (61160, "VIEWLA", 3, "Point of view latitude"),
    (61170, "VIEWLO", 3, "Point of view longitude"),
    (61180, "OVRMAP", 8, "Overview map"),
    (61190, "MAINTN", 8, "Main town"),
    (61200, "LITE", 4, "Lite map"),
    (61210, "MAPCTR", 8, "Country of the map"),
    (61220, "MAPKND", 4, "Map kind"),
    (61320, "SRCHNM", 8, "Search name"),
    (61330, "DEFTWN", 8, "Default town"),
]

# Enumerated attributes: (code, [(value title, value code)]); the value
# codes are the texts the converters compare (61069: code page numbers).
ENUMERATIONS = {
    61069: [("Central European", "1250"), ("Cyrillic", "1251"), ("Western European", "1252"), ("Greek", "1253"),
            ("Turkish", "1254"), ("Hebrew", "1255"), ("Arabic", "1256"), ("Baltic", "1257"),
            ("Vietnamese", "1258"), ("UTF-7", "65000"), ("UTF-8", "65001")],
}
# The key of the list of value codes (an item without a name).
VALUE_CODES_KEY = "+832225614"

# Attributes every class allows besides its own ("group_S").
COMMON = [102, 129, 132, 133, 148, 1653, 1655, 1675, 1703, 17500, 61230]

# (code, acronym, geometry kinds, title, own attributes)
POI_ATTRS = [61068, 17532, 300, 17501, 60020, 17502, 17503, 17504, 17505, 20000, 60040, 60030, 61062, 61063, 61064, 61065, 1709]
GROUND_ATTRS = [60010, 60020, 300, 60225, 60260, 60290, 60505, 60600, 60710, 60713, 60715, 60740, 60750, 60760,
                60910, 61310, 61340, 17522, 17540, 17538, 116, 301]
BUILDING_ATTRS = [60010, 60020, 60190, 17522, 17516, 17540, 17518]
ADMIN_ATTRS = [61062, 61063, 61064, 61065]
PART_ATTRS = [17516, 17540, 17542, 17541, 17547, 17518, 17544, 17543, 17545, 17548]
LABEL_ATTRS = [17501, 60020, 300, 17532, 1666, 1667, 1659, 1656, 1661, 1671, 1668]

# Points of interest: (code, title).
POI_CLASSES = [
    (18000, "Point of interest"), (18002, "Hospital"), (18004, "Cafe"), (18005, "Restaurant"),
    (18006, "General store"), (18007, "Hotel"), (18008, "Camp site"), (18009, "Picnic site"), (18011, "Museum"),
    (18012, "Library"), (18013, "School"), (18015, "Parking"), (18016, "Toilets"), (18017, "Sauna or shower"),
    (18018, "Drinking water"), (18019, "Telephone"), (18020, "Aerodrome"), (18021, "Cemetery"), (18022, "Zoo"),
    (18023, "Gallery or arts centre"), (18024, "Orthodox church"), (18025, "Mosque"), (18026, "Synagogue"),
    (18027, "Temple"), (18028, "Theatre"), (18029, "Bar"), (18030, "Cinema"), (18031, "Marketplace"),
    (18032, "Laundry"), (18033, "Pharmacy"), (18034, "Post office"), (18035, "Bank"), (18036, "Bus station"),
    (18037, "Car repair"), (18039, "Car wash"), (18042, "Social facility"), (18044, "Public building"),
    (18045, "Police"), (18047, "Emergency phone"), (18048, "Courthouse"), (18052, "Park"), (18053, "Viewpoint"),
    (18055, "Monument or artwork"), (18057, "Subway station"), (18060, "Fuel station"), (18061, "Fountain"),
    (18062, "Kindergarten"), (18064, "University"), (18069, "Place of worship"), (18070, "Food shop"),
    (18072, "Clothes shop"), (18073, "Hardware shop"), (18074, "Furniture shop"), (18077, "Car dealer"),
    (18079, "Supermarket"), (18081, "Electronics shop"), (18082, "Mobile phone shop"), (18084, "Sports shop"),
    (18085, "Gift shop"), (18086, "Florist"), (18087, "Jeweller"), (18088, "Pet shop"), (18089, "Cash machine"),
    (18090, "Bureau de change"), (18092, "Lawyer"), (18093, "Dentist"), (18094, "Veterinary"),
    (18095, "Car parts"), (18101, "Car rental"), (18106, "Company"), (18108, "Settlement"), (18112, "Nightclub"),
    (18114, "Clinic"), (18115, "Doctors"), (18117, "Swimming"), (18118, "Golf"), (18120, "Scuba diving"),
    (18123, "Tennis"), (18124, "Sports centre"), (18126, "Sports ground"), (18127, "Water"), (18129, "Wood"),
    (18130, "Railway station"), (18131, "Taxi"), (18132, "Hostel"), (18134, "Summer camp"), (18135, "Common"),
    (18137, "Beach resort"), (18138, "Spring"), (18139, "Attraction"), (18140, "Fishing"),
    (18143, "Travel agent"), (18144, "Beauty"), (18145, "Insurance"), (18146, "Funeral directors"),
    (18150, "Toys"), (18155, "Estate agent"), (18166, "Subway entrance"), (18169, "Ice rink"),
    (18170, "Gym"), (18171, "Football"), (18174, "Railway halt"), (18179, "Fast food"),
    (18184, "Parking entrance"), (18190, "Embassy"), (18191, "Town hall"), (18194, "Employment agency"),
    (18195, "Prison"), (18202, "Garden"), (18217, "Hairdresser"), (18218, "Water park"), (18223, "College"),
    (18224, "Beverages"), (18225, "Books"), (18226, "Fishing and hunting"), (18227, "Chemist"),
    (18229, "Church"), (18231, "Motor sport"), (18233, "Equestrian"), (18236, "Surfing"),
    (18237, "Ferry terminal"), (18239, "Volcano"), (18240, "Bay"), (18243, "Bicycle rental"),
    (18244, "Cave entrance"), (18245, "Tourist information"), (18247, "Ambulance station"), (18249, "Notary"),
    (18250, "Charging station"), (18251, "Border control"), (18937, "Gate"),
]

# (code, acronym, geometry kinds, title, own attributes)
CLASSES = [
    (1, "ADMARE", [8], "Administrative area", [60010, 60020, 116, 301]),
    (500, "UNKARE", [8], "Unmapped area", []),
    (504, "STRLAB", [4], "Street label", [1668, 1671, 1666, 1667, 1661]),
    (501, "UNKLIN", [4], "Unmapped line", [60010, 60020, 17538]),
    (502, "UNKPNT", [1], "Unmapped point", []),
    (1666, "RESTRC", [1, 4], "Turn restriction", []),
    (1668, "ENTEXT", [1], "Map entry or exit point", []),
    (1667, "PLCLAB", [1], "Place label", LABEL_ATTRS),
    (1669, "ELEVMK", [1, 4], "Elevation mark", [17550]),
    (10276, "RAILWY", [4], "Railway", GROUND_ATTRS),
    (18059, "SPDCMR", [1], "Speed camera", POI_ATTRS),
    (18164, "TRSIGN", [1], "Traffic signals", POI_ATTRS),
    (60020, "ADDRPT", [1], "Address point", [1656, 1661, 1666, 1667, 1668, 133, 60040, 60030, 61062, 61063, 61064,
                                              61065, 60020]),
    (60030, "BLDARE", [8], "Built-up area", BUILDING_ATTRS),
    (60060, "BUILDG", [8], "Building", BUILDING_ATTRS),
    (60063, "BLDPRT", [8], "Building part", PART_ATTRS),
    (60080, "RELIEF", [4, 8], "Relief feature", GROUND_ATTRS),
    (60090, "FENCES", [4], "Fence or wall", GROUND_ATTRS),
    (60130, "TRAMWY", [4], "Tramway", GROUND_ATTRS),
    (60160, "ROADS", [4], "Road", [17508, 60407, 17534, 1704, 17510, 17533, 17509, 17537, 1697, 17511, 17514,
                                   17515, 17513, 300, 60030, 60020, 60010, 128, 61110, 61120, 61130, 1705, 1706,
                                   1707, 1708] + ADMIN_ATTRS),
    (60170, "BRIDGE", [8], "Bridge", GROUND_ATTRS),
    (60180, "PIPELN", [4], "Pipeline", GROUND_ATTRS),
    (60190, "POWERL", [4], "Power line", GROUND_ATTRS),
    (60210, "COASTL", [4], "Coastline", GROUND_ATTRS),
    (60240, "ROUTES", [4], "Public transport route", GROUND_ATTRS),
    (60243, "PIERS", [8], "Pier or breakwater", GROUND_ATTRS),
    (60320, "CUTLIN", [8], "Cutline", GROUND_ATTRS),
    (60360, "BARELD", [8], "Bare land", GROUND_ATTRS),
    (60370, "BAYS", [8], "Bay", GROUND_ATTRS),
    (60380, "RIVERS", [4, 8], "River", GROUND_ATTRS),
    (60390, "LAKES", [8], "Lake", GROUND_ATTRS),
    (60420, "GRASS", [8], "Grassland", GROUND_ATTRS),
    (60430, "SCRUB", [8], "Scrub", GROUND_ATTRS),
    (60440, "CULTIV", [8], "Cultivated land", GROUND_ATTRS),
    (60450, "FOREST", [8], "Forest", GROUND_ATTRS),
    (60460, "WETLND", [8], "Wetland", GROUND_ATTRS),
    (60470, "CEMETR", [8], "Cemetery", GROUND_ATTRS),
    (60500, "LNDUSE", [8], "Land use", GROUND_ATTRS),
    (60730, "SETTLM", [4, 8], "Settlement area", GROUND_ATTRS),
    (60770, "FERRY", [4], "Ferry route", GROUND_ATTRS),
    (302, "COVERG", [4, 8], "Map coverage", []),
    (60900, "DISTRT", [8], "District", [60010, 60020, 300]),
    (60870, "MAPDSC", [], "Map descriptor", [61070, 61080, 61300, 60010, 60020, 61069, 61090, 61100, 61140, 61150,
                                             61160, 61170, 61180, 61190, 61200, 61210, 61220, 61320, 61330]),
    (60880, "AIRFLD", [4, 8], "Airfield", GROUND_ATTRS),
    (60890, "SPORTG", [8], "Sports ground", GROUND_ATTRS),
]


# Classes whose objects take their drawing style from the graphic library
# (the packaged-map export embeds it): every class drawn as map content.
# Left out: labels and address points (drawn as text), hidden objects
# (unmapped defaults, administrative areas, coastlines, route lines, turn
# restrictions, entry points), elevation marks, the map descriptor, and the
# coverage and districts (the export writes them apart).
# Building parts are hidden but take styles, so that their colour names
# become colour values.
UNSTYLED = {"ADMARE", "UNKARE", "UNKLIN", "UNKPNT", "STRLAB", "PLCLAB", "ADDRPT", "RESTRC", "ENTEXT", "ELEVMK",
            "COASTL", "ROUTES", "MAPDSC", "COVERG", "DISTRT"}
# The list that marks a style-taking class (the last of the four attribute
# lists of a class, key 0x89760929): the colour text the style may name.
STYLE_LIST = "group_D"
STYLE_LIST_ATTRS = [1656]
# Attributes that hold a colour name or value; marked with the key
# 0xB5EDBE75 (the property name is ours).
COLOUR_ATTRS = [1656, 17518, 17547]
COLOUR_MARK = "colourvalue"
COLOUR_MARK_KEY = 3052256885


def all_classes():
    """Every class as (code, acronym, geometry kinds, title, own attributes), by code."""
    classes = CLASSES + [(code, "P%d" % code, [1], title, POI_ATTRS) for code, title in POI_CLASSES]
    return sorted(classes)


def style_taking(acronym, kinds):
    return bool(kinds) and acronym not in UNSTYLED


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    names = {code: acronym for code, acronym, _t, _title in ATTRIBUTES}
    acronyms = [a[1] for a in ATTRIBUTES] + [c[1] for c in CLASSES] + ["P%d" % c[0] for c in POI_CLASSES]
    assert len(acronyms) == len(set(acronyms)), "acronyms must be unique"
    assert all(len(a) <= 6 for a in acronyms), "acronyms are looked up by six characters"
    lines = [
        "// The 'city_plan' road-map dictionary: the object classes and attributes",
        "// that the OpenStreetMap and Polish map importers create and the packaged-map",
        "// export reads. Made by data/city_plan/make_city_plan.py; edit the tables there.",
        "",
        "define %s +%d" % (COLOUR_MARK, COLOUR_MARK_KEY),
        "",
        "int4 version %d;" % VERSION,
        'string title "City plan";',
        "idcode ListOfAllObjects { %s };" % " ".join(
            [c[1] for c in CLASSES] + ["P%d" % c[0] for c in POI_CLASSES]),
        "idcode ListOfAllAttributes { %s };" % " ".join(a[1] for a in ATTRIBUTES),
        "",
        "// Object classes",
    ]
    for code, acronym, kinds, title, own in all_classes():
        lines.append("%s {" % acronym)
        lines.append("  uint2 dx90code %d;" % code)
        lines.append("  string title %s;" % quoted(title))
        if kinds:
            lines.append("  byte geometry { %s };" % " ".join(str(k) for k in kinds))
        if own:
            lines.append("  idcode group_A { %s };" % " ".join(names[a] for a in own))
        lines.append("  idcode group_S { %s };" % " ".join(names[a] for a in COMMON if a not in own))
        if style_taking(acronym, kinds):
            lines.append("  idcode %s { %s };" % (STYLE_LIST, " ".join(names[a] for a in STYLE_LIST_ATTRS)))
        lines.append("}")
    lines += ["", "// Attributes"]
    for code, acronym, kind, title in ATTRIBUTES:
        values = ""
        if code in ENUMERATIONS:
            titles = " ".join(quoted(t) for t, _c in ENUMERATIONS[code])
            codes = " ".join(quoted(c) for _t, c in ENUMERATIONS[code])
            values = " string values { %s }; string %s { %s };" % (titles, VALUE_CODES_KEY, codes)
        if code in COLOUR_ATTRS:
            values += " byte %s 1;" % COLOUR_MARK
        lines.append("%s { uint2 dx90code %d; string title %s; byte type %d;%s }" % (acronym, code, quoted(title),
                                                                                  kind, values))
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
