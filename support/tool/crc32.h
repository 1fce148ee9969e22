#pragma once
// The standard reflected CRC-32 (polynomial 0xEDB88320, as zlib and ISO 3309
// compute it).

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t TOOL_CRC32_POLYNOMIAL = 0xEDB88320u;

// One byte into a reflected CRC register under any polynomial word, a bit at
// a time, lowest bit first: when bit 0 of (reg XOR byte) is set the register
// is shifted right and XORed with the word, else only shifted. The standard
// CRC-32, the dictionary's name keys and the chart engine's checksums (which
// use the word 0xEDB88321) all step through it.
constexpr std::uint32_t Tool_CrcBitwiseStep(std::uint32_t reg, std::uint8_t byte, std::uint32_t polynomial) {
  for (int bit = 0; bit < 8; ++bit) {
    const bool differ = ((reg ^ (byte >> bit)) & 1u) != 0;
    reg >>= 1;
    if (differ) reg ^= polynomial;
  }
  return reg;
}

// One byte into the raw register, a bit at a time, lowest bit first. The
// caller starts the register at 0xFFFFFFFF and complements the end result.
std::uint32_t Tool_Crc32Bitwise(std::uint32_t reg, std::uint8_t byte);

// The CRC-32 continued over count bytes: Tool_Crc32Update(0, data, n) is the
// CRC of those n bytes, and feeding a block in pieces gives the same value.
// A null block gives 0.
std::uint32_t Tool_Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count);

// The 256-entry table of the reflected CRC-32.
const std::uint32_t* Tool_Crc32Table();
