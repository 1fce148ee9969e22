// The finishing steps of the Polish reader: empty charts dropped, lines
// split where their edges change between 3D and plain, scale levels, turn
// restrictions (polish_restrictions.cpp), feature numbers, road nodes at one
// position joined, the geometry tested, duplicate addresses removed, and the
// summary with the loading time.

#include <algorithm>
#include <tuple>

#include "chart/algorithms/collinear_vertices.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/model/attr_list.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_values.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "formats/registry/load_library.h"
#include "import/chart_queries.h"
#include "import/polish/detail/polish_reader.h"
#include "import/polish/polish_geometry.h"
#include "import/polish/routing_nodes.h"
#include "presentation/graphdict/graph_dict.h"

namespace polish_detail {

namespace {

// Scale for the objects with the smallest offset of a chart; applyScaleLevels asks the graph
// library for the other offsets.
constexpr std::int32_t kSmallestOffsetScale = 50000000;

// Charts with neither live nodes nor live edges are closed; the others move down to slots 0, 1 and
// so on in their old order. finishCharts relies on this packing: it walks only the first
// chartCount slots and gives slot 0 the turn restrictions and the address check.
void dropEmptyCharts(Reader& r) {
  std::vector<_chart_*> kept;
  for (int i = 0; i < kPolishChartSlots; ++i) {
    _chart_* chart = r.charts[i];
    // The slot is cleared before the decision, so that no pointer to a closed chart stays behind
    // and a moved chart is not held in two slots.
    r.charts[i] = nullptr;
    if (!chart) continue;
    const chart::model::Elements elements(&chart->topology);
    if (!elements.present() || (elements.nodes().live() == 0 && elements.edges().live() == 0)) {
      Load_CloseChart(chart);
      continue;
    }
    kept.push_back(chart);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) r.charts[i] = kept[i];
  r.chartCount = static_cast<int>(kept.size());
}

// Takes an index without direction sign, so callers apply std::abs first. Other flags are masked
// out and cannot cause a split.
std::uint16_t edgeKind(const ChTopology* topology, std::int32_t edge) {
  return chart::model::Elements(topology).edges()[edge].flags() & (kChEdge3D | kChEdgeConnected);
}

// Lines are split where consecutive edges differ in being 3D or in having
// nodes, the last such place first.
void splitAt3DChanges(_chart_* chart) {
  ChTopology* topology = &chart->topology;
  const chart::model::EdgeTable edgeTable = chart::model::Elements(topology).edges();
  for (const std::int32_t edge : edgeTable.liveIndices()) {
    const chart::model::EdgeRow record = edgeTable[edge];
    // Only an edge that is both connected and 3D leads to its lines; a line without such an edge
    // stays whole.
    if (!record.isConnected() || !record.is3D()) continue;
    std::vector<std::int32_t> rows = ConvElementFeatures(chart, kChKindEdge, edge);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const std::int32_t row : rows) {
      for (;;) {
        const std::vector<std::int32_t> edges = ConvLineObjectEdges(chart, row);
        std::int32_t at = 0;
        // Searching from the end cuts off a tail of one kind each time, so the new object needs no
        // further split and the loop can stay with row. For kinds A A B B A the first cut is at 4,
        // the next at 2, which leaves A A.
        for (std::size_t i = edges.size(); i-- > 1;) {
          if (edgeKind(topology, std::abs(edges[i - 1])) != edgeKind(topology, std::abs(edges[i]))) {
            at = static_cast<std::int32_t>(i);
            break;
          }
        }
        // A cut lies at 1 or later, so 0 means that no change is left. A failed split must end the
        // loop too, or the same place would be found again and again.
        if (at == 0 || !SplitLineObject(chart, row, at)) break;
      }
    }
  }
}

// The attribute arrives as offset * 100 + remainder: 1224 holds offset 12 and remainder 24. Two
// passes are needed because the smallest offset of the chart must be known before a scale is
// chosen. Afterwards only the remainder is stored.
void applyScaleLevels(Reader& r, _chart_* chart) {
  if (!(r.flags & kPolishFlagLevelScales) || !r.graphLibrary) return;
  ChFeatureTable* table = chart->featureTable;
  std::vector<std::pair<std::int32_t, std::int32_t>> levelled;  // (row, value)
  std::int32_t smallest = INT32_MAX;
  for (std::int32_t row = 0; row < chart::model::FeatureRows(table).rowCount(); ++row) {
    if (ch_IsRowFree(table, row)) continue;
    const auto value = ConvNumberAttr(ch_FeatureAt(table, row), city_plan::kAttrLevelBits);
    // Values below 100 carry no offset: they keep their attribute, get no minimum scale here and
    // do not count for the smallest offset.
    if (!value || *value / 100 < 1) continue;
    const auto whole = static_cast<std::int32_t>(*value);
    levelled.emplace_back(row, whole);
    smallest = std::min(smallest, whole / 100);
  }
  for (const auto& [row, value] : levelled) {
    const std::int32_t offset = value / 100;
    // With values 1224 and 1322 the smallest offset is 12, so the first object gets the fixed
    // scale and the second the library's scale for offset 13.
    const std::int32_t scale =
        offset == smallest ? kSmallestOffsetScale : GraphDict_GetLevelScale(r.graphLibrary, offset);
    ConvSetObjNumber(r.dictionary, ch_FeatureAt(table, row), city_plan::kAttrLevelBits, value % 100, table, 0);
    ConvSetObjNumber(r.dictionary, ch_FeatureAt(table, row), city_plan::kAttrMinimumScale, scale, table, 0);
  }
}

// Nodes of roads, restrictions and ferries that lie at one position become
// one node (the first in position order keeps it).
void joinRoadNodes(_chart_* chart) {
  ChTopology* topology = &chart->topology;
  ChFeatureTable* table = chart->featureTable;
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> nodes;  // x, y, node
  const chart::model::Elements elements(topology);
  // Marks the nodes already taken. Edges that meet share a node, and one entered twice would later
  // be merged with itself.
  std::vector<bool> listed(static_cast<std::size_t>(elements.nodes().count()), false);
  const auto add = [&](std::int32_t node) {
    if (node <= 0 || listed[static_cast<std::size_t>(node)]) return;
    listed[static_cast<std::size_t>(node)] = true;
    const _xy_ position = elements.nodes()[node].position();
    nodes.emplace_back(position.x, position.y, node);
  };
  for (std::int32_t row = 0; row < chart::model::FeatureRows(table).rowCount(); ++row) {
    if (ch_IsRowFree(table, row)) continue;
    const int objectClass = ch_GetFeatureCode(ch_FeatureAt(table, row));
    if (objectClass != city_plan::kClassTurnRestriction && objectClass != city_plan::kClassRoad &&
        objectClass != city_plan::kClassFerryRoute)
      continue;
    for (const std::int32_t edge : ConvLineObjectEdges(chart, row)) {
      const chart::model::EdgeRow record = elements.edges()[std::abs(edge)];
      add(record.beginNode());
      add(record.endNode());
    }
  }
  // Ordering by x, y and then node index puts nodes of one position side by side, the lowest index
  // first; that one survives.
  std::sort(nodes.begin(), nodes.end());
  std::size_t first = 0;
  // first is the head of the current run. With (5,7,3), (5,7,9), (6,1,2) node 9 is merged into 3,
  // then 2 opens a new run. Merging into the head, not the neighbour, avoids naming a node that is
  // already merged away.
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    if (std::get<0>(nodes[i]) != std::get<0>(nodes[first]) || std::get<1>(nodes[i]) != std::get<1>(nodes[first])) {
      first = i;
      continue;
    }
    PolishMergeNode(chart, std::get<2>(nodes[first]), std::get<2>(nodes[i]));
  }
}

void testGeometry(Reader& r, _chart_* chart, int slot) {
  ChTopology* topology = &chart->topology;
  topology->flags &= ~kConvLoadingTopologyMark;
  const std::string caption = r.chartCount > 1 ? ConvFormat("Testing level %d...", slot) : std::string("Testing...");
  const chart::model::AreaTable areas = chart::model::Elements(topology).areas();
  // One step for the collinear vertices, one for the equal edges and one for each live area.
  ConvProgressStart(r.job, caption.c_str(), areas.live() + 2);
  waitCursor(r, true);
  RemoveCollinearVertices(topology, 0, nullptr);
  ConvProgressStep(r.job);
  ch_MergeEqualEdges(chart, 1, 0);
  ConvProgressStep(r.job);
  for (const std::int32_t area : areas.liveIndices()) {
    ch_CheckArea(topology, area);
    ConvProgressStep(r.job);
  }
  ConvUpdateChartBounds(chart);
  ConvProgressEnd(r.job);
}

bool hasLabel(ChFeatureTable* table, std::int32_t row) {
  std::uint8_t type = 0;
  return ch_FindAttrValue(ch_GetRowAttrList(row, table), kAttrLabelText, &type) != nullptr;
}

// Address points made from Numbers1= lines carry kAddressMarker; they only lose that marker here
// and take no part in the comparison. The rest are sorted so that equal addresses become
// neighbours, and of two equal ones an unlabelled one is deleted.
void removeDuplicateAddresses(Reader& r, _chart_* chart) {
  ChFeatureTable* table = chart->featureTable;
  std::vector<std::int32_t> rows;
  for (std::int32_t row = 0; row < chart::model::FeatureRows(table).rowCount(); ++row) {
    ChFeature* feature = ch_IsRowFree(table, row) ? nullptr : ch_FeatureAt(table, row);
    if (!feature || ch_GetFeatureCode(feature) != city_plan::kClassAddressPoint || !ch_FeatureHasGeometry(feature))
      continue;
    const auto marker = ConvNumberAttr(feature, city_plan::kAttrExternalRoadNumber);
    if (marker && static_cast<std::int32_t>(*marker) == kAddressMarker) {
      ch_EditDeleteAttr(feature, city_plan::kAttrExternalRoadNumber, r.dictionary, table);
      continue;
    }
    rows.push_back(row);
  }
  if (rows.empty()) return;
  ConvProgressStart(r.job, "Processing addresses...", static_cast<std::int32_t>(rows.size()));
  // The sort is stable, so equal addresses stay in row order and a deletion between two unlabelled
  // ones keeps the lower row.
  std::stable_sort(rows.begin(), rows.end(),
                   [chart](std::int32_t a, std::int32_t b) { return ComparePolishAddresses(chart, a, b) < 0; });
  ch_BuildUseCountBlock(table);
  // Going backwards, rows[i] is the address that survived the previous comparison.
  for (std::size_t i = rows.size(); i-- > 1;) {
    const std::int32_t earlier = rows[i - 1], later = rows[i];
    if (ComparePolishAddresses(chart, earlier, later) != 0) continue;
    if (!hasLabel(table, later)) {
      ch_DeleteFeature(chart, later);
    } else if (hasLabel(table, earlier)) {
      // Both have a label, so neither is dropped and only the warning is given, with 1-based row
      // numbers.
      r.print(ConvFormat("*warning: duplicated addresses #%d = #%d", earlier + 1, later + 1));
    } else {
      ch_DeleteFeature(chart, earlier);
      // The survivor takes the deleted row's place for the next comparison. For equal rows A
      // (label), B (none), C (label), B is deleted and A is then compared with C, not with the
      // deleted B.
      rows[i - 1] = later;
    }
    ConvProgressStep(r.job);
  }
  ch_DropUseCountBlock(table);
  ConvProgressEnd(r.job);
}

void printSummary(Reader& r) {
  for (const std::string& entry : r.unknownTypes.entries) {
    // The last equals sign separates the place from the type, so the type part may contain equals
    // signs itself.
    const std::size_t equals = entry.rfind('=');
    r.report(ConvSeverity::kWarning, ConvCode::kObject,
             ConvFormat("unknown %s at [%s]", entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str()));
  }
  for (int level = 0; level < kPolishLevels; ++level) {
    if (r.record.levelBits[level] < 0 || r.record.levelObjects[level] == 0) continue;
    r.print(ConvFormat("Level %d: %d objects", r.record.levelBits[level], r.record.levelObjects[level]));
  }
  // A negative time difference counts as 0. 3725 seconds print as 1h02'05", 125 seconds as 2'05".
  const std::int64_t seconds = std::max<std::int64_t>(ConversionClockMs(r.job) - r.startMs, 0) / 1000;
  const auto s = static_cast<int>(seconds % 60), m = static_cast<int>(seconds / 60 % 60);
  if (seconds >= 3600)
    r.print(ConvFormat("%s -- loading time %dh%02d'%02d\"", r.path.c_str(), static_cast<int>(seconds / 3600), m, s));
  else
    r.print(ConvFormat("%s -- loading time %d'%02d\"", r.path.c_str(), static_cast<int>(seconds / 60), s));
}

}  // namespace

// Splitting comes before numbering so that the objects it adds are numbered too, and nodes are
// joined before testGeometry cleans up the edges.
void finishCharts(Reader& r) {
  dropEmptyCharts(r);
  r.record.reset();
  for (int slot = 0; slot < r.chartCount; ++slot) {
    _chart_* chart = r.charts[slot];
    splitAt3DChanges(chart);
    applyScaleLevels(r, chart);
    // Turn restrictions go only into the first chart that is left after the empty ones are
    // dropped.
    if (slot == 0) {
      if (r.flags & kPolishFlagExternTurns) applyExternalRestrictions(r, chart);
      if (!r.turnPoints.empty()) applySectionRestrictions(r, chart);
    }
    chart->featureTable->flags &= ~kConvLoadingTableMark;
    ch_NumberFeatures(chart->featureTable);
    joinRoadNodes(chart);
    testGeometry(r, chart, slot);
  }
  // No chart may be left at all, hence the test before slot 0 is used.
  if (r.chartCount > 0) removeDuplicateAddresses(r, r.charts[0]);
  r.file.close();
  ConvProgressEnd(r.job);
  // Printed last, so that the loading time covers all the steps above.
  printSummary(r);
}

}  // namespace polish_detail
