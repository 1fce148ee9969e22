#pragma once
// Where the map tool prints and waits for a key. A key is waited for only when
// standard input is a terminal, so unattended runs never block.

#include <cstdarg>
#include <string>
#include <string_view>

namespace maptool {

class Console {
 public:
  virtual ~Console() = default;
  virtual void write(std::string_view text) = 0;
  virtual void waitForKey() = 0;
};

// Standard output, and a key press read from the terminal.
Console& standardConsole();
// The console the command line prints through (standard unless replaced).
Console& console();
// Replaces the console; null restores the standard one. Returns the previous one.
Console* setConsole(Console* replacement);

// printf-style output through the console; nothing for an empty text.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style text of the exact length the arguments need (empty on a bad
// format). The map tool sees no support/ headers, hence its own.
std::string formatText(const char* format, std::va_list args);

}  // namespace maptool
