// Creating and deleting features, and taking attribute blocks.

#include <cstdint>
#include <cstring>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/tool/host_callbacks.h"

using chart::model::detail::resizeZeroed;

namespace {

bool isLiveRow(const ChFeatureTable& table, std::int32_t row) {
  return (table.records[row].flags & kChFeatureLive) != 0;
}

// The first free row from the hint up, or -1 when every row is taken or the
// table never reuses rows.
std::int32_t findFreeRow(ChFeatureTable& table) {
  if ((table.flags & kChTableNoRowReuse) || table.liveCount == table.rowCount ||
      table.freeRowHint >= table.rowCount) {
    return -1;
  }
  for (std::int32_t row = table.freeRowHint; row < table.rowCount; ++row) {
    if (!isLiveRow(table, row)) {
      table.freeRowHint = row;
      return row;
    }
  }
  return -1;
}

std::int32_t findFreeBlock(ChFeatureTable& table) {
  for (std::int32_t block = table.freeBlockHint; block < table.blockCount; ++block) {
    if (table.blocks[block].classCode == 0) {
      table.freeBlockHint = block;
      return block;
    }
  }
  return -1;
}

void numberAllRows(ChFeatureTable& table) {
  for (std::int32_t row = 0; row < table.rowCount; ++row) table.userValues[row] = static_cast<std::uint32_t>(row + 1);
}

// Grows every per-row array by one step; the new row is the old row count.
bool growRows(ChFeatureTable& table) {
  const std::int32_t grown = table.rowCount + kChFeatureRowStep;
  const bool numberRows = table.userValues == nullptr;
  if (!resizeZeroed(table.heap, table.records, grown) || !resizeZeroed(table.heap, table.linkLists, grown) ||
      !resizeZeroed(table.heap, table.ids, grown) || !resizeZeroed(table.heap, table.userValues, grown)) {
    return false;
  }
  table.rowCount = grown;
  if (numberRows) numberAllRows(table);
  return true;
}

// Moves the blocks into a new array of newCount blocks and points every
// record at the same block in it.
bool moveBlocks(ChFeatureTable& table, std::int32_t newCount) {
  auto* fresh = static_cast<ChAttrBlock*>(
      Tool_HeapAllocFlags(table.heap, static_cast<std::size_t>(newCount) * sizeof(ChAttrBlock), TOOL_HEAP_ZERO_MEMORY));
  if (!fresh) return false;
  if (table.blockCount > 0) std::memcpy(fresh, table.blocks, static_cast<std::size_t>(table.blockCount) * sizeof(ChAttrBlock));
  for (std::int32_t row = 0; row < table.rowCount; ++row) {
    ChFeature& record = table.records[row];
    if (record.block) record.block = fresh + (record.block - table.blocks);
  }
  if (table.blocks) Tool_HeapFree(table.heap, table.blocks);
  table.blocks = fresh;
  table.blockCount = newCount;
  return true;
}

int deleteCascadeOnce(_chart_* chart, std::int32_t row, bool notify, std::vector<bool>& visited) {
  ChFeatureTable* table = chart->featureTable;
  visited[static_cast<std::size_t>(row)] = true;
  // The slave list shrinks as slaves are deleted, so their rows are taken first.
  std::vector<std::int32_t> slaves;
  if (const std::uint32_t* links = table->linkLists[row]) {
    for (std::uint32_t i = 0; i < table->records[row].linkCount; ++i) {
      if (links[i] & kChLinkSlave) slaves.push_back(static_cast<std::int32_t>(links[i] >> 8));
    }
  }
  for (const std::int32_t slave : slaves) {
    // A cycle of slave links would otherwise delete without end.
    if (slave < table->rowCount && !visited[static_cast<std::size_t>(slave)]) {
      deleteCascadeOnce(chart, slave, notify, visited);
    }
  }
  if (notify && table->editCallback && isLiveRow(*table, row)) {
    table->editCallback(kChFeatureDeleting, &table->ids[row], chart);
  }
  return ch_DeleteFeature(chart, row);
}

}  // namespace

ChFeature* ch_CreateFeature(std::uint16_t classCode, ChFeatureTable* table, DictHandle* dictionary) {
  if (!table) return nullptr;
  std::int32_t row = findFreeRow(*table);
  std::int32_t block = findFreeBlock(*table);
  if (row < 0) {
    row = table->rowCount;
    if (!growRows(*table)) return nullptr;
  }
  if (block < 0) {
    block = table->blockCount;
    if (!moveBlocks(*table, table->blockCount + kChFeatureRowStep)) return nullptr;
  }
  if (!(table->flags & kChTableNoUserValues) && !table->userValues) {
    if (!resizeZeroed(table->heap, table->userValues, table->rowCount)) return nullptr;
    numberAllRows(*table);
  } else if (!(table->flags & kChTableNoUserValues)) {
    table->userValues[row] = ch_NextUserValue(table);
  }
  ch_DropUseCountBlock(table);

  ChAttrBlock& attrBlock = table->blocks[block];
  table->ids[row] = ChFeatureId{};
  table->records[row] = ChFeature{};
  table->records[row].block = &attrBlock;
  attrBlock = ChAttrBlock{};
  table->linkLists[row] = nullptr;

  table->records[row].flags = kChFeatureLive;
  attrBlock.classCode = classCode;
  if (dictionary) attrBlock.dictIndex = static_cast<std::uint8_t>(ch_AddChartDictionary(table, dictionary));
  ++table->liveCount;
  ++table->changeCounter;
  chart::model::notifyFeatureChange(table, row, kChFeatureCreated);
  Tool_NotifyObjectCreated(table, kChObjectFeature, row);
  return &table->records[row];
}

int ch_DeleteFeature(_chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table) return 1;
  if (row < 0 || row >= table->rowCount) return CH_ABSENT;
  if (!isLiveRow(*table, row)) return 0;
  if (Tool_AskObjectChange(chart, kChObjectFeature, row) != 0) return -1;
  chart::model::notifyFeatureChange(table, row, kChFeatureDeleting);

  ChFeature& record = table->records[row];
  if (record.flags & kChFeatureGeomKindMask) ch_UnlinkFeatureGeometry(&record, nullptr, chart);
  // Each removal takes the first link of the list; a removal that cannot take
  // it (its list entry is gone) would repeat for ever, so it ends the loop.
  while (record.linkCount != 0 && table->linkLists[row]) {
    const std::uint32_t entry = table->linkLists[row][0];
    const int status = ch_RemoveFeatureLink(row, static_cast<std::int32_t>(entry >> 8),
                                            static_cast<std::uint8_t>(entry & 0xFF), table);
    if (status != 0 && status != 2) break;
  }

  if (ChAttrBlock* block = record.block) {
    const std::int32_t blockIndex = static_cast<std::int32_t>(block - table->blocks);
    if (ch_IsAttrBlockShared(table, block)) {
      if (std::uint32_t* count = chart::model::storedUseCount(table, block); count && *count > 0) --*count;
    } else {
      if (block->list) Tool_HeapFree(table->heap, block->list);
      *block = ChAttrBlock{};
      if (blockIndex < table->freeBlockHint) table->freeBlockHint = blockIndex;
    }
  }
  table->ids[row] = ChFeatureId{};
  record = ChFeature{};
  --table->liveCount;
  if (row < table->freeRowHint) table->freeRowHint = row;
  ++table->changeCounter;
  return 0;
}

int ch_DeleteFeatureCascade(_chart_* chart, std::int32_t row, int notify) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table || row < 0 || row >= table->rowCount) return -1;
  std::vector<bool> visited(static_cast<std::size_t>(table->rowCount), false);
  return deleteCascadeOnce(chart, row, notify != 0, visited);
}

ChAttrBlock* ch_NewAttrBlock(ChFeatureTable* table) {
  if (!table) return nullptr;
  if (table->blockCount < table->rowCount) {
    if (!moveBlocks(*table, table->blockCount + 1)) return nullptr;
    return &table->blocks[table->blockCount - 1];
  }
  const std::int32_t block = findFreeBlock(*table);
  if (block < 0) return nullptr;
  table->blocks[block] = ChAttrBlock{};
  return &table->blocks[block];
}

int ChartReserveObjects(_chart_* chart, std::int32_t count) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table || count < 0) return 1;
  if (count == 0) return 0;
  const std::int64_t grown = static_cast<std::int64_t>(table->rowCount) + count;
  const std::int64_t blocks = static_cast<std::int64_t>(table->blockCount) + count;
  if (grown > INT32_MAX || blocks > INT32_MAX) return 1;
  const auto rows = static_cast<std::int32_t>(grown);
  if (!resizeZeroed(table->heap, table->records, rows) || !resizeZeroed(table->heap, table->linkLists, rows) ||
      !resizeZeroed(table->heap, table->ids, rows) ||
      (table->userValues && !resizeZeroed(table->heap, table->userValues, rows)))
    return 1;
  table->rowCount = rows;
  return moveBlocks(*table, static_cast<std::int32_t>(blocks)) ? 0 : 1;
}
