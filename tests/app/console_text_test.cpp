/*
 * Checks the prefix a message gets from its code, and how the console text stops at its size
 * limit.
 */
#include "app/console_text.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The sign chooses error or warning, the size chooses the letters, changing after 200 and after
// 5000. Four digits are a minimum, so 12345 stays whole.
TEST(ConsoleText, MessagePrefixesByCode) {
  const struct {
    std::int32_t code;
    const char* prefix;
  } cases[] = {{0, ""},
               {12, " ERROR LG0012: "},
               {200, " ERROR LG0200: "},
               {201, " ERROR GG0201: "},
               {5000, " ERROR GG5000: "},
               {5001, " ERROR TG5001: "},
               {-7, " Warning LG0007: "},
               {-300, " Warning GG0300: "},
               {-12345, " Warning TG12345: "}};
  for (const auto& c : cases) EXPECT_EQ(MessagePrefix(c.code), c.prefix) << c.code;
}

TEST(ConsoleText, AFullConsoleShowsTheNoticeOnceAndThenNothingUntilCleared) {
  // Line ends count: "four" makes 6 characters, still under 10, so "more" is taken whole and makes
  // 12.
  ConsoleText text(10);
  EXPECT_EQ(text.Append("four"), "four\r\n");
  EXPECT_EQ(text.Append("more"), "more\r\n") << "the limit is checked before a line";
  EXPECT_EQ(text.Append("late"), kConsoleFullNotice);
  EXPECT_TRUE(text.Stopped());
  EXPECT_EQ(text.Append("later"), "");
  text.Clear();
  EXPECT_FALSE(text.Stopped());
  EXPECT_EQ(text.Append("again"), "again\r\n");
}

}  // namespace
}  // namespace app
