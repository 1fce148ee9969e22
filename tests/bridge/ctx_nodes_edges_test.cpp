// CtxProc's handle built-ins for nodes and edges over a scripted chart.

#include <gtest/gtest.h>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_nodes_edges_test {

using script_test::ansiText;
using script_test::num;
using script_test::realValue;

class CtxNodesEdges : public ctx_test::CtxTest {
 protected:
  void SetUp() override {
    CtxTest::SetUp();
    chart = mercator("edges");
    ASSERT_NE(chart, 0);
    // A bounded chart: points outside are refused by the engine.
    ASSERT_EQ(call("chSetBorder*5", {num(chart), num(-1000), num(-1000), num(1000), num(1000)}), "int 1");
  }
  std::int32_t node(int x, int y) { return callInt("chCrtNode*3", {num(chart), num(x), num(y)}); }
  std::int32_t edge(std::int32_t from, std::int32_t to) { return callInt("chCrtEdge*3", {num(chart), num(from), num(to)}); }
  std::vector<kwxVariant> outputs(std::string_view name, std::vector<kwxVariant> args, int variables,
                                  int* result) {
    std::vector<std::string> names;
    for (int k = 0; k < variables; ++k) names.push_back("out" + std::to_string(k));
    std::vector<kwxVariant> out;
    *result = callWithVariables(name, std::move(args), names, &out).ToInt();
    return out;
  }
  std::string vertex(std::int32_t e, int position) {
    int result = 0;
    const auto xy = outputs("chGetEdgeXY*5", {num(chart), num(e), num(position)}, 2, &result);
    return std::to_string(xy[0].ToInt()) + "," + std::to_string(xy[1].ToInt());
  }
  std::int32_t chart = 0;
};

TEST_F(CtxNodesEdges, NodesAreWalkedCreatedAndRefused) {
  const std::int32_t first = node(0, 0), second = node(10, 0), third = node(20, 5);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(call("chNodeNum*1", {num(chart)}), "int 3");
  EXPECT_EQ(call("chDelNode*2", {num(chart), num(first)}), "int 1");
  EXPECT_EQ(call("chNextNode*2", {num(chart), num(0)}), "int " + std::to_string(second));
  EXPECT_EQ(call("chNextNode*2", {num(chart), num(third)}), "int 0");
  EXPECT_EQ(call("chNodeNum*1", {num(chart)}), "int 2");

  EXPECT_EQ(node(5000, 0), 0);
  EXPECT_EQ(proc.Message(), "VADEzaz at 8485 returns 11");
  int result = 0;
  const auto refused = outputs("chGetNodeXY*4", {num(chart), num(first)}, 2, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(proc.Message(), "illegal node: 1");
  EXPECT_EQ(refused[0].ToInt(), -777);

  EXPECT_EQ(call("chEdiNode*4", {num(chart), num(second), num(11), num(12)}), "int 1");
  const auto moved = outputs("chGetNodeXY*4", {num(chart), num(second)}, 2, &result);
  EXPECT_EQ(moved[0].ToInt(), 11);
  EXPECT_EQ(moved[1].ToInt(), 12);
  // A node that an edge uses is not deleted, silently.
  edge(second, third);
  proc.SetMessage("");
  EXPECT_EQ(call("chDelNode*2", {num(chart), num(second)}), "int 0");
  EXPECT_EQ(proc.Message(), "");
}

TEST_F(CtxNodesEdges, VerticesAreInsertedMovedAndRemovedWithinTheEnds) {
  const std::int32_t a = node(0, 0), b = node(100, 0);
  for (int position : {0, 1, 7}) {
    SCOPED_TRACE(position);
    const std::int32_t e = edge(a, b);
    EXPECT_EQ(call("chIncEdge*5", {num(chart), num(e), num(position), num(50), num(9)}), "int 3");
    EXPECT_EQ(vertex(e, 1), "50,9");
    EXPECT_EQ(vertex(e, 2), "100,0");
  }
  const std::int32_t plain = edge(a, b);
  for (int position : {-1, 0, 1, 2}) {
    proc.SetMessage("");
    EXPECT_EQ(call("chDecEdge*3", {num(chart), num(plain), num(position)}), "int 0");
    EXPECT_EQ(proc.Message(), "illegal position in the edge");
  }
  EXPECT_EQ(call("chEdiEdge*5", {num(chart), num(plain), num(2), num(1), num(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal position in the edge");
  EXPECT_EQ(call("chEdiEdge*5", {num(chart), num(plain), num(1), num(100), num(7)}), "int 1");
  EXPECT_EQ(vertex(plain, 1), "100,7");  // the end node moved with it
  EXPECT_EQ(call("chIncEdge*5", {num(chart), num(plain), num(1), num(50), num(3)}), "int 3");
  EXPECT_EQ(call("chDecEdge*3", {num(chart), num(plain), num(1)}), "int 1");
  EXPECT_EQ(vertex(plain, 1), "100,7");
  // Positions are clamped when read.
  EXPECT_EQ(vertex(plain, 99), "100,7");
  EXPECT_EQ(vertex(plain, -4), "0,0");

  // Splitting before the first inner position does nothing, silently.
  proc.SetMessage("");
  EXPECT_EQ(call("chSplitEdge*5", {num(chart), num(plain), num(0), num(50), num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "");
  const std::string made = call("chSplitEdge*5", {num(chart), num(plain), num(1), num(50), num(3)});
  EXPECT_NE(made, "int 0");
}

TEST_F(CtxNodesEdges, DepthsOfThreeDimensionalEdges) {
  const std::int32_t set = callInt("chCrtEdge3D*4", {num(chart), num(5), num(5), num(-30)});
  ASSERT_NE(set, 0) << proc.Message();
  EXPECT_EQ(call("chIsEdge3D*2", {num(chart), num(set)}), "int 1");
  EXPECT_EQ(call("chIncEdge3D*6", {num(chart), num(set), num(0), num(1), num(1), num(-10)}), "int 2");
  int result = 0;
  auto xyz = outputs("chGetEdgeXYZ*6", {num(chart), num(set), num(0)}, 3, &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(xyz[0].ToInt(), 1);
  EXPECT_EQ(xyz[2].ToInt(), -10);
  xyz = outputs("chGetEdgeXYZ*6", {num(chart), num(set), num(1)}, 3, &result);
  EXPECT_EQ(xyz[2].ToInt(), -30);
  EXPECT_EQ(call("chEdge3DNum*1", {num(chart)}), "int 1");
  EXPECT_EQ(call("chNextEdge3D*2", {num(chart), num(0)}), "int " + std::to_string(set));
  EXPECT_EQ(call("chToggle2D3D*2", {num(chart), num(set)}), "int 0");  // no nodes: nothing to toggle

  // A 2D edge: no depths to read; toggled both ways.
  const std::int32_t e = edge(node(0, 0), node(100, 0));
  xyz = outputs("chGetEdgeXYZ*6", {num(chart), num(e), num(0)}, 3, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(xyz[0].ToInt(), -777);
  EXPECT_EQ(call("chToggle2D3D*2", {num(chart), num(e)}), "int 1");
  EXPECT_EQ(call("chIsEdge3D*2", {num(chart), num(e)}), "int 1");
  // The depth of a moved or new vertex; 2147483647 leaves it.
  EXPECT_EQ(call("chIncEdge*6", {num(chart), num(e), num(1), num(50), num(0), num(-7)}), "int 3");
  EXPECT_EQ(outputs("chGetEdgeXYZ*6", {num(chart), num(e), num(1)}, 3, &result)[2].ToInt(), -7);
  EXPECT_EQ(call("chEdiEdge*6", {num(chart), num(e), num(1), num(50), num(1), num(2147483647)}), "int 1");
  EXPECT_EQ(outputs("chGetEdgeXYZ*6", {num(chart), num(e), num(1)}, 3, &result)[2].ToInt(), -7);
  EXPECT_EQ(call("chEdiEdge*6", {num(chart), num(e), num(1), num(50), num(1), num(-9)}), "int 1");
  EXPECT_EQ(outputs("chGetEdgeXYZ*6", {num(chart), num(e), num(1)}, 3, &result)[2].ToInt(), -9);
  EXPECT_EQ(call("chToggle2D3D*2", {num(chart), num(e)}), "int 1");
  EXPECT_EQ(call("chIsEdge3D*2", {num(chart), num(e)}), "int 0");
}

TEST_F(CtxNodesEdges, NodesKnowTheirEdgesAndEdgesTheirNodes) {
  const std::int32_t a = node(0, 0), b = node(100, 0);
  const std::int32_t e = edge(a, b);
  const std::int32_t ring = callInt("chCrtEdge*3", {num(chart), num(a), num(a)});
  ASSERT_NE(ring, 0) << proc.Message();
  const std::int32_t list = callInt("chGetEdgesOfNode*2", {num(chart), num(a)});
  ASSERT_EQ(proc.ArrayCount(list), 3);
  EXPECT_EQ(proc.ArrayItem(list, 1).ToInt(), e);
  EXPECT_EQ(proc.ArrayItem(list, 2).ToInt(), ring);
  EXPECT_EQ(proc.ArrayItem(list, 3).ToInt(), ring);
  EXPECT_EQ(call("chGetEdgesOfNode*2", {num(chart), num(node(50, 50))}), "int 0");
  int result = 0;
  const auto ends = outputs("chGetEdgeBegEnd*4", {num(chart), num(e)}, 2, &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(ends[0].ToInt(), a);
  EXPECT_EQ(ends[1].ToInt(), b);
  const std::int32_t c = node(100, 100);
  EXPECT_EQ(call("chSetEdgeEnd*3", {num(chart), num(e), num(c)}), "int 2");
  EXPECT_EQ(vertex(e, 1), "100,100");
  const auto box = outputs("chEdgeBorder*6", {num(chart), num(e)}, 4, &result);
  EXPECT_EQ(box[2].ToInt(), 100);
  EXPECT_EQ(call("chEdgeNum*1", {num(chart)}), "int 2");
  EXPECT_EQ(call("chCrtEdge*3", {num(chart), num(a), num(77)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal node: 77");
}

TEST_F(CtxNodesEdges, AttributesOfNodesAndEdgesAreTheirOwn) {
  const std::int32_t a = node(0, 0), b = node(100, 0);
  const std::int32_t e = edge(a, b);
  ASSERT_EQ(e, a);  // an edge and a node of the same index
  // QUAPOS (402): an enumeration; SCAMIN (133): a number.
  EXPECT_EQ(call("chSetEdgeAttr*4", {num(chart), num(e), num(402), ansiText("4")}), "int 1");
  EXPECT_EQ(call("chSetNodeAttr*4", {num(chart), num(a), num(402), ansiText("2")}), "int 1");
  int result = 0;
  const auto out = outputs("chGetEdgeAttr*4", {num(chart), num(e), num(402)}, 1, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out[0].ToCString(), "4");
  EXPECT_EQ(call("chSetEdgeAttr*4", {num(chart), num(e), num(402), ansiText("")}), "int 1");
  outputs("chGetEdgeAttr*4", {num(chart), num(e), num(402)}, 1, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(outputs("chGetNodeAttr*4", {num(chart), num(a), num(402)}, 1, &result)[0].ToCString(), "2");
  EXPECT_EQ(call("chSetEdgeAttr*4", {num(chart), num(e), num(9999), ansiText("1")}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal attribute code 9999");
}

TEST_F(CtxNodesEdges, CoordinatesFollowTheUnitsMode) {
  document.hasView = true;  // the view's datum is the chart's
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(callInt("chSetGeoUnits*1", {num(mode)}) >= 0, true);
    double a = 10, b = 20;
    if (mode == 1 || mode == 2) {
      ASSERT_TRUE(proc.ChartPointToGeo({10, 20}, &a, &b, false, ChartOfDatasetHandle(static_cast<std::uint32_t>(chart))));
    }
    const std::int32_t n = callInt("chCrtNode*3", {num(chart), realValue(a), realValue(b)});
    if (mode == 3) {
      EXPECT_EQ(n, 0);  // an unknown mode converts nothing
      continue;
    }
    ASSERT_NE(n, 0) << proc.Message();
    int result = 0;
    const auto xy = outputs("chGetNodeXY*4", {num(chart), num(n)}, 2, &result);
    EXPECT_EQ(result, 1);
    EXPECT_NEAR(xy[0].ToDouble(), a, 1e-6);
    EXPECT_NEAR(xy[1].ToDouble(), b, 1e-6);
    const ChNodeRecord& record = ChartOfDatasetHandle(static_cast<std::uint32_t>(chart))->topology.tables->nodes.records[n];
    EXPECT_EQ(record.x, 10);
    EXPECT_EQ(record.y, 20);
  }
}

}  // namespace ctx_nodes_edges_test
