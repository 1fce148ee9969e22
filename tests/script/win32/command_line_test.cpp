#include "script/win32/detail/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_line_test {

using script::win32::detail::splitCommandLine;
using Args = std::vector<std::string>;

TEST(CommandLine, SplitsAsTheOriginalPlatformDid) {
  struct Case {
    std::string line;
    Args arguments;
  };
  const std::vector<Case> cases = {
      {"sh -c \"exit 3\"", {"sh", "-c", "exit 3"}},
      {"  prog\ta  b ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" /q", {"C:\\Program Files\\x.exe", "/q"}},
      {"p a\\\\b", {"p", "a\\\\b"}},                 // backslashes before no quote stay
      {"p a\\\"b", {"p", "a\"b"}},                   // 2n + 1 before a quote: a literal quote
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},           // 2n before a quote: n, and the quote groups
      {"p \"a \"\"q\"\" b\"", {"p", "a \"q\" b"}},    // "" inside quotes is one quote
      {"p \"\"", {"p", ""}},
      {"", {}},
      {"\"unterminated", {"unterminated"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.arguments) << c.line;
}

}  // namespace command_line_test
