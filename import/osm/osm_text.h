#pragma once
// Tag values as the national texts of chart attributes, and the characters
// a name may hold.

#include <cstddef>
#include <string>
#include <string_view>

// Texts kept by the mapping: 256 units, one of them the terminator and one
// spare, as the stored names allow.
inline constexpr std::size_t kOsmTextUnits = 256;

// A UTF-8 value as UTF-16 without leading and trailing spaces, cut to
// units - 2 characters.
std::u16string Utf8ToNationalText(std::string_view utf8, std::size_t units = kOsmTextUnits);
// 1 when a character lies outside the accepted set (Latin, Greek, Cyrillic,
// their extensions, punctuation and currency blocks and a few marks).
int HasForeignCharacters(std::u16string_view text);
