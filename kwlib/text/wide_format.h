#pragma once
// printf-style formatting into UTF-16 with the wide-function conventions of the
// original platform: %s (and %ls) is a char16_t text, %S (and %hs) a narrow
// text, %c (and %lc) a char16_t unit, %C (and %hc) a narrow character; "I64"
// marks a 64-bit integer; numbers use the C library's conversions. Output
// grows as needed and is never written past its end.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/codepage.h"

namespace kwlib::detail {

struct WideFormatOptions {
  // The page narrow arguments are read in (UTF-8 unless a caller's texts are
  // in the ANSI page).
  std::uint32_t narrowCodePage = platform::win::kCodePageUtf8;
  // When given, receives the first-pass size estimate the workbench's wide
  // string reserves before it formats: 1 per plain character, 2 per
  // character argument, strings at least their width, numbers at least 32
  // (reals 128), "%f" its own length, "#" 2 more.
  std::size_t* estimate = nullptr;
};

std::u16string formatWide(const char16_t* format, std::va_list args);
std::u16string formatWide(const char16_t* format, std::va_list args, const WideFormatOptions& options);

}  // namespace kwlib::detail
