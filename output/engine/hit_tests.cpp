// Hit tests of lines, bearing lines and sectors as they are drawn: dash
// parts fitted to their stretch of the line and tested against a rectangle,
// character parts through the borders of their glyphs.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "chart/geometry/edge_crossing.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_links.h"
#include "output/core/feature_attrs.h"
#include "output/core/inline_description.h"
#include "output/core/style_lookup.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "output/geometry/complex_line.h"
#include "presentation/graphdict/graph_dict_access.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr int kMaxHitDashes = 512;
constexpr double kHitFullTurn = 2 * std::numbers::pi;
constexpr std::uint32_t kHitReversedY = kChTopoRingConvention;

std::vector<PointD> offsetLine(const std::vector<PointD>& points, double distance) {
  if (distance == 0) return points;
  std::vector<PointD> out(points.size() * 2 + 2);
  out.resize(static_cast<std::size_t>(OffsetPolyline(static_cast<int>(points.size()), points.data(), distance, out.data())));
  return out;
}

// The node of a point feature.
bool hitNode(_chart_* chart, ChFeature* feature, PointD* node) {
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry || (*geometry & 0xF) != kChKindNode) return false;
  const std::int32_t index = chRefIndex(*geometry);
  if (!chart::model::isLiveElement(&chart->topology, kChKindNode, index)) return false;
  const ChNodeRecord& record = chart->topology.tables->nodes.records[index];
  *node = PointD{double(record.x), double(record.y)};
  return true;
}

}  // namespace

int BoxesOverlap(const double* box, const std::int32_t* rect) {
  if (!box || !rect) return 0;
  return rect[0] <= box[2] && rect[2] >= box[0] && rect[1] <= box[3] && rect[3] >= box[1] ? 1 : 0;
}

int PCDrawer::HitTestPolyline(gdi::HDC dc, _chart_* chart, ChFeature* feature, int count, const PointD* points,
                              double phase, double smallest, const std::int32_t* rect, int mode) {
  GraphDict_t* dict = chart ? dictionaryOf(chart) : nullptr;
  if (!dict || !feature || count < 2 || !points || !rect) return 0;
  auto attrs = std::make_unique<LineAttrs>();
  ReadLineAttrs(feature, attrs.get());
  const std::vector<PointD> line(points, points + count);
  const double start = attrs->begOffset + attrs->shift;
  const double end = attrs->shift + attrs->endOffset;
  if (!attrs->name[0]) {
    std::vector<PointD> fitted = offsetLine(line, paperFactor * attrs->distance);
    if (fitted.size() < 2) return 0;
    return FitAndTestPolyline(dc, 0, nullptr, static_cast<int>(fitted.size()), fitted.data(), start, end, 0, rect,
                              mode);
  }
  InlineDescription description;
  const DictNode* style = attrs->name[0] == '#' ? description.Parse(attrs->name + 1)
                                                : FindStyleByName(attrs->name, StyleSection::kLines, dict);
  if (!style) return 0;
  int characterParts = 0;
  int answer = 0;
  for (int index = 0; index < GraphDict_GetPartCount(style, dict); ++index) {
    const DictNode* part = GraphDict_GetPart(index, style, dict);
    if (!part || part->count == 0) continue;
    char face[64] = "";
    double height = 0;
    std::int16_t codePage = 0;
    if (GraphDict_GetFont(part, dict, face, sizeof face, &height, &codePage)) {
      ++characterParts;
      continue;
    }
    const std::vector<PointD> shifted = offsetLine(line, paperFactor * (GraphDict_GetOffsetY(part, dict) + attrs->distance));
    const auto dashCount = std::min(static_cast<int>(std::trunc(GraphDict_GetDash(part, dict, -1) + 0.5)), kMaxHitDashes);
    std::vector<double> dashes;
    for (int j = 0; j < dashCount; ++j) dashes.push_back(GraphDict_GetDash(part, dict, j));
    if (dashes.empty()) dashes.push_back(kSolidDash);
    const int placement = GraphDict_GetAlignX(part, dict, 0);
    const auto test = [&](std::vector<PointD> piece) {
      std::vector<double> lengths = dashes;
      return FitAndTestPolyline(dc, static_cast<int>(lengths.size()), lengths.data(), static_cast<int>(piece.size()),
                                piece.data(), start, end, placement, rect, mode);
    };
    const auto decided = [&](int result) { return mode == 0 ? result != 0 : result == 0; };
    if (GraphDict_GetPerSegment(part, dict)) {
      for (std::size_t i = 0; i + 1 < shifted.size(); ++i) {
        answer = test({shifted[i], shifted[i + 1]});
        if (decided(answer)) return answer;
      }
    } else if (shifted.size() >= 2) {
      answer = test(shifted);
      if (decided(answer)) return answer;
    }
  }
  if (characterParts == 0) return answer;
  minSize = smallest;
  StringBorders borders;
  DrawStyledLine(dc, chart, feature, count, points, 0, phase, 0, &borders);
  if (borders.empty()) return 0;
  double all[4] = {1e300, 1e300, -1e300, -1e300};
  for (const StringBorder& border : borders) {
    if (border.points.empty()) continue;
    double box[4] = {border.points[0].x, border.points[0].y, border.points[0].x, border.points[0].y};
    for (const PointD& p : border.points) {
      box[0] = std::min(box[0], p.x);
      box[1] = std::min(box[1], p.y);
      box[2] = std::max(box[2], p.x);
      box[3] = std::max(box[3], p.y);
    }
    if (mode == 0 && BoxesOverlap(box, rect)) return 1;
    all[0] = std::min(all[0], box[0]);
    all[1] = std::min(all[1], box[1]);
    all[2] = std::max(all[2], box[2]);
    all[3] = std::max(all[3], box[3]);
  }
  if (mode == 0) return 0;
  return all[0] >= rect[0] && all[1] >= rect[1] && all[2] <= rect[2] && all[3] <= rect[3] ? 1 : 0;
}

int PCDrawer::HitTestLine(gdi::HDC dc, _chart_* chart, ChFeature* feature, double smallest, const std::int32_t* rect,
                          int mode) {
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry || (*geometry & 0xF) != kChKindLine || !IsVisible(dc, chart, geometry)) return 0;
  EdgeWalker walker;
  if (!walker.Init(&chart->topology, chRefIndex(*geometry), 0) || walker.Start() == kWalkEnd) return 0;
  std::vector<PointD> part{PointD{double(walker.current().x), double(walker.current().y)}};
  double before = walker.skippedLength();
  double skippedBefore = before;
  double partLength = 0;
  const auto testPart = [&] {
    if (directMode) {
      for (PointD& p : part) ChartToDevice(p.x, p.y, &p);
    }
    return HitTestPolyline(dc, chart, feature, static_cast<int>(part.size()), part.data(), -before, smallest, rect,
                           mode);
  };
  for (;;) {
    const PointD end{double(walker.next().x), double(walker.next().y)};
    partLength += std::hypot(end.x - part.back().x, end.y - part.back().y);
    part.push_back(end);
    const int step = walker.NextNonEmpty();
    if (step == kWalkEnd) break;
    if (step == kWalkSameEdge) continue;
    if (const int hit = testPart()) return hit;
    before += partLength + (walker.skippedLength() - skippedBefore);
    skippedBefore = walker.skippedLength();
    partLength = 0;
    part.assign(1, PointD{double(walker.current().x), double(walker.current().y)});
  }
  return testPart();
}

int PCDrawer::HitTestBline(gdi::HDC dc, _chart_* chart, ChFeature* feature, double smallest, const std::int32_t* rect,
                           int mode) {
  PointD node;
  if (!hitNode(chart, feature, &node)) return 0;
  ArcAttrs attrs;
  ReadArcAttrs(feature, &attrs);
  if (!attrs.radius) return 0;
  const double r = *attrs.radius, a = attrs.orientation;
  PointD ends[2];
  if (directMode) {
    if (!ChartToDevice(node.x, node.y, &ends[0])) return 0;
    const double sign = (chart->topology.flags & kHitReversedY) ? 1 : -1;
    ends[1] = PointD{ends[0].x + std::sin(a) * r * paperFactor, ends[0].y + sign * std::cos(a) * r * paperFactor};
  } else {
    ends[0] = node;
    ends[1] = PointD{node.x + std::sin(a) * r, node.y - std::cos(a) * r};
  }
  return HitTestPolyline(dc, chart, feature, 2, ends, 0, smallest, rect, mode);
}

int PCDrawer::HitTestSector(gdi::HDC dc, _chart_* chart, ChFeature* feature, double smallest,
                            const std::int32_t* rect, int mode) {
  PointD centre;
  if (!hitNode(chart, feature, &centre)) return 0;
  ArcAttrs attrs;
  ReadArcAttrs(feature, &attrs);
  if (!attrs.radius) return 0;
  double from = attrs.startAngle, to = attrs.endAngle;
  if (from > kHitFullTurn) {
    if (!(to > kHitFullTurn)) return 0;
    from = 0;
    to = kHitFullTurn;
  } else if (to > kHitFullTurn) {
    return 0;
  }
  if (to < from) to += kHitFullTurn;
  const double g = paperFactor * *attrs.radius;
  const double v = (chart->topology.flags & kHitReversedY) ? -g : g;
  if (directMode && !ChartToDevice(centre.x, centre.y, &centre)) return 0;
  const std::vector<PointD> arc = SectorArcPoints(centre, from, to, g, v);
  if (arc.size() < 2) return 0;
  return HitTestPolyline(dc, chart, feature, static_cast<int>(arc.size()), arc.data(), 0, smallest, rect, mode);
}

}  // namespace output
