"""The sounding figures of the face "Digits": code 88 + c is the depth figure
c, code 87 − c the drying-height figure c, underlined so the two kinds
differ at a glance. All twenty share one advance (the devices ask for a fixed
pitch).
"""

from shapes import join, rect
from strokes import text

ADVANCE = 600
HEIGHT = 700  # figure height in font units
STROKE = 110


def figure(digit, underlined):
    shapes = text(str(digit), ADVANCE / 2, 0, HEIGHT, STROKE)
    if underlined:
        shapes = join(shapes, rect(60, -170, ADVANCE - 60, -100))
    return shapes


DIGIT_GLYPHS = {}
for c in range(10):
    DIGIT_GLYPHS[88 + c] = ("depth figure %d" % c, figure(c, False))
    DIGIT_GLYPHS[87 - c] = ("drying-height figure %d" % c, figure(c, True))
