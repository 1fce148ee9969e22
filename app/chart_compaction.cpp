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
#include "chart/model/element_view.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "export/chart_edits/chart_cleanup.h"
#include "support/tool/host_callbacks.h"

namespace app {
namespace {

constexpr std::int32_t kSpareBufferPoints = 10;
constexpr std::int32_t kCollinearSparePoints = 20;  // 160 bytes

using chart::model::EdgeRow;
using chart::model::Elements;

bool pointBox(const EdgeRow& edge) { return edge.box().xmin == edge.box().xmax && edge.box().ymin == edge.box().ymax; }

// Steps the indicator; false when the user asked the shown work to stop.
bool step(ApplicationProc* progress) {
  if (!progress) return true;
  progress->StepIndicator();
  return Tool_StopRequested() == 0;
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

std::vector<std::int32_t> areaFeatureUsers(const Elements& elements, std::int32_t area) {
  const auto users = elements.areas().featureUsers(area);
  return {users.begin(), users.end()};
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
  const auto lines = Elements(topology).lines();
  std::vector<bool> collapsed(static_cast<std::size_t>(lines.count()), false);
  for (const std::int32_t line : lines.liveIndices()) {
    if (lines.elementUsers(line).empty() && lines.featureUsers(line).empty()) continue;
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
  const Elements elements(topology);
  for (const std::int32_t area : elements.areas().liveIndicesDescending()) {
    ch_CheckArea(topology, area);
    const auto rings = elements.areas()[area].refs();
    if (rings.empty()) continue;
    if (namesCollapsed(rings[0], collapsed)) {
      const auto contour = elements.lines()[chRefIndex(rings[0])].refs();
      const std::int32_t node = contour.empty() ? 0 : elements.edges()[chRefIndex(contour[0])].beginNode();
      if (node > 0) makePointFeatures(chart, areaFeatureUsers(elements, area), node);
      ch_DeleteAreaDeep(topology, area);
      continue;
    }
    std::vector<ChElementRef> kept{rings[0]};
    for (std::size_t k = 1; k < rings.size(); ++k)
      if (!namesCollapsed(rings[k], collapsed)) kept.push_back(rings[k]);
    if (kept.size() != rings.size()) ch_EditArea(topology, area, static_cast<std::int32_t>(kept.size()), kept.data());
  }
}

// Line features over one closed zero-length edge become point features at its node.
void removeZeroLengthLines(_chart_* chart) {
  ChTopology* topology = &chart->topology;
  const chart::model::FeatureRows rows(chart->featureTable);
  const Elements elements(topology);
  for (const std::int32_t row : rows.liveRows()) {
    if (rows[row].geometryElementKind() != kChKindLine) continue;
    const std::int32_t line = rows[row].geometryIndex();
    if (!elements.lines().contains(line) || elements.lines()[line].refCount() != 1) continue;
    const auto edge = elements.edges()[chRefIndex(elements.lines()[line].refs()[0])];
    if (!pointBox(edge) || edge.beginNode() != edge.endNode() || edge.beginNode() == 0) continue;
    makePointFeatures(chart, {row}, edge.beginNode());
    ch_DeleteLineDeep(topology, line);
  }
}

// The areas whose rings name the line.
std::vector<std::int32_t> areasOfLine(const Elements& elements, std::int32_t line) {
  const auto users = elements.lines().elementUsers(line);
  std::vector<std::int32_t> areas(users.begin(), users.end());
  std::sort(areas.begin(), areas.end());
  areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
  return areas;
}

// Takes an emptied contour out of its areas' rings and deletes it; false
// when the deletion fails.
bool dropEmptiedContour(ChTopology* topology, std::int32_t line) {
  const Elements elements(topology);
  for (const std::int32_t area : areasOfLine(elements, line)) {
    std::vector<ChElementRef> kept;
    for (const ChElementRef ring : elements.areas()[area].refs())
      if ((ring & kChKindEdge) || chRefIndex(ring) != line) kept.push_back(ring);
    if (!kept.empty()) ch_EditArea(topology, area, static_cast<std::int32_t>(kept.size()), kept.data());
  }
  return ch_DeleteLineDeep(topology, line) == 0;
}

// Every zero-length edge leaves every contour that names it.
void removeZeroLengthEdges(ChTopology* topology) {
  const Elements elements(topology);
  const auto edges = elements.edges();
  if (!edges.hasUserLists()) return;
  for (const std::int32_t edge : edges.liveIndices()) {
    if (!edges[edge].isConnected() || !pointBox(edges[edge])) continue;
    std::vector<std::int32_t> lines;
    for (const std::uint32_t user : edges.elementUsers(edge))
      if ((user & 0x0F) == kChKindLine) lines.push_back(chRefIndex(user));
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (const std::int32_t line : lines) {
      if (!elements.lines()[line].isLive()) continue;
      std::vector<ChElementRef> kept;
      for (const ChElementRef ref : elements.lines()[line].refs())
        if (chRefIndex(ref) != edge) kept.push_back(ref);
      if (kept.empty()) {
        if (!dropEmptiedContour(topology, line)) return;
        continue;
      }
      ch_EditLine(topology, line, static_cast<std::int32_t>(kept.size()), kept.data());
      ch_DeleteEdgeAndNodes(topology, edge);
    }
  }
}

std::int64_t connectedVertexCount(const Elements& elements) {
  const auto edges = elements.edges();
  std::int64_t total = 0;
  for (const std::int32_t edge : edges.liveIndices())
    if (edges[edge].isConnected()) total += edges[edge].vertexCount();
  return total;
}

std::uint32_t attrListSize(const ChAttrList* list) {
  if (!list) return 0;
  std::uint32_t size = 0;
  std::memcpy(&size, list, sizeof size);
  return size;
}

std::int64_t textLength(const char* text) { return text ? static_cast<std::int64_t>(std::strlen(text)) : 0; }

// The user-list entries of the live elements of one table.
template <class Table>
std::int64_t userEntries(const Table& table) {
  std::int64_t entries = 0;
  for (const std::int32_t k : table.liveIndices())
    entries += std::ssize(table.elementUsers(k)) + std::ssize(table.featureUsers(k));
  return entries;
}

std::int64_t topologyEstimate(const Elements& elements) {
  const auto nodes = elements.nodes();
  const auto edges = elements.edges();
  const auto lines = elements.lines();
  const auto areas = elements.areas();
  std::int64_t bytes = 9 * std::int64_t{nodes.capacity()} + 31 * std::int64_t{edges.capacity()} +
                       25 * std::int64_t{lines.capacity()} + 8 * std::int64_t{areas.capacity()};
  for (const std::int32_t k : edges.liveIndices()) {
    if (edges[k].isConnected()) bytes += 8 * std::int64_t{edges[k].vertexCount()};
    if (edges[k].is3D()) bytes += 12 * std::int64_t{edges[k].vertexCount()};
  }
  for (const std::int32_t k : lines.liveIndices()) bytes += 4 * std::int64_t{lines[k].refCount()};
  for (const std::int32_t k : areas.liveIndices()) bytes += 4 * std::int64_t{areas[k].refCount()};
  if (elements.hasIdentifiers()) {
    bytes += 21 * (std::int64_t{nodes.capacity()} + edges.capacity()) + 27 * (std::int64_t{lines.capacity()} + areas.capacity());
    for (std::int32_t k = 1; k < nodes.count(); ++k) bytes += nodes.attrBytes(k);
    for (std::int32_t k = 1; k < edges.count(); ++k) bytes += edges.attrBytes(k);
  }
  if (elements.hasUserLists()) {
    bytes += 14 * (std::int64_t{nodes.capacity()} + edges.capacity() + lines.capacity()) + 7 * std::int64_t{areas.capacity()};
    bytes += 4 * (userEntries(nodes) + userEntries(edges) + userEntries(lines) + userEntries(areas));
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
  const chart::model::FeatureRows rows(&table);
  for (std::int32_t k = 0; k < rows.blockCount(); ++k) bytes += 7 + std::int64_t{attrListSize(rows.blockAttributes(k))};
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) bytes += 41 + 4 * std::int64_t{rows[row].linkCount()};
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
  if (!chart || !Elements(&chart->topology).present()) return 0;
  ChTopology* topology = &chart->topology;
  // The buffer is had first, so that a chart too large for it stays as it is.
  std::vector<_xy_> buffer;
  if (mask & (kCompactVertices | kCompactVerticesOutline | kCompactDegenerateContours)) {
    try {
      buffer.resize(static_cast<std::size_t>(kSpareBufferPoints + connectedVertexCount(Elements(topology))));
    } catch (const std::bad_alloc&) {
      return 1;
    } catch (const std::length_error&) {
      return 1;
    }
  }
  CallbacksOff callbacksOff;
  if (!step(progress)) return kCompactionStopped;
  ch_MergeCoincident(chart, kChKindNode);
  if (!step(progress)) return kCompactionStopped;
  if (mask & (kCompactVertices | kCompactVerticesOutline))
    RemoveCollinearVertices(topology, (mask & kCompactVerticesOutline) ? 0 : 1, buffer.data());
  if (!step(progress)) return kCompactionStopped;
  if (mask & kCompactDegenerateContours) removeDegenerateContours(chart, buffer);
  std::vector<_xy_>().swap(buffer);
  if (!step(progress)) return kCompactionStopped;
  if (mask & kCompactZeroLengthLines) removeZeroLengthLines(chart);
  if (!step(progress)) return kCompactionStopped;
  removeZeroLengthEdges(topology);
  if (!step(progress)) return kCompactionStopped;
  if (ch_MergeEqualEdges(chart, 1, (mask & kCompactTidyEdges) ? 1 : 0) == 0) MergeDuplicateLines(chart, 1);
  if (!step(progress)) return kCompactionStopped;
  MergeDuplicateAreas(chart);
  if (!step(progress)) return kCompactionStopped;
  ch_PurgeUnused(topology);
  if (!step(progress)) return kCompactionStopped;
  ch_ShrinkChart(chart);
  if ((mask & kCompactAreaRefs) && chart->featureTable) {
    if (!step(progress)) return kCompactionStopped;
    RebuildAreaFeatureRefs(chart->featureTable, chart->heap);
  }
  if (chart->featureTable) chart->featureTable->changeCounter += 1;
  return 0;
}

std::int64_t EstimateChartMemory(const _chart_* chart) {
  if (!chart) return 0;
  const Elements elements(&chart->topology);
  std::int64_t bytes = elements.present() ? topologyEstimate(elements) : 0;
  if (chart->featureTable) bytes += featureEstimate(*chart->featureTable);
  return bytes;
}

std::string CompactChartQuestion(std::int64_t estimate) {
  return "Chart occupies " + std::to_string(estimate / 1024 + 1) +
         "K in memory. Compacting may take a lot of time. Continue?";
}

std::int32_t RemoveCollinearVerticesOfChart(_chart_* chart) {
  if (!chart || !Elements(&chart->topology).present()) return 0;
  const auto edges = Elements(&chart->topology).edges();
  std::int32_t longest = 0;
  for (const std::int32_t edge : edges.liveIndices())
    if (edges[edge].isConnected()) longest = std::max(longest, edges[edge].vertexCount());

  std::vector<_xy_> buffer(static_cast<std::size_t>(longest + kCollinearSparePoints));
  return RemoveCollinearVertices(&chart->topology, 0, buffer.data());
}

}  // namespace app
