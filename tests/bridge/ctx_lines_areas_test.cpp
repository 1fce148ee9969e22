// CtxProc's handle built-ins for lines, areas and the geometry of features,
// over a scripted chart.

#include <gtest/gtest.h>

#include <set>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_lines_areas_test {

using script_test::num;

class CtxLinesAreas : public ctx_test::CtxTest {
 protected:
  void SetUp() override {
    CtxTest::SetUp();
    chart = mercator("lines");
    ASSERT_NE(chart, 0);
    a = node(0, 0);
    b = node(10, 0);
    c = node(20, 0);
    ab = callInt("chCrtEdge*3", {num(chart), num(a), num(b)});
    bc = callInt("chCrtEdge*3", {num(chart), num(b), num(c)});
    ASSERT_NE(bc, 0);
  }
  std::int32_t node(int x, int y) { return callInt("chCrtNode*3", {num(chart), num(x), num(y)}); }
  // "edge/flags" of entry n of a line or area.
  std::string entryOf(const char* name, std::int32_t index, int n, int* count = nullptr) {
    std::vector<kwxVariant> out;
    const int result = callWithVariables(name, {num(chart), num(index), num(n)}, {"e", "f"}, &out).ToInt();
    if (count) *count = result;
    return std::to_string(out[0].ToInt()) + "/" + std::to_string(out[1].ToInt());
  }
  std::int32_t chart = 0, a = 0, b = 0, c = 0, ab = 0, bc = 0;
};

TEST_F(CtxLinesAreas, LinesAreBuiltChainedEditedAndReversed) {
  const std::int32_t line = callInt("chCrtLine*1", {num(chart)});
  ASSERT_NE(line, 0);
  EXPECT_EQ(call("chIncLine*5", {num(chart), num(line), num(1), num(bc), num(0)}), "int 1");
  // Position 0 appends and chains: ab comes before bc.
  EXPECT_EQ(call("chIncLine*5", {num(chart), num(line), num(0), num(ab), num(0)}), "int 2");
  int count = 0;
  EXPECT_EQ(entryOf("chGetLine*5", line, 1, &count), std::to_string(ab) + "/0");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(entryOf("chGetLine*5", line, 9), std::to_string(bc) + "/0");  // clamped
  EXPECT_EQ(call("chLineNum*1", {num(chart)}), "int 1");
  EXPECT_EQ(call("chNextLine*2", {num(chart), num(0)}), "int " + std::to_string(line));
  std::vector<kwxVariant> box;
  EXPECT_EQ(callWithVariables("chLineBorder*6", {num(chart), num(line)}, {"x0", "y0", "x1", "y1"}, &box).ToInt(), 1);
  EXPECT_EQ(box[2].ToInt(), 20);

  // A feature of that line, reversed.
  const std::int32_t f = callInt("chCrtFeature*2", {num(chart), num(5)});
  EXPECT_EQ(call("chSetFeatureLine*3", {num(chart), num(f), num(line)}), "int 1") << proc.Message();
  EXPECT_EQ(call("chReverseLine*2", {num(chart), num(f)}), "int 1");
  EXPECT_EQ(entryOf("chGetLine*5", line, 1), std::to_string(bc) + "/16");
  EXPECT_EQ(entryOf("chGetLine*5", line, 2), std::to_string(ab) + "/16");
  EXPECT_EQ(call("chEdiLine*5", {num(chart), num(line), num(99), num(0), num(0)}), "int 0");  // not in it
  EXPECT_EQ(call("chEdiLine*5", {num(chart), num(line), num(ab), num(0), num(0)}), "int 1");
  EXPECT_EQ(entryOf("chGetLine*5", line, 1, &count), std::to_string(bc) + "/16");
  EXPECT_EQ(count, 1);
  // A bound line is not deleted, silently.
  proc.SetMessage("");
  EXPECT_EQ(call("chDelLine*2", {num(chart), num(line)}), "int 0");
  EXPECT_EQ(proc.Message(), "");
}

TEST_F(CtxLinesAreas, AreasTakeRingsAndAppendBeyondTheirCount) {
  const std::int32_t area = callInt("chCrtArea*1", {num(chart)});
  ASSERT_NE(area, 0);
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("chGetArea*5", {num(chart), num(area), num(1)}, {"e", "f"}, &out).ToInt(), 0);
  EXPECT_EQ(out[0].ToInt(), -777);
  // Two single-edge rings, then a third appended from position 99.
  const std::int32_t ring = callInt("chCrtEdge*3", {num(chart), num(a), num(a)});
  EXPECT_EQ(call("chIncArea*5", {num(chart), num(area), num(1), num(ring), num(2)}), "int 1");
  EXPECT_EQ(call("chIncArea*5", {num(chart), num(area), num(2), num(ring), num(2)}), "int 2");
  EXPECT_EQ(call("chIncArea*5", {num(chart), num(area), num(99), num(ring), num(0x12)}), "int 3");
  std::vector<kwxVariant> third;
  EXPECT_EQ(callWithVariables("chGetArea*5", {num(chart), num(area), num(3)}, {"e", "f"}, &third).ToInt(), 3);
  EXPECT_EQ(third[0].ToInt(), ring);
  EXPECT_EQ(third[1].ToInt() & 0x12, 0x12);  // the low bits carry the area check's findings
  EXPECT_EQ(call("chAreaNum*1", {num(chart)}), "int 1");
  EXPECT_EQ(call("chIncArea*5", {num(chart), num(77), num(1), num(ring), num(2)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal area: 77");
}

TEST_F(CtxLinesAreas, FeatureGeometryIsBoundReadAndDropped) {
  const std::int32_t f = callInt("chCrtFeature*2", {num(chart), num(5)});
  // A line made for a feature without geometry.
  EXPECT_EQ(call("chIncFeatureLine*5", {num(chart), num(f), num(0), num(ab), num(0)}), "int 1") << proc.Message();
  std::vector<kwxVariant> out;
  ASSERT_EQ(callWithVariables("chGetFeatureLine*3", {num(chart), num(f)}, {"l"}, &out).ToInt(), 1);
  const std::int32_t line = out[0].ToInt();
  int count = 0;
  EXPECT_EQ(entryOf("chGetLine*5", line, 1, &count), std::to_string(ab) + "/0");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(call("chIncFeatureLine*5", {num(chart), num(f), num(2), num(bc), num(0)}), "int 2");
  EXPECT_EQ(call("chGetMetricType*2", {num(chart), num(f)}), "int 4");
  // The group of a feature without an auxiliary dictionary.
  std::vector<kwxVariant> group;
  callWithVariables("chGetFeatureProperty*4", {num(chart), num(f), num(1)}, {"g"}, &group);
  EXPECT_EQ(group[0].ToInt(), 2);
  EXPECT_EQ(call("chSetFeatureNode*3", {num(chart), num(f), num(a)}), "int 0");
  EXPECT_EQ(proc.Message(), "feature has another type of geometry");

  // An edge geometry: the same edge again is refused.
  const std::int32_t g = callInt("chCrtFeature*2", {num(chart), num(5)});
  EXPECT_EQ(call("chSetFeatureEdge*3", {num(chart), num(g), num(bc)}), "int 1");
  EXPECT_EQ(call("chIncFeatureLine*5", {num(chart), num(g), num(0), num(bc), num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "edge " + std::to_string(bc) + " already presents in the line");
  callWithVariables("chGetFeatureEdge*3", {num(chart), num(g)}, {"e"}, &out);
  EXPECT_EQ(out[0].ToInt(), bc);
  // Dropping an edge with nodes leaves it in the chart.
  EXPECT_EQ(call("chDropMetric*2", {num(chart), num(g)}), "int 1");
  EXPECT_EQ(call("chGetMetricType*2", {num(chart), num(g)}), "int 0");
  EXPECT_EQ(call("chUpdateEdge*2", {num(chart), num(bc)}), "int 1");
  EXPECT_EQ(call("chDropMetric*2", {num(chart), num(g)}), "int 1");  // nothing to drop

  // A node geometry and its box.
  EXPECT_EQ(call("chSetFeatureNode*3", {num(chart), num(g), num(c)}), "int 1");
  std::vector<kwxVariant> box;
  EXPECT_EQ(callWithVariables("chFeatureBorder*6", {num(chart), num(g)}, {"x0", "y0", "x1", "y1"}, &box).ToInt(), 1);
  EXPECT_EQ(box[0].ToInt(), 20);
  EXPECT_EQ(box[2].ToInt(), 20);
}

TEST_F(CtxLinesAreas, AssemblingASegmentWritesTheChainBack) {
  const std::int32_t array = proc.NewArray();
  for (std::int32_t value : {bc, -ab}) {
    kwxVariant item;
    item.InitInt(value);
    proc.ArrayAppend(array, item);
  }
  EXPECT_EQ(call("chAssembleSegment*2", {num(chart), num(array)}), "int 2");
  // One chain a → b → c: the reversed ab runs forward again, first.
  EXPECT_EQ(proc.ArrayItem(array, 1).ToInt(), ab);
  EXPECT_EQ(proc.ArrayItem(array, 2).ToInt(), bc);
  kwxVariant bad;
  bad.InitInt(99);
  proc.ArrayAppend(array, bad);
  EXPECT_EQ(call("chAssembleSegment*2", {num(chart), num(array)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal edge: 99");
}

}  // namespace ctx_lines_areas_test

namespace ctx_lines_areas_test {

TEST_F(CtxLinesAreas, AreaFeaturesGrowRingByRing) {
  // A square from a (0,0) over b (10,0) to (10,10) and (0,10).
  const std::int32_t d = node(10, 10), e = node(0, 10);
  const std::int32_t bd = callInt("chCrtEdge*3", {num(chart), num(b), num(d)});
  const std::int32_t de = callInt("chCrtEdge*3", {num(chart), num(d), num(e)});
  const std::int32_t ea = callInt("chCrtEdge*3", {num(chart), num(e), num(a)});
  const std::int32_t f = callInt("chCrtFeature*2", {num(chart), num(1)});
  EXPECT_EQ(call("chIncFeatureArea*6", {num(chart), num(f), num(0), num(0), num(ab), num(0)}), "int 1")
      << proc.Message();
  EXPECT_EQ(call("chGetMetricType*2", {num(chart), num(f)}), "int 8");
  EXPECT_EQ(call("chIncFeatureArea*6", {num(chart), num(f), num(1), num(0), num(bd), num(0)}), "int 2");
  EXPECT_EQ(call("chIncFeatureArea*6", {num(chart), num(f), num(1), num(0), num(de), num(0)}), "int 3");
  EXPECT_EQ(call("chIncFeatureArea*6", {num(chart), num(f), num(1), num(0), num(ea), num(0)}), "int 4");
  // Ring 0, position 0: the ring count, nothing assigned.
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("chGetFeatureArea*6", {num(chart), num(f), num(0), num(0)}, {"e", "fl"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToInt(), -777);
  EXPECT_EQ(callWithVariables("chGetFeatureArea*6", {num(chart), num(f), num(0), num(4)}, {"e", "fl"}, &out).ToInt(), 4);
  std::set<std::int32_t> edges;
  for (int p = 1; p <= 4; ++p) {
    callWithVariables("chGetFeatureArea*6", {num(chart), num(f), num(1), num(p)}, {"e", "fl"}, &out);
    edges.insert(out[0].ToInt());
  }
  EXPECT_EQ(edges, (std::set<std::int32_t>{ab, bd, de, ea}));
  // A ring beyond the count is a new ring.
  const std::int32_t loop = callInt("chCrtEdge*3", {num(chart), num(c), num(c)});
  EXPECT_EQ(call("chIncFeatureArea*6", {num(chart), num(f), num(9), num(0), num(loop), num(0)}), "int 2");
  EXPECT_EQ(call("chEdiFeatureArea*5", {num(chart), num(f), num(loop), num(0), num(0)}), "int 1");
  EXPECT_EQ(callWithVariables("chGetFeatureArea*6", {num(chart), num(f), num(0), num(0)}, {"e", "fl"}, &out).ToInt(), 1);
  EXPECT_EQ(call("chEdiFeatureArea*5", {num(chart), num(f), num(999), num(0), num(0)}), "int 0");

  // Ring 0: the edge goes first into the flat list; every edge stays.
  EXPECT_EQ(call("chIncFeatureArea*6", {num(chart), num(f), num(0), num(1), num(loop), num(0)}) != "int 0", true)
      << proc.Message();
  EXPECT_EQ(callWithVariables("chGetFeatureArea*6", {num(chart), num(f), num(0), num(1)}, {"e", "fl"}, &out).ToInt(), 5);

  // The only edge of the outer ring cannot go.
  const std::int32_t g = callInt("chCrtFeature*2", {num(chart), num(1)});
  const std::int32_t other = callInt("chCrtEdge*3", {num(chart), num(a), num(a)});
  ASSERT_EQ(call("chIncFeatureArea*6", {num(chart), num(g), num(0), num(0), num(other), num(0)}), "int 1");
  EXPECT_EQ(call("chEdiFeatureArea*5", {num(chart), num(g), num(other), num(0), num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "cannot remove the whole external contour");
  const std::int32_t bare = callInt("chCrtFeature*2", {num(chart), num(1)});
  EXPECT_EQ(callWithVariables("chGetFeatureArea*6", {num(chart), num(bare), num(0), num(0)}, {"e", "fl"}, &out).ToInt(), 0);
  EXPECT_EQ(proc.Message(), "feature has another type of geometry");
}

// Positions outside the edge list: over all rings they name no edge, within
// one ring they are taken to its first or last entry.
TEST_F(CtxLinesAreas, AreaPositionsOutsideTheListReadNothingOrTheNearestEntry) {
  const std::int32_t d = node(10, 10), e = node(0, 10);
  const std::int32_t ring[] = {ab, callInt("chCrtEdge*3", {num(chart), num(b), num(d)}),
                               callInt("chCrtEdge*3", {num(chart), num(d), num(e)}),
                               callInt("chCrtEdge*3", {num(chart), num(e), num(a)})};
  const std::int32_t f = callInt("chCrtFeature*2", {num(chart), num(1)});
  ASSERT_EQ(call("chIncFeatureArea*6", {num(chart), num(f), num(0), num(0), num(ring[0]), num(0)}), "int 1");
  for (int k = 1; k < 4; ++k)
    ASSERT_EQ(call("chIncFeatureArea*6", {num(chart), num(f), num(1), num(0), num(ring[k]), num(0)}),
              "int " + std::to_string(k + 1));
  std::vector<kwxVariant> out;
  const auto first = [&](int r) {
    callWithVariables("chGetFeatureArea*6", {num(chart), num(f), num(r), num(1)}, {"e", "fl"}, &out);
    return out[0].ToInt();
  };
  const auto last = [&](int r) {
    callWithVariables("chGetFeatureArea*6", {num(chart), num(f), num(r), num(4)}, {"e", "fl"}, &out);
    return out[0].ToInt();
  };
  const struct {
    int ring;
    std::int32_t position;
    int result;
    std::int32_t edge;  // -777: nothing assigned
  } cases[] = {
      {0, -1, 0, -777},      {0, INT32_MIN, 0, -777},   {0, 5, 0, -777},
      {1, -3, 4, first(1)},  {1, INT32_MIN, 4, first(1)}, {1, INT32_MAX, 4, last(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ring) + " " + std::to_string(c.position));
    const kwxVariant result =
        callWithVariables("chGetFeatureArea*6", {num(chart), num(f), num(c.ring), num(c.position)}, {"e", "fl"}, &out);
    EXPECT_EQ(result.ToInt(), c.result);
    EXPECT_EQ(out[0].ToInt(), c.edge);
  }
}

}  // namespace ctx_lines_areas_test

namespace ctx_lines_areas_test {

// The group byte of a bound area feature comes from the auxiliary dictionary
// of the feature's S-57 edition when one is loaded.
TEST_F(CtxLinesAreas, BindingTakesTheGroupFromTheAuxiliaryDictionary) {
  const auto group = [&](std::int32_t f) {
    std::vector<kwxVariant> out;
    callWithVariables("chGetFeatureProperty*4", {num(chart), num(f), num(1)}, {"g"}, &out);
    return out[0].ToInt();
  };
  const auto areaFeature = [&] {
    const std::int32_t f = callInt("chCrtFeature*2", {num(chart), num(42)});  // a depth area
    const std::int32_t area = callInt("chCrtArea*1", {num(chart)});
    const std::int32_t ring = callInt("chCrtEdge*3", {num(chart), num(c), num(c)});
    callInt("chIncArea*5", {num(chart), num(area), num(1), num(ring), num(2)});
    EXPECT_EQ(call("chSetFeatureArea*3", {num(chart), num(f), num(area)}), "int 1") << proc.Message();
    return f;
  };
  EXPECT_EQ(group(areaFeature()), 2);
  // A stand-in of the edition 3 auxiliary dictionary that puts depth areas
  // into group 1 (the property +2376145311 marks them).
  writeDictionary(R"(int4 version 1003;
string title "Auxiliary";
idcode ListOfAllObjects { DEPARE };
idcode ListOfAllAttributes { DRVAL1 };
DEPARE { uint2 dx90code 42; string title "Depth area"; byte +2376145311 1; }
DRVAL1 { uint2 dx90code 87; string title "Depth"; byte type 3; }
)",
                  "S57_3Aux");
  ASSERT_NE(ch_LoadDictionary((folder() / "S57_3Aux.dic").c_str()), nullptr);
  EXPECT_EQ(group(areaFeature()), 1);
}

}  // namespace ctx_lines_areas_test
