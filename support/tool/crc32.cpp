/*
 * Builds a 256-entry table at compile time from the bitwise step and runs the CRC through it a
 * byte at a time; the bitwise form gives the same register.
 */
#include "support/tool/crc32.h"

#include <array>

namespace {

constexpr std::uint32_t bitwise(std::uint32_t reg, std::uint8_t byte) {
  return Tool_CrcBitwiseStep(reg, byte, TOOL_CRC32_POLYNOMIAL);
}

constexpr std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) table[i] = bitwise(i, 0);
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = makeTable();

// The low byte of reg XOR byte picks the entry that stands for eight single-bit steps.
inline std::uint32_t step(std::uint32_t reg, std::uint8_t byte) { return kTable[(reg ^ byte) & 0xFFu] ^ (reg >> 8); }

}  // namespace

std::uint32_t Tool_Crc32Bitwise(std::uint32_t reg, std::uint8_t byte) { return bitwise(reg, byte); }

std::uint32_t Tool_Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count) {
  if (!bytes) return 0;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  // Undoes the complement made on return, so pieces chain; a first crc of 0 starts the register at
  // 0xFFFFFFFF.
  std::uint32_t reg = ~crc;
  for (; count >= 8; count -= 8, p += 8) {
    reg = step(reg, p[0]);
    reg = step(reg, p[1]);
    reg = step(reg, p[2]);
    reg = step(reg, p[3]);
    reg = step(reg, p[4]);
    reg = step(reg, p[5]);
    reg = step(reg, p[6]);
    reg = step(reg, p[7]);
  }
  for (; count > 0; --count, ++p) reg = step(reg, *p);
  return ~reg;
}

const std::uint32_t* Tool_Crc32Table() { return kTable.data(); }
