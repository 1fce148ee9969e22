#include "kwlib/container/member_stream.h"

#include "kwlib/stream/stream_buffer.h"

namespace kwlib {

MemberStreamBase::MemberStreamBase(MemberSource* reader, bool sequential, std::uint32_t offset, std::uint32_t size)
    : m_reader(reader), m_sequential(sequential ? 1 : 0), m_offset(offset), m_size(size) {
  cArray_Init(&m_buffer, 1, 256);
}

MemberStreamBase::~MemberStreamBase() { cArray_Free(&m_buffer); }

std::uint32_t MemberStreamBase::GetSize() {
  std::uint32_t size = 0;
  return m_reader->memberSize(&size) ? size : 0;
}

bool MemberStreamBase::Seek(std::uint32_t position) {
  return !m_sequential && m_reader->memberSeek(position, m_offset, m_size, &m_sequential);
}

bool MemberStreamBase::Skip(std::uint32_t n) {
  if (m_sequential) return false;
  const std::uint32_t position = Tell();
  if (position == kStreamFailure || std::uint64_t(position) + n > m_size) return false;
  return m_reader->memberSeek(position + n, m_offset, m_size, &m_sequential);
}

std::uint32_t MemberStreamBase::Tell() {
  return m_sequential ? kStreamFailure : m_reader->memberTell(m_offset, &m_sequential);
}

std::int32_t MemberStreamBase::Read(void* buffer, std::uint32_t n) {
  std::uint32_t count = 0;
  if (n > 0x7FFFFFFFu) n = 0x7FFFFFFFu;
  if (m_reader->memberRead(buffer, n, &count, &m_sequential)) return static_cast<std::int32_t>(count);
  adoptReaderFault();
  return 0;
}

void MemberStreamBase::adoptReaderFault() { AdoptFault(m_reader->LastFault(), 0, FaultName()); }

std::uint8_t* MemberStreamBase::MapRead(std::uint32_t n, std::int32_t* outCount) {
  if (outCount) *outCount = 0;
  // n may come from damaged data: no more room than the member can fill.
  const std::uint32_t size = GetSize();
  if (n > size) n = size;
  std::uint8_t* room = detail::bufferRoom(&m_buffer, n + 2);
  if (!room) return nullptr;
  const std::int32_t count = Read(room, n);
  if (outCount) *outCount = count;
  return room;
}

bool MemberStreamBase::MapWrite(std::uint32_t, std::uint8_t** outAddress) {
  if (outAddress) *outAddress = nullptr;
  return false;
}

std::uint8_t* MemberStreamBase::readRest(std::uint32_t* outSize) {
  if (outSize) *outSize = 0;
  std::uint32_t size = 0;
  if (!m_reader->memberSize(&size)) {
    adoptReaderFault();
    return nullptr;
  }
  std::uint8_t* room = detail::bufferRoom(&m_buffer, size + 2);
  if (!room) return nullptr;
  std::uint32_t got = 0;
  if (size && (!m_reader->memberRead(room, size, &got, &m_sequential) || got != size)) {
    adoptReaderFault();
    return nullptr;
  }
  room[size] = room[size + 1] = 0;
  if (outSize) *outSize = size;
  return room;
}

}  // namespace kwlib
