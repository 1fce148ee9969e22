// Undo inside edge input: the edge being drawn in the edit chart loses its
// last vertex, and an edge of two vertices is taken back altogether so that
// input goes on from its begin node.

#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/edit_mirrors.h"

namespace {


// The area loses the ring (matched by index, kind bits ignored); an area of
// that ring alone is deleted.
int dropRingFromArea(ChTopology* topology, std::int32_t area, std::int32_t ring, std::uint32_t kind) {
  const auto record = chart::model::Elements(topology).areas()[area];
  if (record.refCount() <= 1) return ch_DeleteArea(topology, area);
  std::vector<ChElementRef> kept;
  for (std::int32_t i = 0; i < record.refCount(); ++i) {
    if (chRefIndex(record.refs()[i]) != ring || editor::RingKind(record.refs()[i]) != kind) kept.push_back(record.refs()[i]);
  }
  return ch_EditArea(topology, area, static_cast<std::int32_t>(kept.size()), kept.data());
}

// Every user of a line (its areas) lets go of it; 0 when they all did.
int releaseLine(ChTopology* topology, std::int32_t line) {
  const auto lines = chart::model::Elements(topology).lines();
  while (!lines.elementUsers(line).empty()) {
    const auto area = static_cast<std::int32_t>(lines.elementUsers(line)[0]);
    if (const int status = dropRingFromArea(topology, area, line, kChKindLine); status != CH_OK) return status;
  }
  return CH_OK;
}

// The lines and areas using the edge (users line << 8 | 4, area << 8 | 8)
// let go of it: a line of more edges loses the edge's last occurrence, a
// line of this edge alone goes after its areas, an area drops the edge as a
// ring. 0 when the edge has no users left.
int releaseEdge(ChTopology* topology, std::int32_t edge) {
  const chart::model::Elements elements(topology);
  while (!elements.edges().elementUsers(edge).empty()) {
    const std::uint32_t user = elements.edges().elementUsers(edge)[0];
    if ((user & 0xFF) == kChKindArea) {
      const int status = dropRingFromArea(topology, chRefIndex(user), edge, kChKindEdge);
      if (status != CH_OK) return status;
      continue;
    }
    const std::int32_t line = chRefIndex(user);
    const auto record = elements.lines()[line];
    int status = CH_OK;
    if (record.refCount() > 1) {
      std::vector<ChElementRef> refs(record.refs().begin(), record.refs().end());
      for (std::size_t i = refs.size(); i-- > 0;) {
        if (chRefIndex(refs[i]) == edge) {
          refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
      status = ch_EditLine(topology, line, static_cast<std::int32_t>(refs.size()), refs.data());
    } else {
      status = releaseLine(topology, line);
      if (status == CH_OK) status = ch_DeleteLine(topology, line);
    }
    if (status != CH_OK) return status;
  }
  return CH_OK;
}

// The edge without its last vertex: the last inner point before an end
// node, else the free end's point.
int dropLastVertex(ChTopology* topology, std::int32_t edge) {
  const auto record = chart::model::Elements(topology).edges()[edge];
  const std::int32_t first = record.beginNode() != 0 ? 1 : 0;
  const std::int32_t inner = record.vertexCount() - first - (record.endNode() != 0 ? 1 : 0);
  if (inner <= 0) return CH_BAD_INDEX;
  std::vector<_xy_> kept(record.vertices().data() + first, record.vertices().data() + first + inner - 1);
  return ch_SetEdgeGeometry(topology, edge, -1, -1, inner - 1, kept.data(), nullptr);
}

}  // namespace

void DraskEditorDoc::OnUndo() {
  const bool edgeInput = (m_editMode == editor::kModeCreateEdge || m_editMode == editor::kModeAddEdge) &&
                         m_edgeInProgress > 0;
  // In any other mode Undo leaves the mode first (asking when it holds
  // unfinished work), then takes back the last edit.
  if (m_editMode != 0 && !edgeInput) {
    leaveModeByCommand();
    UpdatePrompt();
  }
  if (m_editMode == 0) {
    Undo();
    return;
  }
  if (!edgeInput || !m_editChart) return;
  ChTopology* topology = &m_editChart->topology;
  const auto edges = chart::model::Elements(topology).edges();
  if (!edges.isLive(m_edgeInProgress)) return;
  m_selection.ClearAll();
  if (edges[m_edgeInProgress].vertexCount() > 2) {

    dropLastVertex(topology, m_edgeInProgress);
  } else {
    takeBackEdgeInProgress(topology);
  }
  RedrawViews(0);
  UpdatePrompt();
}

void DraskEditorDoc::takeBackEdgeInProgress(ChTopology* topology) {
  const std::int32_t edge = m_edgeInProgress;
  releaseEdge(topology, edge);
  m_startNode = chart::model::Elements(topology).edges()[edge].beginNode();
  if (ch_DeleteEdge(topology, edge) != CH_OK) {
    m_startNode = 0;
    return;
  }
  m_edgeInProgress = 0;
}
