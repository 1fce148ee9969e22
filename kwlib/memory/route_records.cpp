/*
 * Scans a small slot table, builds a bit-rank map, reads per-edge bytes and allocates and frees
 * blocks through jMem. The functions keep no state between calls: every record, scan position and
 * block pointer belongs to the caller.
 */
#include "kwlib/memory/route_records.h"

#include <cstdlib>

#include "kwlib/memory/jmem.h"

namespace {

constexpr const char* kRecordSource = "jMem";
constexpr int kRecordFreeLine = 2058;

bool allocateZeroedItems(void** block, std::uint32_t n, std::uint32_t itemSize, const char* source, int line) {
  *block = n == 0 ? nullptr : jMem_Calloc(n, itemSize, source, line);
  // A null block is a failure only when n is not 0, so callers must go by the result and not by
  // the pointer.
  return n == 0 || *block != nullptr;
}

}  // namespace

void cSlotTable_Clear(cSlotTable* table) { *table = cSlotTable{}; }

void* cSlotTable_Next(const cSlotTable* table, std::uint32_t* position) {
  // A count above ten is cut to ten, which keeps the scan inside the array.
  const std::uint32_t end = table->count < kSlotTableSize ? table->count : kSlotTableSize;
  for (std::uint32_t i = *position; i < end; ++i) {
    if (table->slots[i] == nullptr) continue;
    *position = i + 1;
    return table->slots[i];
  }
  *position = end;
  return nullptr;
}

void BitRankMap_Init(BitRankMap* map, std::uint32_t mask, std::uint32_t bitCount) {
  map->mask = mask;
  map->bitCount = static_cast<std::uint8_t>(bitCount);
  std::uint8_t below = 0;
  for (std::uint32_t i = 0; i < 32; ++i) {
    const bool set = i < bitCount && ((mask >> i) & 1) != 0;
    // Mask 1011 (binary) with a bit count of 4 gives 0, 1, 255, 2 in the first four places and 3
    // set bits.
    map->map[i] = set ? below : kBitRankNone;
    if (set) ++below;
  }
  map->setBits = below;
}

std::uint8_t EdgeBytes_Half(const std::uint8_t* table, std::uint32_t count, std::int32_t edge) {
  // Widened to 64 bits first, because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  const std::int64_t index = std::llabs(static_cast<std::int64_t>(edge));
  if (table == nullptr || index >= count) return 0;
  // Edge -2 reads byte 2 * 3 + 1 = 7; a value of 9 there gives 4.
  return static_cast<std::uint8_t>(table[index * 3 + (edge > 0 ? 0 : 1)] / 2);
}

void Block_Delete(void** block) {
  jMem_Free(*block, kRecordSource, kRecordFreeLine);
  *block = nullptr;
}

void CountedBlock_Release(CountedBlock* record) {
  Block_Delete(&record->block);
  record->count = 0;
}

void CountedBlock_Release(CountedBlockWithCapacity* record) {
  Block_Delete(&record->block);
  record->count = 0;
}

bool Bytes3_Alloc(void** block, std::uint32_t n, const char* source, int line) {
  return allocateZeroedItems(block, n, 3, source, line);
}

bool Bytes4_Alloc(void** block, std::uint32_t n, const char* source, int line) {
  return allocateZeroedItems(block, n, 4, source, line);
}
