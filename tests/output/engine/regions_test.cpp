/*
 * Drives PCDrawer's area drawing against a 200 by 100 recording device context and checks the GDI
 * calls, the logged messages, the clip or the finished picture. A test picks a library, builds
 * square area features, gives them a style or colour attribute and draws them by row. The
 * attributes must be in place before the draw, since the drawer reads them from the feature at
 * that point.
 */
#include <gtest/gtest.h>

#include <string>

#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::test::EngineTest;
using output::test::ScriptedEngine;

class RegionTest : public EngineTest {
 protected:
  void TearDown() override {
    // The chart is detached first so that it is not left pointing at a closed library. The base
    // teardown comes last because m_chart is still used here.
    SetChartOutputObject(m_chart, nullptr);
    if (m_library) GraphDict_Close(m_library);
    EngineTest::TearDown();
  }
  // An area feature over a square ring, with a square hole when asked.
  std::int32_t square(std::int32_t x, std::int32_t y, std::int32_t side, bool hole = false) {
    auto build = builder();
    // The nodes run from the top left corner through the right side and the bottom, and the last
    // edge returns to node a, so the ring closes on a shared node.
    const auto ring = [&](std::int32_t left, std::int32_t top, std::int32_t size) {
      const std::int32_t a = build.node(left, top), b = build.node(left + size, top);
      const std::int32_t c = build.node(left + size, top + size), d = build.node(left, top + size);
      return build.line({build.edge(a, b), build.edge(b, c), build.edge(c, d), build.edge(d, a)});
    };
    std::vector<std::int32_t> rings{ring(x, y, side)};
    // Centres the hole: a side of 80 at (10, 10) gives a hole of 40 at (30, 30). The divisions are
    // integer, so use a side that is a multiple of 4.
    if (hole) rings.push_back(ring(x + side / 4, y + side / 4, side / 2));
    return build.areaFeature(output::kClassAreaObject, build.area(rings));
  }
  // A colour of -1 leaves the choice to the feature's own attributes.
  void drawArea(PCDrawer& drawer, std::int32_t row, int colour = -1) {
    DrawDevice device;
    device.dc = m_recording.dc();
    device.clipBox = DrawClipBox{0, 0, 200, 100};
    DrawContext context;
    context.device = &device;
    drawer.DrawAreaFeature(&context, m_chart, featureAt(row), colour);
  }
  // Closed in TearDown when not null, so a test must reset it if something else closes the
  // library.
  GraphDict_t* m_library = nullptr;
  kwtest::gdi::RecordingDC m_recording{200, 100};
};

TEST_F(RegionTest, WithoutStyleOrColourTheSubstituteFills) {
  m_library = graphLibrary();  // the kit's library: no style for the area class
  SetChartOutputObject(m_chart, m_library);
  m_library = nullptr;  // the kit closes it
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const std::int32_t row = square(10, 10, 40);
  drawArea(drawer, row);
  // Rows count from 0 and messages from 1, so row 0 is reported as region #1.
  EXPECT_EQ(engine.messages, (std::vector<std::string>{"*** region #" + std::to_string(row + 1) + ": no name, no color"}));
  const auto fills = m_recording.named("PolyPolygon");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].brush.lbColor, gdi::RGB(0xFF, 0x7F, 0x7F));
}

TEST_F(RegionTest, StylesFillAndHatchInsideTheAreaAndRestoreTheClip) {
  m_library = openTestLibrary();
  SetChartOutputObject(m_chart, m_library);
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const std::int32_t filled = square(10, 10, 40);
  builder().setText(filled, output::kAttrDrawingStyle, "fill");
  drawArea(drawer, filled);
  ASSERT_EQ(m_recording.named("PolyPolygon").size(), 1u);
  // Passes when no clip box was recorded or when its right edge is at most 51; the square ends at
  // x = 50. The has_value test comes first so that an empty optional is not dereferenced.
  EXPECT_FALSE(m_recording.named("PolyPolygon")[0].clipBox.has_value() &&
               m_recording.named("PolyPolygon")[0].clipBox->right > 51)
      << "clipped to the area";
  gdi::RECT clip;
  EXPECT_EQ(gdi::GetClipBox(m_recording.dc(), &clip), gdi::SIMPLEREGION);
  EXPECT_EQ(clip, (gdi::RECT{0, 0, 200, 100})) << "the clip is given back";

  // Unknown names are logged; outline mode draws open rings.
  const std::int32_t unknown = square(60, 10, 30);
  builder().setText(unknown, output::kAttrDrawingStyle, "no such style");
  drawArea(drawer, unknown);
  EXPECT_EQ(engine.messages.back(), "*** region #" + std::to_string(unknown + 1) + " [no such style]: unknown name");
  // Drops the calls of the earlier squares, so the counts below belong to the hollow one alone.
  m_recording.clear();
  const std::int32_t hollow = square(100, 10, 30);
  builder().setText(hollow, output::kAttrColour, "#00FF00");
  builder().setByte(hollow, output::kAttrHiddenMark, 2);
  engine.PrepareDrawList(nullptr, 2000);  // sets the hollow mark
  drawArea(drawer, hollow);
  EXPECT_EQ(m_recording.named("Polyline").size(), 1u);
  EXPECT_TRUE(m_recording.named("PolyPolygon").empty());
}

TEST_F(RegionTest, ASampleOfAColourStyleFillsTheRectangle) {
  m_library = openTestLibrary();
  // No chart is needed, because a sample is drawn from the library and a style name.
  ScriptedEngine engine(nullptr);
  PCDrawer drawer(&engine);
  EXPECT_NE(drawer.DrawRegionSample(m_recording.dc(), m_library, "fill", 30, 20), 0);
  const auto fills = m_recording.named("PolyPolygon");
  ASSERT_EQ(fills.size(), 1u);
  // Four corners make five points, as the outline repeats its first point to close.
  EXPECT_EQ(fills[0].points, (std::vector<gdi::POINT>{{0, 0}, {30, 0}, {30, 20}, {0, 20}, {0, 0}}));
  EXPECT_EQ(drawer.DrawRegionSample(m_recording.dc(), m_library, "no such style", 30, 20), 0);
}

TEST_F(RegionTest, RegionsWithHolesAndHatchesMatchTheirPicture) {
  m_library = openTestLibrary();
  SetChartOutputObject(m_chart, m_library);
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  drawer.unitsPer001mm = 0.05;
  // The whole bitmap is compared later, so the background has to be a known colour before anything
  // is drawn.
  gdi::PatBlt(m_recording.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  const std::int32_t plain = square(10, 10, 80, true);
  builder().setText(plain, output::kAttrColour, "#4080C0");
  const std::int32_t hatched = square(110, 10, 80, true);
  builder().setText(hatched, output::kAttrDrawingStyle, "##rC0C0C0#fLiberation%Sans:4 s43 dx25 dy25 r000080");
  drawArea(drawer, plain);
  drawArea(drawer, hatched);
  // Reading front() is allowed here because the streamed part is evaluated only when the assertion
  // fails, and then there is at least one message.
  ASSERT_TRUE(engine.messages.empty()) << engine.messages.front();
  EXPECT_TRUE(kwtest::gdi::matchesGolden(m_recording.image(), "output_regions", {40, 0.01}));
}

}  // namespace
