/*
 * Checks how labels are placed along lines: clipping to the page, avoiding earlier labels, reading
 * direction, route plates and halos. The fixture sends each label through one drawer, which
 * remembers the places already taken. SetLabelMode empties that memory, so a test calls it before
 * reusing an occupied place, and clears the recording separately when it counts texts again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "tests/common/test_paths.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::PointD;
using output::test::EngineTest;
using output::test::ScriptedEngine;

TEST(LineLabelClip, PolylinesAreClippedToThePageAlongItsBorder) {
  const double page[4] = {0, 0, 100, 100};
  // Parts outside are pushed onto the border instead of being dropped, and repeated points are
  // merged. A line beyond the right edge becomes a stretch of that edge, and one beyond a corner
  // shrinks to the corner. The last case passes exactly through (0, 0) and bends there.
  const struct {
    std::vector<PointD> in, out;
  } cases[] = {
      {{{10, 10}, {90, 90}}, {{10, 10}, {90, 90}}},
      {{{50, 50}, {150, 50}}, {{50, 50}, {100, 50}}},
      {{{-50, 50}, {150, 50}}, {{0, 50}, {100, 50}}},
      {{{150, 50}, {50, 50}}, {{100, 50}, {50, 50}}},
      {{{150, 10}, {150, 90}}, {{100, 10}, {100, 90}}},
      {{{150, 10}, {150, 50}, {150, 90}}, {{100, 10}, {100, 90}}},
      {{{-10, -10}, {-20, -30}}, {{0, 0}}},
      {{{50, -50}, {-50, 50}}, {{50, 0}, {0, 0}, {0, 50}}},
  };
  for (const auto& c : cases) {
    // Clipping can add points, as the last case turns two into three, so the buffer is larger than
    // the input. It is then cut to the returned count.
    std::vector<PointD> out(c.in.size() * 3 + 3);
    out.resize(static_cast<std::size_t>(
        output::ClipPolylineToRect(page, static_cast<int>(c.in.size()), c.in.data(), out.data())));
    EXPECT_EQ(out, c.out) << c.in.front().x << "," << c.in.front().y;
  }
}

class LabelTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    m_drawer.viewWidth = 200;
    m_drawer.viewHeight = 100;
    // Starts with an empty list of taken places; the view size set above is the page that labels
    // are clipped to.
    m_drawer.SetLabelMode();
  }
  void label(std::u16string_view text, const std::vector<PointD>& line, std::uint32_t bits = 0,
             int alignment = output::kLabelCentre | output::kLabelBaseline) {
    m_drawer.LabelClippedLine(m_recording.dc(), text, static_cast<int>(line.size()), line.data(), "Arial", 10,
                              alignment, bits, gdi::RGB(20, 20, 20));
  }
  std::vector<kwtest::gdi::RecordedPrimitive> texts() { return m_recording.named("TextOutW"); }

  kwtest::gdi::RecordingDC m_recording{200, 100};
  // Declared before the drawer, which takes its address on construction.
  ScriptedEngine m_engine{nullptr};
  PCDrawer m_drawer{&m_engine};
};

TEST_F(LabelTest, CrossingLabelsGiveWayAndTheListIsBounded) {
  label(u"Harbour", {{20, 50}, {180, 50}});
  // Two units below the first label, so their texts would overlap and this one is left out. The
  // count of 4 shows that the label drawn added four points and the rejected one none.
  label(u"Harbour", {{20, 52}, {180, 52}});
  EXPECT_EQ(texts().size(), 1u);
  EXPECT_EQ(m_drawer.labelPointCount, 4);
  // A full list of points at the origin: the entries the first label did not
  // write hold no stray heap bytes for the crossing checks to read.
  ASSERT_NE(m_drawer.occupied, nullptr);
  std::memset(m_drawer.occupied, 0, output::kDrawerScratchBytes);
  // Four more points would bring the list to 4096, and the label is refused although its line is
  // free.
  m_drawer.labelPointCount = 4092;
  m_recording.clear();
  label(u"Quay", {{20, 10}, {180, 10}});
  EXPECT_TRUE(texts().empty()) << "the list is full";
  m_drawer.SetLabelMode();
  label(u"Quay", {{20, 10}, {180, 10}});
  EXPECT_EQ(texts().size(), 1u);
}

TEST_F(LabelTest, LabelsReadLeftToRightAndPlatesShowTheRouteNumber) {
  label(u"Westward", {{180, 50}, {20, 50}});
  ASSERT_EQ(texts().size(), 1u);
  // The line runs from right to left, but the text is not turned by 180 degrees to follow it.
  EXPECT_EQ(texts()[0].font.lfEscapement, 0);
  const struct {
    std::u16string text, shown;
    gdi::COLORREF plate;
  } plates[] = {
      {u"~[A1]12", u"12", gdi::RGB(0, 0, 192)},
      {u"/E-55", u"E-55", gdi::RGB(0, 192, 0)},
      {u"/\u041512", u"\u041512", gdi::RGB(0, 192, 0)},
      {u"/\u0415-7", u"\u0415-7", gdi::RGB(0, 192, 0)},
      {u"/B12", u"B12", gdi::RGB(0, 0, 192)},
  };
  for (const auto& p : plates) {
    m_drawer.SetLabelMode();
    m_recording.clear();
    label(p.text, {{20, 80}, {20, 20}});  // a vertical line: plates stay upright
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].text, p.shown);
    EXPECT_EQ(texts()[0].font.lfEscapement, 0);
    EXPECT_EQ(texts()[0].backgroundMode, gdi::OPAQUE);
    EXPECT_EQ(texts()[0].backgroundColour, p.plate);
    EXPECT_EQ(texts()[0].textColour, gdi::RGB(255, 255, 255));
  }
}

TEST_F(LabelTest, EachVisibleStretchLongEnoughGetsOneLabel) {
  // Leaves the page at the top between x 80 and x 150. The visible stretches are 60 + 50 = 110 and
  // 50 + 40 = 90 units long, and each has room for the short name.
  const std::vector<PointD> leaving = {{20, 50}, {80, 50}, {80, -40}, {150, -40}, {150, 50}, {190, 50}};
  label(u"Road", leaving);
  EXPECT_EQ(texts().size(), 2u);
  m_drawer.SetLabelMode();
  m_recording.clear();
  label(u"A name far too long for either stretch", leaving);
  EXPECT_TRUE(texts().empty());
  label(u"Road", {{250, 50}, {400, 50}});
  EXPECT_TRUE(texts().empty()) << "wholly outside the page";
}

TEST_F(LabelTest, HalosAreDrawnWhiteAtTheFourDiagonalsFirst) {
  label(u"Halo", {{20, 50}, {180, 50}}, 0x10);
  const auto drawn = texts();
  ASSERT_EQ(drawn.size(), 5u);
  // The white copies must come before the coloured one, or they would cover it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(drawn[i].textColour, gdi::RGB(255, 255, 255));
  EXPECT_EQ(drawn[4].textColour, gdi::RGB(20, 20, 20));
  // The last text marks the true position. Copy 0 is shifted up and left by one unit and copy 2
  // down and right.
  const gdi::POINT centre = drawn[4].points[0];
  EXPECT_EQ(drawn[0].points[0], (gdi::POINT{centre.x - 1, centre.y - 1}));
  EXPECT_EQ(drawn[2].points[0], (gdi::POINT{centre.x + 1, centre.y + 1}));
}

TEST_F(LabelTest, LabelsAlongAGridMatchTheirPicture) {
  gdi::PatBlt(m_recording.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  // The labels share one list of taken places without a reset in between, so their order is part
  // of the expected picture: a later label gives way to an earlier one.
  label(u"Main Street", {{10, 20}, {190, 20}}, 0x10);
  label(u"Hill Road", {{20, 95}, {180, 35}});
  label(u"River Lane", {{190, 90}, {120, 40}}, 0x01);
  label(u"~[R]7", {{30, 30}, {30, 90}});
  label(u"/E-45", {{60, 40}, {60, 95}});
  EXPECT_TRUE(kwtest::gdi::matchesGolden(m_recording.image(), "output_line_labels", {40, 0.01}));
}

}  // namespace
