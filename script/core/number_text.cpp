/*
 * Converts between script numbers and text. The readers take the longest numeric prefix of UTF-16
 * text and ignore what follows; the writers print into a caller's buffer through snprintf under a
 * CLocaleScope, so the decimal point stays a point. Integers are accumulated by hand with
 * saturation, while reals are copied to a narrow string and handed to cStrtod for rounding.
 */
#include "script/core/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/win/c_locale.h"

namespace script::detail {
namespace {

bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::int32_t leadingInt(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Accumulate as a negative number so that -2147483648 needs no special case.
  constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
  std::int64_t value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    value = value * 10 - (text[i] - u'0');
    if (value < kLowest) value = kLowest - 1;  // saturated; keeps the loop bounded
  }
  // The saturated value lies one below the 32-bit minimum, so a longer negative number ends at
  // -2147483648, and "2147483648" without a sign ends at 2147483647.
  if (negative) return value < kLowest ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(value);
  if (-value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(-value);
}

double leadingReal(std::u16string_view text) {
  // Copy the longest prefix that forms a decimal real, then let the C library
  // (in the "C" locale) do the rounding.
  std::string number;
  // Only signs, digits, the point and the exponent letter get here, so narrowing to char loses
  // nothing.
  const auto put = [&](char16_t c) { number.push_back(static_cast<char>(c)); };
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) put(text[i++]);
  std::size_t digits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i, ++digits) put(text[i]);
  if (i < text.size() && text[i] == u'.') {
    put(text[i++]);
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) put(text[i]);
  }
  // A lone sign or point, as in "-" or "-.", is no number.
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    // Looks ahead with j, so the exponent is copied only when a digit follows: "2e+" reads as 2,
    // "2e+3" as 2000.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
    if (j < text.size() && isDigit(text[j])) {
      for (; i < j; ++i) put(text[i]);
      for (; i < text.size() && isDigit(text[i]); ++i) put(text[i]);
    }
  }
  return platform::win::cStrtod(number.c_str(), nullptr);
}

std::size_t formatFixed(double value, char* buf, std::size_t size) {
  if (size == 0) return 0;
  // printf in the "C" locale: a workbench that adopted the user's locale would
  // otherwise print "2,5".
  const platform::win::CLocaleScope scope;
  const int length = std::snprintf(buf, size, "%f", value);
  if (length < 0) {
    buf[0] = '\0';
    return 0;
  }
  // snprintf returns the length the whole text would need; when cut off, the buffer holds size - 1
  // characters.
  return static_cast<std::size_t>(length) < size ? static_cast<std::size_t>(length) : size - 1;
}

std::size_t formatReal(double value, char* buf, std::size_t size) {
  char plain[64];
  int length;
  {
    const platform::win::CLocaleScope scope;
    length = std::snprintf(plain, sizeof plain, "%g", value);
  }
  std::size_t out = 0;
  const auto put = [&](char c) {
    if (out + 1 < size) buf[out++] = c;
  };
  for (int i = 0; i < length; ++i) {
    put(plain[i]);
    if (plain[i] != 'e') continue;
    // Sign, then pad the exponent to three digits.
    put(plain[++i]);
    // For "1.23457e+06" the length is 11 and i now stands on the sign at 8, leaving 2 digits, so
    // one zero is added: "1.23457e+006".
    const int exponentDigits = length - (i + 1);
    for (int pad = exponentDigits; pad < 3; ++pad) put('0');
  }
  if (size > 0) buf[out] = '\0';
  return out;
}

std::int32_t truncateToInt(double value) {
  // Both bounds are exclusive because the fraction is dropped: -2147483648.9 still fits. The
  // negated test also catches NaN, and the cast below would be undefined for anything refused
  // here.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace script::detail
