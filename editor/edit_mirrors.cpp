// Mirrors: elements of the active chart copied into the edit chart, each
// marked with the index of its source and whether the source is protected.
// The marks are reached only through the chart engine's source-index and
// protected-flag accessors.

#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/edit_mirrors.h"

using chart::model::FeatureRow;

namespace {

constexpr std::int16_t kProtectionCode = static_cast<std::int16_t>(0xFFFE);
constexpr std::int32_t kMostFeaturesLooked = 256;

chart::model::Elements elementsOf(const _chart_* chart) { return chart::model::Elements(chart ? &chart->topology : nullptr); }

// A line's edges or an area's rings.
std::span<const ChElementRef> refsOf(const chart::model::Elements& elements, std::uint32_t kind, std::int32_t index) {
  return kind == kChKindLine ? elements.lines()[index].refs() : elements.areas()[index].refs();
}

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
  if ((kind & 0x0F) == kChKindNode) return false;
  const auto rows = elementsOf(chart).featureUsers(kind & 0x0F, index);
  for (std::size_t i = 0; i < rows.size() && i < kMostFeaturesLooked; ++i) {
    if (featureProtected(chart, static_cast<std::int32_t>(rows[i]))) return true;
  }
  return false;
}

std::vector<std::int32_t> edgesAtNode(const _chart_* chart, std::int32_t node) {
  const auto users = elementsOf(chart).nodes().elementUsers(node);
  return {users.begin(), users.end()};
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
    if (!record || !FeatureRow(record).hasGeometry()) return 0;
    return IsElementProtectedDeep(chart, chRefBits(FeatureRow(record).geometry()), FeatureRow(record).geometryIndex());
  }
  if (!live(chart, kind, index)) return 0;
  if (IsElementProtected(chart, kind, index)) return 1;
  const chart::model::Elements elements = elementsOf(chart);
  if ((kind & 0x0F) == kChKindLine) {
    for (const ChElementRef edge : elements.lines()[index].refs()) {
      if (IsElementProtected(chart, kChKindEdge, chRefIndex(edge))) return 1;
    }
  } else if ((kind & 0x0F) == kChKindArea) {
    for (const ChElementRef ring : elements.areas()[index].refs()) {
      if (IsElementProtectedDeep(chart, editor::RingKind(ring), chRefIndex(ring))) return 1;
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
  const auto mirror = chart::model::Elements(edit).edges()[edge];
  const auto original = chart::model::Elements(source).edges()[sourceEdge];
  if (mirror.beginNode()) SetMirrorSource(edit, mirror.beginNode(), static_cast<std::uint32_t>(original.beginNode()));
  if (mirror.endNode()) SetMirrorSource(edit, mirror.endNode(), static_cast<std::uint32_t>(original.endNode()));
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
  const chart::model::Elements elements = elementsOf(source);
  if (k == kChKindEdge) {
    const auto original = elements.edges()[sourceIndex];
    const auto copy = chart::model::Elements(edit).edges()[mirror];
    const std::int32_t ends[2][2] = {{copy.beginNode(), original.beginNode()}, {copy.endNode(), original.endNode()}};
    for (const auto& [node, sourceNode] : ends) {
      if (node == 0) continue;
      const int flag = protectedFlag ? 1 : editor::IsElementProtected(source, kChKindNode, sourceNode);
      ch_SetProtectedFlag(edit, kChKindNode, node, static_cast<std::uint8_t>(flag));
    }
  } else if (k == kChKindLine || k == kChKindArea) {
    for (const ChElementRef ref : refsOf(elements, k, sourceIndex)) {
      const std::uint32_t partKind = k == kChKindLine ? kChKindEdge : editor::RingKind(ref);
      const std::int32_t part = chRefIndex(ref);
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
  const chart::model::Elements elements = elementsOf(source);
  std::int32_t made = 0;
  int status = CH_OK;
  switch (k) {
    case kChKindNode:
      status = ch_CreateNode(edit, &made, elements.nodes()[index].position());
      break;
    case kChKindEdge: {
      const auto edge = elements.edges()[index];
      const std::int32_t* depths = edge.is3D() ? edge.depths().data() : nullptr;
      if (edge.beginNode() == 0 && edge.endNode() == 0 && depths) {
        status = ch_CreateEdge3D(edit, &made, edge.vertexCount(), edge.vertices().data(), depths);
        break;
      }
      const std::int32_t begin = edge.beginNode() ? importElement(source, kChKindNode, edge.beginNode(), refused) : 0;
      const std::int32_t end = edge.endNode() ? importElement(source, kChKindNode, edge.endNode(), refused) : 0;
      if ((edge.beginNode() && !begin) || (edge.endNode() && !end) || edge.vertexCount() < 2) return 0;
      status = ch_CreateEdge(edit, &made, begin, end, edge.vertexCount() - 2, edge.vertices().data() + 1, depths);
      break;
    }
    case kChKindLine:
    case kChKindArea: {
      const bool isLine = k == kChKindLine;
      const auto refs = refsOf(elements, k, index);
      std::vector<ChElementRef> mirrored;
      for (const ChElementRef ref : refs) {
        const std::uint32_t partKind = isLine ? kChKindEdge : editor::RingKind(ref);
        const std::int32_t part = importElement(source, partKind, chRefIndex(ref), refused);
        if (!part) return 0;
        mirrored.push_back(chMakeRef(part, chRefBits(ref)));
      }
      const auto count = static_cast<std::int32_t>(refs.size());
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
