#!/usr/bin/python3
"""Makes tests/data/gdi/GdiTestFace.ttf, the font the text tests install
privately and measure. Run from the repository root with Debian's
python3-fonttools:

    /usr/bin/python3 tests/data/make/make_gdi_test_font.py

Family "GdiTestFace", 1000 units per em, ascent 800, descent 200. Every glyph
is made of rectangles, so its ink box and advance are known exactly:

    code    advance  rectangles (x0, y0, x1, y1)
    U+0020  250      none
    U+0041  600      (50, 0, 550, 700)
    U+0048  700      (100, 0, 200, 700) (500, 0, 600, 700) (200, 300, 500, 400)
    U+0067  600      (100, -200, 500, 500)
    U+0091  500      (100, 0, 400, 300)
    U+2018  300      (100, 500, 200, 700)

The file carries fixed timestamps, so every run writes the same bytes.
"""

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

GLYPHS = {
    # name: (code, advance, rectangles)
    ".notdef": (None, 500, []),
    "space": (0x20, 250, []),
    "A": (0x41, 600, [(50, 0, 550, 700)]),
    "H": (0x48, 700, [(100, 0, 200, 700), (500, 0, 600, 700), (200, 300, 500, 400)]),
    "g": (0x67, 600, [(100, -200, 500, 500)]),
    "uni0091": (0x91, 500, [(100, 0, 400, 300)]),
    "quoteleft": (0x2018, 300, [(100, 500, 200, 700)]),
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
    order = list(GLYPHS)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({code: name for name, (code, _, _) in GLYPHS.items() if code is not None})
    builder.setupGlyf({name: glyph_of(rects) for name, (_, _, rects) in GLYPHS.items()})
    metrics = {}
    for name, (_, advance, rects) in GLYPHS.items():
        metrics[name] = (advance, min((r[0] for r in rects), default=0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "GdiTestFace", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0, usWinAscent=800, usWinDescent=200,
                     xAvgCharWidth=500)
    builder.setupPost()
    builder.font.recalcTimestamp = False
    builder.save("tests/data/gdi/GdiTestFace.ttf")


if __name__ == "__main__":
    main()
