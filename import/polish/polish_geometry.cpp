/*
 * Computes where house numbers lie along an edge and the texts for them, cuts a line object in
 * two, finds the edge that joins two nodes, and orders addresses. The functions share no state,
 * but HouseNumberValues needs the list from HouseNumberPositions, one text for each position in
 * the same order. SplitLineObject is the one that changes the chart; the others only read it. Edge
 * results carry their direction as a sign, so callers need std::abs before using them as an index.
 */
#include "import/polish/polish_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/work_chart.h"
#include "import/chart_queries.h"
#include "import/polish/routing_nodes.h"

namespace {

// A quotient that rounding leaves just under a whole number, such as 2.9999999999, would otherwise
// lose a position in the floor.
constexpr double kPositionSlack = 1e-9;  // keeps a position that lands exactly on a vertex
constexpr std::size_t kAddressTextMax = 1024;

std::optional<chart::model::EdgeRow> liveEdge(const ChTopology* topology, std::int32_t edge) {
  return chart::model::Elements(topology).edges().liveRow(edge);
}

// Widening to double before subtracting keeps far-apart 32-bit coordinates from overflowing.
double segmentLength(_xy_ a, _xy_ b) {
  return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

// The offset from a is cut towards zero, so the result leans towards a: from 10 to 5 at 0.5 gives
// 8.
_xy_ pointAt(_xy_ a, _xy_ b, double fraction) {
  return {a.x + static_cast<std::int32_t>((static_cast<double>(b.x) - a.x) * fraction),
          a.y + static_cast<std::int32_t>((static_cast<double>(b.y) - a.y) * fraction)};
}

// An index of 0 stands for a line that was not created and is skipped.
void deleteLines(ChTopology* topology, std::initializer_list<std::int32_t> lines) {
  for (const std::int32_t line : lines)
    if (line > 0) ch_DeleteLine(topology, line);
}

}  // namespace

// Walks the segments and carries over the distance since the last position. For segments of 30 and
// 70 and count 3 the step is 25: the first segment takes the position at 25 and leaves 5, the
// second those at 50 and 75, given as two entries for one number each.
std::vector<PolishHousePosition> HouseNumberPositions(std::int32_t edge, const ChTopology* topology, bool reverse,
                                                      std::int32_t count) {
  std::vector<PolishHousePosition> positions;
  const std::optional<chart::model::EdgeRow> record = liveEdge(topology, edge);
  if (count <= 0 || !record || record->vertexCount() < 2) return positions;
  std::vector<_xy_> points(record->vertices().begin(), record->vertices().end());
  if (reverse) std::reverse(points.begin(), points.end());
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i) length += segmentLength(points[i - 1], points[i]);
  // Dividing by count + 1 keeps the numbers off both ends of the edge.
  const double step = length / (count + 1);
  if (step <= 0) return positions;
  double rest = 0;
  std::int32_t placed = 0;
  for (std::size_t i = 1; i < points.size() && placed < count; ++i) {
    const _xy_ a = points[i - 1], b = points[i];
    const double u = segmentLength(a, b);
    auto fits = static_cast<std::int32_t>(std::floor((u + rest) / step + kPositionSlack));
    if (fits <= 0) {
      rest += u;
      continue;
    }
    placed += fits;
    // The far end of the edge is itself a whole step and may be counted as one too many. Before
    // this segment placed was below count, so fits is at least 2 here and stays at least 1.
    if (placed > count) --fits;
    const _xy_ first = pointAt(a, b, (step - rest) / u);
    positions.push_back({first.x, first.y, static_cast<std::int16_t>(fits >= 2 ? fits - 1 : 1)});
    if (fits >= 2) {
      const _xy_ last = pointAt(a, b, (step * fits - rest) / u);
      positions.push_back({last.x, last.y, 1});
    }
    rest = u + rest - step * fits;
  }
  return positions;
}

// With first 1, step 2 and positions for 2 and 1 numbers, the texts are 1->3 and 5.
std::vector<std::string> HouseNumberValues(std::int32_t first, std::int32_t step, const char* arrow,
                                           const std::vector<PolishHousePosition>& positions) {
  std::vector<std::string> values;
  std::int32_t next = first;
  for (const PolishHousePosition& p : positions) {
    values.push_back(p.numbers == 1 ? std::to_string(next)
                                    : std::to_string(next) + arrow + std::to_string(next + step * (p.numbers - 1)));
    next += step * p.numbers;
  }
  return values;
}

int SplitLineObject(_chart_* chart, std::int32_t row, std::int32_t firstEdges) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  ChFeature* feature = table ? ch_FeatureAt(table, row) : nullptr;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  ChTopology* topology = chart ? &chart->topology : nullptr;
  const chart::model::Elements elements(topology);
  if (!geometry || (chRefBits(*geometry) & 0x0F) != kChKindLine || !elements.present()) return 0;
  const std::int32_t line = chRefIndex(*geometry);
  const chart::model::LineRow record = elements.lines()[line];
  // Both parts must get at least one edge.
  if (firstEdges <= 0 || firstEdges >= record.refCount()) return 0;
  // Copied up front, because the line these references come from may itself be shortened below.
  const std::vector<ChElementRef> refs(record.refs().begin(), record.refs().end());
  // Other objects using the same line must keep all its edges, so in that case the object gets a
  // new line for its first part.
  const bool shared = elements.lines().featureUsers(line).size() > 1;
  const auto objectClass = static_cast<std::uint16_t>(ch_GetFeatureCode(feature));
  ChFeature* made = ConvNewObject(table, objectClass);
  if (!made) return 0;
  const std::int32_t madeRow = ch_FeatureRow(table, made);
  std::int32_t second = 0, first = 0;
  // Runs before the new object has been given its geometry, so the lines and the object are
  // removed separately.
  const auto fail = [&] {
    deleteLines(topology, {second, first});
    ch_DeleteFeature(chart, madeRow);
    return 0;
  };
  // The second part is created before the geometry of the old object is touched, so a failure here
  // leaves that object as it was. With 5 edges and firstEdges 2 it takes the last 3.
  if (ch_CreateLine(topology, &second, static_cast<std::int32_t>(refs.size()) - firstEdges, refs.data() + firstEdges) != 0)
    return fail();
  if (shared) {
    if (ch_CreateLine(topology, &first, firstEdges, refs.data()) != 0) return fail();
    const ChElementRef ref = chMakeRef(first, kChKindLine);
    // Looked up again by row, since an object has been added to the table after the pointer was
    // first taken.
    feature = ch_FeatureAt(table, row);
    if (ch_UnlinkFeatureGeometry(feature, nullptr, chart) != 0 || ch_SetFeatureGeometry(feature, 1, &ref, chart) != 0)
      return fail();
  } else if (ch_EditLine(topology, line, firstEdges, refs.data()) != 0) {
    return fail();
  }
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(ch_FeatureAt(table, row)));
  chart::model::AttrCursor cursor(ch_GetRowAttrList(row, table));
  while (cursor.next())
    ch_EditSetAttr(ch_FeatureAt(table, madeRow), cursor.code(), cursor.data(), dictionary, table, kChSetAppend);
  const ChElementRef secondRef = chMakeRef(second, kChKindLine);
  ch_SetFeatureGeometry(ch_FeatureAt(table, madeRow), 1, &secondRef, chart);
  return 1;
}

// A single joining edge is returned whatever its identifier; roadNumber only decides between
// several. With identifiers 0, 7 and 9, roadNumber 9 picks the third edge, -1 the second, and 8
// gives 0.
std::int32_t EdgeBetweenNodes(_chart_* chart, std::int32_t nodeA, std::int32_t nodeB, std::int32_t roadNumber) {
  if (!chart) return 0;
  const ChTopology* topology = &chart->topology;
  std::vector<std::int32_t> joining;
  for (const std::int32_t edge : ConvNodeEdges(topology, nodeA)) {
    const std::optional<chart::model::EdgeRow> record = liveEdge(topology, edge);
    if (!record) continue;
    if (record->beginNode() == nodeA && record->endNode() == nodeB) joining.push_back(edge);
    else if (record->beginNode() == nodeB && record->endNode() == nodeA) joining.push_back(-edge);
  }
  if (joining.empty()) return 0;
  if (joining.size() == 1) return joining.front();
  for (const std::int32_t edge : joining) {
    const std::int32_t id = PolishElementNumber(topology, kChKindEdge, std::abs(edge));
    if (id != 0 && (roadNumber < 0 || id == roadNumber)) return edge;
  }
  return 0;
}

// The first differing text decides, and a missing attribute counts as empty. Numbers compare as
// text, so 10 comes before 9; removeDuplicateAddresses only needs equal addresses to end up
// adjacent.
int ComparePolishAddresses(_chart_* chart, std::int32_t rowA, std::int32_t rowB) {
  static constexpr std::int32_t kOrder[] = {61065, 61064, 61063, 61062, 60030, 60040};
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  const ChFeature* a = table ? ch_FeatureAt(table, rowA) : nullptr;
  const ChFeature* b = table ? ch_FeatureAt(table, rowB) : nullptr;
  for (const std::int32_t code : kOrder) {
    const std::u16string ta = ConvObjAttrWide(a, code, kConvAnsiCodePage).value_or(u"").substr(0, kAddressTextMax);
    const std::u16string tb = ConvObjAttrWide(b, code, kConvAnsiCodePage).value_or(u"").substr(0, kAddressTextMax);
    const int order = ta.compare(tb);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

// Compares instead of subtracting, as a difference of two 32-bit values could overflow.
int CompareThirdValue(const PolishTriple& a, const PolishTriple& b) {
  return a.third < b.third ? -1 : (a.third > b.third ? 1 : 0);
}
