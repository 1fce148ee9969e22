// Element operations that run out of memory part way change nothing.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "chart/model/change_log.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "tests/chart/limited_heap_topology.h"

namespace {

constexpr std::size_t kHeapBytes = 8 << 20;

// A topology on an element heap of fixed size with cross-reference lists and
// a journal, and a ballast block that leaves only a given number of bytes free.
class MemoryTest : public ::testing::Test {
 protected:
  MemoryTest() {
    topo.tracking = static_cast<ChTrackingRecord*>(Tool_HeapCalloc(topo.elementHeap, 1, sizeof(ChTrackingRecord)));
    ch_StartChangeLog(&topo);
  }

  // Everything an operation may touch, as plain values.
  std::vector<std::uint32_t> snapshot() {
    const ChElementTables& t = *topo.tables;
    std::vector<std::uint32_t> state{static_cast<std::uint32_t>(t.nodes.live), static_cast<std::uint32_t>(t.edges.live),
                                     static_cast<std::uint32_t>(t.lines.live), topo.tracking->journalLength,
                                     static_cast<std::uint32_t>(t.changeLogCount), t.modifications};
    for (std::int32_t i = 1; i < t.nodes.count; ++i) {
      const ChCrossRef& users = t.nodes.crossRefs[i];
      state.insert(state.end(), users.elementUsers, users.elementUsers + users.elementUserCount);
      state.push_back(t.nodes.records[i].flags);
    }
    for (std::int32_t i = 1; i < t.edges.count; ++i) {
      const ChCrossRef& users = t.edges.crossRefs[i];
      state.insert(state.end(), users.elementUsers, users.elementUsers + users.elementUserCount);
      state.push_back(static_cast<std::uint32_t>(t.edges.records[i].vertexCount));
      state.push_back(static_cast<std::uint32_t>(t.edges.records[i].endNode));
    }
    for (std::int32_t i = 1; i < t.lines.count; ++i) {
      const ChLineRecord& line = t.lines.records[i];
      state.insert(state.end(), line.refs, line.refs + line.refCount);
    }
    return state;
  }

  // Runs op with ever more free bytes until it succeeds; every failure must
  // report 1 and leave the state as it was. Returns the number of failures.
  int failUntilDone(const std::function<int()>& op) {
    const std::vector<std::uint32_t> before = snapshot();
    int failures = 0;
    for (std::size_t slack = 0; slack < 4096; slack += 4) {
      void* ballast = limited.ballast(slack);
      EXPECT_NE(ballast, nullptr);
      const int result = op();
      Tool_HeapFree(topo.elementHeap, ballast);
      if (result == CH_OK) return failures;
      EXPECT_EQ(result, CH_NO_MEMORY);
      EXPECT_EQ(snapshot(), before) << "after a failure with " << slack << " bytes free";
      ++failures;
    }
    ADD_FAILURE() << "never succeeded";
    return failures;
  }

  chart::test::LimitedHeapTopology limited{kHeapBytes, kChHasCrossRefs};
  ChTopology& topo = limited.topology;
};

TEST_F(MemoryTest, EditsThatFindNoMemoryChangeNothing) {
  std::int32_t a = 0, b = 0, c = 0, e1 = 0, e2 = 0, e3 = 0, l = 0;
  ASSERT_EQ(ch_CreateNode(&topo, &a, {0, 0}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&topo, &b, {10, 0}), CH_OK);
  ASSERT_EQ(ch_CreateNode(&topo, &c, {10, 10}), CH_OK);
  const _xy_ inner[] = {{5, 5}, {6, 6}};
  EXPECT_GT(failUntilDone([&] { return ch_CreateEdge(&topo, &e1, a, b, 2, inner, nullptr); }), 0);
  ASSERT_EQ(ch_CreateEdge(&topo, &e2, b, c, 0, nullptr, nullptr), CH_OK);
  ASSERT_EQ(ch_CreateEdge(&topo, &e3, c, a, 0, nullptr, nullptr), CH_OK);
  const ChElementRef first[] = {chMakeRef(e1, 0), chMakeRef(e2, 0)};
  ASSERT_EQ(ch_CreateLine(&topo, &l, 2, first), CH_OK);
  const ChElementRef second[] = {chMakeRef(e2, 0), chMakeRef(e3, 0), chMakeRef(e1, 0x10)};
  EXPECT_GT(failUntilDone([&] { return ch_EditLine(&topo, l, 3, second); }), 0);
  EXPECT_EQ(topo.tables->lines.records[l].refCount, 3);
  const _xy_ more[] = {{1, 1}, {2, 2}, {3, 3}};
  EXPECT_GT(failUntilDone([&] { return ch_SetEdgeGeometry(&topo, e2, c, a, 3, more, nullptr); }), 0);
  EXPECT_EQ(topo.tables->edges.records[e2].endNode, a);
  EXPECT_GT(failUntilDone([&] { return ch_MoveNode(&topo, b, {20, 20}); }), 0);
  ASSERT_EQ(ch_DeleteLine(&topo, l), CH_OK);
  EXPECT_GT(failUntilDone([&] { return ch_DeleteEdge(&topo, e3); }), 0);
}

}  // namespace
