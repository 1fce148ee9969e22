// Hit tests of paper-chart lines: whether a line feature, bearing line or
// sector as it would be drawn touches (mode 0) or lies inside (other modes)
// a device rectangle. Dash parts are tested along their stretch of the
// line, character parts through the borders their characters would have.

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "chart/model/feature_links.h"
#include "output/core/feature_attrs.h"
#include "output/core/inline_description.h"
#include "output/core/style_lookup.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/style_parts.h"
#include "output/geometry/complex_line.h"
#include "presentation/graphdict/graph_dict_access.h"

namespace output {

namespace gdi = platform::gdi;

// Edges count as overlap: a box ending at x 20 and a rectangle starting at x 20 touch. Both hold
// left, top, right, bottom with the smaller values first, and a null argument gives 0.
int BoxesOverlap(const double* box, const std::int32_t* rect) {
  if (!box || !rect) return 0;
  return rect[0] <= box[2] && rect[2] >= box[0] && rect[1] <= box[3] && rect[3] >= box[1];
}

namespace {

// The box (x1, y1, x2, y2) around the points; false without points.
bool borderBox(const StringBorder& border, double* box) {
  if (border.points.empty()) return false;
  box[0] = box[2] = border.points.front().x;
  box[1] = box[3] = border.points.front().y;
  for (const PointD& p : border.points) {
    box[0] = std::min(box[0], p.x);
    box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x);
    box[3] = std::max(box[3], p.y);
  }
  return true;
}

// The answer of the collected character borders against the rectangle.
int bordersHit(const StringBorders& borders, const std::int32_t* rect, int mode) {
  // The union starts inside out, so the first border's box replaces all four values.
  double all[4] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
  bool any = false;
  for (const StringBorder& border : borders) {
    double box[4];
    if (!borderBox(border, box)) continue;
    // One touched box settles mode 0, while the other modes need the union of all boxes.
    if (mode == 0 && BoxesOverlap(box, rect)) return 1;
    any = true;
    all[0] = std::min(all[0], box[0]);
    all[1] = std::min(all[1], box[1]);
    all[2] = std::max(all[2], box[2]);
    all[3] = std::max(all[3], box[3]);
  }
  // Without the check of any, an empty collection would pass the containment test below, because
  // the inside-out start values satisfy each comparison.
  if (mode == 0 || !any) return 0;
  return rect[0] <= all[0] && rect[2] >= all[2] && rect[1] <= all[1] && rect[3] >= all[3];
}

}  // namespace

// Solid and dashed parts are tested one after another by FitAndTestPolyline. Character parts are
// only counted on the way and tested together at the end, from the borders that DrawStyledLine
// collects; phase matters for that last step only.
int PCDrawer::HitTestPolyline(gdi::HDC dc, _chart_* chart, ChFeature* feature, int count, const PointD* points,
                              double phase, double smallest, const std::int32_t* rect, int mode) {
  GraphDict_t* dict = dictionaryOf(chart);
  if (!dict || !feature || count < 2 || !points || !rect) return 0;
  auto attrs = std::make_unique<LineAttrs>();
  ReadLineAttrs(feature, attrs.get());
  const std::vector<PointD> line(points, points + count);
  const int allInside = mode != 0 ? 1 : 0;
  // shift moves both ends alike: with shift 5, begOffset 2 and endOffset -3 the start value is 7
  // and the end value 2.
  const double lineStart = attrs->begOffset + attrs->shift;
  const double lineEnd = attrs->shift + attrs->endOffset;
  // A feature without a style name is tested as one solid line, moved sideways by its distance
  // times paperFactor.
  if (!attrs->name[0]) {
    std::vector<PointD> tested = attrs->distance != 0 ? OffsetCopy(line, paperFactor * attrs->distance) : line;
    double solid[1] = {kSolidDash};
    return FitAndTestPolyline(dc, 1, solid, static_cast<int>(tested.size()), tested.data(), lineStart, lineEnd, 0,
                              rect, allInside);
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
    double fontHeight = 0;
    std::int16_t codePage = 0;
    if (GraphDict_GetFont(part, dict, face, sizeof face, &fontHeight, &codePage)) {
      ++characterParts;
      continue;
    }
    // The part's own offset adds to the feature's distance: 2 and 3 place the part 5 aside, before
    // paperFactor is applied.
    const double side = GraphDict_GetOffsetY(part, dict) + attrs->distance;
    const std::vector<PointD> placed = side != 0 ? OffsetCopy(line, paperFactor * side) : line;
    std::vector<double> dashes = PartDashes(part, dict, kMaxDashValues);
    if (dashes.empty()) dashes.push_back(kSolidDash);
    const double start = lineStart + GraphDict_GetBegOffset(part, dict);
    const double end = lineEnd + GraphDict_GetEndOffset(part, dict);
    const int alignment = GraphDict_GetAlignX(part, dict, 0);
    // Each call works on fresh copies. Per-segment testing calls this repeatedly, and lengths
    // already scaled for one segment would spoil the next.
    const auto test = [&](int n, const PointD* from) {
      std::vector<double> lengths = dashes;  // scaled in place by the test
      std::vector<PointD> stretch(from, from + n);
      return FitAndTestPolyline(dc, static_cast<int>(lengths.size()), lengths.data(), n, stretch.data(), start, end,
                                alignment, rect, allInside);
    };
    // Mode 0 is settled by the first part that touches, the other modes by the first part that is
    // not inside.
    const auto decided = [&](int result) { return mode == 0 ? result != 0 : result == 0; };
    // A per-segment part is fitted anew on each segment: a line of four points is tested as three
    // separate stretches.
    if (GraphDict_GetPerSegment(part, dict)) {
      for (std::size_t i = 0; i + 1 < placed.size(); ++i) {
        answer = test(2, &placed[i]);
        if (decided(answer)) return answer;
      }
    } else {
      answer = test(static_cast<int>(placed.size()), placed.data());
      if (decided(answer)) return answer;
    }
  }
  // In mode 0 no dash part has touched if control gets here; in the other modes each tested one
  // lay inside. The characters alone therefore decide the rest.
  if (characterParts == 0) return answer;
  minSize = smallest;
  StringBorders borders;
  DrawStyledLine(dc, chart, feature, count, points, 0, phase, 0, &borders);
  return bordersHit(borders, rect, mode);
}

int PCDrawer::HitTestLine(gdi::HDC dc, _chart_* chart, ChFeature* feature, double smallest, const std::int32_t* rect,
                          int mode) {
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  // The low four bits of the reference tell the element kind; other kinds and invisible lines give
  // 0 before any geometry is walked.
  if (!chart || !geometry || (*geometry & 0xF) != kChKindLine || !IsVisible(dc, chart, geometry)) return 0;
  int answer = 0;
  walkLineParts(chart, chRefIndex(*geometry), [&](std::vector<PointD>& part, double before, double) {
    answer = HitTestPolyline(dc, chart, feature, static_cast<int>(part.size()), part.data(), -before, smallest, rect,
                             mode);
    return answer != 0;
  });
  return answer;
}

}  // namespace output
