#pragma once
// cNameTable: a sorted table of names with a signed 32-bit value each, built
// from three cArrays. Names are searched only after cNameTable_Sort.

#include <cstdint>

#include "kwlib/array/c_array.h"

struct cNameTable {
  cArray entries;   // 8-byte items: u32 byte offset of the name in the pool, i32 value
  cArray widePool;  // 2-byte items; created with the table, unused by its own operations
  cArray namePool;  // the names, each with its NUL
  std::uint32_t caseSensitive = 0;  // 0: names compare folded (char_FoldCase)
};

void cNameTable_Init(cNameTable* table, std::uint32_t entryStep, std::uint32_t textStep);
// Appends the name and an entry; returns the name's offset, or -1 when out of memory.
std::int32_t cNameTable_Add(cNameTable* table, const char* name, std::int32_t value);
void cNameTable_Sort(cNameTable* table);
// The value of the name (offset and index written when asked), or -1 with the
// out values untouched when absent.
std::int32_t cNameTable_Find(cNameTable* table, const char* name, std::uint32_t* outOffset, std::uint32_t* outIndex);
// The name at a pool offset, or null beyond the pool.
const char* cNameTable_GetName(const cNameTable* table, std::uint32_t offset);
void cNameTable_Free(cNameTable* table);
