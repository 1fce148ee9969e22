#pragma once
// Small reads of a chart's element tables shared by the single-element edit
// modes: whether an element is live, where a node lies, the edges meeting
// at a node, the active chart's change log bracket.

#include <cstdint>
#include <vector>

#include "chart/model/change_log.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/index_build.h"
#include "chart/model/topology.h"
#include "codes/paperchart_codes.h"

namespace editor {

// Paper-chart attributes that drag copies and inset features, and the
// drawing primitives' parameters, read in a way of their own (angles in
// radians).
inline constexpr std::int32_t kPcAttrDragStart = paper_chart::kAttrInformation;     // a drag copy's start text
inline constexpr std::int32_t kPcAttrSourceRow = paper_chart::kAttrSourceTags;      // a drag copy's source row, decimal
inline constexpr std::int32_t kPcAttrInsetFile = paper_chart::kAttrDrawingStyle;    // an inset feature's file
inline constexpr std::int32_t kPcAttrCentreLat = paper_chart::kAttrTextOffset;      // an inset's centre latitude
inline constexpr std::int32_t kPcAttrCentreLon = paper_chart::kAttrPrimitiveValue;  // an inset's centre longitude
inline constexpr std::int32_t kPcAttrDrawObjectSecond = paper_chart::kAttrMaskPolygons;  // run-time drawing objects
inline constexpr std::int32_t kPcAttrPriority = paper_chart::kAttrClassNumberOrDrawingPriority;
inline constexpr std::int32_t kPcAttrText = paper_chart::kAttrDrawingStyle;
inline constexpr std::int32_t kPcAttrShiftX = paper_chart::kAttrPrimitiveValue;
inline constexpr std::int32_t kPcAttrShiftY = paper_chart::kAttrTextOffset;
inline constexpr std::int32_t kPcAttrSpaceX = paper_chart::kAttrRoadRow;
inline constexpr std::int32_t kPcAttrSpaceY = paper_chart::kAttrPatternRowSpacingOrParagraphLineHeight;
inline constexpr std::int32_t kPcAttrSlant = paper_chart::kAttrCellOfFirstEdge;

// The user lists of a chart are built when it has none yet.
inline void EnsureCrossRefs(_chart_* chart) { ch_EnsureIndexes(chart); }

inline bool IsLiveElement(const ChTopology* t, std::uint32_t kind, std::int32_t index) {
  return chart::model::isLiveElement(t, kind, index);
}

inline _xy_ NodePosition(const ChTopology* t, std::int32_t node) {
  return chart::model::Elements(t).nodes()[node].position();
}

inline chart::model::EdgeRow EdgeAt(const ChTopology* t, std::int32_t edge) {
  return chart::model::Elements(t).edges()[edge];
}

// The live edges that begin or end at the node (a closed edge once),
// ascending; read from the edge table itself, so that it holds in charts
// whose user lists are not built.
inline std::vector<std::int32_t> EdgesAtNode(const ChTopology* t, std::int32_t node) {
  std::vector<std::int32_t> edges;
  if (!IsLiveElement(t, kChKindNode, node)) return edges;
  const auto table = chart::model::Elements(t).edges();
  for (const std::int32_t i : table.liveIndices())
    if (table[i].beginNode() == node || table[i].endNode() == node) edges.push_back(i);
  return edges;
}

// 1 when either user list holds an area or an index of a is missing from b
// (both lists have count entries); 0 when both name the same lines.
int RefListsDiffer(const std::uint32_t* a, std::int32_t count, const std::uint32_t* b);

// Takes every reference to the edge out of the lines that hold it (each
// line rewritten), then deletes the edge; the deletion's code.
int RemoveEdgeFromLines(ChTopology* topology, std::int32_t edge);

// The change log of a chart runs while a step changes it, and stops however
// the step ends.
class ChangeLogBracket {
 public:
  explicit ChangeLogBracket(ChTopology* topology) : m_topology(topology) { ch_StartChangeLog(topology); }
  ~ChangeLogBracket() { ch_StopChangeLog(m_topology); }
  ChangeLogBracket(const ChangeLogBracket&) = delete;
  ChangeLogBracket& operator=(const ChangeLogBracket&) = delete;

 private:
  ChTopology* m_topology;
};

}  // namespace editor
