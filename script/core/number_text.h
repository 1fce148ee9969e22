#pragma once
// Number ↔ text rules of script values, independent of the C locale of the
// process: a script reads "2.5" the same wherever it runs.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace script::detail {

// The leading decimal integer of a text as the C function wcstol reads it in
// base 10 (white space, optional sign, digits), clamped to 32 bits; 0 when the
// text starts with no number.
std::int32_t leadingInt(std::u16string_view text);

// The leading decimal real of a text (white space, optional sign, digits with
// an optional point and exponent); 0 when there is none. Overflow gives
// ±HUGE_VAL as wcstod does.
double leadingReal(std::u16string_view text);

// "%g" with at least three exponent digits (1234567.0 → "1.23457e+006"), as
// the script language has always printed reals. Returns the length written
// into buf (terminated; buf needs 32 bytes).
std::size_t formatReal(double value, char* buf, std::size_t size);

// "%f" (six decimals, no exponent), as messages print reals. Returns the
// length written into buf (terminated; a real of any size needs 330 bytes).
std::size_t formatFixed(double value, char* buf, std::size_t size);

// A real truncated toward zero into 32 bits; NaN and values outside the range
// give -2147483648, as the processor's conversion does.
std::int32_t truncateToInt(double value);

}  // namespace script::detail
