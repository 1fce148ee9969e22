// CtxProc's built-ins on the current feature's geometry: points in
// degrees, lines and areas grown, shrunk and read, over a scripted chart.

#include <gtest/gtest.h>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_feature_geometry_test {

using script_test::num;
using script_test::realValue;

class CtxFeatureGeometry : public ctx_test::CtxTest {
 protected:
  void SetUp() override {
    CtxTest::SetUp();
    chart = mercator("geometry");
    ASSERT_NE(chart, 0);
    held = ChartOfDatasetHandle(static_cast<std::uint32_t>(chart));
    // A square of four edges from (0, 100) round to (0, 200) and a tail.
    p1 = node(0, 100), p2 = node(100, 100), p3 = node(100, 200), p4 = node(0, 200), p5 = node(300, 300);
    e1 = edge(p1, p2), e2 = edge(p2, p3), e3 = edge(p3, p4), e4 = edge(p4, p1), e5 = edge(p3, p5);
    ASSERT_NE(e5, 0);
  }
  std::int32_t node(int x, int y) { return callInt("chCrtNode*3", {num(chart), num(x), num(y)}); }
  std::int32_t edge(std::int32_t a, std::int32_t b) { return callInt("chCrtEdge*3", {num(chart), num(a), num(b)}); }
  std::int32_t newFeature() { return callInt("CreateFeatureByCode*1", {num(5)}); }
  std::pair<double, double> degrees(int x, int y) {
    double lat = 0, lon = 0;
    EXPECT_TRUE(proc.ChartPointToGeo({x, y}, &lat, &lon, false, held));
    return {lat, lon};
  }
  std::string setPoint(int x, int y) {
    const auto [lat, lon] = degrees(x, y);
    return call("SetPoint*2", {realValue(lat), realValue(lon)});
  }
  std::int32_t nodeOf(std::int32_t feature) {
    std::vector<kwxVariant> out;
    callWithVariables("chGetFeatureNode*3", {num(chart), num(feature)}, {"n"}, &out);
    return out[0].ToInt();
  }
  // "edge/direction" and the result of a reader with two variables.
  std::string entry(const char* name, std::vector<kwxVariant> args, int* result = nullptr) {
    std::vector<kwxVariant> out;
    const int r = callWithVariables(name, std::move(args), {"e", "d"}, &out).ToInt();
    if (result) *result = r;
    return std::to_string(out[0].ToInt()) + "/" + std::to_string(out[1].ToInt());
  }
  std::int32_t chart = 0;
  _chart_* held = nullptr;
  std::int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, e1 = 0, e2 = 0, e3 = 0, e4 = 0, e5 = 0;
};

TEST_F(CtxFeatureGeometry, PointsAreSetMovedAndRead) {
  const std::int32_t f = newFeature();
  EXPECT_EQ(call("GetMetricType*0"), "int 0");
  // A free node at the point is taken, not a new one made.
  const std::int32_t free = node(500, 500);
  EXPECT_EQ(setPoint(500, 500), "int 1") << proc.Message();
  EXPECT_EQ(nodeOf(f), free);
  EXPECT_EQ(call("GetMetricType*0"), "int 1");
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("GetPoint*2", {}, {"lat", "lon"}, &out).ToInt(), 1);
  EXPECT_NEAR(out[0].ToDouble(), degrees(500, 500).first, 1e-9);
  EXPECT_NEAR(out[1].ToDouble(), degrees(500, 500).second, 1e-9);
  EXPECT_EQ(callWithVariables("GetWinPoint*2", {}, {"x", "y"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToInt() * 1000 + out[1].ToInt(), 50050);  // the view divides by ten

  // Its own node moves; a node it shares stays and it gets one of its own.
  EXPECT_EQ(setPoint(500, 500), "int 1");
  EXPECT_EQ(setPoint(600, 600), "int 1");
  EXPECT_EQ(nodeOf(f), free);
  const std::int32_t other = newFeature();
  ASSERT_EQ(call("chSetFeatureNode*3", {num(chart), num(other), num(free)}), "int 1");
  EXPECT_EQ(setPoint(700, 700), "int 1");
  const std::int32_t moved = nodeOf(other);
  EXPECT_NE(moved, free);
  EXPECT_EQ(held->topology.tables->nodes.records[free].x, 600);
  EXPECT_EQ(held->topology.tables->nodes.records[moved].x, 700);
  EXPECT_EQ(nodeOf(f), free);

  // Other geometries are refused.
  newFeature();
  EXPECT_EQ(callWithVariables("GetPoint*2", {}, {"lat", "lon"}, &out).ToInt(), 0);
  EXPECT_EQ(out[0].ToInt(), -777);
  EXPECT_EQ(call("InsertEdgeToLine*3", {num(e1), num(0), num(1)}), "int 1");
  EXPECT_EQ(setPoint(1, 1), "int 0");
  EXPECT_EQ(proc.Message(), "feature has another type of geometry");
  EXPECT_EQ(call("SetPoint*2", {realValue(90), realValue(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "wrong latitude: 90.000000");
}

TEST_F(CtxFeatureGeometry, LinesGrowShrinkAndRead) {
  newFeature();
  EXPECT_EQ(call("InsertEdgeToLine*3", {num(999), num(1), num(1)}), "int 0");  // no such edge, silently
  EXPECT_EQ(call("InsertEdgeToLine*3", {num(e2), num(1), num(-1)}), "int 1");
  EXPECT_EQ(entry("GetLine*3", {num(1)}), std::to_string(e2) + "/-1");
  EXPECT_EQ(call("GetMetricType*0"), "int 4");
  // Position 0 appends and chains the list (e2 reversed ends where e1 ends).
  EXPECT_EQ(call("InsertEdgeToLine*3", {num(e1), num(0), num(1)}), "int 2");
  EXPECT_EQ(call("InsertEdgeToLine*3", {num(e5), num(3), num(0x10001)}), "int 3");  // low 16 bits: forward
  EXPECT_EQ(call("GetLineSize*0"), "int 3");
  int result = 0;
  EXPECT_EQ(entry("GetLine*3", {num(100)}, &result), std::to_string(e5) + "/1");
  EXPECT_EQ(result, 3);
  EXPECT_EQ(entry("GetLine*3", {num(-4)}, &result), std::to_string(e2) + "/-1");
  EXPECT_EQ(result, 1);

  struct Case {
    std::int32_t position, count;
    std::string result, message;
  };
  const Case cases[] = {
      {1, 0, "int 0", "illegal shrink size"},
      {1, 3, "int 0", "line cannot be shrinked to zero"},
      {0, 9, "int 0", "line cannot be shrinked to zero"},
      {4, 1, "int 0", "illegal edge position"},
      {2, 9, "int 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position * 100 + c.count);
    proc.SetMessage("");
    EXPECT_EQ(call("ShrinkLine*2", {num(c.position), num(c.count)}), c.result);
    EXPECT_EQ(proc.Message(), c.message);
  }
  EXPECT_EQ(call("GetLineSize*0"), "int 1");
  EXPECT_EQ(entry("GetLine*3", {num(1)}), std::to_string(e2) + "/-1");

  // A single-edge geometry: the same edge again is refused, another makes a line.
  const std::int32_t f = newFeature();
  ASSERT_EQ(call("chSetFeatureEdge*3", {num(chart), num(f), num(e3)}), "int 1");
  EXPECT_EQ(call("GetLineSize*0"), "int 1");
  EXPECT_EQ(entry("GetLine*3", {num(7)}, &result), std::to_string(e3) + "/1");
  EXPECT_EQ(call("ShrinkLine*2", {num(1), num(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "line cannot be shrinked to zero");
  EXPECT_EQ(call("InsertEdgeToLine*3", {num(e3), num(1), num(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "edge " + std::to_string(e3) + " already presents in the line");
  EXPECT_EQ(call("InsertEdgeToLine*3", {num(e4), num(2), num(1)}), "int 2");
  EXPECT_EQ(call("GetLineSize*0"), "int 2");
  // Without a line, nothing is read but both variables are written.
  newFeature();
  EXPECT_EQ(entry("GetLine*3", {num(1)}, &result), "0/0");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(call("ShrinkLine*2", {num(1), num(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "feature has no line geometry");
}

TEST_F(CtxFeatureGeometry, AreasGrowShrinkAndRead) {
  const std::int32_t f = newFeature();
  EXPECT_EQ(call("GetAreaSize*1", {num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "feature has no area geometry");
  EXPECT_EQ(call("InsertEdgeToArea*4", {num(e1), num(0), num(0), num(1)}), "int 1");
  EXPECT_EQ(call("GetMetricType*0"), "int 8");
  // Into ring 1 (a line), then the closing edge through the flat list,
  // which rebuilds the area into one closed ring.
  EXPECT_EQ(call("InsertEdgeToArea*4", {num(e2), num(1), num(0), num(1)}), "int 1");
  EXPECT_EQ(call("InsertEdgeToArea*4", {num(e3), num(1), num(0), num(1)}), "int 1");
  EXPECT_EQ(call("GetAreaSize*1", {num(1)}), "int 3");
  EXPECT_EQ(call("InsertEdgeToArea*4", {num(e4), num(0), num(99), num(1)}), "int 1");
  EXPECT_EQ(call("GetAreaSize*1", {num(0)}), "int 4");
  EXPECT_EQ(call("GetAreaSize*1", {num(-1)}), "int 1");
  EXPECT_EQ(call("GetAreaSize*1", {num(5)}), "int 4");
  // A further ring beyond the count.
  EXPECT_EQ(call("InsertEdgeToArea*4", {num(e5), num(9), num(0), num(-1)}), "int 2");
  int result = 0;
  EXPECT_EQ(entry("GetArea*4", {num(2), num(1)}, &result), std::to_string(e5) + "/-1");
  EXPECT_EQ(result, 1);
  entry("GetArea*4", {num(0), num(100)}, &result);
  EXPECT_EQ(result, 5);

  struct Case {
    std::int32_t ring, position, count;
    std::string result, message;
  };
  const Case cases[] = {
      {1, 1, 0, "int 0", "illegal shrink size"},
      {3, 0, 1, "int 0", "illegal contour index"},
      {-1, 0, 1, "int 0", "illegal contour index"},
      {1, 9, 1, "int 0", "illegal edge position"},
      {1, 1, 4, "int 0", "contour cannot be shrinked to zero"},
      {1, 0, 2, "int 0", "area cannot be shrinked to zero"},
      {0, 1, 5, "int 0", "area cannot be shrinked to zero"},
      {0, 6, 1, "int 0", "illegal edge position"},
      {2, 0, 1, "int 1", ""},
      {1, 4, 1, "int 3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ring) + "/" + std::to_string(c.position) + "/" + std::to_string(c.count));
    proc.SetMessage("");
    EXPECT_EQ(call("ShrinkArea*3", {num(c.ring), num(c.position), num(c.count)}), c.result);
    EXPECT_EQ(proc.Message(), c.message);
  }
  // Over the flat list: the first edge goes and what is left becomes an
  // open line ring.
  EXPECT_EQ(call("ShrinkArea*3", {num(0), num(1), num(1)}), "int 1");
  EXPECT_EQ(call("GetAreaSize*1", {num(0)}), "int 2");

  // A single-edge ring reads forward even when stored reversed.
  const std::int32_t loop = edge(p5, p5);
  const std::int32_t area = callInt("chCrtArea*1", {num(chart)});
  ASSERT_EQ(call("chIncArea*5", {num(chart), num(area), num(1), num(loop), num(2 | 0x10)}), "int 1");
  const std::int32_t g = newFeature();
  ASSERT_EQ(call("chSetFeatureArea*3", {num(chart), num(g), num(area)}), "int 1") << proc.Message();
  EXPECT_EQ(entry("GetArea*4", {num(-3), num(5)}, &result), std::to_string(loop) + "/1");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(call("GetAreaSize*1", {num(1)}), "int 1");
  EXPECT_EQ(call("ShrinkArea*3", {num(1), num(1), num(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "contour cannot be shrinked to zero");
  // Not an area.
  callInt("UseFeature*1", {num(f)});
  callInt("DropMetric*0");
  EXPECT_EQ(call("GetMetricType*0"), "int 0");
  EXPECT_EQ(call("ShrinkArea*3", {num(1), num(0), num(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "feature " + std::to_string(f) + " has no area geometry");
  EXPECT_EQ(entry("GetArea*4", {num(1), num(1)}, &result), "0/0");
  EXPECT_EQ(result, 0);
}

}  // namespace ctx_feature_geometry_test
