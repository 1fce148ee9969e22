// Growth, trimming and item access of the growable array.

#include "kwlib/array/c_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kwlib/array/array_ops.h"

namespace {

// Leaves the array empty after a failed growth, freeing what it owned so that
// nothing leaks.
void emptyAfterFailure(cArray* array) {
  if (array->owns) std::free(array->items);
  array->items = nullptr;
  array->count = 0;
  array->capacity = 0;
}

}  // namespace

namespace kwlib::detail {

// A view is refused and left as it was, whereas the other failures empty the array.
bool arrayGrowTo(cArray* array, std::uint64_t newCapacity) {
  if (!array->owns) return false;
  // The first test keeps the product within 48 bits, so it cannot wrap. With 4-byte items,
  // 0x3FFFFFFF items still pass and 0x40000000 do not.
  if (newCapacity > 0xFFFFFFFFu || newCapacity * array->itemSize > kArrayMaxBytes) {
    emptyAfterFailure(array);
    return false;
  }
  // The first allocation counts too, so cArray_Empty sees 1 for a block that has not been regrown.
  ++array->reallocCount;  // wraps at 256 by its width
  // A null block makes this a plain allocation. At least one byte is asked for, because a size of
  // 0 may free the block and return null, which would look like a failure.
  void* block = std::realloc(array->items, std::max<std::size_t>(arrayByteCount(array, newCapacity), 1));
  if (!block) {
    emptyAfterFailure(array);
    return false;
  }
  array->items = block;
  array->capacity = static_cast<std::uint32_t>(newCapacity);
  return true;
}

void copyBytes(void* destination, const void* source, std::uint32_t n) {
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  // Enters at the case for n and falls through to byte 0, so n = 3 copies bytes 2, 1 and 0.
  switch (n) {
    case 4: to[3] = from[3]; [[fallthrough]];
    case 3: to[2] = from[2]; [[fallthrough]];
    case 2: to[1] = from[1]; [[fallthrough]];
    case 1: to[0] = from[0]; [[fallthrough]];
    case 0: return;
    default: std::memmove(to, from, n);
  }
}

// The source must lie outside this array's block, since growth may release that block before the
// copy. With a null source the item is left for the caller to fill.
void* arrayAddOne(cArray* array, const void* source, std::uint32_t* outIndex) {
  if (outIndex) *outIndex = array->count;
  if (array->count >= array->capacity) {
    // A step of 0 would leave no room for the new item; grow by one instead.
    const std::uint32_t step = std::max<std::uint32_t>(array->step, 1);
    if (!arrayGrowTo(array, std::uint64_t(array->capacity) + step)) return nullptr;
  }
  std::uint8_t* item = arrayBytes(array) + arrayByteCount(array, array->count);
  ++array->count;
  if (source) copyBytes(item, source, array->itemSize);
  return item;
}

void* arrayAddMany(cArray* array, std::uint32_t n, const void* source, std::uint32_t* outIndex) {
  if (outIndex) *outIndex = array->count;
  const std::uint64_t needed = std::uint64_t(array->count) + n;
  if (needed > array->capacity) {
    // Adding the larger of n and step is enough because count does not exceed capacity. With count
    // 10, capacity 12, step 8 and n = 5, the new capacity is 20.
    if (!arrayGrowTo(array, std::uint64_t(array->capacity) + std::max(n, array->step))) return nullptr;
  }
  // There may be no block yet when n is 0; the result is then null although nothing failed.
  std::uint8_t* first = arrayBytes(array) ? arrayBytes(array) + arrayByteCount(array, array->count) : nullptr;
  array->count += n;
  if (source && n) std::memmove(first, source, arrayByteCount(array, n));
  return first;
}


void arrayMove(cArray* destination, cArray* source, std::uint16_t itemSizeAfter, std::uint32_t stepAfter) {
  // A move onto itself would otherwise free the items it is meant to keep.
  if (destination == source) return;
  cArray_Free(destination);
  *destination = *source;
  *source = cArray{};
  // The source was reset after its record was copied, so the block has one owner and the source
  // can be filled again.
  source->itemSize = itemSizeAfter;
  source->step = stepAfter;
}

void* arraySort(cArray* array, std::uint32_t start, std::uint32_t n, cArraySortCompare compare) {
  if (start < array->count && n > 0 && array->items) {
    // The start lies below the count, so the difference cannot wrap. With count 10, start 7 and n
    // = 5, three items are sorted; equal items may end up in any order.
    n = std::min(n, array->count - start);
    std::qsort(arrayBytes(array) + arrayByteCount(array, start), n, array->itemSize, compare);
  }
  return array->items;
}

}  // namespace kwlib::detail

using namespace kwlib::detail;

cArray* cArray_InitDefault(cArray* array) {
  *array = cArray{};
  return array;
}

cArray* cArray_InitBytes(cArray* array) { return cArray_InitDefault(array); }

// Overwrites the record without freeing anything, so an array that still owns a block must go
// through cArray_Free first. A byte array's step of 5 becomes 8.
void cArray_Init(cArray* array, std::uint16_t itemSize, std::uint32_t step) {
  *array = cArray{};
  array->itemSize = itemSize;
  // Byte arrays hold texts that are padded to whole 4-byte words.
  array->step = itemSize == 1 ? static_cast<std::uint32_t>((std::uint64_t(step) + 3) & ~std::uint64_t(3)) : step;
}

void cArray_Free(cArray* array) {
  if (array->owns) std::free(array->items);
  array->items = nullptr;
  array->count = 0;
  array->capacity = 0;
  array->reallocCount = 0;
  // A former view becomes an owner here, so the record can grow a block of its own afterwards. The
  // viewed storage is not touched.
  array->owns = 1;
}

void cArray_Destroy(cArray* array) { cArray_Free(array); }

// The count stays as it is, so the caller has to raise it after filling the room. The returned
// address holds until the block is next replaced.
void* cArray_Reserve(cArray* array, std::uint32_t n, std::uint32_t* outIndex) {
  if (outIndex) *outIndex = array->count;
  if (std::uint64_t(array->count) + n > array->capacity) {
    if (!arrayGrowTo(array, std::uint64_t(array->capacity) + std::max(n, array->step))) return nullptr;
  }
  return cArray_GetEnd(array);
}

void* cArray_InsertN(cArray* array, std::uint32_t index, std::uint32_t n, const void* source) {
  if (index > array->count) return nullptr;
  const std::uint64_t needed = std::uint64_t(array->count) + n;
  // An owner with count 7 and capacity 8 already grows for one more item, while a view may be
  // filled to its last slot.
  if (array->owns ? needed >= array->capacity : needed > array->capacity) {
    // Grows one item earlier than strictly needed, as the stored layouts expect.
    if (!arrayGrowTo(array, std::uint64_t(array->count) + std::max(n, array->step))) return nullptr;
  }
  std::uint8_t* at = arrayBytes(array) + arrayByteCount(array, index);
  // Opens the gap before anything is written into it, using the old count for the tail. Inserting
  // 2 items at index 1 of 4 moves three items up to index 3.
  std::memmove(at + arrayByteCount(array, n), at, arrayByteCount(array, array->count - index));
  if (source) std::memmove(at, source, arrayByteCount(array, n));
  else std::memset(at, 0, arrayByteCount(array, n));
  array->count += n;
  return at;
}

void* cArray_InsertAt(cArray* array, std::uint32_t index, const void* source) {
  return cArray_InsertN(array, index, 1, source);
}

void* cArray_SetAt(cArray* array, std::uint32_t index, const void* source) {
  if (index > kArraySetAtMaxIndex) return nullptr;
  if (index >= array->capacity) {
    const std::uint32_t oldCapacity = array->capacity;
    // With index 10, capacity 4 and step 8, the capacity becomes 18, slots 4 to 17 are zeroed and
    // the count becomes 11.
    if (!arrayGrowTo(array, std::uint64_t(index) + std::max<std::uint32_t>(array->step, 1))) return nullptr;
    std::memset(arrayBytes(array) + arrayByteCount(array, oldCapacity), 0, arrayByteCount(array, array->capacity - oldCapacity));
  }
  if (index >= array->count) array->count = index + 1;
  std::uint8_t* item = arrayBytes(array) + arrayByteCount(array, index);
  if (source) copyBytes(item, source, array->itemSize);
  return item;
}

void* cArray_Assign(cArray* array, std::uint32_t n, const void* source) {
  // May replace the block, so the source must not point into this array.
  cArray_Empty(array);
  if (n > array->capacity) {
    // Grows to exactly n items, without the step. A view can take new items up to its capacity,
    // and they are written into the storage it views.
    if (!array->owns || !arrayGrowTo(array, n)) {
      array->count = 0;
      return nullptr;
    }
  }
  array->count = n;
  if (source && n) std::memmove(array->items, source, arrayByteCount(array, n));
  return array->items;
}

void* cArray_AssignFilled(cArray* array, std::uint32_t n) {
  void* items = cArray_Assign(array, n, nullptr);
  // Setting all bits makes signed integer fields read as -1.
  if (items) std::memset(items, 0xFF, arrayByteCount(array, n));
  return items;
}

bool cArray_WriteAt(cArray* array, std::uint32_t index, std::uint32_t n, const void* source) {
  // The sum is formed in 64 bits so that a large index cannot wrap past the test.
  if (std::uint64_t(index) + n > array->count) return false;
  if (source && n) std::memmove(arrayBytes(array) + arrayByteCount(array, index), source, arrayByteCount(array, n));
  return true;
}

bool cArray_CopyTo(const cArray* source, cArray* destination) {
  if (source == destination) return true;
  // Also turns a destination that was a view into an owner, so the copy does not write into viewed
  // storage.
  cArray_Free(destination);
  destination->itemSize = source->itemSize;
  destination->step = source->step;
  // Assigning zero items to an array without a block returns null, which the last line would take
  // for a failure.
  if (source->count == 0) return true;
  return cArray_Assign(destination, source->count, source->items) != nullptr;
}

void* cArray_GetData(const cArray* array, std::uint32_t* outCount) {
  if (outCount) *outCount = array->count;
  // An empty array gives null even when it still holds a block.
  return array->count ? array->items : nullptr;
}

void* cArray_GetAt(const cArray* array, std::uint32_t index, void* copyOut) {
  if (index >= array->count) return nullptr;
  std::uint8_t* item = arrayBytes(array) + arrayByteCount(array, index);
  if (copyOut) copyBytes(copyOut, item, array->itemSize);
  return item;
}

void* cArray_GetEnd(const cArray* array) {
  return array->items ? arrayBytes(array) + arrayByteCount(array, array->count) : nullptr;
}

void* cArray_GetLast(const cArray* array, std::int32_t* outIndex) {
  if (array->count == 0) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  if (outIndex) *outIndex = static_cast<std::int32_t>(array->count - 1);
  return arrayBytes(array) + arrayByteCount(array, array->count - 1);
}

void* cArray_Fill(cArray* array, std::uint8_t value) {
  if (array->count == 0) return nullptr;
  // The value goes into every byte, so filling 4-byte items with 1 gives 0x01010101 in each.
  std::memset(array->items, value, arrayByteCount(array, array->count));
  return array->items;
}

void* cArray_FillBytes(cArray* array, std::uint8_t value) { return cArray_Fill(array, value); }

// Can shorten but not lengthen: a negative n empties the array, and an n at or above the count
// changes nothing. The block and its capacity stay.
void* cArray_Truncate(cArray* array, std::int32_t n) {
  if (n < 0) array->count = 0;
  else if (static_cast<std::uint32_t>(n) < array->count) array->count = static_cast<std::uint32_t>(n);
  return array->items;
}

void* cArray_DropLast(cArray* array, std::int32_t n) {
  // Dropping 5 of 3 items gives -2, which is passed on as -1 and empties the array.
  const std::int64_t left = std::int64_t(array->count) - n;
  return cArray_Truncate(array, left < 0 ? -1 : static_cast<std::int32_t>(std::min<std::int64_t>(left, INT32_MAX)));
}

void* cArray_Pop(cArray* array) {
  if (array->count > 0) --array->count;
  return array->items;
}

void* cArray_RemoveRange(cArray* array, std::uint32_t index, std::uint32_t n) {
  if (index >= array->count || n == 0) return array->items;
  n = std::min(n, array->count - index);
  std::uint8_t* at = arrayBytes(array) + arrayByteCount(array, index);
  // Closes the gap and keeps the order. Removing 3 items at index 2 from 10 moves the last five
  // down from index 5.
  std::memmove(at, at + arrayByteCount(array, n), arrayByteCount(array, array->count - index - n));
  array->count -= n;
  return array->items;
}

void cArray_Empty(cArray* array) {
  // A block that was grown after its first allocation is exchanged once for an
  // unfragmented block of the same size; a block that only ever had its first
  // allocation is simply reused.
  if (array->reallocCount >= 2 && array->owns && array->items) {
    std::free(array->items);
    array->items = std::malloc(std::max<std::size_t>(arrayByteCount(array, array->capacity), 1));
    // Failure is not reported here; with capacity 0 the next addition has to allocate again.
    if (!array->items) array->capacity = 0;
    array->reallocCount = 0;
  }
  array->count = 0;
}

void cArray_FreeExtra(cArray* array) {
  if (!array->owns || !array->items || array->count == array->capacity) return;
  // Handled apart because resizing a block to 0 bytes has no dependable result.
  if (array->count == 0) {
    std::free(array->items);
    array->items = nullptr;
    array->capacity = 0;
    return;
  }
  void* block = std::realloc(array->items, arrayByteCount(array, array->count));
  // A failed shrink empties the array, as a failed growth does. There is no return value, so a
  // caller can tell by the count alone.
  if (!block) {
    std::free(array->items);
    array->items = nullptr;
    array->count = 0;
    array->capacity = 0;
    return;
  }
  array->items = block;
  // No spare room is left, so the next append has to grow the block again.
  array->capacity = array->count;
}

void cArray_Compact(cArray* array) { cArray_FreeExtra(array); }
