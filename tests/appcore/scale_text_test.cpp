/*
 * Checks the table of standard scales and the two conversions between a scale number and its "1 :
 * n" text. The table is read by index, and the last test sends its scales through ScaleToText and
 * ScaleFromText, so the two functions must agree on digit grouping and on the bracketed zoom
 * level.
 */
#include "appcore/scale_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ScaleText, StandardScalesAreTheFortyEightOfTheBox) {
  double scale = -1;
  EXPECT_TRUE(GetStandardScale(0, &scale));
  EXPECT_EQ(scale, 100);
  EXPECT_TRUE(GetStandardScale(16, &scale));
  EXPECT_EQ(scale, 25000);
  EXPECT_TRUE(GetStandardScale(47, &scale));
  EXPECT_EQ(scale, 500000000);
  for (const int refused : {-1, 48, 1000}) {
    scale = -1;
    EXPECT_FALSE(GetStandardScale(refused, &scale)) << refused;
    // The -1 set before the call must survive, because a refused index leaves the output alone.
    EXPECT_EQ(scale, -1) << refused;
  }
  double previous = 0;
  for (int index = 0; index < kStandardScaleCount; ++index) {
    ASSERT_TRUE(GetStandardScale(index, &scale));
    // A strict rise also rules out duplicates.
    EXPECT_GT(scale, previous) << "scales rise with the index";
    previous = scale;
  }
}

TEST(ScaleText, ScaleToTextGroupsDigitsAndNamesTileZoomLevels) {
  const struct {
    double scale;
    const char* text;
  } cases[] = {
      {0.2, "1 : ?"},
      {0.49, "1 : ?"},
      {0.5, "1 : 0"},
      {562, "1 : 562"},
      {999.9, "1 : 999"},
      {1125, "1 : 1 125   [ 19 ]"},
      {25000, "1 : 25 000"},
      {1234567, "1 : 1 234 567"},
      {589824000, "1 : 589 824 000   [ 0 ]"},
      {294912000, "1 : 294 912 000   [ 1 ]"},
      {1000000000, "1 : 1 000 000 000"},
      {4294967293.0, "1 : 4 294 967 293"},
      {4294967294.0, "1 : ?"},
      {1e12, "1 : ?"},
  };
  // Fractions are cut, not rounded: 999.9 gives 999. Zoom levels halve from 589 824 000 at level
  // 0, so level 19 is 589824000 / 524288 = 1125.
  for (const auto& c : cases) EXPECT_EQ(ScaleToText(c.scale), c.text) << c.scale;
}

TEST(ScaleText, ScaleFromTextReadsWhatFollowsTheColon) {
  const struct {
    const char* text;
    bool read;
    double scale;
  } cases[] = {
      {"1 : 25 000", true, 25000},
      {"25000", true, 25000},
      {"1 : 1 125   [ 19 ]", true, 1125},
      {" 1:2 500.5", true, 2500.5},
      {"1 :", true, 1},  // a ':' at the end is kept, so the "1" before it is read
      {"1 : ?", false, -1},
      {"", false, -1},
      {"scale", false, -1},
      {"nan", false, -1},
  };
  for (const auto& c : cases) {
    double scale = -1;
    EXPECT_EQ(ScaleFromText(c.text, &scale), c.read) << c.text;
    // Refused texts must leave -1 in place. For "1 : 1 125   [ 19 ]" the number ends before the
    // bracket, giving 1125.
    EXPECT_EQ(scale, c.scale) << c.text;
  }
}

TEST(ScaleText, EveryStandardScaleReadsBackFromItsText) {
  for (int index = 0; index < kStandardScaleCount; ++index) {
    double scale = 0;
    ASSERT_TRUE(GetStandardScale(index, &scale));
    double back = 0;
    ASSERT_TRUE(ScaleFromText(ScaleToText(scale), &back)) << scale;
    EXPECT_EQ(back, scale);
  }
}

}  // namespace
