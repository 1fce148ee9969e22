#!/usr/bin/python3
"""Makes tests/data/draw/DrawPatternMarks.ttf, the font the drawing tests
fill patterns with. Run from the repository root with Debian's
python3-fonttools:

    /usr/bin/python3 tests/data/make/make_draw_test_font.py

Family "DrawPatternMarks", 1000 units per em, ascent 800, descent 200.
Glyphs are rectangles, so advances and ink boxes are known:

    code    advance  rectangle (x0, y0, x1, y1)
    U+0020  250      none
    U+0041  600      (50, 0, 550, 700)
    U+007A  0        none                    a character without extent

The file carries fixed timestamps, so every run writes the same bytes.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rectangle_font import basic_glyphs, save_rectangle_font  # noqa: E402

GLYPHS = {
    **basic_glyphs(),
    # name: (code, advance, rectangles)
    "z": (0x7A, 0, []),
}


def main():
    save_rectangle_font("tests/data/draw/DrawPatternMarks.ttf", "DrawPatternMarks", GLYPHS, average_width=400)


if __name__ == "__main__":
    main()
