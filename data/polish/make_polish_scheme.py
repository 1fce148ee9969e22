#!/usr/bin/env python3
"""Writes data/polish/PolishConverter.shm, the default converter scheme of the
Polish map reader, from the tables below. Edit the tables, then run from the
repository root:

    python3 data/polish/make_polish_scheme.py
"""

OUTPUT = "data/polish/PolishConverter.shm"

# Template texts shared by many entries: {{Key}} is filled from the object's
# line of that key; a list is tried in order, the first text whose keys are
# all present wins.
NAME = '"{{Label}}"'
ADDRESS = [
    ("NUMBER", '"{{HouseNumber}}"'),
    ("STRNAM", '"{{StreetDesc}}"'),
    ("DSTNAM", '"{{DistrictName}}"'),
    ("TWNNAM", '"{{CityName}}"'),
    ("REGNAM", '"{{RegionName}}"'),
    ("TERNAM", '"{{CountryName}}"'),
]
CONTACT = [
    ("PHONE", '"{{Phone}}"'),
    ("FAX", '"{{Fax}}"'),
    ("WEBSIT", '"{{WebPage}}"'),
    ("EMAIL", '{ "{{Email}}" "{{E-mail}}" }'),
    ("INFORM", '"{{Text}}"'),
]

# Routable roads: type → (road class 17508, form of way 1697 or None, title).
# The pairs are those the Polish writer turns back into these types.
ROADS = [
    (0x00, None, None, "Road of no class"),
    (0x01, 9, None, "Major highway"),
    (0x02, 10, None, "Principal highway"),
    (0x03, 17, None, "Other highway"),
    (0x04, 1, None, "Arterial road"),
    (0x05, 2, None, "Collector road"),
    (0x06, 4, None, "Residential street"),
    (0x07, 5, None, "Alley or private road"),
    (0x08, 3, 3, "Highway ramp, low speed"),
    (0x09, 3, 21, "Highway ramp, high speed"),
    (0x0A, 12, None, "Unpaved road"),
    (0x0B, 11, None, "Highway connector"),
    (0x0C, 3, 1, "Roundabout"),
    (0x16, 7, None, "Trail"),
    (0x43, 2, 6, "Collector road, second form"),
    (0x47, 15, None, "Road under construction"),
    (0x48, 6, None, "Cycle way"),
    (0x49, 18, None, "Road of class 18"),
]

# Other lines: type → (class, title).
LINES = [
    (0x14, "RAILWY", "Railway"),
    (0x15, "COASTL", "Coastline"),
    (0x18, "RIVERS", "Stream"),
    (0x1A, "FERRY", "Ferry"),
    (0x1B, "FERRY", "Water ferry"),
    (0x1F, "RIVERS", "River"),
    (0x20, "RELIEF", "Minor land contour"),
    (0x21, "RELIEF", "Intermediate land contour"),
    (0x22, "RELIEF", "Major land contour"),
    (0x26, "RIVERS", "Intermittent stream"),
    (0x27, "AIRFLD", "Airport runway"),
    (0x28, "PIPELN", "Pipeline"),
    (0x29, "POWERL", "Power line"),
]

# Areas: type → (class, title).
POLYGONS = [
    (0x01, "SETTLM", "Large urban area"),
    (0x02, "SETTLM", "Small urban area"),
    (0x03, "SETTLM", "Rural housing area"),
    (0x04, "LNDUSE", "Military base"),
    (0x05, "LNDUSE", "Parking lot"),
    (0x06, "BUILDG", "Parking garage"),
    (0x07, "AIRFLD", "Airport"),
    (0x08, "LNDUSE", "Shopping centre"),
    (0x09, "LNDUSE", "Marina"),
    (0x0A, "LNDUSE", "University or college"),
    (0x0B, "LNDUSE", "Hospital"),
    (0x0C, "LNDUSE", "Industrial complex"),
    (0x0D, "LNDUSE", "Reservation"),
    (0x0E, "AIRFLD", "Airport runway"),
    (0x13, "BUILDG", "Building"),
    (0x14, "FOREST", "National park"),
    (0x15, "FOREST", "National park"),
    (0x16, "FOREST", "National park"),
    (0x17, "GRASS", "City park"),
    (0x18, "SPORTG", "Golf course"),
    (0x19, "SPORTG", "Sports complex"),
    (0x1A, "CEMETR", "Cemetery"),
    (0x1E, "GRASS", "State park"),
    (0x1F, "GRASS", "State park"),
    (0x28, "BAYS", "Sea"),
    (0x29, "LAKES", "Blue water"),
    (0x32, "BAYS", "Sea"),
    (0x3C, "LAKES", "Large lake"),
    (0x3D, "LAKES", "Large lake"),
    (0x3E, "LAKES", "Medium lake"),
    (0x3F, "LAKES", "Medium lake"),
    (0x40, "LAKES", "Small lake"),
    (0x41, "LAKES", "Small lake"),
    (0x42, "LAKES", "Major lake"),
    (0x43, "LAKES", "Major lake"),
    (0x44, "LAKES", "Large lake"),
    (0x45, "LAKES", "Blue water"),
    (0x46, "RIVERS", "Major river"),
    (0x47, "RIVERS", "Large river"),
    (0x48, "RIVERS", "Medium river"),
    (0x49, "RIVERS", "Small river"),
    (0x4C, "LAKES", "Intermittent water"),
    (0x4D, "BARELD", "Glacier"),
    (0x4E, "CULTIV", "Orchard or plantation"),
    (0x4F, "SCRUB", "Scrub"),
    (0x50, "FOREST", "Woods"),
    (0x51, "WETLND", "Wetland"),
    (0x52, "BARELD", "Tundra"),
    (0x53, "BARELD", "Flats"),
]

# Points: type → (class, category 61068, title).
POIS = [
    (0x0100, "P18108", "Settlement", "City over 10 million"),
    (0x0200, "P18108", "Settlement", "City of 5 to 10 million"),
    (0x0300, "P18108", "Settlement", "City of 2 to 5 million"),
    (0x0400, "P18108", "Settlement", "City of 1 to 2 million"),
    (0x0500, "P18108", "Settlement", "City of 0.5 to 1 million"),
    (0x0600, "P18108", "Settlement", "City of 200 to 500 thousand"),
    (0x0700, "P18108", "Settlement", "City of 100 to 200 thousand"),
    (0x0800, "P18108", "Settlement", "City of 50 to 100 thousand"),
    (0x0900, "P18108", "Settlement", "City of 20 to 50 thousand"),
    (0x0A00, "P18108", "Settlement", "Town of 10 to 20 thousand"),
    (0x0B00, "P18108", "Settlement", "Town of 5 to 10 thousand"),
    (0x0C00, "P18108", "Settlement", "Town of 2 to 5 thousand"),
    (0x0D00, "P18108", "Settlement", "Village of 1 to 2 thousand"),
    (0x0E00, "P18108", "Settlement", "Village of 500 to 1000"),
    (0x0F00, "P18108", "Settlement", "Village of 200 to 500"),
    (0x1000, "P18108", "Settlement", "Village of 100 to 200"),
    (0x1100, "P18108", "Settlement", "Village under 100"),
    (0x2A00, "P18005", "Food and drink", "Restaurant"),
    (0x2A07, "P18179", "Food and drink", "Fast food"),
    (0x2A0E, "P18004", "Food and drink", "Cafe"),
    (0x2B00, "P18007", "Lodging", "Hotel"),
    (0x2B01, "P18007", "Lodging", "Hotel or motel"),
    (0x2B02, "P18007", "Lodging", "Bed and breakfast"),
    (0x2B03, "P18008", "Lodging", "Camp site"),
    (0x2C00, "P18139", "Attractions", "Attraction"),
    (0x2C02, "P18011", "Attractions", "Museum"),
    (0x2C03, "P18012", "Community", "Library"),
    (0x2C04, "P18055", "Attractions", "Landmark"),
    (0x2C05, "P18013", "Community", "School"),
    (0x2C06, "P18052", "Recreation", "Park"),
    (0x2C07, "P18022", "Attractions", "Zoo"),
    (0x2C08, "P18124", "Recreation", "Arena or track"),
    (0x2C0B, "P18069", "Community", "Place of worship"),
    (0x2D01, "P18028", "Entertainment", "Theatre"),
    (0x2D02, "P18029", "Food and drink", "Bar"),
    (0x2D03, "P18030", "Entertainment", "Cinema"),
    (0x2D05, "P18118", "Recreation", "Golf course"),
    (0x2D08, "P18169", "Recreation", "Ice skating"),
    (0x2D09, "P18117", "Recreation", "Swimming pool"),
    (0x2D0A, "P18124", "Recreation", "Sports centre"),
    (0x2E00, "P18006", "Shopping", "Shop"),
    (0x2E02, "P18070", "Shopping", "Grocery"),
    (0x2E04, "P18006", "Shopping", "Shopping centre"),
    (0x2E05, "P18033", "Shopping", "Pharmacy"),
    (0x2E06, "P18070", "Shopping", "Convenience store"),
    (0x2E07, "P18072", "Shopping", "Clothing"),
    (0x2E08, "P18073", "Shopping", "Home and garden"),
    (0x2E09, "P18074", "Shopping", "Furniture"),
    (0x2E0B, "P18081", "Shopping", "Computer and electronics"),
    (0x2F01, "P18060", "Transport", "Fuel station"),
    (0x2F02, "P18101", "Transport", "Car rental"),
    (0x2F03, "P18037", "Transport", "Car repair"),
    (0x2F04, "P18020", "Transport", "Airport"),
    (0x2F05, "P18034", "Services", "Post office"),
    (0x2F06, "P18035", "Services", "Bank or cash machine"),
    (0x2F07, "P18077", "Transport", "Car dealer"),
    (0x2F08, "P18036", "Transport", "Bus station"),
    (0x2F0B, "P18015", "Transport", "Parking"),
    (0x2F0C, "P18245", "Services", "Tourist information"),
    (0x2F0E, "P18039", "Transport", "Car wash"),
    (0x2F11, "P18106", "Services", "Business service"),
    (0x2F12, "P18019", "Services", "Communication"),
    (0x2F14, "P18042", "Services", "Social service"),
    (0x3000, "P18044", "Government", "Public building"),
    (0x3001, "P18045", "Government", "Police"),
    (0x3002, "P18002", "Health", "Hospital"),
    (0x3003, "P18191", "Government", "Town hall"),
    (0x3004, "P18048", "Government", "Courthouse"),
    (0x3006, "P18251", "Government", "Border crossing"),
    (0x3007, "P18044", "Government", "Government office"),
    (0x3008, "P18044", "Government", "Fire station"),
    (0x4A00, "P18009", "Recreation", "Picnic area"),
    (0x4E00, "P18016", "Services", "Toilets"),
    (0x5000, "P18018", "Services", "Drinking water"),
    (0x5100, "P18019", "Services", "Telephone"),
    (0x5200, "P18053", "Attractions", "Scenic view"),
    (0x5900, "P18020", "Transport", "Airport"),
    (0x6403, "P18021", "Community", "Cemetery"),
    (0x6404, "P18229", "Community", "Church"),
    (0x6511, "P18138", "Attractions", "Spring"),
    (0x6604, "P18137", "Recreation", "Beach"),
]

# Types whose only entry is an address point (made with the switch
# "ruleaddress"; otherwise the reader adds the address point itself).
ADDRESS_POIS = [(0x6100, "House")]

HEADER = """// PolishConverter.shm: the default converter scheme of the Polish map reader.
// Made by data/polish/make_polish_scheme.py; edit the tables there.
//
// Layout (dictionary source text; names are compared by their keys):
//   dictionary { name; version }      the dictionary of the charts ('city_plan', 64003)
//   codepage                          code page of the texts below (absent: ANSI; all ASCII here)
//   <block> { address_labels { SCAMIN; justh; justv; fontheight; rgbnam } }
//                                     settings of the address points the reader makes;
//                                     the blocks are searched from the last one back
//   road_speeds { road_type_%04X { speed; speed_class_0 ... speed_class_6 { speed;
//       road_class_0 ... road_class_4 } } }
//                                     speeds in km/h (int2) by road type, speed class and
//                                     road class of RouteParam=; without this block the
//                                     reader's built-in table serves (as here)
//   poi_%04X, polyline_%04X, polygon_%04X { <entry> { ... } ... }
//                                     one node per object type (upper-case hexadecimal, at
//                                     least four digits); each entry makes one object:
//       objcls                        its class acronym (else the entry's own name)
//       metric                        geometry of a line or area object: 1 a point,
//                                     4 a line, 8 an area, 16 a point inside the line
//       level                         level value (a level offset or a bit count)
//       <acronym>                     an attribute; texts may hold {{Key}} placeholders
//                                     filled from the object's Key= line, and a list of
//                                     texts is tried in order until one has all its keys
"""


def entry_lines(name, objcls, attributes):
    lines = ["  %s {" % name]
    if objcls:
        lines.append('    string objcls "%s";' % objcls)
    for acronym, kind, value in attributes:
        lines.append("    %s %s %s;" % (kind, acronym, value))
    lines.append("  }")
    return lines


def text_attrs(pairs):
    return [(acronym, "string", value) for acronym, value in pairs]


def main():
    lines = [HEADER]
    lines.append('dictionary { string name "city_plan"; int4 version 64003; }')
    lines.append("")
    lines.append("settings {")
    lines.append('  address_labels { int4 SCAMIN 10000; int2 justh 3; int2 justv 2; real8 fontheight 7.0; '
                 'string rgbnam "#7A3105"; }')
    lines.append("}")
    lines.append("")
    for code, road_class, form, title in ROADS:
        lines.append("// %s" % title)
        lines.append("polyline_%04X {" % code)
        attributes = [("NAME", "string", NAME)] + text_attrs(
            [("STRNAM", '"{{StreetDesc}}"'), ("TWNNAM", '"{{CityName}}"'), ("REGNAM", '"{{RegionName}}"'),
             ("TERNAM", '"{{CountryName}}"')])
        if road_class is not None:
            attributes.append(("RDCLAS", "byte", str(road_class)))
        if form is not None:
            attributes.append(("WAYFRM", "byte", str(form)))
        lines += entry_lines("ROADS", None, attributes)
        lines.append("}")
    for code, objcls, title in LINES:
        lines.append("// %s" % title)
        lines.append("polyline_%04X {" % code)
        lines += entry_lines(objcls, None, [("NAME", "string", NAME)])
        lines.append("}")
    for code, objcls, title in POLYGONS:
        lines.append("// %s" % title)
        lines.append("polygon_%04X {" % code)
        lines += entry_lines(objcls, None, [("NAME", "string", NAME)])
        lines.append("}")
    for code, objcls, category, title in POIS:
        lines.append("// %s" % title)
        lines.append("poi_%04X {" % code)
        attributes = [("OBJNAM", "string", NAME)] + text_attrs(ADDRESS) + text_attrs(CONTACT)
        attributes.append(("CATGRY", "string", '"%s"' % category))
        lines += entry_lines(objcls, None, attributes)
        lines.append("}")
    for code, title in ADDRESS_POIS:
        lines.append("// %s" % title)
        lines.append("poi_%04X {" % code)
        lines += entry_lines("ADDRPT", None, text_attrs(ADDRESS) + [("TXTVAL", "string", '"{{HouseNumber}}"')])
        lines.append("}")
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
