// Mirrors: elements of the active chart copied into the edit chart, each
// marked with the index of its source and whether the source is protected.
// The marks are reached only through the chart engine's source-index and
// protected-flag accessors.

#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_table.h"
#include "editor/drask_editor_doc.h"
#include "editor/edit_mirrors.h"

namespace {

constexpr std::int16_t kProtectionCode = static_cast<std::int16_t>(0xFFFE);
constexpr std::int32_t kMostFeaturesLooked = 256;

const ChElementTables* tablesOf(const _chart_* chart) { return chart ? chart->topology.tables : nullptr; }

bool live(const _chart_* chart, std::uint32_t kind, std::int32_t index) {
  return chart && chart::model::isLiveElement(&chart->topology, kind & 0x0F, index);
}

bool featureProtected(_chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart->featureTable;
  if (!table || ch_IsRowFree(table, row)) return false;
  std::uint8_t type = 0;
  return ch_FindAttrValue(ch_GetRowAttrList(row, table), kProtectionCode, &type) != nullptr;
}

// The features whose geometry is the element itself.
bool anyDirectUserProtected(_chart_* chart, std::uint32_t kind, std::int32_t index) {
  const ChElementTables* t = tablesOf(chart);
  std::int32_t count = 0;
  const std::uint32_t* rows = nullptr;
  switch (kind & 0x0F) {
    case kChKindEdge:
      if (t->edges.crossRefs) count = t->edges.crossRefs[index].featureUserCount, rows = t->edges.crossRefs[index].featureUsers;
      break;
    case kChKindLine:
      if (t->lines.crossRefs) count = t->lines.crossRefs[index].featureUserCount, rows = t->lines.crossRefs[index].featureUsers;
      break;
    case kChKindArea:
      if (t->areas.crossRefs) count = t->areas.crossRefs[index].featureUserCount, rows = t->areas.crossRefs[index].featureUsers;
      break;
    default: return false;
  }
  for (std::int32_t i = 0; rows && i < count && i < kMostFeaturesLooked; ++i) {
    if (featureProtected(chart, static_cast<std::int32_t>(rows[i]))) return true;
  }
  return false;
}

std::vector<std::int32_t> edgesAtNode(const _chart_* chart, std::int32_t node) {
  const ChElementTables* t = tablesOf(chart);
  std::vector<std::int32_t> edges;
  if (!t->nodes.crossRefs) return edges;
  const ChCrossRef& users = t->nodes.crossRefs[node];
  for (std::int32_t i = 0; i < users.elementUserCount; ++i) edges.push_back(static_cast<std::int32_t>(users.elementUsers[i]));
  return edges;
}


}  // namespace

namespace editor {

int IsElementProtected(_chart_* chart, std::uint32_t kind, std::int32_t index) {
  if ((kind & 0xFF) == kChObjectFeature) return featureProtected(chart, index) ? 1 : 0;
  if (!live(chart, kind, index)) return 0;
  if ((kind & 0x0F) == kChKindNode) {
    for (const std::int32_t edge : edgesAtNode(chart, index)) {
      if (IsElementProtected(chart, kChKindEdge, edge)) return 1;
    }
    return 0;
  }
  return anyDirectUserProtected(chart, kind, index) ? 1 : 0;
}

int IsElementProtectedDeep(_chart_* chart, std::uint32_t kind, std::int32_t index) {
  if ((kind & 0xFF) == kChObjectFeature) {
    if (featureProtected(chart, index)) return 1;
    const ChFeature* record = ch_FeatureAt(chart->featureTable, index);
    if (!record || !(record->flags & kChFeatureGeomKindMask)) return 0;
    return IsElementProtectedDeep(chart, chRefBits(record->geomRef), chRefIndex(record->geomRef));
  }
  if (!live(chart, kind, index)) return 0;
  if (IsElementProtected(chart, kind, index)) return 1;
  const ChElementTables* t = tablesOf(chart);
  if ((kind & 0x0F) == kChKindLine) {
    const ChLineRecord& line = t->lines.records[index];
    for (std::int32_t i = 0; i < line.refCount; ++i) {
      if (IsElementProtected(chart, kChKindEdge, chRefIndex(line.refs[i]))) return 1;
    }
  } else if ((kind & 0x0F) == kChKindArea) {
    const ChAreaRecord& area = t->areas.records[index];
    for (std::int32_t i = 0; i < area.refCount; ++i) {
      if (IsElementProtectedDeep(chart, editor::RingKind(area.refs[i]), chRefIndex(area.refs[i]))) return 1;
    }
  }
  return 0;
}

int SetMirrorSource(ChTopology* edit, std::int32_t node, std::uint32_t source) {
  return ch_SetSourceIndex(edit, kChKindNode, node, source);
}

int LinkMirrorEdge(ChTopology* edit, std::int32_t edge, const ChTopology* source, std::int32_t sourceEdge) {
  const int status = ch_SetSourceIndex(edit, kChKindEdge, edge, static_cast<std::uint32_t>(sourceEdge));
  if (status != CH_OK) return status;
  const ChEdgeRecord& mirror = edit->tables->edges.records[edge];
  const ChEdgeRecord& original = source->tables->edges.records[sourceEdge];
  if (mirror.beginNode) SetMirrorSource(edit, mirror.beginNode, static_cast<std::uint32_t>(original.beginNode));
  if (mirror.endNode) SetMirrorSource(edit, mirror.endNode, static_cast<std::uint32_t>(original.endNode));
  return CH_OK;
}

}  // namespace editor

std::int32_t DraskEditorDoc::FindMirror(std::uint32_t kind, std::int32_t index) const {
  const std::uint32_t k = kind & 0xFF;
  if (!m_editChart || index <= 0 || (k != kChKindNode && k != kChKindEdge && k != kChKindLine && k != kChKindArea)) {
    return 0;
  }
  return ch_FindBySourceIndex(&m_editChart->topology, k, static_cast<std::uint32_t>(index));
}

void DraskEditorDoc::UpdateProtection(_chart_* source, std::uint32_t kind, std::int32_t sourceIndex,
                                      std::int32_t mirror) {
  if (!m_editChart || !source || mirror <= 0) return;
  ChTopology* edit = &m_editChart->topology;
  const std::uint32_t k = kind & 0x0F;
  const int protectedFlag = editor::IsElementProtected(source, k, sourceIndex);
  ch_SetProtectedFlag(edit, k, mirror, static_cast<std::uint8_t>(protectedFlag));
  const ChElementTables* t = source->topology.tables;
  if (k == kChKindEdge) {
    const ChEdgeRecord& original = t->edges.records[sourceIndex];
    const ChEdgeRecord& copy = edit->tables->edges.records[mirror];
    const std::int32_t ends[2][2] = {{copy.beginNode, original.beginNode}, {copy.endNode, original.endNode}};
    for (const auto& [node, sourceNode] : ends) {
      if (node == 0) continue;
      const int flag = protectedFlag ? 1 : editor::IsElementProtected(source, kChKindNode, sourceNode);
      ch_SetProtectedFlag(edit, kChKindNode, node, static_cast<std::uint8_t>(flag));
    }
  } else if (k == kChKindLine || k == kChKindArea) {
    const ChElementRef* refs = k == kChKindLine ? t->lines.records[sourceIndex].refs : t->areas.records[sourceIndex].refs;
    const std::int32_t count = k == kChKindLine ? t->lines.records[sourceIndex].refCount : t->areas.records[sourceIndex].refCount;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::uint32_t partKind = k == kChKindLine ? kChKindEdge : editor::RingKind(refs[i]);
      const std::int32_t part = chRefIndex(refs[i]);
      if (const std::int32_t partMirror = FindMirror(partKind, part)) UpdateProtection(source, partKind, part, partMirror);
    }
  }
}

std::int32_t DraskEditorDoc::ImportElement(std::uint32_t kind, std::int32_t index) {
  return importElement(GetActiveChart(), kind, index);
}

std::int32_t DraskEditorDoc::importElement(_chart_* source, std::uint32_t kind, std::int32_t index, int* refused) {
  const std::uint32_t k = kind & 0x0F;
  if (!m_editChart || !live(source, k, index)) return 0;
  if (const std::int32_t existing = FindMirror(k, index)) return existing;
  ChTopology* edit = &m_editChart->topology;
  const ChElementTables* t = source->topology.tables;
  std::int32_t made = 0;
  int status = CH_OK;
  switch (k) {
    case kChKindNode: {
      const ChNodeRecord& node = t->nodes.records[index];
      status = ch_CreateNode(edit, &made, {node.x, node.y});
      break;
    }
    case kChKindEdge: {
      const ChEdgeRecord& edge = t->edges.records[index];
      const std::int32_t* depths = (edge.flags & kChEdge3D) ? chEdgeDepths(edge) : nullptr;
      if (edge.beginNode == 0 && edge.endNode == 0 && depths) {
        status = ch_CreateEdge3D(edit, &made, edge.vertexCount, edge.vertices, depths);
        break;
      }
      const std::int32_t begin = edge.beginNode ? importElement(source, kChKindNode, edge.beginNode, refused) : 0;
      const std::int32_t end = edge.endNode ? importElement(source, kChKindNode, edge.endNode, refused) : 0;
      if ((edge.beginNode && !begin) || (edge.endNode && !end) || edge.vertexCount < 2) return 0;
      status = ch_CreateEdge(edit, &made, begin, end, edge.vertexCount - 2, edge.vertices + 1, depths);
      break;
    }
    case kChKindLine:
    case kChKindArea: {
      const bool isLine = k == kChKindLine;
      const ChElementRef* refs = isLine ? t->lines.records[index].refs : t->areas.records[index].refs;
      const std::int32_t count = isLine ? t->lines.records[index].refCount : t->areas.records[index].refCount;
      std::vector<ChElementRef> mirrored;
      for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t partKind = isLine ? kChKindEdge : editor::RingKind(refs[i]);
        const std::int32_t part = importElement(source, partKind, chRefIndex(refs[i]), refused);
        if (!part) return 0;
        mirrored.push_back(chMakeRef(part, chRefBits(refs[i])));
      }
      status = isLine ? ch_CreateLine(edit, &made, count, mirrored.data()) : ch_CreateArea(edit, &made, count, mirrored.data());
      break;
    }
    default: return 0;
  }
  if (status != CH_OK || made == 0) {
    if (refused && status != CH_OK) *refused = status;
    return 0;
  }
  ch_SetSourceIndex(edit, k, made, static_cast<std::uint32_t>(index));
  UpdateProtection(source, k, index, made);
  return made;
}
