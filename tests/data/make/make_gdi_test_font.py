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

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rectangle_font import basic_glyphs, save_rectangle_font  # noqa: E402

GLYPHS = {
    **basic_glyphs(),
    # name: (code, advance, rectangles)
    "H": (0x48, 700, [(100, 0, 200, 700), (500, 0, 600, 700), (200, 300, 500, 400)]),
    "g": (0x67, 600, [(100, -200, 500, 500)]),
    "uni0091": (0x91, 500, [(100, 0, 400, 300)]),
    "quoteleft": (0x2018, 300, [(100, 500, 200, 700)]),
}


def main():
    save_rectangle_font("tests/data/gdi/GdiTestFace.ttf", "GdiTestFace", GLYPHS, average_width=500)


if __name__ == "__main__":
    main()
