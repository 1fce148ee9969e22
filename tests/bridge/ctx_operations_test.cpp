// CtxProc's geometry operations over a square area with a hole: point
// location, centre points, crossings, area checks, searches and cutting.

#include <gtest/gtest.h>

#include "bridge/application_proc.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_operations_test {

using script_test::num;
using script_test::realValue;

// The fixture runs on the chart context and on the application interpreter,
// which replaces some of its operations.
template <class Proc>
class CtxOperationsOn : public ctx_test::CtxTestOf<Proc> {
 protected:
  using Base = ctx_test::CtxTestOf<Proc>;
  using Base::call;
  using Base::callInt;
  using Base::proc;

  void SetUp() override {
    Base::SetUp();
    chart = this->mercator("operations");
    ASSERT_NE(chart, 0);
    ASSERT_EQ(call("chSetBorder*5", {num(chart), num(-1000), num(-1000), num(1000), num(1000)}), "int 1");
    square = ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    hole = ring({{40, 40}, {60, 40}, {60, 60}, {40, 60}});
    area = callInt("chCrtArea*1", {num(chart)});
    ASSERT_EQ(call("chIncArea*5", {num(chart), num(area), num(1), num(square), num(0)}), "int 1");
    ASSERT_EQ(call("chIncArea*5", {num(chart), num(area), num(2), num(hole), num(0)}), "int 2");
    feature = callInt("chCrtFeature*2", {num(chart), num(42)});
    ASSERT_EQ(call("chSetFeatureArea*3", {num(chart), num(feature), num(area)}), "int 1") << proc.Message();
  }
  std::int32_t node(int x, int y) { return callInt("chCrtNode*3", {num(chart), num(x), num(y)}); }
  // A closed line through the corners.
  std::int32_t ring(std::vector<std::pair<int, int>> corners) {
    std::vector<std::int32_t> nodes;
    for (auto [x, y] : corners) nodes.push_back(node(x, y));
    const std::int32_t line = callInt("chCrtLine*1", {num(chart)});
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const std::int32_t e = callInt("chCrtEdge*3", {num(chart), num(nodes[k]), num(nodes[(k + 1) % nodes.size()])});
      edges.push_back(e);
      callInt("chIncLine*5", {num(chart), num(line), num(static_cast<int>(k) + 1), num(e), num(0)});
    }
    return line;
  }
  // A closed cutting ring of edges only: a strip across the square, which
  // falls into two. The array of its edges.
  std::int32_t stripAcrossTheSquare() {
    const std::int32_t array = proc.NewArray();
    const std::size_t before = edges.size();
    ring({{20, -10}, {30, -10}, {30, 110}, {20, 110}});
    for (std::size_t k = before; k < edges.size(); ++k) {
      kwxVariant item;
      item.InitInt(edges[k]);
      proc.ArrayAppend(array, item);
    }
    // The cutting ring's own line is not wanted: only its edges cut.
    const std::int32_t cutLine = callInt("chNextLine*2", {num(chart), num(hole)});
    EXPECT_EQ(call("chDelLine*2", {num(chart), num(cutLine)}), "int 1");
    return array;
  }
  std::int32_t chart = 0, square = 0, hole = 0, area = 0, feature = 0;
  std::vector<std::int32_t> edges;
};

using CtxOperations = CtxOperationsOn<CtxProc>;

TEST_F(CtxOperations, PointsAreLocatedAgainstTheAreaInEveryUnitsMode) {
  struct Case {
    double x, y;
    int expected;
  };
  const Case cases[] = {{20, 20, 1}, {50, 50, 0}, {200, 50, 0}, {0, 50, -1}, {40, 50, -2}};
  for (int mode : {0, 1}) {
    callInt("chSetGeoUnits*1", {num(mode)});
    for (const Case& c : cases) {
      // Degrees come back to the plane unrounded: a point on a ring may land
      // a hair beside it, so the rings are tested in chart units.
      if (mode == 1 && c.expected < 0) continue;
      double a = c.x, b = c.y;
      if (mode == 1) {
        ASSERT_TRUE(proc.PlaneToGeo(c.x, c.y, &a, &b, false, ChartOfDatasetHandle(static_cast<std::uint32_t>(chart))));
      }
      EXPECT_EQ(callInt("chPointInArea*4", {num(chart), num(area), realValue(a), realValue(b)}), c.expected)
          << mode << " " << c.x << "," << c.y;
    }
  }
  callInt("chSetGeoUnits*1", {num(0)});
  EXPECT_EQ(call("chPointInContour*4", {num(chart), num(hole), num(50), num(50)}), "int 1");
  EXPECT_EQ(call("chPointInContour*4", {num(chart), num(hole), num(20), num(20)}), "int 0");
  EXPECT_EQ(call("chPointInContour*4", {num(chart), num(99), num(20), num(20)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal line: 99");
}

TEST_F(CtxOperations, CentresChecksAndSearches) {
  const std::int32_t plain = callInt("chCrtArea*1", {num(chart)});
  callInt("chIncArea*5", {num(chart), num(plain), num(1), num(ring({{200, 0}, {300, 0}, {300, 100}, {200, 100}})),
                          num(0)});
  const std::int32_t f = callInt("chCrtFeature*2", {num(chart), num(42)});
  ASSERT_EQ(call("chSetFeatureArea*3", {num(chart), num(f), num(plain)}), "int 1");
  std::vector<kwxVariant> out;
  ASSERT_EQ(callWithVariables("chCalcCOG*4", {num(chart), num(f)}, {"x", "y"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToInt(), 250);
  EXPECT_EQ(out[1].ToInt(), 50);

  EXPECT_EQ(call("chTestMetric*2", {num(chart), num(f)}), "int 0");
  EXPECT_EQ(call("chTestMetric*2", {num(chart), num(999)}), "int 1");
  // A ring that does not close is damaged.
  const std::int32_t open = callInt("chCrtLine*1", {num(chart)});
  callInt("chIncLine*5", {num(chart), num(open), num(1), num(callInt("chCrtEdge*3", {num(chart), num(node(500, 0)), num(node(600, 0))})),
                          num(0)});
  const std::int32_t broken = callInt("chCrtArea*1", {num(chart)});
  callInt("chIncArea*5", {num(chart), num(broken), num(1), num(open), num(0)});
  const std::int32_t g = callInt("chCrtFeature*2", {num(chart), num(42)});
  ASSERT_EQ(call("chSetFeatureArea*3", {num(chart), num(g), num(broken)}), "int 1");
  EXPECT_EQ(call("chTestMetric*2", {num(chart), num(g)}), "int 2");

  const std::int32_t none = callInt("chFindMetric*6", {num(chart), num(1), num(700), num(700), num(800), num(800)});
  ASSERT_NE(none, 0);
  EXPECT_EQ(proc.ArrayCount(none), 0);
  const std::int32_t corner = callInt("chFindMetric*6", {num(chart), num(1), num(-1), num(-1), num(1), num(1)});
  EXPECT_EQ(proc.ArrayCount(corner), 1);
}

TEST_F(CtxOperations, AnEdgeCrossingItself) {
  const std::int32_t from = node(0, -500), to = node(0, -400);
  const std::int32_t e = callInt("chCrtEdge*3", {num(chart), num(from), num(to)});
  // (0,-500) → (100,-400) → (100,-500) → (0,-400): the second diagonal crosses the first.
  callInt("chIncEdge*5", {num(chart), num(e), num(1), num(100), num(-400)});
  callInt("chIncEdge*5", {num(chart), num(e), num(2), num(100), num(-500)});
  std::vector<kwxVariant> out;
  ASSERT_EQ(callWithVariables("chFindCrossInEdges*9", {num(chart), num(e), num(e)}, {"s1", "s2", "x1", "y1", "x2", "y2"},
                              &out)
                .ToInt(),
            1);
  EXPECT_EQ(out[0].ToInt(), out[1].ToInt());
  EXPECT_EQ(out[2].ToInt(), out[4].ToInt());
  // Two edges far apart do not cross.
  EXPECT_EQ(callWithVariables("chFindCrossInEdges*9", {num(chart), num(e), num(edges[0])},
                              {"s1", "s2", "x1", "y1", "x2", "y2"}, &out)
                .ToInt(),
            0);
}

TEST_F(CtxOperations, CuttingAlongEdgesLeavesTwoFeaturesAndNoCuttingArea) {
  const std::int32_t array = stripAcrossTheSquare();
  const kwxVariant features = num(0);
  EXPECT_EQ(call("chCut*4", {num(chart), num(array), features, num(0)}), "int 1") << proc.Message();
  EXPECT_EQ(call("chFeatureNum*1", {num(chart)}), "int 2");
  // Every area left is a feature's.
  EXPECT_EQ(call("chAreaNum*1", {num(chart)}), "int 2");
  kwxVariant bad;
  bad.InitInt(9999);
  const std::int32_t badArray = proc.NewArray();
  proc.ArrayAppend(badArray, bad);
  EXPECT_EQ(call("chCut*4", {num(chart), num(badArray), features, num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal edge: 9999");
  EXPECT_EQ(call("chCut2*4", {num(chart), num(badArray), features, num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal area: 9999");
}

// The workbench's interpreter replaces the cut; the work is the same.
using ApplicationCut = CtxOperationsOn<ApplicationProc>;

TEST_F(ApplicationCut, CutsLikeTheChartContext) {
  const std::int32_t array = stripAcrossTheSquare();
  EXPECT_EQ(call("chCut*4", {num(chart), num(array), num(0), num(0)}), "int 1") << proc.Message();
  EXPECT_EQ(call("chFeatureNum*1", {num(chart)}), "int 2");
  EXPECT_EQ(call("chAreaNum*1", {num(chart)}), "int 2");
}

}  // namespace ctx_operations_test

namespace ctx_operations_test {

// Two overlapping squares (the fixture's square with its hole, and one
// shifted by 50 to the right) and a third far away.
class CtxOverlay : public CtxOperations {
 protected:
  std::int32_t squareFeature(int x0, std::int32_t* areaOut = nullptr) {
    return areaFeature({{x0, 0}, {x0 + 100, 0}, {x0 + 100, 100}, {x0, 100}}, areaOut);
  }
  // A feature on an area of one ring through the corners.
  std::int32_t areaFeature(std::vector<std::pair<int, int>> corners, std::int32_t* areaOut = nullptr) {
    const std::int32_t a = callInt("chCrtArea*1", {num(chart)});
    callInt("chIncArea*5", {num(chart), num(a), num(1), num(ring(std::move(corners))), num(0)});
    const std::int32_t f = callInt("chCrtFeature*2", {num(chart), num(42)});
    EXPECT_EQ(call("chSetFeatureArea*3", {num(chart), num(f), num(a)}), "int 1");
    if (areaOut) *areaOut = a;
    return f;
  }
  std::int32_t arrayOf(std::vector<std::int32_t> values) {
    const std::int32_t array = proc.NewArray();
    for (std::int32_t value : values) {
      kwxVariant item;
      item.InitInt(value);
      proc.ArrayAppend(array, item);
    }
    return array;
  }
};

TEST_F(CtxOverlay, UnionMakesOneNewFeatureAndRemovesWhatItLeftUnused) {
  // DRVAL1 of the depth area.
  ASSERT_EQ(call("chSetAttrValue*4", {num(chart), num(feature), num(87), realValue(3.5)}), "int 1") << proc.Message();
  const std::int32_t shifted = squareFeature(50);
  // An area nobody used before stays.
  const std::int32_t spare = callInt("chCrtArea*1", {num(chart)});
  callInt("chIncArea*5", {num(chart), num(spare), num(1), num(ring({{500, 500}, {510, 500}, {510, 510}})), num(0)});

  proc.SetMessage("");
  EXPECT_EQ(call("chAreaUnion*2", {num(chart), num(arrayOf({}))}), "int 0");
  EXPECT_EQ(proc.Message(), "");
  const std::int32_t result = callInt("chAreaUnion*2", {num(chart), num(arrayOf({feature, shifted}))});
  ASSERT_NE(result, 0) << proc.Message();
  ASSERT_EQ(proc.ArrayCount(result), 1);
  const std::int32_t merged = proc.ArrayItem(result, 1).ToInt();
  std::vector<kwxVariant> out;
  ASSERT_EQ(callWithVariables("chGetAttrValue*4", {num(chart), num(merged), num(87)}, {"v"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToDouble(), 3.5);
  EXPECT_EQ(call("chGetMetricType*2", {num(chart), num(merged)}), "int 8");
  EXPECT_EQ(call("chUpdateArea*2", {num(chart), num(spare)}), "int 1");
  // Every live area but the spare one is a feature's.
  int unused = 0;
  for (std::int32_t a = callInt("chNextArea*2", {num(chart), num(0)}); a != 0;
       a = callInt("chNextArea*2", {num(chart), num(a)})) {
    const ChAreaCrossRef* refs = ChartOfDatasetHandle(static_cast<std::uint32_t>(chart))->topology.tables->areas.crossRefs;
    if (refs && refs[a].featureUserCount == 0) ++unused;
  }
  EXPECT_EQ(unused, 1);
}

TEST_F(CtxOverlay, IntersectionAndSubtraction) {
  const std::int32_t far = squareFeature(1000);
  EXPECT_EQ(call("chAreaIntersection*3", {num(chart), num(feature), num(arrayOf({far}))}), "int 0");
  EXPECT_EQ(call("chAreaSubtraction*3", {num(chart), num(feature), num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal type of metric");
  const std::int32_t bare = callInt("chCrtFeature*2", {num(chart), num(42)});
  EXPECT_EQ(call("chAreaSubtraction*3", {num(chart), num(feature), num(arrayOf({bare}))}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal type of metric");
  const std::int32_t shifted = squareFeature(50);
  const std::int32_t pieces = callInt("chAreaIntersection*3", {num(chart), num(feature), num(arrayOf({shifted}))});
  ASSERT_NE(pieces, 0) << proc.Message();
  EXPECT_GE(proc.ArrayCount(pieces), 1);
  const std::int32_t rest = callInt("chAreaSubtraction*3", {num(chart), num(feature), num(arrayOf({shifted}))});
  ASSERT_NE(rest, 0) << proc.Message();
  EXPECT_GE(proc.ArrayCount(rest), 1);
}

// An overlay keeps every piece it makes, however few areas the chart held
// before: a comb of 100 teeth cut across by a bar falls into 100 pieces.
TEST_F(CtxOverlay, AnIntersectionKeepsEveryPieceItMakes) {
  std::vector<std::pair<int, int>> comb{{-400, 200}, {396, 200}};
  for (int tooth = 99; tooth >= 0; --tooth) {
    const int left = -400 + 8 * tooth, right = left + 4;
    if (tooth < 99) comb.push_back({right, 210});
    comb.insert(comb.end(), {{right, 300}, {left, 300}});
    if (tooth > 0) comb.push_back({left, 210});
  }
  const std::int32_t combFeature = areaFeature(comb);
  const std::int32_t bar = areaFeature({{-500, 250}, {500, 250}, {500, 260}, {-500, 260}});
  const std::int32_t pieces = callInt("chAreaIntersection*3", {num(chart), num(combFeature), num(arrayOf({bar}))});
  ASSERT_NE(pieces, 0) << proc.Message();
  EXPECT_EQ(proc.ArrayCount(pieces), 100);
}

TEST_F(CtxOverlay, FeaturesInARectangleByKind) {
  const std::int32_t point = callInt("chCrtFeature*2", {num(chart), num(5)});
  ASSERT_EQ(call("chSetFeatureNode*3", {num(chart), num(point), num(node(10, 10))}), "int 1");
  const std::int32_t lineFeature = callInt("chCrtFeature*2", {num(chart), num(5)});
  const std::int32_t e = callInt("chCrtEdge*3", {num(chart), num(node(5, 5)), num(node(15, 5))});
  ASSERT_EQ(call("chSetFeatureEdge*3", {num(chart), num(lineFeature), num(e)}), "int 1");
  const std::int32_t found = callInt("chFindFeatures*6", {num(chart), num(1 | 4 | 8), num(-5), num(-5), num(20), num(20)});
  ASSERT_NE(found, 0);
  // Points first, then lines, then areas.
  ASSERT_GE(proc.ArrayCount(found), 3);
  EXPECT_EQ(proc.ArrayItem(found, 1).ToInt(), point);
  EXPECT_EQ(proc.ArrayItem(found, 2).ToInt(), lineFeature);
  EXPECT_EQ(proc.ArrayItem(found, proc.ArrayCount(found)).ToInt(), feature);
  EXPECT_EQ(call("chFindFeatures*6", {num(chart), num(1), num(700), num(700), num(800), num(800)}), "int 0");
}

}  // namespace ctx_operations_test

namespace ctx_operations_test {

TEST_F(CtxOperations, ClippingNeedsADrawingPass) {
  EXPECT_EQ(call("UseDataset*1", {num(chart)}) != "", true);
  EXPECT_EQ(call("ClipMetric*1", {num(feature)}), "int 0");
  EXPECT_EQ(proc.Message(), "context is undefined");
  EXPECT_EQ(proc.ClippedKind(), 0);
}

// Line features that Java programs make share edges; each edge stays only
// with the feature that ranks highest.
TEST_F(CtxOperations, SharedEdgesOfJavaLinesStayWithTheHighestRank) {
  writeDictionary(R"(int4 version 777;
string title "Java lines";
idcode ListOfAllObjects { JVLINE };
idcode ListOfAllAttributes { JVPRIO JVMARK JVORDR };
JVLINE { uint2 dx90code 1703; string title "Java line"; byte geometry { 4 }; idcode group_A { JVPRIO JVMARK JVORDR }; }
JVPRIO { uint2 dx90code 1703; string title "Rank"; byte type -5; }
JVMARK { uint2 dx90code 1704; string title "Marker"; byte type 1; string values { "yes" }; }
JVORDR { uint2 dx90code 1705; string title "Order"; byte type 1; string values { "a" "b" "c" }; }
)",
                  "JavaLines");
  ASSERT_NE(ch_LoadDictionary((folder() / "JavaLines.dic").c_str()), nullptr);
  const std::int32_t shared = callInt("chCrtEdge*3", {num(chart), num(node(300, 0)), num(node(400, 0))});
  const std::int32_t own = callInt("chCrtEdge*3", {num(chart), num(node(400, 0)), num(node(400, 100))});
  const auto javaLine = [&](std::vector<std::int32_t> lineEdges, int rank) {
    const std::int32_t f = callInt("chCrtFeature*3", {num(chart), num(1703), num(777)});
    EXPECT_NE(f, 0) << proc.Message();
    for (std::int32_t e : lineEdges) callInt("chIncFeatureLine*5", {num(chart), num(f), num(99), num(e), num(0)});
    EXPECT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(1704), num(1)}), "int 1") << proc.Message();
    if (rank) {
      EXPECT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(1703), num(rank)}), "int 1");
    }
    return f;
  };
  const std::int32_t high = javaLine({shared, own}, 3000);
  const std::int32_t low = javaLine({shared}, 0);  // 2000 when absent
  const std::int32_t before = callInt("chFeatureNum*1", {num(chart)});
  EXPECT_EQ(call("chOptimizeJavaLines*1", {num(chart)}), "int 1");
  // The losing one-edge line went with its feature; the winner keeps the edge.
  EXPECT_EQ(callInt("chFeatureNum*1", {num(chart)}), before - 1);
  EXPECT_EQ(call("chGetFeatureCode*2", {num(chart), num(low)}), "int 0");
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("chGetFeatureLine*5", {num(chart), num(high), num(1)}, {"e", "f"}, &out).ToInt(), 2);
  EXPECT_EQ(out[0].ToInt(), shared);
}

}  // namespace ctx_operations_test
