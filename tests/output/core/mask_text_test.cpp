#include "output/core/mask_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using output::MaskPolygon;

TEST(MaskText, ReadsPolygonsRelativeToTheAnchorAndWritesThemBack) {
  const std::string stored = "2 3 0 0 40 0 40 30 4 -5 -5 5 -5 5 5 -5 5 ";
  std::vector<MaskPolygon> polygons;
  ASSERT_TRUE(output::ParseMaskText(stored.c_str(), &polygons));
  const std::vector<MaskPolygon> expected = {{{0, 0}, {40, 0}, {40, 30}}, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}};
  EXPECT_EQ(polygons, expected);
  EXPECT_EQ(output::FormatMaskText(polygons), stored);
  EXPECT_EQ(output::FormatMaskText({}), "0 ");
}

TEST(MaskText, DamagedTextsGiveNoPolygons) {
  const char* const damaged[] = {
      "",                      // nothing
      "2 3 0 0 40 0 40 30 ",   // the second polygon is missing
      "1 2 0 0 4 ",            // a point without its y
      "1 2 0 0 4 x ",          // not a number
      "-1 ",                   // negative count
      "1 -3 ",                 // negative point count
      "99999999 1 ",           // more polygons than the text can hold
      "1 1 99999999999 0 ",    // beyond 32 bits
      "1 1 4x 0 ",             // trailing letters
  };
  for (const char* text : damaged) {
    std::vector<MaskPolygon> polygons{{{1, 1}}};
    EXPECT_FALSE(output::ParseMaskText(text, &polygons)) << text;
    EXPECT_TRUE(polygons.empty()) << text;
  }
  std::vector<MaskPolygon> polygons;
  EXPECT_FALSE(output::ParseMaskText(nullptr, &polygons));
  EXPECT_TRUE(output::ParseMaskText("1 0 ", &polygons)) << "an empty polygon is well formed";
  EXPECT_EQ(polygons.size(), 1u);
}

}  // namespace
