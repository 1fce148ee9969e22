#pragma once
// printf-style formatting into a std::string of the exact length.

#include <cstdarg>
#include <string>

namespace tool {

std::string vprintfText(const char* format, va_list args);
std::string printfText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tool
