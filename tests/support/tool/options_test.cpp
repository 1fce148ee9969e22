#include "support/tool/options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, DefaultsTable) {
  const int defaults[] = {0, 2, 1, 420, 1, 1, 0, 0, 1, 1, 4, 0, 0, 1, 1, 0,
                          1, 0, 1, 1, 1, 0, 0, 1, 16 | 0x400, 2, 0, 0, 1, 2, 0};
  for (int number = 1; number <= 30; ++number) EXPECT_EQ(Tool_GetOption(number), defaults[number]) << number;
  EXPECT_EQ(Tool_GetOption(100), 0);
}

TEST(Options, SetReturnsThePreviousValueAndStoresItsForm) {
  struct Case {
    int number;
    int value;
    int previous;  // returned by the set
    int read;      // returned by the get that follows
  };
  const Case cases[] = {
      {3, 70000, 420, 4464},     // cut to 16 bits
      {3, -1, 4464, 65535},      // previous and value read as unsigned 16-bit
      {24, 8, 16, 1032},         // read back with 0x400
      {24, 0x400, 8, 0x400},
      {1, 0, 2, 0},
      {29, -7, 2, -7},
      {100, 12345, 0, 12345},
      {31, 5, 0, 0},             // outside the table: nothing happens
      {0, 5, 0, 0},
      {99, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Tool_SetOption(c.number, c.value), c.previous);
    EXPECT_EQ(Tool_GetOption(c.number), c.read);
  }
  // Put the defaults back for whoever runs next in this process.
  Tool_SetOption(3, 420);
  Tool_SetOption(24, 16);
  Tool_SetOption(1, 2);
  Tool_SetOption(29, 2);
  Tool_SetOption(100, 0);
}

}  // namespace
