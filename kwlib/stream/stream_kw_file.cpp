/*
 * Translates positions relative to a region into positions of the shared file. No position is kept
 * here: Tell and bytesLeft ask the file where it stands, so whatever moved it last decides where
 * the next read or write lands. MapRead and MapWrite share one scratch buffer, so bytes placed
 * through MapWrite must be sent with Flush before the next map call replaces them.
 */
#include "kwlib/stream/stream_kw_file.h"

#include <algorithm>

#include "kwlib/array/array_ops.h"
#include "kwlib/stream/stream_buffer.h"

using kwlib::detail::bufferRoom;

KwStreamKwFile::KwStreamKwFile() { cArray_Init(&m_buffer, 1, 1); }

// Delegating first initialises m_buffer; when Attach fails, m_file stays null and no seek is made.
KwStreamKwFile::KwStreamKwFile(cStdFile* file, std::uint32_t start, std::uint32_t size) : KwStreamKwFile() {
  if (Attach(file, start, size)) cStdFile_Seek(m_file, m_start);
}

KwStreamKwFile::~KwStreamKwFile() { cArray_Free(&m_buffer); }

bool KwStreamKwFile::Attach(cStdFile* file, std::uint32_t start, std::uint32_t size) {
  if (!file || !file->fp) return false;
  m_file = file;
  m_start = start;
  m_size = size == 0xFFFFFFFFu ? cStdFile_GetSize(file) : size;
  // Without a known length the region counts as empty, though attaching still succeeds.
  if (m_size == kStdFileFailure) m_size = 0;
  return true;
}

std::uint32_t KwStreamKwFile::GetSize() { return usable() ? m_size : 0; }

bool KwStreamKwFile::Rewind() { return usable() && cStdFile_Seek(m_file, m_start); }

bool KwStreamKwFile::Seek(std::uint32_t position) {
  if (!usable() || position > m_size) return false;
  const std::uint32_t length = cStdFile_GetSize(m_file);
  // The sum is 64-bit so that it cannot wrap. The target must lie before the file's end: with
  // start 100 and a file of 150 bytes, position 50 is refused.
  if (length == kStdFileFailure || std::uint64_t(m_start) + position >= length) return false;
  return cStdFile_Seek(m_file, m_start + position);
}

bool KwStreamKwFile::Skip(std::uint32_t n) {
  const std::uint32_t position = Tell();
  if (position == kStreamFailure || std::uint64_t(position) + n > m_size) return false;
  return Seek(position + n);
}

std::uint32_t KwStreamKwFile::Tell() {
  if (!usable()) return kStreamFailure;
  const std::uint32_t position = cStdFile_Tell(m_file);
  if (position == kStdFileFailure || position < m_start) return kStreamFailure;
  return position - m_start;
}

// Callers check usable() first, since the file is asked for its position without a test here.
std::uint32_t KwStreamKwFile::bytesLeft() {
  const std::uint32_t position = cStdFile_Tell(m_file);
  const std::uint64_t end = std::uint64_t(m_start) + m_size;
  if (position == kStdFileFailure || position < m_start || position >= end) return 0;
  return static_cast<std::uint32_t>(end - position);
}

std::int32_t KwStreamKwFile::Read(void* buffer, std::uint32_t n) {
  if (!usable()) return -1;
  n = std::min({n, bytesLeft(), 0x7FFFFFFFu});
  return static_cast<std::int32_t>(cStdFile_Read(m_file, buffer, n));
}

std::uint8_t* KwStreamKwFile::MapRead(std::uint32_t n, std::int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!usable()) return nullptr;
  // Room only for what the region can deliver: n comes from the data.
  n = std::min({n, bytesLeft(), 0x7FFFFFF0u});
  // The two extra bytes hold the zeros written after the data; the cap above keeps n + 2 below
  // 2^31.
  std::uint8_t* room = bufferRoom(&m_buffer, n + 2);
  if (!room) return nullptr;
  const std::uint32_t count = cStdFile_Read(m_file, room, n);
  room[count] = room[count + 1] = 0;
  if (outCount) *outCount = static_cast<std::int32_t>(count);
  return count ? room : nullptr;
}

bool KwStreamKwFile::Write(const void* buffer, std::uint32_t n) {
  return usable() && cStdFile_WriteAll(m_file, buffer, n);
}

bool KwStreamKwFile::MapWrite(std::uint32_t n, std::uint8_t** outAddress) {
  std::uint8_t* room = bufferRoom(&m_buffer, n);
  if (outAddress) *outAddress = room;
  return room != nullptr || n == 0;
}

bool KwStreamKwFile::Flush() {
  return usable() && cStdFile_WriteAll(m_file, m_buffer.items, m_buffer.items ? m_buffer.count : 0);
}
