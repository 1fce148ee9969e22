// A contour's edge list put back into one chain.

#include <gtest/gtest.h>

#include "chart/algorithms/area_reassembly.h"
#include "chart/model/detail/feature_rows.h"
#include "tests/chart/algorithms/algorithm_fixture.h"

namespace {

constexpr ChElementRef kForward = 0;
constexpr ChElementRef kBackward = kChRefReversed;

// The four nodes are the corners of a 1000-unit square, and the edges run along its sides, so a
// test can tell from the shared corners which way each edge must face.
class ContourReassembly : public chart::test::AlgorithmFixture {
 protected:
  void SetUp() override {
    AlgorithmFixture::SetUp();
    a = makeNode({0, 0});
    b = makeNode({1000, 0});
    c = makeNode({1000, 1000});
    d = makeNode({0, 1000});
    ab = makeEdge(a, b);
    bc = makeEdge(b, c);
    // Separate edges from bc and ab over the same sides: cb taken forward runs like bc reversed.
    cb = makeEdge(c, b);
    cd = makeEdge(c, d);
    ba = makeEdge(b, a);
    dot = makeEdge(d, d);  // a closed edge without inner vertices: one point
    marked = makeEdge(a, d);
    // Its ends lie 1000 apart, so this flag alone makes it degenerate, whereas dot collapses by
    // its shape.
    t().edges.records[marked].flags |= kChElemDegenerate;
  }
  std::int32_t a = 0, b = 0, c = 0, d = 0, ab = 0, bc = 0, cb = 0, cd = 0, ba = 0, dot = 0, marked = 0;
};

TEST_F(ContourReassembly, EdgesAreDroppedAndTurnedIntoOneChain) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int32_t*, ChElementRef>> before;
    int code;
    std::vector<std::pair<std::int32_t*, ChElementRef>> after;
  };
  // Traced for the second case: ab ends at b, but cb taken forward starts at c. Turned backward it
  // runs from b to c, where cd begins.
  const std::vector<Case> cases = {
      {"a chain stays", {{&ab, kForward}, {&bc, kForward}, {&cd, kForward}}, CH_OK, {}},
      {"a later edge turned", {{&ab, kForward}, {&cb, kForward}, {&cd, kForward}}, CH_OK,
       {{&ab, kForward}, {&cb, kBackward}, {&cd, kForward}}},
      {"a reversed edge that meets turned forward", {{&ab, kForward}, {&bc, kBackward}},
       CH_OK, {{&ab, kForward}, {&bc, kForward}}},
      {"the first turned when only its start meets the second", {{&ba, kForward}, {&bc, kForward}}, CH_OK,
       {{&ba, kBackward}, {&bc, kForward}}},
      {"the first and the second turned", {{&ba, kForward}, {&cb, kForward}}, CH_OK,
       {{&ba, kBackward}, {&cb, kBackward}}},
      {"degenerate edges dropped", {{&ab, kForward}, {&marked, kForward}, {&dot, kForward}, {&bc, kForward}}, CH_OK,
       {{&ab, kForward}, {&bc, kForward}}},
      {"nothing left", {{&marked, kForward}, {&dot, kForward}}, CH_EMPTY_LIST, {}},
  };
  // The loop variable hides the fixture's node c. Each case puts a new line over the same edges,
  // so only references may turn, not the edges.
  for (const Case& c : cases) {
    Refs refs;
    for (const auto& [edge, bits] : c.before) refs.push_back(chMakeRef(*edge, bits));
    const std::int32_t contour = makeLine(refs);
    // Read after makeLine, so that only the reassembly can move the count.
    const std::uint32_t changes = t().modifications;
    EXPECT_EQ(ReassembleContour(chart, contour), c.code) << c.what;
    Refs expected;
    for (const auto& [edge, bits] : c.after) expected.push_back(chMakeRef(*edge, bits));
    // An empty list means the contour must stay as built, whether the code is CH_OK or
    // CH_EMPTY_LIST.
    if (expected.empty()) {
      EXPECT_EQ(lineRefs(contour), refs) << c.what << ": untouched";
      EXPECT_EQ(t().modifications, changes) << c.what << ": no edit";
    } else {
      EXPECT_EQ(lineRefs(contour), expected) << c.what;
    }
  }
  EXPECT_EQ(ReassembleContour(chart, 999), CH_EMPTY_LIST) << "no such contour";
}

}  // namespace
