/*
 * Checks how PCDrawer turns a depth into a sounding: whole digits placed along a short path, with
 * the tenths digit and brackets as single characters beside them. A probe overrides the two
 * virtual methods these pass through and records their arguments, handing them on to the real
 * drawing only when asked. Tests build a feature, draw it once and read the recorded figures and
 * characters in call order. Only the last test produces pixels and compares a picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "presentation/fontmeasure/gdi_font_measurer.h"
#include "presentation/graphdict/font_measurer.h"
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

// One run of whole digits as handed to PlaceTextAlongLine. Everything is copied, because the
// pointers belong to the caller and need not outlive the call.
struct Figure {
  std::u16string digits;
  std::vector<PointD> path;
  std::vector<std::uint8_t> styles;
};

// A character drawn on its own: the tenths digit or a bracket.
struct SingleChar {
  char16_t character;
  PointD position;
  double height;
};

// Records before it draws, so the lists fill up whether or not anything reaches the device
// context. The lists are not cleared between draws; tests use a fresh probe where counts must
// start at zero.
class SoundingProbe : public PCDrawer {
 public:
  using PCDrawer::PCDrawer;
  // With drawing off it returns 1 and leaves the device and the borders untouched.
  int DrawCharAt(gdi::HDC dc, const char* face, double height, double angle, int italic, double slant, int flags,
                 const PointD& position, const GraphColour* colour, char16_t character,
                 StringBorders* borders) override {
    chars.push_back(SingleChar{character, position, height});
    if (draw) return PCDrawer::DrawCharAt(dc, face, height, angle, italic, slant, flags, position, colour, character,
                                          borders);
    return 1;
  }
  void PlaceTextAlongLine(gdi::HDC dc, const gdi::COLORREF* colour, std::u16string_view text, const double* widths,
                          const double* advances, int count, const PointD* points, const char* face, double height,
                          double start, double end, int first, int mode, double offset, double angle,
                          const std::uint8_t* styles, double slant, double spacing, StringBorders* borders) override {
    Figure figure{std::u16string(text), std::vector<PointD>(points, points + count), {}};
    // The first byte is the number of styles that follow, so {2, 4, 1} is recorded as {4, 1}.
    if (styles) figure.styles.assign(styles + 1, styles + 1 + styles[0]);
    figures.push_back(figure);
    if (draw)
      PCDrawer::PlaceTextAlongLine(dc, colour, text, widths, advances, count, points, face, height, start, end, first,
                                   mode, offset, angle, styles, slant, spacing, borders);
  }
  // Must be switched on before drawing when a test looks at the image.
  bool draw = false;
  std::vector<Figure> figures;
  std::vector<SingleChar> chars;
};

class SoundingTest : public MeasuredLibraryEngineTest {
 protected:
  // Without a depth the attribute is left off, which gives the case of a missing value. Calls that
  // use the default position share the point (100, 50), so their paths can be compared directly.
  std::int32_t sounding(std::optional<double> depth, std::int32_t x = 100, std::int32_t y = 50) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(output::kClassSounding, build.node(x, y));
    if (depth) build.setDouble(row, output::kAttrDepth, *depth);
    build.setText(row, output::kAttrColour, "#000000");
    build.setText(row, output::kAttrFontName, "Arial");
    return row;
  }
  void draw(PCDrawer& drawer, std::int32_t row, int colour = -1) {
    drawer.DrawSoundingFeature(m_recording.dc(), m_chart, featureAt(row), colour, nullptr);
  }
  kwtest::gdi::RecordingDC m_recording{200, 100};
};

// Tenths are cut off, not rounded: 12.96 gives 12 and 9, and 0.05 gives a plain 0. A zero tenths
// digit is left out, as for 7.0. The sign of -3.4 is not written as a character but shows as an
// underline.
TEST_F(SoundingTest, DigitsAreTruncatedWithTheTenthsApart) {
  ScriptedEngine engine(m_chart);
  const struct {
    double depth;
    std::u16string digits;
    std::u16string tenths;
    bool underlined;
  } cases[] = {{0.0, u"0", u"", false}, {0.05, u"0", u"", false}, {7.0, u"7", u"", false},
               {12.96, u"12", u"9", false}, {-3.4, u"3", u"4", true}};
  for (const auto& c : cases) {
    SoundingProbe drawer(&engine);
    draw(drawer, sounding(c.depth));
    ASSERT_EQ(drawer.figures.size(), 1u) << c.depth;
    EXPECT_EQ(drawer.figures[0].digits, c.digits);
    std::u16string tenths;
    // Collects all the single characters, so a stray bracket would fail the comparison as well.
    for (const SingleChar& ch : drawer.chars) tenths.push_back(ch.character);
    EXPECT_EQ(tenths, c.tenths) << c.depth;
    // Style 4 in the recorded list is the underline.
    const bool underlined = std::find(drawer.figures[0].styles.begin(), drawer.figures[0].styles.end(), 4) !=
                            drawer.figures[0].styles.end();
    EXPECT_EQ(underlined, c.underlined) << c.depth;
  }
  EXPECT_TRUE(engine.messages.empty());
}

TEST_F(SoundingTest, SmallFiguresAreSilentAndMissingValuesLogged) {
  ScriptedEngine engine(m_chart);
  SoundingProbe drawer(&engine);
  const std::int32_t none = sounding(std::nullopt);
  // No figure reaches this size, so the feature is dropped before its missing depth is reported.
  // With a minimum of 4 the same feature gets as far as the message.
  drawer.minSize = 1e9;
  draw(drawer, none);
  EXPECT_TRUE(engine.messages.empty());
  drawer.minSize = 4;
  draw(drawer, none);
  EXPECT_EQ(engine.messages, (std::vector<std::string>{"*** sounding #" + std::to_string(none + 1) + ": no value"}));
  EXPECT_TRUE(drawer.figures.empty());
}

TEST_F(SoundingTest, AnExplicitColourDrawsWhateverTheShowMode) {
  struct NoSoundings : ScriptedEngine {
    using ScriptedEngine::ScriptedEngine;
    // Clears the one bit that soundings depend on and leaves the other seven set, 255 becoming
    // 239.
    int GetShowMode() override { return 255 & ~0x10; }
  } engine(m_chart);
  SoundingProbe drawer(&engine);
  const std::int32_t row = sounding(5.5);
  draw(drawer, row);
  EXPECT_TRUE(drawer.figures.empty());
  // Same row and same show mode as before; only the colour argument differs, and it overrides the
  // mode.
  draw(drawer, row, 0x00FF00);
  EXPECT_EQ(drawer.figures.size(), 1u);
}

TEST_F(SoundingTest, LineSoundingsStandAtTheMiddleOfEachPartReadingLeftToRight) {
  ScriptedEngine engine(m_chart);
  SoundingProbe drawer(&engine);
  auto build = builder();
  const std::int32_t a = build.edge(build.node(10, 20), build.node(50, 20));
  const std::int32_t b = build.edge(build.node(150, 60), build.node(90, 60));  // drawn right to left
  const std::int32_t c = build.edge(build.node(10, 90), build.node(10, 30));   // upwards
  const std::int32_t row = build.lineFeature(output::kClassSounding, build.line({a, b, c}));
  build.setDouble(row, output::kAttrDepth, 8);
  build.setText(row, output::kAttrColour, "#000000");
  draw(drawer, row);
  ASSERT_EQ(drawer.figures.size(), 3u);
  // Halfway between the first two path points, where the run of digits is centred.
  const auto middle = [](const Figure& f) {
    return PointD{(f.path[0].x + f.path[1].x) / 2, (f.path[0].y + f.path[1].y) / 2};
  };
  // The edge runs from x = 10 to 50, so its middle is 30; the path lies half a unit further on.
  // The second edge gives (150 + 90) / 2 + 0.5 = 120.5 in the same way.
  EXPECT_NEAR(middle(drawer.figures[0]).x, 30.5, 0.01);
  EXPECT_NEAR(middle(drawer.figures[1]).x, 120.5, 0.01);
  EXPECT_GT(drawer.figures[1].path[1].x, drawer.figures[1].path[0].x) << "reads left to right";
  EXPECT_NEAR(drawer.figures[2].path[0].x, drawer.figures[2].path[1].x, 1e-9) << "a vertical part runs along it";
}

TEST_F(SoundingTest, TenthsAndBracketsSitByTheirGaps) {
  ScriptedEngine engine(m_chart);
  SoundingProbe drawer(&engine);
  const std::int32_t plain = sounding(12.9);
  draw(drawer, plain);
  ASSERT_EQ(drawer.chars.size(), 1u);
  const double w = drawer.figures[0].path[1].x - drawer.figures[0].path[0].x;
  // Takes off the half unit that the path is shifted by, giving the left end of the digits.
  const double left = drawer.figures[0].path[0].x - 0.5;
  const PointD tenths = drawer.chars[0].position;
  // With no gap attribute the tenths digit stands 20 units past the end of the whole digits.
  EXPECT_NEAR(tenths.x, left + w + 20, 1e-6);

  SoundingProbe wider(&engine);
  const std::int32_t gapped = sounding(12.9);
  builder().setDouble(gapped, output::kAttrGapBeforeTenthsDigitOfSounding, 10);
  builder().setDouble(gapped, output::kAttrDropOfTenthsDigitOfSounding, 5);
  draw(wider, gapped);
  ASSERT_EQ(wider.chars.size(), 1u);
  // The gap attribute is added to the default distance and does not replace it: 10 moves the digit
  // from 20 to 30 units past the end. The drop works likewise, and a positive value moves the
  // digit down.
  EXPECT_NEAR(wider.chars[0].position.x - tenths.x, 10, 1e-6);
  EXPECT_NEAR(wider.chars[0].position.y - tenths.y, 5, 1e-6);

  SoundingProbe bracketed(&engine);
  const std::int32_t withBrackets = sounding(12.9);
  builder().setBytes(withBrackets, output::kAttrSoundingStyle, {2});
  draw(bracketed, withBrackets);
  ASSERT_EQ(bracketed.chars.size(), 3u);
  // Both brackets are drawn ahead of the tenths digit, so call order differs from reading order
  // and the positions have to be compared instead.
  EXPECT_EQ(bracketed.chars[0].character, u'(');
  EXPECT_EQ(bracketed.chars[1].character, u')');
  EXPECT_GT(bracketed.chars[1].position.x, tenths.x) << "the closing bracket follows the tenths";
  EXPECT_LT(bracketed.chars[0].position.x, left);

  // Centring without tenths changes nothing.
  SoundingProbe whole(&engine), centred(&engine);
  draw(whole, sounding(7));
  const std::int32_t centredRow = sounding(7);
  builder().setBytes(centredRow, output::kAttrSoundingStyle, {3});
  draw(centred, centredRow);
  // Style 3 has no tenths digit to balance here, so the path equals that of the row without a
  // style.
  EXPECT_EQ(whole.figures[0].path, centred.figures[0].path);
}

TEST_F(SoundingTest, SoundingsMatchTheirPicture) {
  ScriptedEngine engine(m_chart);
  SoundingProbe drawer(&engine);
  drawer.draw = true;
  // A point is 1/72 inch and an inch is 2540 hundredths of a millimetre, hence 2540 / 72. The 0.5
  // point figures below are thus about 17.6 units high.
  drawer.unitsPerPoint = 35.27777777777778;  // device units are hundredths of a millimetre
  gdi::PatBlt(m_recording.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  const struct {
    double depth;
    std::int32_t x, y;
    double angle;
    std::vector<std::uint8_t> styles;
  } figures[] = {{12.9, 30, 30, 0, {}}, {-3.4, 90, 30, 0, {2}}, {7, 150, 30, 0, {2}},
                 {25.6, 40, 75, 30, {}}, {4.2, 110, 75, -45, {1, 2}}, {118.0, 165, 75, 90, {}}};
  for (const auto& f : figures) {
    const std::int32_t row = sounding(f.depth, f.x, f.y);
    builder().setDouble(row, output::kAttrOrientation, f.angle);
    builder().setText(row, output::kAttrColour, "#000080");
    // A small figure (0.5 point): the gaps scaled down with it.
    builder().setDouble(row, output::kAttrFontSize, 0.5);
    // Since these values add to the default distances, the negative ones pull the tenths digit
    // closer and move it up.
    builder().setDouble(row, output::kAttrGapBeforeTenthsDigitOfSounding, -17);
    builder().setDouble(row, output::kAttrDropOfTenthsDigitOfSounding, -26);
    // Rows without styles get no attribute at all, so they take the default path through the
    // drawer.
    if (!f.styles.empty()) builder().setBytes(row, output::kAttrSoundingStyle, f.styles);
    draw(drawer, row);
  }
  EXPECT_TRUE(engine.messages.empty());
  EXPECT_TRUE(kwtest::gdi::matchesGolden(m_recording.image(), "output_soundings", {40, 0.01}));
}

}  // namespace
