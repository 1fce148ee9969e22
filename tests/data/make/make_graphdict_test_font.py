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

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rectangle_font import basic_glyphs, save_rectangle_font  # noqa: E402

GLYPHS = {
    **basic_glyphs(),
    # name: (code, advance, rectangles)
    "grave": (0x60, 300, [(-250, 600, 50, 700)]),
}


def main():
    save_rectangle_font("tests/data/graphdict/GraphDictMarks.ttf", "GraphDictMarks", GLYPHS, average_width=400)


if __name__ == "__main__":
    main()
