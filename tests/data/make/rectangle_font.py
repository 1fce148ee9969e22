"""Fonts of rectangles for tests: every glyph is made of axis-parallel
rectangles, so its advance and ink box are known exactly. Used by the
make_*_test_font.py scripts of this folder; the fonts carry fixed
timestamps, so every run writes the same bytes.
"""

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FIXED_TIME = 3_000_000_000  # seconds since 1904: a fixed date in 1999


def basic_glyphs():
    """The glyphs every test font starts with: .notdef (500 wide, empty),
    the space (250) and "A" (600, ink 50 to 550 by 0 to 700)."""
    return {
        ".notdef": (None, 500, []),
        "space": (0x20, 250, []),
        "A": (0x41, 600, [(50, 0, 550, 700)]),
    }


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


def save_rectangle_font(path, family, glyphs, average_width, units_per_em=1000, ascent=800, descent=200):
    """glyphs: name -> (code or None, advance, [(x0, y0, x1, y1), ...])."""
    builder = FontBuilder(units_per_em, isTTF=True)
    builder.setupHead(unitsPerEm=units_per_em, created=FIXED_TIME, modified=FIXED_TIME)
    builder.setupGlyphOrder(list(glyphs))
    builder.setupCharacterMap({code: name for name, (code, _, _) in glyphs.items() if code is not None})
    builder.setupGlyf({name: glyph_of(rects) for name, (_, _, rects) in glyphs.items()})
    builder.setupHorizontalMetrics(
        {name: (advance, min((r[0] for r in rects), default=0)) for name, (_, advance, rects) in glyphs.items()})
    builder.setupHorizontalHeader(ascent=ascent, descent=-descent)
    builder.setupNameTable({"familyName": family, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0, usWinAscent=ascent,
                     usWinDescent=descent, xAvgCharWidth=average_width)
    builder.setupPost()
    builder.font.recalcTimestamp = False
    builder.save(path)
