#include "maptool/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/win/console.h"

namespace maptool {
namespace {

class StandardConsole : public Console {
 public:
  void write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  void waitForKey() override { platform::win::waitForKeyOnTerminal(); }
};

Console* g_console = nullptr;

}  // namespace

Console& standardConsole() {
  static StandardConsole instance;
  return instance;
}

Console& console() { return g_console ? *g_console : standardConsole(); }

Console* setConsole(Console* replacement) {
  Console* previous = g_console;
  g_console = replacement;
  return previous;
}

std::string formatText(const char* format, std::va_list args) {
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

void print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = formatText(format, args);
  va_end(args);
  if (!text.empty()) console().write(text);
}

}  // namespace maptool
