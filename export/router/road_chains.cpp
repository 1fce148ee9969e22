/*
 * Turns the roads of a router chart into ordered chains. Roads carry a mark per feature row, where
 * 0 means still to be taken; FindNextRoad picks an unmarked road at a node and FollowRoadChain
 * repeats that from node to node, marking as it goes. PrepareRoadGraph runs this twice over: first
 * to merge neighbours with equal attributes into one road, then to put the remaining roads in
 * chain order by road type. Chain entries are signed row numbers counted from 1, and the sign
 * tells which end of the road was met.
 */
#include "export/router/road_chains.h"

#include <algorithm>
#include <span>

#include "chart/algorithms/compaction.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "convert/attr_text.h"
#include "export/chart_edits/chart_cleanup.h"
#include "export/chart_edits/chart_tidy.h"
#include "export/route_index/feature_attrs.h"
#include "export/route_index/road_lookup.h"
#include "export/route_index/router_codes.h"
#include "export/router/router_access.h"
#include "export/router/router_graph.h"
#include "export/router/router_saving.h"

namespace {

using export_route::FeatureAttrInt;
using export_route::FeatureAttrIntOr;
using export_route::kRouterDirection;
using export_route::kRouterRoadType;

constexpr std::size_t kWideTextChars = 255;
constexpr std::uint8_t kMarked = 1;

using export_router::LineOf;
using export_router::LineRefsOf;

// A road without the attribute reads as type 0, so it chains together with roads that carry 0.
std::int64_t roadTypeOf(const ChFeature* record) { return FeatureAttrIntOr(record, kRouterRoadType, 0); }

bool isPreparedRoad(_chart_* chart, const ChFeature* record) {
  std::int64_t type = 0;
  return LineOf(chart, record) != 0 && FeatureAttrInt(record, kRouterRoadType, &type);
}

std::span<const std::uint32_t> edgesAt(const ChTopology& topology, std::int32_t node) {
  return chart::model::Elements(&topology).nodes().elementUsers(node);
}

// Flips only the direction bit; applied twice it gives the first reference back.
ChElementRef toggled(ChElementRef ref) { return ref ^ kChRefReversed; }

}  // namespace

// Takes the start from the first reference and the end from the last, each read against its edge
// when the reference is reversed: a line whose first reference is the reversed edge from node 5 to
// node 8 starts at 8. A line without references gives default ends.
LineEnds LineEndNodes(std::int32_t line, const ChTopology& topology) {
  const chart::model::Elements elements(&topology);
  const std::span<const ChElementRef> refs = elements.lines()[line].refs();
  if (refs.empty()) return {};
  const ChElementRef first = refs.front(), last = refs.back();
  const chart::model::EdgeRow a = elements.edges()[chRefIndex(first)];
  const chart::model::EdgeRow b = elements.edges()[chRefIndex(last)];
  return LineEnds{(first & kChRefReversed) ? a.endNode() : a.beginNode(),
                  (last & kChRefReversed) ? b.beginNode() : b.endNode()};
}

// Looks through the features on the edges at the node for an unmarked road that starts or finishes
// there. Returns row + 1 if it starts at the node, -(row + 1) if it only finishes there, and 0 for
// none, which is why rows are counted from 1. With a reference row the candidate must have equal
// attributes and roadType is ignored; with a negative reference the road type decides.
std::int32_t FindNextRoad(_chart_* chart, const RoadMarks& marks, std::int32_t reference, std::int64_t roadType,
                          std::int32_t node, bool forward) {
  ChFeatureTable* table = chart->featureTable;
  const ChFeature* referenceRecord = reference >= 0 ? ch_FeatureAt(table, reference) : nullptr;
  // Anything but direction 1 counts as one-way here, a missing direction included, since that
  // reads as 0.
  const bool oneWay = referenceRecord != nullptr && FeatureAttrIntOr(referenceRecord, kRouterDirection, 0) != 1;
  // Room for two entries per feature row and 8 more, so 10 even for an empty table.
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(std::max(1, ch_FeatureCount(table))) * 2 + 8);
  for (const std::uint32_t edge : edgesAt(chart->topology, node)) {
    const std::int32_t count = ch_CopyElementFeatures(chart, kChKindEdge, static_cast<std::int32_t>(edge), rows.data(),
                                                      static_cast<std::int32_t>(rows.size()));
    for (std::int32_t k = count - 1; k >= 0; --k) {
      const auto row = static_cast<std::int32_t>(rows[static_cast<std::size_t>(k)]);
      // Rows beyond the marks are passed over as if marked, which also keeps the index in range.
      if (static_cast<std::size_t>(row) >= marks.size() || marks[static_cast<std::size_t>(row)] != 0) continue;
      const ChFeature* record = ch_FeatureAt(table, row);
      const std::int32_t line = LineOf(chart, record);
      if (line == 0) continue;
      const LineEnds ends = LineEndNodes(line, chart->topology);
      const bool starts = ends.start == node, finishes = ends.end == node;
      if (!starts && !finishes) continue;
      if (referenceRecord == nullptr) {
        if (!export_route::IsRoad(record) || roadTypeOf(record) != roadType) continue;
      } else {
        if (!ch_SameAttributes(record, referenceRecord)) continue;
        // One-way roads join only head to tail: going forward the next must start at the node,
        // going backward it must finish there. Otherwise a merged road would hold pieces with
        // opposite directions under one attribute.
        if (oneWay && (forward ? !starts : !finishes)) continue;
      }
      // A road that both starts and finishes at the node counts as starting.
      return starts ? row + 1 : -(row + 1);
    }
  }
  return 0;
}

// Appends the signed entries nearest first and returns how many were added. Each road is marked
// before the next search, so none is taken twice and the walk ends even on a ring.
std::int32_t FollowRoadChain(_chart_* chart, RoadMarks* marks, std::int32_t reference, std::int64_t roadType,
                             std::int32_t node, std::vector<std::int32_t>* output, bool forward) {
  std::int32_t length = 0;
  for (;;) {
    const std::int32_t found = FindNextRoad(chart, *marks, reference, roadType, node, forward);
    if (found == 0) break;
    const std::int32_t row = (found > 0 ? found : -found) - 1;
    (*marks)[static_cast<std::size_t>(row)] = kMarked;
    output->push_back(found);
    ++length;
    const ChFeature* record = ch_FeatureAt(chart->featureTable, row);
    const LineEnds ends = LineEndNodes(LineOf(chart, record), chart->topology);
    // The walk leaves by the far end: a road from node 3 to node 9 met at 9 has a negative entry,
    // and the search goes on from 3.
    node = found > 0 ? ends.end : ends.start;
    // A chain by road type goes on by type; one of type 0 goes on by equal
    // attributes from its first match.
    if (reference >= 0 || roadType == 0) reference = row;
  }
  return length;
}

namespace {

// Text attributes of the class become wide texts; the list is then put in
// the dictionary's order.
void widenTexts(_chart_* chart, ChFeature* record, DictHandle* dictionary) {
  ChFeatureTable* table = chart->featureTable;
  // Changes are gathered first and applied after the walk, because editing the list under the
  // cursor could upset it.
  std::vector<std::pair<std::int16_t, std::string>> changes;
  chart::model::AttrCursor cursor(ch_GetFeatureAttrList(record));
  while (cursor.next()) {
    if (cursor.type() != 8 || cursor.length() == 0 || cursor.data()[0] == 27) continue;
    std::u16string wide = ConvNationalToUtf16(reinterpret_cast<const char*>(cursor.data()), kConvAnsiCodePage);
    if (wide.size() > kWideTextChars) wide.resize(kWideTextChars);
    changes.emplace_back(cursor.code(), ConvWideToNational(wide));
  }
  for (const auto& [code, text] : changes) ch_EditSetAttr(record, code, text.c_str(), dictionary, table, kChSetReplace);
  if (ChAttrList* list = ch_GetFeatureAttrList(record)) ch_SortAttrList(ch_GetFeatureCode(record), list, dictionary);
}

// Gives only the first reference, so it stands for the whole road only while each road is a single
// edge.
ChElementRef firstRef(_chart_* chart, std::int32_t row) {
  const std::int32_t line = LineOf(chart, ch_FeatureAt(chart->featureTable, row));
  return LineRefsOf(chart, line).front();
}

// Roads that continue one another with equal attributes become one.
void mergeChains(_chart_* chart, RoadMarks& marks) {
  ChFeatureTable* table = chart->featureTable;
  for (std::int32_t row = 0; row < chart::model::FeatureRows(table).rowCount(); ++row) {
    if (marks[static_cast<std::size_t>(row)] != 0) continue;
    marks[static_cast<std::size_t>(row)] = kMarked;
    ChFeature* record = ch_FeatureAt(table, row);
    const std::int32_t line = LineOf(chart, record);
    const LineEnds ends = LineEndNodes(line, chart->topology);
    std::vector<std::int32_t> backward, forward;
    // Forward goes first; on a closed ring it can take all the other roads, and the marks then
    // leave nothing for the backward walk.
    FollowRoadChain(chart, &marks, row, 0, ends.end, &forward, true);
    FollowRoadChain(chart, &marks, row, 0, ends.start, &backward, false);
    if (backward.empty() && forward.empty()) continue;
    std::vector<ChElementRef> refs;
    // Backward entries run outwards from the road, so they are read in reverse to begin at the far
    // end. A positive one starts at the node where it should finish, so its edge is toggled; in
    // the forward chain it is the negative ones.
    for (auto it = backward.rbegin(); it != backward.rend(); ++it) {
      const ChElementRef ref = firstRef(chart, (*it > 0 ? *it : -*it) - 1);
      refs.push_back(*it > 0 ? toggled(ref) : ref);
    }
    refs.push_back(firstRef(chart, row));
    for (const std::int32_t entry : forward) {
      const ChElementRef ref = firstRef(chart, (entry > 0 ? entry : -entry) - 1);
      refs.push_back(entry < 0 ? toggled(ref) : ref);
    }
    const chart::model::LineTable lines = chart::model::Elements(&chart->topology).lines();
    // The line is rewritten in place only if it is known to have at most one feature. Otherwise
    // the road gets a line of its own, so that other features on the old one keep their geometry.
    if (lines.hasUserLists() && lines.featureUsers(line).size() <= 1) {
      ch_EditLine(&chart->topology, line, static_cast<std::int32_t>(refs.size()), refs.data());
    } else {
      std::int32_t merged = 0;
      if (ch_CreateLine(&chart->topology, &merged, static_cast<std::int32_t>(refs.size()), refs.data()) == CH_OK) {
        const ChElementRef ref = chMakeRef(merged, kChKindLine);
        ch_UnlinkFeatureGeometry(record, nullptr, chart);
        ch_SetFeatureGeometry(record, 1, &ref, chart);
      }
    }
    // Deleted only now, since their edge references had to be read through them; their rows stay
    // marked, so the outer loop passes over them.
    for (const auto* chain : {&backward, &forward})
      for (const std::int32_t entry : *chain) ch_DeleteFeature(chart, (entry > 0 ? entry : -entry) - 1);
  }
  ch_PurgeUnused(&chart->topology);
}

// A road turned round: references reversed, every direction bit toggled,
// one-way directions 2 and 3 exchanged.
void turnRound(_chart_* chart, std::int32_t row, DictHandle* dictionary) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  const std::int32_t line = LineOf(chart, record);
  if (line == 0) return;
  const std::span<const ChElementRef> refs = LineRefsOf(chart, line);
  // Copied before the edit, as the span looks into the line that ch_EditLine rewrites.
  std::vector<ChElementRef> reversed(refs.begin(), refs.end());
  std::reverse(reversed.begin(), reversed.end());
  for (ChElementRef& ref : reversed) ref = toggled(ref);
  ch_EditLine(&chart->topology, line, static_cast<std::int32_t>(reversed.size()), reversed.data());
  const std::int64_t direction = FeatureAttrIntOr(record, kRouterDirection, 0);
  if (direction == export_route::kDirectionAlong || direction == export_route::kDirectionAgainst) {
    // The line now runs the other way, so the exchange keeps the permitted travel the same on the
    // ground.
    const std::int8_t swapped = direction == export_route::kDirectionAlong ? 3 : 2;
    ch_EditSetAttr(record, kRouterDirection, &swapped, dictionary, chart->featureTable, kChSetReplace);
  }
}

// Roads along their chains by road type; then single roads; then the rest.
void orderRoads(_chart_* chart, DictHandle* dictionary) {
  ChFeatureTable* table = chart->featureTable;
  const chart::model::FeatureRows rows(table);
  RoadMarks marks(static_cast<std::size_t>(rows.rowCount()), kMarked);
  std::vector<std::int32_t> excluded;
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    const ChFeature* record = ch_FeatureAt(table, row);
    // Live features that are not prepared roads are kept for the end of the order; rows no longer
    // live are left out of it.
    if (isPreparedRoad(chart, record)) marks[static_cast<std::size_t>(row)] = 0;
    else if (rows.isLive(row)) excluded.push_back(row);
  }
  std::vector<std::int32_t> order;
  std::vector<bool> unmarked(static_cast<std::size_t>(rows.rowCount()), false);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    if (marks[static_cast<std::size_t>(row)] != 0) continue;
    marks[static_cast<std::size_t>(row)] = kMarked;
    const ChFeature* record = ch_FeatureAt(table, row);
    const LineEnds ends = LineEndNodes(LineOf(chart, record), chart->topology);
    const std::int64_t type = roadTypeOf(record);
    std::vector<std::int32_t> backward, forward;
    // The reference of -1 makes the chain go by road type, so roads with differing attributes or
    // directions may follow one another.
    FollowRoadChain(chart, &marks, -1, type, ends.end, &forward, true);
    FollowRoadChain(chart, &marks, -1, type, ends.start, &backward, false);
    if (backward.empty() && forward.empty()) {
      // Set for roads that found no neighbour; they come after all the chains, in row order.
      unmarked[static_cast<std::size_t>(row)] = true;
      continue;
    }
    // Negated because the walk ran against the chain. If row 4 runs from node 10 to 11, row 2
    // starts at 10 (entry 3) and row 7 finishes at 11 (entry -8), the order is -3, 5, -8: rows 2,
    // 4, 7, with 2 and 7 turned round.
    for (auto it = backward.rbegin(); it != backward.rend(); ++it) order.push_back(-*it);
    order.push_back(row + 1);
    order.insert(order.end(), forward.begin(), forward.end());
  }
  for (std::int32_t row = 0; row < rows.rowCount(); ++row)
    if (unmarked[static_cast<std::size_t>(row)]) order.push_back(row + 1);
  for (const std::int32_t row : excluded) order.push_back(row + 1);
  std::vector<std::int32_t> reordered;
  for (const std::int32_t entry : order) {
    const std::int32_t row = (entry > 0 ? entry : -entry) - 1;
    if (entry < 0) turnRound(chart, row, dictionary);
    reordered.push_back(row);
  }
  ch_ReorderChart(chart, reordered.data(), static_cast<std::int32_t>(reordered.size()), nullptr, 0);
}

}  // namespace

// The order of steps matters. Splitting comes first because merging reads one edge per road, and
// the marks are sized after it to cover the rows it leaves. Texts are widened in all prepared
// roads before merging, so attributes are compared in their final form, and ordering comes after
// merging because it works on the roads that remain.
void PrepareRoadGraph(ConversionJob& job, _chart_* router) {
  ChFeatureTable* table = router->featureTable;
  RebuildAreaFeatureRefs(table, router->heap);
  SplitRoadsToEdges(router);
  DictHandle* dictionary = ch_ChartDictionary(table, 0);
  const chart::model::FeatureRows rows(table);
  RoadMarks marks(static_cast<std::size_t>(rows.rowCount()), kMarked);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    ChFeature* record = ch_FeatureAt(table, row);
    if (!isPreparedRoad(router, record)) continue;
    widenTexts(router, record, dictionary);
    marks[static_cast<std::size_t>(row)] = 0;
  }
  mergeChains(router, marks);
  orderRoads(router, dictionary);
  TidyChart(job, router, 144, false, RouterReadingThreads(job));
}
