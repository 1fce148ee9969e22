#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attrs.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/change_log.h"
#include "tests/chart/limited_heap_topology.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;

struct AttrEvent {
  std::uint32_t kind;
  std::int32_t index;
  int event;
};
std::vector<AttrEvent> g_attrEvents;
void recordAttrEvent(ChTopology*, std::uint32_t kind, std::int32_t index, int event) {
  g_attrEvents.push_back({kind, index, event});
}

class AttrTest : public ::testing::Test {
 protected:
  AttrTest() {
    node = topo.node(1, 2);
    edge = topo.edge({{0, 0}, {4, 4}});
    g_attrEvents.clear();
    ch_SetTopologyCallback(recordAttrEvent);
    ch_StartChangeLog(topo.get());
  }
  ~AttrTest() override { ch_SetTopologyCallback(nullptr); }

  std::vector<std::uint16_t> codes(std::uint32_t kind, std::int32_t index) {
    std::vector<std::uint16_t> result;
    std::uint32_t code = 0;
    for (const std::uint8_t* cursor = nullptr;
         (cursor = ch_NextElementAttr(topo.get(), kind, index, cursor, &code, nullptr, nullptr));)
      result.push_back(static_cast<std::uint16_t>(code));
    return result;
  }

  TopologyBuilder topo;
  std::int32_t node = 0, edge = 0;
};

TEST_F(AttrTest, EntriesAreKeptSortedByCode) {
  const std::uint8_t one = 1, eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ch_SetCompactAttr(topo.get(), kChKindNode, node, 401, eight), CH_OK);
  EXPECT_EQ(ch_SetCompactAttr(topo.get(), kChKindNode, node, 400, &one), CH_OK);
  EXPECT_EQ(ch_SetCompactAttr(topo.get(), kChKindNode, node, 402, &one), CH_OK);
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindNode, node, 7, "text", 4), CH_OK);
  EXPECT_EQ(codes(kChKindNode, node), (std::vector<std::uint16_t>{7, 400, 401, 402}));
  const ChIdAttrRecord& record = topo.tables().nodes.idAttrs[node];
  EXPECT_EQ(record.attrCount, 4);
  EXPECT_EQ(record.attrBytes, 4u * 4 + 4 + 1 + 8 + 1);
  // The stored entries are little-endian {code, length, data}.
  const std::uint8_t head[] = {7, 0, 4, 0, 't', 'e', 'x', 't', 0x90, 0x01, 1, 0, 1};
  EXPECT_EQ(std::memcmp(record.attrs, head, sizeof(head)), 0);
  std::uint8_t out[8] = {};
  EXPECT_EQ(ch_GetElementAttr(topo.get(), kChKindNode, node, 401, out), CH_OK);
  EXPECT_EQ(std::memcmp(out, eight, 8), 0);
  EXPECT_EQ(ch_GetElementAttrLength(topo.get(), kChKindNode, node, 401), 8);
  EXPECT_EQ(ch_GetElementAttrCount(topo.get(), kChKindNode, node), 4);
  EXPECT_EQ(ch_SetCompactAttr(topo.get(), kChKindNode, node, 403, &one), CH_BAD_TABLES);
}

TEST_F(AttrTest, SameLengthOverwritesOtherLengthReplaces) {
  const std::uint32_t counter = topo.tables().modifications;
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindEdge, edge, 5, "ab", 2), CH_OK);
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindEdge, edge, 5, "cd", 2), CH_OK);
  EXPECT_EQ(ch_GetElementAttrCount(topo.get(), kChKindEdge, edge), 1);
  EXPECT_EQ(g_attrEvents.size(), 2u);
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindConnectedEdge, edge, 5, "xyz", 3), CH_OK);
  EXPECT_EQ(g_attrEvents.size(), 4u);  // a removal and an addition
  EXPECT_EQ(g_attrEvents.back().kind, kChKindConnectedEdge);
  EXPECT_EQ(g_attrEvents.back().index, edge);
  EXPECT_EQ(g_attrEvents.back().event, 0);
  char out[3] = {};
  EXPECT_EQ(ch_GetElementAttr(topo.get(), kChKindEdge, edge, 5, out), CH_OK);
  EXPECT_EQ(std::string(out, 3), "xyz");
  EXPECT_EQ(topo.tables().modifications, counter + 4);
  ASSERT_EQ(topo.tables().changeLogCount, 4);
  EXPECT_EQ(topo.tables().changeLog[3], chMakeRef(edge, kChKindConnectedEdge));
}

TEST_F(AttrTest, RemovingTheLastAttributeFreesTheList) {
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindNode, node, 9, "a", 1), CH_OK);
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindNode, node, 3, "b", 1), CH_OK);
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindNode, node, 9, nullptr, 0), CH_OK);
  EXPECT_EQ(codes(kChKindNode, node), (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindNode, node, 3, nullptr, 0), CH_OK);
  const ChIdAttrRecord& record = topo.tables().nodes.idAttrs[node];
  EXPECT_EQ(record.attrCount, 0);
  EXPECT_EQ(record.attrBytes, 0u);
  EXPECT_EQ(record.attrs, nullptr);
  const std::size_t events = g_attrEvents.size();
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindNode, node, 3, nullptr, 0), CH_OK);  // absent: nothing happens
  EXPECT_EQ(g_attrEvents.size(), events);
  EXPECT_EQ(ch_GetElementAttr(topo.get(), kChKindNode, node, 3, nullptr), CH_ABSENT);
}

TEST_F(AttrTest, CursorWalksEntriesToTheEnd) {
  ch_SetElementAttr(topo.get(), kChKindEdge, edge, 1, "a", 1);
  ch_SetElementAttr(topo.get(), kChKindEdge, edge, 2, "bc", 2);
  std::uint32_t code = 0, length = 0;
  char data[4] = {};
  const std::uint8_t* first = ch_NextElementAttr(topo.get(), kChKindEdge, edge, nullptr, &code, &length, data);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(length, 1u);
  const std::uint8_t* second = ch_NextElementAttr(topo.get(), kChKindEdge, edge, first, &code, &length, data);
  const ChIdAttrRecord& record = topo.tables().edges.idAttrs[edge];
  EXPECT_EQ(second, record.attrs + record.attrBytes);
  EXPECT_EQ(code, 2u);
  EXPECT_EQ(std::string(data, 2), "bc");
  EXPECT_EQ(ch_NextElementAttr(topo.get(), kChKindEdge, edge, second, &code, &length, data), nullptr);
  EXPECT_EQ(ch_NextElementAttr(topo.get(), kChKindNode, node, nullptr, &code, &length, data), nullptr);
}

TEST_F(AttrTest, RefusalsLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    std::uint32_t kind;
    std::int32_t index;
    int expected;
  } cases[] = {
      {"line kind", kChKindLine, 1, CH_WRONG_KIND},
      {"feature kind", 64, 1, CH_WRONG_KIND},
      {"index 0", kChKindNode, 0, CH_BAD_INDEX},
      {"index past count", kChKindEdge, 2, CH_BAD_INDEX},
      {"negative index", kChKindEdge, -1, CH_BAD_INDEX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ch_SetElementAttr(topo.get(), c.kind, c.index, 1, "a", 1), c.expected) << c.name;
    EXPECT_EQ(ch_GetElementAttr(topo.get(), c.kind, c.index, 1, nullptr), c.expected) << c.name;
    EXPECT_EQ(ch_GetElementAttrLength(topo.get(), c.kind, c.index, 1), 0) << c.name;
  }
  std::vector<char> tooLong(70000, 'x');
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindNode, node, 1, tooLong.data(), tooLong.size()), CH_NO_MEMORY);
  EXPECT_TRUE(g_attrEvents.empty());
  EXPECT_EQ(topo.tables().changeLogCount, -1);
  ch_DropIndexTables(topo.get(), kChHasIdAttrs);
  EXPECT_EQ(ch_SetElementAttr(topo.get(), kChKindNode, node, 1, "a", 1), CH_BAD_TABLES);
  EXPECT_EQ(ch_GetElementAttrCount(topo.get(), kChKindNode, node), 0);
}

TEST_F(AttrTest, ComparisonIgnoresOrderButNotContent) {
  const std::int32_t other = topo.node(5, 5);
  ChIdAttrRecord& a = topo.tables().nodes.idAttrs[node];
  ChIdAttrRecord& b = topo.tables().nodes.idAttrs[other];
  EXPECT_EQ(ch_CompareElementAttrs(kChKindNode, &a, kChKindNode, &b), 0);  // both empty
  ch_SetElementAttr(topo.get(), kChKindNode, node, 1, "a", 1);
  ch_SetElementAttr(topo.get(), kChKindNode, node, 2, "bb", 2);
  ch_SetElementAttr(topo.get(), kChKindNode, other, 2, "bb", 2);
  EXPECT_EQ(ch_CompareElementAttrs(kChKindNode, &a, kChKindNode, &b), 1);
  ch_SetElementAttr(topo.get(), kChKindNode, other, 1, "a", 1);
  EXPECT_EQ(ch_CompareElementAttrs(kChKindNode, &a, kChKindNode, &b), 0);
  EXPECT_EQ(ch_CompareElementAttrs(kChKindNode, &a, kChKindEdge, &b), 1);
  // Entries out of order (as a stored list may hold them) still compare equal.
  std::uint8_t reordered[11] = {2, 0, 2, 0, 'b', 'b', 1, 0, 1, 0, 'a'};
  std::memcpy(b.attrs, reordered, sizeof(reordered));
  EXPECT_EQ(ch_CompareElementAttrs(kChKindNode, &a, kChKindNode, &b), 0);
  b.attrs[10] = 'z';
  EXPECT_EQ(ch_CompareElementAttrs(kChKindNode, &a, kChKindNode, &b), 1);
}

struct RecordedAttrChange {
  std::uint32_t variant;
  std::int32_t index;
  std::uint16_t code;
  std::size_t length;
  bool removed;
};
std::vector<RecordedAttrChange> g_attrChanges;
int recordAttr(ChTopology*, std::uint32_t variant, std::int32_t index, std::uint16_t code, const void* data,
               std::size_t length) {
  g_attrChanges.push_back({variant, index, code, length, data == nullptr});
  return CH_OK;
}

TEST_F(AttrTest, TrackedChangesReachTheRecorderByVariant) {
  const std::int32_t points = topo.edge({{1, 1}, {2, 2}}, 0, 0, kChEdge3D);
  g_attrChanges.clear();
  const auto previous = chart::model::setAttrChangeRecorder(recordAttr);
  ch_SetElementAttr(topo.get(), kChKindNode, node, 1, "a", 1);  // untracked: not recorded
  ChTrackingRecord record{};
  topo.get()->tracking = &record;
  ch_SetElementAttr(topo.get(), kChKindNode, node, 1, "a", 1);  // tracked, but not recording updates
  topo.get()->flags |= kChTopoRecordUpdates;
  ch_SetElementAttr(topo.get(), kChKindNode, node, 1, "b", 1);
  ch_SetElementAttr(topo.get(), kChKindEdge, edge, 2, "cc", 2);
  ch_SetElementAttr(topo.get(), kChKindEdge, points, 3, "d", 1);
  ch_SetElementAttr(topo.get(), kChKindNode, node, 1, nullptr, 0);
  topo.get()->tracking = nullptr;
  chart::model::setAttrChangeRecorder(previous);
  ASSERT_EQ(g_attrChanges.size(), 4u);
  EXPECT_EQ(g_attrChanges[0].variant, kChKindNode);
  EXPECT_EQ(g_attrChanges[1].variant, kChKindEdge);
  EXPECT_EQ(g_attrChanges[1].length, 2u);
  EXPECT_EQ(g_attrChanges[2].variant, kChKind3DEdge);
  EXPECT_EQ(g_attrChanges[2].index, points);
  EXPECT_TRUE(g_attrChanges[3].removed);
}

}  // namespace

namespace {

TEST(AttrMemory, ReplacementThatFindsNoMemoryKeepsTheOldValue) {
  chart::test::LimitedHeapTopology limited(4 << 20, kChHasIdAttrs);
  ChTopology& topology = limited.topology;
  ASSERT_NE(topology.tables, nullptr);
  std::int32_t node = 0;
  ASSERT_EQ(chart::model::takeCreationSlot(&topology, kChKindNode, &node), CH_OK);
  topology.tables->nodes.records[node].flags = kChNodeLive;
  ASSERT_EQ(ch_SetElementAttr(&topology, kChKindNode, node, 5, "abc", 3), CH_OK);
  // Leave only a few bytes free on the element heap.
  ASSERT_NE(limited.ballast(8), nullptr);
  const std::vector<char> longer(100, 'x');
  EXPECT_EQ(ch_SetElementAttr(&topology, kChKindNode, node, 5, longer.data(), longer.size()), CH_NO_MEMORY);
  EXPECT_EQ(ch_SetElementAttr(&topology, kChKindNode, node, 6, longer.data(), longer.size()), CH_NO_MEMORY);
  char out[3] = {};
  EXPECT_EQ(ch_GetElementAttr(&topology, kChKindNode, node, 5, out), CH_OK);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(ch_GetElementAttrCount(&topology, kChKindNode, node), 1);
  // A shorter value needs no memory.
  EXPECT_EQ(ch_SetElementAttr(&topology, kChKindNode, node, 5, "z", 1), CH_OK);
  EXPECT_EQ(ch_GetElementAttrLength(&topology, kChKindNode, node, 5), 1);
}

}  // namespace
