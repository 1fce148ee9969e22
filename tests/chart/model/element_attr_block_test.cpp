// The stored identifier and attribute block: golden bytes of both identifier
// forms, round trips, and blocks that must be refused.

#include "chart/model/detail/element_rows.h"
#include "chart/model/element_attr_block.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "chart/model/element_attrs.h"
#include "chart/model/element_ids.h"
#include "support/tool/options.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Id = std::array<std::uint8_t, kChElementIdSize>;

Bytes takeBlock(std::uint8_t* block, std::size_t length) {
  Bytes out(block, block + length);
  Tool_HeapFree(Tool_ProcessHeap(), block);
  return out;
}

Bytes attrBlock(ChTopology* topology) {
  std::size_t length = 0;
  std::uint8_t* block = ch_SaveElementAttrs(topology, &length);
  return block ? takeBlock(block, length) : Bytes{};
}

Bytes topologyBlock(ChTopology* topology) {
  std::size_t length = 0;
  std::uint8_t* block = ch_SaveTopology(topology, &length);
  return block ? takeBlock(block, length) : Bytes{};
}

Bytes header(std::uint32_t nodes, std::uint32_t edges, bool longIds) {
  Bytes h{1, 0, 0, 0};
  for (const std::uint32_t v : {nodes, edges, longIds ? 1u : 0u}) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  h.resize(64, 0);
  return h;
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

class AttrBlockTest : public chart::test::EditFixture {
 protected:
  AttrBlockTest() : m_option(Tool_SetOption(kChOptionIdAttrTables, 2)) {
    n = node(0, 0);
    e = edge(n, node(5, 5));
  }
  ~AttrBlockTest() override { Tool_SetOption(kChOptionIdAttrTables, m_option); }

  void setIds(const Id& nodeId, const Id& edgeId, const Id& otherNodeId) {
    ASSERT_EQ(ch_SetElementId(&topo, kChKindNode, n, nodeId.data()), CH_OK);
    ASSERT_EQ(ch_SetElementId(&topo, kChKindNode, 2, otherNodeId.data()), CH_OK);
    ASSERT_EQ(ch_SetElementId(&topo, kChKindEdge, e, edgeId.data()), CH_OK);
  }
  // Node n: only attribute 400. Edge e: 401, an ordinary 5 and 402.
  void setAttributes() {
    const std::uint8_t seven = 7;
    const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t nine = 9;
    ASSERT_EQ(ch_SetCompactAttr(&topo, kChKindNode, n, 400, &seven), CH_OK);
    ASSERT_EQ(ch_SetCompactAttr(&topo, kChKindEdge, e, 401, eight), CH_OK);
    ASSERT_EQ(ch_SetElementAttr(&topo, kChKindEdge, e, 5, "ab", 2), CH_OK);
    ASSERT_EQ(ch_SetCompactAttr(&topo, kChKindEdge, e, 402, &nine), CH_OK);
  }

  std::int32_t n = 0;
  std::int32_t e = 0;

 private:
  int m_option;
};

TEST_F(AttrBlockTest, ShortFormGoldenBlock) {
  setIds({110, 1, 0, 0, 0, 9, 0, 0, 0, 0}, {130, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {110, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  setAttributes();
  Bytes expected = header(2, 1, false);
  append(expected, {110, 1, 0, 0, 0, 9, 0, 0x02, 7});                            // node 1: 400 only
  append(expected, {110, 3, 0, 0, 0, 0, 0, 0x00});                               // node 2: nothing
  append(expected, {130, 2, 0, 0, 0, 0, 0, 0x15, 1, 2, 3, 4, 5, 6, 7, 8, 9});   // edge: 401, 402 and others
  append(expected, {1, 0, 6, 0, 0, 0, 5, 0, 2, 0, 'a', 'b'});                   // section 4: attribute 5
  EXPECT_EQ(attrBlock(&topo), expected);
}

TEST_F(AttrBlockTest, LongFormRoundTripsByteForByte) {
  setIds({110, 1, 0, 0, 0, 9, 1, 2, 3, 4}, {130, 2, 0, 0, 0, 0, 1, 0, 0, 7}, {110, 3, 0, 0, 0, 0, 5, 0, 0, 0});
  setAttributes();
  const Bytes attrs = attrBlock(&topo);
  ASSERT_EQ(attrs.size(), 64u + (10 + 2) + (10 + 1) + (10 + 10) + 12);
  EXPECT_EQ(attrs[12], 1);  // long identifiers
  const Bytes form = topologyBlock(&topo);
  ChTopology loaded{};
  ASSERT_EQ(ch_LoadTopology(&loaded, form.data(), form.size(), attrs.data(), attrs.size()), CH_OK);
  EXPECT_EQ(attrBlock(&loaded), attrs);
  const ChIdAttrRecord& edgeRecord = loaded.tables->edges.idAttrs[e];
  EXPECT_EQ(edgeRecord.flag, 0);
  EXPECT_EQ(edgeRecord.id[9], 7);
  EXPECT_EQ(ch_CompareElementAttrs(kChKindEdge, &edgeRecord, kChKindEdge, &t().edges.idAttrs[e]), 0);
  std::uint8_t value = 0;
  EXPECT_EQ(ch_GetElementAttr(&loaded, kChKindNode, n, 400, &value), CH_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(ch_GetElementAttrCount(&loaded, kChKindNode, n), 1);
  ch_FreeTopology(&loaded);
}

TEST_F(AttrBlockTest, ShortFormLeavesTheLastIdentifierBytesAlone) {
  setIds({110, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {130, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {110, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  const Bytes attrs = attrBlock(&topo);
  ASSERT_EQ(attrs[12], 0);
  ASSERT_EQ(ch_LoadElementAttrs(&topo, nullptr, 0), CH_OK);  // fresh tables with generated identifiers
  t().nodes.idAttrs[n].id[8] = 0x55;
  ASSERT_EQ(ch_ReadElementAttrs(attrs.data(), attrs.size(), &topo), CH_OK);
  EXPECT_EQ(t().nodes.idAttrs[n].id[1], 1);  // bytes 0-6 from the block
  EXPECT_EQ(t().nodes.idAttrs[n].id[4], 0);
  EXPECT_EQ(t().nodes.idAttrs[n].id[8], 0x55);
}

TEST_F(AttrBlockTest, CompactCodesOfOtherLengthsComeBackWhole) {
  setIds({110, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {130, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {110, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(ch_SetElementAttr(&topo, kChKindNode, n, 400, "xyz", 3), CH_OK);
  ASSERT_EQ(ch_SetElementAttr(&topo, kChKindEdge, e, 401, "", 0), CH_OK);
  const Bytes attrs = attrBlock(&topo);
  const Bytes form = topologyBlock(&topo);
  ChTopology loaded{};
  ASSERT_EQ(ch_LoadTopology(&loaded, form.data(), form.size(), attrs.data(), attrs.size()), CH_OK);
  EXPECT_EQ(ch_GetElementAttrLength(&loaded, kChKindNode, n, 400), 3);
  EXPECT_EQ(ch_GetElementAttrCount(&loaded, kChKindEdge, e), 1);
  EXPECT_EQ(ch_GetElementAttrLength(&loaded, kChKindEdge, e, 401), 0);
  EXPECT_EQ(attrBlock(&loaded), attrs);
  ch_FreeTopology(&loaded);
}

class AttrBlockRefusal : public AttrBlockTest {
 protected:
  // Reads block into freshly made tables; expects 3 and untouched tables.
  void expectRefused(const Bytes& block, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ch_LoadElementAttrs(&topo, nullptr, 0), CH_OK);
    const Id before = idOf(n);
    EXPECT_EQ(ch_ReadElementAttrs(block.data(), block.size(), &topo), CH_BAD_TABLES);
    EXPECT_EQ(idOf(n), before);
    EXPECT_EQ(t().nodes.idAttrs[n].flag, 0);
    EXPECT_EQ(ch_GetElementAttrCount(&topo, kChKindNode, n), 0);
    EXPECT_EQ(ch_GetElementAttrCount(&topo, kChKindEdge, e), 0);
  }
  Id idOf(std::int32_t node) {
    Id id{};
    std::copy(t().nodes.idAttrs[node].id, t().nodes.idAttrs[node].id + kChElementIdSize, id.begin());
    return id;
  }
};

TEST_F(AttrBlockRefusal, DamagedOrForeignBlocks) {
  setIds({110, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {130, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {110, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  setAttributes();
  const Bytes good = attrBlock(&topo);
  // Offsets: header 64; node 1 at 64 (element byte 71, data 72); node 2 at 73;
  // edge at 81; section 4 at 98 (count 98, size 100, entry 104).
  const struct {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  } cases[] = {
      {"version 2", 0, 2},
      {"live nodes of another chart", 4, 3},
      {"live edges of another chart", 8, 0},
      {"unknown identifier form", 12, 2},
      {"announced list missing", 80, 0x10},
      {"entry count that disagrees", 98, 2},
      {"size beyond the block", 100, 0x40},
      {"size that splits an entry", 100, 5},
      {"entry length beyond its list", 106, 9},
  };
  for (const auto& c : cases) {
    Bytes bad = good;
    bad[c.offset] = c.value;
    expectRefused(bad, c.name);
  }
  for (std::size_t length = 0; length < good.size(); ++length) {
    const std::string name = "cut to " + std::to_string(length);
    expectRefused(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)), name.c_str());
  }
}

TEST_F(AttrBlockRefusal, UnsortedOrRepeatedCodes) {
  setIds({110, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {130, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {110, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  Bytes block = header(2, 1, false);
  append(block, {110, 1, 0, 0, 0, 0, 0, 0x10});
  append(block, {110, 3, 0, 0, 0, 0, 0, 0x00});
  append(block, {130, 2, 0, 0, 0, 0, 0, 0x00});
  Bytes repeated = block;
  append(repeated, {2, 0, 10, 0, 0, 0, 6, 0, 1, 0, 'a', 6, 0, 1, 0, 'b'});
  expectRefused(repeated, "repeated code");
  Bytes unsorted = block;
  append(unsorted, {2, 0, 10, 0, 0, 0, 7, 0, 1, 0, 'a', 6, 0, 1, 0, 'b'});
  expectRefused(unsorted, "unsorted codes");
  Bytes sorted = block;
  append(sorted, {2, 0, 10, 0, 0, 0, 6, 0, 1, 0, 'a', 7, 0, 1, 0, 'b'});
  ASSERT_EQ(ch_LoadElementAttrs(&topo, nullptr, 0), CH_OK);
  EXPECT_EQ(ch_ReadElementAttrs(sorted.data(), sorted.size(), &topo), CH_OK);
  EXPECT_EQ(ch_GetElementAttrCount(&topo, kChKindNode, n), 2);
}

}  // namespace
