// Plain polylines of the drawer: stroked with system pens when solid and
// simple, else by the complex line renderer; line features drawn part by
// part with the dash phase carried across gaps and hidden edges; and the
// stretch of a polyline a run of lengths occupies, tested against a
// rectangle.

#include <cmath>
#include <vector>

#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/predicates.h"
#include "chart/model/feature_links.h"
#include "output/device/complex_line_dc.h"
#include "output/engine/device_coords.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Line flags only the complex renderer draws (bit 0x01 from width 1.5 on).
constexpr std::uint32_t kComplexOnlyFlags = kComplexSecondHalf | kComplexFirstHalf | kComplexRoundCaps |
                                            kComplexPointedCaps;
constexpr double kThickOutlineWidth = 1.5;
// Show-mode bit of lines, bearing lines and sectors.
constexpr int kShowLines = 4;

bool isSolidDashList(int count, const double* dashes) { return count == 1 && dashes && dashes[0] == kSolidDash; }

double polylineLength(int count, const PointD* points) {
  double length = 0;
  for (int i = 0; i + 1 < count; ++i) length += std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
  return length;
}

// Moves the end point of the segment from `from` to `to` on by distance
// (backwards for a negative distance).
PointD pointBeyond(const PointD& from, const PointD& to, double distance) {
  const double length = std::hypot(to.x - from.x, to.y - from.y);
  if (length == 0) return to;
  return PointD{to.x + (to.x - from.x) / length * distance, to.y + (to.y - from.y) / length * distance};
}

_xy_ integerPoint(const PointD& p) { return _xy_{TruncatedDevice(p.x), TruncatedDevice(p.y)}; }

}  // namespace

int PCDrawer::DrawPolyline(gdi::HDC dc, const gdi::COLORREF* colour, double width, int count, const PointD* points,
                           int dashCount, const double* dashes, int lineFlags) {
  if (!colour || count < 1 || !points) return 0;
  const auto flags = static_cast<std::uint32_t>(lineFlags);
  const bool solid = isSolidDashList(dashCount, dashes);
  const bool simple = !(flags & kComplexOnlyFlags) && !((flags & kComplexOutline) && width >= kThickOutlineWidth);
  if (usePlainPens && solid && simple) {
    std::vector<gdi::POINT> device(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) device[i] = gdi::POINT{TruncatedDevice(points[i].x), TruncatedDevice(points[i].y)};
    const auto penWidth = width < kThickOutlineWidth ? 1u : static_cast<std::uint32_t>(std::trunc(width + 0.5));
    const gdi::LOGBRUSH brush{gdi::BS_SOLID, *colour, 0};
    const gdi::HPEN pen =
        penWidth == 1 ? gdi::ExtCreatePen(gdi::PS_COSMETIC | gdi::PS_SOLID, 1, &brush, 0, nullptr)
                      : gdi::ExtCreatePen(gdi::PS_GEOMETRIC | gdi::PS_SOLID | gdi::PS_JOIN_BEVEL | gdi::PS_ENDCAP_FLAT,
                                          penWidth, &brush, 0, nullptr);
    const gdi::HGDIOBJ previous = gdi::SelectObject(dc, pen);
    const bool drawn = gdi::Polyline(dc, device.data(), count);
    gdi::SelectObject(dc, previous);
    gdi::DeleteObject(pen);
    return drawn ? 1 : 0;
  }
  if (solid) {
    ComplexLineOutDC line(*colour, width, count, points, dashCount, dashes, flags);
    return line.Draw(dc, nullptr);
  }
  std::vector<double> scaled(dashes, dashes + std::max(dashCount, 0));
  for (double& value : scaled) value *= unitsPer001mm;
  ComplexLineOutDC line(*colour, width, count, points, dashCount, scaled.data(), flags);
  return line.Draw(dc, nullptr);
}

void PCDrawer::DrawLineParts(gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour, StringBorders* borders) {
  if (colour < 0 && !(outputEngine->GetShowMode() & kShowLines)) return;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry || (*geometry & 0xF) != kChKindLine || !IsVisible(dc, chart, geometry)) return;
  walkLineParts(chart, chRefIndex(*geometry), [&](std::vector<PointD>& part, double before, double length) {
    DrawStyledLine(dc, chart, feature, static_cast<int>(part.size()), part.data(), colour, -before, length, borders);
    return false;
  });
}

bool PCDrawer::walkLineParts(_chart_* chart, std::int32_t line,
                             const std::function<bool(std::vector<PointD>&, double, double)>& partDone) {
  EdgeWalker walker;
  if (!walker.Init(&chart->topology, line, 0) || walker.Start() == kWalkEnd) return false;
  std::vector<PointD> part;
  part.reserve(static_cast<std::size_t>(std::max(ch_LinePointCount(&chart->topology, line), 2)));
  double before = walker.skippedLength();
  double skippedBefore = before;
  double partLength = 0;
  const auto startPart = [&] {
    part.clear();
    part.push_back(PointD{double(walker.current().x), double(walker.current().y)});
    partLength = 0;
  };
  const auto finishPart = [&] {
    if (directMode) {
      for (PointD& p : part) ChartToDevice(p.x, p.y, &p);
    }
    return partDone(part, before, partLength);
  };
  startPart();
  for (;;) {
    const PointD end{double(walker.next().x), double(walker.next().y)};
    partLength += std::hypot(end.x - part.back().x, end.y - part.back().y);
    part.push_back(end);
    const int step = walker.NextNonEmpty();
    if (step == kWalkEnd) break;
    if (step == kWalkSameEdge) continue;
    if (finishPart()) return true;
    before += partLength + (walker.skippedLength() - skippedBefore);
    skippedBefore = walker.skippedLength();
    startPart();
  }
  return finishPart();
}

int PCDrawer::FitAndTestPolyline(gdi::HDC, int lengthCount, double* lengths, int count, PointD* points, double start,
                                 double end, int alignment, const std::int32_t* rect, int allInside) {
  if (count < 2 || !points || !rect) return 0;
  const bool solid = isSolidDashList(lengthCount, lengths);
  if (directMode) {
    if (!solid) {
      for (int i = 0; i < lengthCount; ++i) lengths[i] *= scaleFactor;
    }
    start *= paperFactor;
    end *= paperFactor;
  }
  if (alignment != 0) {
    double sum = 0;
    for (int i = 0; i < lengthCount; ++i) sum += lengths[i];
    AlignStretch(alignment, (end - start) + polylineLength(count, points) - sum, &start, &end);
  }
  if (start < 0) {
    points[0] = pointBeyond(points[1], points[0], -start);
  } else if (start > 0) {
    count = TrimPolylineStart(count, points, start);
    if (count < 2) return 0;
  }
  if (end > 0) {
    points[count - 1] = pointBeyond(points[count - 2], points[count - 1], end);
  } else if (end < 0) {
    count = TrimPolylineEnd(count, points, -end);
    if (count < 2) return 0;
  }
  for (int i = 0; i < count; ++i) MapPoint(PointD(points[i]), &points[i]);
  const auto inside = [&](const PointD& p) {
    const _xy_ q = integerPoint(p);
    return q.x >= rect[0] && q.x <= rect[2] && q.y >= rect[1] && q.y <= rect[3];
  };
  if (allInside) {
    for (int i = 0; i < count; ++i) {
      if (!inside(points[i])) return 0;
    }
    return 1;
  }
  const _xy_ corner1{rect[0], rect[1]}, corner2{rect[2], rect[3]};
  const _xy_ corner3{rect[0], rect[3]}, corner4{rect[2], rect[1]};
  for (int i = 0; i < count; ++i) {
    if (inside(points[i])) return 1;
    if (i + 1 < count) {
      const _xy_ a = integerPoint(points[i]), b = integerPoint(points[i + 1]);
      if (ch_SegmentsCross(a, b, corner1, corner2) || ch_SegmentsCross(a, b, corner3, corner4)) return 1;
    }
  }
  return 0;
}

}  // namespace output
