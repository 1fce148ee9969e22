#include "support/tool/printf_text.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

// The va_list form as a message sink calls it: formatting must not use up
// the caller's arguments before the text is written.
std::string viaList(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = tool::vprintfText(format, args);
  va_end(args);
  return text;
}

TEST(PrintfText, TextHasTheExactLengthItNeeds) {
  EXPECT_EQ(tool::printfText("[VI-%010u]", 42u), "[VI-0000000042]");
  EXPECT_EQ(tool::printfText("%s", ""), "");
  EXPECT_EQ(viaList("%d %s %.1f", -7, "m", 2.5), "-7 m 2.5");
  // Longer than any line buffer a caller might have used: nothing is cut.
  const std::string longName(5000, 'x');
  const std::string text = viaList("name %s end", longName.c_str());
  EXPECT_EQ(text.size(), longName.size() + 9);
  EXPECT_EQ(text.substr(text.size() - 4), " end");
  // Texts of every length around what is formatted in one pass come out
  // whole, to the last character.
  for (std::size_t length = 1; length <= 1100; ++length) {
    const std::string filler(length - 1, 'y');
    const std::string made = viaList("%s%c", filler.c_str(), 'z');
    ASSERT_EQ(made.size(), length);
    EXPECT_EQ(made.back(), 'z') << length;
  }
}

}  // namespace
