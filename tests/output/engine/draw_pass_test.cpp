/*
 * Runs whole drawing passes and checks which features reach a drawer, in what order and with which
 * settings. A pass is PrepareDrawList followed by DrawChart on the same context; the PassEngine
 * writes one log line for each feature handed to a drawer, and the tests compare those lines or
 * the rows taken from them. In WYSIWYG mode scale limits and position do not hold a feature back,
 * while with wysiwyg set to 0 the scale bands and the widened window decide. Messages about failed
 * features are collected separately from the log.
 */
#include <gtest/gtest.h>

#include <string>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "support/geodesy/projection_ops.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

using output::test::EngineTest;
using output::test::PassEngine;

// Holds a 200 by 100 recording surface and a context that points at the fixture's own device and
// projection, so a test can change either between passes.
class DrawPassTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Starting from a copy of the chart's projection makes the two projection codes equal, which
    // the extent test needs. A test can then alter the copy without touching the chart.
    m_viewProjection = *m_chart->projection;
    m_device.dc = m_recording.dc();
    m_context.device = &m_device;
    m_context.viewProjection = &m_viewProjection;
    m_chartScale = Geod_GetScale(*m_chart->projection);
  }
  void TearDown() override {
    // Detaches the graph library that a test may have attached to the chart, before the fixture's
    // own teardown runs.
    SetChartOutputObject(m_chart, nullptr);
    EngineTest::TearDown();
  }

  std::int32_t point(int objectClass, std::int32_t x, std::int32_t y) {
    auto build = builder();
    return build.pointFeature(static_cast<std::uint16_t>(objectClass), build.node(x, y));
  }
  std::int32_t line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    auto build = builder();
    const std::int32_t edge = build.edge(build.node(x1, y1), build.node(x2, y2));
    return build.lineFeature(output::kClassLineObject, build.line({edge}));
  }
  // Rows drawn in the last pass.
  std::vector<std::int32_t> drawn(const PassEngine& engine) {
    // A log line starts with the drawer's name and the row, as in "symbol 12 -1 1 0". The number
    // is read from behind the first space, and std::stoi stops at the next one, giving 12.
    std::vector<std::int32_t> rows;
    for (const std::string& entry : engine.log) rows.push_back(std::stoi(entry.substr(entry.find(' ') + 1)));
    return rows;
  }
  std::vector<std::int32_t> pass(PassEngine& engine) {
    // Only the log is cleared; messages add up over several passes, which the tests of message
    // counts have to allow for.
    engine.log.clear();
    engine.PrepareDrawList(&m_context, 2000);
    engine.DrawChart(&m_context);
    return drawn(engine);
  }

  kwtest::gdi::RecordingDC m_recording{200, 100};
  GeodProjection m_viewProjection;
  DrawDevice m_device;
  DrawContext m_context;
  double m_chartScale = 0;
};

// The priorities of -1 give the image the key (-5 + 4) * 10 + 1 = -9 and the external object -8,
// so both come before the symbol and the sounding, which have no priority. In a log line the
// numbers after the row are the highlight value, the drawer's visibility test and its label mode.
// The image keeps -1 although it is the highlighted row.
TEST_F(DrawPassTest, WysiwygDrawsEveryLiveFeatureByItsClass) {
  const std::int32_t symbol = point(output::kClassSymbol, 10, 10);
  const std::int32_t image = point(output::kClassImage, 20, 10);
  const std::int32_t ext = point(output::kClassExternalObject, 30, 10);
  const std::int32_t sounding = point(output::kClassSounding, 5000, 5000);  // far outside: no extent test
  const std::int32_t gone = point(output::kClassTextObject, 40, 10);
  auto build = builder();
  build.setInt(symbol, output::kAttrMinimumDisplayScale, 10);  // would hide it at any view scale
  build.setInt(image, output::kAttrPriority, -1);
  build.setInt(ext, output::kAttrPriority, -1);
  PassEngine engine(m_chart);
  engine.viewScale = 1e6;
  engine.highlightedRow = image;
  engine.PrepareDrawList(&m_context, 2000);
  // Deleting after PrepareDrawList leaves a stale entry in the list, so DrawChart itself has to
  // pass over it. The entry pushed next, beyond the end of the table, has to be skipped as well,
  // without a message.
  ASSERT_EQ(ch_DeleteFeature(m_chart, gone), 0);
  engine.pushEntry(ch_FeatureCount(m_chart->featureTable) + 1000);  // beyond the table
  engine.DrawChart(&m_context);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"image " + std::to_string(image) + " -1 1 0",
                                                  "extobj " + std::to_string(ext) + " -1 1 0",
                                                  "symbol " + std::to_string(symbol) + " -1 1 0",
                                                  "sounding " + std::to_string(sounding) + " -1 1 0"}));
  EXPECT_TRUE(engine.messages.empty());
}

// The highlighted row is drawn with the value 291 in place of -1, and the refused row never
// reaches a drawer.
TEST_F(DrawPassTest, HighlightAndAcceptanceComeFromTheEngine) {
  const std::int32_t first = point(output::kClassSymbol, 10, 10);
  const std::int32_t refused = point(output::kClassSymbol, 20, 10);
  PassEngine engine(m_chart);
  engine.highlightedRow = first;
  engine.refusedRow = refused;
  pass(engine);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"symbol " + std::to_string(first) + " 291 1 0"}));
}

TEST_F(DrawPassTest, ScaleBandsDecideOutsideWysiwyg) {
  // The bounds of a level band come from the graph library, so it has to be attached to the chart
  // for this test.
  SetChartOutputObject(m_chart, graphLibrary());
  const double scale9 = GraphDict_GetLevelScale(graphLibrary(), 9);
  ASSERT_GT(scale9, 0);
  const std::int32_t below = point(output::kClassSymbol, 10, 10);    // 133 = 50000
  const std::int32_t above = point(output::kClassSymbol, 11, 10);    // 132 = 10000
  const std::int32_t percent = point(output::kClassSymbol, 12, 10);  // 133 = -200
  const std::int32_t levelled = point(output::kClassSymbol, 13, 10); // level 4 of (4, 9), 133 = 3 × scale(9)
  const std::int32_t other = point(output::kClassSymbol, 14, 10);    // level 9
  auto build = builder();
  build.setInt(below, output::kAttrMinimumDisplayScale, 50000);
  build.setInt(above, output::kAttrMaximumDisplayScale, 10000);
  build.setInt(percent, output::kAttrMinimumDisplayScale, -200);
  build.setInt(levelled, output::kAttrLevelBits, 4);
  build.setInt(levelled, output::kAttrMinimumDisplayScale, static_cast<std::int32_t>(3 * scale9));
  // This feature puts level 9 in the list next to 4; without it level 4 would have no upper
  // neighbour and so no bound at scale(9).
  build.setInt(other, output::kAttrLevelBits, 9);
  PassEngine engine(m_chart);
  engine.wysiwyg = 0;
  // Each call runs a full pass at the given view scale and reports whether the row was drawn, so
  // the cases do not depend on one another.
  const auto drawnAt = [&](double viewScale, std::int32_t row) {
    engine.viewScale = viewScale;
    const std::vector<std::int32_t> rows = pass(engine);
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  // The minimum display scale is inclusive: 50000 still draws and 50001 does not. The maximum is
  // exclusive: 10000 does not draw and 10001 does. A negative value is a percentage of the chart's
  // own scale, so -200 sets the limit at twice that scale. The levelled feature must meet both its
  // band and its own limit, so it draws above scale(9) and up to 3 * scale(9).
  const struct {
    std::int32_t row;
    double viewScale;
    bool drawn;
  } cases[] = {
      {below, 50001, false},
      {below, 50000, true},
      {above, 10000, false},
      {above, 10001, true},
      {percent, 2 * m_chartScale, true},
      {percent, 2 * m_chartScale + 1, false},
      {levelled, 3 * scale9, true},
      {levelled, 3 * scale9 + 1, false},
      {levelled, scale9, false},  // the band's upper bound still holds
      {levelled, scale9 + 1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(drawnAt(c.viewScale, c.row), c.drawn) << c.row << " at " << c.viewScale;
  // Features passed by the engine skip the drawer's own rectangle test.
  engine.viewScale = 10001;
  pass(engine);
  ASSERT_FALSE(engine.log.empty());
  // The last two numbers are the visibility test and the label mode, both 0 here; in WYSIWYG the
  // visibility test is 1.
  EXPECT_EQ(engine.log.front().substr(engine.log.front().size() - 4), " 0 0");
}

// Reaching the border counts as inside, so the line starting at x = 250 and the point at (250,
// 150) are drawn, while a start at x = 251 is one unit too far. Lines come before points because
// their geometry rank is lower.
TEST_F(DrawPassTest, ExtentTestWidensTheWindowByFifty) {
  // The window is the visible rectangle (0, 0)-(200, 100) widened to (-50, -50)-(250, 150).
  const std::int32_t touching = line(250, 10, 300, 20);
  const std::int32_t outside = line(251, 10, 300, 20);
  const std::int32_t inside = point(output::kClassSymbol, 250, 150);
  const std::int32_t far = point(output::kClassSymbol, 251, 150);
  auto build = builder();
  const std::int32_t edgeFeature =
      build.feature(output::kClassLineObject, chMakeRef(build.edge(build.node(0, 0), build.node(5, 5)), kChKindEdge));
  PassEngine engine(m_chart);
  engine.wysiwyg = 0;
  engine.viewScale = m_chartScale;
  const std::vector<std::int32_t> tested = pass(engine);
  EXPECT_EQ(tested, (std::vector<std::int32_t>{touching, inside}));

  // Another projection code: no extent test, but edge geometry never draws.
  m_viewProjection.code += 1;
  const std::vector<std::int32_t> untested = pass(engine);
  EXPECT_EQ(untested, (std::vector<std::int32_t>{touching, outside, inside, far}));
  // Restoring the code first means that only the failing transform can be what switches the extent
  // test off in the next pass.
  m_viewProjection.code -= 1;
  engine.failMapping = true;  // the view-to-chart transform fails: untested as well
  EXPECT_EQ(pass(engine).size(), 4u);
  (void)edgeFeature;
}

// The faulting row is still in the log, since it is written before the exception, and the row
// after it is drawn too. The message shows the row plus one, uses the drawer's name in brackets,
// and is cut to 1023 characters when that name is 3000 long. With warn at 0 the fault passes
// without a message.
TEST_F(DrawPassTest, AFaultingFeatureIsLoggedAndThePassGoesOn) {
  const std::int32_t first = point(output::kClassSymbol, 10, 10);
  const std::int32_t faulting = point(output::kClassSymbol, 20, 10);
  const std::int32_t last = point(output::kClassSymbol, 30, 10);
  PassEngine engine(m_chart);
  engine.throwingRows = {faulting};
  EXPECT_EQ(pass(engine), (std::vector<std::int32_t>{first, faulting, last}));
  ASSERT_EQ(engine.messages.size(), 1u);
  EXPECT_EQ(engine.messages[0],
            "*** Symbol (point object) #" + std::to_string(faulting + 1) + " [pass]: drawing exception");
  engine.drawerName.assign(3000, 'n');
  pass(engine);
  ASSERT_EQ(engine.messages.size(), 2u);
  EXPECT_EQ(engine.messages[1].size(), 1023u);
  engine.warn = 0;
  pass(engine);
  EXPECT_EQ(engine.messages.size(), 2u);
}

// Calls DrawFeature directly, because the draw list would already have left this class out. The 0
// shows that the class is turned down at this step too.
TEST_F(DrawPassTest, UndrawnClassesDrawNothing) {
  const std::int32_t row = point(output::kClassFirstUndrawn, 10, 10);
  PassEngine engine(m_chart);
  const std::unique_ptr<output::PCDrawer> drawer(engine.CreateDrawer());
  EXPECT_EQ(engine.DrawFeature(&m_context, m_chart, featureAt(row), -1, drawer.get()), 0);
  EXPECT_TRUE(engine.log.empty());
}

TEST_F(EngineTest, RoadMapChartsDrawWithTheLabelModeOn) {
  _chart_* roads = workChart(export_kit::kCityPlanId, "labels");
  ASSERT_NE(roads, nullptr);
  // The symbol class belongs to the paper-chart dictionary, and without one the draw list would
  // stay empty and nothing would be logged.
  ASSERT_GE(ch_AddChartDictionary(roads->featureTable, paperChart()), 0);
  export_kit::ChartBuilder build(roads, paperChart());
  build.pointFeature(output::kClassSymbol, build.node(10, 10));
  PassEngine engine(roads);
  DrawDevice device;
  DrawContext context;
  context.device = &device;
  engine.PrepareDrawList(&context, 2000);
  engine.DrawChart(&context);
  ASSERT_EQ(engine.log.size(), 1u);
  // The last character of a log line is the label mode: 2 on this chart, against 0 in the passes
  // over the paper chart.
  EXPECT_EQ(engine.log[0].back(), '2') << engine.log[0];
}

}  // namespace
