#!/usr/bin/python3
"""Makes tests/data/graphdict/GraphDictMarks.ttf, the font the graphic
dictionary's tests install from a program folder because a library names
its face. Run from the repository root with Debian's python3-fonttools:

    /usr/bin/python3 tests/data/make/make_graphdict_test_font.py

Family "GraphDictMarks", 1000 units per em, ascent 800, descent 200, codes
U+0020 to U+0060 (the space, "A" and the grave accent; the codes between
have no glyph). Glyphs are rectangles, so advances and ink boxes are known:

    code    advance  rectangle (x0, y0, x1, y1)
    U+0020  250      none
    U+0041  600      (50, 0, 550, 700)
    U+0060  300      (-250, 600, 50, 700)   starts 250 left of its origin:
                                            more than a third of its 300-wide
                                            ink box, an overhanging mark

The file carries fixed timestamps, so every run writes the same bytes.
"""

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

GLYPHS = {
    # name: (code, advance, rectangles)
    ".notdef": (None, 500, []),
    "space": (0x20, 250, []),
    "A": (0x41, 600, [(50, 0, 550, 700)]),
    "grave": (0x60, 300, [(-250, 600, 50, 700)]),
}
FIXED_TIME = 3_000_000_000  # seconds since 1904: a fixed date in 1999


def glyph_of(rectangles):
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in rectangles:
        # Clockwise, as TrueType outlines fill.
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def main():
    builder = FontBuilder(1000, isTTF=True)
    builder.setupHead(unitsPerEm=1000, created=FIXED_TIME, modified=FIXED_TIME)
    builder.setupGlyphOrder(list(GLYPHS))
    builder.setupCharacterMap({code: name for name, (code, _, _) in GLYPHS.items() if code is not None})
    builder.setupGlyf({name: glyph_of(rects) for name, (_, _, rects) in GLYPHS.items()})
    builder.setupHorizontalMetrics(
        {name: (advance, min((r[0] for r in rects), default=0)) for name, (_, advance, rects) in GLYPHS.items()})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "GraphDictMarks", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0, usWinAscent=800, usWinDescent=200,
                     xAvgCharWidth=400)
    builder.setupPost()
    builder.font.recalcTimestamp = False
    builder.save("tests/data/graphdict/GraphDictMarks.ttf")


if __name__ == "__main__":
    main()
