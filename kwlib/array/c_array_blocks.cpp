// Arrays and stored blocks: views on loaded blocks, blocks appended to a byte
// array as they are stored, and the byte-plane form that packs better.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kwlib/array/array_ops.h"
#include "kwlib/array/c_array.h"

using namespace kwlib::detail;

namespace {

// XORs the block with a 31-byte key that repeats, so byte 31 meets key byte 0 again. XOR undoes
// itself: the same call scrambles plain bytes and restores scrambled ones.
void unscramble31(std::uint8_t* bytes, std::size_t n, const std::uint8_t* key31) {
  for (std::size_t i = 0; i < n; ++i) bytes[i] ^= key31[i % 31];
}

}  // namespace

// Releases what the array held, then borrows the caller's block. With owns at 0 the array neither
// frees nor grows it. n counts items, so itemSize must already match the block.
void cArray_AttachFixed(cArray* array, void* block, std::uint32_t n) {
  cArray_Free(array);
  array->items = block;
  array->count = n;
  array->capacity = n;
  array->owns = 0;
  array->reallocCount = 0;
}

void cArray_AttachView(cArray* array, void* base, const ArrayRef& descriptor, const std::uint8_t* key31) {
  cArray_AttachFixed(array, static_cast<std::uint8_t*>(base) + descriptor.offset, descriptor.count);
  // The XOR rewrites the loaded block itself, so viewing the same range with the key a second time
  // would scramble it again.
  if (key31 && base) unscramble31(arrayBytes(array), arrayByteCount(array, array->count), key31);
}

void cArray_AttachStored(cArray* array, const ArrayRef& ref, void* base, const std::uint8_t* key31) {
  cArray_AttachView(array, base, ref, key31);
}

void cArray_AttachStoredSized(cArray* array, const ArrayRefSized& ref, void* base) {
  array->itemSize = static_cast<std::uint16_t>(ref.itemSize & 0xFFFF);
  cArray_AttachView(array, base, ArrayRef{ref.offset, ref.count}, nullptr);
}


void* cArray_AppendBytesOf(cArray* bytes, const cArray* other) {
  if (bytes->itemSize != 1) return nullptr;
  const std::uint64_t n = std::uint64_t(other->count) * other->itemSize;
  if (n > 0xFFFFFFFFu) return nullptr;
  return arrayAddMany(bytes, static_cast<std::uint32_t>(n), other->items, nullptr);
}

// Makes room for all n items even when the source has fewer: with 10 items, index 8 and n 5, five
// items of room are added and two are copied.
void* cArray_AppendRangeBytes(const cArray* source, std::uint32_t index, std::uint32_t n, cArray* bytes) {
  if (bytes->itemSize != 1) return nullptr;
  const std::uint64_t total = std::uint64_t(n) * source->itemSize;
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* out = static_cast<std::uint8_t*>(arrayAddMany(bytes, static_cast<std::uint32_t>(total), nullptr, nullptr));
  if (!out) return nullptr;
  if (index < source->count) {
    // Only items that exist are copied; the rest of the new room stays as it is.
    const std::uint32_t available = std::min(n, source->count - index);
    std::memmove(out, arrayBytes(source) + arrayByteCount(source, index), arrayByteCount(source, available));
  }
  return out;
}

bool cArray_AppendBlock(cArray* source, const std::uint8_t* key31, cArray* bytes, ArrayRef* outRef) {
  if (bytes->itemSize != 1) return false;
  const std::uint64_t length = std::uint64_t(source->count) * source->itemSize;
  // Rounds up to a multiple of 4: three 2-byte items give 6 bytes, padded to 8, and the last two
  // are zeroed below.
  const std::uint64_t padded = (length + 3) & ~std::uint64_t(3);
  if (padded > 0xFFFFFFFFu) return false;
  // The offset is the byte count before the append, so it has to be read before arrayAddMany
  // raises it. The count stays in items and leaves out the padding.
  if (outRef) *outRef = ArrayRef{bytes->count, source->count};
  // Works in place, so the source array itself holds the XORed bytes afterwards.
  if (key31 && source->items) unscramble31(arrayBytes(source), static_cast<std::size_t>(length), key31);
  auto* out = static_cast<std::uint8_t*>(arrayAddMany(bytes, static_cast<std::uint32_t>(padded), nullptr, nullptr));
  // Appending nothing to an array without storage also yields null, so null is a failure only when
  // room was asked for.
  if (!out && padded) return false;
  if (length) std::memmove(out, source->items, static_cast<std::size_t>(length));
  if (padded > length) std::memset(out + length, 0, static_cast<std::size_t>(padded - length));
  return true;
}


namespace {

// Rearranges the bytes of an array through a temporary block: planes when
// toPlanes, items otherwise.
bool rearrangePlanes(cArray* array, cArray* scratch, bool toPlanes) {
  const std::size_t width = array->itemSize;
  const std::size_t n = array->count;
  // Items of one byte are already a single plane, and an empty array has nothing to move.
  if (width <= 1 || n == 0) return true;
  const std::size_t total = width * n;
  std::uint8_t* temp = nullptr;
  // The scratch array is emptied and turned into a byte array, so it must not be the array being
  // rearranged. Its storage can then serve several calls.
  if (scratch) {
    cArray_Empty(scratch);
    scratch->itemSize = 1;
    temp = static_cast<std::uint8_t*>(arrayAddMany(scratch, static_cast<std::uint32_t>(total), nullptr, nullptr));
  } else {
    temp = static_cast<std::uint8_t*>(std::malloc(total));
  }
  if (!temp) return false;
  std::uint8_t* bytes = arrayBytes(array);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < width; ++j) {
      // Byte j of item i goes to plane j, position i. Three 2-byte items a0 a1 b0 b1 c0 c1 become
      // a0 b0 c0 a1 b1 c1; the other branch reverses this.
      if (toPlanes) temp[j * n + i] = bytes[i * width + j];
      else temp[i * width + j] = bytes[j * n + i];
    }
  std::memcpy(bytes, temp, total);
  if (scratch) cArray_Empty(scratch);
  else std::free(temp);
  return true;
}

}  // namespace

bool cArray_ToBytePlanes(cArray* array, cArray* scratch) { return rearrangePlanes(array, scratch, true); }
bool cArray_FromBytePlanes(cArray* array, cArray* scratch) { return rearrangePlanes(array, scratch, false); }
