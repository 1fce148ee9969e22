#include "export/chart_edits/chart_tidy.h"

#include <algorithm>
#include <set>
#include <vector>

#include "chart/algorithms/coincident_merging.h"
#include "chart/algorithms/collinear_vertices.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/rings.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "convert/conv_callbacks.h"
#include "export/chart_edits/chart_cleanup.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr std::size_t kOutlineSpare = 10;
constexpr std::int32_t kLeastRingPoints = 3;

class ChartTidy {
 public:
  ChartTidy(ConversionJob& job, _chart_* chart, std::uint32_t bits, bool progress, unsigned threads)
      : m_chart(chart), m_t(&chart->topology), m_job(job), m_bits(bits), m_progress(progress), m_threads(threads) {}

  void run() {
    step();
    ch_MergeCoincident(m_chart, 1);
    if (m_bits & (kTidyVertices | kTidyVerticesPlain | kTidyDegenerateRings)) allocateOutlineBuffer();
    if (m_bits & (kTidyVertices | kTidyVerticesPlain)) {
      step();
      RemoveCollinearVertices(m_t, (m_bits & kTidyVerticesPlain) ? 0 : 1, m_points);
    }
    if (m_bits & kTidyDegenerateRings) {
      step();
      dropDegenerateRings();
    }
    if (m_points) Tool_HeapFree(m_chart->heap, m_points);
    m_points = nullptr;
    if (m_bits & kTidyPointLines) {
      step();
      pointLinesToNodes();
    }
    step();
    removeZeroLengthEdges();
    if (m_bits & (kTidyMergeEdgesTidy | kTidyMergeEdges)) {
      step();
      if (ch_MergeEqualEdges(m_chart, 1, (m_bits & kTidyMergeEdgesTidy) ? 0x10 : 0, m_threads) == 0) MergeDuplicateLines(m_chart, 1, m_threads);
    }
    step();
    MergeDuplicateAreas(m_chart);
    step();
    ch_PurgeUnused(m_t);
    step();
    ch_Compact(m_chart, (m_bits & kTidyKeepOrder) ? 1 : 0, m_threads);
    if (m_bits & kTidyOwnBlocks) {
      step();
      RebuildAreaFeatureRefs(m_chart->featureTable, m_chart->heap);
    }
  }

 private:
  ChElementTables& tables() { return *m_t->tables; }
  void step() {
    if (m_progress) ConvProgressStep(m_job);
  }

  // Room for the outline of any ring: every vertex of every live connected edge.
  void allocateOutlineBuffer() {
    std::size_t points = kOutlineSpare;
    for (std::int32_t e = 1; e < tables().edges.count; ++e) {
      const ChEdgeRecord& edge = tables().edges.records[e];
      if ((edge.flags & kChElemLive) && (edge.flags & kChEdgeConnected)) points += static_cast<std::size_t>(edge.vertexCount);
    }
    m_points = static_cast<_xy_*>(Tool_HeapAlloc(m_chart->heap, points * sizeof(_xy_)));
  }

  bool lineUsed(std::int32_t line) {
    if (!tables().lines.crossRefs) return true;
    const ChCrossRef& users = tables().lines.crossRefs[line];
    return users.elementUserCount > 0 || users.featureUserCount > 0;
  }

  // The begin node of the first edge of a line.
  std::int32_t lineStartNode(std::int32_t line) {
    const ChLineRecord& record = tables().lines.records[line];
    if (record.refCount < 1) return 0;
    return tables().edges.records[chRefIndex(record.refs[0])].beginNode;
  }

  // Lines with users whose outline has fewer than three points: an area
  // ringed by one becomes point objects at its start node; as an inner ring
  // it is dropped from its area.
  void dropDegenerateRings() {
    if (!m_points) return;
    std::set<std::int32_t> degenerate;
    for (std::int32_t line = tables().lines.count - 1; line >= 1; --line) {
      if (!(tables().lines.records[line].flags & kChElemLive) || !lineUsed(line)) continue;
      if (ch_GetRingOutline(m_points, m_t, line, kChKindLine) < kLeastRingPoints) degenerate.insert(line);
    }
    if (degenerate.empty()) return;
    const auto isDegenerate = [&](ChElementRef ring) {
      return !(ring & kChKindEdge) && degenerate.count(chRefIndex(ring)) != 0;
    };
    std::vector<ChElementRef> kept;
    for (std::int32_t area = tables().areas.count - 1; area >= 1; --area) {
      if (!(tables().areas.records[area].flags & kChElemLive)) continue;
      ch_CheckArea(m_t, area);
      const ChAreaRecord& record = tables().areas.records[area];
      if (record.refCount < 1) continue;
      if (isDegenerate(record.refs[0])) {
        areaToPoints(area, lineStartNode(chRefIndex(record.refs[0])));
        continue;
      }
      kept.assign(record.refs, record.refs + 1);
      for (std::int32_t k = 1; k < record.refCount; ++k)
        if (!isDegenerate(record.refs[k])) kept.push_back(record.refs[k]);
      if (static_cast<std::int32_t>(kept.size()) != record.refCount)
        ch_EditArea(m_t, area, static_cast<std::int32_t>(kept.size()), kept.data());
    }
  }

  std::vector<std::int32_t> featureUsers(const std::uint32_t* users, std::int32_t count) {
    return std::vector<std::int32_t>(users, users + count);
  }

  void giveNode(std::int32_t row, std::int32_t node) {
    ChFeature* record = ch_FeatureAt(m_chart->featureTable, row);
    if (!record || node <= 0) return;
    ch_UnlinkFeatureGeometry(record, nullptr, m_chart);
    const ChElementRef point = chMakeRef(node, kChKindNode);
    ch_SetFeatureGeometry(record, 1, &point, m_chart);
  }

  void areaToPoints(std::int32_t area, std::int32_t node) {
    if (tables().areas.crossRefs) {
      const ChAreaCrossRef& users = tables().areas.crossRefs[area];
      for (std::int32_t row : featureUsers(users.featureUsers, users.featureUserCount)) giveNode(row, node);
    }
    ch_DeleteAreaDeep(m_t, area);
  }

  // Line objects on one closed edge of no extent become points at its node.
  void pointLinesToNodes() {
    ChFeatureTable* table = m_chart->featureTable;
    if (!table) return;
    for (std::int32_t row = 0; row < table->rowCount; ++row) {
      const ChFeature& record = table->records[row];
      if (!(record.flags & kChFeatureLive) || (record.geomRef & 0x0F) != kChKindLine) continue;
      const std::int32_t line = chRefIndex(record.geomRef);
      if (line <= 0 || line >= tables().lines.count) continue;
      const ChLineRecord& lineRecord = tables().lines.records[line];
      if (!(lineRecord.flags & kChElemLive) || lineRecord.refCount != 1) continue;
      const ChEdgeRecord& edge = tables().edges.records[chRefIndex(lineRecord.refs[0])];
      const bool pointBox = edge.box.xmin == edge.box.xmax && edge.box.ymin == edge.box.ymax;
      if (!pointBox || edge.beginNode != edge.endNode || edge.beginNode <= 0) continue;
      giveNode(row, edge.beginNode);
      ch_DeleteLineDeep(m_t, line);
    }
  }

  // The lines that reference an edge, from the highest index down.
  std::vector<std::int32_t> linesOfEdge(std::int32_t edge) {
    std::vector<std::int32_t> lines;
    if (!tables().edges.crossRefs) return lines;
    const ChCrossRef& users = tables().edges.crossRefs[edge];
    for (std::int32_t k = 0; k < users.elementUserCount; ++k)
      if ((users.elementUsers[k] & 0x0F) == kChKindLine) lines.push_back(chRefIndex(users.elementUsers[k]));
    std::sort(lines.begin(), lines.end(), std::greater<>());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
  }

  // Zero-length edges leave their lines; a line left empty leaves the areas
  // in which it is not the first ring, and is deleted.
  void removeZeroLengthEdges() {
    std::vector<ChElementRef> kept;
    for (std::int32_t e = tables().edges.count - 1; e >= 1; --e) {
      const ChEdgeRecord& edge = tables().edges.records[e];
      if (!(edge.flags & kChElemLive) || !(edge.flags & kChEdgeConnected)) continue;
      if (edge.box.xmin != edge.box.xmax || edge.box.ymin != edge.box.ymax) continue;
      for (std::int32_t line : linesOfEdge(e)) {
        const ChLineRecord& record = tables().lines.records[line];
        if (!(record.flags & kChElemLive)) continue;
        kept.clear();
        for (std::int32_t k = 0; k < record.refCount; ++k)
          if (chRefIndex(record.refs[k]) != e) kept.push_back(record.refs[k]);
        if (!kept.empty()) {
          ch_EditLine(m_t, line, static_cast<std::int32_t>(kept.size()), kept.data());
          ch_DeleteEdgeAndNodes(m_t, e);
        } else {
          dropEmptiedLine(line);
        }
      }
    }
  }

  void dropEmptiedLine(std::int32_t line) {
    if (!tables().lines.crossRefs) return;
    const ChCrossRef& users = tables().lines.crossRefs[line];
    const std::vector<std::uint32_t> areas(users.elementUsers, users.elementUsers + users.elementUserCount);
    std::vector<ChElementRef> rings;
    for (std::uint32_t user : areas) {
      const auto area = static_cast<std::int32_t>(user);
      if (area <= 0 || area >= tables().areas.count) continue;
      const ChAreaRecord& record = tables().areas.records[area];
      if (!(record.flags & kChElemLive) || record.refCount < 1) continue;
      if (!(record.refs[0] & kChKindEdge) && chRefIndex(record.refs[0]) == line) continue;
      rings.clear();
      for (std::int32_t k = 0; k < record.refCount; ++k)
        if ((record.refs[k] & kChKindEdge) || chRefIndex(record.refs[k]) != line) rings.push_back(record.refs[k]);
      ch_EditArea(m_t, area, static_cast<std::int32_t>(rings.size()), rings.data());
      ch_DeleteLineDeep(m_t, line);
      if (!(tables().lines.records[line].flags & kChElemLive)) return;
    }
  }

  _chart_* m_chart;
  ChTopology* m_t;
  ConversionJob& m_job;
  std::uint32_t m_bits;
  bool m_progress;
  unsigned m_threads;
  _xy_* m_points = nullptr;
};

}  // namespace

void TidyChart(ConversionJob& job, _chart_* chart, std::uint32_t bits, bool progress, unsigned threads) {
  if (!chart || !chart->topology.tables) return;
  const ChTopologyCallback topologyCallback = ch_SetTopologyCallback(nullptr);
  const ChFeatureCallback featureCallback = ch_SetFeatureCallback(nullptr);
  ChartTidy(job, chart, bits, progress, threads).run();
  ch_SetTopologyCallback(topologyCallback);
  ch_SetFeatureCallback(featureCallback);
  if (chart->featureTable) ++chart->featureTable->changeCounter;
}
