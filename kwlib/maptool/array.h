#pragma once
// The map tool's forms of the array operations whose arguments or behaviour
// differ from the workbench's.

#include <cstdint>

#include "kwlib/array/c_array.h"

namespace kwlib::maptool {

// Appends one item (copied from the source or left uninitialised); the out
// index receives its index.
void* cArray_Add(cArray* array, const void* source, std::uint32_t* outIndex);
// Appends n items; capacity += max(n, step) when short.
void* cArray_AddN(cArray* array, std::uint32_t n, const void* source, std::uint32_t* outIndex);
// Appends the text (length 0 measures; null is "") and its NUL; the out index
// receives the byte offset of the copy. Item size must be 1.
char* cArray_AddStrZ(cArray* array, const char* text, std::uint32_t length, std::uint32_t* outIndex);
// Frees the destination and takes over the source's record; the source is left
// empty and owning with its own item size and step.
void cArray_Move(cArray* destination, cArray* source);
// Quick sort of the first min(n, count) items.
void* cArray_Sort(cArray* array, std::uint32_t n, cArraySortCompare compare);

}  // namespace kwlib::maptool
