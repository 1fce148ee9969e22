#pragma once
// The difference code of cell coordinates, shared by the plain cells' coded
// point form and the coded cells' line and inline shape codes. A coordinate
// follows the previous one as:
//   |d| <= 62     one byte, d & 0x7F (a 7-bit two's-complement number)
//   |d| <= 8190   0x80 | (d >> 8 & 0x3F), d & 0xFF (14 bits)
//   else          0xC0 and the whole value in `width` bytes
// Readers take any first byte from 0x80 other than 0xC0 as a two-byte code.

#include <cstdint>
#include <span>
#include <vector>

namespace kwlib::cell {

inline constexpr std::int32_t kDifferenceOneByte = 62;
inline constexpr std::int32_t kDifferenceTwoBytes = 8190;
inline constexpr std::uint8_t kDifferenceAbsolute = 0xC0;

// What the absolute form does with the value: the plain cells and the inline
// shapes take it whole; the coded cells' line code replaces only the low 24
// bits and keeps bits 24 to 31.
enum class AbsoluteForm { kWhole, kLow24 };

void putDifferenceCode(std::vector<std::uint8_t>& out, std::int32_t difference, std::int32_t value, unsigned width = 3);
// One coordinate after the previous value: false when the bytes run out.
bool takeDifferenceCode(std::span<const std::uint8_t> bytes, std::size_t& at, std::int32_t& value, unsigned width = 3,
                        AbsoluteForm form = AbsoluteForm::kWhole);

}  // namespace kwlib::cell
