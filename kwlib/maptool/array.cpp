/*
 * Forwards the map tool's array calls to the shared array operations, fixing the arguments that
 * its forms leave out.
 */
#include "kwlib/maptool/array.h"

#include "kwlib/array/array_ops.h"

namespace kwlib::maptool {

void* cArray_Add(cArray* array, const void* source, std::uint32_t* outIndex) {
  return detail::arrayAddOne(array, source, outIndex);
}

void* cArray_AddN(cArray* array, std::uint32_t n, const void* source, std::uint32_t* outIndex) {
  return detail::arrayAddMany(array, n, source, outIndex);
}

char* cArray_AddStrZ(cArray* array, const char* text, std::uint32_t length, std::uint32_t* outIndex) {
  return detail::arrayAddText(array, text, length, outIndex, false);
}

// The source's own item size and step are passed on, so it can be filled again with the same kind
// of items.
void cArray_Move(cArray* destination, cArray* source) {
  detail::arrayMove(destination, source, source->itemSize, source->step);
}

void* cArray_Sort(cArray* array, std::uint32_t n, cArraySortCompare compare) {
  return detail::arraySort(array, 0, n, compare);
}

}  // namespace kwlib::maptool
