#include "kwlib/stream/stream_bin_file.h"

#include <algorithm>

#include "kwlib/packed/checksum.h"
#include "kwlib/packed/scramble.h"
#include "kwlib/stream/array_stream.h"
#include "kwlib/stream/stream_buffer.h"

namespace kwlib {

StreamBinFileBase::StreamBinFileBase() {
  cStdFile_Init(&m_file);
  cArray_Init(&m_buffer, 1, 256);
}

StreamBinFileBase::~StreamBinFileBase() {
  cStdFile_Free(&m_file);
  cArray_Free(&m_buffer);
}

bool StreamBinFileBase::Skip(std::uint32_t n) {
  const std::uint32_t position = Tell();
  if (position == kStreamFailure || std::uint64_t(position) + n >= kStreamFailure) return false;
  return Seek(position + n);
}

std::int32_t StreamBinFileBase::Read(void* buffer, std::uint32_t n) {
  if (!m_file.fp) return -1;
  return static_cast<std::int32_t>(cStdFile_Read(&m_file, buffer, std::min(n, 0x7FFFFFFFu)));
}

std::uint8_t* StreamBinFileBase::MapRead(std::uint32_t n, std::int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!m_file.fp) return nullptr;
  // n may come from damaged data: room only for what the file still holds.
  const std::uint32_t size = GetSize(), position = Tell();
  if (size == kStreamFailure || position == kStreamFailure) return nullptr;
  n = std::min({n, size > position ? size - position : 0u, 0x7FFFFFF0u});
  std::uint8_t* room = detail::bufferRoom(&m_buffer, n + 2);
  if (!room) return nullptr;
  const std::uint32_t count = cStdFile_Read(&m_file, room, n);
  room[count] = room[count + 1] = 0;
  if (outCount) *outCount = static_cast<std::int32_t>(count);
  return count ? room : nullptr;
}

bool StreamBinFileBase::MapWrite(std::uint32_t n, std::uint8_t** outAddress) {
  std::uint8_t* room = detail::bufferRoom(&m_buffer, n);
  if (outAddress) *outAddress = room;
  return room != nullptr || n == 0;
}

bool StreamBinFileBase::Flush() { return Write(m_buffer.items, m_buffer.items ? m_buffer.count : 0); }

bool StreamBinFileBase::WriteBlock(const void* data, std::uint32_t n, std::uint32_t* outPosition,
                                   std::uint32_t* checksumSum) {
  if (checksumSum) *checksumSum += crc32Continue(0, data, data ? n : 0);
  const std::uint32_t position = Tell();
  if (outPosition) *outPosition = position;
  return Write(data, n);
}

const char* StreamBinFileBase::SetName(const char* name) {
  cStdFile_Close(&m_file);
  return cStdFile_SetName(&m_file, name);
}

bool StreamBinFileBase::LoadArray(cArray* array, const ArrayRef& descriptor, const std::uint8_t* key32) {
  if (!cArray_LoadFromStream(descriptor, array, this)) return false;
  if (key32 && array->items)
    Xor_Key32(key32, static_cast<std::uint8_t*>(array->items), array->count * array->itemSize);
  return true;
}

bool StreamBinFileBase::LoadArraySized(cArray* array, const ArrayRefSized& descriptor, const std::uint8_t* key32) {
  array->itemSize = static_cast<std::uint16_t>(descriptor.itemSize & 0xFFFF);
  return LoadArray(array, ArrayRef{descriptor.offset, descriptor.count}, key32);
}

std::uint8_t* StreamBinFileBase::readAllInto(ReadAllFunction readAll, bool terminate, std::uint32_t* outCount) {
  if (outCount) *outCount = 0;
  // Bytes a MapRead or MapWrite left in the buffer would otherwise stand in
  // front of the file's content.
  cArray_Empty(&m_buffer);
  if (!readAll(&m_file, &m_buffer, terminate)) return nullptr;
  if (outCount) *outCount = m_buffer.count;
  return static_cast<std::uint8_t*>(m_buffer.items);
}

}  // namespace kwlib
