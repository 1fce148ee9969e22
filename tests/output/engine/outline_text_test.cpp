// Texts written by the outline output: colour forms, line descriptions and
// the modes of the conversion flags.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/engine/outline_text.h"

namespace {

using output::DecodeOutlineFlags;
using output::OutlineColourText;
using output::OutlineLineDescription;

TEST(OutlineColourTextTest, FlagsChooseTheColourForm) {
  char name[] = "CHBLK";
  GraphColour colour;
  colour.rgb = 0x00336699;  // blue 0x33, green 0x66, red 0x99
  colour.cyan = 0.5;
  colour.magenta = 1.0;
  colour.yellow = 0.0;
  colour.black = 0.2;
  colour.name = name;
  colour.nameSize = sizeof name;
  struct Case {
    std::uint32_t flags;
    const char* text;
  };
  const Case cases[] = {
      {2, "#996633"},     // red, green, blue
      {4, "#7fff0033"},   // each fraction times 255, truncated
      {6, "#996633"},     // the RGB form wins
      {0, "CHBLK"},       // the name as the record holds it
      {16 | 8, "CHBLK"},  // other bits leave the name form
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutlineColourText(colour, DecodeOutlineFlags(c.flags).colourFormat), c.text) << c.flags;
  }
  colour.name = nullptr;
  EXPECT_EQ(OutlineColourText(colour, output::kOutlineColourName), "");
}

TEST(OutlineColourTextTest, FlagsChooseTheModes) {
  const auto all = DecodeOutlineFlags(1 | 8 | 16);
  EXPECT_TRUE(all.cubicPoints);
  EXPECT_TRUE(all.linesAsAreas);
  EXPECT_TRUE(all.numbering);
  const auto none = DecodeOutlineFlags(6);
  EXPECT_FALSE(none.cubicPoints);
  EXPECT_FALSE(none.linesAsAreas);
  EXPECT_FALSE(none.numbering);
}

TEST(OutlineLineDescriptionTest, WidthPatternEndsAndJoins) {
  struct Case {
    double width;
    std::vector<double> dashes;
    std::uint32_t flags;
    const char* text;
  };
  const Case cases[] = {
      {50, {}, 0, "#w5"},
      {35, {}, 0, "#w3.5"},
      {50, {120}, 0, "#w5"},                                  // one value: no pattern
      {50, {2147483647.0, 100}, 0, "#w5"},                    // the no-pattern mark
      {50, {200, 100, 50}, 0, "#w5 p200:100:50"},             // values as received, unscaled
      {50, {}, 0x22, "#w5 n32 ay1"},
      {50, {}, 0x14, "#w5 n16 ay3"},
      {50, {}, 6, "#w5"},                                     // both join bits: neither letter
      {50, {}, 0x30, "#w5 n48"},
      {10, {30, 20}, 0x12, "#w1 p30:20 n16 ay1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutlineLineDescription(c.width, 10.0, static_cast<int>(c.dashes.size()), c.dashes.data(), c.flags),
              c.text)
        << c.text;
  }
}

}  // namespace
