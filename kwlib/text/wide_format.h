#pragma once
// printf-style formatting into UTF-16 with the wide-function conventions of the
// original platform: %s is a char16_t text, %S a narrow (UTF-8) text, %c a
// char16_t unit, %C a narrow character; numbers use the C library's conversions.

#include <cstdarg>
#include <string>

namespace kwlib::detail {

std::u16string formatWide(const char16_t* format, std::va_list args);

}  // namespace kwlib::detail
