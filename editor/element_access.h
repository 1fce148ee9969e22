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

namespace editor {

// Paper-chart object classes the single-element edits treat apart.
inline constexpr int kPcLineObject = 1652;
inline constexpr int kPcDepthFigure = 1653;
inline constexpr int kPcAnnotationLine = 1655;
inline constexpr int kPcSourceZone = 1659;
inline constexpr int kPcZoneOfSources = 1660;
inline constexpr int kPcInsetChart = 1661;
// Paper-chart attribute codes of drag copies and inset features.
inline constexpr std::int16_t kPcAttrDragStart = 102;    // a drag copy's start text
inline constexpr std::int16_t kPcAttrSourceRow = 148;    // a drag copy's source row, decimal
inline constexpr std::int16_t kPcAttrColour = 1656;      // "\n": drawn in the highlight colour
inline constexpr std::int16_t kPcAttrInsetFile = 1655;   // an inset feature's file
inline constexpr std::int16_t kPcAttrCentreLat = 1659;   // an inset's centre latitude (radians)
inline constexpr std::int16_t kPcAttrCentreLon = 1658;   // an inset's centre longitude (radians)
inline constexpr std::int16_t kPcAttrDrawObject = 1681;  // run-time drawing-object references
inline constexpr std::int16_t kPcAttrDrawObjectSecond = 1688;
// Drawing parameters of paper-chart features.
inline constexpr std::int16_t kPcAttrOrientation = 117;
inline constexpr std::int16_t kPcAttrRadius = 127;
inline constexpr std::int16_t kPcAttrPriority = 1653;
inline constexpr std::int16_t kPcAttrText = 1655;
inline constexpr std::int16_t kPcAttrShiftX = 1658;
inline constexpr std::int16_t kPcAttrShiftY = 1659;
inline constexpr std::int16_t kPcAttrSpaceX = 1662;
inline constexpr std::int16_t kPcAttrSpaceY = 1663;
inline constexpr std::int16_t kPcAttrStartOffset = 1664;
inline constexpr std::int16_t kPcAttrEndOffset = 1665;
inline constexpr std::int16_t kPcAttrVisibility = 1675;
inline constexpr std::int16_t kPcAttrSlant = 1677;
inline constexpr std::int16_t kPcAttrMirroring = 1678;
inline constexpr std::int16_t kPcAttrPatternOffset = 1685;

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
