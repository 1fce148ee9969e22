"""The area-fill characters of the face "tVEditor Patterns" (codes 33 to 44).

A fill repeats a character in rows whose height is the font's ascent plus
descent and shifts every other row by one character, so every glyph is drawn
in a cell of its advance by that height and continues across its edges: a
row of cells, and a column of rows, show one unbroken pattern. The blank
(32) has the same advance, for patterns drawn with a following blank.
"""

import math

from shapes import butt, disc, join, line, outline, rect, ring

CELL = 1000        # advance, and ascent + descent
BOTTOM = -200      # descent
CENTRE = (500, 300)

PATTERN_GLYPHS = {}


def fill(code, description, shapes):
    PATTERN_GLYPHS[code] = (description, shapes)


cx, cy = CENTRE
fill(32, "blank", [])
fill(33, "dots", disc(cx, cy, 90))
fill(34, "short dashes", rect(cx - 200, cy - 40, cx + 200, cy + 40))
fill(35, "diagonal lines", butt(70, (-100, BOTTOM - 100), (CELL + 100, BOTTOM + CELL + 100)))
fill(36, "marsh tufts", join(*[line(50, (cx, cy - 100), (cx + dx, cy + 100)) for dx in (-120, 0, 120)],
                             butt(50, (cx - 160, cy - 100), (cx + 160, cy - 100))))
fill(37, "small rings", ring(cx, cy, 150, 50))
fill(38, "plus signs", join(butt(60, (cx - 160, cy), (cx + 160, cy)), butt(60, (cx, cy - 160), (cx, cy + 160))))
fill(39, "diagonal crosses", join(butt(60, (cx - 140, cy - 140), (cx + 140, cy + 140)),
                                  butt(60, (cx - 140, cy + 140), (cx + 140, cy - 140))))
fill(40, "waves", line(60, *[(x, cy + 120 * math.sin(2 * math.pi * x / CELL)) for x in range(0, CELL + 1, 50)]))
fill(41, "ice: small triangles", outline(50, (cx - 170, cy - 120), (cx, cy + 170), (cx + 170, cy - 120)))
fill(42, "horizontal lines", rect(-10, cy - 35, CELL + 10, cy + 35))
fill(43, "vertical lines", rect(cx - 35, BOTTOM - 10, cx + 35, BOTTOM + CELL + 10))
fill(44, "small squares", rect(cx - 110, cy - 110, cx + 110, cy + 110))
