#pragma once
// The numbers a walk has met (streets, POIs and towns by their record
// offsets): a bit set grown in steps of 4096 bytes.

#include <cstdint>
#include <new>
#include <vector>

namespace qc {

class NumberSet {
 public:
  // Marks the number; *added tells whether it was new. False when the set
  // cannot grow.
  bool mark(std::uint32_t number, bool* added) {
    const std::size_t byte = number / 8;
    if (byte >= m_bits.size()) {
      try {
        m_bits.resize((byte / kGrowBytes + 1) * kGrowBytes, 0);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    const auto bit = static_cast<std::uint8_t>(1u << (number % 8));
    *added = (m_bits[byte] & bit) == 0;
    m_bits[byte] |= bit;
    return true;
  }

 private:
  static constexpr std::size_t kGrowBytes = 4096;
  std::vector<std::uint8_t> m_bits;
};

}  // namespace qc
