// Turn restrictions of the Polish reader: those of the companion file
// (.noturn) between roads named by their external numbers, and those of the
// file's [Restrict] sections between numbered routing nodes. Each becomes a
// no-turn object (class 1666) on a line of the entering and the leaving edge.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_values.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "import/chart_queries.h"
#include "import/polish/detail/polish_reader.h"
#include "import/polish/polish_geometry.h"
#include "import/polish/routing_nodes.h"

namespace polish_detail {

namespace {

// Counts the numbered items of a line before repeats are removed; items past the 64th are ignored.
constexpr std::size_t kItemsPerLine = 64;

// A road of the companion file: its external number and row.
struct NumberedRoad {
  // A copy of the road's number attribute, so lookups still work once removeNumbers has deleted
  // that attribute.
  std::int32_t number;
  // The row, not a pointer: the feature is looked up at each use, as restrictions add objects to
  // the same chart in between.
  std::int32_t row;
};

// A no-turn object on a new line of the two references; 0, or the engine's
// code of the line.
int makeRestriction(Reader& r, _chart_* chart, ChElementRef entering, ChElementRef leaving, const std::string& info) {
  // The order matters: the entering reference comes first, each already turned in the direction of
  // travel.
  const ChElementRef refs[2] = {entering, leaving};
  std::int32_t line = 0;
  const int result = ch_CreateLine(&chart->topology, &line, 2, refs);
  if (result != 0) return result;
  const ChElementRef geometry = chMakeRef(line, kChKindLine);
  ChFeature* made = PolishBuildObject(r.dictionary, r.record, chart, r.header.codePage, r.schemeCodePage, 0, -1,
                                      r.restrictionTemplate, &geometry, r.flags);
  if (made)
    ch_EditSetAttr(made, city_plan::kAttrInformation, info.c_str(), r.dictionary, chart->featureTable, kChSetReplace);
  return 0;
}

// The items of one companion-file line after its first number: +n for a
// plain number or Fn, -n for Ln; sorted, without repeats.
std::vector<std::int32_t> lineItems(const char* list) {
  // For the line "12;F7;L3;7" the list is ";F7;L3;7": the empty first item is passed over, the
  // others give 7, -3 and 7, and the result is {-3, 7}.
  std::vector<std::int32_t> items;
  std::size_t used = 0;
  for (const char* c = list; *c && used < kItemsPerLine;) {
    while (*c == ' ' || *c == '\t') ++c;
    const char* end = std::strchr(c, ';');
    const std::string item(c, end ? static_cast<std::size_t>(end - c) : std::strlen(c));
    // Moves past the item before any test below, so that a "continue" cannot leave the loop on the
    // same text.
    c = end ? end + 1 : c + item.size();
    int sign = 1;
    std::size_t at = 0;
    if (!item.empty() && (item[0] == 'F' || item[0] == 'f')) at = 1;
    else if (!item.empty() && (item[0] == 'L' || item[0] == 'l')) at = 1, sign = -1;
    // An item without a digit here (empty, a lone F, a signed number) is dropped and does not
    // count towards the 64.
    if (at >= item.size() || !std::isdigit(static_cast<unsigned char>(item[at]))) continue;
    const std::int32_t n = PolishInteger(item.c_str() + at, 0);
    ++used;
    // Zero is left out because the sign carries the F or L and zero cannot hold one; it has still
    // used up a slot.
    if (n != 0) items.push_back(sign * n);
  }
  // std::unique drops only neighbouring repeats, hence the sort. F7 and L7 differ in sign, so both
  // stay.
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  return items;
}

// The constructor indexes the chart's numbered roads once, readFile turns the companion file's
// lines into restrictions through that index, and removeNumbers then strips the numbers. Roads
// added after construction are not found.
class ExternalRestrictions {
 public:
  ExternalRestrictions(Reader& r, _chart_* chart) : m_r(r), m_chart(chart), m_table(chart->featureTable) {
    for (std::int32_t row = 0; row < chart::model::FeatureRows(m_table).rowCount(); ++row) {
      ChFeature* f = ch_IsRowFree(m_table, row) ? nullptr : ch_FeatureAt(m_table, row);
      if (!f || ch_GetFeatureCode(f) != city_plan::kClassRoad) continue;
      if (const auto number = ConvNumberAttr(f, city_plan::kAttrExternalRoadNumber))
        m_roads.push_back({static_cast<std::int32_t>(*number), row});
    }
    // singleEdge searches by halves and needs this order. Being stable, the sort keeps roads of
    // equal number in row order, so the lowest row is the one found and the others of that number
    // take part in no turn.
    std::stable_sort(m_roads.begin(), m_roads.end(),
                     [](const NumberedRoad& a, const NumberedRoad& b) { return a.number < b.number; });
  }

  // A line counts only if its very first character is a digit; others are passed over without a
  // message. If the file cannot be opened, the loop does not run.
  void readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (file && std::getline(file, line)) {
      // The file is opened in binary mode, so the carriage return of a CR LF line end is still
      // there.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
      // In "12;L5" the number ends at position 2, so the first road is 12 and ";L5" gives {-5}. A
      // blank may stand in place of the first semicolon, since lineItems skips leading blanks.
      const std::size_t digits = line.find_first_not_of("0123456789");
      const std::vector<std::int32_t> items = lineItems(digits == std::string::npos ? "" : line.c_str() + digits);
      if (!items.empty()) restrictLine(PolishInteger(line.c_str(), 0), items);
    }
  }

  // Covers every indexed road, whether or not a line of the file named it.
  void removeNumbers() {
    for (const NumberedRoad& road : m_roads)
      ch_EditDeleteAttr(ch_FeatureAt(m_table, road.row), city_plan::kAttrExternalRoadNumber, m_r.dictionary, m_table);
  }

 private:
  // The one edge of a road of that number; 0 with the message printed
  // (prefix names the turn).
  std::int32_t singleEdge(std::int32_t number, const std::string& prefix) {
    // Gives the first road whose number is not below the one sought, so the number itself must
    // still be compared.
    const auto at = std::lower_bound(m_roads.begin(), m_roads.end(), number,
                                     [](const NumberedRoad& road, std::int32_t n) { return road.number < n; });
    if (at == m_roads.end() || at->number != number) {
      report(prefix);
      return 0;
    }
    ChFeature* road = ch_FeatureAt(m_table, at->row);
    const ChElementRef* geometry = ch_GetFeatureGeomRef(road);
    // The low four bits of a reference hold the element kind; only a line can be resolved to
    // edges.
    if (!geometry || (chRefBits(*geometry) & 0x0F) != kChKindLine) {
      report(prefix + ": wrong metric");
      return 0;
    }
    // With several edges it would be open which of them meets the junction, so only a road of
    // exactly one edge is accepted.
    const std::vector<std::int32_t> edges = ConvLineObjectEdges(m_chart, at->row);
    if (edges.size() != 1) {
      report(prefix + ": multi-edge metric");
      return 0;
    }
    // The sign is dropped because restrictLine chooses the direction itself, from the junction it
    // tries.
    return std::abs(edges[0]);
  }

  chart::model::EdgeRow edge(std::int32_t index) const {
    return chart::model::Elements(&m_chart->topology).edges()[index];
  }
  // Compares positions, as two different nodes can lie on the same spot without the edges being
  // joined.
  bool samePlace(std::int32_t a, std::int32_t b) const {
    const chart::model::NodeTable nodes = chart::model::Elements(&m_chart->topology).nodes();
    return nodes[a].position() == nodes[b].position();
  }

  // The leaving reference at junction j: forward from its begin, reversed
  // into its end; an end at j's position is moved onto j. 0 when none.
  ChElementRef leavingAt(std::int32_t leaving, std::int32_t j) {
    // The begin is tried before the end, so an edge that both starts and ends at j is left
    // forward. Moving an end changes the chart's topology: the edge stays joined to j even if the
    // restriction then fails.
    ChTopology* topology = &m_chart->topology;
    const chart::model::EdgeRow e = edge(leaving);
    if (e.beginNode() == j) return chMakeRef(leaving, 0);
    // The test for a positive index comes first, so that samePlace is not asked to look up a node
    // that is not there. The -1 stands for the end that is not being replaced.
    if (e.beginNode() > 0 && samePlace(e.beginNode(), j) &&
        ch_SetEdgeGeometry(topology, leaving, j, -1, -1, nullptr, nullptr) == 0)
      return chMakeRef(leaving, 0);
    if (edge(leaving).endNode() == j) return chMakeRef(leaving, kChRefReversed);
    const std::int32_t end = edge(leaving).endNode();
    if (end > 0 && samePlace(end, j) && ch_SetEdgeGeometry(topology, leaving, -1, j, -1, nullptr, nullptr) == 0)
      return chMakeRef(leaving, kChRefReversed);
    return 0;
  }

  // When the entering road fails, the whole line is given up with one message; a failing target
  // only skips that target.
  void restrictLine(std::int32_t first, const std::vector<std::int32_t>& items) {
    const std::int32_t entering = singleEdge(first, ConvFormat("cannot restrict from %d", first));
    if (entering == 0) return;
    // The item is a copy, so turning its sign below leaves the list as it was.
    for (std::int32_t item : items) {
      const std::int32_t target = std::abs(item);
      const std::int32_t leaving = singleEdge(target, ConvFormat("cannot restrict from %d to %d", first, target));
      if (leaving == 0) continue;
      ChElementRef enteringRef = 0, leavingRef = 0;
      // The first pass takes the end the sign asks for, the second the opposite one. Say the
      // entering edge runs from node 3 to node 9 and the item is 7: the junction is node 3 and the
      // edge is entered reversed; if the leaving edge does not reach node 3, the item becomes -7,
      // the junction node 9 and the edge runs forward.
      for (int attempt = 0; attempt < 2 && leavingRef == 0; ++attempt) {
        if (attempt == 1) item = -item;
        const std::int32_t junction = item > 0 ? edge(entering).beginNode() : edge(entering).endNode();
        enteringRef = chMakeRef(entering, item > 0 ? kChRefReversed : 0);
        if (junction > 0) leavingRef = leavingAt(leaving, junction);
      }
      if (leavingRef == 0) {
        report(ConvFormat("cannot restrict from %d[edge %d] to %d[edge %d]: no connection", first, entering, target,
                          leaving));
        continue;
      }
      // The letter shows the end really used: an F7 that connected only on the second pass is
      // noted as "12->L7".
      const int result = makeRestriction(m_r, m_chart, enteringRef, leavingRef,
                                         ConvFormat("%d->%c%d", first, item < 0 ? 'L' : 'F', target));
      if (result != 0) report(ConvFormat("cannot restrict from %d to %d: error %d", first, target, result));
    }
  }

  // A turn of the companion file that cannot be made.
  void report(const std::string& text) const {
    ConvReport(m_r.job,
               ConversionMessage(ConvSeverity::kError, ConvCode::kRestriction, text).inFile(m_r.companionPath));
  }

  Reader& m_r;
  _chart_* m_chart;
  ChFeatureTable* m_table;
  std::vector<NumberedRoad> m_roads;
};

// Takes the signed edge numbers of EdgeBetweenNodes, where a negative one is run from its end to
// its begin. Zero means no edge and is sorted out by the caller.
ChElementRef signedRef(std::int32_t edge) { return chMakeRef(std::abs(edge), edge < 0 ? kChRefReversed : 0); }

}  // namespace

void applyExternalRestrictions(Reader& r, _chart_* chart) {
  ConvProgressStart(r.job, "Applying extern restricts...", 4);
  waitCursor(r, true);
  ExternalRestrictions restrictions(r, chart);
  ConvProgressStep(r.job);
  restrictions.readFile(r.companionPath);
  ConvProgressStep(r.job);
  restrictions.removeNumbers();
  ConvProgressEnd(r.job);
}

void applySectionRestrictions(Reader& r, _chart_* chart) {
  ConvProgressStart(r.job, "Applying restricts...", static_cast<std::int32_t>(r.turnPoints.size()) + 2);
  waitCursor(r, true);
  // Runs before the node list is gathered, so that the list shows the nodes as they stand
  // afterwards.
  const int separated = SeparateRoadNodes(r.job, chart);
  if (separated != 0) {
    r.report(ConvSeverity::kError, ConvCode::kRestriction, ConvFormat("error processing restricts: %d", separated));
    ConvProgressEnd(r.job);
    return;
  }
  // The numbers are stored one higher, so that 0 can mean a node without a number.
  std::vector<std::pair<std::int32_t, std::int32_t>> nodes;  // (number + 1, node)
  try {
    for (const std::int32_t node : chart::model::Elements(&chart->topology).nodes().liveIndices()) {
      const std::int32_t number = PolishElementNumber(&chart->topology, kChKindNode, node);
      if (number != 0) nodes.emplace_back(number, node);
    }
  } catch (const std::bad_alloc&) {
    r.report(ConvSeverity::kFatal, ConvCode::kNoMemory, "no memory to process restricts");
    ConvProgressEnd(r.job);
    return;
  }
  std::sort(nodes.begin(), nodes.end());
  // Searching for (number, 0) lands on the lowest node index of that number. With (6,12), (6,30)
  // and (8,4), 6 gives node 12, while 7 lands on (8,4), whose number differs, and gives 0.
  const auto nodeOf = [&](std::int32_t number) {
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), std::make_pair(number, 0));
    return at != nodes.end() && at->first == number ? at->second : 0;
  };
  // Both lists are read with the same index k; if their lengths differ the roads cannot be matched
  // to the turns, and the search goes by nodes alone.
  const bool useRoads = r.turnRoads.size() == r.turnPoints.size();
  int failures = 0;
  for (std::size_t k = 0; k < r.turnPoints.size(); ++k) {
    ConvProgressStep(r.job);
    const auto& [a, b, c] = r.turnPoints[k];
    const std::int32_t nodeA = nodeOf(a), nodeB = nodeOf(b), nodeC = nodeOf(c);
    std::int32_t first = 0, second = 0;
    if (nodeA && nodeB && nodeC) first = EdgeBetweenNodes(chart, nodeA, nodeB, useRoads ? r.turnRoads[k][0] : -1);
    if (first != 0) {
      // A turn back to the first node without road numbers uses the same edge in reverse, 17 then
      // -17; a new search could pick another edge between the two nodes.
      second = nodeC == nodeA && !useRoads ? -first
                                           : EdgeBetweenNodes(chart, nodeB, nodeC, useRoads ? r.turnRoads[k][1] : -1);
    }
    // The numbers are printed as in the file, one lower than stored: 5, 6, 7 with roads 210 and
    // 211 give "4,5,6; 210->211".
    const std::string info = useRoads ? ConvFormat("%d,%d,%d; %d->%d", a - 1, b - 1, c - 1, r.turnRoads[k][0],
                                                   r.turnRoads[k][1])
                                      : ConvFormat("%d,%d,%d", a - 1, b - 1, c - 1);
    // The tests run left to right, so no line is made unless both edges were found. A failed turn
    // is only counted and the rest go on; one message after the loop gives the total.
    if (first == 0 || second == 0 || makeRestriction(r, chart, signedRef(first), signedRef(second), info) != 0)
      ++failures;
  }
  if (failures > 0)
    r.report(ConvSeverity::kError, ConvCode::kRestriction, ConvFormat("cannot apply %d restricts", failures));
  ConvProgressEnd(r.job);
}

}  // namespace polish_detail
