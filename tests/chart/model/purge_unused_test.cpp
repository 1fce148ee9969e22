#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chart/model/cross_refs.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology_edit.h"
#include "chart/model/topology_form.h"
#include "support/tool/tool_heap.h"

namespace {

// Purging must leave exactly the chart that deleting the unused elements one
// at a time leaves: same slots, same user lists in the same order, same
// flags, same stored bytes, and the same slots taken by the next creations.
class PurgeUnusedTest : public ::testing::Test {
 protected:
  PurgeUnusedTest() { m_previous = ch_SetTopologyCallback(nullptr); }
  ~PurgeUnusedTest() override {
    ch_SetTopologyCallback(m_previous);
    ch_FreeTopology(&purged);
    ch_FreeTopology(&oneByOne);
  }

  // Areas first, each kind from its highest slot down: an element goes when
  // nothing uses it at the moment its turn comes.
  static void deleteUnusedOneByOne(ChTopology* topology) {
    for (const std::uint32_t kind : {kChKindArea, kChKindLine, kChKindEdge, kChKindNode}) {
      for (std::int32_t i = slots(topology, kind) - 1; i >= 1; --i) {
        if (chart::model::isLiveElement(topology, kind, i)) ch_DeleteElement(topology, kind, i, 0);
      }
    }
  }

  static std::int32_t slots(const ChTopology* topology, std::uint32_t kind) {
    const ChElementTables& t = *topology->tables;
    return kind == kChKindNode   ? t.nodes.count
           : kind == kChKindEdge ? t.edges.count
           : kind == kChKindLine ? t.lines.count
                                 : t.areas.count;
  }

  // Everything a later step could see of the chart.
  struct Outcome {
    std::vector<std::uint8_t> stored;
    std::vector<std::vector<std::uint32_t>> users;
    std::vector<std::uint32_t> flags;
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> nextSlots;
    bool operator==(const Outcome&) const = default;
  };

  static std::vector<std::uint32_t> usersOf(const ChCrossRef& entry) {
    return {entry.elementUsers, entry.elementUsers + entry.elementUserCount};
  }

  static Outcome outcome(ChTopology* topology) {
    Outcome o;
    std::size_t length = 0;
    std::uint8_t* block = ch_SaveTopology(topology, &length);
    EXPECT_NE(block, nullptr);
    o.stored.assign(block, block + length);
    Tool_HeapFree(Tool_ProcessHeap(), block);
    const ChElementTables& t = *topology->tables;
    for (std::int32_t i = 0; i < t.nodes.count; ++i) {
      o.users.push_back(usersOf(t.nodes.crossRefs[i]));
      o.flags.push_back(t.nodes.records[i].flags);
    }
    for (std::int32_t i = 0; i < t.edges.count; ++i) {
      o.users.push_back(usersOf(t.edges.crossRefs[i]));
      o.flags.push_back(t.edges.records[i].flags);
    }
    for (std::int32_t i = 0; i < t.lines.count; ++i) {
      o.users.push_back(usersOf(t.lines.crossRefs[i]));
      o.flags.push_back(t.lines.records[i].flags);
    }
    for (std::int32_t i = 0; i < t.areas.count; ++i) o.flags.push_back(t.areas.records[i].flags);
    o.counts = {t.nodes.live, t.edges.live, t.lines.live, t.areas.live, static_cast<std::int32_t>(t.modifications)};
    std::int32_t node = 0, edge = 0, line = 0;
    EXPECT_EQ(ch_CreateNode(topology, &node, {77, 77}), CH_OK);
    EXPECT_EQ(ch_CreateEdge(topology, &edge, node, node, 0, nullptr, nullptr), CH_OK);
    const ChElementRef ref = chMakeRef(edge, 0);
    EXPECT_EQ(ch_CreateLine(topology, &line, 1, &ref), CH_OK);
    o.nextSlots = {node, edge, line};
    return o;
  }

  ChTopology purged{};
  ChTopology oneByOne{};

 private:
  ChTopologyCallback m_previous = nullptr;
};

// A mix of used and unused elements, some used only by elements that go.
void buildMixedChart(ChTopology* topo) {
  ASSERT_EQ(ch_InitEmptyTopology(topo, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), CH_OK);
  std::vector<std::int32_t> n(12);
  for (std::int32_t i = 0; i < 12; ++i) ASSERT_EQ(ch_CreateNode(topo, &n[i], {i * 10, i % 3}), CH_OK);
  const auto edge = [&](std::int32_t a, std::int32_t b) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(topo, &index, a, b, 0, nullptr, nullptr), CH_OK);
    return index;
  };
  const auto line = [&](std::vector<ChElementRef> refs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateLine(topo, &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    return index;
  };
  const auto area = [&](std::vector<ChElementRef> refs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateArea(topo, &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    return index;
  };
  // A hole below the purged slots: the next creation must still take it.
  const std::int32_t gap = edge(n[0], n[11]);
  const std::int32_t shared = edge(n[0], n[1]);    // in a kept, a dropped and a kept line
  const std::int32_t chained = edge(n[1], n[2]);   // only in a line nothing uses
  const std::int32_t ringEdge = edge(n[3], n[4]);  // only in an area nothing uses
  const std::int32_t featured = edge(n[5], n[6]);  // a feature's own
  const std::int32_t spare = edge(n[2], n[7]);     // used by nothing; n[7] keeps a feature
  const std::int32_t loop = edge(n[8], n[8]);      // its node twice, used by nothing
  std::int32_t free = 0;
  const _xy_ inner[] = {{0, 5}, {10, 5}};
  ASSERT_EQ(ch_CreateEdge(topo, &free, 0, 0, 2, inner, nullptr), CH_OK);
  const std::int32_t keptFirst = line({chMakeRef(shared, 0)});
  const std::int32_t dropped = line({chMakeRef(chained, 0), chMakeRef(shared, 0)});
  const std::int32_t keptLast = line({chMakeRef(shared, 0), chMakeRef(featured, 0)});
  const std::int32_t ringLine = line({chMakeRef(ringEdge, 0)});    // only in an unused area
  const std::int32_t sharedRing = line({chMakeRef(featured, 0)});  // in a kept and an unused area
  const std::int32_t keptArea = area({chMakeRef(sharedRing, 0)});
  area({chMakeRef(ringLine, 0), chMakeRef(ringEdge, kChKindEdge), chMakeRef(sharedRing, 0)});
  area({chMakeRef(featured, kChKindEdge)});
  ASSERT_EQ(ch_DeleteEdge(topo, gap), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(topo, kChKindLine, keptFirst, 1), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(topo, kChKindLine, keptLast, 2), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(topo, kChKindArea, keptArea, 3), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(topo, kChKindEdge, featured, 4), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(topo, kChKindNode, n[7], 5), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(topo, kChKindNode, n[9], 6), CH_OK);
  (void)dropped, (void)spare, (void)loop;
}

TEST_F(PurgeUnusedTest, LeavesTheChartThatDeletingOneByOneLeaves) {
  buildMixedChart(&purged);
  buildMixedChart(&oneByOne);
  const ChElementTables& t = *purged.tables;
  const std::int32_t before[] = {t.nodes.live, t.edges.live, t.lines.live, t.areas.live};

  EXPECT_EQ(ch_PurgeUnused(&purged), CH_OK);
  deleteUnusedOneByOne(&oneByOne);

  // Something of every kind went, and something of every kind stayed.
  const std::int32_t after[] = {t.nodes.live, t.edges.live, t.lines.live, t.areas.live};
  for (int kind = 0; kind < 4; ++kind) {
    EXPECT_LT(after[kind], before[kind]) << kind;
    EXPECT_GT(after[kind], 0) << kind;
  }
  EXPECT_EQ(outcome(&purged), outcome(&oneByOne));
}

TEST_F(PurgeUnusedTest, WatchedChartsStillHearOfEachDeletion) {
  static std::vector<std::int32_t> deleted;
  deleted.clear();
  buildMixedChart(&purged);
  buildMixedChart(&oneByOne);
  ch_SetTopologyCallback([](ChTopology*, std::uint32_t, std::int32_t index, int event) {
    if (event == -1) deleted.push_back(index);
  });
  EXPECT_EQ(ch_PurgeUnused(&purged), CH_OK);
  ch_SetTopologyCallback(nullptr);
  const std::int32_t liveBefore = oneByOne.tables->nodes.live + oneByOne.tables->edges.live +
                                  oneByOne.tables->lines.live + oneByOne.tables->areas.live;
  ch_PurgeUnused(&oneByOne);
  const std::int32_t liveAfter = oneByOne.tables->nodes.live + oneByOne.tables->edges.live +
                                 oneByOne.tables->lines.live + oneByOne.tables->areas.live;
  EXPECT_EQ(static_cast<std::int32_t>(deleted.size()), liveBefore - liveAfter);
  EXPECT_EQ(outcome(&purged), outcome(&oneByOne));
}

}  // namespace
