/*
 * Checks the services a drawer offers to the code that draws single features: starting values,
 * unit factors, point mapping, the visibility test, messages and the leader line of an offset
 * feature. A drawer belongs to an engine and asks it for the view scale, the visible rectangle,
 * the mapping and whether warnings are wanted, so most tests steer a ScriptedEngine and watch the
 * drawer react. BeginChart has to run before the unit factors and sizes mean anything for a chart,
 * and again when the chart's extent changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/core/pc_codes.h"
#include "platform/gdi/objects.h"
#include "support/geodesy/projection_ops.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::PCOutputI;
using output::PointD;
using output::test::EngineTest;
using output::test::ScriptedEngine;

// These are the values before BeginChart has run. The write to the last scratch byte at the end
// checks that the block has its full size, not just that the pointer is set.
TEST_F(EngineTest, NewDrawersStartWithTheFrameValues) {
  PCOutputI engine(m_chart);
  std::unique_ptr<PCDrawer> drawer(engine.CreateDrawer());
  ASSERT_NE(drawer, nullptr);
  EXPECT_EQ(drawer->owner(), &engine);
  EXPECT_EQ(drawer->deviceMode, 1);
  EXPECT_EQ(drawer->visibilityTest, 1);
  EXPECT_EQ(drawer->borderMode, output::kBorderNone);
  EXPECT_EQ(drawer->minSize, 4.0);
  EXPECT_EQ(drawer->usePlainPens, 1);
  EXPECT_EQ(drawer->outlineMode, 0);
  EXPECT_EQ(drawer->unitsPer001mm, 1.0);
  EXPECT_EQ(drawer->unitsPerPoint, 1.0);
  EXPECT_EQ(drawer->borderX, 1.0);
  EXPECT_EQ(drawer->borderY, 1.0);
  EXPECT_EQ(drawer->hitPoint, nullptr);
  EXPECT_EQ(drawer->cutMask, nullptr);
  EXPECT_EQ(drawer->labelMode, 0u);
  EXPECT_EQ(drawer->labelPointCount, 0);
  ASSERT_NE(drawer->heap, nullptr);
  ASSERT_NE(drawer->occupied, nullptr);
  // The whole scratch block is usable.
  static_cast<unsigned char*>(drawer->occupied)[output::kDrawerScratchBytes - 1] = 1;
}

// Local drawers map points without asking the engine for a view. At 96 dots per inch, 2540 units
// of 0.01 mm are one inch and so map to 96 pixels, and a point of 1/72 inch is 96 / 72 pixels. The
// border drawer keeps coordinates as they are in 0.01 mm, so a point there is 2540 / 72, about
// 35.28 units.
TEST_F(EngineTest, LocalDrawersMapWithoutAView) {
  PCOutputI engine(m_chart);
  kwtest::gdi::RecordingDC recording(50, 50);
  ASSERT_EQ(gdi::GetDeviceCaps(recording.dc(), gdi::LOGPIXELSY), 96);
  output::DeviceLocalDrawer device(&engine, recording.dc());
  PointD out;
  ASSERT_EQ(device.MapPoint(PointD{2540, 0}, &out), 1);
  EXPECT_DOUBLE_EQ(out.x, 96);
  EXPECT_DOUBLE_EQ(out.y, 0);
  EXPECT_DOUBLE_EQ(device.unitsPerPoint, 96.0 / 72);
  EXPECT_EQ(device.deviceMode, 0);

  output::BorderLocalDrawer border(&engine, 1);
  ASSERT_EQ(border.MapPoint(PointD{12.5, -3}, &out), 1);
  EXPECT_EQ(out, (PointD{12.5, -3}));
  EXPECT_EQ(border.unitsPer001mm, 1.0);
  EXPECT_DOUBLE_EQ(border.unitsPerPoint, 35.27777777777778);
  EXPECT_EQ(border.directMode, 1);
  EXPECT_EQ(border.deviceMode, 0);
}

// Halving the view scale doubles the display, which is the factor 2 in both unit values: 4 * 2 *
// 25.4 / 2540 = 0.08 for 0.01 mm. The ymax of -501 lies below ymin, and the height still comes out
// as 501.
TEST_F(EngineTest, BeginChartSetsTheUnitFactorsForWysiwygAndDirectOutput) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  m_chart->topology.xmin = 0;
  m_chart->topology.ymin = 0;
  m_chart->topology.xmax = 1000;
  m_chart->topology.ymax = -501;
  const double chartScale = Geod_GetScale(*m_chart->projection);
  ASSERT_GT(chartScale, 0);
  engine.viewScale = chartScale / 2;  // shown twice as large
  drawer.BeginChart(nullptr, m_chart);
  EXPECT_DOUBLE_EQ(drawer.unitsPer001mm, 4 * 2 * 25.4 / 2540);
  EXPECT_DOUBLE_EQ(drawer.unitsPerPoint, 4 * 2 * 25.4 / 72);
  EXPECT_EQ(drawer.directMode, 0);
  EXPECT_EQ(drawer.paperFactor, 1);
  EXPECT_EQ(drawer.scaleFactor, 1);
  EXPECT_EQ(drawer.extentWidth, 1000);
  EXPECT_EQ(drawer.extentHeight, 501);
  EXPECT_EQ(drawer.viewWidth, 200);
  EXPECT_EQ(drawer.viewHeight, 100);
  PointD out;
  // A failing engine shows where the mapping comes from: in WYSIWYG MapPoint fails with it, while
  // in direct mode it still succeeds and returns the point unchanged.
  engine.failMapping = true;
  EXPECT_EQ(drawer.MapPoint(PointD{1, 2}, &out), 0) << "WYSIWYG maps through the engine";

  // Direct output; an unmappable extent keeps the previous sizes.
  engine.wysiwyg = 0;
  // This smaller rectangle would give a width of 10, so the 200 checked below shows that the
  // earlier size was kept.
  engine.visible = gdi::RECT{0, 0, 10, 10};
  drawer.BeginChart(nullptr, m_chart);
  EXPECT_EQ(drawer.directMode, 1);
  EXPECT_DOUBLE_EQ(drawer.paperFactor, 0.04);
  // The scale factor is view scale over chart scale, here 0.5; in WYSIWYG it stays at 1.
  EXPECT_DOUBLE_EQ(drawer.scaleFactor, 0.5);
  EXPECT_EQ(drawer.extentWidth, 1000);
  EXPECT_EQ(drawer.viewWidth, 200);
  ASSERT_EQ(drawer.MapPoint(PointD{1, 2}, &out), 1);
  EXPECT_EQ(out, (PointD{1, 2}));
  ASSERT_EQ(drawer.UnmapPoint(PointD{3, 4}, &out), 1);
  EXPECT_EQ(out, (PointD{3, 4}));
}

// Prepares a drawer with a 200 by 100 window on a chart 10000 units wide and high, large enough
// for the visibility test to look at positions.
class VisibilityTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    m_chart->topology.xmin = -5000;
    m_chart->topology.ymin = -5000;
    m_chart->topology.xmax = 5000;
    m_chart->topology.ymax = 5000;
    m_scale = Geod_GetScale(*m_chart->projection);
    m_engine = std::make_unique<ScriptedEngine>(m_chart);
    // The scale and the rectangle are set before BeginChart, which takes its sizes from them.
    // Equal scales give the ratio 1 and with it the smallest margin.
    m_engine->viewScale = m_scale;
    m_engine->visible = gdi::RECT{0, 0, 200, 100};
    m_drawer = std::make_unique<PCDrawer>(m_engine.get());
    m_drawer->BeginChart(m_recording.dc(), m_chart);
  }

  int visible(ChElementRef ref) { return m_drawer->IsVisible(m_recording.dc(), m_chart, &ref); }
  // A line over one straight edge between two points.
  ChElementRef lineRef(_xy_ a, _xy_ b) {
    auto build = builder();
    const std::int32_t edge = build.edge(build.node(a.x, a.y), build.node(b.x, b.y));
    return chMakeRef(build.line({edge}), kChKindLine);
  }

  kwtest::gdi::RecordingDC m_recording{200, 100};
  double m_scale = 0;
  // Declared before the drawer, which refers to it: members are destroyed in reverse order, so the
  // drawer goes first.
  std::unique_ptr<ScriptedEngine> m_engine;
  std::unique_ptr<PCDrawer> m_drawer;
};

// The margin is 50 times the ratio of chart scale to view scale, with the ratio taken as at least
// 1. A node 40 units outside is always within it, while one 80 units outside needs the margin of
// 100 that ratio 2 gives.
TEST_F(VisibilityTest, NodeMarginGrowsWithTheChartToDisplayRatio) {
  auto build = builder();
  const ChElementRef node = chMakeRef(build.node(240, 50), kChKindNode);  // 40 units right of the window
  const ChElementRef far = chMakeRef(build.node(280, 50), kChKindNode);   // 80 units right
  const struct {
    double ratio;
    int nearVisible;
    int farVisible;
  } cases[] = {{1, 1, 0}, {2, 1, 1}, {0.5, 1, 0}};  // margins 50, 100 and 50 (ratio below 1 counts as 1)
  for (const auto& c : cases) {
    // BeginChart is not called again, so IsVisible has to use the engine's scale at the time of
    // the call.
    m_engine->viewScale = m_scale / c.ratio;
    EXPECT_EQ(visible(node), c.nearVisible) << c.ratio;
    EXPECT_EQ(visible(far), c.farVisible) << c.ratio;
  }
}

// The line and the triangle both span x from 230 to 260. The margin moves the window's right side
// from 200 to 250, which reaches the line, but the area is held against the bare window and misses
// it.
TEST_F(VisibilityTest, LinesGetTheMarginAreasDoNot) {
  auto build = builder();
  const ChElementRef line = lineRef({230, 10}, {260, 40});
  const std::int32_t a = build.node(230, 10);
  const std::int32_t b = build.node(260, 10);
  const std::int32_t c = build.node(260, 40);
  const std::int32_t ring = build.line({build.edge(a, b), build.edge(b, c), build.edge(c, a)});
  const ChElementRef area = chMakeRef(build.area({ring}), kChKindArea);
  EXPECT_EQ(visible(line), 1);
  EXPECT_EQ(visible(area), 0) << "only the margin would reach the window";
  const ChElementRef inside = lineRef({10, 10}, {20, 20});
  EXPECT_EQ(visible(inside), 1);
  const ChElementRef farLine = lineRef({400, 10}, {420, 20});
  EXPECT_EQ(visible(farLine), 0);
}

TEST_F(VisibilityTest, MixedKindsAreInvisibleFailedMappingsVisible) {
  auto build = builder();
  const std::int32_t index = build.node(1000, 1000);
  EXPECT_EQ(visible(chMakeRef(index, kChKindNode)), 0);
  // Kinds 3 and 5 are reported as invisible while the visibility test is on.
  EXPECT_EQ(visible(chMakeRef(index, 3)), 0);
  EXPECT_EQ(visible(chMakeRef(index, 5)), 0);
  // When a position cannot be mapped the element counts as visible, so a failure never hides
  // anything. The same node was invisible just before.
  m_engine->failMapping = true;
  EXPECT_EQ(visible(chMakeRef(index, kChKindNode)), 1);
  m_engine->failMapping = false;
  // Switching the test off makes the drawer accept what it would otherwise reject.
  m_drawer->visibilityTest = 0;
  EXPECT_EQ(visible(chMakeRef(index, kChKindNode)), 1);
}

TEST_F(VisibilityTest, ASmallChartMakesEverythingVisible) {
  auto build = builder();
  const ChElementRef far = chMakeRef(build.node(1000, 1000), kChKindNode);
  m_chart->topology.xmax = -4900;  // 100 units wide: narrower than the window
  // The extent is stored by BeginChart, so the new xmax has no effect until it runs again.
  m_drawer->BeginChart(m_recording.dc(), m_chart);
  ASSERT_LT(m_drawer->extentWidth, m_drawer->viewWidth);
  EXPECT_EQ(visible(far), 1);
  // Kind 3 is visible here, so the check for a small chart comes before the one for the kind.
  EXPECT_EQ(visible(chMakeRef(1, 3)), 1);
}

// Message formats its arguments as printf does, cuts the text to 1023 characters and returns 1
// when it was passed on. With warn at 0 it returns 0 and the engine receives nothing.
TEST_F(EngineTest, MessagesGoToTheEngineOnlyWhenWarningsAreWanted) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  EXPECT_EQ(drawer.Message("*** %s #%d [%s]: %s", "line", 12, "DASH", "unknown name"), 1);
  ASSERT_EQ(engine.messages.size(), 1u);
  EXPECT_EQ(engine.messages[0], "*** line #12 [DASH]: unknown name");
  std::string longName;
  longName.append(2000, 'x');
  drawer.Message("*** symbol #1 [%s]: unknown name", longName.c_str());
  ASSERT_EQ(engine.messages.size(), 2u);
  EXPECT_EQ(engine.messages[1].size(), 1023u);
  engine.warn = 0;
  EXPECT_EQ(drawer.Message("*** line #%d: no color", 3), 0);
  EXPECT_EQ(engine.messages.size(), 2u);
}

// An offset of 3 in the second direction draws a line from the node at (10, 10) to (10, 13); a
// feature without an offset draws nothing. The background is transparent during the stroke,
// because GDI would otherwise fill the gaps of a dotted pen with the background colour.
TEST_F(EngineTest, OffsetLeaderRunsDottedFromAnchorToOffset) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  kwtest::gdi::RecordingDC recording(40, 40);
  auto build = builder();
  const std::int32_t node = build.node(10, 10);
  const std::int32_t plain = build.pointFeature(output::kClassSymbol, node);
  const std::int32_t offset = build.pointFeature(output::kClassSymbol, node);
  build.setDouble(offset, output::kAttrOffset2, 3);
  const gdi::COLORREF red = gdi::RGB(255, 0, 0);
  drawer.DrawOffsetLeader(recording.dc(), m_chart, featureAt(plain), red);
  EXPECT_TRUE(recording.primitives().empty());
  drawer.DrawOffsetLeader(recording.dc(), m_chart, featureAt(offset), red);
  const auto lines = recording.named("LineTo");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points, (std::vector<gdi::POINT>{{10, 10}, {10, 13}}));
  EXPECT_EQ(lines[0].pen.lopnStyle, static_cast<gdi::UINT>(gdi::PS_DOT));
  EXPECT_EQ(lines[0].pen.lopnColor, red);
  EXPECT_EQ(lines[0].backgroundMode, gdi::TRANSPARENT);
  EXPECT_EQ(gdi::GetBkMode(recording.dc()), gdi::OPAQUE) << "the background mode is restored";
}

}  // namespace
