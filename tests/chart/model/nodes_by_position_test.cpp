// The node index by position answers as the scans of every node do, while
// nodes are added, deleted and made again in freed slots.

#include "chart/model/nodes_by_position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "chart/model/element_edit.h"
#include "chart/model/index_build.h"
#include "tests/chart/feature_fixture.h"

namespace {

class NodesByPositionTest : public chart::test::FeatureFixture {
 protected:
  ChTopology* topo() { return &chart->topology; }
  std::int32_t makeNode(_xy_ p) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(topo(), &index, p), CH_OK);
    return index;
  }
  std::int32_t makeEdge(std::int32_t a, std::int32_t b) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(topo(), &index, a, b, 0, nullptr, nullptr), CH_OK);
    return index;
  }
  // Both look-ups at every point the test uses, against the scans.
  void expectSameAnswers(chart::model::NodesByPosition& index, const char* when) {
    for (const _xy_ p : {_xy_{0, 0}, _xy_{5, 5}, _xy_{9, 9}, _xy_{7, 7}, _xy_{-3, 4}, _xy_{100, 0}}) {
      EXPECT_EQ(index.usedAt(p), ch_FindUsedNodeAtStrict(topo(), p)) << when << " at " << p.x << "," << p.y;
      EXPECT_EQ(index.anyAt(p), ch_FindUsedNodeAt(topo(), p)) << when << " at " << p.x << "," << p.y;
    }
  }
};

TEST_F(NodesByPositionTest, AnswersAsTheScansWhileNodesComeAndGo) {
  const std::int32_t lone1 = makeNode({5, 5});
  const std::int32_t lone2 = makeNode({5, 5});
  const std::int32_t far = makeNode({9, 9});
  makeNode({-3, 4});
  chart::model::NodesByPosition index(topo());
  expectSameAnswers(index, "two nodes without users");  // the last of them
  EXPECT_EQ(index.anyAt({5, 5}), lone2);

  const std::int32_t used = makeNode({5, 5});  // appended without telling the index
  makeEdge(used, far);
  expectSameAnswers(index, "an appended node with an edge");
  EXPECT_EQ(index.usedAt({5, 5}), used);

  makeEdge(lone1, far);  // an older node at the point gets an edge: it comes first
  expectSameAnswers(index, "an older node with an edge");
  EXPECT_EQ(index.usedAt({5, 5}), lone1);

  ASSERT_EQ(ch_DeleteNode(topo(), lone2), CH_OK);
  expectSameAnswers(index, "a node deleted");
  const std::int32_t reused = makeNode({7, 7});  // in the freed slot, at another point
  ASSERT_EQ(reused, lone2);
  index.refile(reused);
  expectSameAnswers(index, "a node made in a freed slot");
  EXPECT_EQ(index.anyAt({7, 7}), reused);

  for (std::int32_t k = 0; k < 3000; ++k) makeNode({100, k % 2});  // the index grows past its first buckets
  expectSameAnswers(index, "many nodes appended");
}

// An index of a few boxes files the nodes inside them and scans for a point
// outside them; either way it answers as the scans do, whatever the boxes:
// thin ones along a cut and a border, a point, an empty one, none at all.
TEST_F(NodesByPositionTest, AnIndexOfARegionAnswersAsTheScans) {
  std::vector<_xy_> points;
  for (std::int32_t k = 0; k < 40; ++k) points.push_back({(k * 37) % 200 - 50, (k * 53) % 120 - 10});
  points.push_back({100, 0});
  points.push_back({-50, 109});
  std::int32_t previous = 0;
  for (const _xy_ p : points) {
    const std::int32_t node = makeNode(p);
    if (previous != 0 && p.x % 3 == 0) makeEdge(previous, node);  // some used, some not
    previous = node;
  }
  makeNode({100, 0});  // a second node at a point, without users
  const struct {
    const char* name;
    std::vector<ChExtent> region;
  } regions[] = {
      {"a cut and a border", {{98, -12, 102, 112}, {-52, 107, 150, 111}}},
      {"one point", {{100, 0, 100, 0}}},
      {"an empty box beside a thin one", {{10, 10, 5, 5}, {-50, -10, -50, 110}}},
      {"no box", {}},
      {"the whole plane", {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}}},
  };
  for (const auto& region : regions) {
    chart::model::NodesByPosition index(topo(), region.region);
    for (const _xy_ p : points) {
      EXPECT_EQ(index.usedAt(p), ch_FindUsedNodeAtStrict(topo(), p)) << region.name << " at " << p.x << "," << p.y;
      EXPECT_EQ(index.anyAt(p), ch_FindUsedNodeAt(topo(), p)) << region.name << " at " << p.x << "," << p.y;
    }
    // A point inside a box is found among the filed nodes, not by a scan.
    for (const _xy_ p : {_xy_{100, 0}, _xy_{-50, 109}}) {
      const bool inside = std::any_of(region.region.begin(), region.region.end(), [p](const ChExtent& box) {
        return p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax;
      });
      const std::uint64_t before = chart::model::nodePositionReads();
      index.anyAt(p);
      if (inside) {
        EXPECT_LT(chart::model::nodePositionReads() - before, 4u) << region.name << " at " << p.x;
      }
    }
  }
}

}  // namespace
