#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_tables.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/win/heap.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::model::takeCreationSlot;
using chart::test::TopologyBuilder;

constexpr std::size_t kRecordTablesBytes =
    4096 * (sizeof(ChNodeRecord) + sizeof(ChEdgeRecord) + sizeof(ChLineRecord) + sizeof(ChAreaRecord));

// A topology context whose element heap may hold at most maxBytes.
struct CappedTopology {
  explicit CappedTopology(std::size_t maxBytes) {
    topology.elementHeap = Tool_HeapCreate(0, maxBytes);
    topology.scratchHeap = Tool_HeapCreate(0, 0);
  }
  ~CappedTopology() { ch_FreeTopology(&topology); }
  ChTopology topology{};
};

TEST(ElementTables, ReserveGrowsInStepsOnlyWhenNeeded) {
  TopologyBuilder topo;
  ChElementTables& t = topo.tables();
  const ChNodeRecord* before = t.nodes.records;
  EXPECT_EQ(ch_ReserveNodes(topo.get(), 4094), CH_OK);  // 1 + 4094 < 4096
  EXPECT_EQ(t.nodes.capacity, 4096);
  EXPECT_EQ(t.nodes.records, before);
  const std::int32_t kept = topo.node(3, 4);
  EXPECT_EQ(ch_ReserveNodes(topo.get(), 4095), CH_OK);  // 2 + 4095 >= 4096
  EXPECT_EQ(t.nodes.capacity, 8192);                     // 4096 + 4095 rounded up
  EXPECT_EQ(t.nodes.records[kept].x, 3);                 // entries copied
  EXPECT_NE(t.nodes.crossRefs, nullptr);                 // every present table grows
  EXPECT_NE(t.nodes.idAttrs, nullptr);
  EXPECT_EQ(ch_ReserveLines(topo.get(), 1), CH_OK);
  EXPECT_EQ(t.lines.capacity, 4096);
  EXPECT_EQ(ch_ReserveAreas(topo.get(), 5000), CH_OK);
  EXPECT_EQ(t.areas.capacity, 12288);
}

TEST(ElementTables, ReserveBeyondTheLimitKeepsTheTables) {
  TopologyBuilder topo;
  ChElementTables& t = topo.tables();
  const ChEdgeRecord* before = t.edges.records;
  EXPECT_EQ(ch_ReserveEdges(topo.get(), kChMaxEdges), CH_NO_MEMORY);
  EXPECT_EQ(ch_ReserveNodes(topo.get(), kChMaxNodes), CH_NO_MEMORY);
  EXPECT_EQ(ch_ReserveLines(topo.get(), kChMaxLines), CH_NO_MEMORY);
  EXPECT_EQ(ch_ReserveAreas(topo.get(), kChMaxAreas), CH_NO_MEMORY);
  EXPECT_EQ(t.edges.records, before);
  EXPECT_EQ(t.edges.capacity, 4096);
}

TEST(ElementTables, ResizeShrinksDownToTheCountOnly) {
  TopologyBuilder topo;
  ChElementTables& t = topo.tables();
  ASSERT_EQ(ch_ReserveNodes(topo.get(), 5000), CH_OK);
  ASSERT_GT(t.nodes.capacity, 4096);
  const std::int32_t kept = topo.node(3, 4);
  EXPECT_EQ(chart::model::resizeGroup(topo.get(), kChKindNode, 4096), CH_OK);
  EXPECT_EQ(t.nodes.capacity, 4096);
  EXPECT_EQ(t.nodes.records[kept].x, 3);
  // Every present table follows.
  EXPECT_EQ(platform::win::heapSize(topo.get()->elementHeap, t.nodes.crossRefs), 4096 * sizeof(ChCrossRef));
  // Below the count of rows: refused, nothing changed.
  const ChNodeRecord* records = t.nodes.records;
  EXPECT_EQ(chart::model::resizeGroup(topo.get(), kChKindNode, kept), CH_NO_MEMORY);
  EXPECT_EQ(t.nodes.records, records);
  EXPECT_EQ(t.nodes.capacity, 4096);
  // Growing goes through it too, but growGroup never shrinks.
  EXPECT_EQ(chart::model::growGroup(topo.get(), kChKindNode, 100), CH_OK);
  EXPECT_EQ(t.nodes.capacity, 4096);
  // A table resized where it lies still hands out clean slots past the rows.
  t.nodes.records[t.nodes.count].x = 99;
  EXPECT_EQ(chart::model::growGroup(topo.get(), kChKindNode, 8192), CH_OK);
  EXPECT_EQ(t.nodes.records[t.nodes.count].x, 0);
  EXPECT_EQ(chart::model::resizeGroup(topo.get(), 0x20, 4096), CH_WRONG_KIND);
}

TEST(ElementTables, FailedGrowthKeepsTheOldTables) {
  CappedTopology capped(kRecordTablesBytes + 4096);
  ChTopology* topology = &capped.topology;
  topology->tables = ch_CreateElementTables(topology, 0, 0, 0, 0, 0);
  ASSERT_NE(topology->tables, nullptr);
  ChEdgeRecord* before = topology->tables->edges.records;
  before[0].flags = 0;  // slot 0 exists
  EXPECT_EQ(ch_ReserveEdges(topology, 5000), CH_NO_MEMORY);
  EXPECT_EQ(topology->tables->edges.records, before);
  EXPECT_EQ(topology->tables->edges.capacity, 4096);
}

TEST(ElementTables, FailedCreationLeavesNothingBehind) {
  CappedTopology capped(kRecordTablesBytes / 2);
  EXPECT_EQ(ch_CreateElementTables(&capped.topology, kChHasCrossRefs | kChHasIdAttrs, 10, 10, 10, 10), nullptr);
  EXPECT_EQ(platform::win::heapBlockCount(capped.topology.elementHeap), 0u);
  EXPECT_EQ(ch_CreateElementTables(&capped.topology, 0, kChMaxNodes + 1, 1, 1, 1), nullptr);
}

TEST(ElementTables, DeletedSlotsAreReusedUnlessAppendOnly) {
  TopologyBuilder topo;
  const std::int32_t a = topo.node(1, 1);
  const std::int32_t b = topo.node(2, 2);
  topo.node(3, 3);
  topo.killNode(a);
  topo.killNode(b);
  std::int32_t index = 0;
  ASSERT_EQ(takeCreationSlot(topo.get(), kChKindNode, &index), CH_OK);
  EXPECT_EQ(index, a);  // the lowest free slot
  EXPECT_EQ(topo.tables().nodes.count, 4);
  topo.get()->flags |= kChTopoAppendOnly;
  ASSERT_EQ(takeCreationSlot(topo.get(), kChKindNode, &index), CH_OK);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(topo.tables().nodes.count, 5);
}

TEST(ElementTables, TakingTheLastSlotGrowsByOneStep) {
  TopologyBuilder topo;
  topo.get()->flags |= kChTopoAppendOnly;  // the slots taken here stay dead
  std::int32_t index = 0;
  for (int i = 1; i < 4096; ++i) ASSERT_EQ(takeCreationSlot(topo.get(), kChKind3DEdge, &index), CH_OK);
  EXPECT_EQ(index, 4095);
  EXPECT_EQ(topo.tables().edges.capacity, 4096);
  ASSERT_EQ(takeCreationSlot(topo.get(), kChKindConnectedEdge, &index), CH_OK);
  EXPECT_EQ(index, 4096);
  EXPECT_EQ(topo.tables().edges.capacity, 8192);
}

TEST(ElementTables, RefusesASlotBeyondTwentyFourBits) {
  TopologyBuilder topo;
  topo.get()->flags |= kChTopoAppendOnly;
  ChAreaGroup& areas = topo.tables().areas;
  const std::int32_t count = areas.count, capacity = areas.capacity;
  // Pretend the table is full up to the last nameable index (nothing is read).
  areas.count = kChMaxElementIndex;
  areas.capacity = kChMaxElementIndex + 2;
  std::int32_t index = 0;
  EXPECT_EQ(takeCreationSlot(topo.get(), kChKindArea, &index), CH_OK);
  EXPECT_EQ(index, kChMaxElementIndex);
  EXPECT_EQ(takeCreationSlot(topo.get(), kChKindArea, &index), CH_NO_MEMORY);
  EXPECT_EQ(areas.count, kChMaxElementIndex + 1);
  areas.count = count;
  areas.capacity = capacity;
}

TEST(ElementTables, IndexCheckAndKindSelectors) {
  TopologyBuilder topo;
  const std::int32_t node = topo.node(0, 0);
  const std::int32_t edge = topo.edge({{0, 0}, {1, 1}});
  using chart::model::checkElementIndex;
  EXPECT_EQ(checkElementIndex(topo.get(), kChKindNode, node), CH_OK);
  EXPECT_EQ(checkElementIndex(topo.get(), kChKindNode, 0), CH_BAD_INDEX);
  EXPECT_EQ(checkElementIndex(topo.get(), kChKindNode, node + 1), CH_BAD_INDEX);
  EXPECT_EQ(checkElementIndex(topo.get(), kChKind3DEdge, edge), CH_OK);
  EXPECT_EQ(checkElementIndex(topo.get(), 0x1200 | kChKindConnectedEdge, edge), CH_OK);  // only the low byte counts
  EXPECT_EQ(checkElementIndex(topo.get(), kChKindLine, edge), CH_BAD_INDEX);
  topo.killNode(node);
  EXPECT_EQ(checkElementIndex(topo.get(), kChKindNode, node), CH_BAD_INDEX);
  EXPECT_EQ(chart::model::tableKind(64), 0u);
  EXPECT_EQ(chart::model::tableKind(3), 0u);
}

TEST(ElementTables, DropIndexTablesByMask) {
  TopologyBuilder topo;
  const std::int32_t node = topo.node(0, 0);
  ChElementTables& t = topo.tables();
  t.nodes.idAttrs[node].attrs = static_cast<std::uint8_t*>(Tool_HeapAlloc(topo.get()->elementHeap, 8));
  t.nodes.crossRefs[node].featureUsers = static_cast<std::uint32_t*>(Tool_HeapAlloc(topo.get()->elementHeap, 4));
  t.nodes.crossRefs[node].featureUserCount = 1;
  t.areas.problemPoints = static_cast<_xy_*>(Tool_HeapCalloc(topo.get()->elementHeap, t.areas.capacity, sizeof(_xy_)));
  const std::size_t blocks = platform::win::heapBlockCount(topo.get()->elementHeap);

  ch_DropIndexTables(topo.get(), kChHasIdAttrs);
  EXPECT_EQ(t.presence, kChHasCrossRefs);
  EXPECT_EQ(t.nodes.idAttrs, nullptr);
  EXPECT_EQ(t.areas.side, nullptr);
  // The attribute list and the four tables are gone.
  EXPECT_EQ(platform::win::heapBlockCount(topo.get()->elementHeap), blocks - 5);

  ch_DropIndexTables(topo.get(), kChHasCrossRefs);
  EXPECT_EQ(t.presence, 0u);
  EXPECT_EQ(t.nodes.crossRefs, nullptr);
  EXPECT_NE(t.areas.problemPoints, nullptr);  // area problem points stay

  ch_FreeElementTables(topo.get());
  EXPECT_EQ(topo.get()->tables, nullptr);
  EXPECT_EQ(platform::win::heapBlockCount(topo.get()->elementHeap), 0u);
}

// Which whole pages of [begin, end) are resident, one flag per page.
std::vector<bool> residentPages(const void* begin, const void* end) {
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(kPage - 1);
  std::vector<unsigned char> flags(last > first ? (last - first) / kPage : 0);
  if (!flags.empty()) {
    EXPECT_EQ(::mincore(reinterpret_cast<void*>(first), last - first, flags.data()), 0);
  }
  std::vector<bool> resident;
  for (const unsigned char flag : flags) resident.push_back((flag & 1) != 0);
  return resident;
}

bool all(const std::vector<bool>& flags, bool value) {
  return std::all_of(flags.begin(), flags.end(), [value](bool flag) { return flag == value; });
}

// Written ahead are the records after those made, as many as asked for and
// never past the capacity; what the records held stays, and the pages after
// those asked for stay untouched (they would cost resident memory).
TEST(ElementTables, RecordsWrittenAheadAreTheNextOnesAskedFor) {
  TopologyBuilder topo;
  const std::int32_t a = topo.node(1, 2), b = topo.node(7, 8);
  const std::int32_t edge = topo.edge({{1, 2}, {7, 8}}, a, b);
  ChElementTables& t = topo.tables();
  // Tables this large are mappings of their own: their new pages are fresh.
  ASSERT_EQ(ch_ReserveEdges(topo.get(), 200000), CH_OK);
  ASSERT_EQ(ch_ReserveLines(topo.get(), 100000), CH_OK);
  const struct {
    std::int32_t edges, lines;
  } asked = {50000, t.lines.capacity * 2};
  ch_WriteRecordsAhead(topo.get(), 0, asked.edges, asked.lines, 0, 4);

  EXPECT_EQ(t.nodes.records[b].x, 7);
  EXPECT_EQ(t.edges.records[edge].beginNode, a);
  EXPECT_EQ(t.edges.records[edge].endNode, b);
  EXPECT_EQ(t.edges.count, 2);
  const ChEdgeRecord* edges = t.edges.records;
  EXPECT_TRUE(all(residentPages(edges + t.edges.count, edges + t.edges.count + asked.edges), true));
  // Untouched: the pages past the huge page that holds the last record
  // written (a large table's block may come in huge pages, made whole).
  constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
  const auto writtenEnd = reinterpret_cast<std::uintptr_t>(edges + t.edges.count + asked.edges);
  const auto* untouched = reinterpret_cast<const char*>((writtenEnd + kHugePage - 1) / kHugePage * kHugePage);
  const auto* tableEnd = reinterpret_cast<const char*>(edges + t.edges.capacity);
  ASSERT_LT(untouched, tableEnd) << "the table is too small to show pages left untouched";
  EXPECT_TRUE(all(residentPages(untouched, tableEnd), false));
  // Asked for more than there is room for: the whole rest, and no further
  // (the sanitizer build sees a write past the table).
  EXPECT_TRUE(all(residentPages(t.lines.records + t.lines.count, t.lines.records + t.lines.capacity), true));
  for (std::int32_t i = t.edges.count; i < t.edges.capacity; i += 997) EXPECT_EQ(t.edges.records[i].flags, 0);
}

}  // namespace
