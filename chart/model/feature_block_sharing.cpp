// Counting the users of attribute blocks and giving shared ones' users
// copies of their own.

#include <cstring>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_bulk_writes.h"

namespace chart::model {

namespace {

// Over the whole block array: the counts index it by block number.
std::uint32_t* zeroCounts(ToolHeap* heap, std::int32_t blocks) {
  return static_cast<std::uint32_t*>(Tool_HeapCalloc(heap, static_cast<std::size_t>(blocks), sizeof(std::uint32_t)));
}

// Grows the block array to one block per row; the records follow the move.
bool growBlocksToRows(ChFeatureTable* table) {
  // Zeroed memory gives the added blocks classCode 0, which freeBlockFrom takes as free.
  auto* grown = static_cast<ChAttrBlock*>(
      Tool_HeapCalloc(table->heap, static_cast<std::size_t>(table->rowCount), sizeof(ChAttrBlock)));
  if (!grown) return false;
  if (table->blockCount > 0)
    std::memcpy(grown, table->blocks, static_cast<std::size_t>(table->blockCount) * sizeof(ChAttrBlock));
  // Runs before the old array is freed, since each record's block number comes from its old
  // pointer. Dead rows are moved too.
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    ChFeature& record = table->records[row];
    if (record.block) record.block = grown + (record.block - table->blocks);
  }
  if (table->blocks) Tool_HeapFree(table->heap, table->blocks);
  table->blocks = grown;
  table->blockCount = table->rowCount;
  return true;
}

// The first free block from start on, round the array; -1 when none is.
std::int32_t freeBlockFrom(const ChFeatureTable* table, std::int32_t start) {
  for (std::int32_t k = 0; k < table->blockCount; ++k) {
    // With 4 blocks and start 3 the order is 3, 0, 1, 2.
    const std::int32_t candidate = (start + k) % table->blockCount;
    if (table->blocks[candidate].classCode == 0) return candidate;
  }
  return -1;
}

}  // namespace

// The caller frees the counts on the same heap. Null means no blocks, a missing argument or no
// memory.
std::uint32_t* countBlockUsers(ToolHeap* heap, const ChFeatureTable* table) {
  if (!heap || !table || table->blockCount <= 0) return nullptr;
  std::uint32_t* counts = zeroCounts(heap, table->blockCount);
  if (!counts) return nullptr;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& record = table->records[row];
    // Dead rows and rows without a block count as no user.
    if (!(record.flags & kChFeatureLive) || !record.block) continue;
    const std::ptrdiff_t index = record.block - table->blocks;
    if (index >= 0 && index < table->blockCount) ++counts[index];
  }
  return counts;
}

// Works row by row and stops early when blocks or memory run out; rows already handled keep their
// copies, later ones go on sharing.
void giveEveryRowItsOwnBlock(ChFeatureTable* table, ToolHeap* heap) {
  if (!table || !heap || table->rowCount <= 0) return;
  if (table->blockCount < table->rowCount && !growBlocksToRows(table)) return;
  // Counted after the growth, so the counts cover the added blocks.
  std::uint32_t* counts = countBlockUsers(heap, table);
  if (!counts) return;
  std::int32_t next = 0;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    ChFeature& record = table->records[row];
    if (!(record.flags & kChFeatureLive) || !record.block) continue;
    const std::ptrdiff_t shared = record.block - table->blocks;
    // The last user keeps the original. With three rows on one block the count goes 3, 2, 1: the
    // first two get copies, the third stays.
    if (counts[shared] < 2) continue;
    const std::int32_t free = freeBlockFrom(table, next);
    if (free < 0) break;
    ChAttrBlock copy = *record.block;
    // The list is copied as well, otherwise both blocks would point to the same one.
    if (copy.list) {
      const std::uint32_t size = detail::attrListSize(copy.list);
      auto* list = static_cast<ChAttrList*>(Tool_HeapCalloc(table->heap, 1, size));
      if (!list) break;
      std::memcpy(list, copy.list, size);
      copy.list = list;
    }
    // Lowered only once the list copy has succeeded, so a failure leaves row and count unchanged.
    --counts[shared];
    table->blocks[free] = copy;
    record.block = &table->blocks[free];
    counts[free] = 1;
    // The next search resumes here instead of rescanning the blocks before it.
    next = free;
  }
  Tool_HeapFree(heap, counts);
}

}  // namespace chart::model
