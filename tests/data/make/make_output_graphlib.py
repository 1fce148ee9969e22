#!/usr/bin/env python3
"""Writes tests/data/output/output_graphlib.shm, the graphic library of the
chart output engine's tests: colours in RGB and CMYK (one with a member
list), single- and multi-part symbols (one with an alias naming the part
that takes a feature's colour), line styles with dash and character parts,
a symbol with a user procedure, line styles of two parts with and without alias, one with a user
procedure and one with 600 characters, and region styles with a fill and a
hatch. Run from the repository root:

    python3 tests/data/make/make_output_graphlib.py
"""

OUTPUT = "tests/data/output/output_graphlib.shm"

# Property and section names whose keys have no known spelling.
DEFINES = [
    ("parts", 2749119932),
    ("alias", 800012794),
    ("members", 362390339),
    ("dx", 2642351879),
    ("dy", 1573223339),
    ("offsetx", 907802322),
    ("offsety", 4137785982),
    ("angle", 2849596391),
    ("begoffset", 1879454313),
    ("endoffset", 1662444877),
    ("textstart", 2517990161),
    ("refname", 1436671527),
    ("hookname", 3474877840),
    ("symbolorder", 884531386),
    ("lineorder", 833040025),
    ("areaorder", 2397134465),
]

# (name, "rgb" or "cmyk", values, members)
COLOURS = [
    ("ink", "rgb", (0, 0, 0), None),
    ("red", "rgb", (255, 0, 0), None),
    ("green", "rgb", (0, 160, 0), None),
    ("blue", "rgb", (0, 0, 255), None),
    ("sea", "cmyk", (40, 10, 0, 0), None),
    ("land", "rgb", (240, 220, 160), None),
    # A colour whose masks stand for its members.
    ("chart_blue", "rgb", (0, 80, 200), ("blue", "sea")),
]

BODY = """
fonts {
  label { string name "Arial"; real8 height 10; }
  symbols { string name "DX90-1"; real8 height 13; }
  patterns { string name "tVEditor Patterns"; real8 height 8; }
}

symbols {
  // One part: a character of the symbol face.
  dot { string title "Dot"; idcode font symbols; int2 symbol { 33 }; idcode color red; }
  // Two parts without alias: a feature colour recolours both.
  pair {
    string title "Pair";
    parts {
      +1 { idcode font symbols; int2 symbol { 34 }; idcode color red; }
      +2 { idcode font symbols; int2 symbol { 35 }; idcode color blue; real8 offsetx 200; }
    }
  }
  // Parts by key with an alias: only "beacon_top" takes a feature colour.
  beacon { string title "Beacon"; idcode parts { beacon_pole beacon_top } idcode alias beacon_top; }
  beacon_pole { idcode font symbols; int2 symbol { 36 }; idcode color ink; }
  beacon_top { idcode font symbols; int2 symbol { 37 }; idcode color green; real8 offsety -150; }
  // A symbol whose drawing first asks the user procedure "symproc".
  procsym { string title "Procedure"; idcode font symbols; int2 symbol { 39 }; idcode color red; string refname "symproc"; }
  // The style of class SYMBOL when a feature names none.
  SYMBOL { string title "Class default"; idcode font symbols; int2 symbol { 38 }; idcode color ink; }
}

lines {
  solid { string title "Solid"; idcode color ink; real8 width 30; }
  dashed { string title "Dashed"; idcode color red; real8 width 20; real8 pattern { 200 100 }; }
  // A band with ticks: a dashed part and a character part along the line.
  ticked {
    string title "Ticked";
    parts {
      +1 { idcode color blue; real8 width 25; real8 pattern { 300 60 40 60 }; }
      +2 { idcode color ink; idcode font symbols; int2 symbol { 53 }; real8 dx { 400 }; }
    }
  }
  // Two dash parts without alias: a feature's width and colour apply to both.
  twin {
    string title "Twin";
    parts {
      +1 { idcode color red; real8 width 5; }
      +2 { idcode color blue; real8 width 7; }
    }
  }
  // Two dash parts by key; the alias names the second, which alone takes a
  // feature's width and colour.
  twin_alias { string title "Twin alias"; idcode parts { twin_a twin_b } idcode alias twin_b; }
  twin_a { idcode color red; real8 width 5; }
  twin_b { idcode color blue; real8 width 7; }
  // A style whose drawing first asks the user procedure "lineproc".
  procedured { string title "Procedured"; idcode color ink; real8 width 3; string refname "lineproc"; }
  // A character part longer than the 512 characters drawn.
  long_chars { string title "Long"; idcode color ink; idcode font symbols; int2 symbol { LONG_CHARS }; }
  LINOBJ { string title "Class default"; idcode color green; real8 width 10; }
}

areas {
  fill { string title "Fill"; idcode color land; }
  // A fill and a hatch of pattern characters on a grid.
  hatched {
    string title "Hatched";
    parts {
      +1 { idcode color sea; }
      +2 { idcode color chart_blue; idcode font patterns; int2 symbol { 33 }; real8 dx { 300 }; real8 dy 250; }
    }
  }
  ARAOBJ { string title "Class default"; idcode color sea; }
}

idcode symbolorder { dot pair beacon SYMBOL };
idcode lineorder { solid dashed ticked LINOBJ };
idcode areaorder { fill hatched ARAOBJ };
"""


def main():
    lines = [
        "// Graphic library of the chart output engine's tests, made by",
        "// tests/data/make/make_output_graphlib.py. Lengths in hundredths of a",
        "// millimetre, font heights in points, CMYK in percent.",
        "",
    ]
    lines += ["define %s +%d" % (name, key) for name, key in DEFINES]
    lines += ["", "colors {"]
    for name, form, values, members in COLOURS:
        kind = "ubyte" if form == "rgb" else "real8"
        entry = "  %s { %s %s { %s }" % (name, kind, form, " ".join(str(v) for v in values))
        if members:
            entry += " idcode members { %s };" % " ".join(members)
        lines.append(entry + " }")
    lines.append("}")
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n" + BODY.replace("LONG_CHARS", " ".join(["33"] * 600)))


if __name__ == "__main__":
    main()
