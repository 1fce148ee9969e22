/*
 * Keeps records as raw bytes in one block, record i starting at i times the record size.
 * Geod_ListInit must set that size before Geod_ListAppend takes anything, and Geod_ListClear
 * removes it again. Appending moves the records to a new block, while removal closes the gap
 * inside the present one.
 */
#include "support/geodesy/record_list.h"

#include <cstring>
#include <new>

int Geod_ListInit(GeodRecordList* list, const char* name, int recordSize) {
  if (!list || !name || !*name || recordSize <= 0) return 0;
  Geod_ListClear(list);
  list->recordSize = recordSize;
  return 1;
}

void Geod_ListClear(GeodRecordList* list) {
  if (!list) return;
  list->count = 0;
  list->recordSize = 0;
  std::vector<std::byte>().swap(list->block);
}

// A list just initialised is not ready until its first append, and it stays ready after its last
// record is removed, because the block is kept.
int Geod_ListIsReady(const GeodRecordList* list, const char* name) {
  return list && name && list->recordSize > 0 && !list->block.empty() ? 1 : 0;
}

int Geod_ListAppend(GeodRecordList* list, const void* record) {
  if (!list || !record || list->recordSize <= 0) return 0;
  const std::size_t size = static_cast<std::size_t>(list->recordSize);
  const std::size_t used = static_cast<std::size_t>(list->count) * size;
  try {
    // A new block one record longer, so a failure leaves the old list whole.
    std::vector<std::byte> grown(used + size);
    // An empty list may have a null data pointer, so nothing is copied from it.
    if (used > 0) std::memcpy(grown.data(), list->block.data(), used);
    std::memcpy(grown.data() + used, record, size);
    list->block.swap(grown);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  ++list->count;
  return 1;
}

int Geod_ListRemove(GeodRecordList* list, int index) {
  if (!list || list->block.empty() || index < 0 || index >= list->count) return 0;
  const std::size_t size = static_cast<std::size_t>(list->recordSize);
  std::byte* at = list->block.data() + static_cast<std::size_t>(index) * size;
  // With five records, removing index 1 moves three down.
  std::memmove(at, at + size, static_cast<std::size_t>(list->count - index - 1) * size);
  --list->count;
  return 1;
}

const void* Geod_ListRecord(const GeodRecordList* list, int index) {
  if (!list || index < 0 || index >= list->count) return nullptr;
  return list->block.data() + static_cast<std::size_t>(index) * static_cast<std::size_t>(list->recordSize);
}
