#include "support/tool/printf_text.h"

#include <cstdio>

namespace tool {

std::string vprintfText(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string printfText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vprintfText(format, args);
  va_end(args);
  return text;
}

}  // namespace tool
