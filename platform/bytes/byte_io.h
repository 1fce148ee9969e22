#pragma once
// Little-endian field readers and writers for stored formats. Values are
// built from bytes with shifts, so the host's byte order never matters; each
// read checks what remains and fails instead of reading past the end.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::bytes {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> data) : m_data(data) {}

  std::size_t remaining() const { return m_data.size() - m_pos; }
  std::size_t position() const { return m_pos; }
  // False once a read ran short; every later read fails too.
  bool ok() const { return m_ok; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint16_t u16le() { return static_cast<std::uint16_t>(take(2)); }
  std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
  std::uint32_t u32le() { return static_cast<std::uint32_t>(take(4)); }
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
  std::uint64_t u64le() { return take(8); }
  float f32le() { return std::bit_cast<float>(static_cast<std::uint32_t>(take(4))); }
  double f64le() { return std::bit_cast<double>(take(8)); }
  // Moves the read position; false (and not ok) beyond the end.
  bool seek(std::size_t position) {
    if (position > m_data.size()) return m_ok = false;
    m_pos = position;
    return true;
  }
  void skip(std::size_t n) { bytes(nullptr, n); }
  // Copies n bytes into out (null: skips them); out is zero-filled when they
  // are not there.
  void bytes(void* out, std::size_t n);

 private:
  std::uint64_t take(std::size_t n);

  std::span<const std::byte> m_data;
  std::size_t m_pos = 0;
  bool m_ok = true;
};

class ByteWriter {
 public:
  void u8(std::uint8_t v) { put(v, 1); }
  void u16le(std::uint16_t v) { put(v, 2); }
  void i16le(std::int16_t v) { put(static_cast<std::uint16_t>(v), 2); }
  void u32le(std::uint32_t v) { put(v, 4); }
  void i32le(std::int32_t v) { put(static_cast<std::uint32_t>(v), 4); }
  void u64le(std::uint64_t v) { put(v, 8); }
  void f32le(float v) { put(std::bit_cast<std::uint32_t>(v), 4); }
  void f64le(double v) { put(std::bit_cast<std::uint64_t>(v), 8); }
  void bytes(const void* data, std::size_t n);

  const std::vector<std::byte>& data() const { return m_data; }

 private:
  void put(std::uint64_t v, std::size_t n);

  std::vector<std::byte> m_data;
};

inline std::uint64_t ByteReader::take(std::size_t n) {
  if (!m_ok || remaining() < n) {
    m_ok = false;
    return 0;
  }
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::to_integer<std::uint64_t>(m_data[m_pos + i]) << (8 * i);
  m_pos += n;
  return v;
}

inline void ByteReader::bytes(void* out, std::size_t n) {
  auto* dst = static_cast<std::byte*>(out);
  if (!m_ok || remaining() < n) {
    m_ok = false;
    if (dst)
      for (std::size_t i = 0; i < n; ++i) dst[i] = std::byte{0};
    return;
  }
  if (dst)
    for (std::size_t i = 0; i < n; ++i) dst[i] = m_data[m_pos + i];
  m_pos += n;
}

inline void ByteWriter::put(std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) m_data.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}

inline void ByteWriter::bytes(const void* data, std::size_t n) {
  const auto* src = static_cast<const std::byte*>(data);
  m_data.insert(m_data.end(), src, src + n);
}

}  // namespace platform::bytes
