// CtxProc's built-ins on the current edge (vertices and end nodes in
// degrees) and on the soundings of the current feature, over a scripted
// chart.

#include <gtest/gtest.h>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_current_edge_test {

using script_test::num;
using script_test::realValue;

// Runs the built-ins that work on a current edge or a current feature, and compares their answers
// with the chart's own records. SetUp builds three edges: ab and bc share node b, while de stands
// apart, so the tests can tell a node still in use from one that is not. A test first makes an
// edge or feature current, and the calls after it act on that choice. Positions are passed in
// degrees, which at computes from chart points, while the checks read whole chart units from the
// records.
class CtxCurrentEdge : public ctx_test::CtxTest {
 protected:
  void SetUp() override {
    CtxTest::SetUp();
    chart = mercator("edges");
    ASSERT_NE(chart, 0);
    held = ChartOfDatasetHandle(static_cast<std::uint32_t>(chart));
    // ab runs (0,0) (30,0) (60,0) (100,0); bc on to (200,0); cd apart.
    a = node(0, 0), b = node(100, 0), c = node(200, 0), d = node(0, 500), e = node(100, 500);
    ab = callInt("chCrtEdge*3", {num(chart), num(a), num(b)});
    // Both calls insert after vertex 1, so the point at 60 goes in first and the one at 30 then
    // lands before it. The result is the new vertex count, 3 and then 4.
    ASSERT_EQ(callInt("chIncEdge*5", {num(chart), num(ab), num(1), num(60), num(0)}), 3);
    ASSERT_EQ(callInt("chIncEdge*5", {num(chart), num(ab), num(1), num(30), num(0)}), 4);
    bc = callInt("chCrtEdge*3", {num(chart), num(b), num(c)});
    de = callInt("chCrtEdge*3", {num(chart), num(d), num(e)});
    ASSERT_NE(de, 0);
  }
  std::int32_t node(int x, int y) { return callInt("chCrtNode*3", {num(chart), num(x), num(y)}); }
  std::vector<kwxVariant> at(int x, int y) {
    double lat = 0, lon = 0;
    EXPECT_TRUE(proc.ChartPointToGeo({x, y}, &lat, &lon, false, held));
    return {realValue(lat), realValue(lon)};
  }
  std::string run(const char* name, std::vector<kwxVariant> first, std::vector<kwxVariant> point) {
    // The position comes last in these built-ins, after arguments such as the vertex number.
    first.insert(first.end(), point.begin(), point.end());
    return script_test::outcomeOf(proc, name, first);
  }
  // An edge's handle is also its index in the record table.
  const ChEdgeRecord& record(std::int32_t edge) { return held->topology.tables->edges.records[edge]; }
  // The vertices of an edge as "x,y x,y ...".
  std::string vertices(std::int32_t edge) {
    std::string text;
    for (int k = 0; k < record(edge).vertexCount; ++k) {
      if (k) text += " ";
      text += std::to_string(record(edge).vertices[k].x) + "," + std::to_string(record(edge).vertices[k].y);
    }
    return text;
  }
  // The record of a deleted node can still be read; its flag tells whether the node is in use.
  bool nodeLive(std::int32_t n) { return held->topology.tables->nodes.records[n].flags & kChNodeLive; }
  std::int32_t chart = 0;
  _chart_* held = nullptr;
  std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0, ab = 0, bc = 0, de = 0;
};

TEST_F(CtxCurrentEdge, EdgesAreChosenAndStepped) {
  EXPECT_EQ(call("GetEdgeSize*0"), "int 0");
  EXPECT_EQ(proc.Message(), "no active edge");
  EXPECT_EQ(call("UseEdge*1", {num(99)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal edge: 99");
  // Created after de, so it gets a place behind it in the table; the NextEdge check below depends
  // on that.
  const std::int32_t sounding = callInt("chCrtEdge3D*4", {num(chart), num(5), num(5), num(10)});
  EXPECT_EQ(call("UseEdge*1", {num(sounding)}), "int 0");  // not a 2D edge
  EXPECT_EQ(call("UseEdge*1", {num(ab)}), "int " + std::to_string(ab));
  EXPECT_EQ(call("GetEdgeSize*0"), "int 4");
  // Starting from 0 gives the first edge of the chart.
  EXPECT_EQ(call("NextEdge*1", {num(0)}), "int " + std::to_string(ab));
  EXPECT_EQ(call("NextEdge*1", {num(de)}), "int 0");  // the 3D edge is passed over
  EXPECT_EQ(call("NextEdge*1", {num(-1)}), "int 0");
  EXPECT_EQ(call("CreateEdge*4", {num(1), num(2), num(3), num(4)}), "int 0");
  // An edge deleted by handle is current no more.
  callInt("UseEdge*1", {num(de)});
  ASSERT_EQ(call("chDelEdge*2", {num(chart), num(de)}), "int 1");
  EXPECT_EQ(call("GetEdgeSize*0"), "int 0");
  EXPECT_EQ(proc.Message(), "no active edge");
  callInt("UseDataset*1", {num(0)});
  // Removes the "no active edge" left by the call above, since NextEdge without a dataset is
  // expected to add no message.
  proc.SetMessage("");
  EXPECT_EQ(call("NextEdge*1", {num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "");
}

TEST_F(CtxCurrentEdge, VerticesAreReadMovedInsertedAndDeleted) {
  callInt("UseEdge*1", {num(ab)});
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("GetWinVertex*3", {num(2)}, {"x", "y"}, &out).ToInt(), 1);
  // Window coordinates are a tenth of chart units here: vertex 2 lies at x = 30 and reads as 3.
  EXPECT_EQ(out[0].ToInt(), 3);
  EXPECT_EQ(callWithVariables("GetVertex*3", {num(4)}, {"lat", "lon"}, &out).ToInt(), 1);
  EXPECT_NEAR(out[1].ToDouble(), at(100, 0)[1].ToDouble(), 1e-9);
  EXPECT_EQ(callWithVariables("GetVertex*3", {num(5)}, {"lat", "lon"}, &out).ToInt(), 0);
  EXPECT_EQ(out[0].ToInt(), -777);

  // Inner vertices move alone; an end takes the node in use at its point.
  EXPECT_EQ(run("MoveVertex*3", {num(2)}, at(30, 40)), "int 2");
  EXPECT_EQ(vertices(ab), "0,0 30,40 60,0 100,0");
  // One past the last vertex is refused here, while InsertVertex takes even 99 and appends.
  EXPECT_EQ(run("MoveVertex*3", {num(5)}, at(1, 1)), "int 0");
  EXPECT_EQ(proc.Message(), "edge #" + std::to_string(ab) + " - illegal vertex position 5");
  // Node c already lies at (200,0), so the edge ends on c from now on and b keeps its place.
  EXPECT_EQ(run("MoveVertex*3", {num(4)}, at(200, 0)), "int 4");
  EXPECT_EQ(record(ab).endNode, c);
  EXPECT_TRUE(nodeLive(b));  // bc still uses it
  // A new begin node; the old one, used by nothing else, goes.
  EXPECT_EQ(run("MoveVertex*3", {num(1)}, at(-10, 0)), "int 1");
  EXPECT_NE(record(ab).beginNode, a);
  EXPECT_FALSE(nodeLive(a));
  EXPECT_EQ(vertices(ab), "-10,0 30,40 60,0 200,0");

  // The number is the place the new vertex takes, and the result is the new count. At the front,
  // the new vertex gets the begin node and the old first vertex stays as an inner one.
  EXPECT_EQ(run("InsertVertex*3", {num(0)}, at(-20, 0)), "int 5");
  EXPECT_EQ(vertices(ab), "-20,0 -10,0 30,40 60,0 200,0");
  EXPECT_EQ(held->topology.tables->nodes.records[record(ab).beginNode].x, -20);
  // The new vertex becomes the third, and the old third one, (30,40), moves to fourth.
  EXPECT_EQ(run("InsertVertex*3", {num(3)}, at(10, 10)), "int 6");
  EXPECT_EQ(vertices(ab), "-20,0 -10,0 10,10 30,40 60,0 200,0");
  EXPECT_EQ(run("InsertVertex*3", {num(99)}, at(250, 0)), "int 7");
  EXPECT_EQ(held->topology.tables->nodes.records[record(ab).endNode].x, 250);
  // The edge now ends on another node, but bc still ends on c.
  EXPECT_TRUE(nodeLive(c));

  struct Case {
    std::int32_t position, count;
    std::string result, message;
  };
  const Case cases[] = {
      {0, 1, "int 0", "illegal vertex position"},
      {8, 1, "int 0", "illegal vertex position"},
      {1, 7, "int 0", "cannot remove all vertexes"},
      {1, 0, "int 0", "cannot remove all vertexes"},
      {2, 99, "int 0", "cannot remove all vertexes"},  // one vertex is no edge
      {3, 2, "int 5", ""},
      {1, 1, "int 4", ""},
  };
  // The cases share one edge and depend on their order. It has seven vertices, so position 8 is
  // just past the end, and the refused cases must leave all seven. Then {3, 2} removes (10,10) and
  // (30,40), leaving 5, and {1, 1} removes (-20,0), leaving 4.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.position * 100 + k.count);
    proc.SetMessage("");
    EXPECT_EQ(call("DeleteVertex*2", {num(k.position), num(k.count)}), k.result);
    EXPECT_EQ(proc.Message(), k.message);
  }
  EXPECT_EQ(vertices(ab), "-10,0 60,0 200,0 250,0");
  // With the first vertex gone, the begin node has to lie at the vertex that is now first.
  EXPECT_EQ(held->topology.tables->nodes.records[record(ab).beginNode].x, -10);
}

// A ring edge begins and ends on one node: a vertex past its end takes a
// node of its own there, and the begin keeps the old one.
TEST_F(CtxCurrentEdge, AVertexPastTheEndOfARingEdge) {
  const std::int32_t r = node(300, 300);
  // The same node is passed for both ends, which makes the edge a ring.
  const std::int32_t ring = callInt("chCrtEdge*3", {num(chart), num(r), num(r)});
  ASSERT_NE(ring, 0) << proc.Message();
  ASSERT_EQ(callInt("chIncEdge*5", {num(chart), num(ring), num(1), num(400), num(300)}), 3);
  ASSERT_EQ(callInt("chIncEdge*5", {num(chart), num(ring), num(2), num(400), num(400)}), 4);
  callInt("UseEdge*1", {num(ring)});
  EXPECT_EQ(run("InsertVertex*3", {num(99)}, at(300, 400)), "int 5") << proc.Message();
  // The old closing point stays as an inner vertex, so the line passes through (300,300) again
  // before it reaches its new end.
  EXPECT_EQ(vertices(ring), "300,300 400,300 400,400 300,300 300,400");
  EXPECT_EQ(record(ring).beginNode, r);
  ASSERT_NE(record(ring).endNode, r);
  const ChNodeRecord& end = held->topology.tables->nodes.records[record(ring).endNode];
  // Packs both coordinates into one number: 300 * 1000 + 400 = 300400.
  EXPECT_EQ(end.x * 1000 + end.y, 300400);
  EXPECT_TRUE(nodeLive(r));
}

TEST_F(CtxCurrentEdge, EndNodesMoveOrJoinAnotherNode) {
  callInt("UseEdge*1", {num(de)});
  // Onto b, which ab and bc use: de joins them there and d stays.
  EXPECT_EQ(run("MoveBeg*2", {}, at(100, 0)), "int 3");
  EXPECT_EQ(record(de).beginNode, b);
  // Node d stays although de has left it, whereas MoveVertex above removed the unused node a.
  EXPECT_TRUE(nodeLive(d));
  // Nothing in use at the point: the node itself moves.
  EXPECT_EQ(run("MoveEnd*2", {}, at(150, 600)), "int 1");
  // Still the same node e, now at a new place; MoveVertex gave the edge a new node in this
  // situation.
  EXPECT_EQ(record(de).endNode, e);
  EXPECT_EQ(held->topology.tables->nodes.records[e].x, 150);
  EXPECT_EQ(vertices(de), "100,0 150,600");
  // The pole has no finite position in a Mercator projection, so this latitude is refused.
  EXPECT_EQ(call("MoveEnd*2", {realValue(-90), realValue(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "wrong latitude: -90.000000");
}

TEST_F(CtxCurrentEdge, SoundingsOfTheCurrentFeature) {
  const std::int32_t f = callInt("CreateFeatureByCode*1", {num(129)});  // SOUNDG
  ASSERT_NE(f, 0) << proc.Message();
  proc.SetMessage("");
  // A feature without geometry simply has no soundings, and asking for their number leaves no
  // message. Deleting one does report an error.
  EXPECT_EQ(call("GetSoundingSize*0"), "int 0");
  EXPECT_EQ(proc.Message(), "");
  EXPECT_EQ(call("DeleteSounding*2", {num(1), num(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "feature has another type of geometry");

  std::vector<kwxVariant> args = {num(1)};
  auto point = at(10, 10);
  args.insert(args.end(), point.begin(), point.end());
  args.push_back(num(50));
  // The first sounding also gives the feature its geometry, and the result is the new count.
  EXPECT_EQ(script_test::outcomeOf(proc, "InsertSounding*4", args), "int 1") << proc.Message();
  EXPECT_EQ(call("GetMetricType*0"), "int 34");
  args = {num(0)};
  point = at(20, 20);
  args.insert(args.end(), point.begin(), point.end());
  args.push_back(num(70));
  // Position 0 puts the sounding in front, so (20,20) with depth 70 is now first and (10,10) with
  // depth 50 second.
  EXPECT_EQ(script_test::outcomeOf(proc, "InsertSounding*4", args), "int 2");
  EXPECT_EQ(call("GetSoundingSize*0"), "int 2");

  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("GetWinSounding*4", {num(0)}, {"x", "y", "z"}, &out).ToInt(), 1);
  // Position 0 reads the first sounding, at (2,2) in window coordinates with depth 70: 2 * 10000 +
  // 2 * 100 + 70 = 20270.
  EXPECT_EQ(out[0].ToInt() * 10000 + out[1].ToInt() * 100 + out[2].ToInt(), 20270);
  // A position past the end reads the last sounding.
  EXPECT_EQ(callWithVariables("GetSounding*4", {num(99)}, {"lat", "lon", "z"}, &out).ToInt(), 1);
  EXPECT_NEAR(out[0].ToDouble(), at(10, 10)[0].ToDouble(), 1e-9);
  EXPECT_EQ(out[2].ToInt(), 50);

  struct Case {
    std::int32_t position, count;
    std::string result, message;
  };
  const Case cases[] = {
      {1, 0, "int 0", "cannot remove all depthes"},
      {1, 2, "int 0", "cannot remove all depthes"},
      {3, 1, "int 0", "illegal depth position"},
      {1, 1, "int 1", ""},
  };
  // Unlike reading, deleting does not limit the position: 3 is refused when there are two
  // soundings. Neither a count of 0 nor one that would remove both is accepted. The last case
  // removes the sounding at (20,20), so the reads below find the one at (10,10).
  for (const Case& k : cases) {
    SCOPED_TRACE(k.position * 100 + k.count);
    proc.SetMessage("");
    EXPECT_EQ(call("DeleteSounding*2", {num(k.position), num(k.count)}), k.result);
    EXPECT_EQ(proc.Message(), k.message);
  }
  // Positions are limited to 1 .. count: 0 on the one point left reads it.
  for (const int position : {1, 0}) {
    EXPECT_EQ(callWithVariables("GetSounding*4", {num(position)}, {"lat", "lon", "z"}, &out).ToInt(), 1);
    EXPECT_NEAR(out[1].ToDouble(), at(10, 10)[1].ToDouble(), 1e-9) << position;
    EXPECT_EQ(out[2].ToInt(), 50) << position;
  }

  // A point feature has no soundings.
  callInt("CreateFeatureByCode*1", {num(129)});
  point = at(0, 0);
  ASSERT_EQ(script_test::outcomeOf(proc, "SetPoint*2", point), "int 1");
  // A feature with point geometry gets a message here, unlike the feature without geometry at the
  // start of this test.
  EXPECT_EQ(call("GetSoundingSize*0"), "int 0");
  EXPECT_EQ(proc.Message(), "feature has another type of geometry");
  EXPECT_EQ(callWithVariables("GetSounding*4", {num(1)}, {"lat", "lon", "z"}, &out).ToInt(), 0);
  EXPECT_EQ(out[2].ToInt(), -777);
}

}  // namespace ctx_current_edge_test
