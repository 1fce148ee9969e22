#pragma once
// The workbench's forms of the array operations whose arguments or behaviour
// differ from the map tool's.

#include <cstdint>

#include "kwlib/array/c_array.h"

namespace kwlib::workbench {

// Appends one item (step of at least 1); the out index is written before any growth.
void* cArray_Add(cArray* array, std::uint32_t* outIndex, const void* source);
// Appends n items, copied or uninitialised; capacity += max(n, step) when short.
void* cArray_AddN(cArray* array, std::uint32_t n, std::uint32_t* outIndex, const void* source);
// Appends the text (length 0 measures; null is "") and a NUL, with pad also
// zeros up to a multiple of 4 bytes; returns the copy. Item size must be 1.
char* cArray_AddStrZ(cArray* array, std::uint32_t length, std::uint32_t* outIndex, const char* text, bool pad);
// Frees the destination and takes over the source's record; the source is left
// as cArray_InitDefault leaves it (item size 1, step 256).
void cArray_Move(cArray* destination, cArray* source);
// Quick-sorts n items from start (clipped to the count); n -1 means all.
void* cArray_Sort(cArray* array, cArraySortCompare compare, std::int32_t start, std::int32_t n);

}  // namespace kwlib::workbench
