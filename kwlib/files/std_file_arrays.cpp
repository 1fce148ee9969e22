// Whole files and stored arrays of a cStdFile.

#include <cstdint>

#include "kwlib/array/array_ops.h"
#include "kwlib/files/std_file.h"
#include "kwlib/files/std_file_ops.h"
#include "kwlib/packed/checksum.h"

using namespace kwlib::detail;

namespace {

bool writeArrayBytes(cStdFile* file, const cArray* array, std::uint32_t* checksumSum, bool pad) {
  const std::size_t n = std::size_t(array->count) * array->itemSize;
  if (checksumSum) *checksumSum += kwlib::crc32Continue(0, array->items, array->items ? n : 0);
  if (!writeBytes(file, array->items, array->items ? n : 0)) return false;
  static const std::uint8_t kZeros[4] = {};
  return !pad || writeBytes(file, kZeros, (4 - n % 4) % 4);
}

bool loadArray(cStdFile* file, std::uint32_t offset, std::uint32_t count, cArray* array) {
  cArray_Empty(array);
  if (count == 0) return true;
  if (array->itemSize == 0) return false;
  // Check the stored extent against the file before allocating anything.
  const std::uint64_t bytes = std::uint64_t(count) * array->itemSize;
  const std::uint32_t size = cStdFile_GetSize(file);
  if (size == kStdFileFailure || offset + bytes > size) return false;
  if (!cStdFile_Seek(file, offset)) return false;
  void* items = arrayAddMany(array, count, nullptr, nullptr);
  return items && cStdFile_ReadExact(file, items, static_cast<std::uint32_t>(bytes));
}

}  // namespace

bool cStdFile_WriteArray(cStdFile* file, const cArray* array, ArrayRef* ref, std::uint32_t* checksumSum) {
  const std::uint32_t position = cStdFile_Tell(file);
  if (position == kStdFileFailure) return false;
  if (ref) *ref = ArrayRef{position, array->count};
  return writeArrayBytes(file, array, checksumSum, false);
}

bool cStdFile_WriteArraySized(cStdFile* file, const cArray* array, ArrayRefSized* ref, std::uint32_t* checksumSum) {
  const std::uint32_t position = cStdFile_Tell(file);
  if (position == kStdFileFailure) return false;
  if (ref) *ref = ArrayRefSized{position, array->count, array->itemSize};
  return writeArrayBytes(file, array, checksumSum, false);
}

bool cStdFile_WriteArrayItems(cStdFile* file, const cArray* array) {
  return writeArrayBytes(file, array, nullptr, false);
}

bool cStdFile_WriteArrayPadded(cStdFile* file, const cArray* array, ArrayRef* ref) {
  const std::uint32_t position = cStdFile_Tell(file);
  if (position == kStdFileFailure) return false;
  if (ref) *ref = ArrayRef{position, array->count};
  return writeArrayBytes(file, array, nullptr, true);
}

bool cStdFile_LoadArray(cStdFile* file, const ArrayRef& ref, cArray* array) {
  return loadArray(file, ref.offset, ref.count, array);
}

bool cStdFile_LoadArraySized(cStdFile* file, const ArrayRefSized& ref, cArray* array) {
  cArray_Free(array);
  array->itemSize = static_cast<std::uint16_t>(ref.itemSize & 0xFFFF);
  return loadArray(file, ref.offset, ref.count, array);
}

namespace kwlib::detail {

bool readAll(cStdFile* file, cArray* array, bool terminate, bool extraItems) {
  const bool opened = file->fp == nullptr;
  if (opened && !cStdFile_OpenRead(file, nullptr)) return false;
  bool ok = false;
  const std::uint32_t size = cStdFile_GetSize(file);
  if (size != kStdFileFailure && array->itemSize != 0) {
    // Round up: a size that is not a multiple of the item size must still fit.
    const bool extra = extraItems || terminate;  // the terminating bytes need room
    const std::uint64_t items = (std::uint64_t(size) + array->itemSize - 1) / array->itemSize + (extra ? 2 : 0);
    auto* data = items > 0xFFFFFFFFu ? nullptr
                                     : static_cast<std::uint8_t*>(arrayAddMany(
                                           array, static_cast<std::uint32_t>(items), nullptr, nullptr));
    if (data || items == 0) {
      ok = cStdFile_Seek(file, 0) && (size == 0 || cStdFile_ReadExact(file, data, size));
      if (ok && terminate && data) data[size] = data[size + 1] = 0;
    }
  }
  if (opened) cStdFile_Close(file);
  return ok;
}

}  // namespace kwlib::detail
