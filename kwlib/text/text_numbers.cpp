// Number readers and writers shared by both builds. The decimal readers of
// fractional numbers differ between the builds and live in their units.

#include <cmath>
#include <cstdint>

#include "kwlib/text/text.h"

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Integer reader. Narrow: a blank, tab or "-" ends the number once a non-zero
// value was read ("0 7" reads 7). Wide: once any digit was read.
template <typename Char>
std::int32_t toInt(const Char* text, const Char** end, bool endAfterAnyDigit) {
  std::uint32_t value = 0;  // 32-bit arithmetic that wraps as the stored texts expect
  bool negative = false, digitSeen = false;
  const Char* p = text;
  if (p) {
    for (;; ++p) {
      const Char c = *p;
      // For "0 7" the wide reader stops at the blank with 0, while the narrow one is not started
      // yet and goes on to 7.
      const bool started = endAfterAnyDigit ? digitSeen : value != 0;
      if (isBlank(c)) {
        if (started) break;
        continue;
      }
      if (c == '-') {
        if (started) break;
        // The sign is a flag, not a toggle, and blanks may follow it: "--5" and "- 5" both read as
        // -5.
        negative = true;
        continue;
      }
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      digitSeen = true;
    }
  }
  // Points at the character that ended the number, or is null for a null text.
  if (end) *end = p;
  // Negating while unsigned avoids signed overflow, so "-2147483648" comes out right.
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

const char16_t* skipBlanks(const char16_t* p) {
  while (isBlank(*p)) ++p;
  return p;
}

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

std::int32_t str_ToInt(const char* text, const char** end) { return toInt(text, end, false); }
std::int32_t wstr_ToInt(const char16_t* text, const char16_t** end) { return toInt(text, end, true); }

// The "0x" prefix is optional, but a leading 0 without it gives 0: "FF" is 255, "0x1F" is 31,
// "0FF" is 0. Beyond eight significant digits only the low 32 bits remain.
std::uint32_t wstr_ParseHex(const char16_t* text) {
  if (!text) return 0;
  const char16_t* p = skipBlanks(text);
  if (*p == u'0') {
    if (p[1] != u'x' && p[1] != u'X') return 0;
    p += 2;
  }
  std::uint32_t value = 0;
  for (int d; (d = hexDigit(*p)) >= 0; ++p) value = value * 16 + static_cast<std::uint32_t>(d);
  return value;
}

// Here the "0b" prefix is required, and text without it gives 0. "0b101" builds up as 1, 2, 5.
std::uint32_t wstr_ParseBinary(const char16_t* text) {
  if (!text) return 0;
  const char16_t* p = skipBlanks(text);
  if (p[0] != u'0' || (p[1] != u'b' && p[1] != u'B')) return 0;
  std::uint32_t value = 0;
  for (p += 2; *p == u'0' || *p == u'1'; ++p) value = value * 2 + static_cast<std::uint32_t>(*p - u'0');
  return value;
}

// The destination needs up to 33 units, for base 2 with its terminator. A base outside 2 to 36
// gives an empty text and count 0.
char16_t* wstr_FromUIntBase(std::uint32_t value, std::uint32_t base, char16_t* destination,
                            std::uint32_t* outCount) {
  std::uint32_t count = 0;
  if (base >= 2 && base <= 36) {
    char16_t digits[32];
    // The body runs before the test so that 0 still yields one digit. Digits arrive lowest first,
    // 26 in base 16 as "A" then "1", hence the reversed copy below.
    do {
      const std::uint32_t d = value % base;
      digits[count++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + d - 10);
      value /= base;
    } while (value);
    for (std::uint32_t i = 0; i < count; ++i) destination[i] = digits[count - 1 - i];
  }
  destination[count] = 0;
  if (outCount) *outCount = count;
  return destination;
}

// The buffer must hold 11 units: ten digits at most and the terminator.
std::uint32_t wstr_FromUInt(std::uint32_t value, char16_t* buffer, std::uint32_t* outLength) {
  std::uint32_t length = 0;
  wstr_FromUIntBase(value, 10, buffer, &length);
  if (outLength) *outLength = length;
  return length;
}

// Writes up to six decimals, cut rather than rounded, and drops trailing zeros but keeps the
// point: 2.5 gives "2.5", 3 gives "3.". Infinities and NaN are written as "0.".
std::uint32_t wstr_FromDouble(double value, std::uint32_t* outLength, char16_t* buffer) {
  std::uint32_t length = 0;
  if (!std::isfinite(value)) value = 0;
  if (value < 0) {
    buffer[length++] = u'-';
    value = -value;
  }
  // Converting a double too large for the integer type is undefined, so from 2^64 up the integer
  // part becomes 0. Below that the low 32 bits are kept: 4294967297 is written as 1.
  const double whole = std::trunc(value);
  // The integer part is taken as an unsigned 32-bit value.
  const auto integer = static_cast<std::uint32_t>(whole < 18446744073709551616.0 ? static_cast<std::uint64_t>(whole) : 0);
  std::uint32_t digits = 0;
  wstr_FromUInt(integer, buffer + length, &digits);
  length += digits;
  buffer[length++] = u'.';
  // Marks the length after the last non-zero decimal; it starts just behind the point, so a whole
  // number loses all six zeros.
  std::uint32_t kept = length;
  double fraction = value - whole;
  for (int i = 0; i < 6; ++i) {
    fraction *= 10;
    const int digit = static_cast<int>(fraction);
    fraction -= digit;
    buffer[length++] = static_cast<char16_t>(u'0' + digit);
    if (digit != 0) kept = length;
  }
  length = kept;
  buffer[length] = 0;
  if (outLength) *outLength = length;
  return length;
}
