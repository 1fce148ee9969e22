// Features written by the outline output and the colour normalisation of
// plain coloured source features.

#include <gtest/gtest.h>

#include <string>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/outline_features.h"
#include "output/engine/outline_text.h"
#include "tests/output/engine/engine_fixture.h"

namespace {

// Checks two functions directly, without a drawer: one rewrites a feature's stored colour text in
// place, the other makes a new feature from a geometry reference and a set of values. Sources are
// built from nodes through edges and lines up to features, and results are read back from the
// feature's row.
class OutlineFeaturesTest : public output::test::LibraryEngineTest {
 protected:
  std::string colourOf(std::int32_t row) {
    char text[256] = "";
    return output::GetAttrTextAnsi(output::kAttrColour, featureAt(row), text, sizeof text) ? text : "(none)";
  }
  std::int32_t colouredLine(const char* colour) {
    auto build = builder();
    const std::int32_t a = build.node(0, 0), b = build.node(100, 0);
    const std::int32_t row = build.lineFeature(output::kClassLineObject, build.line({build.edge(a, b)}));
    build.setText(row, output::kAttrColour, colour);
    return row;
  }
};

TEST_F(OutlineFeaturesTest, ColourNamesBecomeTheChosenForm) {
  struct Case {
    const char* stored;
    int format;
    bool region;
    const char* after;
    bool written;
  };
  const Case cases[] = {
      {"green", output::kOutlineColourRgb, false, "#00a000", true},
      {"sea", output::kOutlineColourCmyk, false, "#66", true},  // cyan 0.4
      {"green", output::kOutlineColourName, false, "green", true},
      {"green", output::kOutlineColourName, true, "green", false},  // a region's unchanged name stays
      {"#123456", output::kOutlineColourRgb, false, "#123456", false},
      {"purple", output::kOutlineColourRgb, false, "purple", false},  // not in the library
  };
  for (const Case& c : cases) {
    // The line is new for every case, since a rewrite changes the stored colour and would spoil
    // the next one.
    const std::int32_t row = colouredLine(c.stored);
    EXPECT_EQ(output::NormaliseOutlineColour(m_chart, featureAt(row), m_library, c.format, c.region), c.written)
        << c.stored;
    // A prefix is compared, not the whole text: for "sea" cyan 0.4 times 255 is 102, hex 66, and
    // the other inks stay open.
    EXPECT_EQ(colourOf(row).rfind(c.after, 0), 0u) << c.stored << " became " << colourOf(row);
  }
  const std::int32_t row = colouredLine("green");
  // With no library the name cannot be looked up, so the call reports no write and must leave the
  // colour as stored.
  EXPECT_FALSE(output::NormaliseOutlineColour(m_chart, featureAt(row), nullptr, output::kOutlineColourRgb, false));
  EXPECT_EQ(colourOf(row), "green");
}

TEST_F(OutlineFeaturesTest, CreatedFeaturesCarryTheirValues) {
  auto build = builder();
  const std::int32_t a = build.node(0, 0), b = build.node(100, 0), c = build.node(100, 100);
  const std::int32_t line = build.line({build.edge(a, b)});
  const std::int32_t ring = build.line({build.edge(a, b), build.edge(b, c), build.edge(c, a)});
  const std::int32_t area = build.area({ring});

  // The values are colour, drawing style, priority and source tags in that order. The kind in the
  // reference picks the class: a line gives a line object, an area an area object.
  const std::int32_t lineRow = output::CreateOutlineFeature(m_chart, paperChart(), chMakeRef(line, kChKindLine),
                                                            {"#ff0000", "#w5 p200:100", 8, "~3"});
  ASSERT_GE(lineRow, 0);
  EXPECT_EQ(featureAt(lineRow)->block->classCode, output::kClassLineObject);
  char text[256];
  EXPECT_STREQ(output::GetAttrTextAnsi(output::kAttrDrawingStyle, featureAt(lineRow), text, sizeof text),
               "#w5 p200:100");
  EXPECT_STREQ(output::GetAttrTextAnsi(output::kAttrSourceTags, featureAt(lineRow), text, sizeof text), "~3");
  EXPECT_EQ(output::AttrNumber(output::FindFeatureAttr(featureAt(lineRow), output::kAttrPriority)), 8.0);
  EXPECT_EQ(colourOf(lineRow), "#ff0000");

  const std::int32_t areaRow = output::CreateOutlineFeature(m_chart, paperChart(), chMakeRef(area, kChKindArea),
                                                            {"black", "", std::nullopt, "~4"});
  ASSERT_GE(areaRow, 0);
  EXPECT_EQ(featureAt(areaRow)->block->classCode, output::kClassAreaObject);
  // A priority that was not given must leave no attribute at all; a stored zero would be found
  // here and fail.
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(areaRow), output::kAttrPriority));
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(areaRow), output::kAttrDrawingStyle));
  const ChElementRef* geometry = ch_GetFeatureGeomRef(featureAt(areaRow));
  ASSERT_NE(geometry, nullptr);
  // The new feature refers to the area passed in, not to a copy, so the indexes are equal.
  EXPECT_EQ(chRefIndex(*geometry), area);
}

}  // namespace
