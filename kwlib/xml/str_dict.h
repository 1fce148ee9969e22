#pragma once
// cStrDict: a sorted string dictionary, a text with a signed value each, its
// index of {i32 text offset, i32 value} entries kept sorted by text. A
// dictionary keeps either narrow texts (compared with str_Compare) or UTF-16
// texts (compared with the program's own case tables), letter case ignored
// unless its case flag is set. A text's identity is its offset in its pool
// (in characters); texts are stored with their terminators.

#include <cstdint>

#include "kwlib/array/c_array.h"

struct cStrDict {
  cArray index;   // 8-byte entries {i32 text offset, i32 value}, sorted by text
  cArray wide;    // UTF-16 texts with terminators
  cArray narrow;  // narrow texts with terminators
  std::uint32_t caseSensitive = 0;
};

void cStrDict_Init(cStrDict* dictionary);
void cStrDict_Free(cStrDict* dictionary);
// The offset of the UTF-16 text (length units, no terminator needed): found,
// its entry's value becomes -1; else the text is added at its sorted place.
// -1 when the dictionary cannot grow.
std::int32_t cStrDict_FindOrAddWide(cStrDict* dictionary, const char16_t* text, std::uint32_t length);
// The UTF-16 text at an offset, or null outside the pool.
const char16_t* cStrDict_WideTextAt(const cStrDict* dictionary, std::int32_t offset);

// The text's offset (found: the entry takes the value) or -1 when the
// dictionary cannot grow; a new text is inserted at its sorted place.
std::int32_t cStrDict_FindOrAdd(cStrDict* dictionary, const char* text, std::uint32_t length, std::int32_t value);
std::int32_t cStrDict_FindOrAddZ(const char* text, cStrDict* dictionary, std::int32_t value);
// Appends the text and an entry at the end without searching; the caller
// sorts the index afterwards (cStrDict_SortIndex). Offset or -1.
std::int32_t cStrDict_Append(cStrDict* dictionary, const char* text, std::int32_t value);
// Orders two index entries by their narrow texts.
int cStrDict_CompareEntries(const cStrDict* dictionary, const void* first, const void* second);
void cStrDict_SortIndex(cStrDict* dictionary);
// The value of the text, or -1.
std::int32_t cStrDict_Find(const cStrDict* dictionary, const char* text);
// The narrow text at an offset, or null outside the pool.
const char* cStrDict_TextAt(const cStrDict* dictionary, std::int32_t offset);
