/*
 * Cleans a working chart in place: TidyChart turns the change callbacks off and hands the chart to
 * one ChartTidy object, which runs its passes in a fixed order. Vertex and ring passes come first
 * and share one outline buffer. Zero-length edges, equal edges, lines and areas follow, and
 * purging and compaction come after the merges, which can leave records unused. The class's own
 * passes move or edit the users of an element before they ask for its deletion.
 */
#include "export/chart_edits/chart_tidy.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "chart/algorithms/coincident_merging.h"
#include "chart/algorithms/collinear_vertices.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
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

  // Five phases run whatever the bits are: coincident nodes, zero-length edges, duplicate areas,
  // purge and compaction. Each option adds its own step, so bits 0 give 5 progress steps and bits
  // 49 (0x31: vertices, equal edges, own blocks) give 8.
  void run() {
    step();
    ch_MergeCoincident(m_chart, 1);
    // One buffer serves both the vertex pass and the ring pass, so it is allocated when either is
    // chosen and freed before the later passes, which don't use it.
    if (m_bits & (kTidyVertices | kTidyVerticesPlain | kTidyDegenerateRings)) allocateOutlineBuffer();
    if (m_bits & (kTidyVertices | kTidyVerticesPlain)) {
      step();
      // The plain bit wins when both vertex bits are set: 79 is 0x4F, holds 0x01 and 0x02, and so
      // passes 0 here.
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
      // Lines are compared by the edges they reference, so two lines along equal edges 4 and 9
      // match only once those edges have become one. That is why the line merge waits for an edge
      // merge that returned 0. Mode 1 leaves features on their duplicate lines. With both merge
      // bits set, option 0x10 is used.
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
  // Read anew at each use: the passes edit, merge and compact the tables.
  chart::model::Elements elements() const { return chart::model::Elements(m_t); }
  void step() {
    if (m_progress) ConvProgressStep(m_job);
  }

  // Room for the outline of any ring: every vertex of every live connected edge.
  void allocateOutlineBuffer() {
    // The sum over all connected edges bounds a ring that uses each edge once. Two such edges of 4
    // and 6 vertices give 10 + 4 + 6 = 20 points.
    std::size_t points = kOutlineSpare;
    const chart::model::EdgeTable edges = elements().edges();
    for (std::int32_t e : edges.liveIndices())
      if (edges[e].isConnected()) points += static_cast<std::size_t>(edges[e].vertexCount());
    m_points = static_cast<_xy_*>(Tool_HeapAlloc(m_chart->heap, points * sizeof(_xy_)));
  }

  // Without user lists nothing can be shown to be unused, so every line then counts as used and is
  // examined.
  bool lineUsed(std::int32_t line) {
    const chart::model::LineTable lines = elements().lines();
    if (!lines.hasUserLists()) return true;
    return !lines.elementUsers(line).empty() || !lines.featureUsers(line).empty();
  }

  // The begin node of the first edge of a line.
  std::int32_t lineStartNode(std::int32_t line) {
    const chart::model::LineRow record = elements().lines()[line];
    // 0 means that no node is known; giveNode refuses it.
    if (record.refCount() < 1) return 0;
    return elements().edges()[chRefIndex(record.refs()[0])].beginNode();
  }

  // Lines with users whose outline has fewer than three points: an area
  // ringed by one becomes point objects at its start node; as an inner ring
  // it is dropped from its area.
  void dropDegenerateRings() {
    // Without the buffer no outline can be measured, so the pass is left out and the rings stay as
    // they are.
    if (!m_points) return;
    std::set<std::int32_t> degenerate;
    // All degenerate lines are collected before the first area is edited, so each area is judged
    // against the complete set.
    for (std::int32_t line : elements().lines().liveIndicesDescending()) {
      if (!lineUsed(line)) continue;
      if (ch_GetRingOutline(m_points, m_t, line, kChKindLine) < kLeastRingPoints) degenerate.insert(line);
    }
    if (degenerate.empty()) return;
    // A ring may name an edge directly. Its index then counts in the edge table and must not be
    // looked up among the lines.
    const auto isDegenerate = [&](ChElementRef ring) {
      return !(ring & kChKindEdge) && degenerate.count(chRefIndex(ring)) != 0;
    };
    std::vector<ChElementRef> kept;
    for (std::int32_t area : elements().areas().liveIndicesDescending()) {
      // The check comes before the references are read, so the span is taken from the record as
      // the check leaves it.
      ch_CheckArea(m_t, area);
      const std::span<const ChElementRef> rings = elements().areas()[area].refs();
      if (rings.empty()) continue;
      // The first ring is the outer one: without it the area has no shape left, so its features
      // become points and its inner rings are not looked at.
      if (isDegenerate(rings[0])) {
        areaToPoints(area, lineStartNode(chRefIndex(rings[0])));
        continue;
      }
      kept.assign(rings.begin(), rings.begin() + 1);
      for (std::size_t k = 1; k < rings.size(); ++k)
        if (!isDegenerate(rings[k])) kept.push_back(rings[k]);
      if (kept.size() != rings.size())
        ch_EditArea(m_t, area, static_cast<std::int32_t>(kept.size()), kept.data());
    }
  }

  // The guard stands before the unlinking, so a feature for which no node is known keeps the
  // geometry it has.
  void giveNode(std::int32_t row, std::int32_t node) {
    ChFeature* record = ch_FeatureAt(m_chart->featureTable, row);
    if (!record || node <= 0) return;
    ch_UnlinkFeatureGeometry(record, nullptr, m_chart);
    const ChElementRef point = chMakeRef(node, kChKindNode);
    ch_SetFeatureGeometry(record, 1, &point, m_chart);
  }

  // The features get their node first and the area is deleted last, so that they no longer hold it
  // when the deletion is asked for.
  void areaToPoints(std::int32_t area, std::int32_t node) {
    // A copy: each new geometry changes the list.
    const std::span<const std::uint32_t> users = elements().areas().featureUsers(area);
    for (std::int32_t row : std::vector<std::int32_t>(users.begin(), users.end())) giveNode(row, node);
    ch_DeleteAreaDeep(m_t, area);
  }

  // Line objects on one closed edge of no extent become points at its node.
  void pointLinesToNodes() {
    if (!m_chart->featureTable) return;
    const chart::model::FeatureRows rows(m_chart->featureTable);
    for (std::int32_t row : rows.liveRows()) {
      if (rows[row].geometryElementKind() != kChKindLine) continue;
      const std::int32_t line = rows[row].geometryIndex();
      // Several features can share a line, and this loop deletes lines as it goes, so the line is
      // looked up anew for each row and passed over when it is no longer live.
      const std::optional<chart::model::LineRow> lineRow = elements().lines().liveRow(line);
      if (!lineRow || lineRow->refCount() != 1) continue;
      const chart::model::EdgeRow edge = elements().edges()[chRefIndex(lineRow->refs()[0])];
      const ChExtent& box = edge.box();
      // Both axes must be without extent: x 500 to 500 and y 200 to 200 qualifies, x 500 to 501
      // does not. The edge must also start and end at the same real node, which becomes the point.
      const bool pointBox = box.xmin == box.xmax && box.ymin == box.ymax;
      if (!pointBox || edge.beginNode() != edge.endNode() || edge.beginNode() <= 0) continue;
      giveNode(row, edge.beginNode());
      ch_DeleteLineDeep(m_t, line);
    }
  }

  // The lines that reference an edge, from the highest index down.
  std::vector<std::int32_t> linesOfEdge(std::int32_t edge) {
    std::vector<std::int32_t> lines;
    for (std::uint32_t user : elements().edges().elementUsers(edge))
      if ((user & 0x0F) == kChKindLine) lines.push_back(chRefIndex(user));
    std::sort(lines.begin(), lines.end(), std::greater<>());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
  }

  // Zero-length edges leave their lines; a line left empty leaves the areas
  // in which it is not the first ring, and is deleted.
  void removeZeroLengthEdges() {
    std::vector<ChElementRef> kept;
    for (std::int32_t e : elements().edges().liveIndicesDescending()) {
      const chart::model::EdgeRow edge = elements().edges()[e];
      if (!edge.isConnected()) continue;
      if (edge.box().xmin != edge.box().xmax || edge.box().ymin != edge.box().ymax) continue;
      for (std::int32_t line : linesOfEdge(e)) {
        // Read inside the loop, since an edit for an earlier line may have changed this record.
        const chart::model::LineRow record = elements().lines()[line];
        if (!record.isLive()) continue;
        kept.clear();
        // Only the index is compared, not the flag bits, so every pass of the line over the edge
        // goes, in either direction: edges {3, 5, 3} without edge 3 leave {5}.
        for (ChElementRef ref : record.refs())
          if (chRefIndex(ref) != e) kept.push_back(ref);
        if (!kept.empty()) {
          ch_EditLine(m_t, line, static_cast<std::int32_t>(kept.size()), kept.data());
          ch_DeleteEdgeAndNodes(m_t, e);
        } else {
          // A line is never edited down to an empty list; one that consists of this edge alone is
          // taken out of its areas instead.
          dropEmptiedLine(line);
        }
      }
    }
  }

  // Takes the line out of the areas that hold it as an inner ring. It needs the user lists to find
  // them and does nothing without them.
  void dropEmptiedLine(std::int32_t line) {
    if (!elements().lines().hasUserLists()) return;
    // A copy: each edit of an area changes the list.
    const std::span<const std::uint32_t> users = elements().lines().elementUsers(line);
    const std::vector<std::uint32_t> areas(users.begin(), users.end());
    std::vector<ChElementRef> rings;
    for (std::uint32_t user : areas) {
      const auto area = static_cast<std::int32_t>(user);
      const std::optional<chart::model::AreaRow> record = elements().areas().liveRow(area);
      if (!record || record->refCount() < 1) continue;
      const std::span<const ChElementRef> refs = record->refs();
      if (!(refs[0] & kChKindEdge) && chRefIndex(refs[0]) == line) continue;
      rings.clear();
      for (ChElementRef ref : refs)
        if ((ref & kChKindEdge) || chRefIndex(ref) != line) rings.push_back(ref);
      ch_EditArea(m_t, area, static_cast<std::int32_t>(rings.size()), rings.data());
      // Deletion is asked for after each edited area, and the loop ends as soon as the line is no
      // longer live.
      ch_DeleteLineDeep(m_t, line);
      if (!elements().lines()[line].isLive()) return;
    }
  }

  _chart_* m_chart;
  ChTopology* m_t;
  ConversionJob& m_job;
  std::uint32_t m_bits;
  bool m_progress;
  unsigned m_threads;
  // Allocated from the chart's heap and returned to it within run; null outside the vertex and
  // ring passes.
  _xy_* m_points = nullptr;
};

}  // namespace

void TidyChart(ConversionJob& job, _chart_* chart, std::uint32_t bits, bool progress, unsigned threads) {
  if (!chart || !chart::model::Elements(&chart->topology).present()) return;
  // Setting a callback returns the one before it, which is kept so that the caller's callbacks are
  // back in place after the run.
  const ChTopologyCallback topologyCallback = ch_SetTopologyCallback(nullptr);
  const ChFeatureCallback featureCallback = ch_SetFeatureCallback(nullptr);
  ChartTidy(job, chart, bits, progress, threads).run();
  ch_SetTopologyCallback(topologyCallback);
  ch_SetFeatureCallback(featureCallback);
  if (chart->featureTable) ++chart->featureTable->changeCounter;
}
