#pragma once
// Little-endian field readers and writers for stored formats. Values are
// built from bytes with shifts, so the host's byte order never matters; each
// read checks what remains and fails instead of reading past the end.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace platform::bytes {

// The one place where stored integers meet bytes: a little-endian value of n
// bytes at p (any alignment), and its inverse. Records read at fixed offsets
// of a block already checked for size use these; fields read in sequence go
// through ByteReader.
inline std::uint64_t loadLe(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  return value;
}
inline void storeLe(void* p, std::uint64_t value, std::size_t n) {
  auto* b = static_cast<std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline std::uint16_t loadU16le(const void* p) { return static_cast<std::uint16_t>(loadLe(p, 2)); }
inline std::uint32_t loadU32le(const void* p) { return static_cast<std::uint32_t>(loadLe(p, 4)); }
inline std::int32_t loadI32le(const void* p) { return static_cast<std::int32_t>(loadU32le(p)); }
inline std::uint64_t loadU64le(const void* p) { return loadLe(p, 8); }
inline double loadF64le(const void* p) { return std::bit_cast<double>(loadLe(p, 8)); }
inline void storeU16le(void* p, std::uint16_t value) { storeLe(p, value, 2); }
inline void storeU32le(void* p, std::uint32_t value) { storeLe(p, value, 4); }
inline void storeF64le(void* p, double value) { storeLe(p, std::bit_cast<std::uint64_t>(value), 8); }

// Reads fields from a block. A read past the end fails, yields 0 and leaves
// the reader failed: every later read fails too, so a caller may read a few
// fields and test ok() once, before it uses any of them.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> data)
      : m_data(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) {}
  explicit ByteReader(std::span<const std::uint8_t> data) : m_data(data) {}

  bool ok() const { return !m_failed; }
  std::size_t position() const { return m_position; }
  std::size_t remaining() const { return m_failed ? 0 : m_data.size() - m_position; }
  // Marks the block as damaged (a field with an impossible value).
  void fail() { m_failed = true; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint16_t u16le() { return static_cast<std::uint16_t>(take(2)); }
  std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
  std::uint32_t u24le() { return static_cast<std::uint32_t>(take(3)); }
  std::uint32_t u32le() { return static_cast<std::uint32_t>(take(4)); }
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
  std::uint64_t u64le() { return take(8); }
  float f32le() { return std::bit_cast<float>(static_cast<std::uint32_t>(take(4))); }
  double f64le() { return std::bit_cast<double>(take(8)); }

  // The next n bytes in place, or null (and failed) when fewer remain.
  const std::uint8_t* bytes(std::size_t n) {
    if (!have(n)) return nullptr;
    const std::uint8_t* p = m_data.data() + m_position;
    m_position += n;
    return p;
  }
  // Copies the next n bytes into out; out is zero-filled when they are not there.
  bool bytes(void* out, std::size_t n) {
    const std::uint8_t* p = bytes(n);
    if (n == 0) return ok();
    if (p) std::memcpy(out, p, n);
    else std::memset(out, 0, n);
    return p != nullptr;
  }
  bool skip(std::size_t n) { return bytes(n) != nullptr || (n == 0 && ok()); }

  // Moves to an offset inside the block; beyond the end fails.
  bool seek(std::size_t offset) {
    if (m_failed || offset > m_data.size()) {
      m_failed = true;
      return false;
    }
    m_position = offset;
    return true;
  }

 private:
  bool have(std::size_t n) {
    if (m_failed || n > m_data.size() - m_position) {
      m_failed = true;
      return false;
    }
    return true;
  }

  std::uint64_t take(std::size_t n) {
    if (!have(n)) return 0;
    const std::uint64_t value = loadLe(m_data.data() + m_position, n);
    m_position += n;
    return value;
  }

  std::span<const std::uint8_t> m_data;
  std::size_t m_position = 0;
  bool m_failed = false;
};

// Appends fields to a growing buffer.
class ByteWriter {
 public:
  void u8(std::uint8_t v) { put(v, 1); }
  void u16le(std::uint16_t v) { put(v, 2); }
  void i16le(std::int16_t v) { put(static_cast<std::uint16_t>(v), 2); }
  void u24le(std::uint32_t v) { put(v, 3); }
  void u32le(std::uint32_t v) { put(v, 4); }
  void i32le(std::int32_t v) { put(static_cast<std::uint32_t>(v), 4); }
  void u64le(std::uint64_t v) { put(v, 8); }
  void f32le(float v) { put(std::bit_cast<std::uint32_t>(v), 4); }
  void f64le(double v) { put(std::bit_cast<std::uint64_t>(v), 8); }
  void bytes(const void* data, std::size_t n) {
    const auto* src = static_cast<const std::byte*>(data);
    m_data.insert(m_data.end(), src, src + n);
  }
  void zeros(std::size_t n) { m_data.insert(m_data.end(), n, std::byte{0}); }

  const std::vector<std::byte>& data() const { return m_data; }
  std::vector<std::byte> take() { return std::move(m_data); }

 private:
  void put(std::uint64_t v, std::size_t n) {
    m_data.resize(m_data.size() + n);
    storeLe(m_data.data() + m_data.size() - n, v, n);
  }

  std::vector<std::byte> m_data;
};

// Writes fields into a buffer the caller sized beforehand (blocks whose size
// is computed first, then filled in one pass).
class BytePutter {
 public:
  explicit BytePutter(std::uint8_t* out) : m_start(out), m_out(out) {}

  std::size_t written() const { return static_cast<std::size_t>(m_out - m_start); }

  void u8(std::uint8_t value) { *m_out++ = value; }
  void u16le(std::uint16_t value) { put(value, 2); }
  void u24le(std::uint32_t value) { put(value, 3); }
  void u32le(std::uint32_t value) { put(value, 4); }
  void i32le(std::int32_t value) { put(static_cast<std::uint32_t>(value), 4); }
  void bytes(const void* data, std::size_t n) {
    if (n == 0) return;
    std::memcpy(m_out, data, n);
    m_out += n;
  }
  void zeros(std::size_t n) {
    std::memset(m_out, 0, n);
    m_out += n;
  }

 private:
  void put(std::uint64_t value, std::size_t n) {
    storeLe(m_out, value, n);
    m_out += n;
  }

  std::uint8_t* m_start;
  std::uint8_t* m_out;
};

}  // namespace platform::bytes
