// The edit chart's marks on elements: source index and protected flag.

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/element_attr_block.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_ids.h"
#include "chart/model/topology_form.h"
#include "support/tool/options.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

// Writes marks through the public calls on topo and reads them back, either through the matching
// getters or straight from the tables with t(). The constructor builds one small chart for each
// test: a lone line on edge e, and a closed ring of three edges that carries the area. The tests
// cover where the marks are stored, which calls are refused and with what code, what deletion and
// slot reuse do to the marks, the search by source index, and saving and loading.
class SourceIndexTest : public chart::test::EditFixture {
 protected:
  SourceIndexTest() {
    a = node(0, 0);
    b = node(10, 0);
    e = edge(a, b);
    l = line({chMakeRef(e, kChKindEdge)});
    c = node(10, 10);
    // The three edges run (0,0) to (10,0) to (10,10) and back to (0,0), so the ring closes. The
    // area stands on this line and not on l, which lets a test delete l without touching the area.
    ring = line({chMakeRef(e, kChKindEdge), chMakeRef(edge(b, c), kChKindEdge), chMakeRef(edge(c, a), kChKindEdge)});
    ar = area({chMakeRef(ring, 0)});
  }
  std::int32_t a = 0, b = 0, c = 0, e = 0, l = 0, ring = 0, ar = 0;
};

TEST_F(SourceIndexTest, EveryKindKeepsBothMarks) {
  const struct {
    std::uint32_t kind;
    std::int32_t index;
  } cases[] = {{kChKindNode, a}, {kChKindEdge, e}, {kChKindConnectedEdge, e}, {kChKind3DEdge, e},
               {kChKindLine, l},  {kChKindArea, ar}};
  // Inside the loop c is the current case and hides the fixture's node c.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // The four bytes of 0x12345678 all differ, so the byte checks below would notice a swapped
    // order.
    ASSERT_EQ(ch_SetSourceIndex(&topo, c.kind, c.index, 0x12345678), CH_OK);
    ASSERT_EQ(ch_SetProtectedFlag(&topo, c.kind, c.index, 1), CH_OK);
    std::uint32_t source = 0;
    std::uint8_t flag = 0;
    EXPECT_EQ(ch_GetSourceIndex(&topo, c.kind, c.index, &source), CH_OK);
    EXPECT_EQ(ch_GetProtectedFlag(&topo, c.kind, c.index, &flag), CH_OK);
    EXPECT_EQ(source, 0x12345678u);
    EXPECT_EQ(flag, 1);
  }
  // The stored places: identifier bytes 0-3 little-endian and the byte after
  // the identifier; the side records of lines and areas at the same offsets.
  const ChIdAttrRecord& record = t().nodes.idAttrs[a];
  EXPECT_EQ(std::vector<int>(record.id, record.id + 4), (std::vector<int>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(record.flag, 1);
  for (const ChSideRecord* side : {&t().lines.side[l], &t().areas.side[ar]}) {
    EXPECT_EQ(std::vector<int>(side->bytes, side->bytes + 4), (std::vector<int>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(side->bytes[kChElementIdSize], 1);
  }
}

TEST_F(SourceIndexTest, RefusalsAndTheirCodes) {
  // Starts at 7 so that the 0 found after the refused call can only come from the call clearing
  // its output.
  std::uint32_t source = 7;
  EXPECT_EQ(ch_GetSourceIndex(&topo, 16, a, &source), CH_WRONG_KIND);
  EXPECT_EQ(source, 0u);
  EXPECT_EQ(ch_SetSourceIndex(&topo, 64, 1, 5), CH_WRONG_KIND);
  EXPECT_EQ(ch_SetProtectedFlag(&topo, kChKindNode, 0, 1), CH_BAD_INDEX);
  // The count is the next index to be handed out, so it is the first one past the rows.
  EXPECT_EQ(ch_SetSourceIndex(&topo, kChKindLine, t().lines.count, 5), CH_BAD_INDEX);
  EXPECT_EQ(ch_GetProtectedFlag(&topo, kChKindArea, t().areas.count + 100, nullptr), CH_BAD_INDEX);

  ChTopology bare{};
  // Only cross-references are asked for. The node made below is valid, but there is no table to
  // hold its marks, hence a code other than the one for a bad index.
  ASSERT_EQ(ch_InitEmptyTopology(&bare, 0, 0, 0, 0, 0, 0, kChHasCrossRefs), CH_OK);
  std::int32_t n = 0;
  ASSERT_EQ(ch_CreateNode(&bare, &n, {1, 1}), CH_OK);
  EXPECT_EQ(ch_SetSourceIndex(&bare, kChKindNode, n, 5), CH_BAD_TABLES);
  // The search has no error code to give: missing tables, an unknown kind and no match all come
  // back as 0.
  EXPECT_EQ(ch_FindBySourceIndex(&bare, kChKindNode, 5), 0);
  ch_FreeTopology(&bare);
}

TEST_F(SourceIndexTest, ARecreatedLineStartsWithoutMarks) {
  ASSERT_EQ(ch_SetSourceIndex(&topo, kChKindLine, l, 99), CH_OK);
  ASSERT_EQ(ch_SetProtectedFlag(&topo, kChKindLine, l, 1), CH_OK);
  ASSERT_EQ(ch_DeleteLine(&topo, l), CH_OK);
  const std::int32_t again = line({chMakeRef(e, kChKindEdge)});
  ASSERT_EQ(again, l);  // the slot is reused
  // Both outputs start at 1, so the zeros expected below must have been written by the getters.
  std::uint32_t source = 1;
  std::uint8_t flag = 1;
  EXPECT_EQ(ch_GetSourceIndex(&topo, kChKindLine, again, &source), CH_OK);
  EXPECT_EQ(ch_GetProtectedFlag(&topo, kChKindLine, again, &flag), CH_OK);
  EXPECT_EQ(source, 0u);
  EXPECT_EQ(flag, 0);
}

TEST_F(SourceIndexTest, FindGivesTheLastLiveMirror) {
  const std::int32_t d = node(20, 20);
  const std::int32_t f = node(30, 30);
  ASSERT_EQ(ch_SetSourceIndex(&topo, kChKindNode, b, 42), CH_OK);
  ASSERT_EQ(ch_SetSourceIndex(&topo, kChKindNode, d, 42), CH_OK);
  // Node f comes after d but carries 43, so a search that merely returned the last node would
  // fail.
  ASSERT_EQ(ch_SetSourceIndex(&topo, kChKindNode, f, 43), CH_OK);
  EXPECT_EQ(ch_FindBySourceIndex(&topo, kChKindNode, 42), d);
  // With d gone its 42 must no longer count, and the search falls back to b.
  ASSERT_EQ(ch_DeleteNode(&topo, d), CH_OK);
  EXPECT_EQ(ch_FindBySourceIndex(&topo, kChKindNode, 42), b);
  EXPECT_EQ(ch_FindBySourceIndex(&topo, kChKindNode, 44), 0);
  EXPECT_EQ(ch_FindBySourceIndex(&topo, kChKindEdge, 42), 0);  // kinds are apart
  ASSERT_EQ(ch_SetSourceIndex(&topo, kChKindArea, ar, 9), CH_OK);
  EXPECT_EQ(ch_FindBySourceIndex(&topo, kChKindArea, 9), ar);
  EXPECT_EQ(ch_FindBySourceIndex(&topo, 64, 9), 0);
}

TEST_F(SourceIndexTest, MarksSetNothingElse) {
  ch_StartChangeLog(&topo);
  // Building the fixture's chart may have recorded events already; only those caused by the marks
  // matter here.
  chart::test::recordedEvents().clear();
  const std::uint32_t counter = t().modifications;
  ASSERT_EQ(ch_SetSourceIndex(&topo, kChKindEdge, e, 3), CH_OK);
  ASSERT_EQ(ch_SetProtectedFlag(&topo, kChKindEdge, e, 1), CH_OK);
  EXPECT_EQ(t().modifications, counter);
  EXPECT_TRUE(changeLog().empty());
  EXPECT_TRUE(chart::test::recordedEvents().empty());
}

// The flag byte shares its place with the stored block's compact-attribute
// bits while loading: a protected node must not come back with an attribute
// 401 it never had.
TEST_F(SourceIndexTest, AProtectedNodeSavesNoPhantomAttribute) {
  // The call returns the previous setting, which is put back at the end because the option
  // outlives this test.
  const int option = Tool_SetOption(kChOptionIdAttrTables, 2);
  ASSERT_EQ(ch_SetProtectedFlag(&topo, kChKindNode, a, 1), CH_OK);
  // 0xFF sets every bit of the flag byte, so whichever bit were taken for a compact attribute, it
  // would show up after loading.
  ASSERT_EQ(ch_SetProtectedFlag(&topo, kChKindEdge, e, 0xFF), CH_OK);
  std::size_t formLength = 0, attrLength = 0;
  std::uint8_t* form = ch_SaveTopology(&topo, &formLength);
  std::uint8_t* attrs = ch_SaveElementAttrs(&topo, &attrLength);
  ASSERT_NE(form, nullptr);
  ASSERT_NE(attrs, nullptr);
  ChTopology loaded{};
  EXPECT_EQ(ch_LoadTopology(&loaded, form, formLength, attrs, attrLength), CH_OK);
  for (const std::uint16_t code : {400, 401, 402}) {
    EXPECT_EQ(ch_GetElementAttrLength(&loaded, kChKindNode, a, code), 0) << code;
    EXPECT_EQ(ch_GetElementAttrLength(&loaded, kChKindEdge, e, code), 0) << code;
  }
  EXPECT_EQ(ch_GetElementAttrCount(&loaded, kChKindNode, a), 0);
  ch_FreeTopology(&loaded);
  // Both saved blocks belong to the caller and come from the process heap.
  Tool_HeapFree(Tool_ProcessHeap(), form);
  Tool_HeapFree(Tool_ProcessHeap(), attrs);
  Tool_SetOption(kChOptionIdAttrTables, option);
}

}  // namespace
