// Number built-ins: rounding, the C library's functions, conversions between
// value types and the pseudo-random numbers.

#include <atomic>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/win/c_locale.h"
#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"
#include "script/core/number_text.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The real a narrowing conversion starts from, as the automation type
// conversion reads it: numbers as they are, a text as a whole decimal number
// (blanks around it allowed), empty as 0. Anything else cannot be converted.
double numberForNarrowing(const kwxVariant& value) {
  if (value.IsNumber()) return value.ToDouble();
  if (value.Type() == VT_EMPTY) return 0.0;
  if (value.Type() == VT_DATE) return value.GetDouble();
  if (!value.IsString()) throw std::invalid_argument("type mismatch");
  const std::string text = script::ansiFromWide(std::u16string_view(value.Text(), value.TextLength()));
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) throw std::invalid_argument("type mismatch");
  char* end = nullptr;
  const double number = platform::win::cStrtod(text.c_str() + first, &end);
  if (end == text.c_str() + first || std::string_view(end).find_first_not_of(" \t") != std::string_view::npos)
    throw std::invalid_argument("type mismatch");
  return number;
}

// Rounded to the nearest integer, ties to even, and checked against the
// target's range.
std::int32_t narrowInteger(const kwxVariant& value, std::int32_t lowest, std::int32_t highest) {
  const double rounded = std::nearbyint(numberForNarrowing(value));
  if (!(rounded >= lowest && rounded <= highest)) throw std::overflow_error("overflow");
  return static_cast<std::int32_t>(rounded);
}

// The C run time's generator (0 to 32767), never seeded: every process gives
// the same sequence, as scripts have always seen it.
int nextRandom() {
  static std::atomic<std::uint32_t> state{1};
  std::uint32_t current = state.load(std::memory_order_relaxed), next;
  do next = current * 214013u + 2531011u;
  while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7FFFu);
}

}  // namespace

int kwxProc::Builtin_floor_1() {
  PushInt(script::detail::truncateToInt(std::floor(PopDouble())));
  return 0;
}

int kwxProc::Builtin_ceil_1() {
  PushInt(script::detail::truncateToInt(std::ceil(PopDouble())));
  return 0;
}

#define KWX_REAL_FUNCTION(name)            \
  int kwxProc::Builtin_##name##_1() {      \
    PushDouble(std::name(PopDouble()));    \
    return 0;                              \
  }
KWX_REAL_FUNCTION(acos)
KWX_REAL_FUNCTION(asin)
KWX_REAL_FUNCTION(atan)
KWX_REAL_FUNCTION(cos)
KWX_REAL_FUNCTION(cosh)
KWX_REAL_FUNCTION(sin)
KWX_REAL_FUNCTION(sinh)
KWX_REAL_FUNCTION(exp)
KWX_REAL_FUNCTION(fabs)
KWX_REAL_FUNCTION(log)
KWX_REAL_FUNCTION(log10)
KWX_REAL_FUNCTION(sqrt)
KWX_REAL_FUNCTION(tan)
KWX_REAL_FUNCTION(tanh)
#undef KWX_REAL_FUNCTION

int kwxProc::Builtin_atan2_2() {
  const double x = PopDouble();
  const double y = PopDouble();
  PushDouble(std::atan2(y, x));
  return 0;
}

int kwxProc::Builtin_fmod_2() {
  const double y = PopDouble();
  const double x = PopDouble();
  PushDouble(std::fmod(x, y));
  return 0;
}

int kwxProc::Builtin_pow_2() {
  const double y = PopDouble();
  const double x = PopDouble();
  PushDouble(std::pow(x, y));
  return 0;
}

int kwxProc::Builtin_modf_2() {
  kwxVariant& whole = PopVarRef();
  double integral = 0.0;
  const double fraction = std::modf(PopDouble(), &integral);
  whole.InitDouble(integral);
  PushDouble(fraction);
  return 0;
}

int kwxProc::Builtin_deg2rad_1() {
  PushDouble(PopDouble() * kPi / 180);
  return 0;
}

int kwxProc::Builtin_rad2deg_1() {
  PushDouble(PopDouble() * 180 / kPi);
  return 0;
}

int kwxProc::Builtin_int_1() {
  PushInt(PopValue().ToInt());
  return 0;
}

int kwxProc::Builtin_real_1() {
  PushDouble(PopValue().ToDouble());
  return 0;
}

// "real4*1", "int2*1" and "int1*1" make the narrow types that automation
// servers and binary files ("fwrite*2") need; a value that does not fit ends
// the run.
int kwxProc::Builtin_real4_1() {
  const double number = numberForNarrowing(PopValue());
  if (std::isfinite(number) && std::fabs(number) > FLT_MAX) throw std::overflow_error("overflow");
  kwxVariant narrow;
  narrow.InitFloat(static_cast<float>(number));
  PushValue(narrow);
  return 0;
}

int kwxProc::Builtin_int2_1() {
  kwxVariant narrow;
  narrow.InitInt(narrowInteger(PopValue(), -32768, 32767), VT_I2);
  PushValue(narrow);
  return 0;
}

int kwxProc::Builtin_int1_1() {
  kwxVariant narrow;
  narrow.InitInt(narrowInteger(PopValue(), -128, 127), VT_I1);
  PushValue(narrow);
  return 0;
}

int kwxProc::Builtin_MulDiv_3() {
  const std::int64_t c = PopInt();
  const std::int64_t b = PopInt();
  const std::int64_t a = PopInt();
  if (c == 0) {
    PushInt(-1);
    return 0;
  }
  // Rounded to the nearest integer, halves away from zero.
  const std::int64_t product = a * b;
  std::int64_t quotient = product / c;
  const std::int64_t remainder = product % c;
  if (2 * (remainder < 0 ? -remainder : remainder) >= (c < 0 ? -c : c)) quotient += (product < 0) == (c < 0) ? 1 : -1;
  const bool fits = quotient >= INT32_MIN && quotient <= INT32_MAX;
  PushInt(fits ? static_cast<std::int32_t>(quotient) : -1);
  return 0;
}

int kwxProc::Builtin_random_0() {
  PushDouble(nextRandom() / 32767.0);
  return 0;
}
