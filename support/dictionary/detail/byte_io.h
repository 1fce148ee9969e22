#pragma once
// The dictionary's view of the shared byte reader: the same fields, but a read
// past the end throws, so the compiled-file parser can unwind from any depth
// of its node tree to the one place that reports the damage.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/bytes/byte_io.h"

namespace dictionary::detail {

// Thrown when a read would pass the end of the data.
struct ShortData : std::runtime_error {
  explicit ShortData(std::size_t at) : std::runtime_error("data ends at " + std::to_string(at)) {}
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> data) : m_in(data), m_size(data.size()) {}

  std::size_t position() const { return m_in.position(); }
  std::size_t remaining() const { return m_in.remaining(); }

  std::uint8_t u8() { return checked(m_in.u8()); }
  std::uint16_t u16le() { return checked(m_in.u16le()); }
  std::uint32_t u32le() { return checked(m_in.u32le()); }
  std::uint64_t u64le() { return checked(m_in.u64le()); }
  std::span<const std::byte> bytes(std::size_t count) {
    const std::uint8_t* p = checked(m_in.bytes(count));
    return {reinterpret_cast<const std::byte*>(p), count};
  }

 private:
  template <typename T>
  T checked(T value) {
    if (!m_in.ok()) throw ShortData(m_size);
    return value;
  }

  platform::bytes::ByteReader m_in;
  std::size_t m_size;
};

using ByteWriter = platform::bytes::ByteWriter;

}  // namespace dictionary::detail
