#pragma once
// Building blocks of the array operations whose public forms differ between the
// workbench and the map tool builds; each build's wrappers call these.

#include <cstddef>
#include <cstdint>

#include "kwlib/array/c_array.h"

namespace kwlib::detail {

inline std::uint8_t* arrayBytes(const cArray* array) { return static_cast<std::uint8_t*>(array->items); }
inline std::size_t arrayByteCount(const cArray* array, std::uint64_t items) {
  return static_cast<std::size_t>(items * array->itemSize);
}

// Grows an owning array to newCapacity items (counting the growth). On failure
// (no memory, or more than kArrayMaxBytes) the array is emptied and false returned.
bool arrayGrowTo(cArray* array, std::uint64_t newCapacity);

// Appends one item: when full, capacity += step (at least 1).
void* arrayAddOne(cArray* array, const void* source, std::uint32_t* outIndex);
// Appends n items: when short of room, capacity += max(n, step). Copies the
// source or leaves the items uninitialised. The out index is written first.
void* arrayAddMany(cArray* array, std::uint32_t n, const void* source, std::uint32_t* outIndex);
// Appends a narrow text and its NUL (padded to a multiple of 4 with the flag).
char* arrayAddText(cArray* array, const char* text, std::uint32_t length, std::uint32_t* outIndex, bool pad);
// Moves the whole record; the source is left empty with the given shape.
void arrayMove(cArray* destination, cArray* source, std::uint16_t itemSizeAfter, std::uint32_t stepAfter);
// Quick sort of n items beginning at start (clipped to the count).
void* arraySort(cArray* array, std::uint32_t start, std::uint32_t n, cArraySortCompare compare);
// Copies n bytes; short copies without a library call.
void copyBytes(void* destination, const void* source, std::uint32_t n);

}  // namespace kwlib::detail
