// The parsers of Polish map text: numbers, coordinate pairs, keys, code
// pages, scale levels, house numbers, road signs and route parameters.

#include <gtest/gtest.h>

#include <string>

#include "import/polish/polish_parse.h"

namespace {

// The parser steps through the text and leaves the cursor on the first character it cannot use. A
// minus sign sets the sign wherever it stands, so "1-2" is -12, and a second point is passed over,
// so "1.2.3" is 1.23. Leading blanks are not skipped.
TEST(PolishParseTest, NumbersStopAtTheFirstForeignCharacter) {
  const struct {
    const char* text;
    double value;
    const char* rest;
  } cases[] = {
      {"-12.50)", -12.5, ")"}, {"3/4", 3, "/4"},  {"1-2", -12, ""},    {"1.2.3", 1.23, ""},
      {"abc", 0, "abc"},       {"", 0, ""},       {" 5", 0, " 5"},     {"52.123456,", 52.123456, ","},
      {"-0.5", -0.5, ""},      {".25x", 0.25, "x"},
  };
  for (const auto& c : cases) {
    const char* cursor = c.text;
    // A value no case expects, to show that the result is written even when there is no digit, as
    // for "abc".
    double value = -99;
    // The return value is 1 even for empty text, so a caller that needs to know whether a number
    // was there has to compare the cursor.
    EXPECT_EQ(PolishParseNumber(cursor, value), 1) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    EXPECT_STREQ(cursor, c.rest) << c.text;
  }
}

TEST(PolishParseTest, CoordinatePairsSkipWhatLiesBetween) {
  const char* cursor = "(52.1,21.0),(52.2,21.1)";
  double lat = 0, lon = 0;
  ASSERT_EQ(PolishParseCoordPair(cursor, lat, lon), 1);
  EXPECT_DOUBLE_EQ(lat, 52.1);
  EXPECT_DOUBLE_EQ(lon, 21.0);
  // The cursor stops right behind the closing bracket. The comma is left for the next call, which
  // skips ahead to the next opening bracket.
  EXPECT_STREQ(cursor, ",(52.2,21.1)");
  ASSERT_EQ(PolishParseCoordPair(cursor, lat, lon), 1);
  EXPECT_DOUBLE_EQ(lon, 21.1);
  EXPECT_STREQ(cursor, "");
  EXPECT_EQ(PolishParseCoordPair(cursor, lat, lon), 0);

  const char* spaced = "( -33.5 , 151.25 )";
  ASSERT_EQ(PolishParseCoordPair(spaced, lat, lon), 1);
  EXPECT_DOUBLE_EQ(lat, -33.5);
  EXPECT_DOUBLE_EQ(lon, 151.25);
  // Missing comma, missing closing bracket and missing opening bracket, in that order.
  for (const char* broken : {"(52.1 21.0)", "(52.1,21.0", "52.1,21.0)"}) {
    const char* c = broken;
    EXPECT_EQ(PolishParseCoordPair(c, lat, lon), 0) << broken;
    // Compares pointers, not text: a failed call must leave the cursor exactly where it was.
    EXPECT_EQ(c, broken);
  }
}

// Two ways to match a key: PolishKeyCompare respects case and wants the equals sign directly after
// the key, while PolishKeyValue takes a key that includes the sign, ignores case and returns the
// text behind it or null.
TEST(PolishParseTest, KeysAndBlanks) {
  EXPECT_EQ(PolishKeyCompare(u"Zip", "Zip=12345"), 0);
  EXPECT_NE(PolishKeyCompare(u"Zip", "ZIP=12345"), 0);
  EXPECT_NE(PolishKeyCompare(u"Zip", "Zipper=1"), 0);
  EXPECT_NE(PolishKeyCompare(u"Zipper", "Zip=1"), 0);
  EXPECT_NE(PolishKeyCompare(u"Zip", "Zip"), 0);
  EXPECT_STREQ(PolishKeyValue("label=Main", "Label="), "Main");
  EXPECT_EQ(PolishKeyValue("Lab", "Label="), nullptr);
  EXPECT_STREQ(PolishSkipBlanks(" \t x"), "x");
  // Text made of blanks alone gives null and not a pointer to the empty end, so callers must check
  // before they read.
  EXPECT_EQ(PolishSkipBlanks(" \t"), nullptr);
}

TEST(PolishParseTest, CodePages) {
  // Names match by their beginning and without regard to case, so "CyrillicX" is still 1251. A
  // positive number stands for itself. Unknown names, empty text and negative numbers give 0.
  const struct {
    const char* value;
    std::uint32_t page;
  } cases[] = {{"UTF-8", 65001},    {"utf8", 65001},  {"utf7", 65000},     {"Utf-7", 65000}, {"cyrillic", 1251},
               {"CyrillicX", 1251}, {"greek", 1253},  {"1250", 1250},      {"866", 866},     {"latin", 0},
               {"", 0},             {"baltic", 1257}, {"vietnamese", 1258}, {"-5", 0}};
  for (const auto& c : cases) EXPECT_EQ(PolishCodePageOf(c.value), c.page) << c.value;
}

// A level key is "Level", one digit and an equals sign directly behind it. When a digit follows
// but the rest is wrong, the answer is kBad, which lets a caller report the line; without a digit,
// as in "Levels=3", the line is simply another key.
TEST(PolishParseTest, LevelKeys) {
  int level = -1;
  std::int32_t bits = 0;
  EXPECT_EQ(PolishParseLevelKey("Level0=24", level, bits), PolishLevelKey::kLevel);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(bits, 24);
  EXPECT_EQ(PolishParseLevelKey("level9=14", level, bits), PolishLevelKey::kLevel);
  EXPECT_EQ(level, 9);
  EXPECT_EQ(PolishParseLevelKey("Level10=12", level, bits), PolishLevelKey::kBad);
  EXPECT_EQ(PolishParseLevelKey("Level1 =12", level, bits), PolishLevelKey::kBad);
  EXPECT_EQ(PolishParseLevelKey("Levels=3", level, bits), PolishLevelKey::kNotLevel);
  EXPECT_EQ(PolishParseLevelKey("Level=3", level, bits), PolishLevelKey::kNotLevel);
  EXPECT_EQ(PolishParseLevelKey("Name=x", level, bits), PolishLevelKey::kNotLevel);
}

TEST(PolishParseTest, HouseNumberGroups) {
  PolishHouseNumbers numbers;
  // The start index comes first, then groups of a letter and two numbers: O for odd, E for even, N
  // for consecutive.
  ASSERT_TRUE(PolishParseHouseNumbers("0,O,1,9,E,2,8", numbers));
  EXPECT_EQ(numbers.startIndex, 0);
  EXPECT_TRUE(numbers.odd.present);
  EXPECT_EQ(numbers.odd.first, 1);
  EXPECT_EQ(numbers.odd.last, 9);
  EXPECT_TRUE(numbers.even.present);
  EXPECT_EQ(numbers.even.first, 2);
  EXPECT_EQ(numbers.even.last, 8);
  EXPECT_FALSE(numbers.consecutive.present);

  PolishHouseNumbers none;
  // An unknown letter and a group cut short both leave no complete group, and then the parse
  // fails.
  EXPECT_FALSE(PolishParseHouseNumbers("0, B, 1, 9", none));
  EXPECT_FALSE(PolishParseHouseNumbers("0,O,1", none));
  // The incomplete O group at the end is dropped without spoiling the N group before it. A
  // descending run keeps its order, 20 to 11.
  ASSERT_TRUE(PolishParseHouseNumbers("2, N, 20, 11, O, 3", numbers));
  EXPECT_EQ(numbers.startIndex, 2);
  EXPECT_TRUE(numbers.consecutive.present);
  EXPECT_EQ(numbers.consecutive.first, 20);
  EXPECT_EQ(numbers.consecutive.last, 11);
  // The same structure held an odd run from the first parse, so this also shows that old groups
  // are cleared.
  EXPECT_FALSE(numbers.odd.present);
}

TEST(PolishParseTest, RoadSignsNeedSixNumbers) {
  // Filled with 1 so that the failed call can be seen to leave the outputs untouched.
  std::int32_t directions[2] = {1, 1}, numbers[2] = {1, 1};
  EXPECT_FALSE(PolishParseRoadSign("1,0,90,0,5", directions, numbers));
  EXPECT_EQ(directions[0], 1);
  // Six numbers in pairs: two switches, two directions, two sign numbers. A switch of 0 turns its
  // direction into kPolishNoSignDirection.
  ASSERT_TRUE(PolishParseRoadSign("1,1,90,270,5,7", directions, numbers));
  EXPECT_EQ(directions[0], 90);
  EXPECT_EQ(directions[1], 270);
  EXPECT_EQ(numbers[0], 5);
  EXPECT_EQ(numbers[1], 7);
  // "-" only separates: no direction is negative.
  ASSERT_TRUE(PolishParseRoadSign("0,1,-90,-45,5,7", directions, numbers));
  EXPECT_EQ(directions[0], kPolishNoSignDirection);
  EXPECT_EQ(directions[1], 45);
  EXPECT_EQ(numbers[0], 0);
  // Semicolons separate as well as commas. With both switches at 0 the directions are gone, yet
  // the first number, 33, is kept and the second becomes 0.
  ASSERT_TRUE(PolishParseRoadSign("0;0;10;20;33;44", directions, numbers));
  EXPECT_EQ(directions[0], kPolishNoSignDirection);
  EXPECT_EQ(directions[1], kPolishNoSignDirection);
  EXPECT_EQ(numbers[0], 33);
  EXPECT_EQ(numbers[1], 0);
}

TEST(PolishParseTest, RouteParameters) {
  const PolishRouteParam param = PolishParseRouteParam("3,2,1,1,0,1,0,0,0,0,0,1");
  EXPECT_EQ(param.speedClass, 3);
  EXPECT_EQ(param.roadClass, 2);
  // The ten fields after the two classes become bits from the lowest up: 1,1,0,1,0,0,0,0,0,1 sets
  // bits 0, 1, 3 and 9.
  EXPECT_EQ(param.flags, 0x1u | 0x2u | 0x8u | 0x200u);
  const PolishRouteParam shortOne = PolishParseRouteParam("4");
  EXPECT_EQ(shortOne.speedClass, 4);
  // A missing class is -1, because 0 is a possible value.
  EXPECT_EQ(shortOne.roadClass, -1);
  EXPECT_EQ(shortOne.flags, 0u);
}

}  // namespace
