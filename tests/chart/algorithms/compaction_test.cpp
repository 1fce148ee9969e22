#include "chart/algorithms/compaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/attr_list.h"
#include "chart/model/attr_list_bytes.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "platform/win/heap.h"
#include "support/tool/tool_heap.h"
#include "tests/chart/algorithms/algorithm_fixture.h"

namespace {

using chart::test::AttrValue;
using chart::test::kBuoy;
using chart::test::kColour;
using chart::test::kName;
using chart::test::text;

class CompactionTest : public chart::test::AlgorithmFixture {
 protected:
  std::string nameOf(std::int32_t row) {
    const std::vector<std::uint8_t> bytes = chart::test::listBytes(at(row)->block->list);
    // size, count, then code (2), type (1) and the text.
    return bytes.size() > 9 ? std::string(reinterpret_cast<const char*>(bytes.data() + 9)) : std::string();
  }
  std::vector<std::uint32_t> links(std::int32_t row) {
    const ChFeature* record = at(row);
    const std::uint32_t* list = ch_GetFeatureLinks(record, table);
    return list ? std::vector<std::uint32_t>(list, list + record->linkCount) : std::vector<std::uint32_t>{};
  }
  template <class CrossRef>
  std::vector<std::uint32_t> featureUsers(const CrossRef& users) {
    return {users.featureUsers, users.featureUsers + users.featureUserCount};
  }
  std::multiset<std::uint32_t> elementUsers(const ChCrossRef& users) {
    return {users.elementUsers, users.elementUsers + users.elementUserCount};
  }
};

// ---- Feature rows ---------------------------------------------------------------------------

struct FeatureRowCase {
  const char* label;
  int options;
  std::vector<std::string> namesAfter;  // row by row
};

// Cases print as their labels: GoogleTest would otherwise print their raw
// bytes, padding included.
void PrintTo(const FeatureRowCase& c, std::ostream* os) { *os << c.label; }

class FeatureRowTest : public CompactionTest, public ::testing::WithParamInterface<FeatureRowCase> {};

TEST_P(FeatureRowTest, DeletedRowsCloseUpAndReferencesFollow) {
  const FeatureRowCase& c = GetParam();
  std::vector<std::int32_t> nodes;
  for (int i = 0; i < 6; ++i) {
    nodes.push_back(makeNode({i * 10, 0}));
    const std::int32_t row = featureOn(kBuoy, chMakeRef(nodes.back(), kChKindNode));
    ASSERT_EQ(row, i);
    setList(at(row), {{kName, 8, text("f" + std::to_string(i))}});
    table->ids[row].number = static_cast<std::uint32_t>(100 + i);
  }
  // Row 0 is the master of rows 4 and 5; row 2 and row 5 are peers.
  ASSERT_EQ(ch_AddFeatureLink(0, 4, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(0, 5, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(2, 5, kChLinkPeer, table), 0);
  ASSERT_EQ(ch_DeleteFeature(chart, 1), 0);
  ASSERT_EQ(ch_DeleteFeature(chart, 3), 0);
  const std::uint32_t changes = table->changeCounter;

  ASSERT_EQ(ch_Compact(chart, c.options), CH_OK);

  ASSERT_EQ(table->rowCount, 4);
  EXPECT_EQ(table->liveCount, 4);
  EXPECT_GT(table->changeCounter, changes);
  std::vector<std::string> names;
  for (std::int32_t row = 0; row < 4; ++row) {
    ASSERT_TRUE(featureLive(row));
    names.push_back(nameOf(row));
  }
  EXPECT_EQ(names, c.namesAfter);
  auto rowOf = [&](const std::string& name) {
    return static_cast<std::uint32_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  for (std::int32_t row = 0; row < 4; ++row) {
    const int original = names[static_cast<std::size_t>(row)][1] - '0';
    // The identifier row went with the record; the node names the feature's new row.
    EXPECT_EQ(table->ids[row].number, static_cast<std::uint32_t>(100 + original)) << row;
    const std::int32_t node = nodes[static_cast<std::size_t>(original)];
    EXPECT_EQ(at(row)->geomRef, chMakeRef(node, kChKindNode));
    EXPECT_EQ(featureUsers(t().nodes.crossRefs[node]), std::vector<std::uint32_t>{static_cast<std::uint32_t>(row)});
  }
  // Links name the new rows and keep their role bits, on both sides.
  EXPECT_EQ(links(0), (std::vector<std::uint32_t>{rowOf("f4") << 8 | kChLinkSlave, rowOf("f5") << 8 | kChLinkSlave}));
  EXPECT_EQ(links(static_cast<std::int32_t>(rowOf("f2"))), std::vector<std::uint32_t>{rowOf("f5") << 8 | kChLinkPeer});
  EXPECT_EQ(links(static_cast<std::int32_t>(rowOf("f5"))),
            (std::vector<std::uint32_t>{0u << 8 | kChLinkMaster, rowOf("f2") << 8 | kChLinkPeer}));
  // New features take fresh rows behind the compacted ones.
  EXPECT_EQ(ch_FeatureRow(table, ch_CreateFeature(kBuoy, table, dictionary)), 4);
}

INSTANTIATE_TEST_SUITE_P(Modes, FeatureRowTest,
                         ::testing::Values(FeatureRowCase{"Fill", 0, {"f0", "f5", "f2", "f4"}},
                                           FeatureRowCase{"KeepOrder", kChCompactKeepOrder, {"f0", "f2", "f4", "f5"}},
                                           FeatureRowCase{"FeaturesOnly", kChCompactFeaturesOnly, {"f0", "f5", "f2", "f4"}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CompactionTest, ChartWithoutDeletedRowsIsLeftAsItIs) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({10, 0});
  const std::int32_t edge = makeEdge(a, b);
  featureOn(kBuoy, chMakeRef(a, kChKindNode));
  featureOn(kBuoy, chMakeRef(b, kChKindNode));
  featureOn(chart::test::kContour, chMakeRef(edge, kChKindEdge));
  // Identical attributes that a compaction would merge.
  setList(at(0), {{kName, 8, text("same")}});
  setList(at(1), {{kName, 8, text("same")}});
  // Unused rows behind the last live ones move nothing either.
  ASSERT_EQ(ch_DeleteNode(topo(), makeNode({20, 0})), CH_OK);
  const ChAttrBlock* blocks = table->blocks;
  const std::int32_t blockCount = table->blockCount, rowCount = table->rowCount;
  ASSERT_GT(rowCount, 3);
  const ChFeature* records = table->records;
  const ChEdgeRecord* edges = t().edges.records;
  const std::int32_t capacity = t().edges.capacity, nodeCount = t().nodes.count;
  const std::uint32_t changes = table->changeCounter, modifications = t().modifications;

  ASSERT_EQ(ch_Compact(chart, 0), CH_OK);
  EXPECT_EQ(table->blocks, blocks);
  EXPECT_EQ(table->blockCount, blockCount);
  EXPECT_EQ(table->rowCount, rowCount);
  EXPECT_EQ(table->records, records);
  EXPECT_NE(at(0)->block, at(1)->block);
  EXPECT_EQ(t().edges.records, edges);
  EXPECT_EQ(t().edges.capacity, capacity);
  EXPECT_EQ(t().nodes.count, nodeCount);
  EXPECT_EQ(table->changeCounter, changes);
  EXPECT_EQ(t().modifications, modifications);
}

TEST_F(CompactionTest, FreeTailsAreDroppedWithoutRenumbering) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({10, 0}), c = makeNode({20, 0});
  const std::int32_t first = makeEdge(a, b), last = makeEdge(b, c);
  featureOn(kBuoy, chMakeRef(a, kChKindNode));
  const std::int32_t line = featureOn(chart::test::kContour, chMakeRef(first, kChKindEdge));
  const std::int32_t tail = featureOn(chart::test::kContour, chMakeRef(last, kChKindEdge));
  ASSERT_EQ(ch_DeleteFeature(chart, tail), CH_OK);
  ASSERT_EQ(ch_DeleteEdge(topo(), last), CH_OK);
  ASSERT_EQ(ch_DeleteNode(topo(), c), CH_OK);
  ch_TrimFreeTails(chart);
  EXPECT_EQ(table->rowCount, line + 1);
  EXPECT_EQ(t().edges.count, first + 1);
  EXPECT_EQ(t().nodes.count, b + 1);
  EXPECT_EQ(at(line)->geomRef, chMakeRef(first, kChKindEdge)) << "nothing renumbered";
  // A live last row and element leave everything as it is.
  ch_TrimFreeTails(chart);
  EXPECT_EQ(table->rowCount, line + 1);
  EXPECT_EQ(t().edges.count, first + 1);
}

TEST_F(CompactionTest, FeaturesOnlyLeavesDeletedNodesInPlace) {
  const std::int32_t gone = makeNode({0, 0});
  const std::int32_t kept = makeNode({10, 0});
  featureOn(kBuoy, chMakeRef(kept, kChKindNode));
  ASSERT_EQ(ch_DeleteNode(topo(), gone), CH_OK);
  const std::int32_t count = t().nodes.count;

  ASSERT_EQ(ch_Compact(chart, kChCompactFeaturesOnly), CH_OK);
  EXPECT_EQ(t().nodes.count, count);
  EXPECT_FALSE(live(kChKindNode, gone));
  EXPECT_TRUE(live(kChKindNode, kept));
  EXPECT_EQ(at(0)->geomRef, chMakeRef(kept, kChKindNode));

  // Without the option the node closes up and the feature follows.
  ASSERT_EQ(ch_Compact(chart, 0), CH_OK);
  EXPECT_EQ(t().nodes.count, 2);
  EXPECT_EQ(t().nodes.records[1].x, 10);
  EXPECT_EQ(at(0)->geomRef, chMakeRef(1, kChKindNode));
  EXPECT_EQ(featureUsers(t().nodes.crossRefs[1]), std::vector<std::uint32_t>{0});
  EXPECT_EQ(t().nodes.crossRefs[2].featureUserCount, 0);
}

// ---- Attribute blocks ----------------------------------------------------------------------------

TEST_F(CompactionTest, IdenticalBlocksMergeAndUnusedBlocksGo) {
  const std::vector<AttrValue> nameThenColour = {{kName, 8, text("x")}, {kColour, 2, {1, 4}}};
  const std::vector<AttrValue> colourThenName = {{kColour, 2, {1, 4}}, {kName, 8, text("x")}};
  feature(kBuoy, nameThenColour);
  feature(kBuoy, {{kName, 8, text("gone")}});
  feature(kBuoy, colourThenName);  // the same values in another order
  feature(kBuoy, {{kName, 8, text("other")}});
  feature(kBuoy, nameThenColour);
  // A block that no feature points at.
  ChAttrBlock* orphan = ch_NewAttrBlock(table);
  ASSERT_NE(orphan, nullptr);
  orphan->classCode = kBuoy;
  ASSERT_EQ(ch_DeleteFeature(chart, 1), 0);
  ASSERT_EQ(ch_BuildUseCountBlock(table), 1);
  ASSERT_NE(ch_GetBlock(table, "-B-"), nullptr);

  ASSERT_EQ(ch_Compact(chart, 0), CH_OK);
  ASSERT_EQ(table->rowCount, 4);
  // Rows 0, 2 and 1 (was 4) hold equal values; row 3 the other name.
  EXPECT_EQ(at(0)->block, at(2)->block);
  EXPECT_EQ(at(0)->block, at(1)->block);
  EXPECT_NE(at(0)->block, at(3)->block);
  EXPECT_EQ(table->blockCount, 2);
  for (std::int32_t row = 0; row < 4; ++row) {
    EXPECT_GE(at(row)->block, table->blocks);
    EXPECT_LT(at(row)->block, table->blocks + table->blockCount);
  }
  EXPECT_EQ(ch_AttrBlockUsers(table, at(0)->block), 3);
  EXPECT_EQ(chart::test::listBytes(at(0)->block->list), chart::test::packedList(nameThenColour));
  // The use counts belonged to the old block positions.
  EXPECT_EQ(ch_GetBlock(table, "-B-"), nullptr);
  // A new feature still gets a block of its own.
  ChFeature* fresh = ch_CreateFeature(kBuoy, table, dictionary);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->block, at(0)->block);
  EXPECT_NE(fresh->block, at(3)->block);
}

// Blocks no live feature uses go with their lists whatever values they hold
// (one with the values of used blocks, ahead of two of them; one with values
// of its own). Of the used blocks with equal values one stays, and every row
// keeps its values on a list that is still the heap's.
TEST_F(CompactionTest, UnusedBlocksGoWithTheirListsAlsoWhenUsedOnesHoldTheirValues) {
  const std::vector<AttrValue> named = {{kName, 8, text("x")}, {kColour, 2, {1, 4}}};
  const std::vector<AttrValue> other = {{kName, 8, text("other")}};
  const auto orphanWith = [&](std::int32_t row) {
    const ChAttrList* list = at(row)->block->list;
    ChAttrBlock* orphan = ch_NewAttrBlock(table);
    ASSERT_NE(orphan, nullptr);
    orphan->classCode = kBuoy;
    orphan->list =
        static_cast<ChAttrList*>(Tool_HeapMemDup(table->heap, list, chart::model::detail::attrListSize(list)));
  };
  orphanWith(feature(kBuoy, named));
  feature(kBuoy, other);
  feature(kBuoy, named);
  const std::int32_t gone = feature(kBuoy, {{kName, 8, text("gone")}});
  orphanWith(gone);
  feature(kBuoy, named);
  ASSERT_EQ(ch_DeleteFeature(chart, gone), 0);
  ch_DropUseCountBlock(table);
  const std::size_t blocksBefore = platform::win::heapBlockCount(table->heap);

  ASSERT_EQ(ch_Compact(chart, kChCompactKeepOrder), CH_OK);

  ASSERT_EQ(table->rowCount, 4);
  EXPECT_EQ(table->blockCount, 2);
  const std::vector<std::vector<AttrValue>> values = {named, other, named, named};
  for (std::int32_t row = 0; row < 4; ++row) {
    EXPECT_EQ(chart::test::listBytes(at(row)->block->list),
              chart::test::packedList(values[static_cast<std::size_t>(row)]))
        << row;
    EXPECT_NE(platform::win::heapSize(table->heap, at(row)->block->list), 0u) << row;
  }
  EXPECT_EQ(at(0)->block, at(2)->block);
  EXPECT_EQ(at(0)->block, at(3)->block);
  // Both orphans' lists and two of the three used ones with equal values.
  EXPECT_EQ(platform::win::heapBlockCount(table->heap), blocksBefore - 4);
}

// Blocks are sorted by a key of their first bytes before their lists are
// compared whole: lists alike in those bytes, or in size, must still come out
// in the order of the full comparison, each row on its own values.
TEST_F(CompactionTest, MergedBlocksKeepTheFullOrderWhereTheirFirstBytesAgree) {
  feature(kBuoy, {{kName, 8, text("gone")}});
  const std::vector<std::string> names = {"same-start-2", "same-start-1", "other", "same-start-2",
                                          "same-start-10", "", "xbc", "abc"};
  for (const std::string& name : names) feature(kBuoy, {{kName, 8, text(name.c_str())}});
  feature(chart::test::kContour);  // a block without a list
  ASSERT_EQ(ch_DeleteFeature(chart, 0), 0);

  ASSERT_EQ(ch_Compact(chart, kChCompactKeepOrder), CH_OK);
  ASSERT_EQ(table->blockCount, 8);
  for (std::int32_t k = 0; k + 1 < table->blockCount; ++k)
    EXPECT_LT(ch_CompareAttrBlocks(&table->blocks[k], &table->blocks[k + 1]), 0) << k;
  for (std::size_t row = 0; row < names.size(); ++row)
    EXPECT_EQ(chart::test::listBytes(at(static_cast<std::int32_t>(row))->block->list),
              chart::test::packedList({{kName, 8, text(names[row].c_str())}}))
        << row;
  EXPECT_EQ(at(0)->block, at(3)->block);
}

// A chart cut out of a compacted one holds its blocks in order but for a
// few new ones (bigger, smaller, or equal to one in order, before or after
// it): the blocks still come out sorted and unique, every row on its own
// values, and of equal blocks the one at the lowest old position stays, as
// a stable sort of all of them leaves it.
TEST_F(CompactionTest, BlocksMostlyInOrderMergeAsOneSortOfAllWould) {
  const auto name = [](int k) {
    std::string digits = std::to_string(k);
    return "n" + std::string(4 - digits.size(), '0') + digits;
  };
  std::vector<std::string> names = {"gone", name(70), "zzz"};
  for (int k = 0; k < 100; ++k) names.push_back(name(k));
  names.insert(names.end(), {"a", name(50), name(70)});
  std::map<std::string, const ChAttrList*> firstList;
  for (const std::string& n : names) {
    const std::int32_t row = feature(kBuoy, {{kName, 8, text(n.c_str())}});
    firstList.emplace(n, at(row)->block->list);
  }
  ASSERT_EQ(ch_DeleteFeature(chart, 0), 0);

  ASSERT_EQ(ch_Compact(chart, kChCompactKeepOrder), CH_OK);

  ASSERT_EQ(table->rowCount, static_cast<std::int32_t>(names.size()) - 1);
  EXPECT_EQ(table->blockCount, table->rowCount - 3);  // two more of n0070, one more of n0050
  for (std::int32_t k = 0; k + 1 < table->blockCount; ++k)
    EXPECT_LT(ch_CompareAttrBlocks(&table->blocks[k], &table->blocks[k + 1]), 0) << k;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const std::string& n = names[static_cast<std::size_t>(row) + 1];
    EXPECT_EQ(chart::test::listBytes(at(row)->block->list), chart::test::packedList({{kName, 8, text(n.c_str())}}))
        << n;
    EXPECT_EQ(at(row)->block->list, firstList[n]) << n;
  }
}

// Enough blocks for their lists to be sorted, and the blocks themselves, in
// several slices on the threads: the merged blocks must still be unique and
// in order, and every row keep its own values, as one thread leaves them.
TEST_F(CompactionTest, ManyBlocksMergeOnThreadsAsOnOne) {
  constexpr int kRows = 40000, kNames = 3001;
  const auto nameOf = [](int row) { return "n" + std::to_string(row % kNames); };
  const auto colourOf = [](int row) { return static_cast<std::uint8_t>(row % 3); };
  for (int row = 0; row < kRows; ++row) {
    const AttrValue name{kName, 8, text(nameOf(row).c_str())}, colour{kColour, 2, {1, colourOf(row)}};
    // Every other list out of the class's order: the sort puts it in order.
    feature(kBuoy, row % 2 ? std::vector<AttrValue>{colour, name} : std::vector<AttrValue>{name, colour});
  }
  for (int row = 0; row < kRows; row += 7) ASSERT_EQ(ch_DeleteFeature(chart, row), 0);
  // The list walker makes its table of type sizes at its first use, which a
  // program has long made before it compacts: here too, before the threads.
  ch_SortAttrList(kBuoy, at(1)->block->list, dictionary);

  ASSERT_EQ(ch_Compact(chart, kChCompactKeepOrder, 4), CH_OK);

  for (std::int32_t k = 0; k + 1 < table->blockCount; ++k)
    ASSERT_LT(ch_CompareAttrBlocks(&table->blocks[k], &table->blocks[k + 1]), 0) << k;
  std::set<std::pair<int, int>> valueSets;
  std::int32_t row = 0;
  for (int old = 0; old < kRows; ++old) {
    if (old % 7 == 0) continue;
    valueSets.emplace(old % kNames, colourOf(old));
    ASSERT_EQ(chart::test::listBytes(at(row)->block->list),
              chart::test::packedList({{kName, 8, text(nameOf(old).c_str())}, {kColour, 2, {1, colourOf(old)}}}))
        << old;
    ++row;
  }
  EXPECT_EQ(row, table->rowCount);
  EXPECT_EQ(table->blockCount, static_cast<std::int32_t>(valueSets.size()));
}

struct BlockOrderCase {
  const char* label;
  ChAttrBlock first, second;
  int expected;
};

TEST(CompareAttrBlocksTest, Order) {
  const std::vector<std::uint8_t> shortList = chart::test::packedList({{kColour, 2, {1, 4}}});
  const std::vector<std::uint8_t> shortList2 = chart::test::packedList({{kColour, 2, {1, 5}}});
  const std::vector<std::uint8_t> longList = chart::test::packedList({{kName, 8, text("x")}});
  auto* s1 = reinterpret_cast<ChAttrList*>(const_cast<std::uint8_t*>(shortList.data()));
  auto* s2 = reinterpret_cast<ChAttrList*>(const_cast<std::uint8_t*>(shortList2.data()));
  auto* l1 = reinterpret_cast<ChAttrList*>(const_cast<std::uint8_t*>(longList.data()));
  // The code 75 list differs from code 116 in its first value byte, but the
  // sizes decide first.
  const std::vector<BlockOrderCase> cases = {
      {"class code", {10, 5, nullptr}, {11, 0, nullptr}, -1},
      {"class code unsigned", {0xFFFF, 0, nullptr}, {1, 0, nullptr}, 1},
      {"dictionary index", {10, 2, s1}, {10, 1, nullptr}, 1},
      {"two missing lists", {10, 0, nullptr}, {10, 0, nullptr}, 0},
      {"missing list first", {10, 0, nullptr}, {10, 0, s1}, -1},
      {"list first", {10, 0, s1}, {10, 0, nullptr}, 1},
      {"size", {10, 0, l1}, {10, 0, s1}, 1},
      {"bytes", {10, 0, s1}, {10, 0, s2}, -1},
      {"bytes reversed", {10, 0, s2}, {10, 0, s1}, 1},
      {"equal", {10, 0, s1}, {10, 0, s1}, 0},
  };
  for (const BlockOrderCase& c : cases) {
    EXPECT_EQ(ch_CompareAttrBlocks(&c.first, &c.second), c.expected) << c.label;
  }
}

// ---- Elements ------------------------------------------------------------------------------------

struct ElementCase {
  const char* label;
  int options;
  std::vector<std::int32_t> edgesAfter;  // new index of the four ring edges
  unsigned threads = 1;                  // each table renumbered on a thread of its own
};

void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.label; }

class ElementRenumberTest : public CompactionTest, public ::testing::WithParamInterface<ElementCase> {};

// Holes at index 1 of every table; the live elements behind them move and
// every reference follows. The moved line and area come from different
// indexes, so that a reference renumbered through the wrong map shows.
TEST_P(ElementRenumberTest, ReferencesFollowMovedElements) {
  const ElementCase& c = GetParam();
  const std::int32_t junkNode = makeNode({99, 99});
  const std::int32_t a = makeNode({0, 0}), b = makeNode({10, 0}), cc = makeNode({10, 10}), d = makeNode({0, 10});
  const std::int32_t junkEdge = makeEdge(a, b, {{5, -5}});
  const std::vector<std::int32_t> ring = {makeEdge(a, b), makeEdge(b, cc), makeEdge(cc, d), makeEdge(d, a)};
  const std::int32_t junkLine = makeLine({chMakeRef(ring[0], 0)});
  const std::int32_t open = makeLine({chMakeRef(ring[0], 0x40), chMakeRef(ring[1], 0)});
  const std::int32_t closed = makeLine({chMakeRef(ring[3], 0x10), chMakeRef(ring[2], 0x10), chMakeRef(ring[1], 0x10),
                                        chMakeRef(ring[0], 0x10)});
  const std::int32_t junkArea = makeArea({chMakeRef(closed, 0)});
  const std::int32_t ofLine = makeArea({chMakeRef(closed, 0)});
  const std::int32_t alsoOfLine = makeArea({chMakeRef(closed, 0)});
  const std::int32_t ofEdges = makeArea({chMakeRef(ring[0], kChKindEdge), chMakeRef(ring[1], kChKindEdge),
                                         chMakeRef(ring[2], kChKindEdge), chMakeRef(ring[3], kChKindEdge | 0x40)});
  const std::int32_t onNode = featureOn(kBuoy, chMakeRef(d, kChKindNode));
  const std::int32_t onEdge = featureOn(chart::test::kContour, chMakeRef(ring[3], kChKindEdge));
  const std::int32_t onLine = featureOn(chart::test::kContour, chMakeRef(closed, kChKindLine));
  const std::int32_t onArea = featureOn(chart::test::kLand, chMakeRef(ofEdges, kChKindArea));
  ch_SetEdgeProblemPoint(topo(), ring[3], 3, 4);
  const std::vector<ChElementRef> closedRefs = lineRefs(closed), openRefs = lineRefs(open);
  const std::vector<ChElementRef> edgeAreaRefs(t().areas.records[ofEdges].refs,
                                               t().areas.records[ofEdges].refs + t().areas.records[ofEdges].refCount);
  ASSERT_EQ(ch_DeleteArea(topo(), junkArea), CH_OK);
  ASSERT_EQ(ch_DeleteLine(topo(), junkLine), CH_OK);
  ASSERT_EQ(ch_DeleteEdge(topo(), junkEdge), CH_OK);
  ASSERT_EQ(ch_DeleteNode(topo(), junkNode), CH_OK);
  const std::uint32_t modifications = t().modifications;

  ASSERT_EQ(ch_Compact(chart, c.options, c.threads), CH_OK);
  EXPECT_GT(t().modifications, modifications);

  // Nodes, lines and areas fill the hole with their last row.
  const std::int32_t nodeOf[] = {0, 0, a, b, cc, 1};  // old index → new
  const std::int32_t newOpen = 2, newClosed = 1, newOfLine = 2, newOfEdges = 1;
  ASSERT_EQ(ofLine, newOfLine);
  ASSERT_EQ(alsoOfLine, 3);
  auto edgeOf = [&](std::int32_t old) {
    const auto at = std::find(ring.begin(), ring.end(), old) - ring.begin();
    return c.edgesAfter[static_cast<std::size_t>(at)];
  };
  auto mapped = [](ChElementRef ref, std::int32_t index) { return chMakeRef(index, chRefBits(ref)); };
  EXPECT_EQ(t().nodes.count, 5);
  EXPECT_EQ(t().edges.count, 5);
  EXPECT_EQ(t().lines.count, 3);
  EXPECT_EQ(t().areas.count, 4);
  EXPECT_EQ(t().nodes.records[1].x, 0);
  EXPECT_EQ(t().nodes.records[1].y, 10);
  const _xy_ corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const ChEdgeRecord& edge = t().edges.records[c.edgesAfter[i]];
    ASSERT_TRUE(edge.flags & kChElemLive);
    EXPECT_EQ(edge.vertices[0].x, corners[i].x);
    EXPECT_EQ(edge.vertices[0].y, corners[i].y);
    EXPECT_EQ(edge.beginNode, nodeOf[i + 2]) << i;
    EXPECT_EQ(edge.endNode, nodeOf[(i + 1) % 4 + 2]) << i;
  }
  for (std::size_t i = 0; i < closedRefs.size(); ++i)
    EXPECT_EQ(lineRefs(newClosed)[i], mapped(closedRefs[i], edgeOf(chRefIndex(closedRefs[i])))) << i;
  for (std::size_t i = 0; i < openRefs.size(); ++i)
    EXPECT_EQ(lineRefs(newOpen)[i], mapped(openRefs[i], edgeOf(chRefIndex(openRefs[i])))) << i;
  const ChAreaRecord& edgeArea = t().areas.records[newOfEdges];
  ASSERT_EQ(edgeArea.refCount, 4);
  for (std::size_t i = 0; i < edgeAreaRefs.size(); ++i)
    EXPECT_EQ(edgeArea.refs[i], mapped(edgeAreaRefs[i], edgeOf(chRefIndex(edgeAreaRefs[i])))) << i;
  EXPECT_EQ(chRefIndex(t().areas.records[newOfLine].refs[0]), newClosed);

  // Cross references: node → edges, edge → lines and areas, line → areas.
  EXPECT_EQ(elementUsers(t().nodes.crossRefs[1]),
            (std::multiset<std::uint32_t>{static_cast<std::uint32_t>(edgeOf(ring[2])),
                                          static_cast<std::uint32_t>(edgeOf(ring[3]))}));
  std::multiset<std::uint32_t> firstEdgeUsers;
  for (const std::uint32_t user : elementUsers(t().edges.crossRefs[edgeOf(ring[0])]))
    firstEdgeUsers.insert(user & ~0xE0u);
  EXPECT_EQ(firstEdgeUsers, (std::multiset<std::uint32_t>{chMakeRef(newClosed, kChKindLine), chMakeRef(newOpen, kChKindLine),
                                                          chMakeRef(newOfEdges, kChKindArea)}));
  EXPECT_EQ(elementUsers(t().lines.crossRefs[newClosed]),
            (std::multiset<std::uint32_t>{static_cast<std::uint32_t>(newOfLine), static_cast<std::uint32_t>(alsoOfLine)}));

  // Features name the new elements, and the elements their features.
  EXPECT_EQ(at(onNode)->geomRef, chMakeRef(1, kChKindNode));
  EXPECT_EQ(chRefIndex(at(onEdge)->geomRef), edgeOf(ring[3]));
  EXPECT_EQ(at(onLine)->geomRef, chMakeRef(newClosed, kChKindLine));
  EXPECT_EQ(at(onArea)->geomRef, chMakeRef(newOfEdges, kChKindArea));
  EXPECT_EQ(featureUsers(t().edges.crossRefs[edgeOf(ring[3])]), std::vector<std::uint32_t>{static_cast<std::uint32_t>(onEdge)});
  EXPECT_EQ(featureUsers(t().areas.crossRefs[newOfEdges]), std::vector<std::uint32_t>{static_cast<std::uint32_t>(onArea)});
  // The problem point went with its edge.
  EXPECT_EQ(t().edges.problemPoints[edgeOf(ring[3])].x, 3);
  EXPECT_EQ(t().edges.problemPoints[edgeOf(ring[3])].y, 4);
  // The vacated rows are gone; the tables keep their step capacity.
  EXPECT_EQ(t().edges.capacity, kChTableStep);
  EXPECT_FALSE(live(kChKindEdge, 5));
}

INSTANTIATE_TEST_SUITE_P(Modes, ElementRenumberTest,
                         ::testing::Values(ElementCase{"Fill", 0, {2, 3, 4, 1}},
                                           ElementCase{"KeepOrder", kChCompactKeepOrder, {1, 2, 3, 4}},
                                           ElementCase{"FillOnThreads", 0, {2, 3, 4, 1}, 4},
                                           ElementCase{"KeepOrderOnThreads", kChCompactKeepOrder, {1, 2, 3, 4}, 4}),
                         [](const auto& info) { return std::string(info.param.label); });

// Every element as what it is rather than where it stands: a node by its
// position, an edge by its vertices, a line or an area by what its
// references name (with their bits), a feature row by its element.
class ElementsInOrderTest : public CompactionTest {
 protected:
  std::string node(std::int32_t n) {
    const ChNodeRecord& r = t().nodes.records[n];
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + ")";
  }
  std::string edge(std::int32_t e) {
    std::string out = node(t().edges.records[e].beginNode) + ">";
    for (const _xy_& p : vertices(e)) out += std::to_string(p.x) + "," + std::to_string(p.y) + ";";
    return out + node(t().edges.records[e].endNode);
  }
  std::string refs(const ChElementRef* refs, std::int32_t count, bool ofArea) {
    std::string out = "[";
    for (std::int32_t i = 0; i < count; ++i) {
      const bool toEdge = !ofArea || (refs[i] & kChKindEdge);
      out += (toEdge ? edge(chRefIndex(refs[i])) : line(chRefIndex(refs[i]))) + "/" + std::to_string(chRefBits(refs[i])) + " ";
    }
    return out + "]";
  }
  std::string line(std::int32_t l) { return refs(t().lines.records[l].refs, t().lines.records[l].refCount, false); }
  std::string area(std::int32_t a) { return refs(t().areas.records[a].refs, t().areas.records[a].refCount, true); }
  std::string element(ChElementRef ref) {
    const std::int32_t i = chRefIndex(ref);
    switch (ref & 0x0F) {
      case kChKindNode: return node(i);
      case kChKindEdge: return edge(i);
      case kChKindLine: return line(i);
      case kChKindArea: return area(i);
      default: return "?";
    }
  }
  // The live elements of each kind in table order, then every row.
  std::vector<std::string> describe() {
    std::vector<std::string> out;
    for (std::int32_t n = 1; n < t().nodes.count; ++n) if (live(kChKindNode, n)) out.push_back("node " + node(n));
    for (std::int32_t e = 1; e < t().edges.count; ++e) if (live(kChKindEdge, e)) out.push_back("edge " + edge(e));
    for (std::int32_t l = 1; l < t().lines.count; ++l) if (live(kChKindLine, l)) out.push_back("line " + line(l));
    for (std::int32_t a = 1; a < t().areas.count; ++a) if (live(kChKindArea, a)) out.push_back("area " + area(a));
    for (std::int32_t row = 0; row < table->rowCount; ++row)
      out.push_back("row " + std::to_string(row) + (featureLive(row) ? " on " + element(at(row)->geomRef) : " free"));
    return out;
  }
};

// Holes before, between and after the live elements of every table and a
// free feature row: the elements close up keeping their order (so whatever
// walks a table meets them as before), every reference and feature follows,
// and no row moves (rows held outside stay right).
TEST_F(ElementsInOrderTest, EveryTableClosesUpInItsOrderAndTheRowsStay) {
  const std::int32_t goneNode = makeNode({50, 50});
  const std::int32_t a = makeNode({0, 0}), b = makeNode({10, 0});
  const std::int32_t alsoGone = makeNode({60, 60});
  const std::int32_t c = makeNode({10, 10}), d = makeNode({0, 10});
  const std::int32_t goneEdge = makeEdge(a, c, {{5, 5}});
  const std::vector<std::int32_t> ring = {makeEdge(a, b), makeEdge(b, c, {{12, 5}}), makeEdge(c, d), makeEdge(d, a)};
  const std::int32_t goneLine = makeLine({chMakeRef(ring[2], 0)});
  const std::int32_t open = makeLine({chMakeRef(ring[0], 0x40), chMakeRef(ring[1], 0)});
  const std::int32_t lastGoneLine = makeLine({chMakeRef(ring[3], 0)});
  const std::int32_t closed = makeLine({chMakeRef(ring[3], 0x10), chMakeRef(ring[2], 0x10), chMakeRef(ring[1], 0x10),
                                        chMakeRef(ring[0], 0x10)});
  const std::int32_t goneArea = makeArea({chMakeRef(closed, 0)});
  const std::int32_t ofLine = makeArea({chMakeRef(closed, 0)});
  const std::int32_t ofEdges = makeArea({chMakeRef(ring[0], kChKindEdge), chMakeRef(ring[1], kChKindEdge),
                                         chMakeRef(ring[2], kChKindEdge), chMakeRef(ring[3], kChKindEdge | 0x40)});
  featureOn(kBuoy, chMakeRef(d, kChKindNode));
  const std::int32_t freed = featureOn(kBuoy, chMakeRef(b, kChKindNode));
  featureOn(chart::test::kContour, chMakeRef(ring[2], kChKindEdge));
  featureOn(chart::test::kContour, chMakeRef(open, kChKindLine));
  featureOn(chart::test::kLand, chMakeRef(ofEdges, kChKindArea));
  featureOn(chart::test::kLand, chMakeRef(ofLine, kChKindArea));
  ASSERT_EQ(ch_DeleteFeature(chart, freed), CH_OK);
  ASSERT_EQ(ch_DeleteArea(topo(), goneArea), CH_OK);
  ASSERT_EQ(ch_DeleteLine(topo(), goneLine), CH_OK);
  ASSERT_EQ(ch_DeleteLine(topo(), lastGoneLine), CH_OK);
  ASSERT_EQ(ch_DeleteEdge(topo(), goneEdge), CH_OK);
  ASSERT_EQ(ch_DeleteNode(topo(), goneNode), CH_OK);
  ASSERT_EQ(ch_DeleteNode(topo(), alsoGone), CH_OK);
  const std::vector<std::string> before = describe();
  const std::int32_t rows = table->rowCount;

  ASSERT_EQ(ch_Compact(chart, kChCompactElementsInOrder), CH_OK);
  EXPECT_EQ(describe(), before);
  EXPECT_EQ(table->rowCount, rows);
  EXPECT_FALSE(featureLive(freed));
  EXPECT_EQ(t().nodes.count, t().nodes.live + 1);
  EXPECT_EQ(t().edges.count, t().edges.live + 1);
  EXPECT_EQ(t().lines.count, t().lines.live + 1);
  EXPECT_EQ(t().areas.count, t().areas.live + 1);
}

TEST_F(CompactionTest, LargeEdgeTableIsTrimmedToTheStep) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({100000, 0});
  std::vector<std::int32_t> edges;
  for (std::int32_t i = 0; i < 5000; ++i) edges.push_back(makeEdge(a, b, {{i, 1 + i % 7}}));
  ASSERT_EQ(t().edges.count, 5001);
  ASSERT_GT(t().edges.capacity, 5001);
  std::multiset<std::int32_t> kept;
  for (std::int32_t i = 0; i < 5000; ++i) {
    if (i % 10 == 3) ASSERT_EQ(ch_DeleteEdge(topo(), edges[static_cast<std::size_t>(i)]), CH_OK);
    else kept.insert(i);
  }
  ASSERT_EQ(t().edges.live, 4500);

  ASSERT_EQ(ch_Compact(chart, 0), CH_OK);
  EXPECT_EQ(t().edges.count, 4501);
  EXPECT_EQ(t().edges.capacity, 8192);
  // Every live edge is still there, once, and the nodes list exactly them.
  std::multiset<std::int32_t> after;
  for (std::int32_t e = 1; e < t().edges.count; ++e) {
    ASSERT_TRUE(live(kChKindEdge, e)) << e;
    after.insert(t().edges.records[e].vertices[1].x);
  }
  EXPECT_EQ(after, kept);
  std::multiset<std::uint32_t> all;
  for (std::uint32_t e = 1; e <= 4500; ++e) all.insert(e);
  EXPECT_EQ(elementUsers(t().nodes.crossRefs[a]), all);
  EXPECT_EQ(elementUsers(t().nodes.crossRefs[b]), all);
}

// A chart without cross-reference lists: the rows move and the references
// held by elements and features follow all the same.
TEST(CompactionWithoutCrossRefsTest, ElementsStillRenumbered) {
  const GeodProjection projection{};
  _chart_* plain = ch_CreateChart("plain", &projection, 0);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(ch_InitEmptyTopology(&plain->topology, 0, 0, 0, 0, 0, 0, 0), CH_OK);
  plain->featureTable = ch_CreateFeatureTable();
  ChTopology* topology = &plain->topology;
  std::int32_t junk = 0, a = 0, b = 0, edge = 0, line = 0;
  ASSERT_EQ(ch_CreateNode(topology, &junk, {7, 7}), CH_OK);
  ASSERT_EQ(ch_CreateNode(topology, &a, {0, 0}), CH_OK);
  ASSERT_EQ(ch_CreateNode(topology, &b, {10, 0}), CH_OK);
  ASSERT_EQ(ch_CreateEdge(topology, &edge, a, b, 0, nullptr, nullptr), CH_OK);
  const ChElementRef ref = chMakeRef(edge, 0);
  ASSERT_EQ(ch_CreateLine(topology, &line, 1, &ref), CH_OK);
  ChFeature* record = ch_CreateFeature(kBuoy, plain->featureTable, nullptr);
  const ChElementRef nodeRef = chMakeRef(b, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &nodeRef, plain), 0);
  // The element operations refuse deletions without the lists: the row is
  // cleared as a reader would leave it.
  ASSERT_EQ(ch_DeleteNode(topology, junk), CH_BAD_TABLES);
  topology->tables->nodes.records[junk] = ChNodeRecord{};
  --topology->tables->nodes.live;

  ASSERT_EQ(ch_Compact(plain, 0), CH_OK);
  const ChElementTables& tables = *topology->tables;
  EXPECT_EQ(tables.nodes.count, 3);
  EXPECT_EQ(tables.edges.records[edge].beginNode, a);
  EXPECT_EQ(tables.edges.records[edge].endNode, 1);
  EXPECT_EQ(tables.nodes.records[1].x, 10);
  EXPECT_EQ(chRefIndex(tables.lines.records[line].refs[0]), edge);
  EXPECT_EQ(ch_FeatureAt(plain->featureTable, 0)->geomRef, chMakeRef(1, kChKindNode));

  ch_DestroyFeatureTable(plain->featureTable);
  ch_FreeTopology(&plain->topology);
  Tool_HeapDestroy(plain->heap);
}

TEST(CompactionNullTest, NullChart) { EXPECT_EQ(ch_Compact(nullptr, 0), CH_NO_MEMORY); }

}  // namespace

namespace {

TEST_F(CompactionTest, ReorderingMovesFeaturesAndEdgesWithEveryReference) {
  // Edges 1 a-b, 2 b-c, 3 c-d (3 deleted later), 4 d-e; a line over 1, -2 and
  // an area ring over edge 4; features: buoy on node a, line feature, edge
  // feature on edge 4; rows 0 and 2 are peers.
  const std::int32_t a = makeNode({0, 0}), b = makeNode({10, 0}), c = makeNode({20, 0}), d = makeNode({30, 0}),
                     e = makeNode({40, 0});
  const std::int32_t e1 = makeEdge(a, b), e2 = makeEdge(b, c), e3 = makeEdge(c, d), e4 = makeEdge(d, e);
  const std::int32_t line = makeLine({chMakeRef(e1, 0), chMakeRef(e2, kChRefReversed)});
  const std::int32_t point = featureOn(kBuoy, chMakeRef(a, kChKindNode));
  const std::int32_t lineRow = featureOn(kBuoy, chMakeRef(line, kChKindLine));
  const std::int32_t edgeRow = featureOn(kBuoy, chMakeRef(e4, kChKindEdge));
  ASSERT_EQ(ch_AddFeatureLink(point, edgeRow, kChLinkPeer, table), 0);
  table->ids[point].number = 10;
  table->ids[lineRow].number = 11;
  table->ids[edgeRow].number = 12;
  ASSERT_EQ(ch_DeleteEdge(topo(), e3), CH_OK);

  const std::int32_t features[] = {edgeRow, point, lineRow};
  const std::int32_t edges[] = {e4, e2, e1};
  ASSERT_EQ(ch_ReorderChart(chart, features, 3, edges, 3), CH_OK);

  EXPECT_EQ(t().edges.count, 4);
  EXPECT_EQ(vertices(1), (Points{{30, 0}, {40, 0}})) << "old edge 4";
  EXPECT_EQ(vertices(3), (Points{{0, 0}, {10, 0}})) << "old edge 1";
  EXPECT_EQ(lineRefs(line), (Refs{chMakeRef(3, 0), chMakeRef(2, kChRefReversed)}));
  EXPECT_EQ(elementUsers(t().nodes.crossRefs[b]), (std::multiset<std::uint32_t>{2, 3}));
  EXPECT_EQ(elementUsers(t().nodes.crossRefs[c]), (std::multiset<std::uint32_t>{2}));
  EXPECT_EQ(t().edges.records[1].beginNode, d);
  EXPECT_EQ(table->ids[0].number, 12u);
  EXPECT_EQ(table->ids[1].number, 10u);
  EXPECT_EQ(table->ids[2].number, 11u);
  EXPECT_EQ(at(0)->geomRef, chMakeRef(1, kChKindEdge)) << "the edge feature follows its edge";
  EXPECT_EQ(featureUsers(t().edges.crossRefs[1]), std::vector<std::uint32_t>{0});
  EXPECT_EQ(featureUsers(t().nodes.crossRefs[a]), std::vector<std::uint32_t>{1});
  EXPECT_EQ(featureUsers(t().lines.crossRefs[line]), std::vector<std::uint32_t>{2});
  EXPECT_EQ(links(1), std::vector<std::uint32_t>{0u << 8 | kChLinkPeer});
  EXPECT_EQ(links(0), std::vector<std::uint32_t>{1u << 8 | kChLinkPeer});

  // A list that names a dead edge, leaves a live row out or repeats one is refused.
  const std::int32_t twice[] = {0, 0, 1};
  EXPECT_EQ(ch_ReorderChart(chart, twice, 3, nullptr, 0), CH_BAD_INDEX);
  EXPECT_EQ(ch_ReorderChart(chart, features, 2, nullptr, 0), CH_BAD_INDEX);
  const std::int32_t deadEdge[] = {1, 2, 5};
  EXPECT_EQ(ch_ReorderChart(chart, nullptr, 0, deadEdge, 3), CH_BAD_INDEX);
  EXPECT_EQ(table->ids[0].number, 12u) << "nothing changed";
}

}  // namespace

namespace {

// Orders over rows and edges with holes inside the new range and live ones
// beyond it: each entry must land where its order puts it, whether it fills
// a hole, swaps with another or stays, and every place past the new end must
// be left cleared, as in a new table (padding included: entries are
// compared bytewise).
struct ReorderCase {
  const char* label;
  std::vector<std::int32_t> rows;   // the live rows 0, 2, 3, 4, 6, 7 in their new order
  std::vector<std::int32_t> edges;  // the live edges 1, 2, 4, 5, 6, 8, 9 in their new order
};

void PrintTo(const ReorderCase& c, std::ostream* os) { *os << c.label; }

class ReorderTest : public CompactionTest, public ::testing::WithParamInterface<ReorderCase> {};

// Leaves a pattern where the next call's locals will lie: an entry the
// reordering made on the stack without setting its padding showed it.
[[gnu::noinline]] void markTheStack() {
  volatile unsigned char bytes[16384];
  for (auto& byte : bytes) byte = 0xA5;
}

TEST_P(ReorderTest, EveryEntryLandsWhereTheOrderPutsItAndThePlacesPastTheEndAreCleared) {
  const ReorderCase& c = GetParam();
  const std::int32_t a = makeNode({0, 0}), b = makeNode({100, 0});
  for (std::int32_t e = 1; e <= 9; ++e) ASSERT_EQ(makeEdge(a, b, {{e, 1}}), e);
  for (std::int32_t row = 0; row < 8; ++row) {
    ASSERT_EQ(featureOn(kBuoy, chMakeRef(a, kChKindNode)), row);
    table->ids[row].number = 100u + static_cast<std::uint32_t>(row);
  }
  for (const std::int32_t e : {3, 7}) ASSERT_EQ(ch_DeleteEdge(topo(), e), CH_OK);
  for (const std::int32_t row : {1, 5}) ASSERT_EQ(ch_DeleteFeature(chart, row), 0);
  const std::int32_t oldEdgeCount = t().edges.count;

  markTheStack();
  ASSERT_EQ(ch_ReorderChart(chart, c.rows.data(), static_cast<std::int32_t>(c.rows.size()), c.edges.data(),
                            static_cast<std::int32_t>(c.edges.size())),
            CH_OK);

  ASSERT_EQ(t().edges.count, 8);
  for (std::size_t k = 0; k < c.edges.size(); ++k) {
    const auto place = static_cast<std::int32_t>(k + 1);
    EXPECT_EQ(vertices(place), (Points{{0, 0}, {c.edges[k], 1}, {100, 0}})) << "place " << place;
  }
  std::multiset<std::uint32_t> users;
  for (std::uint32_t e = 1; e <= 7; ++e) users.insert(e);
  EXPECT_EQ(elementUsers(t().nodes.crossRefs[a]), users);
  for (std::int32_t place = 8; place < oldEdgeCount; ++place) {
    EXPECT_TRUE(chart::model::entryIsZero(t().edges.records[place])) << "place " << place;
    EXPECT_TRUE(chart::model::entryIsZero(t().edges.crossRefs[place])) << "place " << place;
  }
  for (std::size_t k = 0; k < c.rows.size(); ++k)
    EXPECT_EQ(table->ids[k].number, 100u + static_cast<std::uint32_t>(c.rows[k])) << "row " << k;
  for (std::int32_t row = static_cast<std::int32_t>(c.rows.size()); row < 8; ++row) {
    EXPECT_FALSE(featureLive(row)) << "row " << row;
    EXPECT_TRUE(chart::model::entryIsZero(table->records[row])) << "row " << row;
    EXPECT_TRUE(chart::model::entryIsZero(table->ids[row])) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ReorderTest,
    ::testing::Values(ReorderCase{"kept order: the ones past each hole slide down", {0, 2, 3, 4, 6, 7},
                                  {1, 2, 4, 5, 6, 8, 9}},
                      ReorderCase{"reversed: the ones past the end fill the holes, two swap", {7, 6, 4, 3, 2, 0},
                                  {9, 8, 6, 5, 4, 2, 1}},
                      ReorderCase{"neighbours swapped, the ones behind slide down", {2, 0, 4, 3, 7, 6},
                                  {2, 1, 4, 5, 6, 9, 8}},
                      ReorderCase{"the last ones first, the rest slide up", {6, 7, 0, 2, 3, 4},
                                  {8, 9, 1, 2, 4, 5, 6}}),
    [](const ::testing::TestParamInfo<ReorderCase>& info) { return "Order" + std::to_string(info.index); });

}  // namespace
