// Writing an edit copy back to its feature.

#include <cstring>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_handle.h"
#include "chart/model/cross_refs.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"

using chart::model::detail::attrListCount;
using chart::model::detail::attrListSize;

namespace {

constexpr std::uint32_t kFeatureLogKind = 64;

bool sameLists(const ChAttrList* a, const ChAttrList* b) {
  const int countA = a ? attrListCount(a) : 0;
  const int countB = b ? attrListCount(b) : 0;
  if (countA == countB && (!a || !b)) return true;
  return a && b && attrListSize(a) == attrListSize(b) && std::memcmp(a, b, attrListSize(a)) == 0;
}

// The block that takes the edit's list: the feature's own unless another
// live feature shares it with a different list, then a fresh block.
ChAttrBlock* blockForCommit(ChFeatureTable* table, std::int32_t row, const ChFeatureEdit& edit) {
  ChAttrBlock* own = table->records[row].block;
  // The lists first: counting the block's users walks every row.
  if (!own || sameLists(edit.block.list, own->list) || ch_AttrBlockUsers(table, own) <= 1) return own;
  ChAttrBlock* fresh = ch_NewAttrBlock(table);
  if (!fresh) return nullptr;
  // The use counts no longer match the blocks.
  ch_DropUseCountBlock(table);
  fresh->classCode = edit.block.classCode;
  fresh->dictIndex = edit.block.dictIndex;
  return fresh;
}

int commitGeometry(_chart_* chart, std::int32_t row, const ChFeatureEdit& edit) {
  ChFeature& record = chart->featureTable->records[row];
  const auto featureRow = static_cast<std::uint32_t>(row);
  if (record.flags & kChFeatureGeomKindMask) {
    ch_RemoveFeatureUser(&chart->topology, record.geomRef & 0x2F, chRefIndex(record.geomRef), featureRow);
    record.geomRef = 0;
    record.flags &= ~kChFeatureGeomKindMask;
  }
  if (!(edit.record.flags & kChFeatureGeomKindMask)) return 0;
  record.geomRef = edit.record.geomRef;
  record.flags |= edit.record.flags & kChFeatureGeomKindMask;
  return ch_AddFeatureUser(&chart->topology, edit.record.geomRef & 0x2F, chRefIndex(edit.record.geomRef), featureRow) ==
                 CH_OK
             ? 0
             : 1;
}

void commitLinks(ChFeatureTable* table, std::int32_t row, const ChFeatureEdit& edit) {
  const ChFeature& record = table->records[row];
  const std::uint32_t* current = table->linkLists[row];
  const bool unchanged =
      edit.record.linkCount == record.linkCount &&
      (record.linkCount == 0 ||
       (current && edit.links && std::memcmp(current, edit.links, record.linkCount * sizeof(std::uint32_t)) == 0));
  if (unchanged) return;
  while (table->records[row].linkCount != 0 && table->linkLists[row]) chart::model::removeFeatureLinkAt(table, row, 0);
  for (std::uint32_t i = 0; edit.links && i < edit.record.linkCount; ++i) {
    ch_AddFeatureLink(row, static_cast<std::int32_t>(edit.links[i] >> 8), static_cast<std::uint8_t>(edit.links[i] & 0xFF),
                      table);
  }
}

int commitDeletion(ChFeatureEdit** pointer) {
  ChFeatureEdit* edit = *pointer;
  ChFeatureTable* table = edit->table;
  int status = 0;
  if (edit->flags & kChEditDeleteSlaves) {
    status = ch_DeleteFeatureCascade(edit->chart, edit->row, 1);
  } else {
    if (table->editCallback) table->editCallback(kChFeatureDeleting, &edit->id, edit->chart);
    status = ch_DeleteFeature(edit->chart, edit->row);
  }
  edit->flags &= ~kChEditCreated;
  ch_CancelFeatureEdit(pointer);
  // A refusal of the host ends the edit all the same, but is reported.
  return status == -1 ? -1 : 0;
}

}  // namespace

int ch_CommitFeatureEdit(ChFeatureEdit** pointer) {
  if (!pointer || !*pointer) return 1;
  ChFeatureEdit* edit = *pointer;
  ChFeatureTable* table = edit->table;
  _chart_* chart = edit->chart;
  if (!table || !chart) return 1;
  const std::int32_t row = edit->row;
  if (row < 0 || row >= table->rowCount) return 1;
  if (!(edit->flags & kChEditDelete)) {
    const ChAttrBlock* own = table->records[row].block;
    if (!own || own->classCode != edit->block.classCode || own->dictIndex != edit->block.dictIndex) return -1;
  } else {
    return commitDeletion(pointer);
  }

  if (table->editCallback) {
    if (edit->flags & kChEditCreated) {
      table->editCallback(edit->flags, edit, nullptr);
    } else {
      ChFeatureEdit* before = ch_BeginFeatureEdit(chart, nullptr, row);
      if (!before) return 1;
      if (edit->flags != 0) table->editCallback(edit->flags | kChEditModified, edit, before);
      // The callback has read the pre-edit copy; it is not kept beyond the call.
      ch_CancelFeatureEdit(&before);
    }
  }

  ChAttrBlock* block = table->records[row].block;
  if (edit->flags & kChEditAttributes) {
    block = blockForCommit(table, row, *edit);
    if (!block) return 1;
    if (block->list) Tool_HeapFree(table->heap, block->list);
    block->list = edit->block.list;
    edit->block.list = nullptr;
  }
  if ((edit->flags & kChEditGeometry) && commitGeometry(chart, row, *edit) != 0) return 1;
  commitLinks(table, row, *edit);

  // The record takes the copy, but keeps the link count its list really has.
  ChFeature& record = table->records[row];
  const std::uint32_t linkCount = record.linkCount;
  record = edit->record;
  record.block = block;
  record.linkCount = linkCount;
  chart::model::notifyFeatureChange(table, row, edit->flags & ~kChEditLinks);
  edit->flags &= ~kChEditCreated;
  ch_CancelFeatureEdit(pointer);
  return 0;
}

int ch_CommitFeatureEditLogged(ChFeatureEdit** pointer) {
  if (!pointer || !*pointer || !(*pointer)->table) return ch_CommitFeatureEdit(pointer);
  ChFeatureTable* table = (*pointer)->table;
  const ChEditCallback previous = table->editCallback;
  table->editCallback = ch_LogFeatureChange;
  const int result = ch_CommitFeatureEdit(pointer);
  table->editCallback = previous;
  return result;
}

int ch_LogFeatureChange(std::uint32_t operation, void* first, void* second) {
  if ((operation & 7) == kChFeatureDeleting) {
    auto* chart = static_cast<_chart_*>(second);
    if (!chart || !first) return 0;
    ChFeature* record = ch_FindFeatureById(chart->featureTable, static_cast<const ChFeatureId*>(first));
    if (record) ch_LogChange(&chart->topology, kFeatureLogKind, ch_FeatureRow(chart->featureTable, record));
    return 0;
  }
  const auto* edit = static_cast<const ChFeatureEdit*>(first);
  if (edit && edit->chart) ch_LogChange(&edit->chart->topology, kFeatureLogKind, edit->row);
  return 0;
}
