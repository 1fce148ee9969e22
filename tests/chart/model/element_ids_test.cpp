/*
 * Checks how nodes and edges get their ten-byte identifiers, how these are stored, looked up and
 * generated, and when loading a topology creates the tables that hold them. The fixtures replace
 * the generator's clock with a settable one and put the clock, the callback and the option back
 * afterwards, because that state lives outside the topology and would leak into later tests.
 * Generated numbers also depend on a running counter, so the tests compare against its current
 * value instead of fixed numbers. Two tests use real threads to show that record names and the
 * table override do not leak between them.
 */
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_ids.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "chart/model/change_log.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_attrs.h"
#include "support/tool/options.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;
using Id = std::array<std::uint8_t, kChElementIdSize>;

// Tests that check generated numbers set this first; fixedClock hands it to the generator, so the
// day and minute parts are known.
std::time_t g_now = 0;
std::time_t fixedClock() { return g_now; }

// Byte 0 is the record name, bytes 1 to 4 the number with its lowest byte first, and the rest is
// filled with tail. Number 0x01020304 is stored as 04 03 02 01.
Id makeId(std::uint8_t recordName, std::uint32_t number, std::uint8_t tail = 0) {
  Id id{};
  id[0] = recordName;
  for (int i = 0; i < 4; ++i) id[1 + i] = static_cast<std::uint8_t>(number >> (8 * i));
  for (std::size_t i = 5; i < id.size(); ++i) id[i] = tail;
  return id;
}

// Inverse of the number packing in makeId. The top byte is cast before the shift because a value
// of 128 or more would not fit a signed int, and the year-end number does reach that range.
std::uint32_t recordNumber(const std::uint8_t* id) {
  return id[1] | (id[2] << 8) | (id[3] << 16) | (static_cast<std::uint32_t>(id[4]) << 24);
}

// Swaps in the fixed clock for the length of one test and keeps the earlier one to restore. The
// destructor also clears the topology callback, so a test that installs one need not remove it.
class IdTest : public ::testing::Test {
 protected:
  IdTest() { previousClock = chart::model::setIdClock(fixedClock); }
  ~IdTest() override {
    chart::model::setIdClock(previousClock);
    ch_SetTopologyCallback(nullptr);
  }
  TopologyBuilder topo;
  chart::model::IdClock previousClock;
};

int g_events = 0;
// Only event code 0 is counted; other events leave the total unchanged.
void countEvent(ChTopology*, std::uint32_t, std::int32_t, int event) { g_events += event == 0; }

TEST_F(IdTest, SetAndGetIdentifier) {
  const std::int32_t node = topo.node(0, 0);
  const std::int32_t edge = topo.edge({{0, 0}, {1, 0}});
  const Id id = makeId(kChRecordEdge, 0x01020304, 9);
  g_events = 0;
  ch_SetTopologyCallback(countEvent);
  // Logging is switched on first, since otherwise the missing log entry checked below would prove
  // nothing.
  ch_StartChangeLog(topo.get());
  const std::uint32_t counter = topo.tables().modifications;
  // Written with the 3D edge kind and read back with the plain edge kind: both reach the same row.
  EXPECT_EQ(ch_SetElementId(topo.get(), kChKind3DEdge, edge, id.data()), CH_OK);
  EXPECT_EQ(g_events, 1);
  EXPECT_EQ(topo.tables().changeLogCount, -1);  // no log entry
  EXPECT_EQ(topo.tables().modifications, counter);
  Id out{};
  EXPECT_EQ(ch_GetElementId(topo.get(), kChKindEdge, edge, out.data()), CH_OK);
  EXPECT_EQ(out, id);
  EXPECT_EQ(ch_GetElementId(topo.get(), kChKindNode, node, out.data()), CH_OK);
  EXPECT_EQ(out, Id{});

  // The buffer is filled with a non-zero pattern so that the zeros afterwards show that a failing
  // read clears the output.
  out.fill(0xAA);
  EXPECT_EQ(ch_GetElementId(topo.get(), kChKindLine, 1, out.data()), CH_WRONG_KIND);
  EXPECT_EQ(out, Id{});
  EXPECT_EQ(ch_SetElementId(topo.get(), kChKindNode, node + 5, id.data()), CH_BAD_INDEX);
  EXPECT_EQ(ch_SetElementId(topo.get(), kChKindNode, 0, id.data()), CH_BAD_INDEX);  // slot 0 stays zero
  ch_DropIndexTables(topo.get(), kChHasIdAttrs);
  out.fill(0xAA);
  EXPECT_EQ(ch_GetElementId(topo.get(), kChKindNode, node, out.data()), CH_BAD_TABLES);
  EXPECT_EQ(out, Id{});
  EXPECT_EQ(ch_SetElementId(topo.get(), kChKindNode, node, id.data()), CH_BAD_TABLES);
}

TEST_F(IdTest, LookupsCompareRecordNameAndNumberOfLiveElements) {
  const std::int32_t a = topo.node(0, 0);
  const std::int32_t b = topo.node(1, 0);
  const std::int32_t c = topo.node(2, 0);
  const std::int32_t e = topo.edge({{0, 0}, {1, 0}});
  // Nodes a and b share name and number and differ only in the tail bytes, which makes the lookup
  // order visible: the lower index wins.
  ch_SetElementId(topo.get(), kChKindNode, a, makeId(110, 77, 1).data());
  ch_SetElementId(topo.get(), kChKindNode, b, makeId(110, 77, 2).data());
  ch_SetElementId(topo.get(), kChKindNode, c, makeId(120, 77).data());
  ch_SetElementId(topo.get(), kChKindEdge, e, makeId(130, 77).data());

  EXPECT_EQ(ch_FindNodeById(topo.get(), makeId(110, 77, 9).data()), a);  // bytes 5-9 ignored
  EXPECT_EQ(ch_FindNodeById(topo.get(), makeId(120, 77).data()), c);
  EXPECT_EQ(ch_FindNodeById(topo.get(), makeId(110, 78).data()), 0);
  EXPECT_EQ(ch_FindEdgeById(topo.get(), makeId(130, 77).data()), e);
  EXPECT_EQ(ch_FindEdgeById(topo.get(), makeId(110, 77).data()), 0);
  // With a last argument of 0 the tail bytes count too, so b matches; with 5 only the first five
  // bytes do, and the search stops at a.
  EXPECT_EQ(ch_FindNodeIdRecord(topo.get(), makeId(110, 77, 2).data(), 0), &topo.tables().nodes.idAttrs[b]);
  EXPECT_EQ(ch_FindNodeIdRecord(topo.get(), makeId(110, 77, 2).data(), 5), &topo.tables().nodes.idAttrs[a]);
  // Once a is dead the same search passes over it and finds the duplicate b.
  topo.killNode(a);
  EXPECT_EQ(ch_FindNodeById(topo.get(), makeId(110, 77).data()), b);
  ch_DropIndexTables(topo.get(), kChHasIdAttrs);
  EXPECT_EQ(ch_FindNodeById(topo.get(), makeId(110, 77).data()), 0);
  EXPECT_EQ(ch_FindEdgeIdRecord(topo.get(), makeId(130, 77).data(), 0), nullptr);
}

TEST_F(IdTest, GeneratedNumbersComeFromClockCountAndCounter) {
  topo.node(0, 0);
  // The count includes the unused slot 0, hence 3 for two nodes and 2 for one edge.
  topo.node(0, 0);  // node count 3
  topo.edge({{0, 0}, {1, 1}});  // edge count 2
  // The number is (day of year * 1000 + minute of day) * 10000 plus an element count plus the
  // counter. For day 32, minute 825 the base is 328250000. A 3D edge takes the node record name
  // and the node count, hence 3 in its row. The year-end base, 3674390000, still fits 32 unsigned
  // bits.
  struct Case {
    const char* name;
    std::time_t now;
    std::uint32_t mask;
    std::uint8_t recordName;
    std::uint32_t base;
    std::uint32_t count;
  } cases[] = {
      // 1 February 2024 13:45 UTC: day 32, minute 825.
      {"node", 1706795100, kChKindNode, 110, (32u * 1000 + 825) * 10000, 3},
      {"3D edge", 1706795100, kChKind3DEdge, 110, (32u * 1000 + 825) * 10000, 3},
      {"edge", 1706795100, kChKindConnectedEdge, 130, (32u * 1000 + 825) * 10000, 2},
      // 31 December 2024 23:59 UTC: day 366, beyond 31 bits.
      {"year end", 1735689540, kChKindEdge, 130, (366u * 1000 + 1439) * 10000, 2},
  };
  for (const Case& c : cases) {
    g_now = c.now;
    const std::uint8_t* id = ch_MakeElementId(topo.get(), c.mask, 1);
    ASSERT_NE(id, nullptr) << c.name;
    EXPECT_EQ(id[0], c.recordName) << c.name;
    // The counter is read after the call, so it already has the value that went into this
    // identifier.
    EXPECT_EQ(recordNumber(id), c.base + c.count + chart::model::idGeneratorCounter()) << c.name;
    for (int i = 5; i < 10; ++i) EXPECT_EQ(id[i], 0) << c.name;
  }
  EXPECT_EQ(ch_MakeElementId(topo.get(), kChKindLine, 1), nullptr);
}

TEST_F(IdTest, ConsecutiveIdentifiersDifferAndConnectedNodesUse120) {
  g_now = 1706795100;
  Id first{}, second{};
  // Each result is copied out before the next call, so the comparison does not rely on the
  // returned storage staying unchanged. Clock and node count stand still, which leaves the counter
  // as the only difference.
  std::memcpy(first.data(), ch_MakeElementId(topo.get(), kChKindNode, 1), kChElementIdSize);
  std::memcpy(second.data(), ch_MakeElementId(topo.get(), kChKindNode, 1), kChElementIdSize);
  EXPECT_NE(first, second);
  EXPECT_EQ(recordNumber(second.data()), recordNumber(first.data()) + 1);
  EXPECT_EQ(chart::model::setNodeRecordName(kChRecordConnectedNode), kChRecordIsolatedNode);
  EXPECT_EQ(ch_MakeElementId(topo.get(), kChKindNode, 1)[0], kChRecordConnectedNode);
  // The setter returns the previous name, and the change outlives the topology, so the isolated
  // name is put back for later tests.
  chart::model::setNodeRecordName(kChRecordIsolatedNode);
}

// Charts are built on several threads at once (the export's cells): a node
// gets the record name of its own kind, whatever other threads create.
TEST(NodeIds, EachThreadsNodesGetTheirOwnRecordName) {
  constexpr int kThreads = 4;
  std::vector<int> wrong(kThreads, 0);
  // Made and freed on this thread, filled on the workers, as the export's cells.
  std::vector<std::unique_ptr<TopologyBuilder>> topologies;
  for (int k = 0; k < kThreads; ++k) {
    topologies.push_back(std::make_unique<TopologyBuilder>(kChHasCrossRefs | kChHasIdAttrs, 1000, 1000));
    // With this flag set, creating a node also gives it an identifier, which the workers read back
    // straight away.
    topologies.back()->get()->flags |= kChTopoGenerateIds;
  }
  auto work = [&](int k) {
    ChTopology* topology = topologies[k]->get();
    // Odd threads make connected nodes and even ones isolated nodes, so both kinds are created at
    // the same time.
    const bool connected = k % 2 == 1;
    for (int i = 0; i < 5000; ++i) {
      std::int32_t node = 0;
      // Seventy points to a row keep all positions distinct: i = 4999 lands on (29, 71).
      const _xy_ point{i % 70, i / 70};
      const int made = connected ? ch_CreateConnectedNode(topology, &node, point) : ch_CreateNode(topology, &node, point);
      Id id{};
      if (made != CH_OK || ch_GetElementId(topology, kChKindNode, node, id.data()) != CH_OK ||
          id[0] != (connected ? kChRecordConnectedNode : kChRecordIsolatedNode))
        ++wrong[k];
    }
  };
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) threads.emplace_back(work, k);
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(wrong[k], 0) << "thread " << k;
}

TEST_F(IdTest, BulkGenerationCoversLiveNodesAndEdges) {
  g_now = 1706795100;
  const std::int32_t node = topo.node(0, 0);
  const std::int32_t dead = topo.node(1, 1);
  const std::int32_t edge = topo.edge({{0, 0}, {1, 1}});
  const std::int32_t points = topo.edge({{2, 2}}, 0, 0, kChEdge3D);
  const std::int32_t connected3D = topo.edge({{0, 0}, {1, 1}}, 0, 0, kChEdgeConnected | kChEdge3D);
  topo.killNode(dead);
  // A last argument of 0 fills in the identifiers of all live elements of the given kinds; the
  // null result is expected here and is no sign of failure.
  EXPECT_EQ(ch_MakeElementId(topo.get(), kChKindNode | kChKindEdge, 0), nullptr);
  const ChElementTables& t = topo.tables();
  EXPECT_EQ(t.nodes.idAttrs[node].id[0], 110);
  // The dead node is skipped and its identifier stays zero.
  EXPECT_EQ(t.nodes.idAttrs[dead].id[0], 0);
  EXPECT_EQ(t.edges.idAttrs[edge].id[0], 130);
  EXPECT_EQ(t.edges.idAttrs[points].id[0], 110);
  EXPECT_EQ(t.edges.idAttrs[connected3D].id[0], 110);  // a 3D edge ends up with a node record name
  // Every identifier is distinct.
  EXPECT_NE(recordNumber(t.edges.idAttrs[points].id), recordNumber(t.edges.idAttrs[connected3D].id));
}

// Saves the table option before a test changes it and restores it afterwards, on top of what
// IdTest resets.
class LoadTest : public IdTest {
 protected:
  LoadTest() : previousOption(Tool_GetOption(kChOptionIdAttrTables)) {}
  ~LoadTest() override { Tool_SetOption(kChOptionIdAttrTables, previousOption); }
  int previousOption;
};

TEST_F(LoadTest, OptionDecidesWhetherTablesAreMade) {
  TopologyBuilder loaded(0);  // as a chart is after loading its topology
  const std::int32_t node = loaded.node(0, 0);
  const std::int32_t edge = loaded.edge({{0, 0}, {3, 3}});
  // Options 0 and 1 succeed without making tables, so the same topology can be loaded again; only
  // 2 creates and fills them.
  Tool_SetOption(kChOptionIdAttrTables, 0);
  EXPECT_EQ(ch_LoadElementAttrs(loaded.get(), nullptr, 0), CH_OK);
  EXPECT_EQ(loaded.tables().presence & kChHasIdAttrs, 0u);
  Tool_SetOption(kChOptionIdAttrTables, 1);
  EXPECT_EQ(ch_LoadElementAttrs(loaded.get(), nullptr, 0), CH_OK);
  EXPECT_EQ(loaded.tables().nodes.idAttrs, nullptr);
  Tool_SetOption(kChOptionIdAttrTables, 2);
  EXPECT_EQ(ch_LoadElementAttrs(loaded.get(), nullptr, 0), CH_OK);
  // These two must stop the test on failure, because the lines below read through the tables.
  ASSERT_NE(loaded.tables().presence & kChHasIdAttrs, 0u);
  ASSERT_NE(loaded.tables().lines.side, nullptr);
  EXPECT_EQ(loaded.tables().nodes.idAttrs[node].id[0], 110);
  EXPECT_EQ(loaded.tables().edges.idAttrs[edge].id[0], 130);
}

// The scope overrides the option on its own thread only, and nested scopes
// leave it on until the outermost one ends.
TEST_F(LoadTest, NoTablesScopeHoldsOnItsThreadOnly) {
  Tool_SetOption(kChOptionIdAttrTables, 2);
  TopologyBuilder loaded(0);  // as a chart is after loading its topology
  const std::int32_t node = loaded.node(0, 0);
  const std::uint32_t counter = chart::model::idGeneratorCounter();
  {
    const chart::model::NoElementIdTablesScope outer;
    {
      const chart::model::NoElementIdTablesScope inner;
    }
    // The inner scope has ended here, yet the outer one still holds the option at 0.
    EXPECT_EQ(chart::model::idAttrTablesOption(), 0);
    int elsewhere = -1;
    // Joined at once, so elsewhere is written before it is read; -1 would mean the thread never
    // stored a value.
    std::thread([&elsewhere] { elsewhere = chart::model::idAttrTablesOption(); }).join();
    EXPECT_EQ(elsewhere, 2);
    EXPECT_EQ(ch_LoadElementAttrs(loaded.get(), nullptr, 0), CH_OK);
    EXPECT_EQ(loaded.tables().presence & kChHasIdAttrs, 0u);
    EXPECT_EQ(chart::model::idGeneratorCounter(), counter);  // nothing generated either
  }
  EXPECT_EQ(chart::model::idAttrTablesOption(), 2);
  EXPECT_EQ(ch_LoadElementAttrs(loaded.get(), nullptr, 0), CH_OK);
  ASSERT_NE(loaded.tables().presence & kChHasIdAttrs, 0u);
  EXPECT_EQ(loaded.tables().nodes.idAttrs[node].id[0], 110);
}

TEST_F(LoadTest, ReloadingReplacesTablesAndAttributes) {
  Tool_SetOption(kChOptionIdAttrTables, 2);
  const std::int32_t node = topo.node(0, 0);
  // The attribute is there to be lost: after the reload its count is back to 0 and the node has a
  // freshly generated identifier.
  ASSERT_EQ(ch_SetElementAttr(topo.get(), kChKindNode, node, 1, "a", 1), CH_OK);
  EXPECT_EQ(ch_LoadElementAttrs(topo.get(), nullptr, 0), CH_OK);
  EXPECT_EQ(topo.tables().nodes.idAttrs[node].attrCount, 0);
  EXPECT_EQ(topo.tables().nodes.idAttrs[node].id[0], 110);
}

}  // namespace
