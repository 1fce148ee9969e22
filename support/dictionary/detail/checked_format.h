#pragma once
// printf-style formats that come from dictionaries are data: they are read
// here, checked, and only a conversion rebuilt by this code ever reaches
// snprintf. A format passes when it holds at most one conversion
// ("%[-+ #0][width][.precision][hh|h|l|ll|L]" and one of d i o u x X for
// integers, f F e E g G a A for reals; widths and precisions up to 3 digits)
// that fits the value, besides literal text and "%%". Length letters keep
// their 32-bit meaning: none and "l" print 32 bits, "h" 16 and "hh" 8, as the
// formats were written for. Any other format gives nullopt.

#include <cstdint>
#include <optional>
#include <string>

namespace dictionary::detail {

struct FormatArg {
  enum Kind { Integer, Real } kind;
  std::int64_t integer = 0;
  double real = 0.0;
};

std::optional<std::string> checkedFormat(const char* format, const FormatArg& arg);

}  // namespace dictionary::detail
