/*
 * Gives out bytes from an array, a whole file or a caller's block. In the block stream Rewind,
 * Seek, Skip and MapRead work on one shared position; Read is MapRead plus a copy, while MapWrite
 * and ReadAll leave the position alone.
 */
#include "kwlib/maptool/streams.h"

#include <cstring>

#include "kwlib/maptool/std_file.h"

namespace kwlib::maptool {

std::uint8_t* KwStreamMemory::ReadAll(std::uint32_t* outSize, bool terminate) {
  if (outSize) *outSize = 0;
  if (!m_array || terminate) return nullptr;
  if (outSize) *outSize = m_array->count;
  return static_cast<std::uint8_t*>(m_array->items);
}

std::uint8_t* KwStreamBinFile::ReadAll(std::uint32_t* outSize, bool terminate) {
  std::uint32_t count = 0;
  std::uint8_t* data = readAllInto(&cStdFile_ReadAll, terminate, &count);
  // The count takes in the two zero bytes, so a 10-byte file read with terminate counts 12 and
  // reports 10.
  if (outSize) *outSize = data ? count - (terminate ? 2 : 0) : 0;
  return data;
}

bool KwStreamBuff::Rewind() {
  m_position = 0;
  return m_size != 0;
}

bool KwStreamBuff::Seek(std::uint32_t position) {
  if (position >= m_size) return false;
  m_position = position;
  return true;
}

bool KwStreamBuff::Skip(std::uint32_t n) {
  // The sum is 64 bits wide so that a large n cannot wrap round. Landing on the end is refused
  // too: with size 10 and position 4, n = 5 moves to 9 and n = 6 fails.
  if (std::uint64_t(m_position) + n >= m_size) return false;
  m_position += n;
  return true;
}

std::int32_t KwStreamBuff::Read(void* buffer, std::uint32_t n) {
  std::int32_t count = 0;
  const std::uint8_t* bytes = MapRead(n, &count);
  if (bytes && count > 0) std::memcpy(buffer, bytes, static_cast<std::size_t>(count));
  return count;
}

std::uint8_t* KwStreamBuff::MapRead(std::uint32_t n, std::int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!m_block || m_position >= m_size) return nullptr;
  std::uint32_t count = m_size - m_position;
  if (n < count) count = n;
  // The count goes out as a signed 32-bit number, so one call is capped at its largest value.
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  if (count == 0) return nullptr;
  std::uint8_t* at = m_block + m_position;
  m_position += count;
  if (outCount) *outCount = static_cast<std::int32_t>(count);
  return at;
}

bool KwStreamBuff::MapWrite(std::uint32_t n, std::uint8_t** outAddress) {
  if (outAddress) *outAddress = nullptr;
  // Unlike Skip, this may reach the end exactly, so an output can fill the whole block.
  if (!m_block || std::uint64_t(m_position) + n > m_size) return false;
  if (outAddress) *outAddress = m_block + m_position;
  return true;
}

std::uint8_t* KwStreamBuff::ReadAll(std::uint32_t* outSize, bool) {
  if (outSize) *outSize = m_size;
  return m_size ? m_block : nullptr;
}

}  // namespace kwlib::maptool
