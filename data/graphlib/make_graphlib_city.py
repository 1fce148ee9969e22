#!/usr/bin/env python3
"""Writes data/graphlib/GraphLibCity.shm, the default graphic library of city
and road maps, from the hand-written base below and the tables of this
script: the named colours the importers store, one symbol, line or area
element for every style-taking class of the 'city_plan' dictionary (named by
the class acronym, in the section of each geometry the class allows), the
language list of category names, and the display-level and road-class
scales. Run from the repository root:

    python3 data/graphlib/make_graphlib_city.py

The style-taking classes come from data/city_plan/make_city_plan.py, so the
two files stay in step. Colours and widths follow the usual conventions of
OpenStreetMap maps (roads by importance, water blue, woods green, buildings
grey-brown); the values are our own.
"""

import runpy
import types
import os

OUTPUT = "data/graphlib/GraphLibCity.shm"
CITY_PLAN_SCRIPT = "data/city_plan/make_city_plan.py"


def city_plan():
    return types.SimpleNamespace(**runpy.run_path(CITY_PLAN_SCRIPT))


HEAD = """// Graphic library of city and road maps: the workbench's default graphic
// library ("Scripts"/"GraphLibName"), and the library the packaged-map export
// builds the objects' style strings from. Made by
// data/graphlib/make_graphlib_city.py; edit the tables there. Lengths and
// widths are in hundredths of a millimetre on paper, font heights in points,
// colour percentages 0 to 100. See README.md beside this file.

// Property and section names whose keys are written as numbers.
define levels +3285556504
define roadclasses +312506343
define symbolorder +884531386
define lineorder +833040025
define areaorder +2397134465
define codepage +967894218
define offsety +4137785982
define parts +2749119932
define languages +3017068071
define listcodepage +1351475851

fonts {
  label { string name "Arial"; real8 height 8; }
  label_small { string name "Arial"; real8 height 6; }
  label_large { string name "Arial"; real8 height 11; }
  symbols { string name "DX90-1"; real8 height 13; }
  poi { string name "DX90-1"; real8 height 9; }
}
"""

# The base colours of the hand-written elements: (name, r, g, b) or (name, cmyk).
BASE_COLOURS = [
    ("black", (0, 0, 0)), ("white", (255, 255, 255)), ("text", (32, 32, 32)), ("water", (170, 211, 223)),
    ("water_line", (74, 140, 190)), ("land", (242, 239, 233)), ("park", (200, 230, 180)),
    ("forest", (173, 209, 158)), ("building", (217, 208, 201)), ("building_line", (170, 155, 145)),
    ("road_casing", (120, 120, 120)), ("motorway", (232, 146, 162)), ("main_road", (252, 214, 164)),
    ("minor_road", (255, 255, 255)), ("railway", (90, 90, 90)), ("boundary", "0 60 0 20"), ("poi", "0 80 100 0"),
]

# Colours of the class elements.
CLASS_COLOURS = [
    ("road_fill", (247, 250, 191)), ("tram", (68, 68, 68)), ("fence", (140, 140, 140)),
    ("pipeline", (138, 138, 138)), ("power", (154, 154, 154)), ("ferry", (102, 136, 204)),
    ("relief", (184, 159, 122)), ("settlement_line", (200, 184, 168)), ("runway", (187, 187, 204)),
    ("builtup", (224, 223, 223)), ("bridge", (184, 184, 184)), ("pier", (242, 239, 233)),
    ("cutline", (214, 230, 195)), ("bare", (238, 229, 220)), ("grass", (205, 235, 176)), ("scrub", (200, 215, 171)),
    ("farmland", (238, 240, 213)), ("wetland", (214, 217, 159)), ("cemetery", (170, 203, 175)),
    ("landuse", (224, 223, 223)), ("settlement", (242, 218, 217)), ("airfield", (218, 218, 224)),
    ("pitch", (223, 252, 226)), ("relief_area", (233, 224, 200)),
    ("poi_food", (199, 116, 0)), ("poi_shop", (172, 57, 172)), ("poi_health", (191, 0, 0)),
    ("poi_transport", (0, 146, 218)), ("poi_stay", (0, 102, 160)), ("poi_culture", (115, 74, 8)),
    ("poi_education", (139, 107, 61)), ("poi_worship", (0, 0, 0)), ("poi_service", (102, 102, 102)),
    ("poi_money", (115, 74, 8)), ("poi_leisure", (12, 125, 27)), ("poi_nature", (58, 122, 42)),
    ("poi_road", (200, 0, 0)),
]

# The colour names the importers store in colour attributes (building walls
# and roofs from tags and materials, colour texts of the map's sources): the
# named colours of CSS, and "roads", the importer's colour of plaster.
NAMED_COLOURS = """
aliceblue f0f8ff antiquewhite faebd7 aqua 00ffff aquamarine 7fffd4 azure f0ffff beige f5f5dc bisque ffe4c4
blanchedalmond ffebcd blue 0000ff blueviolet 8a2be2 brown a52a2a burlywood deb887 cadetblue 5f9ea0
chartreuse 7fff00 chocolate d2691e coral ff7f50 cornflowerblue 6495ed cornsilk fff8dc crimson dc143c
cyan 00ffff darkblue 00008b darkcyan 008b8b darkgoldenrod b8860b darkgray a9a9a9 darkgreen 006400
darkkhaki bdb76b darkmagenta 8b008b darkolivegreen 556b2f darkorange ff8c00 darkorchid 9932cc darkred 8b0000
darksalmon e9967a darkseagreen 8fbc8f darkslateblue 483d8b darkslategray 2f4f4f darkturquoise 00ced1
darkviolet 9400d3 deeppink ff1493 deepskyblue 00bfff dimgray 696969 dodgerblue 1e90ff firebrick b22222
floralwhite fffaf0 forestgreen 228b22 fuchsia ff00ff gainsboro dcdcdc ghostwhite f8f8ff gold ffd700
goldenrod daa520 gray 808080 green 008000 greenyellow adff2f honeydew f0fff0 hotpink ff69b4 indianred cd5c5c
indigo 4b0082 ivory fffff0 khaki f0e68c lavender e6e6fa lavenderblush fff0f5 lawngreen 7cfc00
lemonchiffon fffacd lightblue add8e6 lightcoral f08080 lightcyan e0ffff lightgoldenrodyellow fafad2
lightgray d3d3d3 lightgreen 90ee90 lightpink ffb6c1 lightsalmon ffa07a lightseagreen 20b2aa
lightskyblue 87cefa lightslategray 778899 lightsteelblue b0c4de lightyellow ffffe0 lime 00ff00
limegreen 32cd32 linen faf0e6 magenta ff00ff maroon 800000 mediumaquamarine 66cdaa mediumblue 0000cd
mediumorchid ba55d3 mediumpurple 9370db mediumseagreen 3cb371 mediumslateblue 7b68ee mediumspringgreen 00fa9a
mediumturquoise 48d1cc mediumvioletred c71585 midnightblue 191970 mintcream f5fffa mistyrose ffe4e1
moccasin ffe4b5 navajowhite ffdead navy 000080 oldlace fdf5e6 olive 808000 olivedrab 6b8e23 orange ffa500
orangered ff4500 orchid da70d6 palegoldenrod eee8aa palegreen 98fb98 paleturquoise afeeee
palevioletred db7093 papayawhip ffefd5 peachpuff ffdab9 peru cd853f pink ffc0cb plum dda0dd
powderblue b0e0e6 purple 800080 rebeccapurple 663399 red ff0000 rosybrown bc8f8f royalblue 4169e1
saddlebrown 8b4513 salmon fa8072 sandybrown f4a460 seagreen 2e8b57 seashell fff5ee sienna a0522d
silver c0c0c0 skyblue 87ceeb slateblue 6a5acd slategray 708090 snow fffafa springgreen 00ff7f
steelblue 4682b4 tan d2b48c teal 008080 thistle d8bfd8 tomato ff6347 turquoise 40e0d0 violet ee82ee
wheat f5deb3 whitesmoke f5f5f5 yellow ffff00 yellowgreen 9acd32 roads e8e4dc
"""

# The hand-written elements of the base library.
BASE_SYMBOLS = """  poi { string title "Point of interest"; idcode font symbols; int2 symbol { 33 }; idcode color poi; }
  town { string title "Town"; idcode font symbols; int2 symbol { 34 }; idcode color black; real8 scale 1.2; }
  label { string title "Label"; idcode font label; idcode color text; int2 alignx 2; int2 aligny 8; }
  street_name { string title "Street name"; idcode font label_small; idcode color text; int2 aligny 8; }
"""

BASE_LINES = """  motorway {
    string title "Motorway";
    parts {
      +1 { idcode color road_casing; real8 width 110; }
      +2 { idcode color motorway; real8 width 80; }
    }
  }
  main_road {
    string title "Main road";
    parts {
      +1 { idcode color road_casing; real8 width 90; }
      +2 { idcode color main_road; real8 width 65; }
    }
  }
  minor_road {
    string title "Minor road";
    parts {
      +1 { idcode color road_casing; real8 width 60; }
      +2 { idcode color minor_road; real8 width 40; }
    }
  }
  path { string title "Path"; idcode color road_casing; real8 width 15; real8 pattern { 60 40 }; }
  railway {
    string title "Railway";
    parts {
      +1 { idcode color railway; real8 width 50; }
      +2 { idcode color white; real8 width 30; real8 pattern { 150 150 }; }
    }
  }
  river { string title "River"; idcode color water_line; real8 width 40; }
  boundary { string title "Boundary"; idcode color boundary; real8 width 30; real8 pattern { 200 60 30 60 }; }
  building_outline { string title "Building outline"; idcode color building_line; real8 width 10; }
"""

BASE_AREAS = """  water { string title "Water"; idcode color water; }
  land { string title "Land"; idcode color land; }
  park { string title "Park"; idcode color park; }
  forest { string title "Forest"; idcode color forest; }
  building { string title "Building"; idcode color building; }
"""

BASE_SYMBOL_ORDER = ["town", "poi", "label", "street_name"]
BASE_LINE_ORDER = ["boundary", "river", "railway", "path", "minor_road", "main_road", "motorway", "building_outline"]
BASE_AREA_ORDER = ["land", "water", "forest", "park", "building"]

# Line styles of the classes: acronym → parts (colour, width, dashes or
# None). The order of this table is the drawing order (later above earlier).
LINE_STYLES = {
    "SETTLM": [("settlement_line", 10, (60, 40))],
    "RELIEF": [("relief", 15, None)],
    "RIVERS": [("water_line", 40, None)],
    "FERRY": [("ferry", 20, (120, 80))],
    "FENCES": [("fence", 10, None)],
    "PIPELN": [("pipeline", 15, (100, 50))],
    "AIRFLD": [("runway", 120, None)],
    "RAILWY": [("railway", 50, None), ("white", 30, (150, 150))],
    "TRAMWY": [("tram", 25, None)],
    "ROADS": [("road_casing", 70, None), ("road_fill", 50, None)],
    "POWERL": [("power", 8, None)],
}

# Area styles of the classes: acronym → colour. The order of this table is
# the drawing order (later above earlier).
AREA_STYLES = [
    ("SETTLM", "settlement"), ("LNDUSE", "landuse"), ("BLDARE", "builtup"), ("CULTIV", "farmland"),
    ("BARELD", "bare"), ("RELIEF", "relief_area"), ("GRASS", "grass"), ("SCRUB", "scrub"), ("WETLND", "wetland"),
    ("FOREST", "forest"), ("CEMETR", "cemetery"), ("SPORTG", "pitch"), ("AIRFLD", "airfield"),
    ("CUTLIN", "cutline"), ("BAYS", "water"), ("LAKES", "water"), ("RIVERS", "water"), ("PIERS", "pier"),
    ("BRIDGE", "bridge"), ("BUILDG", "building"), ("BLDPRT", "building"),
]

# Point symbols: the glyph of the face DX90-1 by class (symbol n at
# character 33 + n): a ring by default, some classes with a picture.
RING, SQUARE, MONUMENT, TREE, WELL, TOWER = 105, 42, 46, 45, 51, 102
POI_GLYPHS = {18052: TREE, 18129: TREE, 18202: TREE, 18055: MONUMENT, 18018: WELL, 18138: WELL, 18061: WELL,
              18053: TOWER, 18059: SQUARE, 18164: SQUARE}

# The colour of a point class by its group.
POI_GROUPS = {
    "poi_food": [18004, 18005, 18029, 18112, 18179, 18224],
    "poi_shop": [18006, 18031, 18070, 18072, 18073, 18074, 18077, 18079, 18081, 18082, 18084, 18085, 18086,
                 18087, 18088, 18095, 18144, 18150, 18217, 18225, 18226, 18227, 18032],
    "poi_health": [18002, 18033, 18093, 18094, 18114, 18115, 18247],
    "poi_transport": [18015, 18020, 18036, 18037, 18039, 18057, 18060, 18101, 18130, 18131, 18166, 18174, 18184,
                      18237, 18243, 18250],
    "poi_stay": [18007, 18008, 18132, 18134, 18137],
    "poi_culture": [18009, 18011, 18012, 18022, 18023, 18028, 18030, 18053, 18055, 18139, 18143, 18245],
    "poi_education": [18013, 18062, 18064, 18223],
    "poi_worship": [18021, 18024, 18025, 18026, 18027, 18069, 18229],
    "poi_service": [18016, 18017, 18019, 18034, 18042, 18044, 18045, 18047, 18048, 18092, 18106, 18146, 18155,
                    18190, 18191, 18194, 18195, 18249, 18251, 18937, 18108],
    "poi_money": [18035, 18089, 18090, 18145],
    "poi_leisure": [18052, 18117, 18118, 18120, 18123, 18124, 18126, 18135, 18140, 18169, 18170, 18171, 18202,
                    18218, 18231, 18233, 18236],
    "poi_nature": [18018, 18061, 18127, 18129, 18138, 18239, 18240, 18244],
    "poi_road": [18059, 18164],
}

# The language list: category names the importers store (attribute 61068)
# with their display names, "draw" + language + "$" + code page for the name
# drawn on the map, language + "$" + code page for the name of the list.
LANGUAGE_ENTRIES = [
    ("settlement", [("drawEN$1252", "Settlement"), ("EN$1252", "Settlements"), ("drawDE$1252", "Ortschaft"),
                    ("DE$1252", "Ortschaften")]),
]

# Scale denominators of the display levels 1 to 30 and of the road classes
# 1 to 24 (the graphic dictionary's built-in values, so that a library edited
# from this one starts from the same scales; 0: no scale of its own).
LEVEL_SCALES = [2500, 5000, 7500, 15000, 25000, 30000, 35000, 55000, 100000, 200000, 325000, 550000, 800000,
                1200000, 1600000, 2200000, 3000000, 3800000, 4800000, 6000000, 7000000, 8500000, 10000000,
                12000000, 14000000, 16000000, 19000000, 22000000, 25000000, 28000000]
ROAD_CLASS_SCALES = [1000000, 500000, 500000, 50000, 50000, 50000, 50000, 500000, 5000000, 1000000, 1000000, 50000,
                     50000, 50000, 50000, 500000, 500000, 50000, 0, 0, 0, 0, 0, 0]


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def colour_line(name, value):
    if isinstance(value, str):
        return "  %s { real8 cmyk { %s } }" % (name, value)
    return "  %s { ubyte rgb { %d %d %d } }" % (name, value[0], value[1], value[2])


def line_element(acronym, title, parts):
    def part(colour, width, dashes):
        text = "idcode color %s; real8 width %d;" % (colour, width)
        if dashes:
            text += " real8 pattern { %s };" % " ".join(str(d) for d in dashes)
        return text
    if len(parts) == 1:
        return "  %s { string title %s; %s }" % (acronym, quoted(title), part(*parts[0]))
    lines = ["  %s {" % acronym, "    string title %s;" % quoted(title), "    parts {"]
    for n, p in enumerate(parts, 1):
        lines.append("      +%d { %s }" % (n, part(*p)))
    lines += ["    }", "  }"]
    return "\n".join(lines)


def main():
    plan = city_plan()
    styled = [(code, acronym, kinds, title) for code, acronym, kinds, title, _own in plan.all_classes()
              if plan.style_taking(acronym, kinds)]
    group_of = {code: group for group, codes in POI_GROUPS.items() for code in codes}
    area_colour = dict(AREA_STYLES)

    symbols, lines, areas = [], [], []
    for code, acronym, kinds, title in styled:
        if 1 in kinds:
            glyph = POI_GLYPHS.get(code, RING)
            colour = group_of.get(code, "poi_service")
            symbols.append((acronym, "  %s { string title %s; idcode font poi; int2 symbol { %d }; idcode color %s; }"
                            % (acronym, quoted(title), glyph, colour)))
        if 4 in kinds:
            assert acronym in LINE_STYLES, "no line style for " + acronym
            lines.append((acronym, line_element(acronym, title, LINE_STYLES[acronym])))
        if 8 in kinds:
            assert acronym in area_colour, "no area style for " + acronym
            areas.append((acronym, "  %s { string title %s; idcode color %s; }"
                          % (acronym, quoted(title), area_colour[acronym])))
    area_order = [a for a, _c in AREA_STYLES if a in {name for name, _t in areas}]
    line_order = [a for a in LINE_STYLES if a in {name for name, _t in lines}]

    out = [HEAD, "colors {"]
    out += [colour_line(name, value) for name, value in BASE_COLOURS + CLASS_COLOURS]
    words = NAMED_COLOURS.split()
    for name, hex_value in zip(words[::2], words[1::2]):
        out.append(colour_line(name, tuple(int(hex_value[i:i + 2], 16) for i in (0, 2, 4))))
    out += ["}", "", "symbols {", BASE_SYMBOLS.rstrip("\n")] + [t for _a, t in symbols] + ["}", ""]
    out += ["lines {", BASE_LINES.rstrip("\n")] + [t for _a, t in lines] + ["}", ""]
    out += ["areas {", BASE_AREAS.rstrip("\n")] + [t for _a, t in areas] + ["}", ""]
    out.append("idcode symbolorder { %s };" % " ".join(BASE_SYMBOL_ORDER + [a for a, _t in symbols]))
    out.append("idcode lineorder { %s };" % " ".join(BASE_LINE_ORDER[:-1] + line_order + BASE_LINE_ORDER[-1:]))
    out.append("idcode areaorder { %s };" % " ".join(BASE_AREA_ORDER[:1] + area_order + BASE_AREA_ORDER[1:]))
    out += ["", "// Display names of the categories, by language and code page.", "styles {", "  languages {",
            "    int4 listcodepage 0;"]
    for entry, texts in LANGUAGE_ENTRIES:
        out.append("    %s { %s }" % (entry, " ".join("string %s %s;" % (name, quoted(text)) for name, text in texts)))
    out += ["  }", "}", "", "// Scale denominators of the display levels 1 to 30.", "levels {"]
    out += ["  int4 level_%d %d;" % (n, v) for n, v in enumerate(LEVEL_SCALES, 1)]
    out += ["}", "", "// Scale denominators down to which the road classes 1 to 24 are shown.", "roadclasses {"]
    out += ["  int4 roacls%d %d;" % (n, v) for n, v in enumerate(ROAD_CLASS_SCALES, 1)]
    out.append("}")
    with open(OUTPUT, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    main()
