// Hit tests of lines, bearing lines and sectors: the drawn geometry against
// a device rectangle, touching in mode 0 and inside in the other modes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "output/core/pc_codes.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::PointD;
using output::StringBorders;
using output::test::LibraryEngineTest;
using output::test::ScriptedEngine;

using HitRect = std::array<std::int32_t, 4>;

// A drawer whose styled line (the character parts' measurement) notes the
// phase it is given and hands back one border: the box of the points.
class PhaseNotingDrawer : public output::PCDrawer {
 public:
  using output::PCDrawer::PCDrawer;
  // Handing the points back as the border keeps fonts out of the expected values: a line from (0,
  // 50) to (100, 50) answers with a box of x 0 to 100 at y 50. The override stores each phase in
  // call order, so a test can also see how many parts were asked.
  int DrawStyledLine(gdi::HDC, _chart_*, ChFeature*, int count, const PointD* points, int, double phase, double,
                     StringBorders* borders) override {
    phases.push_back(phase);
    if (borders) borders->push_back(output::StringBorder{std::vector<PointD>(points, points + count)});
    return 1;
  }
  std::vector<double> phases;
};

class LineHitTest : public LibraryEngineTest {
 protected:
  // The feature only supplies the style. Its node at (0, 0) plays no part, because hitPolyline
  // passes the points separately.
  std::int32_t styledPoint(const std::string& style) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(output::kClassLineObject, build.node(0, 0));
    // An empty style leaves the attribute off altogether, which is the plain line case.
    if (!style.empty()) build.setText(row, output::kAttrDrawingStyle, style);
    return row;
  }
  int hitPolyline(output::PCDrawer& drawer, std::int32_t row, const std::vector<PointD>& points, const HitRect& rect,
                  int mode) {
    return drawer.HitTestPolyline(m_sheet.dc(), m_chart, featureAt(row), static_cast<int>(points.size()),
                                  points.data(), 0, 4, rect.data(), mode);
  }
  // A missing value leaves its attribute unset, so a missing angle can be told from an angle of 0.
  // The centre (100, 50) fixes the rectangles of the callers: with radius 40 the arc's top is
  // (100, 10), its right end (140, 50) and its left end (60, 50).
  std::int32_t arcFeature(int objectClass, std::optional<double> radius, std::optional<double> start,
                          std::optional<double> end) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(static_cast<std::uint16_t>(objectClass), build.node(100, 50));
    if (radius) build.setDouble(row, output::kAttrRadiusOfBearingLineOrSector, *radius);
    if (start) build.setDouble(row, output::kAttrStartAngle, *start);
    if (end) build.setDouble(row, output::kAttrEndAngle, *end);
    return row;
  }

  // The sheet is twice as wide as the line below, so rectangles from x 150 on are on the sheet but
  // clear of the line.
  kwtest::gdi::RecordingDC m_sheet{200, 100};
  const std::vector<PointD> m_across{{0, 50}, {100, 50}};
};

// Both boxes are closed: {0, 0, 10, 10} shares just the corner (10, 10) and still overlaps, while
// a left edge at 21 against a right edge at 20 misses.
TEST(BoxesOverlapTest, EdgesCountAndMissingBoxesNever) {
  const double box[4] = {10, 10, 20, 20};
  struct Case {
    HitRect rect;
    int expected;
  } cases[] = {{{0, 0, 10, 10}, 1}, {{20, 20, 30, 30}, 1}, {{12, 12, 13, 13}, 1}, {{0, 0, 50, 50}, 1},
               {{21, 0, 30, 30}, 0}, {{0, 0, 9, 30}, 0},   {{0, 21, 30, 30}, 0}, {{0, 0, 30, 9}, 0}};
  for (const Case& c : cases) EXPECT_EQ(output::BoxesOverlap(box, c.rect.data()), c.expected) << c.rect[0];
  const HitRect any{0, 0, 50, 50};
  EXPECT_EQ(output::BoxesOverlap(nullptr, any.data()), 0);
  EXPECT_EQ(output::BoxesOverlap(box, nullptr), 0);
}

TEST_F(LineHitTest, PlainLinesTouchOrLieInside) {
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  const std::int32_t row = styledPoint("");
  // In mode 0 crossing is enough: the line at y 50 passes through 40 to 60 with its ends at x 0
  // and 100 outside. A top edge at 51 already misses it.
  struct Case {
    HitRect rect;
    int mode, expected;
  } cases[] = {
      {{40, 40, 60, 60}, 0, 1},    // crossed without a vertex inside
      {{40, 40, 60, 60}, 1, 0},
      {{0, 40, 100, 60}, 1, 1},    // edges included
      {{40, 51, 60, 60}, 0, 0},
      {{-5, 0, 105, 100}, 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hitPolyline(drawer, row, m_across, c.rect, c.mode), c.expected)
        << c.rect[0] << "," << c.rect[1] << " mode " << c.mode;
  }
  // The rectangle hit in the first case now answers 0. This stays last because the dictionary
  // remains detached for the rest of the test.
  SetChartOutputObject(m_chart, nullptr);
  EXPECT_EQ(hitPolyline(drawer, row, m_across, {40, 40, 60, 60}, 0), 0) << "no graphic dictionary";
}

TEST_F(LineHitTest, DashPartsAnswerAtTheFirstHitOrTheFirstMiss) {
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  // The main part on the line and a second part 20 units beside it.
  const std::int32_t row = styledPoint("##w20 r000000#w20 y20 rFF0000");
  // Twenty units beside y 50 is y 30 or y 70, and each outer rectangle brackets one of the two.
  const HitRect onLine{40, 45, 60, 55}, above{40, 25, 60, 35}, below{40, 65, 60, 75};
  EXPECT_EQ(hitPolyline(drawer, row, m_across, onLine, 0), 1);
  // The sum demands exactly one hit without fixing the side on which the part is drawn.
  EXPECT_EQ(hitPolyline(drawer, row, m_across, above, 0) + hitPolyline(drawer, row, m_across, below, 0), 1)
      << "the side part hits on one side only";
  // Inside needs both parts: y 40 to 60 holds the main part but neither y 30 nor y 70. The next
  // rectangle, y 0 to 100, holds either.
  EXPECT_EQ(hitPolyline(drawer, row, m_across, {-10, 40, 110, 60}, 1), 0) << "the side part lies outside";
  EXPECT_EQ(hitPolyline(drawer, row, m_across, {-10, 0, 110, 100}, 1), 1);
  EXPECT_EQ(hitPolyline(drawer, row, m_across, {150, 0, 190, 100}, 0), 0);
}

TEST_F(LineHitTest, CharacterPartsAnswerThroughTheirBorders) {
  ScriptedEngine engine(m_chart);
  PhaseNotingDrawer drawer(&engine);
  const std::int32_t row = styledPoint("#fLiberation%Sans:6 s62 dx250 r800080");
  EXPECT_EQ(hitPolyline(drawer, row, m_across, {40, 45, 60, 55}, 0), 1);
  EXPECT_EQ(hitPolyline(drawer, row, m_across, {150, 45, 160, 55}, 0), 0);
  // The rectangle equals the border's box, so touching edges still count as inside; moving the
  // left edge to 1 cuts the box and gives 0.
  EXPECT_EQ(hitPolyline(drawer, row, m_across, {0, 50, 100, 50}, 1), 1) << "the borders' union inside";
  EXPECT_EQ(hitPolyline(drawer, row, m_across, {1, 50, 100, 50}, 1), 0);
  EXPECT_EQ(drawer.minSize, 4) << "the smallest size of the measurement stays";

  // Measured for real: the characters' borders lie about the line.
  output::PCDrawer measuring(&engine);
  // Real extents depend on the font, so only generous rectangles are used here.
  EXPECT_EQ(hitPolyline(measuring, row, m_across, {0, 0, 200, 100}, 0), 1);
  EXPECT_EQ(hitPolyline(measuring, row, m_across, {150, 0, 200, 100}, 0), 0);
}

TEST_F(LineHitTest, LinesStopAtTheFirstHittingPartAndPassThePhaseBefore) {
  auto build = builder();
  const std::int32_t a = build.edge(build.node(0, 10), build.node(30, 10));
  const std::int32_t b = build.edge(build.node(50, 10), build.node(80, 10));
  const std::int32_t row = build.lineFeature(output::kClassLineObject, build.line({a, b}));
  build.setText(row, output::kAttrDrawingStyle, "#fLiberation%Sans:6 s62 dx250 r800080");
  ScriptedEngine engine(m_chart);
  PhaseNotingDrawer drawer(&engine);
  // The parts cover x 0 to 30 and x 50 to 80, and the third rectangle sits in the gap between
  // them.
  const HitRect first{0, 0, 10, 20}, second{60, 0, 70, 20}, neither{35, 0, 45, 20};
  EXPECT_EQ(drawer.HitTestLine(m_sheet.dc(), m_chart, featureAt(row), 4, first.data(), 0), 1);
  EXPECT_EQ(drawer.phases, (std::vector<double>{0}));
  drawer.phases.clear();
  EXPECT_EQ(drawer.HitTestLine(m_sheet.dc(), m_chart, featureAt(row), 4, second.data(), 0), 1);
  // The second part gets the start phase 0 less the first part's length of 30. The gap of 20
  // between the parts is not counted.
  EXPECT_EQ(drawer.phases, (std::vector<double>{0, -30}));
  drawer.phases.clear();
  EXPECT_EQ(drawer.HitTestLine(m_sheet.dc(), m_chart, featureAt(row), 4, neither.data(), 0), 0);
  EXPECT_EQ(drawer.phases.size(), 2u);

  // The point (5, 10) lies within the first rectangle, so the 0 comes from the kind of geometry
  // and not from its position.
  const std::int32_t point = build.pointFeature(output::kClassLineObject, build.node(5, 10));
  EXPECT_EQ(drawer.HitTestLine(m_sheet.dc(), m_chart, featureAt(point), 4, first.data(), 0), 0) << "lines only";
}

TEST_F(LineHitTest, SectorsAndBearingLinesAsDrawn) {
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  // In mode 0 the huge rectangle would touch anything drawn, so a 0 with it means that the feature
  // has no drawable shape.
  const HitRect top{95, 5, 105, 15}, right{135, 45, 145, 55}, everywhere{-1000, -1000, 1000, 1000};
  struct Case {
    const char* what;
    std::optional<double> radius, start, end;
    HitRect rect;
    int expected;
  } sectors[] = {
      {"both angles missing: the full circle", 40, std::nullopt, std::nullopt, right, 1},
      {"the full circle reaches its box", 40, std::nullopt, std::nullopt, {60, 10, 140, 90}, 1},
      {"only the end missing", 40, 10, std::nullopt, everywhere, 0},
      {"only the start missing", 40, std::nullopt, 10, everywhere, 0},
      {"no radius", std::nullopt, 0, 90, everywhere, 0},
      {"the quarter from up to the right", 40, 0, 90, right, 1},
      {"the quarter misses the left", 40, 0, 90, {55, 45, 65, 55}, 0},
      {"an end before the start turns on", 40, 300, 10, top, 1},
  };
  for (const Case& c : sectors) {
    SCOPED_TRACE(c.what);
    const std::int32_t row = arcFeature(output::kClassSector, c.radius, c.start, c.end);
    EXPECT_EQ(drawer.HitTestSector(m_sheet.dc(), m_chart, featureAt(row), 4, c.rect.data(), 0), c.expected);
  }
  const std::int32_t bline = arcFeature(output::kClassBearingLine, 40, std::nullopt, std::nullopt);
  EXPECT_EQ(drawer.HitTestBline(m_sheet.dc(), m_chart, featureAt(bline), 4, top.data(), 0), 1) << "straight up";
  EXPECT_EQ(drawer.HitTestBline(m_sheet.dc(), m_chart, featureAt(bline), 4, right.data(), 0), 0);
  const std::int32_t noRadius = arcFeature(output::kClassBearingLine, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(drawer.HitTestBline(m_sheet.dc(), m_chart, featureAt(noRadius), 4, everywhere.data(), 0), 0);
  // This includes the features above that lack a radius or one of their angles.
  EXPECT_TRUE(engine.messages.empty()) << "hit tests log nothing";
}

}  // namespace
