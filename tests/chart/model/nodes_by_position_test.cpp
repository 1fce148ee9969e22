// The node index by position answers as the scans of every node do, while
// nodes are added, deleted and made again in freed slots.

#include "chart/model/nodes_by_position.h"

#include <gtest/gtest.h>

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

}  // namespace
