// Named data blocks of a feature table, among them the use counts "-B-" of
// its attribute blocks.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_table.h"

namespace {

constexpr const char* kUseCountsName = "-B-";
// The use counts are looked up for every deleted feature: their key is made once.
constexpr char kUseCountsKey[3] = {'-', 'B', '-'};
ChBlockUsersCounter g_blockUsersCounter = nullptr;

// The three name characters an entry keeps (shorter names padded with zeros).
void blockKey(const char* name, char key[3]) {
  std::memset(key, 0, 3);
  for (int i = 0; name && i < 3 && name[i] != 0; ++i) key[i] = name[i];
}

ChNamedBlock* findKeyedBlock(const ChFeatureTable* table, const char key[3]) {
  if (!table) return nullptr;
  for (std::int32_t i = 0; i < table->namedBlockCount; ++i) {
    const char* entry = table->namedBlocks[i].name;
    if (entry[0] == key[0] && entry[1] == key[1] && entry[2] == key[2]) return &table->namedBlocks[i];
  }
  return nullptr;
}

ChNamedBlock* findNamedBlock(const ChFeatureTable* table, const char* name) {
  char key[3];
  blockKey(name, key);
  return findKeyedBlock(table, key);
}

// Runs the release callback and frees the owned copy.
void releaseNamedBlock(ChFeatureTable* table, ChNamedBlock& entry) {
  if (entry.release) entry.release(table, &entry);
  if ((entry.flags & kChBlockOwned) && entry.data) Tool_HeapFree(table->heap, entry.data);
  entry.data = nullptr;
  entry.flags = 0;
  entry.size = 0;
}

// Counts live users of the block, stopping at limit (0: no limit).
std::int32_t countBlockUsers(const ChFeatureTable* table, const ChAttrBlock* block, std::int32_t limit) {
  std::int32_t users = 0;
  std::int32_t row = 0;
  for (; row < table->rowCount; ++row) {
    const ChFeature& record = table->records[row];
    if ((record.flags & kChFeatureLive) && record.block == block && ++users == limit) break;
  }
  chart::model::noteRowsVisited(table, row);
  return users;
}

}  // namespace

void* ch_SetBlock(ChFeatureTable* table, const char* name, void* data, std::uint32_t size,
                  ChBlockCopyCallback copy, ChBlockReleaseCallback release) {
  if (!table || !data) return nullptr;
  // The copy and the entry are made before an old entry is released, so a
  // failure leaves the table as it was.
  void* stored = data;
  if (size > 0) {
    stored = Tool_HeapMemDup(table->heap, data, size);
    if (!stored) return nullptr;
  }
  ChNamedBlock* entry = findNamedBlock(table, name);
  if (entry) {
    releaseNamedBlock(table, *entry);
  } else {
    if (!chart::model::detail::resizeZeroed(table->heap, table->namedBlocks, table->namedBlockCount + 1)) {
      if (size > 0) Tool_HeapFree(table->heap, stored);
      return nullptr;
    }
    entry = &table->namedBlocks[table->namedBlockCount++];
  }
  *entry = ChNamedBlock{};
  blockKey(name, entry->name);
  entry->flags = size > 0 ? kChBlockOwned : 0;
  entry->data = stored;
  entry->size = size;
  entry->copy = copy;
  entry->release = release;
  return stored;
}

void* ch_PutBlock(ChFeatureTable* table, const char* name, void* data, std::uint32_t size) {
  return ch_SetBlock(table, name, data, size, nullptr, nullptr);
}

int ch_SetBlockCompare(ChFeatureTable* table, const char* name, ChBlockCompareCallback compare) {
  ChNamedBlock* entry = findNamedBlock(table, name);
  if (!entry) return 0;
  entry->compare = compare;
  return 1;
}

void* ch_GetBlock(const ChFeatureTable* table, const char* name) {
  const ChNamedBlock* entry = findNamedBlock(table, name);
  return entry ? entry->data : nullptr;
}

void ch_DropBlock(ChFeatureTable* table, const char* name) {
  ChNamedBlock* entry = findNamedBlock(table, name);
  if (!entry) return;
  releaseNamedBlock(table, *entry);
  const std::int32_t position = static_cast<std::int32_t>(entry - table->namedBlocks);
  std::memmove(entry, entry + 1, static_cast<std::size_t>(table->namedBlockCount - position - 1) * sizeof(ChNamedBlock));
  --table->namedBlockCount;
}

void ch_DropAllBlocks(ChFeatureTable* table) {
  if (!table) return;
  for (std::int32_t i = 0; i < table->namedBlockCount; ++i) releaseNamedBlock(table, table->namedBlocks[i]);
  if (table->namedBlocks) Tool_HeapFree(table->heap, table->namedBlocks);
  table->namedBlocks = nullptr;
  table->namedBlockCount = 0;
}

int ch_BuildUseCountBlock(ChFeatureTable* table) {
  if (!table || table->blockCount == 0) return 0;
  const std::size_t bytes = static_cast<std::size_t>(table->blockCount) * sizeof(std::uint32_t);
  auto* counts = static_cast<std::uint32_t*>(Tool_HeapAllocFlags(table->heap, bytes, TOOL_HEAP_ZERO_MEMORY));
  if (!counts) return 0;
  chart::model::noteRowsVisited(table, table->rowCount);
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& record = table->records[row];
    if ((record.flags & kChFeatureLive) && record.block) ++counts[record.block - table->blocks];
  }
  void* stored = ch_PutBlock(table, kUseCountsName, counts, static_cast<std::uint32_t>(bytes));
  Tool_HeapFree(table->heap, counts);
  return stored ? 1 : 0;
}

void ch_DropUseCountBlock(ChFeatureTable* table) { ch_DropBlock(table, kUseCountsName); }

ChBlockUsersCounter ch_SetBlockUsersCounter(ChBlockUsersCounter counter) {
  const ChBlockUsersCounter previous = g_blockUsersCounter;
  g_blockUsersCounter = counter;
  return previous;
}

std::int32_t ch_AttrBlockUsers(const ChFeatureTable* table, const ChAttrBlock* block) {
  if (!table || !block) return 0;
  if (g_blockUsersCounter) {
    if (const std::int32_t counted = g_blockUsersCounter(table, block); counted >= 0) return counted;
  }
  return countBlockUsers(table, block, 0);
}

int ch_IsAttrBlockShared(const ChFeatureTable* table, const ChAttrBlock* block) {
  if (!table || !block) return 0;
  if (const std::uint32_t* count = chart::model::storedUseCount(table, block)) return *count > 1 ? 1 : 0;
  return countBlockUsers(table, block, 2) > 1 ? 1 : 0;
}

namespace chart::model {

bool hasUseCounts(const ChFeatureTable* table) { return table && findKeyedBlock(table, kUseCountsKey); }

std::uint32_t* storedUseCount(const ChFeatureTable* table, const ChAttrBlock* block) {
  const ChNamedBlock* counts = findKeyedBlock(table, kUseCountsKey);
  if (!counts || !block || !table->blocks) return nullptr;
  // Only blocks of the table's array have a count (an edit copy's does not),
  // and counts made before the array grew do not cover the new blocks.
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const auto first = reinterpret_cast<std::uintptr_t>(table->blocks);
  if (address < first) return nullptr;
  const std::size_t index = (address - first) / sizeof(ChAttrBlock);
  if (index >= static_cast<std::size_t>(table->blockCount) || index >= counts->size / sizeof(std::uint32_t)) {
    return nullptr;
  }
  return static_cast<std::uint32_t*>(counts->data) + index;
}

bool countNewBlockUser(ChFeatureTable* table, const ChAttrBlock* block) {
  ChNamedBlock* counts = findKeyedBlock(table, kUseCountsKey);
  if (!counts) return true;
  const auto index = static_cast<std::size_t>(block - table->blocks);
  const std::size_t covered = counts->size / sizeof(std::uint32_t);
  if (index >= covered) {
    // The block array grows by a step at a time: the counts grow by half
    // again at least, so that they are not copied at every step. Counts the
    // table does not own cannot grow.
    const std::size_t wanted = std::max({index + 1, static_cast<std::size_t>(table->blockCount), covered + covered / 2});
    const bool resizable = (counts->flags & kChBlockOwned) && !counts->release &&
                           wanted <= UINT32_MAX / sizeof(std::uint32_t);
    void* grown = resizable ? Tool_HeapResize(table->heap, counts->data, wanted * sizeof(std::uint32_t),
                                              TOOL_HEAP_ZERO_MEMORY)
                            : nullptr;
    if (!grown) {
      ch_DropUseCountBlock(table);
      return false;
    }
    counts->data = grown;
    counts->size = static_cast<std::uint32_t>(wanted * sizeof(std::uint32_t));
  }
  static_cast<std::uint32_t*>(counts->data)[index] = 1;
  return true;
}

}  // namespace chart::model
