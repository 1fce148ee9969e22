/*
 * Draws lines, polygons, curves, boxes and single pixels into a device context through its
 * QPainter, following GDI calling rules. The calls that use the pen check their arguments, report
 * the primitive to the observer in logical units, shift the points to device units and let
 * preparePainter set mix mode, pen and brush. Polygons, lines and curves that leave the guard box
 * take a longer route that cuts them to it first. The current position lives in the context's
 * state and links MoveToEx with LineTo, PolylineTo, ArcTo and AngleArc, which advance it before
 * they ask for the painter.
 */
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/gdi/detail/device_context_impl.h"
#include "platform/gdi/detail/guard_clip.h"
#include "platform/gdi/detail/render_setup.h"
#include "platform/gdi/device_context.h"

namespace platform::gdi {

namespace {

// Called before the painter is used, so an observer also sees primitives that end up drawing
// nothing. The spans point into the caller's arrays, so an observer that keeps the points must
// copy them.
void reportPrimitive(HDC dc, std::string_view name, std::span<const POINT> points, std::span<const int> counts = {}) {
  if (dc->observer) dc->observer->onPrimitive(dc, PrimitiveCall{name, points, counts, {}});
}

QPointF toDevice(HDC dc, std::int32_t x, std::int32_t y) {
  return QPointF(static_cast<double>(dc->deviceX(x)), static_cast<double>(dc->deviceY(y)));
}

QPolygonF devicePolygon(HDC dc, const POINT* points, int count) {
  QPolygonF polygon;
  polygon.reserve(count);
  for (int i = 0; i < count; ++i) polygon << toDevice(dc, points[i].x, points[i].y);
  return polygon;
}

Qt::FillRule fillRuleOf(HDC dc) { return dc->state().polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill; }

// Draws an open polyline with the selected pen.
void strokeRuns(QPainter& painter, const QPolygonF& line) {
  // A line that leaves the guard box and returns falls into several runs, so each is drawn on its
  // own.
  if (detail::insideGuard(line)) {
    painter.drawPolyline(line);
    return;
  }
  for (const QPolygonF& run : detail::clipPolylineToGuard(line)) painter.drawPolyline(run);
}

// Fills (with the brush) and outlines (with the pen) a set of closed rings.
void fillAndOutlineRings(HDC dc, QPainter& painter, const std::vector<QPolygonF>& rings, bool fill, bool outline) {
  bool inside = true;
  for (const QPolygonF& ring : rings) inside = inside && detail::insideGuard(ring);
  if (inside) {
    // One ring can go straight to drawPolygon, which closes it. Several must share one path so
    // that the fill rule sees them together and an inner ring can cut a hole.
    if (rings.size() == 1) {
      painter.setPen(outline ? detail::penFor(dc->state()) : QPen(Qt::NoPen));
      painter.setBrush(fill ? detail::brushFor(dc->state()) : QBrush(Qt::NoBrush));
      painter.drawPolygon(rings.front(), fillRuleOf(dc));
      return;
    }
    QPainterPath path;
    path.setFillRule(fillRuleOf(dc));
    for (const QPolygonF& ring : rings) {
      path.addPolygon(ring);
      path.closeSubpath();
    }
    painter.setPen(outline ? detail::penFor(dc->state()) : QPen(Qt::NoPen));
    painter.setBrush(fill ? detail::brushFor(dc->state()) : QBrush(Qt::NoBrush));
    painter.drawPath(path);
    return;
  }
  // Cut shapes are filled and outlined in separate passes: cutting a polygon creates edges along
  // the guard box that the pen must not draw, so the outline is stroked from the uncut rings.
  if (fill) {
    // Rings joined through their first points: the jumps cancel under both rules.
    QPolygonF joined;
    for (const QPolygonF& ring : rings) {
      if (ring.isEmpty()) continue;
      joined << ring << ring.front();
    }
    if (rings.size() > 1 && !joined.isEmpty()) joined << joined.front();
    painter.setPen(Qt::NoPen);
    painter.setBrush(detail::brushFor(dc->state()));
    painter.drawPolygon(detail::clipPolygonToGuard(joined), fillRuleOf(dc));
  }
  if (outline) {
    painter.setPen(detail::penFor(dc->state()));
    painter.setBrush(Qt::NoBrush);
    for (QPolygonF ring : rings) {
      if (ring.isEmpty()) continue;
      ring << ring.front();
      strokeRuns(painter, ring);
    }
  }
}

// Draws a path built in device coordinates: small ones directly, others cut
// to the guard box as flattened rings.
void drawDevicePath(HDC dc, QPainter& painter, const QPainterPath& path, bool fill, bool outline, bool closed) {
  if (detail::insideGuard(path.boundingRect())) {
    painter.setPen(outline ? detail::penFor(dc->state()) : QPen(Qt::NoPen));
    painter.setBrush(fill ? detail::brushFor(dc->state()) : QBrush(Qt::NoBrush));
    painter.drawPath(path);
    return;
  }
  // Flattening turns curves into polygons that the guard clipping can handle. An open path is then
  // only stroked; fill and outline are consulted on the closed route.
  const QList<QPolygonF> parts = path.toSubpathPolygons();
  if (closed) {
    fillAndOutlineRings(dc, painter, std::vector<QPolygonF>(parts.begin(), parts.end()), fill, outline);
    return;
  }
  painter.setPen(detail::penFor(dc->state()));
  painter.setBrush(Qt::NoBrush);
  for (const QPolygonF& part : parts) strokeRuns(painter, part);
}

// The rectangle of a box whose right and bottom edges lie outside, as the
// painter outlines and fills it; false when the box is empty.
bool boxRect(HDC dc, int left, int top, int right, int bottom, QRectF& rect) {
  // Edges are kept a little beyond the guard, so a far edge lands outside it rather than on it.
  // Rectangle passes the result straight to the painter and relies on this bound.
  const double guard = detail::kCoordinateGuard + 16;
  auto keep = [guard](std::int64_t v) { return std::clamp(static_cast<double>(v), -guard, guard); };
  const double l = keep(dc->deviceX(std::min(left, right)));
  const double r = keep(dc->deviceX(std::max(left, right)));
  const double t = keep(dc->deviceY(std::min(top, bottom)));
  const double b = keep(dc->deviceY(std::max(top, bottom)));
  if (r - l < 1 || b - t < 1) return false;
  // A one-pixel outline of a QRectF covers one column and one row more than its size, so 1 is
  // taken off: device edges 0 and 10 give width 9 and paint columns 0 to 9. A box one pixel wide
  // gets width 0 and still counts as non-empty.
  rect = QRectF(l, t, r - l - 1, b - t - 1);
  return true;
}

// Angle of the ellipse parameter at which a radial through (x, y) meets the
// ellipse, in degrees counter-clockwise on screen.
double radialAngle(const QRectF& box, QPointF through) {
  // Dividing by the radii maps the ellipse to a circle, and y is negated because device y grows
  // downwards. In a box 20 by 10, a point 10 right of and 5 above the centre gives atan2(1, 1), so
  // 45 degrees rather than the geometric 26.6. The floor of 0.5 avoids dividing by zero in flat
  // boxes.
  const double rx = std::max(box.width() / 2, 0.5);
  const double ry = std::max(box.height() / 2, 0.5);
  const QPointF centre = box.center();
  return std::atan2(-(through.y() - centre.y()) / ry, (through.x() - centre.x()) / rx) * 180.0 / std::numbers::pi;
}

struct ArcSpan {
  double startDegrees = 0;
  double sweepDegrees = 360;
};

ArcSpan arcSpan(const QRectF& box, QPointF start, QPointF end) {
  const double a0 = radialAngle(box, start);
  // Both angles lie within -180 to 180, so the difference may be zero or negative; adding a full
  // turn makes the sweep run counter-clockwise. From 90 to 0 the difference of -90 becomes 270,
  // and equal radials give the whole ellipse.
  double sweep = radialAngle(box, end) - a0;
  while (sweep <= 1e-9) sweep += 360.0;
  // A tiny positive sweep below the tolerance has had 360 added and would exceed a full turn.
  if (sweep > 360.0) sweep = 360.0;
  return {a0, sweep};
}

// Chord and Pie are closed and filled; Arc and ArcTo are only stroked, and ArcTo alone reads and
// moves the current position.
enum class ArcShape { Arc, ArcTo, Chord, Pie };

// Shared body of the four arc calls. False means a null context; an empty box is a success that
// draws nothing and leaves the current position alone.
bool drawArcShape(HDC dc, ArcShape shape, std::string_view name, int left, int top, int right, int bottom, int xStart,
                  int yStart, int xEnd, int yEnd) {
  if (!dc) return false;
  const POINT args[4] = {{left, top}, {right, bottom}, {xStart, yStart}, {xEnd, yEnd}};
  reportPrimitive(dc, name, args);
  QRectF box;
  const bool hasBox = boxRect(dc, left, top, right, bottom, box);
  if (!hasBox) return true;
  const ArcSpan span = arcSpan(box, toDevice(dc, xStart, yStart), toDevice(dc, xEnd, yEnd));
  QPainterPath path;
  switch (shape) {
    case ArcShape::Arc:
    case ArcShape::Chord:
      path.arcMoveTo(box, span.startDegrees);
      break;
    case ArcShape::ArcTo: {
      const POINT from = dc->state().currentPosition;
      path.moveTo(toDevice(dc, from.x, from.y));
      break;
    }
    case ArcShape::Pie:
      path.moveTo(box.center());
      break;
  }
  // arcTo first joins the path's current point to the start of the arc with a straight line. That
  // is ArcTo's leading line and, from the centre, the first side of a pie; Arc and Chord already
  // stand on the ellipse, so they get none.
  path.arcTo(box, span.startDegrees, span.sweepDegrees);
  if (shape == ArcShape::ArcTo) {
    // The path ends in device units, and subtracting the viewport origin turns the point back into
    // logical ones: device x 130 with an origin of 30 is stored as 100. This comes before the
    // painter check, so the position moves even when nothing can be drawn.
    const QPointF end = path.currentPosition();
    dc->state().currentPosition = {static_cast<std::int32_t>(std::lround(end.x()) - dc->state().viewportOrigin.x),
                                   static_cast<std::int32_t>(std::lround(end.y()) - dc->state().viewportOrigin.y)};
  }
  const bool closed = shape == ArcShape::Chord || shape == ArcShape::Pie;
  if (closed) path.closeSubpath();
  QPainter* painter = dc->painter();
  // preparePainter returns false for R2_NOP, where drawing nothing is the right outcome.
  if (!painter || !detail::preparePainter(*painter, dc->state(), true, closed)) return true;
  drawDevicePath(dc, *painter, path, closed, true, closed);
  return true;
}

}  // namespace

bool MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return false;
  if (previous) *previous = dc->state().currentPosition;
  dc->state().currentPosition = {x, y};
  return true;
}

bool LineTo(HDC dc, int x, int y) {
  if (!dc) return false;
  // The start point has to be captured before the current position is overwritten below.
  const POINT line[2] = {dc->state().currentPosition, {x, y}};
  reportPrimitive(dc, "LineTo", line);
  dc->state().currentPosition = {x, y};
  QPainter* painter = dc->painter();
  if (!painter || !detail::preparePainter(*painter, dc->state(), true, false)) return true;
  strokeRuns(*painter, devicePolygon(dc, line, 2));
  return true;
}

bool Polyline(HDC dc, const POINT* points, int count) {
  // Unlike PolylineTo, this neither reads nor moves the current position, so it needs two points
  // of its own.
  if (!dc || !points || count < 2) return false;
  reportPrimitive(dc, "Polyline", std::span(points, static_cast<std::size_t>(count)));
  QPainter* painter = dc->painter();
  if (!painter || !detail::preparePainter(*painter, dc->state(), true, false)) return true;
  strokeRuns(*painter, devicePolygon(dc, points, count));
  return true;
}

bool PolylineTo(HDC dc, const POINT* points, int count) {
  if (!dc || !points || count < 1) return false;
  std::vector<POINT> line;
  line.reserve(static_cast<std::size_t>(count) + 1);
  // The current position becomes the first vertex, so a single given point is enough for a
  // segment.
  line.push_back(dc->state().currentPosition);
  line.insert(line.end(), points, points + count);
  reportPrimitive(dc, "PolylineTo", line);
  dc->state().currentPosition = points[count - 1];
  QPainter* painter = dc->painter();
  if (!painter || !detail::preparePainter(*painter, dc->state(), true, false)) return true;
  strokeRuns(*painter, devicePolygon(dc, line.data(), static_cast<int>(line.size())));
  return true;
}

bool Polygon(HDC dc, const POINT* points, int count) {
  if (!dc || !points || count < 2) return false;
  reportPrimitive(dc, "Polygon", std::span(points, static_cast<std::size_t>(count)));
  QPainter* painter = dc->painter();
  if (!painter || !detail::preparePainter(*painter, dc->state(), true, true)) return true;
  fillAndOutlineRings(dc, *painter, {devicePolygon(dc, points, count)}, true, true);
  return true;
}

bool PolyBezier(HDC dc, const POINT* points, int count) {
  // One start point plus three per curve: 4, 7 or 10 points pass, 5 or 6 are refused.
  if (!dc || !points || count < 4 || (count - 1) % 3 != 0) return false;
  reportPrimitive(dc, "PolyBezier", std::span(points, static_cast<std::size_t>(count)));
  QPainter* painter = dc->painter();
  if (!painter || !detail::preparePainter(*painter, dc->state(), true, false)) return true;
  QPainterPath path(toDevice(dc, points[0].x, points[0].y));
  // Each step takes two control points and an end point, which is also the next curve's start:
  // with 7 points i is 1, then 4.
  for (int i = 1; i + 2 < count; i += 3) {
    path.cubicTo(toDevice(dc, points[i].x, points[i].y), toDevice(dc, points[i + 1].x, points[i + 1].y),
                 toDevice(dc, points[i + 2].x, points[i + 2].y));
  }
  drawDevicePath(dc, *painter, path, false, true, false);
  return true;
}

bool PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygonCount) {
  if (!dc || !points || !counts || polygonCount < 1) return false;
  // The counts are all checked before anything is reported or drawn. Their sum is the length of
  // the flat point array: counts of 4 and 3 mean 7 points, with the second ring starting at
  // points[4].
  std::size_t total = 0;
  for (int i = 0; i < polygonCount; ++i) {
    if (counts[i] < 2) return false;
    total += static_cast<std::size_t>(counts[i]);
  }
  reportPrimitive(dc, "PolyPolygon", std::span(points, total), std::span(counts, static_cast<std::size_t>(polygonCount)));
  QPainter* painter = dc->painter();
  if (!painter || !detail::preparePainter(*painter, dc->state(), true, true)) return true;
  std::vector<QPolygonF> rings;
  const POINT* ring = points;
  for (int i = 0; i < polygonCount; ++i) {
    rings.push_back(devicePolygon(dc, ring, counts[i]));
    ring += counts[i];
  }
  fillAndOutlineRings(dc, *painter, rings, true, true);
  return true;
}

bool Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return false;
  const POINT corners[2] = {{left, top}, {right, bottom}};
  reportPrimitive(dc, "Rectangle", corners);
  QRectF rect;
  QPainter* painter = dc->painter();
  if (!boxRect(dc, left, top, right, bottom, rect) || !painter ||
      !detail::preparePainter(*painter, dc->state(), true, true)) {
    return true;
  }
  painter->drawRect(rect);
  return true;
}

bool Ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return false;
  const POINT corners[2] = {{left, top}, {right, bottom}};
  reportPrimitive(dc, "Ellipse", corners);
  QRectF rect;
  QPainter* painter = dc->painter();
  if (!boxRect(dc, left, top, right, bottom, rect) || !painter ||
      !detail::preparePainter(*painter, dc->state(), true, true)) {
    return true;
  }
  // Goes through a path so that drawDevicePath can cut an ellipse that leaves the guard box.
  QPainterPath path;
  path.addEllipse(rect);
  drawDevicePath(dc, *painter, path, true, true, true);
  return true;
}

bool Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return drawArcShape(dc, ArcShape::Arc, "Arc", left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

bool ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return drawArcShape(dc, ArcShape::ArcTo, "ArcTo", left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

bool Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return drawArcShape(dc, ArcShape::Chord, "Chord", left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

bool Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return drawArcShape(dc, ArcShape::Pie, "Pie", left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

bool AngleArc(HDC dc, int x, int y, std::uint32_t radius, float startDegrees, float sweepDegrees) {
  if (!dc || radius > 0x7FFFFFFFu) return false;
  const POINT centre[1] = {{x, y}};
  // The observer receives only the centre; radius and angles are not passed on.
  reportPrimitive(dc, "AngleArc", centre);
  const double r = radius;
  const QPointF c = toDevice(dc, x, y);
  const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
  QPainterPath path;
  const POINT from = dc->state().currentPosition;
  // Starting at the current position makes arcTo add the line to the arc's start. The angles go to
  // Qt unchanged, since it too counts degrees counter-clockwise.
  path.moveTo(toDevice(dc, from.x, from.y));
  path.arcTo(box, startDegrees, sweepDegrees);
  const QPointF end = path.currentPosition();
  dc->state().currentPosition = {static_cast<std::int32_t>(std::lround(end.x()) - dc->state().viewportOrigin.x),
                                 static_cast<std::int32_t>(std::lround(end.y()) - dc->state().viewportOrigin.y)};
  QPainter* painter = dc->painter();
  if (!painter || !detail::preparePainter(*painter, dc->state(), true, false)) return true;
  drawDevicePath(dc, *painter, path, false, true, false);
  return true;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  if (!dc) return CLR_INVALID;
  const POINT at[1] = {{x, y}};
  reportPrimitive(dc, "SetPixel", at);
  const QColor resolved = resolveColour(colour, dc->state().palette);
  const std::int64_t dx = dc->deviceX(x);
  const std::int64_t dy = dc->deviceY(y);
  const QSize size = dc->surfaceSize();
  if (dx < 0 || dy < 0 || dx >= size.width() || dy >= size.height()) return CLR_INVALID;
  QPainter* painter = dc->painter();
  if (!painter) return CLR_INVALID;
  // An earlier primitive may have left a raster operation on the painter; a pixel is written
  // plainly whatever the mix mode.
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // The brush of the last colour is kept: the painter takes a brush it
  // already holds without setting it up again.
  thread_local std::optional<QBrush> pixelBrush;
  if (!pixelBrush || pixelBrush->color() != resolved) pixelBrush.emplace(resolved);
  painter->fillRect(QRect(static_cast<int>(dx), static_cast<int>(dy), 1, 1), *pixelBrush);
  // The result is the colour after palette lookup, which can differ from the argument.
  return RGB(static_cast<unsigned>(resolved.red()), static_cast<unsigned>(resolved.green()),
             static_cast<unsigned>(resolved.blue()));
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!dc) return CLR_INVALID;
  QImage* image = dc->pixels();
  const std::int64_t dx = dc->deviceX(x);
  const std::int64_t dy = dc->deviceY(y);
  // A context without a pixel image answers like a point outside it. The bounds are tested in 64
  // bits, before the narrowing to int.
  if (!image || dx < 0 || dy < 0 || dx >= image->width() || dy >= image->height()) return CLR_INVALID;
  const QRgb pixel = image->pixel(static_cast<int>(dx), static_cast<int>(dy));
  return RGB(static_cast<unsigned>(qRed(pixel)), static_cast<unsigned>(qGreen(pixel)),
             static_cast<unsigned>(qBlue(pixel)));
}

namespace {

// Fills device pixels [left, right) × [top, bottom) given in logical units
// with a brush, ignoring pen and mix mode.
void fillLogicalRect(HDC dc, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                     const QBrush& brush) {
  QPainter* painter = dc->painter();
  if (!painter) return;
  const double guard = detail::kCoordinateGuard;
  auto keep = [guard](std::int64_t v) { return std::clamp(static_cast<double>(v), -guard, guard); };
  // The origin is added in 64 bits and the sum clamped afterwards, so edges near the 32-bit limits
  // do not wrap.
  const QRectF rect(QPointF(keep(left + dc->state().viewportOrigin.x), keep(top + dc->state().viewportOrigin.y)),
                    QPointF(keep(right + dc->state().viewportOrigin.x), keep(bottom + dc->state().viewportOrigin.y)));
  // Edges are not sorted here, so a reversed rectangle paints nothing. PatBlt sorts its edges
  // beforehand; FillRect passes them as given.
  if (rect.width() <= 0 || rect.height() <= 0) return;
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->fillRect(rect, brush);
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!dc || !rect) return 0;
  const POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  reportPrimitive(dc, "FillRect", corners);
  const QBrush fill = detail::brushFor(dc->state(), brush);
  // Failure needs both a null handle and no brush to paint with. A hollow brush passes, paints
  // nothing and returns 1.
  if (fill.style() == Qt::NoBrush && !brush) return 0;
  fillLogicalRect(dc, rect->left, rect->top, rect->right, rect->bottom, fill);
  return 1;
}

bool PatBlt(HDC dc, int x, int y, int width, int height, std::uint32_t rop) {
  if (!dc) return false;
  QBrush fill;
  switch (rop) {
    case PATCOPY:
      fill = detail::brushFor(dc->state());
      break;
    case BLACKNESS:
      fill = QBrush(Qt::black);
      break;
    case WHITENESS:
      fill = QBrush(Qt::white);
      break;
    // Other raster operations are refused before the observer is told.
    default:
      return false;
  }
  const POINT corners[2] = {{x, y}, {static_cast<std::int32_t>(std::int64_t{x} + width),
                                     static_cast<std::int32_t>(std::int64_t{y} + height)}};
  reportPrimitive(dc, "PatBlt", corners);
  // A negative width or height extends left or up: x = 10 with width -4 gives x2 = 6 and fills
  // logical columns 6 to 9. The observer has received the corners unsorted.
  const std::int64_t x2 = std::int64_t{x} + width;
  const std::int64_t y2 = std::int64_t{y} + height;
  fillLogicalRect(dc, std::min<std::int64_t>(x, x2), std::min<std::int64_t>(y, y2), std::max<std::int64_t>(x, x2),
                  std::max<std::int64_t>(y, y2), fill);
  return true;
}

}  // namespace platform::gdi
