#pragma once
// Small records and helpers of the route-index code: a table of ten object
// slots, a bit-rank map, the per-edge byte table and the allocation and
// release helpers over jMem.

#include <cstdint>

// --- Slot table -------------------------------------------------------------------
inline constexpr std::uint32_t kSlotTableSize = 10;

struct cSlotTable {
  void* slots[kSlotTableSize] = {};
  std::uint32_t count = 0;
};

void cSlotTable_Clear(cSlotTable* table);
// The first non-null slot at or after *position and below the count; the
// position moves past it. Null at the end.
void* cSlotTable_Next(const cSlotTable* table, std::uint32_t* position);

// --- Bit-rank map -------------------------------------------------------------------
// For each bit position below the bit count whose mask bit is set: the number
// of set mask bits below it; every other position holds 255.
struct BitRankMap {
  std::uint32_t mask = 0;
  std::uint8_t bitCount = 0;
  std::uint8_t setBits = 0;
  std::uint8_t map[32] = {};
};

inline constexpr std::uint8_t kBitRankNone = 255;

void BitRankMap_Init(BitRankMap* map, std::uint32_t mask, std::uint32_t bitCount);

// --- Per-edge bytes ---------------------------------------------------------------------
// The 3-byte item at |edge| of a table of `count` items: byte 0 for a positive
// edge number, byte 1 otherwise, divided by 2. 0 for an edge outside the table.
std::uint8_t EdgeBytes_Half(const std::uint8_t* table, std::uint32_t count, std::int32_t edge);

// --- Blocks -----------------------------------------------------------------------------
// A block and its item count, the block in the second field or in the third.
struct CountedBlock {
  std::uint32_t count = 0;
  void* block = nullptr;
};
struct CountedBlockWithCapacity {
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
  void* block = nullptr;
};

// Frees the block (jMem) and nulls the pointer.
void Block_Delete(void** block);
// Frees the record's block, nulls its pointer and zeroes its count.
void CountedBlock_Release(CountedBlock* record);
void CountedBlock_Release(CountedBlockWithCapacity* record);
inline bool Ptr_IsSet(const void* pointer) { return pointer != nullptr; }
// n zeroed items of 3 or 4 bytes from jMem_Calloc; true when n is 0 (the
// block is then null) or the block was obtained.
bool Bytes3_Alloc(void** block, std::uint32_t n, const char* source, int line);
bool Bytes4_Alloc(void** block, std::uint32_t n, const char* source, int line);
