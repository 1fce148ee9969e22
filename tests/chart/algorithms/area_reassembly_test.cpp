// Rebuilding one area from its edges.

#include "chart/algorithms/area_reassembly.h"

#include <gtest/gtest.h>

#include "chart/model/feature_table.h"
#include "tests/chart/algorithms/algorithm_fixture.h"

namespace {

class AreaReassembly : public chart::test::AlgorithmFixture {
 protected:
  std::int32_t ringCount(std::int32_t area) { return t().areas.records[area].refCount; }
};

// A ring that crosses itself (a bow tie) becomes two areas; the area's
// features get one copy on the second, with a new identifier and the same links.
TEST_F(AreaReassembly, ASelfCrossingAreaBecomesSeveralAreas) {
  const std::int32_t start = makeNode({0, 0});
  const std::int32_t bowTie = makeEdge(start, start, {{1000, 1000}, {1000, 0}, {0, 1000}});
  const std::int32_t area = makeArea({chMakeRef(bowTie, kChKindEdge)});
  const std::int32_t row = featureOn(chart::test::kLand, chMakeRef(area, kChKindArea));
  const std::int32_t other = featureOn(chart::test::kBuoy, chMakeRef(makeNode({5000, 5000}), kChKindNode));
  ASSERT_EQ(ch_AddFeatureLink(row, other, kChLinkPeer, table), 0);
  const std::int32_t features = ch_FeatureCount(table);
  const std::int32_t areas = t().areas.live;

  ASSERT_EQ(ReassembleArea(chart, area), 2);
  EXPECT_EQ(t().areas.live, areas + 1);
  EXPECT_EQ(ch_FeatureCount(table), features + 1);
  std::int32_t copies = 0;
  for (std::int32_t r = 0; r < table->rowCount; ++r) {
    const ChFeature* f = ch_FeatureAt(table, r);
    if (r == row || !(f->flags & kChFeatureLive) || ch_GetFeatureCode(f) != chart::test::kLand) continue;
    ++copies;
    EXPECT_EQ(f->geomRef & 0x0F, kChKindArea);
    EXPECT_NE(chRefIndex(f->geomRef), area);
    EXPECT_FALSE(*ch_GetFeatureId(table, r) == *ch_GetFeatureId(table, row));
    ASSERT_EQ(f->linkCount, 1u);
    EXPECT_EQ(ch_GetFeatureLinks(f, table)[0] >> 8, static_cast<std::uint32_t>(other));
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(ch_FeatureAt(table, row)->geomRef, chMakeRef(area, kChKindArea));
}

TEST_F(AreaReassembly, ASlitDisappears) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({1000, 0}), c = makeNode({1000, 1000}),
                     d = makeNode({0, 1000}), s = makeNode({500, 500});
  const std::int32_t ab = makeEdge(a, b), bs = makeEdge(b, s), bc = makeEdge(b, c), cd = makeEdge(c, d),
                     da = makeEdge(d, a);
  const std::int32_t ring = makeLine({chMakeRef(ab, 0), chMakeRef(bs, 0), chMakeRef(bs, kChRefReversed),
                                      chMakeRef(bc, 0), chMakeRef(cd, 0), chMakeRef(da, 0)});
  const std::int32_t area = makeArea({chMakeRef(ring, 0)});
  featureOn(chart::test::kLand, chMakeRef(area, kChKindArea));
  ASSERT_EQ(ReassembleArea(chart, area), 1);
  std::int32_t edges = 0;
  for (std::int32_t k = 0; k < ringCount(area); ++k) {
    const ChElementRef r = t().areas.records[area].refs[k];
    if (r & kChKindEdge) {
      EXPECT_NE(chRefIndex(r), bs);
      ++edges;
    } else {
      for (ChElementRef e : lineRefs(chRefIndex(r))) {
        EXPECT_NE(chRefIndex(e), bs);
        ++edges;
      }
    }
  }
  EXPECT_EQ(edges, 4);
  // The old ring goes; its slit edge is left unused for the next purge.
  EXPECT_FALSE(live(kChKindLine, ring));
}

TEST_F(AreaReassembly, NoRingLeavesTheAreaAsItWas) {
  const std::int32_t n = makeNode({10, 10});
  const std::int32_t point = makeEdge(n, n);
  const std::int32_t area = makeArea({chMakeRef(point, kChKindEdge)});
  EXPECT_EQ(ReassembleArea(chart, area), 0);
  EXPECT_TRUE(live(kChKindArea, area));
  EXPECT_EQ(t().areas.records[area].refs[0] >> 8, static_cast<std::uint32_t>(point));
  EXPECT_EQ(ReassembleArea(chart, 0), 0);
  EXPECT_EQ(ReassembleArea(nullptr, area), 0);
}

}  // namespace
