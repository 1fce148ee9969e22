/*
 * Packs one coordinate as its difference from the previous one and unpacks it again, with the
 * first byte alone telling the reader which of the three forms follows. The caller's position and
 * running value move on only after a whole code has been found, so a false return leaves both as
 * they were.
 */
#include "kwlib/cell/difference_code.h"

#include "platform/bytes/byte_io.h"

namespace kwlib::cell {

void putDifferenceCode(std::vector<std::uint8_t>& out, std::int32_t difference, std::int32_t value, unsigned width) {
  if (difference >= -kDifferenceOneByte && difference <= kDifferenceOneByte) {
    out.push_back(static_cast<std::uint8_t>(difference & 0x7F));
  } else if (difference >= -kDifferenceTwoBytes && difference <= kDifferenceTwoBytes) {
    // For a difference of -100 the 14 bits are 0x3F9C, stored as 0xBF 0x9C; the reader sees bit
    // 0x2000 set and subtracts 0x4000 to get -100 back.
    const auto bits = static_cast<std::uint32_t>(difference) & 0x3FFF;
    out.push_back(static_cast<std::uint8_t>(0x80 | (bits >> 8)));
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  } else {
    out.push_back(kDifferenceAbsolute);
    for (unsigned i = 0; i < width; ++i)
      out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
  }
}

bool takeDifferenceCode(std::span<const std::uint8_t> bytes, std::size_t& at, std::int32_t& value, unsigned width,
                        AbsoluteForm form) {
  if (at >= bytes.size()) return false;
  const std::uint8_t first = bytes[at];
  if (first == kDifferenceAbsolute) {
    if (at + 1 + width > bytes.size()) return false;
    const auto whole = static_cast<std::uint32_t>(platform::bytes::loadLe(bytes.data() + at + 1, width));
    value = form == AbsoluteForm::kLow24
                ? static_cast<std::int32_t>((static_cast<std::uint32_t>(value) & 0xFF000000u) | (whole & 0xFFFFFF))
                : static_cast<std::int32_t>(whole);
    at += 1 + width;
  } else if (first & 0x80) {
    if (at + 2 > bytes.size()) return false;
    std::int32_t d = ((first & 0x3F) << 8) | bytes[at + 1];
    if (d & 0x2000) d -= 0x4000;
    // The sum is formed unsigned because a signed overflow would be undefined; it wraps instead.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(d));
    at += 2;
  } else {
    std::int32_t d = first & 0x7F;
    // Bit 6 is the sign: 0x7F gives 127 - 128 = -1.
    if (d & 0x40) d -= 0x80;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(d));
    at += 1;
  }
  return true;
}

}  // namespace kwlib::cell
