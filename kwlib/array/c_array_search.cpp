// Binary searches over sorted arrays. The comparisons return -1, 0 or 1; the
// search keeps the item at mid inside the range (lo = mid or hi = mid), so the
// last one or two candidates are settled by explicit comparisons.

#include <cstring>

#include "kwlib/array/c_array.h"
#include "platform/bytes/byte_io.h"

namespace {

const std::uint8_t* itemAt(const cArray* array, std::uint32_t index) {
  return static_cast<const std::uint8_t*>(array->items) + std::size_t(index) * array->itemSize;
}

int sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Returns the index of a matching item, or the index where the key would have to be inserted to
// keep the order. In a run of equal items the hit may be any of them. For 10, 20, 30, 40 and key
// 25, lo and hi close in on 1 and 2, and the result is 2.
template <typename Compare>
std::uint32_t binarySearch(const cArray* array, Compare compare, bool* found) {
  if (found) *found = false;
  // Must come before count - 1 below, which would wrap for an empty array.
  if (!array->items || array->count == 0) return 0;
  std::uint32_t lo = 0, hi = array->count - 1;
  auto hit = [&](std::uint32_t index) {
    if (found) *found = true;
    return index;
  };
  // Stops at two neighbours, because with hi = lo + 1 the midpoint is lo again and lo = mid would
  // make no progress.
  while (hi - lo > 1) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    const int result = sign(compare(itemAt(array, mid)));
    if (result == 0) return hit(mid);
    // A positive result means the key sorts after the item, so the comparison must take the key
    // first and the item second.
    if (result > 0) lo = mid;
    else hi = mid;
  }
  const int atLo = sign(compare(itemAt(array, lo)));
  if (atLo == 0) return hit(lo);
  // The key sorts before the first item: lo only moves onto items that are smaller than the key,
  // so this is reached only with lo at 0.
  if (atLo < 0) return lo;
  if (hi == lo) return lo + 1;
  const int atHi = sign(compare(itemAt(array, hi)));
  if (atHi == 0) return hit(hi);
  // Past hi is possible only when hi is still the last item; the result then equals count, which
  // is not a readable index.
  return atHi < 0 ? hi : hi + 1;
}

// Widens a found index to the run of equal neighbours.
template <typename Equal>
std::uint32_t widenRun(const cArray* array, std::uint32_t index, Equal equal, std::uint32_t* runLength) {
  // Steps outward one item at a time from the hit, so the cost grows with the length of the run.
  std::uint32_t first = index, last = index;
  while (first > 0 && equal(itemAt(array, first - 1))) --first;
  while (last + 1 < array->count && equal(itemAt(array, last + 1))) ++last;
  if (runLength) *runLength = last - first + 1;
  return first;
}

// Gives the first index and the length of the run that matches the key. Without a match the length
// is 0 and the index is the insertion position.
template <typename Compare>
std::uint32_t findRun(const cArray* array, Compare compare, std::uint32_t* runLength) {
  bool found = false;
  const std::uint32_t index = binarySearch(array, compare, &found);
  if (!found) {
    if (runLength) *runLength = 0;
    return index;
  }
  return widenRun(array, index, [&](const std::uint8_t* item) { return compare(item) == 0; }, runLength);
}

std::int32_t readI32(const void* at) { return platform::bytes::loadI32le(at); }

int compareI32(std::int32_t a, std::int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

// The array must already be sorted by the same order that compare applies; nothing here checks it.
std::uint32_t cArray_BinarySearch(const cArray* array, cArrayCompare compare, const void* key, bool* found) {
  return binarySearch(array, [&](const void* item) { return compare(key, item); }, found);
}

std::uint32_t cArray_BinarySearchCtx(const cArray* array, cArrayCompareCtx compare, void* context, const void* key,
                                     bool* found) {
  return binarySearch(array, [&](const void* item) { return compare(context, key, item); }, found);
}

std::uint32_t cArray_FindRun(const cArray* array, cArrayCompare compare, const void* key, std::uint32_t* runLength) {
  return findRun(array, [&](const void* item) { return compare(key, item); }, runLength);
}

std::uint32_t cArray_FindEqualRunCtx(const cArray* array, cArrayCompareCtx compare, void* context, const void* key,
                                     std::uint32_t* runLength) {
  return findRun(array, [&](const void* item) { return compare(context, key, item); }, runLength);
}

// Expects items in ascending signed order of the field at byte 8. Items too short to hold that
// field give an empty run at index 0.
std::uint32_t cArray_FindEqualRun(const cArray* array, const void* key, std::uint32_t* runLength) {
  if (array->itemSize < 12) {  // the key field lies at bytes 8 to 11 of each item
    if (runLength) *runLength = 0;
    return 0;
  }
  // The key is a record of its own layout, with its value at byte 4, so at least 8 bytes must be
  // readable there.
  const std::int32_t value = readI32(static_cast<const std::uint8_t*>(key) + 4);
  return findRun(
      array, [&](const std::uint8_t* item) { return compareI32(value, readI32(item + 8)); }, runLength);
}

std::uint32_t cArray_FindFirstCtx(const cArray* array, cArrayCompareCtx compare, void* context, const void* key,
                                  bool* found) {
  bool hit = false;
  std::uint32_t index = cArray_BinarySearchCtx(array, compare, context, key, &hit);
  if (found) *found = hit;
  // The binary search may land inside a run of equal items; walking back reaches its first one.
  // Without a hit the index remains the insertion position.
  if (hit)
    while (index > 0 && compare(context, key, itemAt(array, index - 1)) == 0) --index;
  return index;
}

// Key and items both start with two signed 32-bit little-endian values. The second decides only
// when the first is equal, so (1, 9) sorts before (2, 0), and the array must be sorted that way.
std::uint32_t cArray_FindFirstPair(const cArray* array, const void* key, bool* found) {
  if (found) *found = false;
  if (array->itemSize < 8) return 0;
  const auto* keyBytes = static_cast<const std::uint8_t*>(key);
  const std::int32_t first = readI32(keyBytes), second = readI32(keyBytes + 4);
  auto compare = [&](const std::uint8_t* item) {
    const int byFirst = compareI32(first, readI32(item));
    return byFirst != 0 ? byFirst : compareI32(second, readI32(item + 4));
  };
  bool hit = false;
  std::uint32_t index = binarySearch(array, compare, &hit);
  if (found) *found = hit;
  if (hit)
    while (index > 0 && compare(itemAt(array, index - 1)) == 0) --index;
  return index;
}
