"""The glyph-line characters of the face "DX90-1": pieces that line styles and
pattern lines repeat along a line, centred on it and turned with it, each
advancing by its width. Characters 33 to 105 are also the symbols 0 to 72;
where a number is drawn as a symbol (53 and 103) the symbol's glyph serves
both uses, so this table leaves those codes out.

Each entry is (what the piece shows, its shapes, its advance). Shapes run
from x = 0 to the advance, centred on y = 0 (the line).
"""

from pictograms import anchor, arrow, fish, question
from shapes import arc, butt, disc, frame, join, line, moved, outline, poly, rect, ring, scaled
from strokes import text

T = 60  # thickness of a line piece

LINE_GLYPHS = {}

# The codes of symbols that glyph lines repeat as pieces too.
SYMBOLS_ALSO_PIECES = (53, 103)


def piece(code, description, shapes, advance):
    assert code not in LINE_GLYPHS, code
    LINE_GLYPHS[code] = (description, shapes, advance)


def dash(length, thickness=T):
    return rect(0, -thickness / 2, length, thickness / 2)


def marked(advance, mark):
    """A mark centred in its advance."""
    return moved(mark, advance / 2, 0)


piece(32, "gap between pieces", [], 250)
piece(43, "dash of a symbolized boundary", dash(600), 600)
piece(145, "short dash of a plain boundary", dash(300), 300)
piece(146, "long dash", dash(700), 700)
piece(147, "dot", marked(150, disc(0, 0, 40)), 150)
piece(150, "heavy dot of a danger line", marked(180, disc(0, 0, 55)), 180)
piece(34, "dash of a special contour", dash(250, 45), 250)
piece(106, "solid piece of a route line", dash(400), 400)
piece(54, "heavy dash", dash(400, 110), 400)
piece(52, "dash of a ferry route", dash(300), 300)
piece(124, "cross tick", join(dash(100), rect(20, -150, 80, 150)), 100)
piece(126, "small triangle pointing left of the line", join(dash(300), poly((80, 0), (150, 150), (220, 0))), 300)
piece(166, "small triangle pointing right of the line", join(dash(300), poly((80, 0), (150, -150), (220, 0))), 300)
piece(35, "piece of a coverage limit: dash with a cross bar", join(dash(300), rect(120, -130, 180, 130)), 300)
piece(36, "cable mark: a loop on the line", join(dash(400), ring(200, 0, 100, 45)), 400)
piece(111, "wave of a cable", line(45, (0, 0), (60, 70), (125, 0), (190, -70), (250, 0)), 250)
piece(40, "arrowhead pointing back along the line", join(dash(300), poly((20, 0), (200, 120), (200, -120))), 300)
piece(41, "arrowhead pointing ahead along the line", join(dash(300), poly((280, 0), (100, 120), (100, -120))), 300)
piece(56, "anchor on a boundary", join(dash(500), marked(500, anchor(0, 0, 0.6, 45))), 500)
piece(57, "filled arrow ahead on a route", join(dash(300), poly((300, 0), (80, 140), (80, -140))), 300)
piece(58, "double arrow on a route", join(dash(400), poly((20, 0), (150, 120), (150, -120)),
                                          poly((380, 0), (250, 120), (250, -120))), 400)
piece(59, "ferry mark: a diamond", join(dash(300), poly((150, -120), (30, 0), (150, 120), (270, 0))), 300)
piece(60, "fishing stake mark: a chevron", line(50, (0, -120), (150, 0), (0, 120)), 200)
piece(63, "caution mark on a boundary", join(dash(300), marked(300, text("!", 0, -110, 220, 50))), 300)
piece(74, "pipeline mark: an open ring", join(dash(300), ring(150, 0, 80, 40)), 300)
piece(110, "pipeline mark: a filled dot", join(dash(300), disc(150, 0, 80)), 300)
piece(75, "route arrow ahead, filled", join(dash(300), poly((300, 0), (60, 160), (60, -160))), 300)
piece(76, "route arrow back, filled", join(dash(300), poly((0, 0), (240, 160), (240, -160))), 300)
piece(77, "route arrow ahead, open", join(dash(300), line(45, (80, 150), (290, 0), (80, -150))), 300)
piece(78, "route arrow back, open", join(dash(300), line(45, (220, 150), (10, 0), (220, -150))), 300)
piece(79, "route double chevron", join(dash(300), line(40, (30, 130), (150, 0), (30, -130)),
                                       line(40, (150, 130), (270, 0), (150, -130))), 300)
piece(80, "route single chevron", join(dash(300), line(45, (90, 140), (230, 0), (90, -140))), 300)
piece(109, "restriction mark: a T across the line", join(dash(300), rect(120, 0, 180, 200), rect(60, 170, 240, 230)), 300)
piece(131, "entry restricted mark, plain", join(dash(300), rect(130, -150, 170, 150)), 300)
piece(168, "entry restricted mark", join(dash(300), rect(120, -180, 180, 180), rect(60, 150, 240, 210)), 300)
piece(134, "fishing restricted mark, plain", join(dash(400), marked(400, fish(0, 0, 0.5, False))), 400)
piece(171, "fishing restricted mark", join(dash(400), marked(400, fish(0, 0, 0.55))), 400)
piece(132, "caution area mark, plain", join(dash(300), marked(300, text("!", 0, -100, 200, 40))), 300)
piece(169, "caution area mark", join(dash(300), marked(300, join(ring(0, 0, 130, 35), text("!", 0, -80, 160, 40)))), 300)
piece(135, "precautionary area mark, plain", join(dash(300), marked(300, outline(35, (-120, -90), (0, 120), (120, -90)))),
      300)
piece(172, "precautionary area mark", join(dash(300), marked(300, poly((-130, -100), (0, 140), (130, -100)))), 300)
piece(136, "tidal area mark, plain", join(dash(300), marked(300, outline(35, (0, -130), (-110, 0), (0, 130), (110, 0)))),
      300)
piece(173, "tidal area mark", join(dash(300), marked(300, poly((0, -140), (-120, 0), (0, 140), (120, 0)))), 300)
piece(137, "deep water route mark, plain", join(dash(300), marked(300, text("D", 0, -100, 200, 40))), 300)
piece(174, "deep water route mark", join(dash(400), marked(400, text("DW", 0, -100, 200, 45))), 400)
