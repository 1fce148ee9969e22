/*
 * Checks where text lands along a polyline: where each character starts, how it is turned and
 * which drawing call takes it over. A probe overrides the drawer's virtual calls, so the placement
 * code itself runs while its results end in vectors. They travel as flat triples of angle, x and
 * y, which the tests read back one column at a time. The probe's lists keep growing, so a test
 * that checks several placements clears them in between.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/geometry/polyline_cutter.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::PointD;
using output::StringBorders;
using output::test::ScriptedEngine;

// One hand-over, with three values per character. An angle of -32000 marks a character that is
// kept out.
struct Handed {
  std::string to;  // "placed" or "along"
  std::vector<double> entries;
};

// A drawer that notes what the placement hands on (and, for runs, the glyph
// runs drawn).
class PlacementProbe : public PCDrawer {
 public:
  using PCDrawer::PCDrawer;
  void DrawCharsAlong(gdi::HDC, const gdi::COLORREF*, int, const char16_t*, int count, const double* entries,
                      const char*, double, int, int, int, int, int, double, StringBorders*) override {
    handed.push_back(Handed{"along", std::vector<double>(entries, entries + 3 * count)});
  }
  // With passThrough off, the placement ends here and its triples are noted. With it on, the base
  // class decides how to draw, and its choice comes back through the overridden DrawCharsAlong or
  // DrawGlyphs.
  void DrawPlacedChars(gdi::HDC dc, const gdi::COLORREF* colour, int length, const char16_t* text, int count,
                       const double* entries, const char* face, double height, int first, int weight, int italic,
                       int strikeOut, int underline, double slant, double spacing) override {
    if (passThrough) {
      PCDrawer::DrawPlacedChars(dc, colour, length, text, count, entries, face, height, first, weight, italic,
                                strikeOut, underline, slant, spacing);
      return;
    }
    handed.push_back(Handed{"placed", std::vector<double>(entries, entries + 3 * count)});
  }
  void DrawGlyphs(gdi::HDC, int, int, const char16_t*, int count, const gdi::COLORREF*, double, double,
                  int) override {
    runs.push_back(count);
  }
  bool passThrough = false;
  std::vector<Handed> handed;
  std::vector<int> runs;
};

// Says yes to full strings, without which DrawPlacedChars does not join characters into runs.
class FullStringEngine : public ScriptedEngine {
 public:
  using ScriptedEngine::ScriptedEngine;
  int IsDrawFullString() override { return 1; }
};

class TextAlongTest : public output::test::EngineTest {
 protected:
  // widths and advances go over as bare pointers, so each needs one value per character. start and
  // end are distances along the line: on a line of 100, an end of -10 stops the text at 90 and an
  // end of 0 means the line's own end.
  void place(PlacementProbe& drawer, const std::u16string& text, const std::vector<double>& widths,
             const std::vector<double>& advances, const std::vector<PointD>& line, double start, double end, int mode,
             double angle = 0, StringBorders* borders = nullptr) {
    const gdi::COLORREF ink = 0;
    drawer.PlaceTextAlongLine(m_recording.dc(), &ink, text, widths.data(), advances.data(),
                              static_cast<int>(line.size()), line.data(), "Arial", 10, start, end, 0, mode, 0, angle,
                              nullptr, 0, 0, borders);
  }
  // Takes every third value from which onwards: 0 gives the angles, 1 the x and 2 the y values.
  static std::vector<double> column(const Handed& h, int which) {
    std::vector<double> values;
    for (std::size_t i = static_cast<std::size_t>(which); i < h.entries.size(); i += 3) values.push_back(h.entries[i]);
    return values;
  }
  kwtest::gdi::RecordingDC m_recording{200, 100};
  const std::vector<PointD> m_line{{0, 50}, {100, 50}};
};

TEST_F(TextAlongTest, PlacementModesPutTheTextOnItsLine) {
  ScriptedEngine engine(m_chart);
  PlacementProbe drawer(&engine);
  // The span runs from 10 to 90. Two characters of 20 fill 40 of its 80 units: mode 1 starts them
  // at 10, mode 2 centres them at 10 + (80 - 40) / 2 = 30, and mode 3 starts them at 50 so that
  // they end at 90. In mode 4 three widths of 10 leave 50 for two gaps, and the last character
  // ends at 90.
  const struct {
    int mode;
    std::vector<double> widths, advances;
    std::vector<double> xs;
  } cases[] = {
      {1, {20, 20}, {20, 20}, {10, 30}},
      {2, {20, 20}, {20, 20}, {30, 50}},
      {3, {20, 20}, {20, 20}, {50, 70}},
      {4, {10, 10, 10}, {12, 12, 12}, {10, 45, 80}},  // gap 25: advances 35, 35, 0
  };
  for (const auto& c : cases) {
    drawer.handed.clear();
    place(drawer, std::u16string(c.widths.size(), u'x'), c.widths, c.advances, m_line, 10, -10, c.mode);
    ASSERT_EQ(drawer.handed.size(), 1u) << c.mode;
    EXPECT_EQ(drawer.handed[0].to, "placed");
    EXPECT_EQ(column(drawer.handed[0], 1), c.xs) << c.mode;
  }
}

TEST_F(TextAlongTest, RepeatedTextFillsTheLineAndStopsBeforeItsEnd) {
  ScriptedEngine engine(m_chart);
  PlacementProbe drawer(&engine);
  // Mode 0 repeats the text. Ten copies of 10 fit in 100, the last from 90 to 100, and all arrive
  // in one call.
  place(drawer, u"x", {10}, {10}, m_line, 0, 0, 0);
  ASSERT_EQ(drawer.handed.size(), 1u);
  EXPECT_EQ(drawer.handed[0].to, "along");
  EXPECT_EQ(column(drawer.handed[0], 1), (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
  // In direct mode a pattern shorter than 5 paper units draws nothing.
  drawer.handed.clear();
  drawer.directMode = 1;
  drawer.paperFactor = 1;
  place(drawer, u"x", {4}, {4}, m_line, 0, 0, 0);
  EXPECT_TRUE(drawer.handed.empty());
}

TEST_F(TextAlongTest, CharactersFollowTheSegmentTheirMiddleLiesOn) {
  ScriptedEngine engine(m_chart);
  PlacementProbe drawer(&engine);
  const std::vector<PointD> bent{{0, 10}, {50, 10}, {50, 60}};
  // The advance of 40 is twice the width of "a", which carries "b" to the vertex. It is placed at
  // (50, 10) and takes the angle of the second segment, where y grows: 270 degrees.
  place(drawer, u"ab", {20, 20}, {40, 20}, bent, 10, 0, 1);
  ASSERT_EQ(drawer.handed.size(), 1u);
  const Handed& h = drawer.handed[0];
  // "a" at 10 (middle 20); "b" at 50, its middle 60 beyond the vertex at 50.
  EXPECT_EQ(column(h, 0)[0], 0);
  EXPECT_NEAR(column(h, 0)[1], 270, 1e-9);
  EXPECT_NEAR(column(h, 1)[1], 50, 1e-9);
  EXPECT_NEAR(column(h, 2)[1], 10, 1e-9);
  // A middle exactly on the vertex stays on the earlier segment.
  drawer.handed.clear();
  // From 40 with a width of 20, the middle falls on 50.
  place(drawer, u"a", {20}, {20}, bent, 40, 0, 1);
  EXPECT_EQ(column(drawer.handed[0], 0)[0], 0);
  // Angle 3600 keeps characters upright on any segment.
  drawer.handed.clear();
  place(drawer, u"ab", {20, 20}, {40, 20}, bent, 10, 0, 1, 3600);
  EXPECT_EQ(column(drawer.handed[0], 0), (std::vector<double>{0, 0}));
}

TEST_F(TextAlongTest, HitPointsAndMasksKeepCharactersOut) {
  ScriptedEngine engine(m_chart);
  PlacementProbe drawer(&engine);
  const gdi::POINT far{900, 900};
  drawer.hitPoint = &far;
  place(drawer, u"ab", {20, 20}, {20, 20}, m_line, 0, 0, 1);
  EXPECT_TRUE(drawer.handed.empty());
  // Left set, the hit point would hold back the text of the mask check too.
  drawer.hitPoint = nullptr;

  output::MaskCutter mask{"red", std::make_unique<output::PolylineCutter>()};
  // Covers x from 25 to 35 across the line. With advances of 16, "c" runs from 32 to 42. Masked
  // characters keep their triple, so the array still matches the text one to one.
  const Cutter::point square[] = {{25, 40}, {35, 40}, {35, 60}, {25, 60}};
  mask.cutter->AddPolygon(4, square);
  drawer.cutMask = &mask;
  place(drawer, u"abc", {10, 10, 10}, {16, 16, 16}, m_line, 0, 0, 1);
  ASSERT_EQ(drawer.handed.size(), 1u);
  // "b" runs from 16 to 26 and ends under the mask; "c" starts under it.
  EXPECT_EQ(column(drawer.handed[0], 0), (std::vector<double>{0, -32000, -32000}));
}

TEST_F(TextAlongTest, StraightRunsAreDrawnAsStringsOfAtMost256) {
  FullStringEngine engine(m_chart);
  PlacementProbe drawer(&engine);
  drawer.passThrough = true;
  std::vector<double> entries;
  // Angle 0 and one shared y throughout: the characters form a single straight run.
  for (int i = 0; i < 300; ++i) entries.insert(entries.end(), {0, 10 + i * 0.5, 50});
  const std::u16string text(300, u'x');
  const gdi::COLORREF ink = 0;
  drawer.DrawPlacedChars(m_recording.dc(), &ink, 300, text.data(), 300, entries.data(), "Arial", 1, 0, 0, 0, 0, 0, 0,
                         0);
  EXPECT_EQ(drawer.runs, (std::vector<int>{256, 44}));
  EXPECT_TRUE(drawer.handed.empty());

  // Too much spacing error, strike-out or underline: character by character.
  const struct {
    double spacing;
    int strikeOut, underline;
  } perCharacter[] = {{0.4, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // One departure at a time, since each alone is enough to send all ten characters through
  // DrawCharsAlong in one call.
  for (const auto& c : perCharacter) {
    drawer.handed.clear();
    drawer.DrawPlacedChars(m_recording.dc(), &ink, 10, text.data(), 10, entries.data(), "Arial", 1, 0, 0, 0,
                           c.strikeOut, c.underline, 0, c.spacing);
    ASSERT_EQ(drawer.handed.size(), 1u) << c.spacing;
    EXPECT_EQ(drawer.handed[0].to, "along");
  }
  // The plain engine never asks for full strings.
  ScriptedEngine plain(m_chart);
  PlacementProbe single(&plain);
  single.passThrough = true;
  single.DrawPlacedChars(m_recording.dc(), &ink, 10, text.data(), 10, entries.data(), "Arial", 1, 0, 0, 0, 0, 0, 0,
                         0);
  EXPECT_EQ(single.handed.size(), 1u);
}

}  // namespace
