/*
 * Forwards the workbench's array calls to the shared array operations, reordering the arguments
 * and fixing the defaults of a moved-from array.
 */
#include "kwlib/workbench/array.h"

#include "kwlib/array/array_ops.h"

namespace kwlib::workbench {

void* cArray_Add(cArray* array, std::uint32_t* outIndex, const void* source) {
  return detail::arrayAddOne(array, source, outIndex);
}

void* cArray_AddN(cArray* array, std::uint32_t n, std::uint32_t* outIndex, const void* source) {
  return detail::arrayAddMany(array, n, source, outIndex);
}

char* cArray_AddStrZ(cArray* array, std::uint32_t length, std::uint32_t* outIndex, const char* text, bool pad) {
  return detail::arrayAddText(array, text, length, outIndex, pad);
}

void cArray_Move(cArray* destination, cArray* source) { detail::arrayMove(destination, source, 1, 256); }

void* cArray_Sort(cArray* array, cArraySortCompare compare, std::int32_t start, std::int32_t n) {
  // A negative start or an n of 0 sorts nothing.
  if (start < 0 || n == 0) return array->items;
  // With 10 items, start 4 and n -1 pass a count of 10, clipped to the 6 left.
  const std::uint32_t count = n < 0 ? array->count : static_cast<std::uint32_t>(n);
  return detail::arraySort(array, static_cast<std::uint32_t>(start), count, compare);
}

}  // namespace kwlib::workbench
