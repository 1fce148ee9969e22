#include "support/tool/printf_text.h"

#include <cstdio>

namespace tool {

// Most texts are a line or less: they are formatted once into a buffer on the
// stack and copied from there; only a longer one is measured there and
// formatted again at its length.
std::string vprintfText(const char* format, va_list args) {
  char line[512];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(line, sizeof line, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  if (static_cast<std::size_t>(length) < sizeof line) return std::string(line, static_cast<std::size_t>(length));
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
