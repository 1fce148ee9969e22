/*
 * Sizes and frees the storage of a bit set and a bit matrix, recording new dimensions only once
 * the memory is there.
 */
#include "kwlib/route/route_bits.h"

#include <cstring>

namespace {

constexpr const char* kRouteBitsSource = "jNdxCache";

}  // namespace

bool RouteBitSet::resize(std::uint32_t bits) {
  if (bits >= kRouteBitLimit) return m_bits == bits;
  if (bits == 0) {
    release();
    return true;
  }
  const std::uint32_t bytes = RouteBits_Bytes(bits);
  // A large enough buffer is reused and zeroed whole, so no earlier bits survive.
  if (m_bytes.size() >= bytes) {
    std::memset(m_bytes.data(), 0, m_bytes.size());
  } else if (!m_bytes.allocate(bytes, kRouteBitsSource, __LINE__)) {
    m_bits = 0;
    return false;
  }
  m_bits = bits;
  return true;
}

void RouteBitSet::release() {
  m_bytes.release();
  m_bits = 0;
}

bool RouteBitMatrix::resize(std::uint32_t rows, std::uint32_t bits) {
  if (rows >= kRouteRowLimit || bits >= kRouteBitLimit) return false;
  // Either zero frees the storage, but only 0 by 0 succeeds: 0 rows of 8 bits returns false.
  if (rows == 0 || bits == 0) {
    release();
    return rows == 0 && bits == 0;
  }
  if (!m_bytes.allocate(rows * RouteBits_Bytes(bits), kRouteBitsSource, __LINE__)) {
    m_rows = m_bits = 0;
    return false;
  }
  m_rows = rows;
  m_bits = bits;
  return true;
}

void RouteBitMatrix::release() {
  m_bytes.release();
  m_rows = m_bits = 0;
}
