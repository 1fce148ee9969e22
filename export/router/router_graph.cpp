/*
 * Repairs a router chart's road graph in place through four entry points that work on the same
 * feature table and topology. CheckRouterGraph first deletes roads without a line, then hands the
 * live edges one by one to resolveSharedEdge, which describes each of two competing roads with
 * SharedEdgeRoadOf, lets ChooseSharedEdgeOwner pick the loser and cuts or deletes that road.
 * RemoveDuplicateEdgeRefs and SplitRoadsToEdges rewrite the reference lists of single lines, and
 * LeaveLinesOfEdge frees an edge of its users so that a caller can delete it. Rows and edges are
 * passed by number, and records and reference lists are looked up again after edits.
 */
#include "export/router/router_graph.h"

#include <algorithm>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/paperchart_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "export/chart_edits/chart_cleanup.h"
#include "export/job/export_state.h"
#include "export/route_index/feature_attrs.h"
#include "export/route_index/road_lookup.h"
#include "export/route_index/router_codes.h"
#include "export/router/router_access.h"

namespace {

using export_route::FeatureAttrInt;
using export_route::FeatureAttrIntOr;
using export_route::kRouterDirection;
using export_route::kRouterLineClass;
using export_route::kRouterRoadType;
using export_route::kRouterServiceClass;

constexpr std::int16_t kRoadName = paper_chart::kAttrInformation;
constexpr int kErrorRouterGraph = 23;

using export_router::FeatureOf;
using export_router::LineOf;
using export_router::LineRefsOf;

bool isLiveFeature(const ChFeature* record) { return record != nullptr && chart::model::FeatureRow(record).isLive(); }

// An object without the attribute reads as direction 0, outside the road directions 1 to 3.
std::int64_t directionOf(const ChFeature* record) { return FeatureAttrIntOr(record, kRouterDirection, 0); }

// A service line does not count, so an edge that carries nothing else has no road and its No
// Passage lines go.
bool isCountedRoad(const ChFeature* record) {
  return isLiveFeature(record) && ch_GetFeatureCode(record) != kRouterServiceClass &&
         export_route::IsRoadDirection(directionOf(record));
}

// The stored name text: bytes up to the terminator (a wide text's units
// up to its zero unit).
std::string nameText(const ChFeature* record, bool* named) {
  std::uint8_t type = 0;
  const std::uint8_t* data = export_route::FeatureAttrData(record, kRoadName, &type);
  *named = data != nullptr;
  // Named means the attribute is present: an empty text still counts as a name.
  if (data == nullptr) return {};
  const std::uint32_t length = chart::model::attrDataLength(type, data);
  return std::string(reinterpret_cast<const char*>(data), length);
}

}  // namespace

SharedEdgeRoad SharedEdgeRoadOf(_chart_* chart, std::int32_t row, std::int32_t edge) {
  SharedEdgeRoad road;
  road.row = row;
  const ChFeature* record = FeatureOf(chart, row);
  std::int64_t type = 0;
  // A road without a type is not major, the same as one of the listed types.
  road.major = FeatureAttrInt(record, kRouterRoadType, &type) && type != 6 && type != 7 && type != 14 && type != 15 &&
               type != 17;
  road.name = nameText(record, &road.named);
  const std::int32_t line = LineOf(chart, row);
  if (line != 0) {
    const std::span<const ChElementRef> refs = LineRefsOf(chart, line);
    road.edgeCount = static_cast<std::int32_t>(refs.size());
    // Only the references between the first and the last are looked at: of four, those at 1 and 2.
    // Writing the bound as k + 1 keeps an empty list from wrapping the unsigned size.
    for (std::size_t k = 1; k + 1 < refs.size(); ++k)
      if (chRefIndex(refs[k]) == edge) road.edgeInside = true;
  } else {
    // A road without a line counts as one edge, so when it loses it is deleted; there is no line
    // to cut.
    road.edgeCount = 1;
  }
  return road;
}

// The rules run in order, and the first that separates the roads decides: major type, a name, a
// single edge, then position and length. The row is shifted by one so that row 0 can carry a sign
// too. For example, a major road against a minor one at row 9 with a single edge gives -10, and
// the caller deletes row -(-10) - 1 = 9; with three edges it gives 10, and row 9 is cut.
std::int32_t ChooseSharedEdgeOwner(const SharedEdgeRoad& a, const SharedEdgeRoad& b) {
  const auto cutOrDrop = [](const SharedEdgeRoad& x) { return x.edgeCount > 1 ? x.row + 1 : -(x.row + 1); };
  if (a.major && !b.major) return cutOrDrop(b);
  if (!a.major && b.major) return cutOrDrop(a);
  if (a.named && !b.named) return cutOrDrop(b);
  if (!a.named && b.named) return cutOrDrop(a);
  // Here both roads are named or neither is. With different names a single-edge road keeps the
  // edge, as its name would vanish with it, and the other gives way. With the same name or none,
  // the single-edge road adds nothing to the other and is deleted; if both have one edge, a goes.
  const bool namesDiffer = a.named && b.named && a.name != b.name;
  if (namesDiffer) {
    if (a.edgeCount <= 1) return cutOrDrop(b);
    if (b.edgeCount <= 1) return a.row + 1;
  } else {
    if (a.edgeCount <= 1) return -(a.row + 1);
    if (b.edgeCount <= 1) return -(b.row + 1);
  }
  // Both roads now have several edges, so the loser is always cut. The road with the edge at its
  // end loses to one that has it inside, where the cut would leave a gap. If the positions are
  // alike the shorter road loses, and a loses a tie: 5 edges against 3 cuts b, 3 against 3 cuts a.
  const bool bFewer = b.edgeCount < a.edgeCount;
  if ((a.edgeInside && (!b.edgeInside || bFewer)) || (!a.edgeInside && !b.edgeInside && bFewer)) return b.row + 1;
  return a.row + 1;
}

int RemoveEdgeFromLine(_chart_* chart, std::int32_t line, std::int32_t edge) {
  const std::span<const ChElementRef> own = LineRefsOf(chart, line);
  std::vector<ChElementRef> refs(own.begin(), own.end());
  const auto found = std::find_if(refs.begin(), refs.end(), [edge](ChElementRef ref) { return chRefIndex(ref) == edge; });
  if (found == refs.end()) return 9;
  // A line is never edited down to nothing: the caller decides what becomes of the object. The
  // chart is unchanged for both 8 and 9.
  if (refs.size() == 1) return 8;
  refs.erase(found);
  return ch_EditLine(&chart->topology, line, static_cast<std::int32_t>(refs.size()), refs.data()) == CH_OK ? 0 : 1;
}

bool LeaveLinesOfEdge(_chart_* chart, std::int32_t edge) {
  std::vector<std::int32_t> rows = export_router::RowsOnEdge(chart, edge);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (const std::int32_t row : rows) {
    const std::int32_t line = export_router::LineOf(chart, row);
    // A user without a line cannot give the edge up. Rows handled before this one stay edited, so
    // a false result does not mean an untouched chart.
    if (line == 0) return false;
    const int removed = RemoveEdgeFromLine(chart, line, edge);
    if (removed == 8) {
      // The object goes before its line, which it uses until then.
      if (ch_DeleteFeature(chart, row) != 0) return false;
      ch_DeleteLine(&chart->topology, line);
    } else if (removed != 0 && removed != 9) {
      // An answer of 9 is no failure: when two rows share one line, handling the first has already
      // taken the edge out for the second.
      return false;
    }
  }
  return true;
}

namespace {

// The second road gets a line of its own with the same references.
bool giveOwnLine(_chart_* chart, std::int32_t row, std::int32_t line) {
  const std::span<const ChElementRef> own = LineRefsOf(chart, line);
  const std::vector<ChElementRef> refs(own.begin(), own.end());
  std::int32_t copy = 0;
  // The new line is made before the road lets go of the old one, so a failure here leaves the road
  // as it was.
  if (ch_CreateLine(&chart->topology, &copy, static_cast<std::int32_t>(refs.size()), refs.data()) != CH_OK) return false;
  ChFeature* feature = FeatureOf(chart, row);
  const ChElementRef ref = chMakeRef(copy, kChKindLine);
  return ch_UnlinkFeatureGeometry(feature, nullptr, chart) == 0 && ch_SetFeatureGeometry(feature, 1, &ref, chart) == 0;
}

// Resolves the roads that share one edge; the number of shared pairs.
int resolveSharedEdge(ConversionJob& job, _chart_* chart, std::int32_t edge, int* orphaned) {
  int shared = 0;
  // Each pass settles at most one pair and then reads the rows again, because the edit has made
  // the list stale. Three roads on one edge take two settling passes and a last one that finds no
  // pair, and count as 2.
  for (bool again = true; again;) {
    again = false;
    const std::vector<std::int32_t> rows = export_router::RowsOnEdge(chart, edge);
    int roads = 0;
    std::vector<std::int32_t> noPassages;
    for (const std::int32_t row : rows) {
      const ChFeature* record = FeatureOf(chart, row);
      if (isCountedRoad(record)) ++roads;
      else if (isLiveFeature(record) && directionOf(record) == export_route::kDirectionNoPassage)
        noPassages.push_back(row);
    }
    if (roads == 0) {
      // A row listed more than once must be deleted and counted once.
      std::sort(noPassages.begin(), noPassages.end());
      noPassages.erase(std::unique(noPassages.begin(), noPassages.end()), noPassages.end());
      for (const std::int32_t row : noPassages)
        if (ch_DeleteFeature(chart, row) == 0) ++*orphaned;
      return shared;
    }
    for (std::size_t i = 0; i < rows.size() && !again; ++i) {
      if (!isCountedRoad(FeatureOf(chart, rows[i]))) continue;
      for (std::size_t j = i + 1; j < rows.size() && !again; ++j) {
        const ChFeature* second = FeatureOf(chart, rows[j]);
        // A road whose line names the edge twice can be listed twice; it is no pair with itself.
        if (rows[j] == rows[i] || !isLiveFeature(second) ||
            !export_route::IsRoadDirection(directionOf(second)))
          continue;
        ++shared;
        again = true;
        const std::int32_t answer =
            ChooseSharedEdgeOwner(SharedEdgeRoadOf(chart, rows[i], edge), SharedEdgeRoadOf(chart, rows[j], edge));
        if (answer < 0) {
          ch_DeleteFeature(chart, -answer - 1);
          continue;
        }
        const std::int32_t loser = answer - 1;
        const std::int32_t lineA = LineOf(chart, rows[i]), lineB = LineOf(chart, rows[j]);
        // Cutting a line that both roads use would take the edge from both, so the second gets its
        // own copy first. The loser's line is looked up afresh below because this may have changed
        // it.
        if (lineA != 0 && lineA == lineB && !giveOwnLine(chart, rows[j], lineB)) return shared;
        if (RemoveEdgeFromLine(chart, LineOf(chart, loser), edge) != 0) {
          SetExportErrorNumber(job, kErrorRouterGraph);
          ConvReport(job, ConvSeverity::kError, ConvCode::kGeneral, "router graph failure");
          // The pair cannot be resolved: the edge is left as it is.
          return shared;
        }
      }
    }
  }
  return shared;
}

}  // namespace

// The report flag silences only the warnings; a pair that cannot be resolved is reported as an
// error either way. Degenerated roads alone leave the result at 0.
int CheckRouterGraph(ConversionJob& job, _chart_* router, bool report) {
  ChFeatureTable* table = router->featureTable;
  RebuildAreaFeatureRefs(table, router->heap);
  // Rows are collected first and deleted afterwards, so the table does not change under the walk.
  std::vector<std::int32_t> degenerated;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record))
    if (ch_GetFeatureCode(record) == kRouterLineClass && ch_GetFeatureGeomKind(record) != kChGeomLine)
      degenerated.push_back(ch_FeatureRow(table, record));
  if (!degenerated.empty() && report)
    ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral,
               ConvFormat("router graph contained %d degenerated edges", static_cast<int>(degenerated.size())));
  for (const std::int32_t row : degenerated) {
    ChFeature* record = FeatureOf(router, row);
    const chart::model::FeatureRow feature(record);
    const bool point = feature.geometryKind() == kChGeomPoint && feature.geometryElementKind() == kChKindNode;
    // The node is read before the deletion, while the record still holds its geometry; 0 means
    // there is none to remove.
    const std::int32_t node = point ? feature.geometryIndex() : 0;
    ch_DeleteFeature(router, row);
    if (node != 0) ch_DeleteNode(&router->topology, node);
  }
  int shared = 0, orphaned = 0;
  // The use counts spare each deletion in the loop a walk over all rows. They must be dropped
  // again below, so no return may come between the two calls.
  ch_BuildUseCountBlock(table);
  for (const std::int32_t e : chart::model::Elements(&router->topology).edges().liveIndices())
    shared += resolveSharedEdge(job, router, e, &orphaned);
  ch_DropUseCountBlock(table);
  if (report && shared != 0)
    ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral,
               ConvFormat("router graph contained %d shared edges", shared));
  if (report && orphaned != 0)
    ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral,
               ConvFormat("router graph contained %d orphaned 'No Passage's", orphaned));
  return shared != 0 || orphaned != 0 ? 1 : 0;
}

void RemoveDuplicateEdgeRefs(_chart_* router) {
  ChFeatureTable* table = router->featureTable;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    if (ch_GetFeatureCode(record) != kRouterLineClass) continue;
    const std::int32_t line = LineOf(router, ch_FeatureRow(table, record));
    // Besides saving work, this keeps the size() - 1 below from wrapping on an empty list.
    if (line == 0 || LineRefsOf(router, line).size() < 2) continue;
    const std::span<const ChElementRef> refs = LineRefsOf(router, line);
    std::vector<ChElementRef> kept(refs.begin(), refs.end());
    bool changed = false;
    // Going backwards, an erase shifts only references already checked. Direction is ignored, so
    // an edge run back over counts as a repeat: edges 5, 7, 5, 7, 8 lose positions 3 and 2 and
    // become 5, 7, 8.
    for (std::size_t k = kept.size() - 1; k >= 1; --k) {
      const std::int32_t edge = chRefIndex(kept[k]);
      if (std::any_of(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k),
                      [edge](ChElementRef ref) { return chRefIndex(ref) == edge; })) {
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
        changed = true;
      }
    }
    if (changed) ch_EditLine(&router->topology, line, static_cast<std::int32_t>(kept.size()), kept.data());
  }
}

void SplitRoadsToEdges(_chart_* router) {
  ChFeatureTable* table = router->featureTable;
  // The copies made below add rows to the table, so the roads to split are fixed beforehand. Only
  // the presence of a road type matters, not its value.
  std::vector<std::int32_t> collected;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    std::int64_t type = 0;
    const std::int32_t row = ch_FeatureRow(table, record);
    const std::int32_t line = LineOf(router, row);
    if (FeatureAttrInt(record, kRouterRoadType, &type) && line != 0 && LineRefsOf(router, line).size() > 1)
      collected.push_back(row);
  }
  DictHandle* dictionary = ch_ChartDictionary(table, 0);
  for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
    const std::int32_t row = *it;
    const std::int32_t line = LineOf(router, row);
    const std::span<const ChElementRef> own = LineRefsOf(router, line);
    const std::vector<ChElementRef> refs(own.begin(), own.end());
    // A road over edges 4, 6, 9 gets a copy on 9 and one on 6, while the original keeps 4. Each
    // single line takes the stored reference, so the edge keeps its direction in the road.
    for (std::size_t k = refs.size() - 1; k >= 1; --k) {
      std::int32_t single = 0;
      if (ch_CreateLine(&router->topology, &single, 1, &refs[k]) != CH_OK) continue;
      ChFeature* copy = ConvCopyObject(table, dictionary, row, 0);
      const ChElementRef ref = chMakeRef(single, kChKindLine);
      // A line that no object took over is removed again.
      if (copy == nullptr || ch_SetFeatureGeometry(copy, 1, &ref, router) != 0) ch_DeleteLine(&router->topology, single);
    }
    // The original is shortened last, to the first reference, so the copies are taken while it
    // still has its whole line.
    ch_EditLine(&router->topology, line, 1, refs.data());
  }
}
