/*
 * Turns the bands, caps and thin lines of a complex line into GDI calls. Draw settles the clip
 * rectangle and hands over to the base class, for which the other methods are the device-specific
 * steps. Begin selects the pen, and for filled bands the brush, that DrawThin and DrawBand draw
 * with; End puts the previous objects back, so it must get the same context after the drawing.
 * Points stay in doubles until just before each GDI call.
 */
#include "output/device/complex_line_dc.h"

#include <cmath>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"

namespace output {

namespace pg = platform::gdi;

namespace {

// Halves rounded away from zero, as device coordinates are made everywhere.
std::int32_t roundedCoordinate(double value) { return static_cast<std::int32_t>(std::round(value)); }

pg::POINT roundedPoint(PointD p) { return {roundedCoordinate(p.x), roundedCoordinate(p.y)}; }

std::vector<pg::POINT> roundedPoints(const PointD* points, std::size_t count) {
  std::vector<pg::POINT> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(roundedPoint(points[i]));
  return out;
}

}  // namespace

// Without a rectangle the context's clip box takes its place; if that cannot be read, nothing is
// drawn and the result is 0.
int ComplexLineOutDC::Draw(pg::HDC dc, const RectD* clip) {
  if (clip) return ComplexLineOut::Draw(dc, *clip);
  pg::RECT box;
  if (pg::GetClipBox(dc, &box) == pg::ERROR) return 0;
  return ComplexLineOut::Draw(dc, RectD{static_cast<double>(box.left), static_cast<double>(box.top),
                                        static_cast<double>(box.right), static_cast<double>(box.bottom)});
}

void ComplexLineOutDC::Begin(pg::HDC dc) {
  m_pen = pg::CreatePen(pg::PS_SOLID, 1, colour());
  m_previousPen = pg::SelectObject(dc, m_pen);
  // Polygon and Chord stroke with the pen and fill with the brush, so both get the line colour.
  // Outlines need no brush.
  if (!(flags() & kComplexOutline)) {
    m_brush = pg::CreateSolidBrush(colour());
    m_previousBrush = pg::SelectObject(dc, m_brush);
  }
}

void ComplexLineOutDC::End(pg::HDC dc) {
  if (m_brush) {
    // GDI does not delete an object that is still selected into a context, so the old brush goes
    // back first.
    pg::SelectObject(dc, m_previousBrush);
    pg::DeleteObject(m_brush);
    m_brush = nullptr;
  }
  if (m_pen) {
    pg::SelectObject(dc, m_previousPen);
    pg::DeleteObject(m_pen);
    m_pen = nullptr;
  }
}

void ComplexLineOutDC::DrawThin(pg::HDC dc, const PointD* points, int count) {
  const std::vector<pg::POINT> rounded = roundedPoints(points, static_cast<std::size_t>(count));
  pg::SetPixel(dc, rounded[0].x, rounded[0].y, colour());
  pg::Polyline(dc, rounded.data(), count);
}

void ComplexLineOutDC::DrawBand(pg::HDC dc, const std::vector<PointD>& vertices, const std::vector<BandCap>& caps) {
  const std::vector<pg::POINT> rounded = roundedPoints(vertices.data(), vertices.size());
  const bool outline = (flags() & kComplexOutline) != 0;
  if (caps.empty()) {
    if (outline) pg::Polyline(dc, rounded.data(), static_cast<int>(rounded.size()));
    else pg::Polygon(dc, rounded.data(), static_cast<int>(rounded.size()));
    return;
  }
  if (outline) {
    // The outline runs between the caps' breaks; the caps are arcs.
    std::size_t from = 0;
    // Each break index is the first vertex after a gap, and the breaks must ascend. With 8
    // vertices and one break at 4, vertices 0 to 3 and 4 to 7 become two polylines. A run of a
    // single vertex is left out.
    for (const BandCap& cap : caps) {
      const auto to = static_cast<std::size_t>(cap.breakIndex);
      if (to > from + 1) pg::Polyline(dc, rounded.data() + from, static_cast<int>(to - from));
      from = to;
    }
    if (rounded.size() > from + 1) pg::Polyline(dc, rounded.data() + from, static_cast<int>(rounded.size() - from));
  } else {
    pg::Polygon(dc, rounded.data(), static_cast<int>(rounded.size()));
  }
  for (const BandCap& cap : caps) {
    // Start and end must keep their order: swapped, GDI would draw the other part of the ellipse.
    const pg::POINT start = roundedPoint(cap.start);
    const pg::POINT end = roundedPoint(cap.end);
    const int left = roundedCoordinate(cap.box.left), top = roundedCoordinate(cap.box.top);
    const int right = roundedCoordinate(cap.box.right), bottom = roundedCoordinate(cap.box.bottom);
    if (outline) pg::Arc(dc, left, top, right, bottom, start.x, start.y, end.x, end.y);
    else pg::Chord(dc, left, top, right, bottom, start.x, start.y, end.x, end.y);
  }
}

}  // namespace output
