// Undo inside edge input: the edge being drawn in the edit chart loses its
// last vertex, and an edge of two vertices is taken back altogether so that
// input goes on from its begin node.

#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/element_edit.h"
#include "editor/drask_editor_doc.h"
#include "editor/edit_mirrors.h"

namespace {


// The area loses the ring (matched by index, kind bits ignored); an area of
// that ring alone is deleted.
int dropRingFromArea(ChTopology* topology, std::int32_t area, std::int32_t ring, std::uint32_t kind) {
  const ChAreaRecord& record = topology->tables->areas.records[area];
  if (record.refCount <= 1) return ch_DeleteArea(topology, area);
  std::vector<ChElementRef> kept;
  for (std::int32_t i = 0; i < record.refCount; ++i) {
    if (chRefIndex(record.refs[i]) != ring || editor::RingKind(record.refs[i]) != kind) kept.push_back(record.refs[i]);
  }
  return ch_EditArea(topology, area, static_cast<std::int32_t>(kept.size()), kept.data());
}

// Every user of a line (its areas) lets go of it; 0 when they all did.
int releaseLine(ChTopology* topology, std::int32_t line) {
  const ChElementTables* t = topology->tables;
  while (t->lines.crossRefs && t->lines.crossRefs[line].elementUserCount > 0) {
    const auto area = static_cast<std::int32_t>(t->lines.crossRefs[line].elementUsers[0]);
    if (const int status = dropRingFromArea(topology, area, line, kChKindLine); status != CH_OK) return status;
  }
  return CH_OK;
}

// The lines and areas using the edge (users line << 8 | 4, area << 8 | 8)
// let go of it: a line of more edges loses the edge's last occurrence, a
// line of this edge alone goes after its areas, an area drops the edge as a
// ring. 0 when the edge has no users left.
int releaseEdge(ChTopology* topology, std::int32_t edge) {
  const ChElementTables* t = topology->tables;
  while (t->edges.crossRefs && t->edges.crossRefs[edge].elementUserCount > 0) {
    const std::uint32_t user = t->edges.crossRefs[edge].elementUsers[0];
    if ((user & 0xFF) == kChKindArea) {
      const int status = dropRingFromArea(topology, chRefIndex(user), edge, kChKindEdge);
      if (status != CH_OK) return status;
      continue;
    }
    const std::int32_t line = chRefIndex(user);
    const ChLineRecord& record = t->lines.records[line];
    int status = CH_OK;
    if (record.refCount > 1) {
      std::vector<ChElementRef> refs(record.refs, record.refs + record.refCount);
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
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  const std::int32_t first = record.beginNode != 0 ? 1 : 0;
  const std::int32_t inner = record.vertexCount - first - (record.endNode != 0 ? 1 : 0);
  if (inner <= 0) return CH_BAD_INDEX;
  std::vector<_xy_> kept(record.vertices + first, record.vertices + first + inner - 1);
  return ch_SetEdgeGeometry(topology, edge, -1, -1, inner - 1, kept.data(), nullptr);
}

}  // namespace

void DraskEditorDoc::OnUndo() {
  if (m_editMode == 0) {
    Undo();
    return;
  }
  const bool edgeInput = m_editMode == editor::kModeCreateEdge || m_editMode == editor::kModeAddEdge;
  if (!edgeInput || m_edgeInProgress <= 0 || !m_editChart) return;
  ChTopology* topology = &m_editChart->topology;
  const ChElementTables* t = topology->tables;
  if (!t || m_edgeInProgress >= t->edges.count || !(t->edges.records[m_edgeInProgress].flags & kChElemLive)) return;
  m_selection.ClearAll();
  if (t->edges.records[m_edgeInProgress].vertexCount > 2) {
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
  m_startNode = topology->tables->edges.records[edge].beginNode;
  if (ch_DeleteEdge(topology, edge) != CH_OK) {
    m_startNode = 0;
    return;
  }
  m_edgeInProgress = 0;
}
