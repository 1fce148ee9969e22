#include "app/chart_compaction.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bridge/application_proc.h"
#include "chart/algorithms/coincident_merging.h"
#include "chart/algorithms/collinear_vertices.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/rings.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "export/chart_edits/chart_cleanup.h"

namespace app {
namespace {

constexpr std::int32_t kSpareBufferPoints = 10;
constexpr std::int32_t kCollinearSparePoints = 20;  // 160 bytes

bool live(const ChEdgeRecord& edge) { return (edge.flags & kChElemLive) != 0; }
bool connected(const ChEdgeRecord& edge) {
  return (edge.flags & (kChElemLive | kChEdgeConnected)) == (kChElemLive | kChEdgeConnected);
}
bool pointBox(const ChEdgeRecord& edge) { return edge.box.xmin == edge.box.xmax && edge.box.ymin == edge.box.ymax; }

void step(ApplicationProc* progress) {
  if (progress) progress->StepIndicator();
}

// The engine's change callbacks switched off for the length of a scope.
class CallbacksOff {
 public:
  CallbacksOff() : m_features(ch_SetFeatureCallback(nullptr)), m_topology(ch_SetTopologyCallback(nullptr)) {}
  ~CallbacksOff() {
    ch_SetFeatureCallback(m_features);
    ch_SetTopologyCallback(m_topology);
  }
  CallbacksOff(const CallbacksOff&) = delete;
  CallbacksOff& operator=(const CallbacksOff&) = delete;

 private:
  ChFeatureCallback m_features;
  ChTopologyCallback m_topology;
};

std::vector<std::int32_t> areaFeatureUsers(const ChElementTables& t, std::int32_t area) {
  if (!t.areas.crossRefs) return {};
  const ChAreaCrossRef& entry = t.areas.crossRefs[area];
  return {entry.featureUsers, entry.featureUsers + entry.featureUserCount};
}

// The features get the node as their geometry (point features).
void makePointFeatures(_chart_* chart, const std::vector<std::int32_t>& rows, std::int32_t node) {
  for (const std::int32_t row : rows) {
    ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
    if (!edit) continue;
    const ChElementRef none = 0;
    ch_EditSetGeometry(edit, 0, &none);
    const ChElementRef point = chMakeRef(node, kChKindNode);
    ch_EditPutGeomRef(edit, &point);
    ch_CommitFeatureEdit(&edit);
  }
}

// Contours used by some element or feature whose outline has fewer than 3 points.
std::vector<bool> collapsedContours(const ChTopology* topology, std::vector<_xy_>& buffer) {
  const ChElementTables& t = *topology->tables;
  std::vector<bool> collapsed(static_cast<std::size_t>(t.lines.count), false);
  for (std::int32_t line = 1; line < t.lines.count; ++line) {
    if (!(t.lines.records[line].flags & kChElemLive) || !t.lines.crossRefs) continue;
    const ChCrossRef& users = t.lines.crossRefs[line];
    if (users.elementUserCount == 0 && users.featureUserCount == 0) continue;
    const std::int32_t room = ch_LinePointCount(topology, line);
    if (room > static_cast<std::int32_t>(buffer.size())) buffer.resize(static_cast<std::size_t>(room));
    collapsed[static_cast<std::size_t>(line)] = ch_GetRingOutline(buffer.data(), topology, line, kChKindLine) < 3;
  }
  return collapsed;
}

bool namesCollapsed(ChElementRef ref, const std::vector<bool>& collapsed) {
  return !(ref & kChKindEdge) && collapsed[static_cast<std::size_t>(chRefIndex(ref))];
}

// An area whose outer contour collapsed goes, its features becoming points
// at that contour's first node; collapsed inner contours leave the others.
void removeDegenerateContours(_chart_* chart, std::vector<_xy_>& buffer) {
  ChTopology* topology = &chart->topology;
  const std::vector<bool> collapsed = collapsedContours(topology, buffer);
  ChElementTables& t = *topology->tables;
  for (std::int32_t area = t.areas.count - 1; area >= 1; --area) {
    if (!(t.areas.records[area].flags & kChElemLive)) continue;
    ch_CheckArea(topology, area);
    const ChAreaRecord& record = t.areas.records[area];
    if (record.refCount == 0) continue;
    if (namesCollapsed(record.refs[0], collapsed)) {
      const ChLineRecord& contour = t.lines.records[chRefIndex(record.refs[0])];
      const std::int32_t node = contour.refCount > 0 ? t.edges.records[chRefIndex(contour.refs[0])].beginNode : 0;
      if (node > 0) makePointFeatures(chart, areaFeatureUsers(t, area), node);
      ch_DeleteAreaDeep(topology, area);
      continue;
    }
    std::vector<ChElementRef> kept{record.refs[0]};
    for (std::int32_t k = 1; k < record.refCount; ++k)
      if (!namesCollapsed(record.refs[k], collapsed)) kept.push_back(record.refs[k]);
    if (static_cast<std::int32_t>(kept.size()) != record.refCount)
      ch_EditArea(topology, area, static_cast<std::int32_t>(kept.size()), kept.data());
  }
}

// Line features over one closed zero-length edge become point features at its node.
void removeZeroLengthLines(_chart_* chart) {
  ChTopology* topology = &chart->topology;
  ChFeatureTable* table = chart->featureTable;
  if (!table) return;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& feature = table->records[row];
    if (!(feature.flags & kChFeatureLive) || (feature.geomRef & 0x0F) != kChKindLine) continue;
    const ChElementTables& t = *topology->tables;
    const std::int32_t line = chRefIndex(feature.geomRef);
    if (line <= 0 || line >= t.lines.count || t.lines.records[line].refCount != 1) continue;
    const ChEdgeRecord& edge = t.edges.records[chRefIndex(t.lines.records[line].refs[0])];
    if (!pointBox(edge) || edge.beginNode != edge.endNode || edge.beginNode == 0) continue;
    makePointFeatures(chart, {row}, edge.beginNode);
    ch_DeleteLineDeep(topology, line);
  }
}

// The areas whose rings name the line.
std::vector<std::int32_t> areasOfLine(const ChElementTables& t, std::int32_t line) {
  if (!t.lines.crossRefs) return {};
  const ChCrossRef& users = t.lines.crossRefs[line];
  std::vector<std::int32_t> areas(users.elementUsers, users.elementUsers + users.elementUserCount);
  std::sort(areas.begin(), areas.end());
  areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
  return areas;
}

// Takes an emptied contour out of its areas' rings and deletes it; false
// when the deletion fails.
bool dropEmptiedContour(ChTopology* topology, std::int32_t line) {
  for (const std::int32_t area : areasOfLine(*topology->tables, line)) {
    const ChAreaRecord& record = topology->tables->areas.records[area];
    std::vector<ChElementRef> kept;
    for (std::int32_t k = 0; k < record.refCount; ++k)
      if ((record.refs[k] & kChKindEdge) || chRefIndex(record.refs[k]) != line) kept.push_back(record.refs[k]);
    if (!kept.empty()) ch_EditArea(topology, area, static_cast<std::int32_t>(kept.size()), kept.data());
  }
  return ch_DeleteLineDeep(topology, line) == 0;
}

// Every zero-length edge leaves every contour that names it.
void removeZeroLengthEdges(ChTopology* topology) {
  ChElementTables& t = *topology->tables;
  for (std::int32_t edge = 1; edge < t.edges.count; ++edge) {
    if (!connected(t.edges.records[edge]) || !pointBox(t.edges.records[edge]) || !t.edges.crossRefs) continue;
    std::vector<std::int32_t> lines;
    const ChCrossRef& users = t.edges.crossRefs[edge];
    for (std::int32_t k = 0; k < users.elementUserCount; ++k)
      if ((users.elementUsers[k] & 0x0F) == kChKindLine) lines.push_back(chRefIndex(users.elementUsers[k]));
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (const std::int32_t line : lines) {
      const ChLineRecord& record = t.lines.records[line];
      if (!(record.flags & kChElemLive)) continue;
      std::vector<ChElementRef> kept;
      for (std::int32_t k = 0; k < record.refCount; ++k)
        if (chRefIndex(record.refs[k]) != edge) kept.push_back(record.refs[k]);
      if (kept.empty()) {
        if (!dropEmptiedContour(topology, line)) return;
        continue;
      }
      ch_EditLine(topology, line, static_cast<std::int32_t>(kept.size()), kept.data());
      ch_DeleteEdgeAndNodes(topology, edge);
    }
  }
}

std::int64_t connectedVertexCount(const ChElementTables& t) {
  std::int64_t total = 0;
  for (std::int32_t edge = 1; edge < t.edges.count; ++edge)
    if (connected(t.edges.records[edge])) total += t.edges.records[edge].vertexCount;
  return total;
}

std::uint32_t attrListSize(const ChAttrList* list) {
  if (!list) return 0;
  std::uint32_t size = 0;
  std::memcpy(&size, list, sizeof size);
  return size;
}

std::int64_t textLength(const char* text) { return text ? static_cast<std::int64_t>(std::strlen(text)) : 0; }

std::int64_t crossRefEntries(const ChCrossRef* refs, std::int32_t index) {
  return refs ? std::int64_t{refs[index].elementUserCount} + refs[index].featureUserCount : 0;
}

std::int64_t topologyEstimate(const ChElementTables& t) {
  std::int64_t bytes = 9 * std::int64_t{t.nodes.capacity} + 31 * std::int64_t{t.edges.capacity} +
                       25 * std::int64_t{t.lines.capacity} + 8 * std::int64_t{t.areas.capacity};
  for (std::int32_t k = 1; k < t.edges.count; ++k) {
    const ChEdgeRecord& edge = t.edges.records[k];
    if (connected(edge)) bytes += 8 * std::int64_t{edge.vertexCount};
    if (live(edge) && (edge.flags & kChEdge3D)) bytes += 12 * std::int64_t{edge.vertexCount};
  }
  for (std::int32_t k = 1; k < t.lines.count; ++k)
    if (t.lines.records[k].flags & kChElemLive) bytes += 4 * std::int64_t{t.lines.records[k].refCount};
  for (std::int32_t k = 1; k < t.areas.count; ++k)
    if (t.areas.records[k].flags & kChElemLive) bytes += 4 * std::int64_t{t.areas.records[k].refCount};
  if (t.presence & kChHasIdAttrs) {
    bytes += 21 * (std::int64_t{t.nodes.capacity} + t.edges.capacity) + 27 * (std::int64_t{t.lines.capacity} + t.areas.capacity);
    for (std::int32_t k = 1; k < t.nodes.count && t.nodes.idAttrs; ++k) bytes += t.nodes.idAttrs[k].attrBytes;
    for (std::int32_t k = 1; k < t.edges.count && t.edges.idAttrs; ++k) bytes += t.edges.idAttrs[k].attrBytes;
  }
  if (t.presence & kChHasCrossRefs) {
    bytes += 14 * (std::int64_t{t.nodes.capacity} + t.edges.capacity + t.lines.capacity) + 7 * std::int64_t{t.areas.capacity};
    for (std::int32_t k = 1; k < t.nodes.count; ++k)
      if (t.nodes.records[k].flags & kChNodeLive) bytes += 4 * crossRefEntries(t.nodes.crossRefs, k);
    for (std::int32_t k = 1; k < t.edges.count; ++k)
      if (live(t.edges.records[k])) bytes += 4 * crossRefEntries(t.edges.crossRefs, k);
    for (std::int32_t k = 1; k < t.lines.count; ++k)
      if (t.lines.records[k].flags & kChElemLive) bytes += 4 * crossRefEntries(t.lines.crossRefs, k);
    for (std::int32_t k = 1; k < t.areas.count && t.areas.crossRefs; ++k)
      if (t.areas.records[k].flags & kChElemLive) bytes += 4 * std::int64_t{t.areas.crossRefs[k].featureUserCount};
  }
  return bytes;
}

std::int64_t featureEstimate(const ChFeatureTable& table) {
  std::int64_t bytes = 0;
  if (const ChDatasetParams* params = table.datasetParams) {
    bytes += 184;
    for (const char* text : {params->dsnm, params->edtn, params->updn, params->psdn, params->pred, params->comt,
                             params->dspmComment, params->dx90FirstText, params->dx90SecondText})
      bytes += textLength(text);
  }
  for (std::int32_t k = 0; k < table.blockCount; ++k) bytes += 7 + std::int64_t{attrListSize(table.blocks[k].list)};
  for (std::int32_t row = 0; row < table.rowCount; ++row) bytes += 41 + 4 * std::int64_t{table.records[row].linkCount};
  return bytes;
}

}  // namespace

std::uint32_t CompactionMask(int mode) {
  const int digit = ((mode % 10) + 10) % 10;
  switch (digit) {
    case 0: return 0x30;
    case 1: return 0x31;
    case 2: return 0x1F;
    case 3: return 0x0F;
    default: return static_cast<std::uint32_t>(digit);
  }
}

int CompactionStepCount(int mode) {
  const int digit = ((mode % 10) + 10) % 10;
  return digit == 1 ? 12 : digit == 2 ? 14 : 10;
}

bool CompactionSkipsAreaRefs(int mode) { return (mode / 10) % 10 == 1; }

int CompactChartTopology(_chart_* chart, std::uint32_t mask, ApplicationProc* progress) {
  if (!chart || !chart->topology.tables) return 0;
  ChTopology* topology = &chart->topology;
  // The buffer is had first, so that a chart too large for it stays as it is.
  std::vector<_xy_> buffer;
  if (mask & (kCompactVertices | kCompactVerticesOutline | kCompactDegenerateContours)) {
    try {
      buffer.resize(static_cast<std::size_t>(kSpareBufferPoints + connectedVertexCount(*topology->tables)));
    } catch (const std::bad_alloc&) {
      return 1;
    } catch (const std::length_error&) {
      return 1;
    }
  }
  CallbacksOff callbacksOff;
  step(progress);
  ch_MergeCoincident(chart, kChKindNode);
  step(progress);
  if (mask & (kCompactVertices | kCompactVerticesOutline))
    RemoveCollinearVertices(topology, (mask & kCompactVerticesOutline) ? 0 : 1, buffer.data());
  step(progress);
  if (mask & kCompactDegenerateContours) removeDegenerateContours(chart, buffer);
  std::vector<_xy_>().swap(buffer);
  step(progress);
  if (mask & kCompactZeroLengthLines) removeZeroLengthLines(chart);
  step(progress);
  removeZeroLengthEdges(topology);
  step(progress);
  if (ch_MergeEqualEdges(chart, 1, (mask & kCompactTidyEdges) ? 1 : 0) == 0) MergeDuplicateLines(chart, 1);
  step(progress);
  MergeDuplicateAreas(chart);
  step(progress);
  ch_PurgeUnused(topology);
  step(progress);
  ch_ShrinkChart(chart);
  if ((mask & kCompactAreaRefs) && chart->featureTable) {
    step(progress);
    RebuildAreaFeatureRefs(chart->featureTable, chart->heap);
  }
  if (chart->featureTable) chart->featureTable->changeCounter += 1;
  return 0;
}

std::int64_t EstimateChartMemory(const _chart_* chart) {
  if (!chart) return 0;
  std::int64_t bytes = chart->topology.tables ? topologyEstimate(*chart->topology.tables) : 0;
  if (chart->featureTable) bytes += featureEstimate(*chart->featureTable);
  return bytes;
}

std::string CompactChartQuestion(std::int64_t estimate) {
  return "Chart occupies " + std::to_string(estimate / 1024 + 1) +
         "K in memory. Compacting may take a lot of time. Continue?";
}

std::int32_t RemoveCollinearVerticesOfChart(_chart_* chart) {
  if (!chart || !chart->topology.tables) return 0;
  const ChElementTables& t = *chart->topology.tables;
  std::int32_t longest = 0;
  for (std::int32_t edge = 1; edge < t.edges.count; ++edge)
    if (connected(t.edges.records[edge])) longest = std::max(longest, t.edges.records[edge].vertexCount);
  std::vector<_xy_> buffer(static_cast<std::size_t>(longest + kCollinearSparePoints));
  return RemoveCollinearVertices(&chart->topology, 0, buffer.data());
}

}  // namespace app
