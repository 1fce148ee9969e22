/*
 * Loads and stores array blocks at the positions given by their references, through a KwStream.
 * Loads check the stored extent against the stream size before seeking and reading.
 */
#include "kwlib/stream/array_stream.h"

#include "kwlib/array/array_ops.h"

namespace {

// The stored extent lies inside the stream (when the stream knows its size).
bool extentFits(KwStream* stream, std::uint32_t offset, std::uint64_t bytes) {
  // A stream that cannot tell its size passes here; a short read then has to catch a bad extent.
  const std::uint32_t size = stream->GetSize();
  return size == kStreamFailure || std::uint64_t(offset) + bytes <= size;
}

bool readBytes(KwStream* stream, void* buffer, std::uint64_t bytes) {
  if (bytes > 0x7FFFFFFFu) return false;
  return KwStream_ReadExact(stream, buffer, static_cast<std::uint32_t>(bytes));
}

}  // namespace

// The item size must be set beforehand. A failed read empties the array again, so half-read items
// are not left behind.
bool cArray_LoadFromStream(const ArrayRef& ref, cArray* array, KwStream* stream) {
  cArray_Empty(array);
  if (ref.count == 0) return true;
  const std::uint64_t bytes = std::uint64_t(ref.count) * array->itemSize;
  if (array->itemSize == 0 || !extentFits(stream, ref.offset, bytes) || !stream->Seek(ref.offset)) return false;
  void* items = kwlib::detail::arrayAddMany(array, ref.count, nullptr, nullptr);
  if (!items) return false;
  if (readBytes(stream, items, bytes)) return true;
  cArray_Empty(array);
  return false;
}

bool cArray_LoadFromStreamSized(const ArrayRefSized& ref, cArray* array, KwStream* stream) {
  array->itemSize = static_cast<std::uint16_t>(ref.itemSize & 0xFFFF);
  return cArray_LoadFromStream(ArrayRef{ref.offset, ref.count}, array, stream);
}

// The buffer must hold ref.count * itemSize bytes; nothing is allocated here.
bool cArray_ReadStored(const ArrayRef& ref, KwStream* stream, void* buffer, std::uint32_t itemSize) {
  if (ref.count == 0) return true;
  const std::uint64_t bytes = std::uint64_t(ref.count) * itemSize;
  return extentFits(stream, ref.offset, bytes) && stream->Seek(ref.offset) && readBytes(stream, buffer, bytes);
}

// The reference supplies only the offset and the skip for a zero count; the length written comes
// from the array.
bool cArray_WriteToStreamAt(const cArray* array, const ArrayRef& ref, KwStream* stream) {
  if (ref.count == 0) return true;
  const std::uint64_t bytes = std::uint64_t(array->count) * array->itemSize;
  if (bytes > 0xFFFFFFFFu || !stream->Seek(ref.offset)) return false;
  return stream->Write(array->items, static_cast<std::uint32_t>(bytes));
}
