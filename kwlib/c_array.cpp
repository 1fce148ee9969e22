/*
 * Implements an untyped growable array: a block of items whose size is known only at run time,
 * with count, capacity and an ownership flag. Appends, inserts and assignments check the capacity
 * and go through arrayGrowTo when room is short. An array may instead borrow a fixed block, which
 * it neither grows nor frees. When an owning array cannot grow it is emptied, so a null result can
 * mean that the old items are gone as well. Growth may move the block, which ends the life of item
 * addresses handed out before.
 */
#include "kwlib/c_array.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kwlib/detail/array_ops.h"

namespace {

std::uint8_t* bytesOf(const cArray* array) { return static_cast<std::uint8_t*>(array->items); }

std::size_t byteCount(const cArray* array, std::uint64_t items) {
  return static_cast<std::size_t>(items * array->itemSize);
}

// Leaves the array empty after a failed growth, freeing what it owned so that
// nothing leaks.
void emptyAfterFailure(cArray* array) {
  if (array->owns) std::free(array->items);
  array->items = nullptr;
  array->count = 0;
  array->capacity = 0;
}

// Key byte i % 31 applies to byte i, so the key must hold 31 bytes. Running it twice with the same
// key restores the input.
void unscramble31(std::uint8_t* bytes, std::size_t n, const std::uint8_t* key31) {
  for (std::size_t i = 0; i < n; ++i) bytes[i] ^= key31[i % 31];
}

}  // namespace

namespace kwlib::detail {

bool arrayGrowTo(cArray* array, std::uint64_t newCapacity) {
  // A borrowed block is refused before anything changes, so its items and count survive the failed
  // growth.
  if (!array->owns) return false;
  // Both limits are tested in 64 bits, before the capacity is narrowed to 32 bits.
  if (newCapacity > 0xFFFFFFFFu || newCapacity * array->itemSize > kArrayMaxBytes) {
    emptyAfterFailure(array);
    return false;
  }
  ++array->reallocCount;  // wraps at 256 by its width
  // Realloc with a null block allocates, so the first growth needs no case of its own. The minimum
  // of 1 byte avoids a zero-size request, whose null result would look like a failure.
  void* block = std::realloc(array->items, std::max<std::size_t>(byteCount(array, newCapacity), 1));
  if (!block) {
    emptyAfterFailure(array);
    return false;
  }
  array->items = block;
  array->capacity = static_cast<std::uint32_t>(newCapacity);
  return true;
}

// Copies small items byte by byte, entering the switch at the size and falling through to byte 0:
// n = 3 copies bytes 2, 1 and 0. Larger sizes go to memmove.
void copyBytes(void* destination, const void* source, std::uint32_t n) {
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  switch (n) {
    case 4: to[3] = from[3]; [[fallthrough]];
    case 3: to[2] = from[2]; [[fallthrough]];
    case 2: to[1] = from[1]; [[fallthrough]];
    case 1: to[0] = from[0]; [[fallthrough]];
    case 0: return;
    default: std::memmove(to, from, n);
  }
}

// Appends one item and returns its address. Without a source the new item's bytes are left unset
// for the caller to fill.
void* arrayAddOne(cArray* array, const void* source, std::uint32_t* outIndex) {
  // Written before the growth, so the caller gets an index even when the append then fails.
  if (outIndex) *outIndex = array->count;
  if (array->count >= array->capacity) {
    // A step of 0 would leave no room for the new item; grow by one instead.
    const std::uint32_t step = std::max<std::uint32_t>(array->step, 1);
    if (!arrayGrowTo(array, std::uint64_t(array->capacity) + step)) return nullptr;
  }
  std::uint8_t* item = bytesOf(array) + byteCount(array, array->count);
  ++array->count;
  if (source) copyBytes(item, source, array->itemSize);
  return item;
}

// Appends n items in one step and returns the address of the first. With a null source the new
// items are counted but not initialised, so callers must write them. A source inside this same
// array is usable only if no growth is needed, since growth may move the block.
void* arrayAddMany(cArray* array, std::uint32_t n, const void* source, std::uint32_t* outIndex) {
  if (outIndex) *outIndex = array->count;
  const std::uint64_t needed = std::uint64_t(array->count) + n;
  if (needed > array->capacity) {
    // Adds the larger of n and step to the capacity, not to the count: capacity 8, step 4 and n 10
    // give 18.
    if (!arrayGrowTo(array, std::uint64_t(array->capacity) + std::max(n, array->step))) return nullptr;
  }
  // Stays null when n is 0 and nothing was ever allocated, so null alone does not prove a failure.
  std::uint8_t* first = bytesOf(array) ? bytesOf(array) + byteCount(array, array->count) : nullptr;
  array->count += n;
  if (source && n) std::memmove(first, source, byteCount(array, n));
  return first;
}

// Appends a text and its NUL to a byte array; outIndex receives the byte offset where it starts.
// Length 0 asks for the text to be measured.
char* arrayAddText(cArray* array, const char* text, std::uint32_t length, std::uint32_t* outIndex, bool pad) {
  if (array->itemSize != 1) return nullptr;
  if (!text) text = "";
  if (length == 0) length = static_cast<std::uint32_t>(std::strlen(text));
  std::uint64_t total = std::uint64_t(length) + 1;
  // With the NUL counted, 4 characters need 5 bytes and are rounded to 8; the final memset clears
  // the 4 bytes after the text.
  if (pad) total = (total + 3) & ~std::uint64_t(3);
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* copy = static_cast<char*>(arrayAddMany(array, static_cast<std::uint32_t>(total), nullptr, outIndex));
  if (!copy) return nullptr;
  std::memmove(copy, text, length);
  std::memset(copy + length, 0, static_cast<std::size_t>(total - length));
  return copy;
}

// Hands the whole block over without copying items. The source is reset so that only one array
// owns the block, and it then takes the given item size and step for its next use.
void arrayMove(cArray* destination, cArray* source, std::uint16_t itemSizeAfter, std::uint32_t stepAfter) {
  // Without this test, freeing the destination would destroy the items about to be moved.
  if (destination == source) return;
  cArray_Free(destination);
  *destination = *source;
  *source = cArray{};
  source->itemSize = itemSizeAfter;
  source->step = stepAfter;
}

// Sorts only the items from start on, with n cut to what exists: start 6 and n 10 in an array of 8
// sorts two items. Equal items may change their relative order.
void* arraySort(cArray* array, std::uint32_t start, std::uint32_t n, cArraySortCompare compare) {
  if (start < array->count && n > 0 && array->items) {
    n = std::min(n, array->count - start);
    std::qsort(bytesOf(array) + byteCount(array, start), n, array->itemSize, compare);
  }
  return array->items;
}

}  // namespace kwlib::detail

using namespace kwlib::detail;

// Overwrites the fields without freeing, so it is meant for an array that owns no block yet.
cArray* cArray_InitDefault(cArray* array) {
  *array = cArray{};
  return array;
}

cArray* cArray_InitBytes(cArray* array) { return cArray_InitDefault(array); }

// Like the default init, this frees nothing. For byte arrays the step is rounded up to a multiple
// of 4, so 10 becomes 12; other item sizes keep it unchanged.
void cArray_Init(cArray* array, std::uint16_t itemSize, std::uint32_t step) {
  *array = cArray{};
  array->itemSize = itemSize;
  // Byte arrays hold texts that are padded to whole 4-byte words.
  array->step = itemSize == 1 ? static_cast<std::uint32_t>((std::uint64_t(step) + 3) & ~std::uint64_t(3)) : step;
}

// Resets the array to an empty, owning one but keeps item size and step, so it can be used again
// at once. A borrowed block is only let go.
void cArray_Free(cArray* array) {
  if (array->owns) std::free(array->items);
  array->items = nullptr;
  array->count = 0;
  array->capacity = 0;
  array->reallocCount = 0;
  array->owns = 1;
}

void cArray_Destroy(cArray* array) { cArray_Free(array); }

// The caller keeps ownership and must keep the block alive while it is attached. Capacity equals
// count, so an append fails until items are removed.
void cArray_AttachFixed(cArray* array, void* block, std::uint32_t n) {
  cArray_Free(array);
  array->items = block;
  array->count = n;
  array->capacity = n;
  array->owns = 0;
  array->reallocCount = 0;
}

// Points the array at a range inside a loaded block, without a copy. With a key the range is
// decoded where it lies, so each range should be attached with its key only once.
void cArray_AttachView(cArray* array, void* base, const ArrayRef& descriptor, const std::uint8_t* key31) {
  cArray_AttachFixed(array, static_cast<std::uint8_t*>(base) + descriptor.offset, descriptor.count);
  if (key31 && base) unscramble31(bytesOf(array), byteCount(array, array->count), key31);
}

void cArray_AttachStored(cArray* array, const ArrayRef& ref, void* base, const std::uint8_t* key31) {
  cArray_AttachView(array, base, ref, key31);
}

void cArray_AttachStoredSized(cArray* array, const ArrayRefSized& ref, void* base) {
  // Only the low 16 bits carry the item size. It is set here because attaching leaves itemSize
  // alone.
  array->itemSize = static_cast<std::uint16_t>(ref.itemSize & 0xFFFF);
  cArray_AttachView(array, base, ArrayRef{ref.offset, ref.count}, nullptr);
}

// Ensures room for n more items but leaves the count unchanged: the caller writes at the returned
// end and raises the count itself.
void* cArray_Reserve(cArray* array, std::uint32_t n, std::uint32_t* outIndex) {
  if (outIndex) *outIndex = array->count;
  if (std::uint64_t(array->count) + n > array->capacity) {
    if (!arrayGrowTo(array, std::uint64_t(array->capacity) + std::max(n, array->step))) return nullptr;
  }
  return cArray_GetEnd(array);
}

// Opens a gap of n items at index and fills it from source or with zeros. An index equal to count
// appends; anything beyond is refused.
void* cArray_InsertN(cArray* array, std::uint32_t index, std::uint32_t n, const void* source) {
  if (index > array->count) return nullptr;
  const std::uint64_t needed = std::uint64_t(array->count) + n;
  // With count 3, capacity 4 and n 1, an owning array grows, while a borrowed block may be filled
  // to its last item.
  if (array->owns ? needed >= array->capacity : needed > array->capacity) {
    // Grows one item earlier than strictly needed, as the stored layouts expect.
    if (!arrayGrowTo(array, std::uint64_t(array->count) + std::max(n, array->step))) return nullptr;
  }
  std::uint8_t* at = bytesOf(array) + byteCount(array, index);
  // The tail has to move before the gap is written, and memmove is needed because old and new
  // places can overlap.
  std::memmove(at + byteCount(array, n), at, byteCount(array, array->count - index));
  if (source) std::memmove(at, source, byteCount(array, n));
  else std::memset(at, 0, byteCount(array, n));
  array->count += n;
  return at;
}

void* cArray_InsertAt(cArray* array, std::uint32_t index, const void* source) {
  return cArray_InsertN(array, index, 1, source);
}

// Writes an item at any index up to the limit, extending the array when needed. A null source
// leaves the item's present bytes for the caller to change.
void* cArray_SetAt(cArray* array, std::uint32_t index, const void* source) {
  if (index > kArraySetAtMaxIndex) return nullptr;
  if (index >= array->capacity) {
    const std::uint32_t oldCapacity = array->capacity;
    // Grows to just past the index plus the step: index 10 with step 4 gives capacity 14. The
    // memset below clears the newly added capacity.
    if (!arrayGrowTo(array, std::uint64_t(index) + std::max<std::uint32_t>(array->step, 1))) return nullptr;
    std::memset(bytesOf(array) + byteCount(array, oldCapacity), 0, byteCount(array, array->capacity - oldCapacity));
  }
  // The count reaches up to the written index, so writing index 10 into an array of 3 makes 11
  // items.
  if (index >= array->count) array->count = index + 1;
  std::uint8_t* item = bytesOf(array) + byteCount(array, index);
  if (source) copyBytes(item, source, array->itemSize);
  return item;
}

// Appends UTF-16 text with its NUL. Sizes and outIndex are in units of 2 bytes, which is why the
// copy and the fill multiply by 2.
char16_t* cArray_SetWideText(cArray* array, std::uint32_t length, std::uint32_t* outIndex, const char16_t* text,
                             bool pad) {
  if (array->itemSize != 2) return nullptr;
  if (!text) text = u"";
  if (length == 0) length = std::char_traits<char16_t>::length(text);
  std::uint64_t total = std::uint64_t(length) + 1;
  // An even length plus the NUL is odd; one more unit ends on a 4-byte word.
  if (pad && length % 2 == 0) ++total;
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* copy = static_cast<char16_t*>(arrayAddMany(array, static_cast<std::uint32_t>(total), nullptr, outIndex));
  if (!copy) return nullptr;
  std::memmove(copy, text, std::size_t(length) * 2);
  std::memset(copy + length, 0, static_cast<std::size_t>(total - length) * 2);
  return copy;
}

// Appends units without a terminator. A null text changes nothing, and the result is the start of
// the whole array.
void* cArray_CatWStr(cArray* array, const char16_t* text, std::uint32_t length) {
  if (array->itemSize != 2) return nullptr;
  if (!text) return array->items;
  if (length == 0) length = std::char_traits<char16_t>::length(text);
  if (length && !arrayAddMany(array, length, text, nullptr)) return nullptr;
  return array->items;
}

// Adds the characters without their NUL, so repeated calls build one run of text that still needs
// a terminator.
void* cArray_CatStr(cArray* array, const char* text) {
  if (array->itemSize != 1) return nullptr;
  if (!text) return array->items;
  const auto length = static_cast<std::uint32_t>(std::strlen(text));
  if (length && !arrayAddMany(array, length, text, nullptr)) return nullptr;
  return array->items;
}

// Replaces the last stored byte, normally the old NUL, with the formatted text and a new NUL.
// Arguments must not point into this array, because growth can move the block between measuring
// and writing.
void* cArray_AppendFormat(cArray* array, const char* format, ...) {
  if (array->itemSize != 1) return nullptr;
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    return nullptr;
  }
  if (array->count > 0) --array->count;  // the previous terminator, whatever it holds
  auto* text = static_cast<char*>(arrayAddMany(array, static_cast<std::uint32_t>(length) + 1, nullptr, nullptr));
  if (text) std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, args);
  va_end(args);
  return text ? array->items : nullptr;
}

// The byte total is computed in 64 bits: 0x40000000 items of 4 bytes would wrap to 0 in 32 bits,
// but are refused here.
void* cArray_AppendBytesOf(cArray* bytes, const cArray* other) {
  if (bytes->itemSize != 1) return nullptr;
  const std::uint64_t n = std::uint64_t(other->count) * other->itemSize;
  if (n > 0xFFFFFFFFu) return nullptr;
  return arrayAddMany(bytes, static_cast<std::uint32_t>(n), other->items, nullptr);
}

void* cArray_AppendRangeBytes(const cArray* source, std::uint32_t index, std::uint32_t n, cArray* bytes) {
  if (bytes->itemSize != 1) return nullptr;
  const std::uint64_t total = std::uint64_t(n) * source->itemSize;
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* out = static_cast<std::uint8_t*>(arrayAddMany(bytes, static_cast<std::uint32_t>(total), nullptr, nullptr));
  if (!out) return nullptr;
  if (index < source->count) {
    // Only items that exist are copied; the rest of the new room stays as it is.
    const std::uint32_t available = std::min(n, source->count - index);
    std::memmove(out, bytesOf(source) + byteCount(source, index), byteCount(source, available));
  }
  return out;
}

// Stores an array's items in a byte pool and reports where they lie, in the form
// cArray_AttachStored reads back. The same key must be given on both sides.
bool cArray_AppendBlock(cArray* source, const std::uint8_t* key31, cArray* bytes, ArrayRef* outRef) {
  if (bytes->itemSize != 1) return false;
  const std::uint64_t length = std::uint64_t(source->count) * source->itemSize;
  const std::uint64_t padded = (length + 3) & ~std::uint64_t(3);
  if (padded > 0xFFFFFFFFu) return false;
  if (outRef) *outRef = ArrayRef{bytes->count, source->count};
  if (key31 && source->items) unscramble31(bytesOf(source), static_cast<std::size_t>(length), key31);
  auto* out = static_cast<std::uint8_t*>(arrayAddMany(bytes, static_cast<std::uint32_t>(padded), nullptr, nullptr));
  // Tests padded too, because storing an empty array into a pool without storage yields null and
  // still succeeds.
  if (!out && padded) return false;
  if (length) std::memmove(out, source->items, static_cast<std::size_t>(length));
  if (padded > length) std::memset(out + length, 0, static_cast<std::size_t>(padded - length));
  return true;
}

// Replaces the contents with n items. A larger n grows the block to exactly n, without the step.
// The source must lie outside this array, since emptying or growing it can release the old block.
void* cArray_Assign(cArray* array, std::uint32_t n, const void* source) {
  cArray_Empty(array);
  if (n > array->capacity) {
    if (!array->owns || !arrayGrowTo(array, n)) {
      array->count = 0;
      return nullptr;
    }
  }
  array->count = n;
  if (source && n) std::memmove(array->items, source, byteCount(array, n));
  return array->items;
}

// Every byte becomes 0xFF, so a 4-byte signed item reads as -1.
void* cArray_AssignFilled(cArray* array, std::uint32_t n) {
  void* items = cArray_Assign(array, n, nullptr);
  if (items) std::memset(items, 0xFF, byteCount(array, n));
  return items;
}

bool cArray_WriteAt(cArray* array, std::uint32_t index, std::uint32_t n, const void* source) {
  // The sum is taken in 64 bits so that a large index plus n cannot wrap into range. Either the
  // whole range fits or nothing is written.
  if (std::uint64_t(index) + n > array->count) return false;
  if (source && n) std::memmove(bytesOf(array) + byteCount(array, index), source, byteCount(array, n));
  return true;
}

// The destination gets its own block with capacity equal to the count, plus the source's item size
// and step. What it held before is released first.
bool cArray_CopyTo(const cArray* source, cArray* destination) {
  if (source == destination) return true;
  cArray_Free(destination);
  destination->itemSize = source->itemSize;
  destination->step = source->step;
  // Returns early because assigning 0 items to a freed array gives a null pointer, which the last
  // line would read as a failure.
  if (source->count == 0) return true;
  return cArray_Assign(destination, source->count, source->items) != nullptr;
}

// An empty array reports null even when it still has storage.
void* cArray_GetData(const cArray* array, std::uint32_t* outCount) {
  if (outCount) *outCount = array->count;
  return array->count ? array->items : nullptr;
}

// Returns the address inside the array and, when asked, also copies the item; copyOut must have
// room for itemSize bytes.
void* cArray_GetAt(const cArray* array, std::uint32_t index, void* copyOut) {
  if (index >= array->count) return nullptr;
  std::uint8_t* item = bytesOf(array) + byteCount(array, index);
  if (copyOut) copyBytes(copyOut, item, array->itemSize);
  return item;
}

void* cArray_GetEnd(const cArray* array) {
  return array->items ? bytesOf(array) + byteCount(array, array->count) : nullptr;
}

void* cArray_GetLast(const cArray* array, std::int32_t* outIndex) {
  if (array->count == 0) {
    if (outIndex) *outIndex = -1;
    return nullptr;
  }
  if (outIndex) *outIndex = static_cast<std::int32_t>(array->count - 1);
  return bytesOf(array) + byteCount(array, array->count - 1);
}

void* cArray_Fill(cArray* array, std::uint8_t value) {
  if (array->count == 0) return nullptr;
  std::memset(array->items, value, byteCount(array, array->count));
  return array->items;
}

void* cArray_FillBytes(cArray* array, std::uint8_t value) { return cArray_Fill(array, value); }

// Can only shorten: a negative n empties the array and an n above the count changes nothing. The
// storage is kept for later appends.
void* cArray_Truncate(cArray* array, std::int32_t n) {
  if (n < 0) array->count = 0;
  else if (static_cast<std::uint32_t>(n) < array->count) array->count = static_cast<std::uint32_t>(n);
  return array->items;
}

void* cArray_DropLast(cArray* array, std::int32_t n) {
  // Signed 64-bit arithmetic lets the result go below zero: dropping 7 of 5 items gives -2, which
  // is passed on as -1 and empties the array.
  const std::int64_t left = std::int64_t(array->count) - n;
  return cArray_Truncate(array, left < 0 ? -1 : static_cast<std::int32_t>(std::min<std::int64_t>(left, INT32_MAX)));
}

void* cArray_Pop(cArray* array) {
  if (array->count > 0) --array->count;
  return array->items;
}

void* cArray_RemoveRange(cArray* array, std::uint32_t index, std::uint32_t n) {
  if (index >= array->count || n == 0) return array->items;
  // Cutting n first keeps the tail length below from wrapping. With 10 items, index 7 and n 5, n
  // becomes 3 and no tail is left to move.
  n = std::min(n, array->count - index);
  std::uint8_t* at = bytesOf(array) + byteCount(array, index);
  std::memmove(at, at + byteCount(array, n), byteCount(array, array->count - index - n));
  array->count -= n;
  return array->items;
}

void cArray_Empty(cArray* array) {
  // A block that was grown after its first allocation is exchanged once for an
  // unfragmented block of the same size; a block that only ever had its first
  // allocation is simply reused.
  if (array->reallocCount >= 2 && array->owns && array->items) {
    std::free(array->items);
    array->items = std::malloc(std::max<std::size_t>(byteCount(array, array->capacity), 1));
    // If the exchange fails the array is merely without storage; the next append allocates again.
    if (!array->items) array->capacity = 0;
    array->reallocCount = 0;
  }
  array->count = 0;
}

// Shrinks an owned block to the items in use. Item addresses taken earlier may no longer hold, and
// the next append has to grow again.
void cArray_FreeExtra(cArray* array) {
  if (!array->owns || !array->items || array->count == array->capacity) return;
  // Handled apart because a realloc to size 0 does not behave alike everywhere.
  if (array->count == 0) {
    std::free(array->items);
    array->items = nullptr;
    array->capacity = 0;
    return;
  }
  void* block = std::realloc(array->items, byteCount(array, array->count));
  // A failed shrink is treated like a failed growth: the items are given up and the array ends
  // empty.
  if (!block) {
    std::free(array->items);
    array->items = nullptr;
    array->count = 0;
    array->capacity = 0;
    return;
  }
  array->items = block;
  array->capacity = array->count;
}

void cArray_Compact(cArray* array) { cArray_FreeExtra(array); }

namespace {

// Rearranges the bytes of an array through a temporary block: planes when
// toPlanes, items otherwise.
bool rearrangePlanes(cArray* array, cArray* scratch, bool toPlanes) {
  const std::size_t width = array->itemSize;
  const std::size_t n = array->count;
  if (width <= 1 || n == 0) return true;
  const std::size_t total = width * n;
  std::uint8_t* temp = nullptr;
  // With a scratch array its storage is reused between calls; without one a temporary block is
  // allocated and freed here. The scratch array ends empty with an item size of 1.
  if (scratch) {
    cArray_Empty(scratch);
    scratch->itemSize = 1;
    temp = static_cast<std::uint8_t*>(arrayAddMany(scratch, static_cast<std::uint32_t>(total), nullptr, nullptr));
  } else {
    temp = static_cast<std::uint8_t*>(std::malloc(total));
  }
  if (!temp) return false;
  std::uint8_t* bytes = bytesOf(array);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < width; ++j) {
      // With 3 items of 4 bytes, byte 2 of item 1 moves from position 6 to 2 * 3 + 1 = 7. Going
      // back swaps the two index formulas.
      if (toPlanes) temp[j * n + i] = bytes[i * width + j];
      else temp[i * width + j] = bytes[j * n + i];
    }
  std::memcpy(bytes, temp, total);
  if (scratch) cArray_Empty(scratch);
  else std::free(temp);
  return true;
}

}  // namespace

// Only the order of the bytes changes, not count or item size, so the array must be converted back
// before its items are read again.
bool cArray_ToBytePlanes(cArray* array, cArray* scratch) { return rearrangePlanes(array, scratch, true); }
bool cArray_FromBytePlanes(cArray* array, cArray* scratch) { return rearrangePlanes(array, scratch, false); }
