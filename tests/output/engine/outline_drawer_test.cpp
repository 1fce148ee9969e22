// The outline drawer's primitives writing features into a target chart:
// explicit lines with their descriptions, numbering, and thick lines as
// merged areas without leftovers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/geometry/rings.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_links.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/outline_drawer.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

using output::PointD;

// Drives an outline drawer with a scripted engine on one chart and a separate work chart as its
// target, then reads the written features back. A test names a source with SetSource, calls the
// drawing methods and collects the rows of the new features with TakeCreated. Those rows belong to
// the target's feature table: text and number look up attributes by row, and a row's geometry
// reference leads to the area that the point tests probe.
class OutlineDrawerTest : public output::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    m_target = workChart(export_kit::kPaperChartId, "outline_target");
    ASSERT_NE(m_target, nullptr);
  }
  // Gives "(none)" where the lookup returns null, because a std::string may not be built from a
  // null pointer; a missing attribute then fails a comparison with readable output. The value is
  // copied out of the local buffer before that goes away.
  std::string text(std::int32_t row, std::int16_t code) {
    char buffer[256];
    const char* value =
        output::GetAttrTextAnsi(code, ch_FeatureAt(m_target->featureTable, row), buffer, sizeof buffer);
    return value ? value : "(none)";
  }
  std::optional<double> number(std::int32_t row, std::int16_t code) {
    return output::AttrNumber(output::FindFeatureAttr(ch_FeatureAt(m_target->featureTable, row), code));
  }

  _chart_* m_target = nullptr;
};

TEST_F(OutlineDrawerTest, PolylinesBecomeDescribedLineFeatures) {
  output::test::ScriptedEngine engine(m_chart);
  // Flag 2 asks for colours as RGB text and 16 for numbering; the scale of 10 divides line widths,
  // and 8 is the first number to hand out.
  output::OutlineDrawer drawer(&engine, m_target, paperChart(), 10.0, 2 | 16, 8);
  drawer.SetSource(4, 3);
  const PointD points[] = {{0, 0}, {500, 0}, {500, 500}};
  const double dashes[] = {200, 100, 50};
  const platform::gdi::COLORREF red = 0x000000FF;
  // Width 50 over 10 gives w5, and the three dashes are copied unscaled. Flags 0x22 split into
  // 0x20, written as n32, and 2, written as ay1.
  EXPECT_EQ(drawer.DrawPolyline(nullptr, &red, 50, 3, points, 3, dashes, 0x22), 1);
  // A dash count of 1 makes no pattern, although the array holds more values. Flags 0x14 are 16
  // for n16 plus 4 for ay3.
  EXPECT_EQ(drawer.DrawPolyline(nullptr, &red, 20, 2, points, 1, dashes, 0x14), 1);
  const auto created = drawer.TakeCreated();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(text(created[0], output::kAttrDrawingStyle), "#w5 p200:100:50 n32 ay1");
  EXPECT_EQ(text(created[1], output::kAttrDrawingStyle), "#w2 n16 ay3");
  EXPECT_EQ(text(created[0], output::kAttrColour), "#ff0000");
  EXPECT_EQ(text(created[0], output::kAttrSourceTags), "~4");
  // Numbering replaces the source priority and runs on.
  EXPECT_EQ(number(created[0], output::kAttrPriority), 8.0);
  EXPECT_EQ(number(created[1], output::kAttrPriority), 9.0);
  EXPECT_EQ(drawer.nextNumber(), 10);
  // Taking the rows also empties the drawer's list, so a second call returns nothing.
  EXPECT_TRUE(drawer.TakeCreated().empty());

  // Without numbering the source priority is passed on, or nothing.
  output::OutlineDrawer plain(&engine, m_target, paperChart(), 10.0, 0, 2);
  plain.SetSource(5, 3);
  plain.DrawPolyline(nullptr, &red, 50, 2, points, 0, nullptr, 0);
  plain.SetSource(6, std::nullopt);
  plain.DrawPolyline(nullptr, &red, 50, 2, points, 0, nullptr, 0);
  const auto unnumbered = plain.TakeCreated();
  ASSERT_EQ(unnumbered.size(), 2u);
  EXPECT_EQ(number(unnumbered[0], output::kAttrPriority), 3.0);
  EXPECT_FALSE(number(unnumbered[1], output::kAttrPriority));
}

TEST_F(OutlineDrawerTest, ThickLinesAsAreasMergeAndLeaveNothingBehind) {
  output::test::ScriptedEngine engine(m_chart);
  output::OutlineDrawer drawer(&engine, m_target, paperChart(), 10.0, 8, 2);
  drawer.SetSource(1, std::nullopt);
  const PointD points[] = {{0, 0}, {1000, 0}, {1000, 1000}};
  const double solid[] = {output::kOutlineNoPattern};
  const platform::gdi::COLORREF black = 0;
  drawer.DrawPolyline(nullptr, &black, 100, 3, points, 1, solid, 0);
  const auto created = drawer.TakeCreated();
  ASSERT_EQ(created.size(), 1u) << "the two bands merge into one area";
  const ChElementRef* geometry = ch_GetFeatureGeomRef(ch_FeatureAt(m_target->featureTable, created[0]));
  ASSERT_NE(geometry, nullptr);
  const std::int32_t area = chRefIndex(*geometry);
  EXPECT_EQ(ch_PointInArea(&m_target->topology, area, {500, 0}), 1);
  EXPECT_EQ(ch_PointInArea(&m_target->topology, area, {1000, 500}), 1);
  // The point lies in the inside of the corner, away from both bands, so the merge must not have
  // filled the angle between them.
  EXPECT_EQ(ch_PointInArea(&m_target->topology, area, {500, 500}), 0);
  EXPECT_EQ(m_target->topology.tables->areas.live, 1) << "the band areas are gone";

  // A dashed line: one region per dash (dash values in source units).
  const PointD straight[] = {{0, 5000}, {1000, 5000}};
  const double dashes[] = {20, 10};
  // Scaled by 10 the dashes are 200 long with gaps of 100, so a length of 1000 holds 0-200,
  // 300-500, 600-800 and the cut-off 900-1000. Unscaled, a period of 30 would give 34 pieces.
  drawer.DrawPolyline(nullptr, &black, 40, 2, straight, 2, dashes, 0);
  EXPECT_EQ(drawer.TakeCreated().size(), 4u);
}

TEST_F(OutlineDrawerTest, GlyphsBecomeRegionsAtThePenAndAdvance) {
  namespace gdi = platform::gdi;
  ASSERT_EQ(gdi::AddFontResourceExA(kwtest::gdi::testFontPath().string(), gdi::FR_PRIVATE, nullptr), 1);
  kwtest::gdi::RecordingDC recording{400, 200};
  kwtest::gdi::FontSelection font(recording.dc());
  // A negative height sets the em size instead of the cell height, which gives the 100 pixels per
  // em used below.
  font.select(kwtest::gdi::fontOf(kwtest::gdi::kTestFace, -100));
  output::test::ScriptedEngine engine(m_chart);
  output::OutlineDrawer drawer(&engine, m_target, paperChart(), 10.0, 2, 2);
  drawer.SetSource(7, 5);
  const gdi::COLORREF blue = 0x00FF0000;
  // "A" is the rectangle 50..550 by 0..700 of 1000 units, advance 600: at
  // 100 pixels per em, 5..55 by 0..70 above the baseline, 60 apart.
  drawer.DrawGlyphs(recording.dc(), 1000, 2000, u"AA", 2, &blue, 0, 0, 0);
  const auto created = drawer.TakeCreated();
  ASSERT_EQ(created.size(), 2u);
  for (std::size_t i = 0; i < created.size(); ++i) {
    const std::int32_t shift = static_cast<std::int32_t>(i) * 60;
    const ChElementRef* geometry = ch_GetFeatureGeomRef(ch_FeatureAt(m_target->featureTable, created[i]));
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(chRefBits(*geometry) & 0x0Fu, kChKindArea);
    const std::int32_t area = chRefIndex(*geometry);
    // With the pen at (1000, 2000) and y growing downwards, the first ink covers x 1005 to 1055
    // and y 1930 to 2000; (1030, 1965) is its centre. The second glyph is the same, 60 further
    // right.
    EXPECT_EQ(ch_PointInArea(&m_target->topology, area, {1030 + shift, 1965}), 1);
    EXPECT_EQ(ch_PointInArea(&m_target->topology, area, {1030 + shift, 2010}), 0) << "below the baseline";
    // For the second glyph this is x 1062, in the gap between the first ink's end at 1055 and its
    // own start at 1065.
    EXPECT_EQ(ch_PointInArea(&m_target->topology, area, {1002 + shift, 1965}), 0) << "left of the ink";
    EXPECT_EQ(text(created[i], output::kAttrColour), "#0000ff");
    EXPECT_EQ(number(created[i], output::kAttrPriority), 5.0);
  }
  font.clear();
  gdi::RemoveFontResourceExA(kwtest::gdi::testFontPath().string(), gdi::FR_PRIVATE, nullptr);
}

TEST_F(OutlineDrawerTest, CharactersAnywhereBecomeRegionsInTheColourFormOfTheirRecord) {
  namespace gdi = platform::gdi;
  ASSERT_EQ(gdi::AddFontResourceExA(kwtest::gdi::testFontPath().string(), gdi::FR_PRIVATE, nullptr), 1);
  kwtest::gdi::RecordingDC recording{400, 200};
  // The scripted engine draws WYSIWYG, where a device drawer leaves out
  // characters off its surface; the outline takes them wherever they lie.
  output::test::ScriptedEngine engine(m_chart);
  char name[] = "ink";
  // One record carries the RGB value, the ink fractions and the name, so the flags alone decide
  // which is written. Yellow is left unset and is expected as 00: 1, 1, 0 and 0.2 times 255 give
  // ff, ff, 00 and 33.
  GraphColour ink;
  ink.rgb = 0x00FF0000;
  ink.cyan = 1;
  ink.magenta = 1;
  ink.black = 0.2;
  ink.name = name;
  ink.nameSize = sizeof name;
  struct Case {
    std::uint32_t flags;
    const char* colour;
  };
  const Case cases[] = {{0, "ink"}, {2, "#0000ff"}, {4, "#ffff0033"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    output::OutlineDrawer drawer(&engine, m_target, paperChart(), 10.0, c.flags, 2);
    drawer.SetSource(1, std::nullopt);
    // "A" of 100 units per em: ink 5..55 by 0..70 above the pen, which lies
    // at ten times the chart position.
    EXPECT_EQ(drawer.DrawCharAt(recording.dc(), kwtest::gdi::kTestFace, 100, 0, 0, 0, 0, PointD{50000, 60000}, &ink,
                                u'A', nullptr),
              1);
    const auto created = drawer.TakeCreated();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(text(created[0], output::kAttrColour), c.colour);
    const ChElementRef* geometry = ch_GetFeatureGeomRef(ch_FeatureAt(m_target->featureTable, created[0]));
    ASSERT_NE(geometry, nullptr);
    // Ten times (50000, 60000) puts the pen at (500000, 600000); the ink's centre is 30 to the
    // right and 35 above it.
    EXPECT_EQ(ch_PointInArea(&m_target->topology, chRefIndex(*geometry), {500030, 599965}), 1);
  }

  // Along a line: a hidden entry takes its character's turn; the others are
  // drawn at their rounded positions, far off any surface too.
  output::OutlineDrawer drawer(&engine, m_target, paperChart(), 10.0, 2, 2);
  // Three values per character: -32000 in the first hides the entry, the second and third are x
  // and y. These positions are not multiplied by ten, and 700000.4 rounds to 700000.
  const double entries[] = {-32000, 0, 0, 0, 700000.4, 800000, 0, 700100, 800000};
  const gdi::COLORREF blue = 0x00FF0000;
  drawer.DrawCharsAlong(recording.dc(), &blue, 3, u"xAA", 3, entries, kwtest::gdi::kTestFace, 100, 0, 0, 0, 0, 0, 0,
                        nullptr);
  const auto along = drawer.TakeCreated();
  ASSERT_EQ(along.size(), 2u);
  for (std::size_t i = 0; i < along.size(); ++i) {
    const ChElementRef* geometry = ch_GetFeatureGeomRef(ch_FeatureAt(m_target->featureTable, along[i]));
    ASSERT_NE(geometry, nullptr);
    // The step of 100 comes from the entries, 700000 and 700100, and not from the font's advance
    // of 60.
    const std::int32_t x = 700030 + static_cast<std::int32_t>(i) * 100;
    EXPECT_EQ(ch_PointInArea(&m_target->topology, chRefIndex(*geometry), {x, 799965}), 1);
    EXPECT_EQ(text(along[i], output::kAttrColour), "#0000ff");
  }
  gdi::RemoveFontResourceExA(kwtest::gdi::testFontPath().string(), gdi::FR_PRIVATE, nullptr);
}

}  // namespace
