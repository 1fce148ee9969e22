#pragma once
// Map scales as the user reads and types them: the standard scales the
// scale box offers, the scale written as "1 : 25 000" (with the web-map zoom
// level when it is one of the tile scales) and read back from such a text.

#include <cstdint>
#include <string>
#include <string_view>

// The number of standard scales.
inline constexpr int kStandardScaleCount = 48;

// True and the scale for an index 0 to 47; false otherwise (scale untouched).
bool GetStandardScale(int index, double* scale);

// "1 : n" with n in groups of three digits separated by blanks ("1 : 1 234 567").
std::string FormatScaleNumber(std::uint32_t n);

// "1 : ?" below 0.5 or from 4294967294 on; else the scale cut to an integer
// in groups of three digits ("1 : 1 234 567"), followed by "   [ k ]" when it
// is 589824000 halved k times (k 0 to 19).
std::string ScaleToText(double scale);

// True when a number was read: what follows the first ':' (when the ':' is not
// the last character), blanks removed, read as a floating-point number.
// False without a digit (scale untouched).
bool ScaleFromText(std::string_view text, double* scale);
