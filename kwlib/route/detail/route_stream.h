#pragma once
// Little-endian fields over the route-index binary streams. The first failed
// read or write sticks in the stream (KwIo::CBinStream), so a reader takes a
// run of fields and tests the stream once; values of failed reads are 0.

#include <bit>
#include <cstdint>

#include "kwlib/stream/bin_stream.h"
#include "platform/bytes/byte_io.h"

namespace kwroute::detail {


// Bytes the stream still holds, or the largest value when it cannot tell.
// Readers check stored counts against it before they allocate.
inline std::uint64_t bytesLeftIn(KwIo::CBinStream* stream) {
  std::uint32_t size = 0, position = 0;
  if (!stream->GetSize(&size) || !stream->Tell(&position) || position > size) return UINT64_MAX;
  return size - position;
}

class RouteIn {
 public:
  explicit RouteIn(KwIo::CBinStream* stream) : m_stream(stream) {}

  std::uint8_t u8() { return static_cast<std::uint8_t>(field(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(field(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(field(4)); }
  double f64() { return std::bit_cast<double>(field(8)); }
  bool bytes(void* out, std::uint32_t n) { return n == 0 || m_stream->Read(out, n); }
  // Reads and drops n bytes (streams of members cannot all seek).
  bool skip(std::uint32_t n) {
    std::uint8_t scratch[256];
    while (n > 0) {
      const std::uint32_t step = n < sizeof scratch ? n : static_cast<std::uint32_t>(sizeof scratch);
      if (!m_stream->Read(scratch, step)) return false;
      n -= step;
    }
    return true;
  }
  bool good() { return KwIo::IsGood(m_stream); }
  KwIo::CBinStream* stream() { return m_stream; }

 private:
  std::uint64_t field(std::uint32_t n) {
    std::uint8_t raw[8] = {};
    if (!m_stream->Read(raw, n)) return 0;
    return platform::bytes::loadLe(raw, n);
  }

  KwIo::CBinStream* m_stream;
};

class RouteOut {
 public:
  explicit RouteOut(KwIo::CBinStream* stream) : m_stream(stream) {}

  void u8(std::uint8_t value) { field(value, 1); }
  void u16(std::uint16_t value) { field(value, 2); }
  void u32(std::uint32_t value) { field(value, 4); }
  void f64(double value) { field(std::bit_cast<std::uint64_t>(value), 8); }
  void bytes(const void* data, std::uint32_t n) {
    if (n > 0) m_stream->Write(data, n);
  }
  bool good() { return KwIo::IsGood(m_stream); }
  KwIo::CBinStream* stream() { return m_stream; }

 private:
  void field(std::uint64_t value, std::uint32_t n) {
    std::uint8_t raw[8];
    platform::bytes::storeLe(raw, value, n);
    m_stream->Write(raw, n);
  }

  KwIo::CBinStream* m_stream;
};

}  // namespace kwroute::detail
