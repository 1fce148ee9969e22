// Bearing lines and light sectors: lines computed from a point feature's
// attributes (direction and length, or start and end angle and radius) and
// drawn in the feature's line style.

#include <cmath>
#include <numbers>
#include <vector>

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/drawing_messages.h"
#include "output/core/feature_attrs.h"
#include "output/engine/device_coords.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Also the bound above which sectorSpan takes an angle as missing.
constexpr double kFullTurn = 2 * std::numbers::pi;
constexpr double kDegree = std::numbers::pi / 180;
constexpr double kArcBoxMargin = 50;
constexpr double kSectorBoxGrowth = 10;
constexpr int kShowLineKinds = 4;
// The chart's vertical direction is reversed (topology flag).
constexpr std::uint32_t kTopologyReversedY = kChTopoRingConvention;

// The sector's span from its attributes: both angles missing is the full
// circle, one missing is no sector; an end before the start is a turn on.
bool sectorSpan(const ArcAttrs& attrs, double* from, double* to) {
  *from = attrs.startAngle;
  *to = attrs.endAngle;
  // A missing angle is recognised by a value above a full turn; exactly one full turn still counts
  // as given.
  const bool fromAbsent = *from > kFullTurn;
  const bool toAbsent = *to > kFullTurn;
  if (fromAbsent && toAbsent) {
    *from = 0;
    *to = kFullTurn;
  } else if (fromAbsent || toAbsent) {
    return false;
  }
  // A start of 350 degrees and an end of 10 becomes 350 to 370, a span of 20. Equal angles are
  // left alone and give an empty span, for which the callers draw and hit nothing.
  if (*to < *from) *to += kFullTurn;
  return true;
}

// The arc clockwise from up: one point per degree of the span plus both
// ends, points closer than one unit to the last one left out; a span over a
// full turn (a negative start) is not cut short.
std::vector<PointD> sectorArcPoints(const PointD& centre, double from, double to, double radius, double radiusY) {
  // Angle 0 lies at centre.y - radiusY and a quarter turn at centre.x + radius. A negative radiusY
  // therefore mirrors the arc vertically and leaves left and right as they are.
  const auto at = [&](double t) { return PointD{centre.x + std::sin(t) * radius, centre.y - std::cos(t) * radiusY}; };
  std::vector<PointD> arc;
  // The lower bound of 0 keeps a negative span from becoming a huge unsigned size; a span of 20
  // degrees reserves 22 places.
  arc.reserve(static_cast<std::size_t>(std::max(0.0, (to - from) / kDegree)) + 2);
  arc.push_back(at(from));
  const auto append = [&](const PointD& p) {
    // Each axis is compared by itself, so a step of 0.9 in both is dropped. The start must already
    // be in the arc, since back() is read here. A radius under half a unit leaves the start alone.
    if (std::fabs(p.x - arc.back().x) >= 1 || std::fabs(p.y - arc.back().y) >= 1) arc.push_back(p);
  };
  for (int k = 1;; ++k) {
    // Each angle is computed from the start instead of being summed up, so rounding errors do not
    // build up. A span from 0 to 2.5 degrees gives 0, 1 and 2 here and 2.5 after the loop.
    const double t = from + k * kDegree;
    if (!(t < to)) break;
    append(at(t));
  }
  append(at(to));
  return arc;
}

}  // namespace

// The corners may come in either order, because a bearing line can run in any direction. The
// margin widens the box on all four sides before it is tested against the clipping region.
int PCDrawer::IsBoxVisible(gdi::HDC dc, double x1, double y1, double x2, double y2, double margin) {
  const gdi::RECT rect{TruncatedDevice(std::min(x1, x2) - margin), TruncatedDevice(std::min(y1, y2) - margin),
                       TruncatedDevice(std::max(x1, x2) + margin), TruncatedDevice(std::max(y1, y2) + margin)};
  return RectVisible(dc, &rect);
}

// Shared entry check of the drawing and hit-test methods; the anchor is in chart coordinates and
// is written only on success. A negative colour stands for the feature's own colour and obeys the
// show mode, while a colour of 0 or more skips that test.
bool PCDrawer::arcFeatureAnchor(_chart_* chart, ChFeature* feature, int colour, PointD* anchor) {
  if (colour < 0 && !(outputEngine->GetShowMode() & kShowLineKinds)) return false;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  // The low four bits of the reference hold the element kind; only a point feature can carry a
  // bearing line or sector.
  if (!chart || !geometry || (*geometry & 0xF) != kChKindNode) return false;
  const std::int32_t node = chRefIndex(*geometry);
  // The node must be known to be live before its record is read from the table.
  if (!chart::model::isLiveElement(&chart->topology, kChKindNode, node)) return false;
  const _xy_ record = chart::model::Elements(&chart->topology).nodes()[node].position();
  *anchor = PointD{double(record.x), double(record.y)};
  return true;
}

// The attribute called radius is the length of the line here. Without it the feature is reported
// by its row number, counted from 1, and nothing is drawn.
void PCDrawer::DrawBline(gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour, StringBorders* borders) {
  PointD start;
  if (!arcFeatureAnchor(chart, feature, colour, &start)) return;
  ArcAttrs attrs;
  ReadArcAttrs(feature, &attrs);
  const int number = ch_FeatureRow(chart->featureTable, feature) + 1;
  if (!attrs.radius) {
    Message(drawingMessageFormat(DrawingMessage::kBearingLineNoRadius), number);
    return;
  }
  const double length = *attrs.radius;
  PointD line[2];
  if (!bearingLineEnds(chart, start, attrs.orientation, length, line)) return;
  // The ends are device coordinates in direct mode only, so the clipping test applies only there.
  if (directMode && !IsBoxVisible(dc, line[0].x, line[0].y, line[1].x, line[1].y, kArcBoxMargin)) return;
  DrawStyledLine(dc, chart, feature, 2, line, colour, 0, length, borders);
}

// In direct mode the start is converted to device coordinates and the length is scaled by
// paperFactor; otherwise both stay in chart units. False means that the start could not be
// converted.
bool PCDrawer::bearingLineEnds(_chart_* chart, const PointD& node, double angle, double length, PointD* line) {
  if (directMode) {
    if (!ChartToDevice(node.x, node.y, &line[0])) return false;
    // With angle 0, length 100 and a factor of 1, the end lies at y - 100 without the flag and at
    // y + 100 with it.
    const double down = (chart->topology.flags & kTopologyReversedY) ? 1 : -1;
    line[1] = PointD{line[0].x + std::sin(angle) * length * paperFactor,
                     line[0].y + down * std::cos(angle) * length * paperFactor};
  } else {
    line[0] = node;
    line[1] = PointD{node.x + std::sin(angle) * length, node.y - std::cos(angle) * length};
  }
  return true;
}

// Takes its ends from bearingLineEnds as DrawBline does, so the line tested is the line drawn. A
// missing length counts as no hit and gives no message.
int PCDrawer::HitTestBline(gdi::HDC dc, _chart_* chart, ChFeature* feature, double smallest, const std::int32_t* rect,
                           int mode) {
  PointD node;
  // Colour 0 makes the check skip the show mode.
  if (!arcFeatureAnchor(chart, feature, 0, &node)) return 0;
  ArcAttrs attrs;
  ReadArcAttrs(feature, &attrs);
  PointD line[2];
  if (!attrs.radius || !bearingLineEnds(chart, node, attrs.orientation, *attrs.radius, line)) return 0;
  return HitTestPolyline(dc, chart, feature, 2, line, 0, smallest, rect, mode);
}

// Builds the same arc as DrawSector and must be kept in step with it, otherwise clicks would miss
// the visible line. Features that DrawSector reports as incomplete simply return 0.
int PCDrawer::HitTestSector(gdi::HDC dc, _chart_* chart, ChFeature* feature, double smallest, const std::int32_t* rect,
                            int mode) {
  PointD centre;
  if (!arcFeatureAnchor(chart, feature, 0, &centre)) return 0;
  ArcAttrs attrs;
  ReadArcAttrs(feature, &attrs);
  double from = 0, to = 0;
  if (!attrs.radius || !sectorSpan(attrs, &from, &to)) return 0;
  const double radius = *attrs.radius * paperFactor;
  // Only the vertical radius changes sign, which turns the arc over for a chart with reversed y.
  const double radiusY = (chart->topology.flags & kTopologyReversedY) ? -radius : radius;
  // The centre is replaced by its device position before the arc is built, because the radius is
  // already scaled.
  if (directMode && !ChartToDevice(centre.x, centre.y, &centre)) return 0;
  const std::vector<PointD> arc = sectorArcPoints(centre, from, to, radius, radiusY);
  if (arc.size() < 2) return 0;
  return HitTestPolyline(dc, chart, feature, static_cast<int>(arc.size()), arc.data(), 0, smallest, rect, mode);
}

void PCDrawer::DrawSector(gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour, StringBorders* borders) {
  PointD centre;
  if (!arcFeatureAnchor(chart, feature, colour, &centre)) return;
  ArcAttrs attrs;
  ReadArcAttrs(feature, &attrs);
  const int number = ch_FeatureRow(chart->featureTable, feature) + 1;
  double from = 0, to = 0;
  // The angles are checked before the radius, so a feature lacking both gets only the message
  // about the angle.
  if (!sectorSpan(attrs, &from, &to)) {
    Message(drawingMessageFormat(DrawingMessage::kSectorNoAngle), number);
    return;
  }
  if (!attrs.radius) {
    Message(drawingMessageFormat(DrawingMessage::kSectorNoRadius), number);
    return;
  }
  const double radius = *attrs.radius * paperFactor;
  const double radiusY = (chart->topology.flags & kTopologyReversedY) ? -radius : radius;
  if (directMode) {
    PointD device;
    if (!ChartToDevice(centre.x, centre.y, &device)) return;
    centre = device;
    // The box encloses the whole circle and not just the arc, so no visible part is lost, though
    // some hidden arcs go on to be drawn. A radius of 200 is tested 260 units each way: 10 from
    // here and 50 from the margin.
    const double reach = radius + kSectorBoxGrowth;
    if (!IsBoxVisible(dc, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach, kArcBoxMargin))
      return;
  }
  const std::vector<PointD> arc = sectorArcPoints(centre, from, to, radius, radiusY);
  // An empty span or a tiny radius leaves a single point, which makes no line.
  if (arc.size() < 2) return;
  // The length passed on is the angle in radians times the radius: a quarter circle of radius 200
  // gives about 314.
  DrawStyledLine(dc, chart, feature, static_cast<int>(arc.size()), arc.data(), colour, 0, (to - from) * radius,
                 borders);
}

}  // namespace output
