#pragma once
// The standard reflected CRC-32 (polynomial 0xEDB88320, as zlib and ISO 3309
// compute it).

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t TOOL_CRC32_POLYNOMIAL = 0xEDB88320u;

// One byte into the raw register, a bit at a time, lowest bit first. The
// caller starts the register at 0xFFFFFFFF and complements the end result.
std::uint32_t Tool_Crc32Bitwise(std::uint32_t reg, std::uint8_t byte);

// The CRC-32 continued over count bytes: Tool_Crc32Update(0, data, n) is the
// CRC of those n bytes, and feeding a block in pieces gives the same value.
// A null block gives 0.
std::uint32_t Tool_Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count);

// The 256-entry table of the reflected CRC-32.
const std::uint32_t* Tool_Crc32Table();
