/*
 * Checks how glyph outlines become matrices, cubic contours, drawn runs and border polygons. The
 * first two tests feed hand-made numbers to free functions and need no device. The others share
 * one fixture, which selects a test face into a recording device context, lets a PCDrawer work on
 * that context and then inspects the recorded primitives, the collected borders or the finished
 * picture. The recording and the border list both accumulate, so they are cleared between steps
 * whose results are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "output/engine/glyph_outline.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::PointD;
using output::StringBorders;

// Joins both halves into one 16.16 integer so that matrix entries can be compared exactly. The
// fraction counts upwards from the whole part even for negative values: -0.5 is value -1 and fract
// 32768, which gives -65536 + 32768 = -32768.
std::int32_t raw(gdi::FIXED f) { return static_cast<std::int32_t>(f.value) * 65536 + f.fract; }

TEST(GlyphMaths, ShearMatrixRoundingAndQuadratics) {
  EXPECT_EQ(output::SlantShear(0), 0);
  EXPECT_NEAR(output::SlantShear(45), 1.0, 5e-5);
  // The tangent of 15 degrees is 0.26795, about 0.00025 away from 0.2682 and so outside the
  // tolerance of 5e-5. A plain tangent in SlantShear would therefore fail here, although it passes
  // at 45 degrees.
  EXPECT_NEAR(output::SlantShear(-15), -0.2682, 5e-5);
  EXPECT_NEAR(output::SlantShear(15), 0.2682, 5e-5);

  // Mirroring flips x alone: eM11 becomes -1.0, which is -65536 in 16.16, while eM22 stays at
  // +1.0.
  const gdi::MAT2 mirrored = output::BuildGlyphMatrix(0, true, 0);
  EXPECT_EQ(raw(mirrored.eM11), -65536);
  EXPECT_EQ(raw(mirrored.eM12), 0);
  EXPECT_EQ(raw(mirrored.eM21), 0);
  EXPECT_EQ(raw(mirrored.eM22), 65536);
  const gdi::MAT2 slanted = output::BuildGlyphMatrix(0, false, 0.5);
  EXPECT_EQ(raw(slanted.eM21), 32768) << "x grows by the shear times y";
  // Turned back, slanted and turned again: a quarter turn moves the shear across.
  const gdi::MAT2 turned = output::BuildGlyphMatrix(M_PI / 2, false, 0.5);
  EXPECT_EQ(raw(turned.eM12), -32768);
  EXPECT_EQ(raw(turned.eM21), 0);

  // Halves round upwards rather than away from zero: 2.5 becomes 3 but -2.5 becomes -2. The last
  // value lies one 65536th below 2.5 and goes down to 2.
  EXPECT_EQ(output::FixedRound(0x00028000), 3);
  EXPECT_EQ(output::FixedRound(-0x00028000), -2);
  EXPECT_EQ(output::FixedRound(0x00027FFF), 2);

  // Each cubic control point lies two thirds of the way from an end to the quadratic one: (0, 0)
  // moves by 2/3 of (3, 3) to (2, 2), and (6, 0) by 2/3 of (-3, 3) to (4, 2). The start point is
  // not written, so three entries are enough.
  gdi::POINT cubic[3];
  output::QuadToCubic({0, 0}, {3, 3}, {6, 0}, cubic);
  EXPECT_EQ(cubic[0], (gdi::POINT{2, 2}));
  EXPECT_EQ(cubic[1], (gdi::POINT{4, 2}));
  EXPECT_EQ(cubic[2], (gdi::POINT{6, 0}));
}

// A native outline buffer: one polygon from (0, 0) with a quadratic curve
// through (3, 3) to (6, 0) and a straight line to (6, -2).
std::vector<std::uint8_t> sampleOutline() {
  std::vector<std::uint8_t> bytes;
  // Words are stored low byte first, as the native structures lay them out in memory.
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto u16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  // Coordinates are 16.16 numbers. The cast keeps the two's complement bits of negative ones, so
  // -2 is stored as -131072.
  const auto point = [&](int x, int y) {
    u32(static_cast<std::uint32_t>(x * 65536));
    u32(static_cast<std::uint32_t>(y * 65536));
  };
  // The polygon's size in bytes, its own header included: 16 for the header with the start point,
  // 4 + 16 for the curve record with two points and 4 + 8 for the line record with one, 48 in all.
  u32(16 + 4 + 16 + 4 + 8);
  u32(24);
  point(0, 0);
  // A record opens with its kind and then its number of points. The start is not repeated, because
  // a record continues from the last point before it.
  u16(2);
  u16(2);
  point(3, 3);
  point(6, 0);
  u16(1);
  u16(1);
  point(6, -2);
  return bytes;
}

TEST(GlyphMaths, NativeOutlinesBecomeClosedCubicContours) {
  const std::vector<std::uint8_t> outline = sampleOutline();
  const auto contours = output::GlyphContoursAsCubics(outline.data(), static_cast<std::uint32_t>(outline.size()));
  ASSERT_EQ(contours.size(), 1u);
  // One start point and three points for each of three segments make ten, the layout PolyBezier
  // expects. A straight segment takes its end as the first control point and its start as the
  // second, so the order of these points matters to the comparison.
  EXPECT_EQ(contours[0], (output::GlyphContour{{0, 0}, {2, 2}, {4, 2}, {6, 0},      // the quadratic
                                               {6, -2}, {6, 0}, {6, -2},            // the line
                                               {0, 0}, {6, -2}, {0, 0}}));          // closed back to the start
  // Damage: a polygon claiming more bytes than there are, or a cut curve.
  std::vector<std::uint8_t> claimed = outline;
  // Overwrites the low byte of the size: 200 is more than the 48 bytes supplied, and the whole
  // result is dropped.
  claimed[0] = 200;
  EXPECT_TRUE(output::GlyphContoursAsCubics(claimed.data(), static_cast<std::uint32_t>(claimed.size())).empty());
  // Removes the line's only point and sets the size to the 40 bytes left, so the polygon fits its
  // buffer but its last record promises a point that is not there. The contour read up to then is
  // kept. Patching one byte is enough because the size stays below 256.
  std::vector<std::uint8_t> cut(outline.begin(), outline.end() - 8);
  cut[0] = static_cast<std::uint8_t>(cut.size());
  EXPECT_EQ(output::GlyphContoursAsCubics(cut.data(), static_cast<std::uint32_t>(cut.size())).size(), 1u);
  EXPECT_TRUE(output::GlyphContoursAsCubics(nullptr, 100).empty());
  // The outline's own points: the control point as it stands, the start
  // repeated to close.
  const auto points = output::GlyphContours(outline.data(), static_cast<std::uint32_t>(outline.size()), false);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], (output::GlyphContour{{0, 0}, {3, 3}, {6, 0}, {6, -2}, {0, 0}}));
}

// Holds the font, the recording and an engine without a chart. With the face at this height, A
// advances by 60 and H by 70, their ink starts 5 and 10 units in, and both rise 70 above the
// baseline; the expected positions below are built from these numbers.
class GlyphRunTest : public kwtest::gdi::TestFaceSuite {
 protected:
  void SetUp() override {
    // A negative height asks for the character height without internal leading, so the em is 100
    // units.
    m_font = gdi::CreateFontA(-100, 0, 0, 0, 0, 0, 0, 0, gdi::DEFAULT_CHARSET, 0, 0, 0, 0, kwtest::gdi::kTestFace);
    ASSERT_NE(m_font, nullptr);
    gdi::SelectObject(m_recording.dc(), m_font);
    // With baseline alignment the y passed to a draw call is the foot of the letters, which the
    // expected coordinates rely on.
    gdi::SetTextAlign(m_recording.dc(), gdi::TA_BASELINE);
  }
  void TearDown() override {
    // A font must not be deleted while it is selected into a context, so the stock font replaces
    // it first.
    gdi::SelectObject(m_recording.dc(), gdi::GetStockObject(gdi::SYSTEM_FONT));
    gdi::DeleteObject(m_font);
  }
  // The smallest x of each primitive of that name.
  std::vector<int> leftEdges(std::string_view name) {
    std::vector<int> edges;
    for (const auto& p : m_recording.named(name)) {
      int left = INT_MAX;
      for (const auto& point : p.points) left = std::min(left, point.x);
      edges.push_back(left);
    }
    return edges;
  }

  kwtest::gdi::RecordingDC m_recording{400, 200};
  gdi::HFONT m_font = nullptr;
  output::test::ScriptedEngine m_engine{nullptr};
};

TEST_F(GlyphRunTest, PlainRunsUseTheTextOutputAndHollowRunsStrokeTheContours) {
  PCDrawer drawer(&m_engine);
  const gdi::COLORREF blue = gdi::RGB(0, 0, 255);
  drawer.DrawGlyphs(m_recording.dc(), 40, 150, u"AH", 2, &blue, 0, 0, 0);
  const auto texts = m_recording.named("TextOutW");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].points[0], (gdi::POINT{40, 150}));
  EXPECT_EQ(texts[0].text, u"AH");

  m_recording.clear();
  drawer.outlineMode = 1;
  drawer.DrawGlyphs(m_recording.dc(), 40, 150, u"AH", 2, &blue, 0, 0, 0);
  const auto curves = m_recording.named("PolyBezier");
  ASSERT_EQ(curves.size(), 4u) << "one contour of A, three of H";
  EXPECT_EQ(curves[0].pen.lopnWidth.x, 1);
  EXPECT_EQ(curves[0].pen.lopnColor, blue);
  EXPECT_EQ(leftEdges("PolyBezier")[0], 45) << "A's ink starts 5 units right of its origin";
  // 40 for the start, 60 for A's advance and 10 for the gap before H's own ink make 110.
  EXPECT_EQ(leftEdges("PolyBezier")[1], 110) << "H follows after A's advance of 60";
}

TEST_F(GlyphRunTest, RightAlignmentShiftsPerCharacterOnlyInOutlineMode) {
  PCDrawer drawer(&m_engine);
  const gdi::COLORREF ink = 0;
  gdi::SetTextAlign(m_recording.dc(), gdi::TA_RIGHT | gdi::TA_BASELINE);
  drawer.outlineMode = 1;
  drawer.DrawGlyphsAligned(m_recording.dc(), 200, 150, u"AH", 2, &ink, 0, 0, 0);
  std::vector<int> edges = leftEdges("PolyBezier");
  ASSERT_EQ(edges.size(), 4u);
  // Each character is moved left by its own width while the position still advances to the right.
  // A starts at 200 - 60 = 140 with ink from 145; H starts at 200 + 60 - 70 = 190 with ink from
  // 200.
  EXPECT_EQ(edges[0], 200 - 60 + 5);
  EXPECT_EQ(edges[1], 200 + 60 - 70 + 10);
  EXPECT_EQ(gdi::GetTextAlign(m_recording.dc()), gdi::TA_RIGHT | gdi::TA_BASELINE) << "alignment restored";

  // Slanted outside outline mode: the whole run moves by the first width.
  m_recording.clear();
  drawer.outlineMode = 0;
  drawer.DrawGlyphsAligned(m_recording.dc(), 200, 150, u"AH", 2, &ink, 0, 0, 1);  // mirrored
  // A filled glyph may be recorded under either name, so both lists are joined and must hold one
  // entry for each character. A comes first because the single polygons are placed ahead of the
  // sets.
  std::vector<int> filled = leftEdges("Polygon");
  const std::vector<int> sets = leftEdges("PolyPolygon");
  filled.insert(filled.end(), sets.begin(), sets.end());
  ASSERT_EQ(filled.size(), 2u);
  EXPECT_EQ(filled[0], 200 - 60 - 55) << "mirrored A: ink from -55 to -5 about its origin";
}

TEST_F(GlyphRunTest, CharsAlongSkipHiddenEntriesButCountThem) {
  PCDrawer drawer(&m_engine);
  const gdi::COLORREF ink = 0;
  // Entries are triples whose second and third numbers are x and y. A first number of -32000 hides
  // the entry.
  const double hidden[] = {-32000, 10, 100, -32000, 80, 100};
  drawer.DrawCharsAlong(m_recording.dc(), &ink, 2, u"AH", 2, hidden, kwtest::gdi::kTestFace, 100, 0, 0, 0, 0, 0, 0,
                        nullptr);
  EXPECT_TRUE(m_recording.primitives().empty());
  const double entries[] = {-32000, 10, 100, 0, 80, 100, 0, 200, 100};
  drawer.DrawCharsAlong(m_recording.dc(), &ink, 2, u"AH", 3, entries, kwtest::gdi::kTestFace, 100, 0, 0, 0, 0, 0, 0,
                        nullptr);
  const auto texts = m_recording.named("TextOutW");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"H") << "the hidden first entry used up the A";
  // There are three entries for two characters, so the text starts again: the third entry takes A
  // once more.
  EXPECT_EQ(texts[1].text, u"A");
  EXPECT_EQ(texts[0].points[0], (gdi::POINT{80, 100}));
}

TEST_F(GlyphRunTest, BordersFollowTheBorderMode) {
  PCDrawer drawer(&m_engine);
  StringBorders borders;
  drawer.borderMode = output::kBorderNone;
  drawer.CollectGlyphBorders(m_recording.dc(), 100, 100, 0, 0, 0, u"A A", 3, &borders);
  ASSERT_EQ(borders.size(), 2u) << "blanks are skipped";
  // This mode gives the character's cell, not its ink: from 100 to 160 is the full advance and
  // from 30 to 100 the height above the baseline. The corners run from the top left through the
  // top right.
  EXPECT_EQ(borders[0].points, (std::vector<PointD>{{100, 30}, {160, 30}, {160, 100}, {100, 100}}));
  EXPECT_EQ(borders[1].points[0], (PointD{160, 30})) << "a blank does not move the position";

  borders.clear();
  drawer.borderMode = output::kBorderScale;
  drawer.borderX = drawer.borderY = 1.3;
  drawer.CollectGlyphBorders(m_recording.dc(), 100, 100, 0, 0, 0, u"A", 1, &borders);
  ASSERT_EQ(borders.size(), 1u);
  ASSERT_EQ(borders[0].points.size(), 8u);
  // The cut points lie on the lines of the ink box: x 105 and 155, y 30 and 100.
  for (const PointD& p : borders[0].points) {
    const bool onX = std::fabs(p.x - 105) < 1e-9 || std::fabs(p.x - 155) < 1e-9;
    const bool onY = std::fabs(p.y - 30) < 1e-9 || std::fabs(p.y - 100) < 1e-9;
    EXPECT_TRUE(onX || onY) << p.x << "," << p.y;
  }

  borders.clear();
  drawer.borderMode = output::kBorderOutline;
  drawer.CollectGlyphBorders(m_recording.dc(), 100, 100, 0, 0, 0, u"HA", 2, &borders);
  // H alone has three contours; A would add a fourth.
  EXPECT_EQ(borders.size(), 3u) << "the contours of the first character only";

  // A hit point: the first character that misses it ends the measurement.
  borders.clear();
  drawer.borderMode = output::kBorderNone;
  // The point lies in the first cell, x 100 to 160, but not in the second, x 160 to 220, so one
  // border is collected. The drawer keeps only the address, so this variable has to live through
  // both calls.
  const gdi::POINT hit{130, 60};
  drawer.hitPoint = &hit;
  drawer.CollectGlyphBorders(m_recording.dc(), 100, 100, 0, 0, 0, u"AAA", 3, &borders);
  EXPECT_EQ(borders.size(), 1u);
  borders.clear();
  // Starting at 300, the first cell already misses the point and nothing is collected.
  drawer.CollectGlyphBorders(m_recording.dc(), 300, 100, 0, 0, 0, u"AAA", 3, &borders);
  EXPECT_TRUE(borders.empty());
}

TEST_F(GlyphRunTest, SlantedAndHollowRunsMatchTheirPicture) {
  PCDrawer drawer(&m_engine);
  const gdi::HFONT small =
      gdi::CreateFontA(-50, 0, 0, 0, 0, 0, 0, 0, gdi::DEFAULT_CHARSET, 0, 0, 0, 0, kwtest::gdi::kTestFace);
  gdi::SelectObject(m_recording.dc(), small);
  gdi::PatBlt(m_recording.dc(), 0, 0, 400, 200, gdi::WHITENESS);
  const gdi::COLORREF ink = gdi::RGB(0, 0, 160);
  gdi::SetTextColor(m_recording.dc(), ink);
  // Filled from the outline (alternate fill: where H's bars overlap stays open).
  drawer.DrawGlyphs(m_recording.dc(), 20, 70, u"AHg", 3, &ink, 0, 20, 0);
  drawer.DrawGlyphs(m_recording.dc(), 260, 70, u"AHg", 3, &ink, 0, -20, 1);
  drawer.outlineMode = 1;
  drawer.DrawGlyphs(m_recording.dc(), 20, 160, u"AHg", 3, &ink, 0, 0, 0);
  drawer.DrawGlyphs(m_recording.dc(), 220, 160, u"AHg", 3, &ink, 0, 30, 0);
  // Puts the fixture's font back before the small one is deleted, so the deleted font is no longer
  // in use and TearDown finds the context as SetUp left it.
  gdi::SelectObject(m_recording.dc(), m_font);
  gdi::DeleteObject(small);
  EXPECT_TRUE(kwtest::gdi::matchesGolden(m_recording.image(), "output_glyph_runs"));
}

}  // namespace
