#pragma once
// The BLOB text form: a byte array written as printable 8-bit text, four
// bytes at a time in base 85.
//
//   offset  size      meaning
//   0       1         '0' when the count is a multiple of 4, else '0' + 4 - count mod 4
//                     ("3", "2", "1" for 1, 2, 3 bytes in the last group)
//   1       1 to 6    per group of 4 bytes (the last padded with zeros), read as
//                     an unsigned little-endian 32-bit number: its base-85
//                     digits, least significant first, digit d written as
//                     the character 38 + d ('&' to 'z'), up to the last
//                     nonzero digit (at least one); "#" after fewer than five
//
// An empty array is "0". Three bytes "abc" give "1MOY0#", four zero bytes "0&#".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace script::db {

// The digits of one group and its "#" (at most six characters).
std::string EncodeBinaryWord(std::uint32_t word);
std::string EncodeBinaryText(std::span<const std::uint8_t> bytes);
// The bytes of a text, or nothing when the text is no BLOB text: an empty
// text, a first character outside "0" to "3", a group that does not fit 32
// bits, a byte count that the groups cannot give, or characters after the end.
std::optional<std::vector<std::uint8_t>> DecodeBinaryText(std::string_view text);

}  // namespace script::db
