/*
 * Checks how PCDrawer turns lines, line features, sectors and bearing lines into strokes. A test
 * builds a small feature, calls a drawing method on a recording device context and reads back
 * pens, points and log messages. LineProbe steps in between feature geometry and styling, so what
 * arrives at the styled line can be checked apart from how it is stroked, and ProcedureEngine
 * scripts the answers of user procedures. The symbol library is opened for each test but takes
 * effect on the chart only after useLibrary. Two tests compare the finished picture with a golden
 * image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "output/core/pc_codes.h"
#include "output/geometry/complex_line.h"
#include "platform/gdi/objects.h"
#include "tests/common/test_paths.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::PointD;
using output::StringBorders;
using output::test::EngineTest;
using output::test::ScriptedEngine;

// An engine whose user procedures answer as the test says.
class ProcedureEngine : public ScriptedEngine {
 public:
  using ScriptedEngine::ScriptedEngine;
  // Notes the procedure's name before anything else, so suppressed drawings are recorded too. The
  // style text is overwritten only if the caller passed a buffer and the test set a replacement;
  // at most 1024 bytes with the terminator are written, so a caller's buffer must hold that many.
  int CallUserDraw(gdi::HDC, _chart_*, std::int32_t, int, PCDrawer*, const char* procedure, char* text) override {
    procedures.emplace_back(procedure);
    if (text && !replacement.empty()) std::snprintf(text, 1024, "%s", replacement.c_str());
    return answer;
  }
  // Read from a plain field, so one test can switch the rendering kind between two draws of the
  // same feature.
  int IsRasterRendering() override { return raster; }
  std::vector<std::string> procedures;
  std::string replacement;
  int answer = 1;
  int raster = 0;
};

// Arguments of one intercepted DrawStyledLine call. The points are copied, because the caller's
// array need not outlive the call.
struct StyledCall {
  std::vector<PointD> points;
  double phase, length;
};

// Arguments of one intercepted text run: characters counts UTF-16 units, while points counts the
// vertices of the line the text follows.
struct PlacedRun {
  std::size_t characters;
  int points;
  double start, end;
  int first;
};

// A drawer that can stand in for the styled line (to see what the parts and
// arcs hand to it) and that notes character runs instead of laying them out.
class LineProbe : public PCDrawer {
 public:
  using PCDrawer::PCDrawer;
  // Works as a switch: with capturing off, every argument goes on to the real method, so the style
  // is parsed and its parts reach the overrides below. With capturing on, nothing is drawn and the
  // answer is 1, the non-zero result that stands for a drawn line.
  int DrawStyledLine(gdi::HDC dc, _chart_* chart, ChFeature* feature, int count, const PointD* points, int highlight,
                     double phase, double partLength, StringBorders* borders) override {
    if (!captureStyled)
      return PCDrawer::DrawStyledLine(dc, chart, feature, count, points, highlight, phase, partLength, borders);
    styled.push_back(StyledCall{std::vector<PointD>(points, points + count), phase, partLength});
    return 1;
  }
  // Keeps the size of the run instead of the text, since the view may point into a buffer of the
  // caller.
  void PlaceTextAlongLine(gdi::HDC, const gdi::COLORREF*, std::u16string_view text, const double*, const double*,
                          int count, const PointD*, const char*, double, double start, double end, int first, int,
                          double, double, const std::uint8_t*, double, double, StringBorders*) override {
    placed.push_back(PlacedRun{text.size(), count, start, end, first});
  }
  // Off by default, so a test of whole styles gets the real DrawStyledLine; tests of parts and
  // arcs must set it before drawing.
  bool captureStyled = false;
  std::vector<StyledCall> styled;
  std::vector<PlacedRun> placed;
};

// Holds the library and the recording surface. The library is opened here but not attached,
// because some tests need a chart that has no class styles to fall back on.
class StyledLineTest : public EngineTest {
 protected:
  // The base fixture goes first, as it sets up what the tests build on. The ASSERT ends SetUp at
  // once if the library cannot be opened, which keeps the test body from running with a null
  // library.
  void SetUp() override {
    EngineTest::SetUp();
    m_library = openTestLibrary();
    ASSERT_NE(m_library, nullptr);
  }
  // The chart lets go of the library before it is closed, so it is not left with a dangling
  // pointer, and the base teardown comes last because the chart is still needed for that step.
  void TearDown() override {
    SetChartOutputObject(m_chart, nullptr);
    GraphDict_Close(m_library);
    EngineTest::TearDown();
  }
  void useLibrary() { SetChartOutputObject(m_chart, m_library); }

  // A line feature over edges through the points (one edge per pair).
  std::int32_t lineFeature(const std::vector<_xy_>& points) {
    auto build = builder();
    std::vector<std::int32_t> edges;
    // Needs at least one point, as the first is read without a check. Three points give two edges
    // that share the middle node, because each edge starts at the node where the previous one
    // ended.
    std::int32_t previous = build.node(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) {
      const std::int32_t next = build.node(points[i].x, points[i].y);
      edges.push_back(build.edge(previous, next));
      previous = next;
    }
    return build.lineFeature(output::kClassLineObject, build.line(edges));
  }
  // Strokes the given points directly, so the geometry under test is the argument, while the row
  // supplies the feature with its style, colour and width. The defaults mean no highlight, no
  // phase, no part length and no border collector.
  int drawStyled(PCDrawer& drawer, std::int32_t row, const std::vector<PointD>& points, int highlight = -1,
                 double phase = 0, double length = 0, StringBorders* borders = nullptr) {
    return drawer.DrawStyledLine(m_recording.dc(), m_chart, featureAt(row), static_cast<int>(points.size()),
                                 points.data(), highlight, phase, length, borders);
  }
  std::vector<kwtest::gdi::RecordedPrimitive> polylines() { return m_recording.named("Polyline"); }

  GraphDict_t* m_library = nullptr;
  kwtest::gdi::RecordingDC m_recording{200, 100};
  // A level line of 100 units starting at x 0, so positions along a dash pattern can be read
  // straight off as x coordinates.
  const std::vector<PointD> m_across{{0, 50}, {100, 50}};
};

// Walks through widths and flags to find where a stroke stops being one system pen stroke. Flag
// 0x01 shows the width rule: at width 1 it changes nothing, at width 2 the line is no longer
// plain.
TEST_F(StyledLineTest, PolylinesUseSystemPensWhenSolidAndSimple) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const gdi::COLORREF blue = gdi::RGB(0, 0, 255);
  const double solid[] = {output::kSolidDash};
  // The pen type and width are compared only in plain cases, so the others carry zeros. A width of
  // 3.2 ends up as a pen of 3.
  const struct {
    double width;
    int flags;
    bool plain;
    std::uint32_t penType;
    int penWidth;
  } cases[] = {
      {1, 0, true, gdi::PS_COSMETIC, 1},
      {3.2, 0, true, gdi::PS_GEOMETRIC, 3},
      {1, 0x01, true, gdi::PS_COSMETIC, 1},  // outline flag below width 1.5
      {2, 0x01, false, 0, 0},
      {2, 0x02, false, 0, 0},
      {2, 0x04, false, 0, 0},
      {2, 0x10, false, 0, 0},
      {2, 0x20, false, 0, 0},
  };
  for (const auto& c : cases) {
    // The recording is emptied for each case; otherwise primitives of the case before would be
    // counted again.
    m_recording.clear();
    drawer.DrawPolyline(m_recording.dc(), &blue, c.width, 2, m_across.data(), 1, solid, c.flags);
    const auto lines = polylines();
    if (!c.plain) {
      // Other ways of stroking may still use a thin or cosmetic pen, so the check rules out just
      // one result: a first polyline drawn with a geometric pen wider than 1. The next check makes
      // sure that something was drawn at all.
      EXPECT_TRUE(lines.empty() || (lines[0].pen.lopnStyle & gdi::PS_TYPE_MASK) != gdi::PS_GEOMETRIC ||
                  lines[0].pen.lopnWidth.x <= 1)
          << c.width << " " << c.flags;
      EXPECT_FALSE(m_recording.primitives().empty());
      continue;
    }
    // An ASSERT, because the checks that follow index the first polyline and would read past an
    // empty list.
    ASSERT_EQ(lines.size(), 1u) << c.width;
    EXPECT_EQ(lines[0].pen.lopnStyle & gdi::PS_TYPE_MASK, c.penType);
    EXPECT_EQ(lines[0].pen.lopnWidth.x, c.penWidth);
    EXPECT_EQ(lines[0].pen.lopnColor, blue);
    if (c.penType == gdi::PS_GEOMETRIC) {
      EXPECT_EQ(lines[0].pen.lopnStyle & gdi::PS_JOIN_MASK, gdi::PS_JOIN_BEVEL);
      EXPECT_EQ(lines[0].pen.lopnStyle & gdi::PS_ENDCAP_MASK, gdi::PS_ENDCAP_FLAT);
    }
  }
  // Long polylines are drawn whole.
  std::vector<PointD> many;
  // The remainders keep the points between 0 and 199 across and 0 and 99 down, inside the 200 by
  // 100 surface, however many there are.
  for (int i = 0; i < 20000; ++i) many.push_back(PointD{double(i % 200), double(i % 100)});
  m_recording.clear();
  drawer.DrawPolyline(m_recording.dc(), &blue, 1, static_cast<int>(many.size()), many.data(), 1, solid, 0);
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].points.size(), 20000u);
}

TEST_F(StyledLineTest, DashListsAreScaledToTheDeviceFirst) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const gdi::COLORREF blue = gdi::RGB(0, 0, 255);
  // Each dash is recorded as its own polyline. Ten on and ten off repeat every 20 units, so 100
  // units hold five dashes: 0-10, 20-30, 40-50, 60-70 and 80-90.
  const double dashes[] = {10, 10};
  drawer.DrawPolyline(m_recording.dc(), &blue, 1, 2, m_across.data(), 2, dashes, 0);
  const std::size_t unscaled = polylines().size();
  m_recording.clear();
  // Doubles the pattern but not the points: the period becomes 40 and three dashes remain, 0-20,
  // 40-60 and 80-100.
  drawer.unitsPer001mm = 2;
  drawer.DrawPolyline(m_recording.dc(), &blue, 1, 2, m_across.data(), 2, dashes, 0);
  EXPECT_EQ(unscaled, 5u);
  EXPECT_EQ(polylines().size(), 3u) << "dashes of 20 on 100 units";
}

// Shows that edges that do not meet become separate parts, each with the phase at which the dash
// pattern has to continue. The phase is the negated length of the edges before it, hidden ones
// included.
TEST_F(StyledLineTest, LinePartsCarryThePhaseAcrossGapsAndHiddenEdges) {
  auto build = builder();
  const std::int32_t a = build.edge(build.node(0, 10), build.node(30, 10));
  // Begins at x 50 while the edge before ends at x 30, which leaves 20 units between them and
  // forces a second part.
  const std::int32_t gap = build.edge(build.node(50, 10), build.node(80, 10));
  const std::int32_t hiddenStart = build.edge(build.node(80, 10), build.node(90, 10));
  const std::int32_t line = build.line({a, gap});
  const std::int32_t feature = build.lineFeature(output::kClassLineObject, line);
  ScriptedEngine engine(m_chart);
  LineProbe drawer(&engine);
  drawer.captureStyled = true;
  drawer.DrawLineParts(m_recording.dc(), m_chart, featureAt(feature), -1, nullptr);
  ASSERT_EQ(drawer.styled.size(), 2u);
  EXPECT_EQ(drawer.styled[0].points, (std::vector<PointD>{{0, 10}, {30, 10}}));
  EXPECT_EQ(drawer.styled[0].phase, 0);
  EXPECT_EQ(drawer.styled[1].points, (std::vector<PointD>{{50, 10}, {80, 10}}));
  // The phase is -30 and not -50: the 30 units of the first edge count, the 20 units of empty
  // space do not.
  EXPECT_EQ(drawer.styled[1].phase, -30) << "the pattern goes on after the gap";
  EXPECT_EQ(drawer.styled[1].length, 30);

  // A hidden edge first: its length counts before the first part.
  const std::int32_t led = build.line({hiddenStart, gap});
  // The flag is set on the reference inside this one line, not on the edge, so other lines that
  // use the same edge stay as they were.
  m_chart->topology.tables->lines.records[led].refs[0] |= output::kPassedOverEdge;
  drawer.styled.clear();
  drawer.DrawLineParts(m_recording.dc(), m_chart, featureAt(build.lineFeature(output::kClassLineObject, led)), -1,
                       nullptr);
  ASSERT_EQ(drawer.styled.size(), 1u);
  // The hidden edge runs from 80 to 90, so its 10 units have passed through the pattern before the
  // visible part starts.
  EXPECT_EQ(drawer.styled[0].phase, -10);

  // Only hidden edges: nothing.
  const std::int32_t hidden = build.line({gap});
  m_chart->topology.tables->lines.records[hidden].refs[0] |= output::kPassedOverEdge;
  drawer.styled.clear();
  drawer.DrawLineParts(m_recording.dc(), m_chart, featureAt(build.lineFeature(output::kClassLineObject, hidden)), -1,
                       nullptr);
  EXPECT_TRUE(drawer.styled.empty());

  // Lines hidden by the show mode draw only with a colour given.
  struct NoLines : ScriptedEngine {
    using ScriptedEngine::ScriptedEngine;
    // Clears the bit of value 4 and leaves the rest of the mode set, so line features alone are
    // tested as hidden.
    int GetShowMode() override { return 255 & ~4; }
  } quiet(m_chart);
  LineProbe quietDrawer(&quiet);
  quietDrawer.captureStyled = true;
  quietDrawer.DrawLineParts(m_recording.dc(), m_chart, featureAt(feature), -1, nullptr);
  EXPECT_TRUE(quietDrawer.styled.empty());
  // The same feature and the same mode, but with a highlight colour: both parts come through
  // again.
  quietDrawer.DrawLineParts(m_recording.dc(), m_chart, featureAt(feature), 0xFF, nullptr);
  EXPECT_EQ(quietDrawer.styled.size(), 2u);
}

// The method answers whether the fitted line passes the rectangle test and also rewrites the
// points it is given, so each case checks both the return value and the new ends.
TEST_F(StyledLineTest, FitAndTestTrimsAlignsAndTestsAgainstTheRectangle) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  // A square of 20 units around (50, 50), exactly as wide as the centred pattern of 10 and 10.
  const std::int32_t rect[] = {40, 40, 60, 60};
  // With allInside set the whole fitted line must lie in the rectangle; without it, crossing is
  // enough. The line from 30 to 70 passes in the second way and fails in the first. Alignment 1
  // puts the pattern at the start, 2 in the middle and 3 at the end.
  const struct {
    std::vector<double> lengths;
    std::vector<PointD> points;
    double start, end;
    int alignment, allInside, passes;
    PointD first, last;
  } cases[] = {
      // Centred: 20 of 100 units leave 40 on each side.
      {{10, 10}, {{0, 50}, {100, 50}}, 0, 0, 2, 1, 1, {40, 50}, {60, 50}},
      {{10, 10}, {{0, 50}, {100, 50}}, 0, 0, 1, 1, 0, {0, 50}, {20, 50}},
      {{10, 10}, {{0, 50}, {100, 50}}, 0, 0, 3, 1, 0, {80, 50}, {100, 50}},
      // Across the rectangle without a vertex in it: the diagonals catch it.
      {{output::kSolidDash}, {{30, 50}, {70, 50}}, 0, 0, 0, 0, 1, {30, 50}, {70, 50}},
      {{output::kSolidDash}, {{30, 50}, {70, 50}}, 0, 0, 0, 1, 0, {30, 50}, {70, 50}},
      {{output::kSolidDash}, {{0, 0}, {30, 0}}, 0, 0, 0, 0, 0, {0, 0}, {30, 0}},
      // Offsets: a positive start trims, a negative end trims.
      {{output::kSolidDash}, {{0, 50}, {100, 50}}, 45, -45, 0, 1, 1, {45, 50}, {55, 50}},
  };
  for (const auto& c : cases) {
    // Working copies, as the method takes non-const pointers and moves the points in place while
    // the case table is const.
    std::vector<double> lengths = c.lengths;
    std::vector<PointD> points = c.points;
    EXPECT_EQ(drawer.FitAndTestPolyline(m_recording.dc(), static_cast<int>(lengths.size()), lengths.data(),
                                        static_cast<int>(points.size()), points.data(), c.start, c.end, c.alignment,
                                        rect, c.allInside),
              c.passes)
        << c.alignment << " " << c.start;
    EXPECT_EQ(points.front(), c.first);
    // The count is passed by value and the vector keeps its size, so the new end is read from
    // index 1; each case is a line of two points.
    EXPECT_EQ(points[1], c.last);
  }
  std::vector<PointD> shortLine{{0, 0}, {10, 0}};
  double solid = output::kSolidDash;
  EXPECT_EQ(drawer.FitAndTestPolyline(m_recording.dc(), 1, &solid, 2, shortLine.data(), 20, 0, 0, rect, 0), 0);
}

// Follows the choice of colour for a line without a style: the highlight first, then the feature's
// colour attribute, then red as the last resort. The steps share one feature, so their order
// matters.
TEST_F(StyledLineTest, PlainLinesTakeTheirColourOrReportWhyNot) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const std::int32_t row = lineFeature({{0, 50}, {100, 50}});
  // No style, no colour, no library to name a class style: red after a log line.
  EXPECT_NE(drawStyled(drawer, row, m_across), 0);
  ASSERT_EQ(engine.messages.size(), 1u);
  // Messages count features from 1 while rows count from 0, hence the added 1.
  EXPECT_EQ(engine.messages[0], "*** line #" + std::to_string(row + 1) + ": no color");
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].pen.lopnColor, gdi::RGB(255, 0, 0));

  // One line feed: the edit colour, hollow.
  m_recording.clear();
  builder().setText(row, output::kAttrColour, "\n");
  drawStyled(drawer, row, m_across);
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].pen.lopnColor, engine.GetEditColor());
  EXPECT_EQ(drawer.outlineMode, 1);

  // A colour that does not parse: logged, nothing drawn.
  m_recording.clear();
  // The line feed is removed first, so that the unknown name is the one colour text the feature
  // carries.
  ch_EditDeleteAttr(featureAt(row), output::kAttrColour, paperChart(), m_chart->featureTable);
  builder().setText(row, output::kAttrColour, "nowhere");
  EXPECT_EQ(drawStyled(drawer, row, m_across), 0);
  EXPECT_EQ(engine.messages.back(), "*** line #" + std::to_string(row + 1) + ": unknown color 'nowhere'");
  EXPECT_TRUE(m_recording.primitives().empty());

  // The highlight colour wins; with a border collector plain lines do nothing.
  drawStyled(drawer, row, m_across, 0x00AA00);
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].pen.lopnColor, 0x00AA00u);
  m_recording.clear();
  StringBorders borders;
  EXPECT_EQ(drawStyled(drawer, row, m_across, -1, 0, 0, &borders), 0);
  EXPECT_TRUE(m_recording.primitives().empty());
}

// Runs the lookup against the attached library: the class default when the feature names nothing,
// a log line for an unknown name, and the feature's width laid over the style's own.
TEST_F(StyledLineTest, StylesComeFromTheLibraryWithTheFeaturesWidthOnTheirMainParts) {
  useLibrary();
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const std::int32_t row = lineFeature({{0, 50}, {100, 50}});
  // The class default style when the feature names neither style nor colour.
  drawStyled(drawer, row, m_across);
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].pen.lopnColor, gdi::RGB(0, 160, 0));
  EXPECT_TRUE(engine.messages.empty());

  builder().setText(row, output::kAttrDrawingStyle, "no style");
  m_recording.clear();
  EXPECT_EQ(drawStyled(drawer, row, m_across), 0);
  EXPECT_EQ(engine.messages.back(), "*** line #" + std::to_string(row + 1) + " [no style]: unknown name");

  // Shows which parts take the feature's width of 3. Both parts of "twin" are drawn with 3, while
  // the first part of "twin_alias" stays at 5 and just the second one follows the feature.
  const struct {
    const char* style;
    std::vector<int> widths;  // pen widths of the parts drawn, in order
  } cases[] = {{"twin", {3, 3}}, {"twin_alias", {5, 3}}};
  for (const auto& c : cases) {
    // A new feature for each style, so no attribute is carried over from the case before.
    const std::int32_t styled = lineFeature({{0, 50}, {100, 50}});
    builder().setText(styled, output::kAttrDrawingStyle, c.style);
    builder().setDouble(styled, output::kAttrWidth, 3);
    m_recording.clear();
    drawStyled(drawer, styled, m_across);
    std::vector<int> widths;
    for (const auto& line : polylines()) widths.push_back(line.pen.lopnWidth.x);
    EXPECT_EQ(widths, c.widths) << c.style;
  }
}

// Both offsets move their end along the direction of the line, so the signs work in opposite ways:
// -5 lengthens the line at its start but shortens it at its end.
TEST_F(StyledLineTest, OffsetsExtendOrTrimTheStroke) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const gdi::COLORREF ink = 0;
  const double solid[] = {output::kSolidDash};
  const struct {
    double start, end;
    PointD first, last;
  } cases[] = {
      {-5, 0, {-5, 50}, {100, 50}},
      {5, 0, {5, 50}, {100, 50}},
      {0, -5, {0, 50}, {95, 50}},
      {0, 5, {0, 50}, {105, 50}},
  };
  for (const auto& c : cases) {
    m_recording.clear();
    drawer.StrokeDashedPolyline(m_recording.dc(), ink, 1, solid, 1, 2, m_across.data(), c.start, c.end, 0, 0, 0);
    ASSERT_EQ(polylines().size(), 1u);
    // Recorded points are whole device units, so the expected ends are converted to integers
    // before comparing.
    EXPECT_EQ(polylines()[0].points.front(), (gdi::POINT{int(c.first.x), int(c.first.y)}));
    EXPECT_EQ(polylines()[0].points.back(), (gdi::POINT{int(c.last.x), int(c.last.y)}));
  }
  // Placement mode 2 centres a pattern of 20 on 100 units: dashes from 40 to 50 only.
  const double pattern[] = {10, 10};
  m_recording.clear();
  // Mode 2 places the pattern once, from 40 to 60. Its second half is the gap, which leaves a
  // single polyline. With mode 0 the same pattern repeats along the whole line, as the mask test
  // below relies on.
  drawer.StrokeDashedPolyline(m_recording.dc(), ink, 2, pattern, 1, 2, m_across.data(), 0, 0, 0, 2, 0);
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].points.front().x, 40);
  EXPECT_EQ(polylines()[0].points.back().x, 50);
}

// A mask removes part of the line, and the dashes behind it must stand where they would have stood
// without it, instead of starting afresh at the edge of the mask.
TEST_F(StyledLineTest, CutMaskPiecesKeepThePatternsPhase) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  output::MaskCutter mask{"red", std::make_unique<output::PolylineCutter>()};
  // The square covers x 25 to 45 and y 40 to 60, so the line at y 50 runs through it and loses 20
  // units. It cuts the dash 20-30 at 25 and the dash 40-50 at 45.
  const Cutter::point square[] = {{25, 40}, {45, 40}, {45, 60}, {25, 60}};
  mask.cutter->AddPolygon(4, square);
  // The drawer is handed a plain pointer, so the mask must stay alive for as long as the drawer
  // strokes with it.
  drawer.cutMask = &mask;
  const double pattern[] = {10, 10};
  drawer.StrokeDashedPolyline(m_recording.dc(), 0, 2, pattern, 1, 2, m_across.data(), 0, 0, 0, 0, 0);
  std::vector<std::pair<int, int>> dashes;  // dashes that touch count as one
  // A dash may arrive as several polylines that meet end to end. Joining a piece to the one before
  // it when their ends agree makes the result independent of how the stroke was split up.
  for (const auto& line : polylines()) {
    const int from = line.points.front().x, to = line.points.back().x;
    if (!dashes.empty() && dashes.back().second == from) {
      dashes.back().second = to;
    } else {
      dashes.emplace_back(from, to);
    }
  }
  // Before the mask 0-10 and 20-25; after it the pattern runs on: 45-50, 60-70, 80-90.
  EXPECT_EQ(dashes, (std::vector<std::pair<int, int>>{{0, 10}, {20, 25}, {45, 50}, {60, 70}, {80, 90}}));
}

// Finds the part length at which a wide line may use one geometric pen. With a width of 6, a part
// of 13 gets it and a part of 12, twice the width, does not; a length of 0 means that none was
// given.
TEST_F(StyledLineTest, PlainPensOnlyForThinLinesOutsideRasterRendering) {
  useLibrary();
  ProcedureEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const std::int32_t row = lineFeature({{0, 50}, {100, 50}});
  builder().setText(row, output::kAttrColour, "red");
  builder().setDouble(row, output::kAttrWidth, 6);
  // Draws the feature once and answers whether the result is exactly one geometric polyline of
  // width 6. The size is tested first, so an empty list is not indexed.
  const auto plain = [&](double partLength) {
    m_recording.clear();
    drawStyled(drawer, row, m_across, -1, 0, partLength);
    const auto lines = polylines();
    return lines.size() == 1 && (lines[0].pen.lopnStyle & gdi::PS_TYPE_MASK) == gdi::PS_GEOMETRIC &&
           lines[0].pen.lopnWidth.x == 6;
  };
  EXPECT_TRUE(plain(0));
  EXPECT_TRUE(plain(13));
  EXPECT_FALSE(plain(12));
  engine.raster = 1;
  EXPECT_FALSE(plain(0));
  // Raster rendering turns plain pens off while the line is drawn, and the drawer's own setting
  // must be back afterwards or later lines would be affected.
  EXPECT_EQ(drawer.usePlainPens, 1) << "restored after the line";
}

// The style names a procedure, whose answer decides: 0 drops the line, 1 goes on with whatever
// text the procedure left in the buffer.
TEST_F(StyledLineTest, UserProceduresSuppressOrReplaceTheStyle) {
  useLibrary();
  ProcedureEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const std::int32_t row = lineFeature({{0, 50}, {100, 50}});
  builder().setText(row, output::kAttrDrawingStyle, "procedured");
  engine.answer = 0;
  EXPECT_EQ(drawStyled(drawer, row, m_across), 0);
  EXPECT_EQ(engine.procedures, (std::vector<std::string>{"lineproc"}));
  EXPECT_TRUE(m_recording.primitives().empty());
  engine.answer = 1;
  // This text takes the place of the library's description: the polyline comes out with width 9
  // and the colour FF00FF.
  engine.replacement = "#w9 rFF00FF";
  drawStyled(drawer, row, m_across);
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].pen.lopnColor, gdi::RGB(255, 0, 255));
  EXPECT_EQ(polylines()[0].pen.lopnWidth.x, 9);
  // With a border collector procedures are not asked.
  engine.procedures.clear();
  StringBorders borders;
  drawStyled(drawer, row, m_across, -1, 0, 0, &borders);
  EXPECT_TRUE(engine.procedures.empty());
}

// Capturing stays off here, so the real style code runs and hands its character part to the probe,
// which shows how much of a long text is kept.
TEST_F(StyledLineTest, CharacterPartsKeepAtMost512Characters) {
  useLibrary();
  ScriptedEngine engine(m_chart);
  LineProbe drawer(&engine);
  drawer.unitsPerPoint = 1;
  const std::int32_t row = lineFeature({{0, 50}, {100, 50}});
  builder().setText(row, output::kAttrDrawingStyle, "long_chars");
  drawStyled(drawer, row, m_across);
  ASSERT_EQ(drawer.placed.size(), 1u);
  EXPECT_EQ(drawer.placed[0].characters, 512u);
  // Too small to see: skipped before any glyph work.
  drawer.placed.clear();
  // With so large a minimum size the part counts as too small, and the run is not even handed on
  // for placing.
  drawer.minSize = 1e9;
  drawStyled(drawer, row, m_across);
  EXPECT_TRUE(drawer.placed.empty());
}

// Samples are drawn from a library and a style name alone, without a feature, so an unknown name
// shows up as the result 0.
TEST_F(StyledLineTest, StyleSamplesWorkAtTheDevicesResolution) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const _xy_ points[] = {{10, 50}, {190, 50}};
  EXPECT_NE(drawer.PC_DrawLine(m_recording.dc(), m_library, "solid", 2, points), 0);
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].points, (std::vector<gdi::POINT>{{10, 50}, {190, 50}}));
  EXPECT_EQ(drawer.PC_DrawLine(m_recording.dc(), m_library, "no style", 2, points), 0);

  // A sheet of samples at 96 dpi.
  kwtest::gdi::RecordingDC sheet(200, 120);
  // Painted white first, so the golden image compares against a known background.
  gdi::PatBlt(sheet.dc(), 0, 0, 200, 120, gdi::WHITENESS);
  // Names that begin with # are descriptions written out in place, the others are looked up in the
  // library. Seven samples 15 units apart run from y 10 to y 100 and fit the sheet's height of
  // 120.
  const char* const styles[] = {"solid", "dashed", "#fLiberation%Sans:6 s62 dx250 r800080", "twin",
                                "#w60 p400:200 r0080FF n16",
                                "#w60 p400:200 r008000 ay1", "##w20 r000000#w20 y200 rFF0000"};
  int y = 10;
  for (const char* style : styles) {
    const _xy_ sample[] = {{10, y}, {190, y}};
    drawer.PC_DrawLine(sheet.dc(), m_library, style, 2, sample);
    y += 15;
  }
  EXPECT_TRUE(kwtest::gdi::matchesGolden(sheet.image(), "output_line_samples"));
}

// Adds point features at (100, 50) with a radius and angles, the centre from which the expected
// coordinates in these tests are worked out.
class ArcTest : public StyledLineTest {
 protected:
  // An attribute without a value is left off the feature instead of being set to 0, because a
  // missing angle and an angle of 0 lead to different results.
  std::int32_t arcFeature(int objectClass, std::optional<double> radius, std::optional<double> start,
                          std::optional<double> end, std::optional<double> orientation = std::nullopt) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(static_cast<std::uint16_t>(objectClass), build.node(100, 50));
    if (radius) build.setDouble(row, output::kAttrRadiusOfBearingLineOrSector, *radius);
    if (start) build.setDouble(row, output::kAttrStartAngle, *start);
    if (end) build.setDouble(row, output::kAttrEndAngle, *end);
    if (orientation) build.setDouble(row, output::kAttrOrientation, *orientation);
    return row;
  }
  void sector(LineProbe& drawer, std::int32_t row) {
    drawer.DrawSector(m_recording.dc(), m_chart, featureAt(row), -1, nullptr);
  }
};

TEST_F(ArcTest, SectorsRunClockwiseFromUp) {
  ScriptedEngine engine(m_chart);
  LineProbe drawer(&engine);
  drawer.captureStyled = true;
  // With neither angle set the sector is a full circle. It starts at the top, y 50 - 40 = 10, and
  // its length is the circumference, about 251.3.
  sector(drawer, arcFeature(output::kClassSector, 40, std::nullopt, std::nullopt));
  ASSERT_EQ(drawer.styled.size(), 1u);
  const auto& circle = drawer.styled[0].points;
  EXPECT_NEAR(circle.front().x, 100, 1e-9);
  EXPECT_NEAR(circle.front().y, 10, 1e-9) << "straight up";
  // The end is kept only a unit or more from the last point stored.
  EXPECT_NEAR(circle.back().x, 100, 1);
  EXPECT_NEAR(circle.back().y, 10, 1);
  EXPECT_NEAR(drawer.styled[0].length, 2 * M_PI * 40, 1e-9);

  drawer.styled.clear();
  // From 300 to 60 the arc crosses 0 and spans 120 degrees. Its ends lie 40 * sin 60, about 34.6
  // units, to either side of the centre, and its length is about 83.8.
  sector(drawer, arcFeature(output::kClassSector, 40, 300, 60));
  ASSERT_EQ(drawer.styled.size(), 1u);
  const auto& arc = drawer.styled[0].points;
  EXPECT_NEAR(arc.front().x, 100 - 40 * std::sin(M_PI / 3), 1e-9);
  EXPECT_NEAR(arc.back().x, 100 + 40 * std::sin(M_PI / 3), 1);
  EXPECT_NEAR(drawer.styled[0].length, 40 * 2 * M_PI / 3, 1e-9);
  // The length has fixed the span at 120 degrees, so a point near x 100 can only be the top of the
  // arc.
  bool throughUp = false;
  for (const PointD& p : arc) throughUp = throughUp || std::fabs(p.x - 100) < 1;
  EXPECT_TRUE(throughUp);

  // An arc within one unit of its first point draws nothing; a start of 360 degrees is an angle.
  drawer.styled.clear();
  // A quarter turn at radius 0.5 ends about 0.71 units from where it began, which is within the
  // one unit.
  sector(drawer, arcFeature(output::kClassSector, 0.5, 0, 90));
  EXPECT_TRUE(drawer.styled.empty());
  sector(drawer, arcFeature(output::kClassSector, 40, 360, 90));
  EXPECT_EQ(drawer.styled.size(), 1u);
  EXPECT_TRUE(engine.messages.empty());

  // A span over a full turn is drawn whole.
  drawer.styled.clear();
  // From -90 to 359 is 449 degrees. The count of points shows that the span was not reduced to
  // what exceeds a full turn.
  sector(drawer, arcFeature(output::kClassSector, 400, -90, 359));
  ASSERT_EQ(drawer.styled.size(), 1u);
  EXPECT_GT(drawer.styled[0].points.size(), 362u);
}

// Leaving out both angles is allowed, leaving out one is not. The case with one angle and no
// radius reports the angle, so the angles are checked before the radius.
TEST_F(ArcTest, MissingAnglesAndRadiiAreLogged) {
  ScriptedEngine engine(m_chart);
  LineProbe drawer(&engine);
  drawer.captureStyled = true;
  const struct {
    int objectClass;
    std::optional<double> radius, start, end;
    const char* message;
  } cases[] = {
      {output::kClassSector, 40, 10, std::nullopt, "*** sector #%d: no angle"},
      {output::kClassSector, 40, std::nullopt, 10, "*** sector #%d: no angle"},
      {output::kClassSector, std::nullopt, std::nullopt, std::nullopt, "*** sector #%d: no radius"},
      {output::kClassSector, std::nullopt, 10, std::nullopt, "*** sector #%d: no angle"},
      {output::kClassBearingLine, std::nullopt, std::nullopt, std::nullopt, "*** bline #%d: no radius"},
  };
  for (const auto& c : cases) {
    const std::int32_t row = arcFeature(c.objectClass, c.radius, c.start, c.end);
    // Cleared after the feature is built, so the single message expected below comes from the
    // drawing call.
    engine.messages.clear();
    if (c.objectClass == output::kClassSector) {
      sector(drawer, row);
    } else {
      drawer.DrawBline(m_recording.dc(), m_chart, featureAt(row), -1, nullptr);
    }
    char expected[128];
    std::snprintf(expected, sizeof expected, c.message, row + 1);
    ASSERT_EQ(engine.messages.size(), 1u) << expected;
    EXPECT_EQ(engine.messages[0], expected);
  }
  // Checked once for the whole table: a feature with a problem is logged and does not reach the
  // styled line.
  EXPECT_TRUE(drawer.styled.empty());
}

// Directions are turned clockwise from up. From (100, 50) with radius 30, direction 0 ends at
// (100, 20) and direction 90 at x 130.
TEST_F(ArcTest, BearingLinesPointByTheirDirection) {
  ScriptedEngine engine(m_chart);
  LineProbe drawer(&engine);
  drawer.captureStyled = true;
  const std::int32_t up = arcFeature(output::kClassBearingLine, 30, std::nullopt, std::nullopt, 0);
  const std::int32_t right = arcFeature(output::kClassBearingLine, 30, std::nullopt, std::nullopt, 90);
  drawer.DrawBline(m_recording.dc(), m_chart, featureAt(up), -1, nullptr);
  drawer.DrawBline(m_recording.dc(), m_chart, featureAt(right), -1, nullptr);
  ASSERT_EQ(drawer.styled.size(), 2u);
  EXPECT_NEAR(drawer.styled[0].points[1].y, 20, 1e-9);
  EXPECT_NEAR(drawer.styled[0].points[1].x, 100, 1e-9);
  EXPECT_NEAR(drawer.styled[1].points[1].x, 130, 1e-9);
  EXPECT_EQ(drawer.styled[0].length, 30);

  // Direct mode on a chart with its vertical direction reversed: direction 0 points down.
  drawer.styled.clear();
  drawer.directMode = 1;
  drawer.paperFactor = 1;
  // Set for one call and cleared again straight after, since the chart goes on being used. The far
  // end now lies at y 50 + 30 = 80 instead of 20.
  m_chart->topology.flags |= kChTopoRingConvention;
  drawer.DrawBline(m_recording.dc(), m_chart, featureAt(up), -1, nullptr);
  m_chart->topology.flags &= ~kChTopoRingConvention;
  ASSERT_EQ(drawer.styled.size(), 1u);
  EXPECT_NEAR(drawer.styled[0].points[1].y, 80, 1e-9);
}

TEST_F(ArcTest, SectorsAndBearingLinesInTheirStyles) {
  useLibrary();
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  drawer.unitsPer001mm = 0.1;  // widths and dashes at a tenth
  gdi::PatBlt(m_recording.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  const std::int32_t circle = arcFeature(output::kClassSector, 30, std::nullopt, std::nullopt);
  builder().setText(circle, output::kAttrDrawingStyle, "dashed");
  const std::int32_t arc = arcFeature(output::kClassSector, 45, 300, 60);
  builder().setText(arc, output::kAttrColour, "blue");
  builder().setDouble(arc, output::kAttrWidth, 3);
  // Direction 135 points down to the right and ends near (131.8, 81.8), still on the surface of
  // 200 by 100.
  const std::int32_t bline = arcFeature(output::kClassBearingLine, 45, std::nullopt, std::nullopt, 135);
  builder().setText(bline, output::kAttrColour, "green");
  for (const std::int32_t row : {circle, arc}) drawer.DrawSector(m_recording.dc(), m_chart, featureAt(row), -1, nullptr);
  drawer.DrawBline(m_recording.dc(), m_chart, featureAt(bline), -1, nullptr);
  EXPECT_TRUE(kwtest::gdi::matchesGolden(m_recording.image(), "output_sectors"));
}

}  // namespace
