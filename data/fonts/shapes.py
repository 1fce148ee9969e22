"""Drawing primitives for the private fonts' glyphs.

Coordinates are font units (1000 per em), y pointing up. A shape is a list
of closed polygons (lists of (x, y)); a glyph is the union of its shapes,
computed with Clipper, so strokes and fills may overlap freely and the font
gets clean outlines: outer contours clockwise, holes counter-clockwise.
"""

import math

import pyclipper

# Clipper works on integers: a sixteenth of a font unit keeps curves smooth.
SCALE = 16
ARC_STEPS_PER_TURN = 48


def _scaled(points):
    return [(round(x * SCALE), round(y * SCALE)) for x, y in points]


def _offset(paths, width, join, end):
    offsetter = pyclipper.PyclipperOffset(miter_limit=2.0, arc_tolerance=0.25 * SCALE)
    for path in paths:
        offsetter.AddPath(_scaled(path), join, end)
    return [[(x / SCALE, y / SCALE) for x, y in p] for p in offsetter.Execute(width * SCALE / 2.0)]


def union(shapes):
    """The contours of the union of shapes, ready for a TrueType glyph."""
    clipper = pyclipper.Pyclipper()
    added = False
    for polygon in shapes:
        if len(polygon) >= 3:
            clipper.AddPath(_scaled(polygon), pyclipper.PT_SUBJECT, True)
            added = True
    if not added:
        return []
    result = clipper.Execute(pyclipper.CT_UNION, pyclipper.PFT_NONZERO, pyclipper.PFT_NONZERO)
    contours = []
    for path in result:
        points = [(round(x / SCALE), round(y / SCALE)) for x, y in path]
        deduplicated = [p for i, p in enumerate(points) if p != points[i - 1]]
        if len(deduplicated) >= 3:
            # Clipper gives outer contours counter-clockwise; TrueType wants them clockwise.
            contours.append(list(reversed(deduplicated)))
    return contours


def subtract(shapes, holes):
    """Shapes with the holes cut out, as polygons (for shapes that show a gap)."""
    clipper = pyclipper.Pyclipper()
    for polygon in shapes:
        if len(polygon) >= 3:
            clipper.AddPath(_scaled(polygon), pyclipper.PT_SUBJECT, True)
    for polygon in holes:
        if len(polygon) >= 3:
            clipper.AddPath(_scaled(polygon), pyclipper.PT_CLIP, True)
    result = clipper.Execute(pyclipper.CT_DIFFERENCE, pyclipper.PFT_NONZERO, pyclipper.PFT_NONZERO)
    return [[(x / SCALE, y / SCALE) for x, y in p] for p in result]


def bounds(shapes):
    xs = [x for polygon in shapes for x, _ in polygon]
    ys = [y for polygon in shapes for _, y in polygon]
    return (min(xs), min(ys), max(xs), max(ys)) if xs else (0, 0, 0, 0)


# Filled shapes.

def poly(*points):
    return [list(points)]


def rect(x0, y0, x1, y1):
    return [[(x0, y0), (x0, y1), (x1, y1), (x1, y0)]]


def arc_points(cx, cy, r, start, end, rx=None):
    """Points of an arc from start to end degrees, counter-clockwise from east."""
    rx = r if rx is None else rx
    steps = max(2, int(abs(end - start) / 360.0 * ARC_STEPS_PER_TURN) + 1)
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + r * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]


def disc(cx, cy, r, rx=None):
    return [arc_points(cx, cy, r, 0, 360, rx)[:-1]]


def sector(cx, cy, r, start, end):
    return [[(cx, cy)] + arc_points(cx, cy, r, start, end)]


# Strokes: width in font units, round ends and joins unless asked otherwise.

def line(width, *points, square=False):
    end = pyclipper.ET_OPENSQUARE if square else pyclipper.ET_OPENROUND
    join = pyclipper.JT_MITER if square else pyclipper.JT_ROUND
    return _offset([list(points)], width, join, end)


def butt(width, *points):
    return _offset([list(points)], width, pyclipper.JT_MITER, pyclipper.ET_OPENBUTT)


def outline(width, *points):
    """A closed stroke: the ring between the polygon grown and shrunk by half the width."""
    return _offset([list(points)], width, pyclipper.JT_MITER, pyclipper.ET_CLOSEDLINE)


def ring(cx, cy, r, width, rx=None):
    return outline(width, *arc_points(cx, cy, r, 0, 360, rx)[:-1])


def arc(cx, cy, r, start, end, width):
    return line(width, *arc_points(cx, cy, r, start, end))


def frame(x0, y0, x1, y1, width):
    return outline(width, (x0, y0), (x0, y1), (x1, y1), (x1, y0))


# Moving shapes.

def moved(shapes, dx, dy):
    return [[(x + dx, y + dy) for x, y in polygon] for polygon in shapes]


def scaled(shapes, factor, fy=None):
    fy = factor if fy is None else fy
    return [[(x * factor, y * fy) for x, y in polygon] for polygon in shapes]


def turned(shapes, degrees, cx=0, cy=0):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [[(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in polygon]
            for polygon in shapes]


def mirrored(shapes):
    return [[(-x, y) for x, y in reversed(polygon)] for polygon in shapes]


def join(*groups):
    out = []
    for group in groups:
        out.extend(group)
    return out
