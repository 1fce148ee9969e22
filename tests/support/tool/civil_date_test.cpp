/*
 * Checks the conversion between calendar dates and day counts from 1970-01-01 in both directions,
 * first on known days, then by round trips over a wide range.
 */
#include "support/tool/civil_date.h"

#include <gtest/gtest.h>

namespace {

TEST(CivilDate, KnownDaysAndRoundTrips) {
  struct Case {
    int year, month, day;
    std::int64_t days;
  };
  // The century rule shows in 1900: from 1899-12-30 to March 1 are 2 + 31 + 28 = 61 days, and
  // -25569 + 61 = -25508.
  const Case cases[] = {{1970, 1, 1, 0},     {1899, 12, 30, -25569}, {2000, 2, 29, 11016},
                        {2000, 3, 1, 11017}, {1900, 3, 1, -25508},   {100, 1, 1, -683003},
                        {9999, 12, 31, 2932896}};
  for (const Case& c : cases) {
    EXPECT_EQ(Tool_DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)), c.days)
        << c.year << "-" << c.month << "-" << c.day;
    int year, month, day;
    Tool_CivilFromDays(c.days, year, month, day);
    EXPECT_EQ(year * 10000 + month * 100 + day, c.year * 10000 + c.month * 100 + c.day);
  }
  for (std::int64_t days = -800000; days < 3000000; days += 97) {
    int year, month, day;
    Tool_CivilFromDays(days, year, month, day);
    ASSERT_EQ(Tool_DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)), days);
  }
}

}  // namespace
