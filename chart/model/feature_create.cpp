// Creating and deleting features, and taking attribute blocks.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_bulk_writes.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "platform/win/heap.h"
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
      chart::model::noteRowsVisited(&table, row - table.freeRowHint + 1);
      table.freeRowHint = row;
      return row;
    }
  }
  chart::model::noteRowsVisited(&table, table.rowCount - table.freeRowHint);
  return -1;
}

std::int32_t findFreeBlock(ChFeatureTable& table) {
  for (std::int32_t block = table.freeBlockHint; block < table.blockCount; ++block) {
    if (table.blocks[block].classCode == 0) {
      chart::model::noteRowsVisited(&table, block - table.freeBlockHint + 1);
      table.freeBlockHint = block;
      return block;
    }
  }
  chart::model::noteRowsVisited(&table, table.blockCount - table.freeBlockHint);
  // Every block from the hint up is in use: the blocks the table grows by are
  // the first free ones. A compaction leaves the hint at the first block, and
  // the next new object walked every block again.
  table.freeBlockHint = std::max(table.freeBlockHint, table.blockCount);
  return -1;
}

// Grows array from count to grown entries, the new ones zero. The array is
// resized rather than copied into a new one, and its memory grows by half
// again when it must grow: the tables grow by one step at a time, and
// resizing to each step copied every array whole at every step, quadratic
// in a big table's rows. Later steps take the room first.
template <class T>
std::size_t roomOf(ToolHeap* heap, const T* array) {
  const std::size_t bytes = array ? platform::win::heapSize(heap, array) : 0;
  return bytes == SIZE_MAX ? 0 : bytes / sizeof(T);
}

template <class T>
bool growZeroed(ToolHeap* heap, T*& array, std::int32_t count, std::int32_t grown) {
  const std::size_t room = roomOf(heap, array);
  if (array && static_cast<std::size_t>(grown) <= room) {
    std::memset(static_cast<void*>(array + count), 0, static_cast<std::size_t>(grown - count) * sizeof(T));
    return true;
  }
  const std::int64_t wanted = std::max<std::int64_t>(grown, static_cast<std::int64_t>(room + room / 2));
  const auto capacity = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, INT32_MAX / 2));
  return resizeZeroed(heap, array, std::max(capacity, grown)) || resizeZeroed(heap, array, grown);
}

// Grows every per-row array by one step; the new row is the old row count.
bool growRows(ChFeatureTable& table) {
  const std::int32_t count = table.rowCount;
  const std::int32_t grown = count + kChFeatureRowStep;
  const bool numberRows = table.userValues == nullptr;
  if (!growZeroed(table.heap, table.records, count, grown) || !growZeroed(table.heap, table.linkLists, count, grown) ||
      !growZeroed(table.heap, table.ids, count, grown) ||
      !growZeroed(table.heap, table.userValues, numberRows ? 0 : count, grown)) {
    return false;
  }
  table.rowCount = grown;
  if (numberRows) chart::model::numberRows(table);
  return true;
}

// Grows the block array to newCount blocks, the new ones zero, and points
// every record at the same block in it. A move walks every record; with the
// room growZeroed leaves, most steps move nothing. The walk is counted at
// every resize, moved or not: whether the heap moves the memory depends on
// its neighbours, and a count of the work must be the same from run to run.
bool moveBlocks(ChFeatureTable& table, std::int32_t newCount) {
  if (newCount <= table.blockCount) return true;
  const auto oldAddress = reinterpret_cast<std::uintptr_t>(table.blocks);
  const bool resized = roomOf(table.heap, table.blocks) < static_cast<std::size_t>(newCount);
  if (!growZeroed(table.heap, table.blocks, table.blockCount, newCount)) return false;
  table.blockCount = newCount;
  if (resized) chart::model::noteRowsVisited(&table, table.rowCount);
  if (reinterpret_cast<std::uintptr_t>(table.blocks) == oldAddress) return true;
  for (std::int32_t row = 0; row < table.rowCount; ++row) {
    ChFeature& record = table.records[row];
    if (!record.block) continue;
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(record.block) - oldAddress;
    record.block = table.blocks + offset / sizeof(ChAttrBlock);
  }
  return true;
}

// Detaches the geometry and removes every link on both sides.
void detachFeature(_chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart->featureTable;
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
}

// One user fewer of a block: its "-B-" count (null: none) follows.
void dropBlockUser(std::uint32_t* storedCount) {
  if (storedCount && *storedCount > 0) --*storedCount;
}

void dropBlockUser(ChFeatureTable& table, ChAttrBlock* block) {
  dropBlockUser(chart::model::storedUseCount(&table, block));
}

// The block of the last user becomes free, with its list.
void releaseAttrBlock(ChFeatureTable& table, ChAttrBlock* block) {
  const auto index = static_cast<std::int32_t>(block - table.blocks);
  if (block->list) Tool_HeapFree(table.heap, block->list);
  *block = ChAttrBlock{};
  if (index < table.freeBlockHint) table.freeBlockHint = index;
}

void freeAttrBlock(ChFeatureTable& table, ChAttrBlock* block) {
  dropBlockUser(table, block);
  releaseAttrBlock(table, block);
}

// A deleted row is all zero; its user value stays.
void clearFeatureRow(ChFeatureTable& table, std::int32_t row) {
  table.ids[row] = ChFeatureId{};
  table.records[row] = ChFeature{};
  --table.liveCount;
  if (row < table.freeRowHint) table.freeRowHint = row;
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

// largestUserValue: null for the table's own.
ChFeature* createFeature(std::uint16_t classCode, ChFeatureTable* table, DictHandle* dictionary,
                         const std::uint32_t* largestUserValue) {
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
    chart::model::numberRows(*table);
  } else if (!(table->flags & kChTableNoUserValues)) {
    chart::model::setUserValue(*table, row, largestUserValue ? *largestUserValue + 1 : ch_NextUserValue(table));
  }

  ChAttrBlock& attrBlock = table->blocks[block];
  chart::model::countNewBlockUser(table, &attrBlock);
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

}  // namespace

ChFeature* ch_CreateFeature(std::uint16_t classCode, ChFeatureTable* table, DictHandle* dictionary) {
  return createFeature(classCode, table, dictionary, nullptr);
}

ChFeature* ch_CreateFeatureAfter(std::uint16_t classCode, ChFeatureTable* table, DictHandle* dictionary,
                                 std::uint32_t largestUserValue) {
  // A table that numbers its rows only now has no largest value yet.
  return createFeature(classCode, table, dictionary, table && table->userValues ? &largestUserValue : nullptr);
}

int ch_DeleteFeature(_chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table) return 1;
  if (row < 0 || row >= table->rowCount) return CH_ABSENT;
  if (!isLiveRow(*table, row)) return 0;
  if (Tool_AskObjectChange(chart, kChObjectFeature, row) != 0) return -1;
  chart::model::notifyFeatureChange(table, row, kChFeatureDeleting);

  detachFeature(chart, row);
  ChFeature& record = table->records[row];
  if (ChAttrBlock* block = record.block) {
    // The stored count answers the question and takes the drop: looking it
    // up once is a tenth of a deletion when a halving deletes half a chart.
    std::uint32_t* storedCount = chart::model::storedUseCount(table, block);
    const bool shared = storedCount ? *storedCount > 1 : ch_IsAttrBlockShared(table, block) != 0;
    dropBlockUser(storedCount);
    if (!shared) releaseAttrBlock(*table, block);
  }
  clearFeatureRow(*table, row);
  ++table->changeCounter;
  return 0;
}

void chart::model::deleteRowQuietly(_chart_* chart, std::int32_t row, std::uint32_t* useCounts) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table || row < 0 || row >= table->rowCount || !isLiveRow(*table, row)) return;
  detachFeature(chart, row);
  if (ChAttrBlock* block = table->records[row].block) {
    const auto index = static_cast<std::int32_t>(block - table->blocks);
    const bool shared = useCounts ? useCounts[index] > 1 : ch_IsAttrBlockShared(table, block) != 0;
    if (shared) {
      if (useCounts) --useCounts[index];
      dropBlockUser(*table, block);
    } else {
      if (useCounts) useCounts[index] = 0;
      releaseAttrBlock(*table, block);
    }
  }
  clearFeatureRow(*table, row);
}

std::int32_t ch_DeleteFeaturesBulk(_chart_* chart, std::int32_t count, const std::int32_t* rows) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table || count < 0 || (count > 0 && !rows)) return -1;
  // The use counts are taken once, before anything goes: without them no
  // row may be deleted, or a block still in use could be freed.
  std::vector<std::uint32_t> users;
  try {
    users.assign(static_cast<std::size_t>(table->blockCount), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  chart::model::noteRowsVisited(table, table->rowCount);
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& record = table->records[row];
    if (isLiveRow(*table, row) && record.block) ++users[static_cast<std::size_t>(record.block - table->blocks)];
  }
  // Detaching geometry and links raise the counter on their own; one bulk
  // deletion is one change.
  const std::uint32_t counterBefore = table->changeCounter;
  std::int32_t deleted = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t row = rows[i];
    if (row < 0 || row >= table->rowCount || !isLiveRow(*table, row)) continue;
    if (Tool_AskObjectChange(chart, kChObjectFeature, row) != 0) continue;
    chart::model::notifyFeatureChange(table, row, kChFeatureDeleting);
    detachFeature(chart, row);
    if (ChAttrBlock* block = table->records[row].block) {
      std::uint32_t& left = users[static_cast<std::size_t>(block - table->blocks)];
      if (left <= 1) {
        freeAttrBlock(*table, block);
        left = 0;
      } else {
        --left;
        dropBlockUser(*table, block);
      }
    }
    clearFeatureRow(*table, row);
    ++deleted;
  }
  table->changeCounter = deleted > 0 ? counterBefore + 1 : counterBefore;
  return deleted;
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

int ch_UnshareAttrBlock(ChFeatureTable* table, std::int32_t row) {
  if (!table || row < 0 || row >= table->rowCount || !table->records[row].block) return 1;
  if (ch_AttrBlockUsers(table, table->records[row].block) <= 1) return 0;
  const ChAttrList* list = table->records[row].block->list;
  ChAttrList* copy = nullptr;
  if (list) {
    const std::uint32_t size = chart::model::detail::attrListSize(list);
    copy = static_cast<ChAttrList*>(Tool_HeapAlloc(table->heap, size));
    if (!copy) return -1;
    std::memcpy(copy, list, size);
  }
  // A new block may move the block array: the row's block is read again after it.
  ChAttrBlock* fresh = ch_NewAttrBlock(table);
  if (!fresh) {
    if (copy) Tool_HeapFree(table->heap, copy);
    return -1;
  }
  const ChAttrBlock& shared = *table->records[row].block;
  fresh->classCode = shared.classCode;
  fresh->dictIndex = shared.dictIndex;
  fresh->list = copy;
  table->records[row].block = fresh;
  // The use counts no longer match the blocks.
  ch_DropUseCountBlock(table);
  return 0;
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
