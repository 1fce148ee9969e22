/*
 * Checks whether a rectangle hits a line, a sector, a bearing line or a styled polyline. Each test
 * builds its features in the fixture's chart, then passes a feature and a rectangle to a PCDrawer.
 * The last argument of the hit tests chooses between touching the rectangle, 0, and lying inside
 * it, 1.
 */
#include <gtest/gtest.h>

#include "output/core/pc_codes.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

using output::PCDrawer;
using output::PointD;
using output::test::EngineTest;
using output::test::ScriptedEngine;

TEST(HitBoxes, OverlapIncludesTheEdges) {
  const double box[4] = {10, 10, 20, 20};
  // Shares just the corner (20, 20) with the box, which is enough. The other rectangle starts at
  // 21, one unit beyond the right edge.
  const std::int32_t touching[4] = {20, 20, 30, 30};
  const std::int32_t apart[4] = {21, 10, 30, 20};
  EXPECT_EQ(output::BoxesOverlap(box, touching), 1);
  EXPECT_EQ(output::BoxesOverlap(box, apart), 0);
  EXPECT_EQ(output::BoxesOverlap(nullptr, apart), 0);
}

// Attaches a test library to the chart for as long as a test runs.
class HitTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base class has to run first, because the chart used below comes from it.
    EngineTest::SetUp();
    m_library = openTestLibrary();
    ASSERT_NE(m_library, nullptr);
    SetChartOutputObject(m_chart, m_library);
  }
  void TearDown() override {
    // Detaches the library before closing it, so the chart does not keep a pointer to a closed
    // library, and does both while the chart still exists.
    SetChartOutputObject(m_chart, nullptr);
    GraphDict_Close(m_library);
    EngineTest::TearDown();
  }
  // Builds a feature at (100, 50) and writes only the attributes that are given. An absent angle
  // is thus different from an angle of 0, which the cases below depend on.
  std::int32_t arc(int objectClass, std::optional<double> radius, std::optional<double> start,
                   std::optional<double> end) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(static_cast<std::uint16_t>(objectClass), build.node(100, 50));
    if (radius) build.setDouble(row, output::kAttrRadius, *radius);
    if (start) build.setDouble(row, output::kAttrStartAngle, *start);
    if (end) build.setDouble(row, output::kAttrEndAngle, *end);
    return row;
  }
  GraphDict_t* m_library = nullptr;
  kwtest::gdi::RecordingDC m_recording{200, 100};
};

TEST_F(HitTest, LinesHitThroughTheirStretchOrTheDiagonals) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  auto build = builder();
  const std::int32_t first = build.edge(build.node(0, 50), build.node(100, 50));
  const std::int32_t second = build.edge(build.node(120, 90), build.node(190, 90));
  const std::int32_t row = build.lineFeature(output::kClassLine, build.line({first, second}));
  const std::int32_t crossing[4] = {40, 40, 60, 60};
  // Encloses the first edge, which runs from 0 to 100 at y 50, but not the second at y 90. It
  // still counts as a hit in mode 1, so one enclosed stretch is enough.
  const std::int32_t all[4] = {-1, 40, 101, 60};
  const std::int32_t secondPart[4] = {150, 85, 160, 95};
  const std::int32_t nowhere[4] = {40, 0, 60, 20};
  EXPECT_EQ(drawer.HitTestLine(m_recording.dc(), m_chart, featureAt(row), 4, crossing, 0), 1);
  EXPECT_EQ(drawer.HitTestLine(m_recording.dc(), m_chart, featureAt(row), 4, crossing, 1), 0);
  EXPECT_EQ(drawer.HitTestLine(m_recording.dc(), m_chart, featureAt(row), 4, all, 1), 1);
  EXPECT_EQ(drawer.HitTestLine(m_recording.dc(), m_chart, featureAt(row), 4, secondPart, 0), 1);
  EXPECT_EQ(drawer.HitTestLine(m_recording.dc(), m_chart, featureAt(row), 4, nowhere, 0), 0);
}

TEST_F(HitTest, SectorsAndBearingLinesNeedTheirAttributes) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  // Rectangles are left, top, right, bottom with y growing downwards. From the centre (100, 50) a
  // radius of 40 reaches (100, 10) at the top and (100, 90) at the bottom, the middles of these
  // two rectangles.
  const std::int32_t onCircle[4] = {95, 5, 105, 15};  // straight up, radius 40
  const std::int32_t below[4] = {95, 85, 105, 95};    // straight down
  // With neither angle a sector is a full circle, but with just one of them it hits nothing. From
  // 300 to 60 the arc runs through 0 at the top, so it meets the upper rectangle and misses the
  // lower one. Without a radius neither class can be hit, while a bearing line with a radius alone
  // points straight up.
  const struct {
    int objectClass;
    std::optional<double> radius, start, end;
    const std::int32_t* rect;
    int hit;
  } cases[] = {
      {output::kClassSector, 40, std::nullopt, std::nullopt, below, 1},  // a full circle
      {output::kClassSector, 40, 10, std::nullopt, onCircle, 0},         // only the end missing
      {output::kClassSector, 40, std::nullopt, 10, onCircle, 0},
      {output::kClassSector, 40, 300, 60, onCircle, 1},
      {output::kClassSector, 40, 300, 60, below, 0},
      {output::kClassSector, std::nullopt, std::nullopt, std::nullopt, below, 0},
      {output::kClassBearingLine, 40, std::nullopt, std::nullopt, onCircle, 1},
      {output::kClassBearingLine, std::nullopt, std::nullopt, std::nullopt, onCircle, 0},
  };
  for (const auto& c : cases) {
    const std::int32_t row = arc(c.objectClass, c.radius, c.start, c.end);
    const int hit = c.objectClass == output::kClassSector
                        ? drawer.HitTestSector(m_recording.dc(), m_chart, featureAt(row), 4, c.rect, 0)
                        : drawer.HitTestBline(m_recording.dc(), m_chart, featureAt(row), 4, c.rect, 0);
    EXPECT_EQ(hit, c.hit) << c.objectClass << " " << c.rect[1];
  }
}

TEST_F(HitTest, DashPartsAnswerByMode) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  auto build = builder();
  const std::int32_t row =
      build.lineFeature(output::kClassLine, build.line({build.edge(build.node(0, 50), build.node(100, 50))}));
  build.setText(row, output::kAttrStyleName, "twin");
  // The hit test takes the points separately from the feature, so they repeat the two ends of the
  // edge built above.
  const std::vector<PointD> line{{0, 50}, {100, 50}};
  const std::int32_t crossing[4] = {40, 40, 60, 60};
  const std::int32_t all[4] = {-1, 40, 101, 60};
  EXPECT_EQ(drawer.HitTestPolyline(m_recording.dc(), m_chart, featureAt(row), 2, line.data(), 0, 4, crossing, 0), 1);
  // The line runs from 0 to 100 and sticks out of this rectangle on both sides, so it touches
  // without being enclosed.
  EXPECT_EQ(drawer.HitTestPolyline(m_recording.dc(), m_chart, featureAt(row), 2, line.data(), 0, 4, crossing, 1), 0);
  EXPECT_EQ(drawer.HitTestPolyline(m_recording.dc(), m_chart, featureAt(row), 2, line.data(), 0, 4, all, 1), 1);
}

}  // namespace
