#!/usr/bin/python3
"""Builds the drawing library's private font files from the glyph sources
beside this script:

    Digits.ttf                   face "Digits"             (digit_glyphs.py)
    Pattern.fon                  face "tVEditor Patterns"  (pattern_glyphs.py)
    Symbol_1.ttf … Symbol_7.ttf  faces "DX90-1" … "DX90-7" (symbol_glyphs.py,
                                 and line_glyphs.py for "DX90-1")

    python3 -B data/fonts/build_fonts.py OUTPUT_FOLDER

"Pattern.fon" keeps the name the drawing library asks for; its content is a
TrueType font like the others (fonts are recognised by content). Every
character sits at its byte code (code c at U+00c): the drawing library
registers these faces as symbol faces and passes bytes 32 to 255 through
unchanged. Files carry fixed timestamps, so two builds give the same bytes.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fontTools.fontBuilder import FontBuilder  # noqa: E402
from fontTools.pens.ttGlyphPen import TTGlyphPen  # noqa: E402

import digit_glyphs  # noqa: E402
import line_glyphs  # noqa: E402
import pattern_glyphs  # noqa: E402
import symbol_glyphs  # noqa: E402
from shapes import union  # noqa: E402

UNITS_PER_EM = 1000
ASCENT = 800
DESCENT = 200
SYMBOL_ADVANCE = 700
SYMBOLS_PER_FACE = 73
FIRST_SYMBOL_CODE = 33
SYMBOL_FACES = 7
FIXED_TIME = 3_000_000_000  # seconds since 1904: a fixed date in 1999
NOTDEF_ADVANCE = 500


def glyph_of(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        pen.moveTo(contour[0])
        for point in contour[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def build_font(path, family, characters, fixed_pitch):
    """characters: {code: (glyph name, shapes, advance)}."""
    order = [".notdef"] + [characters[code][0] for code in sorted(characters)]
    glyphs = {".notdef": glyph_of([])}
    metrics = {".notdef": (NOTDEF_ADVANCE, 0)}
    for code in sorted(characters):
        name, shapes, advance = characters[code]
        contours = union(shapes)
        glyphs[name] = glyph_of(contours)
        left = min((x for contour in contours for x, _ in contour), default=0)
        metrics[name] = (advance, left)
    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.setupHead(unitsPerEm=UNITS_PER_EM, created=FIXED_TIME, modified=FIXED_TIME)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({code: characters[code][0] for code in characters})
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    builder.setupNameTable({
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": family + " 1.0",
        "fullName": family,
        "psName": family.replace(" ", ""),
        "version": "Version 1.000",
    })
    average = round(sum(a for a, _ in metrics.values()) / len(metrics))
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0, usWinAscent=ASCENT,
                     usWinDescent=DESCENT, xAvgCharWidth=average, fsType=0)
    builder.setupPost(isFixedPitch=1 if fixed_pitch else 0)
    builder.font.recalcTimestamp = False
    builder.save(path)


def digits_font():
    characters = {32: ("space", [], digit_glyphs.ADVANCE)}
    for code, (_, shapes) in digit_glyphs.DIGIT_GLYPHS.items():
        characters[code] = ("fig%03d" % code, shapes, digit_glyphs.ADVANCE)
    return characters


def pattern_font():
    return {code: ("space" if code == 32 else "pat%03d" % code, shapes, pattern_glyphs.CELL)
            for code, (_, shapes) in pattern_glyphs.PATTERN_GLYPHS.items()}


def symbol_advance(face, code):
    """A symbol is drawn with its pivot, the point (0, 0) of its shapes, on the
    pen position whatever the text alignment: it does not advance. Only the
    symbols that glyph lines also repeat advance, by a whole piece."""
    return SYMBOL_ADVANCE if face == 1 and code in line_glyphs.SYMBOLS_ALSO_PIECES else 0


def symbol_font(face):
    """Face 1 to 7: its symbols, and for face 1 the glyph-line pieces in the free codes."""
    characters = {32: ("space", [], SYMBOL_ADVANCE // 2)}
    first = (face - 1) * SYMBOLS_PER_FACE
    for number in range(first, first + SYMBOLS_PER_FACE):
        if number in symbol_glyphs.SYMBOLS:
            code = FIRST_SYMBOL_CODE + number - first
            shapes = symbol_glyphs.SYMBOLS[number][1]
            characters[code] = ("sym%03d" % number, shapes, symbol_advance(face, code))
    if face == 1:
        for code, (_, shapes, advance) in line_glyphs.LINE_GLYPHS.items():
            assert code not in characters or code == 32, code
            characters[code] = ("space" if code == 32 else "line%03d" % code, shapes, advance)
    return characters


def main(folder):
    os.makedirs(folder, exist_ok=True)
    build_font(os.path.join(folder, "Digits.ttf"), "Digits", digits_font(), True)
    build_font(os.path.join(folder, "Pattern.fon"), "tVEditor Patterns", pattern_font(), True)
    for face in range(1, SYMBOL_FACES + 1):
        build_font(os.path.join(folder, "Symbol_%d.ttf" % face), "DX90-%d" % face, symbol_font(face), False)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: build_fonts.py OUTPUT_FOLDER")
    main(sys.argv[1])
