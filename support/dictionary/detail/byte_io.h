#pragma once
// Field-by-field access to little-endian bytes. Values are built with shifts,
// so host byte order never matters; every read checks what remains first.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace dictionary::detail {

// Thrown when a read would pass the end of the data.
struct ShortData : std::runtime_error {
  explicit ShortData(std::size_t at) : std::runtime_error("data ends at " + std::to_string(at)) {}
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> data) : m_data(data) {}

  std::size_t position() const { return m_pos; }
  std::size_t remaining() const { return m_data.size() - m_pos; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }
  std::uint16_t u16le() {
    const std::byte* p = take(2);
    return static_cast<std::uint16_t>(at(p, 0) | at(p, 1) << 8);
  }
  std::uint32_t u32le() {
    const std::byte* p = take(4);
    return at(p, 0) | at(p, 1) << 8 | at(p, 2) << 16 | at(p, 3) << 24;
  }
  std::uint64_t u64le() {
    const std::uint64_t low = u32le();
    return low | static_cast<std::uint64_t>(u32le()) << 32;
  }
  std::span<const std::byte> bytes(std::size_t count) { return {take(count), count}; }

 private:
  static std::uint32_t at(const std::byte* p, int i) { return std::to_integer<std::uint32_t>(p[i]); }
  const std::byte* take(std::size_t count) {
    if (count > remaining()) throw ShortData(m_data.size());
    const std::byte* p = m_data.data() + m_pos;
    m_pos += count;
    return p;
  }

  std::span<const std::byte> m_data;
  std::size_t m_pos = 0;
};

class ByteWriter {
 public:
  void u8(std::uint8_t v) { m_out.push_back(static_cast<std::byte>(v)); }
  void u16le(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32le(std::uint32_t v) {
    u16le(static_cast<std::uint16_t>(v));
    u16le(static_cast<std::uint16_t>(v >> 16));
  }
  void u64le(std::uint64_t v) {
    u32le(static_cast<std::uint32_t>(v));
    u32le(static_cast<std::uint32_t>(v >> 32));
  }
  void bytes(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::byte*>(data);
    m_out.insert(m_out.end(), p, p + count);
  }
  void zeros(std::size_t count) { m_out.insert(m_out.end(), count, std::byte{0}); }

  const std::vector<std::byte>& data() const { return m_out; }

 private:
  std::vector<std::byte> m_out;
};

}  // namespace dictionary::detail
