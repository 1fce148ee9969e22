/*
 * Turns scale numbers into the text of the scale box and typed text back into numbers. ScaleToText
 * cuts the scale to an integer, has FormatScaleNumber group the digits and adds the zoom level
 * that TileZoomLevel finds; ScaleFromText undoes this. For instance 576000 becomes "1 : 576 000
 * [ 10 ]"; reading that drops the part up to the colon, closes the blanks to "576000[10]" and
 * stops at the bracket.
 */
#include "appcore/scale_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kStandardScales[kStandardScaleCount] = {
    100,      250,      750,      1000,      1125,      2000,      2250,      2500,      4000,     4500,
    5000,     7500,     9000,     10000,     18000,     20000,     25000,     36000,     40000,    50000,
    72000,    75000,    80000,    100000,    144000,    200000,    250000,    288000,    300000,   500000,
    576000,   750000,   1000000,  1152000,   2000000,   2250000,   2304000,   4000000,   4608000,  5000000,
    9216000,  10000000, 25000000, 40000000,  50000000,  100000000, 250000000, 500000000};

constexpr std::uint32_t kWidestTileScale = 589824000;
constexpr int kTileLevels = 20;

// The web-map zoom level whose tile scale is n, or -1.
int TileZoomLevel(std::uint32_t n) {
  // The exact comparison works because each halving down to 589824000 / 2^19 = 1125 leaves no
  // remainder; one more would.
  std::uint32_t tileScale = kWidestTileScale;
  for (int level = 0; level < kTileLevels; ++level, tileScale /= 2)
    if (n == tileScale) return level;
  return -1;
}

}  // namespace

bool GetStandardScale(int index, double* scale) {
  if (index < 0 || index >= kStandardScaleCount) return false;
  *scale = kStandardScales[index];
  return true;
}

std::string FormatScaleNumber(std::uint32_t n) {
  char text[48];
  if (n < 1000)
    std::snprintf(text, sizeof text, "1 : %u", n);
  else if (n < 1000000)
    std::snprintf(text, sizeof text, "1 : %u %03u", n / 1000, n % 1000);
  else if (n < 1000000000)
    std::snprintf(text, sizeof text, "1 : %u %03u %03u", n / 1000000, n / 1000 % 1000, n % 1000);
  else
    std::snprintf(text, sizeof text, "1 : %u %03u %03u %03u", n / 1000000000, n / 1000000 % 1000, n / 1000 % 1000,
                  n % 1000);
  return text;
}

std::string ScaleToText(double scale) {
  // The negated test also catches NaN. Both bounds must hold before the cast, which is undefined
  // for values outside the integer's range.
  if (!(scale >= 0.5) || scale >= 4294967294.0) return "1 : ?";
  const auto n = static_cast<std::uint32_t>(scale);
  std::string result = FormatScaleNumber(n);
  if (const int level = TileZoomLevel(n); level >= 0) {
    char text[32];
    std::snprintf(text, sizeof text, "   [ %d ]", level);
    result += text;
  }
  return result;
}

bool ScaleFromText(std::string_view text, double* scale) {
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos && colon + 1 < text.size())
    text.remove_prefix(colon + 1);
  std::string compact;
  for (const char c : text)
    if (c != ' ') compact += c;
  const char* begin = compact.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  bool sawDigit = false;
  // strtod also accepts words such as "inf"; asking for a digit among the characters it consumed
  // rejects them, and also text where it read nothing.
  for (const char* p = begin; p < end; ++p) sawDigit = sawDigit || std::isdigit(static_cast<unsigned char>(*p));
  if (!sawDigit) return false;
  *scale = value;
  return true;
}
