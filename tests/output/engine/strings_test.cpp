/*
 * Checks how PCDrawer draws text features: which text, font and colour it picks, and how geometry
 * and alignment become a path, a start offset and a placement mode. Most tests use a probe that
 * catches the placement call and draws nothing, so exact numbers can be compared. The label, name
 * and picture tests use the plain drawer and look at the recorded TextOutW calls or the image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "presentation/fontmeasure/gdi_font_measurer.h"
#include "presentation/graphdict/font_measurer.h"
#include "tests/common/test_paths.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::PointD;
using output::StringBorders;
using output::test::MeasuredLibraryEngineTest;
using output::test::ScriptedEngine;

// The arguments of one placement call that the tests look at, copied because the caller owns the
// buffers. A null colour pointer is stored as 0, the same value as black.
struct PlacedText {
  std::u16string text;
  std::vector<PointD> points;
  double start, end;
  int mode;
  gdi::COLORREF colour;
};

// Does not call the base method, so nothing reaches the device context and the placement arguments
// are all a test can examine.
class TextProbe : public PCDrawer {
 public:
  using PCDrawer::PCDrawer;
  void PlaceTextAlongLine(gdi::HDC, const gdi::COLORREF* colour, std::u16string_view text, const double*,
                          const double*, int count, const PointD* points, const char*, double, double start,
                          double end, int, int mode, double, double, const std::uint8_t*, double, double,
                          StringBorders*) override {
    placed.push_back(PlacedText{std::u16string(text), std::vector<PointD>(points, points + count), start, end, mode,
                                colour ? *colour : 0});
  }
  std::vector<PlacedText> placed;
};

class StringTest : public MeasuredLibraryEngineTest {
 protected:
  // An unstyled text has no font name, size or colour attribute, which makes the drawer report and
  // replace all three. All these texts stand on the point (100, 50).
  std::int32_t pointText(const std::u16string& text, bool styled = true) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(output::kClassTextObject, build.node(100, 50));
    build.setWideText(row, output::kAttrLabelText, text);
    if (styled) {
      build.setText(row, output::kAttrFontName, "Arial");
      build.setDouble(row, output::kAttrFontSize, 10);
      build.setText(row, output::kAttrColour, "#0000FF");
    }
    return row;
  }
  void draw(PCDrawer& drawer, std::int32_t row) {
    drawer.DrawString(m_recording.dc(), m_chart, featureAt(row), -1, nullptr);
  }
  kwtest::gdi::RecordingDC m_recording{200, 100};
};

// A missing attribute does not stop the drawing: the text is still placed once, after one message
// per substitute, in the order height, name, colour.
TEST_F(StringTest, MissingAttributesAreLoggedAndSubstituted) {
  ScriptedEngine engine(m_chart);
  TextProbe drawer(&engine);
  const std::int32_t bare = pointText(u"Harbour", false);
  draw(drawer, bare);
  const std::string n = std::to_string(bare + 1);
  EXPECT_EQ(engine.messages, (std::vector<std::string>{"*** string #" + n + ": unknown font height",
                                                       "*** string #" + n + ": unknown font name",
                                                       "*** string #" + n + ": no color"}));
  ASSERT_EQ(drawer.placed.size(), 1u);
  EXPECT_EQ(drawer.placed[0].colour, 0u);
  EXPECT_EQ(drawer.placed[0].text, u"Harbour");

  const std::int32_t unknown = pointText(u"Quay");
  // Replaces the valid blue set by pointText with a name that cannot be resolved.
  builder().setText(unknown, output::kAttrColour, "nowhere");
  engine.messages.clear();
  draw(drawer, unknown);
  EXPECT_EQ(engine.messages, (std::vector<std::string>{"*** string #" + std::to_string(unknown + 1) +
                                                       ": unknown color 'nowhere'"}));
  // A COLORREF keeps red in its lowest byte, so 255 is pure red. An unknown colour is thus drawn
  // differently from a missing one, which gives 0.
  EXPECT_EQ(drawer.placed.back().colour, 255u);
}

TEST_F(StringTest, TheDisplayTextWinsUnlessEmpty) {
  ScriptedEngine engine(m_chart);
  TextProbe drawer(&engine);
  const std::u16string arabic = u"\u0643\u062A\u0628\u062A";
  const std::int32_t shown = pointText(arabic);
  builder().setWideText(shown, output::kAttrTextInDisplayOrder, u"display");
  draw(drawer, shown);
  EXPECT_EQ(drawer.placed.back().text, u"display");
  const std::int32_t empty = pointText(arabic);
  // The attribute is present but empty, which has to lead back to the label text and not to a
  // blank string.
  builder().setText(empty, output::kAttrTextInDisplayOrder, "");
  draw(drawer, empty);
  EXPECT_EQ(drawer.placed.back().text, arabic) << "an empty display text: the logical text, not shaped";
}

TEST_F(StringTest, PointTextsTurnAndAlignOnTheirAnchor) {
  ScriptedEngine engine(m_chart);
  TextProbe drawer(&engine);
  const std::int32_t down = pointText(u"Deep");
  builder().setDouble(down, output::kAttrOrientation, 90);
  draw(drawer, down);
  ASSERT_EQ(drawer.placed.size(), 1u);
  const auto& path = drawer.placed[0].points;
  EXPECT_NEAR(path[1].x, path[0].x, 1e-9);
  EXPECT_GT(path[1].y, path[0].y) << "straight down the drawing";
  // The path of a point text is as long as the text itself, so this length serves as the text
  // width in the alignment checks below.
  const double total = path[1].y - path[0].y;

  const struct {
    int alignH;
    double factor;
  } cases[] = {{2, -1}, {3, -0.5}, {0, 0}};
  // Alignment moves the start back along the path: for a width of 40, code 2 starts at -40, code 3
  // at -20 and code 0 at the anchor. These rows are not turned, but the width does not depend on
  // the angle.
  for (const auto& c : cases) {
    const std::int32_t row = pointText(u"Deep");
    builder().setByte(row, output::kAttrHorizontalAlignment, static_cast<std::uint8_t>(c.alignH));
    drawer.placed.clear();
    draw(drawer, row);
    ASSERT_EQ(drawer.placed.size(), 1u);
    EXPECT_NEAR(drawer.placed[0].start, c.factor * total, 1e-9) << c.alignH;
    EXPECT_EQ(drawer.placed[0].mode, 1);
  }
}

// On a line the alignment selects the placement mode and not a start offset as for point texts.
// Codes 4 and 5 share mode 4, and code 0 gives mode 1, the mode that point texts use.
TEST_F(StringTest, LineTextsArePlacedPerPartByTheirAlignment) {
  ScriptedEngine engine(m_chart);
  TextProbe drawer(&engine);
  auto build = builder();
  const std::int32_t first = build.edge(build.node(0, 10), build.node(60, 10));
  const std::int32_t second = build.edge(build.node(80, 10), build.node(150, 10));
  const std::int32_t row = build.lineFeature(output::kClassTextObject, build.line({first, second}));
  build.setWideText(row, output::kAttrLabelText, u"Canal");
  build.setText(row, output::kAttrFontName, "Arial");
  build.setDouble(row, output::kAttrFontSize, 10);
  build.setText(row, output::kAttrColour, "#000000");
  const struct {
    int alignH, mode;
  } cases[] = {{2, 3}, {3, 2}, {4, 4}, {5, 4}, {0, 1}};
  for (const auto& c : cases) {
    // Takes away the value left by the previous pass before the next one is written; on the first
    // pass there is none yet.
    ch_EditDeleteAttr(featureAt(row), output::kAttrHorizontalAlignment, paperChart(), m_chart->featureTable);
    build.setByte(row, output::kAttrHorizontalAlignment, static_cast<std::uint8_t>(c.alignH));
    drawer.placed.clear();
    draw(drawer, row);
    ASSERT_EQ(drawer.placed.size(), 2u) << "one run per part";
    EXPECT_EQ(drawer.placed[0].mode, c.mode);
    // The second run starts at the first node of its own edge, so the space between x = 60 and 80
    // is not bridged.
    EXPECT_EQ(drawer.placed[1].points.front(), (PointD{80, 10}));
  }
}

TEST_F(StringTest, LabelModeStringsGiveWayToEarlierLabels) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  drawer.viewWidth = 200;
  drawer.viewHeight = 100;
  drawer.SetLabelMode();
  const std::int32_t a = pointText(u"Square");
  // Same text on the same anchor, so it would cover the first label exactly. It is left out
  // without a message, and only one TextOutW is recorded.
  const std::int32_t b = pointText(u"Square");
  draw(drawer, a);
  draw(drawer, b);
  EXPECT_EQ(m_recording.named("TextOutW").size(), 1u);
  EXPECT_TRUE(engine.messages.empty());
}

TEST_F(StringTest, NameTextsAreEightPointArialWithAHalo) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  drawer.viewWidth = 200;
  drawer.viewHeight = 100;
  drawer.unitsPerPoint = 2;
  const std::int32_t row = pointText(u"ignored");
  // The name passed in is drawn, and the feature's own label text is not used.
  drawer.DrawNameText(m_recording.dc(), m_chart, featureAt(row), "Old Mill", -1);
  const auto drawn = m_recording.named("TextOutW");
  // Four calls make the halo and the fifth puts the text on top, which is why index 4 is examined
  // below.
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[4].text, u"Old Mill");
  EXPECT_EQ(drawn[4].textColour, 0u);
  EXPECT_EQ(std::string(drawn[4].font.lfFaceName), "Arial");
  // 8 points at 2 units each make 16. The minus sign asks GDI for a character height, without the
  // internal leading.
  EXPECT_EQ(drawn[4].font.lfHeight, -16);
}

}  // namespace

namespace {

TEST_F(StringTest, TextsAlongCurvesAndAtPointsMatchTheirPictures) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  // At this scale (2540 / 72) the 0.4 point texts below are about 14 units high.
  drawer.unitsPerPoint = 35.27777777777778;  // one device unit per hundredth of a millimetre
  gdi::PatBlt(m_recording.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  auto build = builder();
  // Sets the same text, font and colour on a point or line feature and draws it at once, so rows
  // differ only in geometry and alignment.
  const auto text = [&](std::int32_t row, int alignH) {
    build.setWideText(row, output::kAttrLabelText, u"Bay");
    build.setText(row, output::kAttrFontName, "Arial");
    build.setDouble(row, output::kAttrFontSize, 0.4);
    build.setText(row, output::kAttrColour, "#000080");
    build.setByte(row, output::kAttrHorizontalAlignment, static_cast<std::uint8_t>(alignH));
    drawer.DrawString(m_recording.dc(), m_chart, featureAt(row), -1, nullptr);
  };
  // Curved lines, one per placement: start, centre, end, spread.
  const int alignments[] = {0, 3, 2, 4};
  for (int k = 0; k < 4; ++k) {
    std::vector<std::int32_t> edges;
    std::int32_t previous = build.node(5, 20 + 20 * k);
    for (int i = 1; i <= 8; ++i) {
      // Eight steps of 12 lead from x = 5 to 101. The cast cuts towards zero, so the arch rises at
      // most 7 units: for i = 4, 8 * sin(1.6) is just under 8. At i = 8 the line is back at its
      // base height.
      const std::int32_t next = build.node(5 + i * 12, 20 + 20 * k - static_cast<std::int32_t>(8 * std::sin(i * 0.4)));
      // Consecutive edges share a node, so the line is one continuous curve.
      edges.push_back(build.edge(previous, next));
      previous = next;
    }
    text(build.lineFeature(output::kClassTextObject, build.line(edges)), alignments[k]);
  }
  // Point texts on one anchor column: left, centre, right.
  const int pointAlignments[] = {0, 3, 2};
  for (int k = 0; k < 3; ++k)
    text(build.pointFeature(output::kClassTextObject, build.node(150, 25 + 25 * k)), pointAlignments[k]);
  // Red dots mark the three anchors at y = 25, 50 and 75. They are set after the texts so that no
  // letter covers them.
  gdi::SetPixel(m_recording.dc(), 150, 25, gdi::RGB(255, 0, 0));
  gdi::SetPixel(m_recording.dc(), 150, 50, gdi::RGB(255, 0, 0));
  gdi::SetPixel(m_recording.dc(), 150, 75, gdi::RGB(255, 0, 0));
  EXPECT_TRUE(engine.messages.empty());
  EXPECT_TRUE(kwtest::gdi::matchesGolden(m_recording.image(), "output_string_texts", {40, 0.01}));
}

}  // namespace
