"""Pictogram parts the symbol glyphs are drawn from: buoy and beacon bodies,
topmarks, landmarks, arrows and marks. All in font units, y up, the feature's
point at (0, 0); standing objects stand on it, marks are centred on it.
"""

import math

from shapes import arc, arc_points, butt, disc, frame, join, line, moved, outline, poly, rect, ring, scaled, sector, turned
from strokes import text

W = 60  # stroke width: about a pixel at the usual symbol size


def position_circle():
    return ring(0, 0, 45, 40)


def waterline(half=180):
    return butt(40, (-half, 0), (half, 0))


def standing(body):
    """A floating or standing object: its body, the waterline and the position circle."""
    return join(body, waterline(), position_circle())


# Buoy bodies, standing on y = 40.

BUOY_OUTLINES = {
    "conical": [(-140, 40), (0, 400), (140, 40)],
    "can": [(-120, 40), (-120, 300), (120, 300), (120, 40)],
    "pillar": [(-120, 40), (-50, 400), (50, 400), (120, 40)],
    "spar": [(-40, 40), (-40, 430), (40, 430), (40, 40)],
    "super": [(-220, 40), (-150, 220), (150, 220), (220, 40)],
    "barrel": [(-160, 60), (-180, 150), (-160, 240), (160, 240), (180, 150), (160, 60)],
}


def buoy_outline(shape):
    if shape == "spherical":
        return outline(W, *arc_points(0, 40, 160, 0, 180))
    return outline(W, *BUOY_OUTLINES[shape])


def buoy_filled(shape):
    if shape == "spherical":
        return sector(0, 40, 160, 0, 180)
    return poly(*BUOY_OUTLINES[shape])


def egg(cx=0, cy=200, rx=110, ry=170):
    return disc(cx, cy, ry, rx)


# Beacon bodies: a post with a body on it.

def post(height=420):
    return butt(W, (0, 0), (0, height))


BEACON_BODY = [(-90, 120), (-60, 440), (60, 440), (90, 120)]


# Topmarks, drawn above the object: floating ones (on buoys) as outlines at
# y 430 and up, fixed ones (on beacons) filled at y 480 and up.

def cone(up, cx, base, size, filled):
    apex = base + size if up else base
    bottom = base if up else base + size
    points = [(cx - size * 0.6, bottom), (cx, apex), (cx + size * 0.6, bottom)]
    return poly(*points) if filled else outline(45, *points)


def topmark(kind, filled):
    base = 480 if filled else 430
    s = 150
    stroke = 45
    ball = (lambda cx, cy, r: disc(cx, cy, r)) if filled else (lambda cx, cy, r: ring(cx, cy, r, stroke))
    box = (lambda x0, y0, x1, y1: rect(x0, y0, x1, y1)) if filled else (lambda x0, y0, x1, y1: frame(x0, y0, x1, y1, stroke))
    if kind == "cone up":
        return cone(True, 0, base, s, filled)
    if kind == "cone down":
        return cone(False, 0, base, s, filled)
    if kind == "two spheres":
        return join(ball(0, base + 70, 65), ball(0, base + 220, 65))
    if kind == "cylinder":
        return box(-70, base, 70, base + 170)
    if kind == "board":
        return box(-110, base + 20, 110, base + 150)
    if kind == "x":
        return join(line(70 if filled else stroke, (-90, base), (90, base + 180)),
                    line(70 if filled else stroke, (-90, base + 180), (90, base)))
    if kind == "cross":
        return join(line(70 if filled else stroke, (0, base), (0, base + 200)),
                    line(70 if filled else stroke, (-90, base + 120), (90, base + 120)))
    if kind == "cube":
        square = [(0, base), (-100, base + 100), (0, base + 200), (100, base + 100)]
        return poly(*square) if filled else outline(stroke, *square)
    if kind == "two cones point to point":
        return join(cone(False, 0, base, 120, filled), cone(True, 0, base + 120, 120, filled))
    if kind == "two cones base to base":
        return join(cone(True, 0, base, 120, filled), cone(False, 0, base + 120, 120, filled))
    if kind == "two cones up":
        return join(cone(True, 0, base, 110, filled), cone(True, 0, base + 130, 110, filled))
    if kind == "two cones down":
        return join(cone(False, 0, base, 110, filled), cone(False, 0, base + 130, 110, filled))
    if kind == "besom up":
        return join(line(stroke, (0, base), (-80, base + 180)), line(stroke, (0, base), (0, base + 200)),
                    line(stroke, (0, base), (80, base + 180)))
    if kind == "besom down":
        return join(line(stroke, (-80, base), (0, base + 180)), line(stroke, (0, base), (0, base + 200)),
                    line(stroke, (80, base), (0, base + 180)))
    if kind == "t shape":
        return join(line(70 if filled else stroke, (0, base), (0, base + 180)),
                    line(70 if filled else stroke, (-100, base + 180), (100, base + 180)))
    if kind == "sphere":
        return ball(0, base + 90, 85)
    if kind == "other":
        # A topmark whose shape is not known: a short bar with a question mark.
        return join(butt(stroke, (-90, base + 20), (90, base + 20)), text("?", 0, base + 60, 150, 40))
    raise KeyError(kind)


# Marks.

def question(x=0, y=-60, height=260, width=55):
    return text("?", x, y, height, width)


def dotted_ring(r, dots, dot_r):
    return join(*[disc(r * math.cos(2 * math.pi * i / dots), r * math.sin(2 * math.pi * i / dots), dot_r)
                  for i in range(dots)])


def dotted_ellipse(rx, ry, dots, dot_r):
    return join(*[disc(rx * math.cos(2 * math.pi * i / dots), ry * math.sin(2 * math.pi * i / dots), dot_r)
                  for i in range(dots)])


def arrow(x0, y0, x1, y1, width=W, head=130, open_head=False, both=False):
    """A shaft from (x0, y0) to (x1, y1) with a head at the end (and the start)."""
    def head_at(tx, ty, fx, fy):
        a = math.atan2(ty - fy, tx - fx)
        left = (tx - head * math.cos(a - 0.45), ty - head * math.sin(a - 0.45))
        right = (tx - head * math.cos(a + 0.45), ty - head * math.sin(a + 0.45))
        if open_head:
            return line(width, left, (tx, ty), right)
        return poly(left, (tx, ty), right)
    shapes = join(line(width, (x0, y0), (x1, y1)), head_at(x1, y1, x0, y0))
    if both:
        shapes = join(shapes, head_at(x0, y0, x1, y1))
    return shapes


def flare(angle, length=380, width=130, filled=True):
    """A light flare: a teardrop from the point outwards at the angle (degrees from east)."""
    tip_r = width / 2
    cx = length - tip_r
    points = [(0, 0), (cx, -tip_r)] + arc_points(cx, 0, tip_r, -90, 90) + [(cx, tip_r)]
    shape = poly(*points) if filled else outline(45, *points)
    return turned(shape, angle)


def fish(x=0, y=0, size=1.0, filled=True):
    body = [(-150, 0), (-60, 70), (60, 70), (150, 0), (60, -70), (-60, -70)]
    tail = [(150, 0), (230, 70), (230, -70)]
    shapes = join(poly(*body), poly(*tail)) if filled else join(outline(40, *body), outline(40, *tail))
    return moved(scaled(shapes, size), x, y)


def anchor(x=0, y=0, size=1.0, width=W):
    shapes = join(line(width, (0, -180), (0, 200)), line(width, (-90, 130), (90, 130)), ring(0, 245, 45, 40),
                  arc(0, -40, 150, 200, 340, width), poly((-175, -60), (-120, -60), (-150, 10)),
                  poly((175, -60), (120, -60), (150, 10)))
    return moved(scaled(shapes, size), x, y)


def wave(x0, x1, y, amplitude=50, periods=2, width=45):
    steps = 24 * periods
    points = [(x0 + (x1 - x0) * i / steps, y + amplitude * math.sin(2 * math.pi * periods * i / steps))
              for i in range(steps + 1)]
    return line(width, *points)


def tree_crown(kind, x=0, base=0, size=1.0):
    trunk = butt(50, (x, base), (x, base + 160 * size))
    if kind == "round":
        return join(trunk, disc(x, base + 260 * size, 110 * size))
    if kind == "conifer":
        return join(trunk, poly((x - 120 * size, base + 120 * size), (x, base + 420 * size),
                                (x + 120 * size, base + 120 * size)))
    if kind == "palm":
        fronds = [line(40, (x, base + 300 * size), (x + dx * size, base + (300 + dy) * size))
                  for dx, dy in ((-150, -60), (-110, 60), (0, 110), (110, 60), (150, -60))]
        return join(butt(50, (x, base), (x, base + 300 * size)), *fronds)
    if kind == "bush":
        return join(disc(x - 70 * size, base + 80 * size, 80 * size), disc(x + 70 * size, base + 80 * size, 80 * size),
                    disc(x, base + 160 * size, 90 * size))
    raise KeyError(kind)


def house(x=0, base=0, width=260, height=180, filled=False):
    body = [(x - width / 2, base), (x - width / 2, base + height), (x, base + height + 110),
            (x + width / 2, base + height), (x + width / 2, base)]
    return poly(*body) if filled else outline(45, *body)


def letters(string, y=-90, height=200, width=50):
    return text(string, 0, y, height, width)
