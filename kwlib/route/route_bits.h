#pragma once
// Bit sets and bit matrices of the route index cache: bit i in byte i / 8 at
// position i mod 8 (least significant first), rows one after another. Every
// resize clears all bits; a request outside the limits is ignored.

#include <cstdint>

#include "kwlib/memory/jmem_buffer.h"

inline constexpr std::uint32_t kRouteBitLimit = 0xFFFFFF;  // bit counts stay below
inline constexpr std::uint32_t kRouteRowLimit = 255;       // row counts stay below

inline std::uint32_t RouteBits_Bytes(std::uint32_t bits) { return (bits + 7) / 8; }

class RouteBitSet {
 public:
  // To 0 bits the bytes are freed; a block large enough is kept. False when
  // the set does not have `bits` bits afterwards.
  bool resize(std::uint32_t bits);
  bool test(std::uint32_t i) const { return i < m_bits && (m_bytes.data()[i / 8] >> (i % 8) & 1); }
  void set(std::uint32_t i) {
    if (i < m_bits) m_bytes.data()[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  }
  std::uint32_t bitCount() const { return m_bits; }
  std::uint8_t* bytes() { return m_bytes.data(); }
  const std::uint8_t* bytes() const { return m_bytes.data(); }
  void release();

 private:
  JMemBuffer m_bytes;
  std::uint32_t m_bits = 0;
};

class RouteBitMatrix {
 public:
  // Rows below 255 and bits below 0xFFFFFF; 0 rows or bits free the block.
  bool resize(std::uint32_t rows, std::uint32_t bits);
  bool test(std::uint32_t row, std::uint32_t i) const {
    return row < m_rows && i < m_bits && (m_bytes.data()[row * RouteBits_Bytes(m_bits) + i / 8] >> (i % 8) & 1);
  }
  void set(std::uint32_t row, std::uint32_t i) {
    if (row < m_rows && i < m_bits)
      m_bytes.data()[row * RouteBits_Bytes(m_bits) + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  }
  std::uint32_t rows() const { return m_rows; }
  std::uint32_t bitCount() const { return m_bits; }
  std::uint32_t byteCount() const { return m_rows * RouteBits_Bytes(m_bits); }
  std::uint8_t* bytes() { return m_bytes.data(); }
  const std::uint8_t* bytes() const { return m_bytes.data(); }
  bool empty() const { return m_rows == 0 || m_bits == 0; }
  void release();

 private:
  JMemBuffer m_bytes;
  std::uint32_t m_rows = 0;
  std::uint32_t m_bits = 0;
};
