/*
 * Reads and writes a byte array in place through one position. Read and Write are copies on top of
 * MapRead and MapWrite, which check the range and advance the position. Writing replaces what lies
 * at the position and extends the array only for the part past its end. Growth can move the block,
 * so an address from a map call must not be kept across a later write or Reset.
 */
#include "kwlib/stream/stream_memory.h"

#include <algorithm>
#include <cstring>

#include "kwlib/array/array_ops.h"

namespace kwlib {

StreamMemoryBase::StreamMemoryBase(cArray* array) : m_array(array && array->itemSize == 1 ? array : nullptr) {}

bool StreamMemoryBase::Rewind() {
  m_position = 0;
  return m_array != nullptr;
}

bool StreamMemoryBase::Seek(std::uint32_t position) {
  if (!m_array || position > m_array->count) return false;
  m_position = position;
  return true;
}

bool StreamMemoryBase::Skip(std::uint32_t n) {
  // The 64-bit sum matters: at position 10, n = 0xFFFFFFFF would wrap to 9 in 32 bits and pass.
  if (!m_array || std::uint64_t(m_position) + n > m_array->count) return false;
  m_position += n;
  return true;
}

std::int32_t StreamMemoryBase::Read(void* buffer, std::uint32_t n) {
  std::int32_t count = 0;
  const std::uint8_t* bytes = MapRead(n, &count);
  if (bytes && count > 0) std::memcpy(buffer, bytes, static_cast<std::size_t>(count));
  return count;
}

std::uint8_t* StreamMemoryBase::MapRead(std::uint32_t n, std::int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!m_array || !m_array->items || m_position >= m_array->count) return nullptr;
  std::uint32_t count = m_array->count - m_position;
  if (n < count) count = n;
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  if (count == 0) return nullptr;
  std::uint8_t* at = detail::arrayBytes(m_array) + m_position;
  m_position += count;
  if (outCount) *outCount = static_cast<std::int32_t>(count);
  return at;
}

bool StreamMemoryBase::Reset(std::uint32_t n) {
  if (!m_array) return false;
  cArray_Free(m_array);
  if (n == 0) return true;
  // A size announced by a header is reserved only up to a first piece; the
  // array grows as the data is written, so a lying header reserves no more
  // than the data that comes.
  return cArray_Reserve(m_array, std::min(n, kResetReserveLimit), nullptr) != nullptr;
}

bool StreamMemoryBase::Write(const void* buffer, std::uint32_t n) {
  std::uint8_t* at = nullptr;
  if (!MapWrite(n, &at)) return false;
  // With n = 0 the address may be null, so the copy is left out.
  if (n) std::memmove(at, buffer, n);
  return true;
}

bool StreamMemoryBase::MapWrite(std::uint32_t n, std::uint8_t** outAddress) {
  if (outAddress) *outAddress = nullptr;
  if (!m_array) return false;
  const std::uint64_t end = std::uint64_t(m_position) + n;
  if (end > 0xFFFFFFFFu || m_position > m_array->count) return false;
  // With count and capacity 100, position 90 and n = 30, end is 120: room for max(120, 150) = 150
  // bytes is requested and 20 are appended, while the first 10 replace existing ones.
  if (end > m_array->count) {
    // Growing by half of what is there keeps many small writes from
    // moving the array each time.
    if (end > m_array->capacity &&
        !detail::arrayGrowTo(m_array, std::min<std::uint64_t>(0xFFFFFFFFu, std::max<std::uint64_t>(
                                                                               end, m_array->capacity + m_array->capacity / 2))))
      return false;
    const auto grow = static_cast<std::uint32_t>(end - m_array->count);
    if (!detail::arrayAddMany(m_array, grow, nullptr, nullptr)) return false;
  }
  // The address is taken only after growing, because the block may have moved.
  std::uint8_t* at = m_array->items ? detail::arrayBytes(m_array) + m_position : nullptr;
  if (!at && n) return false;
  m_position = static_cast<std::uint32_t>(end);
  if (outAddress) *outAddress = at;
  return true;
}

}  // namespace kwlib
