#include "kwlib/stream/bin_stream.h"

#include <sys/types.h>

#include <cstring>

#include "kwlib/files/os_path.h"
#include "platform/bytes/byte_io.h"

namespace KwIo {

bool CBinStream::Tell64(std::uint64_t* out) {
  std::uint32_t low = 0;
  const bool ok = Tell(&low);
  *out = low;
  return ok;
}

bool CBinStream::GetSize64(std::uint64_t* out) {
  std::uint32_t low = 0;
  const bool ok = GetSize(&low);
  *out = low;
  return ok;
}

bool IsGood(CBinStream* stream) { return stream && !stream->failed() && stream->IsOk(); }

// --- memory block ---------------------------------------------------------------

bool CBinStreamReadMemBuf::Read(void* buffer, std::uint32_t n) {
  if (!Peek(buffer, n)) {
    if (m_ok) RecordFault(kwlib::FaultKind::kTruncated, m_position, {});
    m_position = m_size;
    m_ok = false;
    return false;
  }
  m_position += n;
  return true;
}

bool CBinStreamReadMemBuf::Peek(void* buffer, std::uint32_t n) {
  if (!m_ok || std::uint64_t(m_position) + n > m_size) return false;
  if (buffer && n) std::memcpy(buffer, m_base + m_position, n);
  return true;
}

bool CBinStreamReadMemBuf::Seek(std::uint32_t position) {
  if (position >= m_size) return false;
  m_position = position;
  return true;
}

bool CBinStreamReadMemBuf::Tell(std::uint32_t* out) {
  if (m_error || !m_ok) return false;
  *out = m_position;
  return true;
}

bool CBinStreamReadMemBuf::GetSize(std::uint32_t* out) {
  *out = m_size;
  return true;
}

// --- byte vector --------------------------------------------------------------------

bool CBinStreamUCharVec::Write(const void* data, std::uint32_t n) {
  const std::uint64_t end = std::uint64_t(m_position) + n;
  if (end > 0xFFFFFFFFu) return false;
  if (end > m_bytes.size()) m_bytes.resize(static_cast<std::size_t>(end));
  if (n) std::memcpy(m_bytes.data() + m_position, data, n);
  m_position = static_cast<std::uint32_t>(end);
  return true;
}

bool CBinStreamUCharVec::Peek(void* buffer, std::uint32_t n) {
  if (!m_ok || std::uint64_t(m_position) + n > m_bytes.size()) return false;
  if (buffer && n) std::memcpy(buffer, m_bytes.data() + m_position, n);
  return true;
}

bool CBinStreamUCharVec::Read(void* buffer, std::uint32_t n) {
  if (!Peek(buffer, n)) {
    if (m_ok) RecordFault(kwlib::FaultKind::kTruncated, m_position, {});
    m_position = static_cast<std::uint32_t>(m_bytes.size());
    m_ok = false;
    return false;
  }
  m_position += n;
  return true;
}

bool CBinStreamUCharVec::Seek(std::uint32_t position) {
  m_position = position;
  return true;
}

bool CBinStreamUCharVec::Tell(std::uint32_t* out) {
  *out = m_position;
  return true;
}

bool CBinStreamUCharVec::GetSize(std::uint32_t* out) {
  *out = static_cast<std::uint32_t>(m_bytes.size());
  return true;
}

// --- file -------------------------------------------------------------------------------

CBinStreamFile::CBinStreamFile(const char* path, bool write, std::uint32_t value)
    : m_path(path ? path : ""), m_value(value) {
  if (m_path.empty()) return;
  const auto resolved =
      write ? kwlib::detail::resolveForWrite(m_path) : kwlib::detail::resolveExisting(m_path);
  m_file = std::fopen(resolved.c_str(), write ? "wb" : "rb");
}

CBinStreamFile::~CBinStreamFile() { Close(); }

bool CBinStreamFile::Write(const void* data, std::uint32_t n) {
  if (!usable()) return false;
  if (n && std::fwrite(data, 1, n, m_file) != n) {
    m_error = 1;
    return false;
  }
  return true;
}

bool CBinStreamFile::Read(void* buffer, std::uint32_t n) {
  if (!usable()) return false;
  const off_t start = ::ftello(m_file);
  const bool ok = buffer ? (n == 0 || std::fread(buffer, 1, n, m_file) == n)
                         : ::fseeko(m_file, static_cast<off_t>(n), SEEK_CUR) == 0;
  if (!ok) {
    m_error = 1;
    RecordFault(std::ferror(m_file) ? kwlib::FaultKind::kReadError : kwlib::FaultKind::kTruncated,
                start < 0 ? 0 : static_cast<std::uint64_t>(start), m_path);
  }
  return ok;
}

bool CBinStreamFile::Peek(void* buffer, std::uint32_t n) {
  if (!usable()) return false;
  const off_t position = ::ftello(m_file);
  if (position < 0) return false;
  const bool ok = (buffer ? (n == 0 || std::fread(buffer, 1, n, m_file) == n) : true) &&
                  ::fseeko(m_file, position, SEEK_SET) == 0;
  if (!ok) m_error = 1;
  return ok;
}

bool CBinStreamFile::Seek(std::uint32_t position) {
  return usable() && ::fseeko(m_file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool CBinStreamFile::Tell(std::uint32_t* out) {
  if (!usable()) return false;
  const off_t position = ::ftello(m_file);
  if (position < 0 || position > off_t(0xFFFFFFFFu)) return false;
  *out = static_cast<std::uint32_t>(position);
  return true;
}

bool CBinStreamFile::GetSize(std::uint32_t* out) {
  if (!usable()) return false;
  off_t position = ::ftello(m_file);
  if (position < 0) position = 0;
  off_t size = ::fseeko(m_file, 0, SEEK_END) == 0 ? ::ftello(m_file) : -1;
  if (size < 0 || size > off_t(0xFFFFFFFFu)) size = 0;
  ::fseeko(m_file, position, SEEK_SET);
  *out = static_cast<std::uint32_t>(size);
  return true;
}

void CBinStreamFile::Flush() {
  if (m_file) std::fflush(m_file);
}

void CBinStreamFile::Close() {
  if (m_file && m_owned) std::fclose(m_file);
  m_file = nullptr;
}

// --- counting ----------------------------------------------------------------------------

bool CBinStreamSize::Write(const void*, std::uint32_t n) {
  const std::uint64_t end = std::uint64_t(m_position) + n;
  if (end > 0xFFFFFFFFu) {
    m_error = 1;
    return false;
  }
  m_position = static_cast<std::uint32_t>(end);
  if (m_position > m_size) m_size = m_position;
  return true;
}

bool CBinStreamSize::Seek(std::uint32_t position) {
  if (position >= m_size) return false;
  m_position = position;
  return true;
}

bool CBinStreamSize::Tell(std::uint32_t* out) {
  if (m_error || !IsOk()) return false;
  *out = m_position;
  return true;
}

bool CBinStreamSize::GetSize(std::uint32_t* out) {
  *out = m_size;
  return true;
}

// --- serialisation ---------------------------------------------------------------------------

namespace {

template <typename T>
void readLe(CBinStream& stream, T* value) {
  std::uint8_t bytes[sizeof(T)] = {};
  *value = stream.Read(bytes, sizeof(T)) ? static_cast<T>(platform::bytes::loadLe(bytes, sizeof(T))) : T(0);
}

}  // namespace

CBinStream& ReadRecord12(CBinStream& stream, Record12* record) {
  readLe(stream, &record->first);
  readLe(stream, &record->second);
  readLe(stream, &record->third);
  readLe(stream, &record->fourth);
  return stream;
}

}  // namespace KwIo

void BinStream_WriteCount(KwIo::CBinStream* stream, std::uint32_t value) {
  const std::uint8_t escape = 0xFF;
  if (value < 255) {
    const auto byte = static_cast<std::uint8_t>(value);
    stream->Write(&byte, 1);
    return;
  }
  stream->Write(&escape, 1);
  platform::bytes::ByteWriter out;
  if (value < 65535) {
    out.u16le(static_cast<std::uint16_t>(value));
  } else {
    out.u16le(0xFFFF);
    out.u32le(value);
  }
  stream->Write(out.data().data(), static_cast<std::uint32_t>(out.data().size()));
}

KwIo::CBinStream* BinStream_Write8(KwIo::CBinStream* stream, const void* data) {
  stream->Write(data, 8);
  return stream;
}
