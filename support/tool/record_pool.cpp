#include "support/tool/record_pool.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win/sync.h"

struct ToolRecordPool {
  ToolRecordPool(int perBlock, int size) : recordsPerBlock(perBlock), recordSize(size) {}

  int recordsPerBlock;
  int recordSize;
  // Record i is in block i / recordsPerBlock; blocks never move, so the map
  // keys and the pointers handed out stay valid.
  std::vector<std::unique_ptr<std::byte[]>> blocks;
  std::unordered_map<std::string_view, int> indexOf;  // stored contents to index
  std::vector<bool> live;                            // set by every add
  int count = 0;
  const std::byte* cached = nullptr;  // the last record added or found
  int cachedIndex = 0;
};

namespace {

// Shared by every pool in the process and alive as long as the process.
platform::win::CriticalSection& poolSection() {
  static platform::win::CriticalSection section;
  return section;
}

std::byte* recordAt(ToolRecordPool& pool, int index) {
  return pool.blocks[index / pool.recordsPerBlock].get() +
         static_cast<std::size_t>(index % pool.recordsPerBlock) * pool.recordSize;
}

int addRecord(ToolRecordPool& pool, const void* record) {
  const std::size_t size = static_cast<std::size_t>(pool.recordSize);
  if (pool.cached && std::memcmp(pool.cached, record, size) == 0) return pool.cachedIndex + 1;
  const std::string_view contents(static_cast<const char*>(record), size);
  if (auto it = pool.indexOf.find(contents); it != pool.indexOf.end() && pool.live[it->second]) {
    pool.cached = recordAt(pool, it->second);
    pool.cachedIndex = it->second;
    return it->second + 1;
  }
  if (pool.count == std::numeric_limits<int>::max()) return 0;
  // A new block whenever the count reaches a multiple of the block size (and
  // not again when an earlier attempt at that index ran out of memory).
  if (static_cast<std::size_t>(pool.count) >= pool.blocks.size() * pool.recordsPerBlock)
    pool.blocks.push_back(std::make_unique<std::byte[]>(size * pool.recordsPerBlock));  // zero-filled
  pool.live.reserve(pool.live.size() + 1);
  const int index = pool.count;
  std::byte* stored = recordAt(pool, index);
  std::memcpy(stored, record, size);
  pool.indexOf[std::string_view(reinterpret_cast<const char*>(stored), size)] = index;
  pool.live.push_back(true);
  pool.cached = stored;
  pool.cachedIndex = index;
  return ++pool.count;
}

}  // namespace

ToolRecordPool* Tool_PoolCreate(int recordsPerBlock, int recordSize) {
  if (recordsPerBlock <= 0 || recordSize <= 0) return nullptr;
  // A block must be addressable as one allocation.
  if (static_cast<std::size_t>(recordsPerBlock) > std::numeric_limits<std::size_t>::max() / 2 / recordSize)
    return nullptr;
  return new (std::nothrow) ToolRecordPool(recordsPerBlock, recordSize);
}

int Tool_PoolDestroy(ToolRecordPool* pool) {
  std::lock_guard guard(poolSection());
  delete pool;
  return 0;
}

int Tool_PoolAdd(ToolRecordPool* pool, const void* record) {
  if (!pool || !record) return 0;
  std::lock_guard guard(poolSection());
  try {
    return addRecord(*pool, record);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

const void* Tool_PoolGet(ToolRecordPool* pool, int index) {
  if (!pool) return nullptr;
  std::lock_guard guard(poolSection());
  if (index < 1 || index > pool->count || !pool->live[index - 1]) return nullptr;
  return recordAt(*pool, index - 1);
}
