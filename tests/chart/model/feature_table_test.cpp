// The feature table: rows, attribute blocks, user values, identifiers, named
// blocks, callbacks and deletion.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/cross_refs.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_links.h"
#include "chart/model/held_updates.h"
#include "platform/win/heap.h"
#include "support/tool/host_callbacks.h"
#include "tests/chart/feature_fixture.h"

namespace {

using FeatureCall = std::tuple<ChFeatureTable*, std::int32_t, std::uint32_t>;
// Callbacks get no pointer to the test, so the recorders below write to globals; the fixture's
// constructor empties them before each test.
std::vector<FeatureCall> g_featureCalls;
void recordFeatureCall(ChFeatureTable* table, std::int32_t row, std::uint32_t operation) {
  g_featureCalls.emplace_back(table, row, operation);
}

std::vector<FeatureCall> g_createdNotices;
int recordCreatedNotice(void* table, int operation, int row) {
  g_createdNotices.emplace_back(static_cast<ChFeatureTable*>(table), row, static_cast<std::uint32_t>(operation));
  return 0;
}

int g_changeQuestions = 0;
// A non-zero answer refuses the change, upon which ch_DeleteFeature returns -1. The count shows
// whether the question was put at all.
int refuseChange(void*, int, int) {
  ++g_changeQuestions;
  return 1;
}

// Installs the recorders for the length of one test. These callbacks are set without naming a
// table, so they would reach into later tests; the destructor puts the previous feature callback
// back and clears the host slots. It clears the change slot too, which a test may set and leave if
// an assertion stops it.
class FeatureTableTest : public chart::test::FeatureFixture {
 protected:
  FeatureTableTest() {
    g_featureCalls.clear();
    g_createdNotices.clear();
    g_changeQuestions = 0;
    m_previousCallback = ch_SetFeatureCallback(recordFeatureCall);
    Tool_SetCallback(TOOL_SLOT_OBJECT_CREATED, reinterpret_cast<ToolCallback>(recordCreatedNotice));
  }
  ~FeatureTableTest() override {
    ch_SetFeatureCallback(m_previousCallback);
    Tool_SetCallback(TOOL_SLOT_OBJECT_CREATED, nullptr);
    Tool_SetCallback(TOOL_SLOT_OBJECT_CHANGE, nullptr);
  }

  // Creates n features of class 100 + i and returns their rows.
  std::vector<std::int32_t> create(int n) {
    std::vector<std::int32_t> rows;
    for (int i = 0; i < n; ++i) {
      // Codes run from 100, so in a fresh table row r carries 100 + r and a misplaced row can be
      // told.
      ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(100 + i), table, nullptr);
      EXPECT_NE(record, nullptr);
      if (record) rows.push_back(ch_FeatureRow(table, record));
    }
    return rows;
  }

  ChFeatureCallback m_previousCallback;
};

TEST_F(FeatureTableTest, FreshTableIsEmpty) {
  EXPECT_EQ(table->tag, kChFeatureTableTag);
  EXPECT_EQ(table->changeCounter, 1u);
  EXPECT_EQ(table->rowCount, 0);
  EXPECT_EQ(ch_FeatureCount(table), 0);
  EXPECT_EQ(ch_NextFeature(table, nullptr), nullptr);
  EXPECT_EQ(ch_FeatureAt(table, 0), nullptr);
  // A row that does not exist reads as free. The next user value is 1 because 0 stands for none.
  EXPECT_EQ(ch_IsRowFree(table, 0), 1);
  EXPECT_EQ(ch_NextUserValue(table), 1u);
}

// Storage grows by 256 rows at a time while one row becomes live. rowCount is therefore the space
// and ch_FeatureCount the use, and a loop up to rowCount has to skip free rows.
TEST_F(FeatureTableTest, FirstCreationMakesAStepOfNumberedRows) {
  ChFeature* record = ch_CreateFeature(42, table, nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ch_FeatureRow(table, record), 0);
  EXPECT_EQ(table->rowCount, 256);
  EXPECT_EQ(ch_FeatureCount(table), 1);
  EXPECT_EQ(table->changeCounter, 2u);
  EXPECT_EQ(ch_GetFeatureCode(record), 42);
  EXPECT_EQ(ch_GetFeatureDictIndex(record), 0);
  EXPECT_EQ(record->flags, kChFeatureLive);
  // Rows 1 to 255 are numbered 2 to 256; row 0 then takes the largest + 1.
  EXPECT_EQ(table->userValues[1], 2u);
  EXPECT_EQ(table->userValues[255], 256u);
  EXPECT_EQ(ch_GetFeatureUserValue(table, 0), 257u);
  EXPECT_EQ(ch_GetFeatureUserValue(table, 1), 0u);  // free rows read 0
  EXPECT_EQ(g_featureCalls, (std::vector<FeatureCall>{{table, 0, kChFeatureCreated}}));
  EXPECT_EQ(g_createdNotices, (std::vector<FeatureCall>{{table, 0, kChObjectFeature}}));
}

TEST_F(FeatureTableTest, WithoutAutomaticUserValuesNewRowsKeepTheNumbering) {
  // The flag stops a new feature from taking the largest value + 1: row 0 keeps 1 from the
  // numbering of the array, where it would otherwise get 257.
  table->flags |= kChTableNoUserValues;
  create(3);
  // The array is still made when the rows grow, numbered row + 1.
  EXPECT_EQ(ch_GetFeatureUserValue(table, 0), 1u);
  EXPECT_EQ(ch_GetFeatureUserValue(table, 2), 3u);
}

TEST_F(FeatureTableTest, DeletedRowIsReusedUnlessTheTableForbidsIt) {
  create(10);
  ASSERT_EQ(ch_DeleteFeature(chart, 5), 0);
  EXPECT_EQ(ch_FeatureCount(table), 9);
  EXPECT_EQ(ch_IsRowFree(table, 5), 1);
  EXPECT_EQ(ch_GetFeatureId(table, 5), nullptr);
  ChFeature* reused = ch_CreateFeature(7, table, nullptr);
  EXPECT_EQ(ch_FeatureRow(table, reused), 5);

  ASSERT_EQ(ch_DeleteFeature(chart, 3), 0);
  table->flags |= kChTableNoRowReuse;
  // Rows 10 to 255 have never been used, yet the flag makes creation pass over them as well as row
  // 3 and extend the table from 256.
  EXPECT_EQ(ch_FeatureRow(table, ch_CreateFeature(7, table, nullptr)), 256);  // a new step of rows
  EXPECT_EQ(ch_IsRowFree(table, 3), 1);
}

TEST_F(FeatureTableTest, GrowthKeepsRowsAndRedirectsBlocks) {
  // 600 rows take three steps, 3 * 256 = 768. Records hold pointers into the block array, so a
  // growth that moves the array has to redirect them.
  const std::vector<std::int32_t> rows = create(600);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], static_cast<std::int32_t>(i));
  EXPECT_EQ(table->rowCount, 768);
  EXPECT_EQ(table->blockCount, 768);
  // Every record still reaches its own block inside the moved block array.
  for (std::int32_t row = 0; row < 600; ++row) {
    const ChFeature* record = ch_FeatureAt(table, row);
    EXPECT_EQ(record->block, &table->blocks[row]);
    EXPECT_EQ(ch_GetFeatureCode(record), 100 + row);
  }
  std::int32_t walked = 0;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) ++walked;
  EXPECT_EQ(walked, 600);
}

TEST_F(FeatureTableTest, CreationOutOfMemoryLeavesTheTableUsable) {
  // Allocations of the table go to a heap of fixed size from here on.
  ToolHeap* ownHeap = table->heap;
  // The swap comes before the first creation, so the row arrays come from the small heap from the
  // start and are not resized across two heaps.
  table->heap = Tool_HeapCreate(0, 64 * 1024);
  int made = 0;
  while (ch_CreateFeature(1, table, nullptr)) ++made;
  EXPECT_GT(made, 0);
  EXPECT_EQ(ch_FeatureCount(table), made);
  for (std::int32_t row = 0; row < made; ++row) EXPECT_EQ(ch_GetFeatureCode(ch_FeatureAt(table, row)), 1);
  ASSERT_EQ(ch_DeleteFeature(chart, 0), 0);
  EXPECT_NE(ch_CreateFeature(2, table, nullptr), nullptr);  // a free row needs no memory
  Tool_HeapDestroy(table->heap);
  table->heap = ownHeap;
  // The table may have kept its named blocks on the heap just destroyed, so the list is reset and
  // no later walk reads it.
  table->namedBlockCount = 0;
  table->namedBlocks = nullptr;
}

TEST_F(FeatureTableTest, DeleteFailuresAndFreeRows) {
  create(2);
  EXPECT_EQ(ch_DeleteFeature(chart, 256), CH_ABSENT);
  EXPECT_EQ(ch_DeleteFeature(chart, -1), CH_ABSENT);
  EXPECT_EQ(ch_DeleteFeature(nullptr, 0), 1);

  g_featureCalls.clear();
  Tool_SetCallback(TOOL_SLOT_OBJECT_CHANGE, reinterpret_cast<ToolCallback>(refuseChange));
  EXPECT_EQ(ch_DeleteFeature(chart, 7), 0);  // free: nobody asked or told
  EXPECT_EQ(g_changeQuestions, 0);
  // The refusal has to come before anything is touched, so the counter, the feature count and the
  // callback list are checked against their state here.
  const std::uint32_t counter = table->changeCounter;
  EXPECT_EQ(ch_DeleteFeature(chart, 1), -1);
  EXPECT_EQ(g_changeQuestions, 1);
  EXPECT_EQ(ch_FeatureCount(table), 2);
  EXPECT_EQ(table->changeCounter, counter);
  EXPECT_TRUE(g_featureCalls.empty());

  Tool_SetCallback(TOOL_SLOT_OBJECT_CHANGE, nullptr);
  EXPECT_EQ(ch_DeleteFeature(chart, 1), 0);
  EXPECT_EQ(g_featureCalls, (std::vector<FeatureCall>{{table, 1, kChFeatureDeleting}}));
}

TEST_F(FeatureTableTest, DeletingOneUserOfASharedBlockKeepsTheBlock) {
  create(2);
  ChFeature* first = ch_FeatureAt(table, 0);
  ChFeature* second = ch_FeatureAt(table, 1);
  // The table owns its lists and frees this one with the block's last user, so it is taken from
  // the table's heap.
  auto* list = static_cast<ChAttrList*>(Tool_HeapAlloc(table->heap, 6));
  std::memcpy(list, "\x06\0\0\0\0\0", 6);
  first->block->list = list;
  // The second row's own block loses its user here. It is cleared so that its class code is 0 and
  // it counts as free.
  ChAttrBlock* ownBlock = second->block;
  second->block = first->block;
  *ownBlock = ChAttrBlock{};
  EXPECT_EQ(ch_IsAttrBlockShared(table, first->block), 1);

  // The counts are made after the sharing was set up by hand; made earlier, they would show one
  // user and the first deletion would free a block still in use.
  ASSERT_EQ(ch_BuildUseCountBlock(table), 1);
  auto* counts = static_cast<std::uint32_t*>(ch_GetBlock(table, "-B-"));
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts[0], 2u);

  ASSERT_EQ(ch_DeleteFeature(chart, 1), 0);
  EXPECT_EQ(first->block->classCode, 100);
  EXPECT_EQ(first->block->list, list);
  EXPECT_EQ(counts[0], 1u);
  EXPECT_EQ(ch_IsAttrBlockShared(table, first->block), 0);

  // The last user frees the block and its list.
  ChAttrBlock* block = first->block;
  ASSERT_EQ(ch_DeleteFeature(chart, 0), 0);
  EXPECT_EQ(block->classCode, 0);
  EXPECT_EQ(block->list, nullptr);
  EXPECT_EQ(table->freeBlockHint, 0);
}

// Three rows share the first block. The use counts are found among named
// blocks whose names differ from theirs in one character only, or are not
// stored at all and the users are counted: either way a deletion keeps the
// block while another row uses it and frees it with its last user, and no
// other named block changes.
TEST_F(FeatureTableTest, DeletionFindsTheUseCountsAmongNamedBlocks) {
  struct Case {
    const char* name;
    bool countsStored;
  };
  for (const Case& c : {Case{"counts among look-alikes", true}, Case{"counts not stored", false}}) {
    SCOPED_TRACE(c.name);
    // Both cases run on one table, so named blocks and features of the case before are removed
    // first; otherwise stored counts would still be there for the second case.
    ch_DropAllBlocks(table);
    while (table->liveCount > 0) ch_DeleteFeature(chart, ch_FeatureRow(table, ch_NextFeature(table, nullptr)));
    const std::vector<std::int32_t> rows = create(3);
    ASSERT_EQ(rows.size(), 3u);
    ChAttrBlock* shared = ch_FeatureAt(table, rows[0])->block;
    for (const std::int32_t row : {rows[1], rows[2]}) {
      *ch_FeatureAt(table, row)->block = ChAttrBlock{};
      ch_FeatureAt(table, row)->block = shared;
    }
    auto* list = static_cast<ChAttrList*>(Tool_HeapAlloc(table->heap, 6));
    std::memcpy(list, "\x06\0\0\0\0\0", 6);
    shared->list = list;
    const std::size_t sharedIndex = static_cast<std::size_t>(shared - table->blocks);
    // As long as the real counts and filled with 7: if a look-alike were taken for them, one of
    // its sevens would change.
    std::vector<std::uint32_t> lookAlike(static_cast<std::size_t>(table->blockCount), 7);
    for (const char* name : {"-B", "-BB", "B-", "-b-"})
      ASSERT_NE(ch_PutBlock(table, name, lookAlike.data(), static_cast<std::uint32_t>(lookAlike.size() * 4)), nullptr);
    if (c.countsStored) {
      ASSERT_EQ(ch_BuildUseCountBlock(table), 1);
    }
    const auto* counts = static_cast<const std::uint32_t*>(ch_GetBlock(table, "-B-"));
    ASSERT_EQ(counts != nullptr, c.countsStored);

    ASSERT_EQ(ch_DeleteFeature(chart, rows[2]), 0);
    ASSERT_EQ(ch_DeleteFeature(chart, rows[1]), 0);
    EXPECT_EQ(shared->list, list);
    EXPECT_EQ(shared->classCode, 100);
    if (counts) {
      EXPECT_EQ(counts[sharedIndex], 1u);
    }
    ASSERT_EQ(ch_DeleteFeature(chart, rows[0]), 0);
    EXPECT_EQ(shared->list, nullptr);
    EXPECT_EQ(shared->classCode, 0);
    if (counts) {
      EXPECT_EQ(counts[sharedIndex], 0u);
    }
    for (const char* name : {"-B", "-BB", "B-", "-b-"}) {
      const auto* untouched = static_cast<const std::uint32_t*>(ch_GetBlock(table, name));
      ASSERT_NE(untouched, nullptr) << name;
      EXPECT_EQ(std::vector<std::uint32_t>(untouched, untouched + lookAlike.size()), lookAlike) << name;
    }
  }
}

TEST_F(FeatureTableTest, DeleteDetachesGeometryAndLinksOnBothSides) {
  create(3);
  const std::int32_t n = node(10, 20);
  const ChElementRef ref = chMakeRef(n, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(ch_FeatureAt(table, 0), 1, &ref, chart), 0);
  // Row 0 holds the link to row 1, while the one from row 2 was added by the other side. Neither
  // may leave an entry behind: rows are reused, so it would later name whatever feature takes row
  // 0.
  ASSERT_EQ(ch_AddFeatureLink(0, 1, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(2, 0, kChLinkPeer, table), 0);
  EXPECT_EQ(chart->topology.tables->nodes.crossRefs[n].featureUserCount, 1);

  ASSERT_EQ(ch_DeleteFeature(chart, 0), 0);
  EXPECT_EQ(chart->topology.tables->nodes.crossRefs[n].featureUserCount, 0);
  EXPECT_EQ(ch_GetFeatureLinkCount(ch_FeatureAt(table, 1)), 0);
  EXPECT_EQ(ch_GetFeatureLinkCount(ch_FeatureAt(table, 2)), 0);
  EXPECT_EQ(table->linkLists[1], nullptr);
  EXPECT_EQ(table->linkLists[0], nullptr);
}

std::vector<ChFeatureId> g_deletedIds;
int recordDeletion(std::uint32_t operation, void* first, void*) {
  if (operation == 2) g_deletedIds.push_back(*static_cast<ChFeatureId*>(first));
  return 0;
}

TEST_F(FeatureTableTest, CascadeDeletesSlavesFirstAndSurvivesCycles) {
  create(5);
  // The deletion recorder keeps identifiers and no rows, so 1000 + row makes the order of
  // deletions readable.
  for (std::int32_t row = 0; row < 5; ++row) *ch_FeatureIdSlot(table, row) = ChFeatureId{1, 1000u + row, 0, 0};
  // 0 masters 1 and 2; 2 masters 3; 3 masters 0 again (a cycle); 4 stays.
  ASSERT_EQ(ch_AddFeatureLink(0, 1, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(0, 2, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(2, 3, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(3, 0, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_SetEditCallback(table, 1, recordDeletion), 0);
  g_deletedIds.clear();

  EXPECT_EQ(ch_DeleteFeatureCascade(chart, 0, 1), 0);
  EXPECT_EQ(ch_FeatureCount(table), 1);
  EXPECT_EQ(ch_IsRowFree(table, 4), 0);
  std::vector<std::uint32_t> order;
  for (const ChFeatureId& id : g_deletedIds) order.push_back(id.number);
  // From row 0 the walk finishes slave 1, then goes to 2 and on to 3. The link from 3 back to 0 is
  // not followed again because 0 is already being deleted, so 3 goes first, then 2, and 0 last.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1001, 1003, 1002, 1000}));

  EXPECT_EQ(ch_DeleteFeatureCascade(chart, 300, 1), -1);
  EXPECT_EQ(ch_DeleteFeatureCascade(chart, 4, 0), 0);
  EXPECT_EQ(g_deletedIds.size(), 4u);  // without notify the callback is not told
}

TEST_F(FeatureTableTest, UserValues) {
  create(3);
  ChFeature* record = ch_FeatureAt(table, 1);
  EXPECT_EQ(ch_SetFeatureUserValue(record, table, 0), 0);
  EXPECT_EQ(ch_FindFeatureByUserValue(table, 0), nullptr);  // 0 is never a key
  // As a signed number this would be -16 and lose to the 259 of row 2; the next value would then
  // be 260 instead of 0xFFFFFFF1.
  EXPECT_EQ(ch_SetFeatureUserValue(record, table, 0xFFFFFFF0u), 0);
  EXPECT_EQ(ch_FindFeatureByUserValue(table, 0xFFFFFFF0u), record);
  EXPECT_EQ(ch_NextUserValue(table), 0xFFFFFFF1u);  // compared unsigned

  // The same contents at another address: a record is known by its place in the table's array.
  ChFeature copy = *record;
  EXPECT_EQ(ch_SetFeatureUserValue(&copy, table, 5), 1);                   // not a row of the table
  EXPECT_EQ(ch_SetFeatureUserValue(ch_FeatureAt(table, 9), table, 5), 1);  // free row
  // Returns the number of rows, 256, and not of the three features. Row r gets r + 1, so the large
  // value above is replaced.
  EXPECT_EQ(ch_NumberFeatures(table), 256);
  EXPECT_EQ(ch_GetFeatureUserValue(table, 1), 2u);
  EXPECT_EQ(ch_FindFeatureByUserValue(table, 3), ch_FeatureAt(table, 2));
}

TEST_F(FeatureTableTest, IdentifiersAndRecordReaders) {
  create(2);
  const ChFeatureId id{550, 123456789, 42, 0};
  *ch_FeatureIdSlot(table, 1) = id;
  EXPECT_EQ(ch_FindFeatureById(table, &id), ch_FeatureAt(table, 1));
  EXPECT_EQ(ch_FeatureIdIsSet(&id), 1);
  const ChFeatureId none{};
  EXPECT_EQ(ch_FeatureIdIsSet(&none), 0);
  EXPECT_EQ(ch_FeatureIdIsSet(nullptr), 0);
  EXPECT_EQ(ch_GetFeatureId(table, 9), nullptr);
  // Row 9 exists but is free: the slot is there to be written while ch_GetFeatureId hides it. Row
  // 256 lies past the end and has no slot.
  EXPECT_NE(ch_FeatureIdSlot(table, 9), nullptr);
  EXPECT_EQ(ch_FeatureIdSlot(table, 256), nullptr);

  ChFeature* record = ch_FeatureAt(table, 0);
  ch_SetFeatureTG(record, 255);
  EXPECT_EQ(ch_GetFeatureTG(record), 255);
  EXPECT_EQ(record->flags & kChFeatureLive, kChFeatureLive);
  record->version = 0xFFFF;
  EXPECT_EQ(ch_BumpFeatureVersion(record), 0);
  EXPECT_EQ(ch_GetFeatureAttrCount(record), 0);
  EXPECT_EQ(ch_GetFeatureCode(nullptr), 0);
  EXPECT_EQ(ch_GetFeatureDictIndex(nullptr), -1);
  EXPECT_EQ(ch_BumpFeatureVersion(nullptr), -1);

  record->flags |= kChFeatureWriterMark;
  ch_ClearWriterMarks(table);
  EXPECT_EQ(record->flags & kChFeatureWriterMark, 0u);
  EXPECT_EQ(ch_GetFeatureTG(record), 255);
}

// An edition 2 name is the identifier's ten bytes, little-endian field by
// field; reading the bytes back must give the same identifier and name.
TEST(FeatureIdBytes, TheBytesReadBackAsTheSameIdentifier) {
  const std::array<char, kChFeatureIdBytes> name = {'U', 'S', '0', '0', '1', '2', '3', 'A', 'B', '\xFF'};
  const ChFeatureId id = ch_FeatureIdFromBytes(name);
  EXPECT_EQ(id.agency, 'U' | 'S' << 8);
  // Counted from 0, characters 2 to 5 are '0', '0', '1', '2', or 0x30, 0x30, 0x31, 0x32; with the
  // lowest byte first that is 0x32313030. The other fields follow the same order.
  EXPECT_EQ(id.number, 0x32313030u);
  EXPECT_EQ(id.subdivision, '3' | 'A' << 8);
  EXPECT_EQ(id.extra, 'B' | 0xFF << 8);  // a high byte stays unsigned
  EXPECT_EQ(ch_FeatureIdBytes(id), name);
  // The seven bytes not given are zero, and zeros at the end are no part of the name.
  const std::array<char, kChFeatureIdBytes> shortName = {'A', 'B', 'C'};
  EXPECT_EQ(ch_Edition2Name(ch_FeatureIdFromBytes(shortName)), "ABC");
}

TEST_F(FeatureTableTest, AllocFeaturesSizesAnEmptyTable) {
  EXPECT_EQ(ch_AllocFeatures(5, nullptr, 3, nullptr), -1);
  EXPECT_EQ(ch_AllocFeatures(5, table, 0, nullptr), -1);
  // Makes exactly three rows and no step of 256. They count as features straight away, although
  // their flags stay 0, and the whole call raises the change counter by one.
  ASSERT_EQ(ch_AllocFeatures(5, table, 3, nullptr), 0);
  EXPECT_EQ(table->rowCount, 3);
  EXPECT_EQ(table->blockCount, 3);
  EXPECT_EQ(ch_FeatureCount(table), 3);
  EXPECT_EQ(table->changeCounter, 2u);
  for (std::int32_t row = 0; row < 3; ++row) {
    EXPECT_EQ(table->records[row].block, &table->blocks[row]);
    EXPECT_EQ(table->blocks[row].classCode, 5);
    EXPECT_EQ(table->records[row].flags, 0u);  // the reader sets the live bits
  }
}

std::vector<void*> g_released;
// The pointer is kept as a value to compare, not to follow, since a copy made by the table is
// freed on release.
void recordRelease(ChFeatureTable*, ChNamedBlock* entry) { g_released.push_back(entry->data); }

TEST_F(FeatureTableTest, NamedBlocks) {
  g_released.clear();
  int callerData = 17;
  // A size of 0 stores the caller's pointer itself; a size above 0, as in the replacement below,
  // makes the table store a copy of its own.
  EXPECT_EQ(ch_SetBlock(table, "usr", &callerData, 0, nullptr, recordRelease), &callerData);
  EXPECT_EQ(ch_GetBlock(table, "usr"), &callerData);
  EXPECT_EQ(ch_GetBlock(table, "usrX"), &callerData);  // three characters count
  EXPECT_EQ(ch_GetBlock(table, "us"), nullptr);

  // Counted while the entry holds just the caller's pointer. The copy made next adds a heap block,
  // and dropping it must bring the number back to this.
  const std::size_t blocksBefore = platform::win::heapBlockCount(table->heap);
  int replacement = 99;
  void* copy = ch_SetBlock(table, "usr", &replacement, sizeof replacement, nullptr, recordRelease);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &replacement);
  EXPECT_EQ(*static_cast<int*>(copy), 99);
  EXPECT_EQ(g_released, std::vector<void*>{&callerData});  // the old entry was released
  EXPECT_EQ(callerData, 17);                               // and the caller's data left alone
  EXPECT_EQ(table->namedBlockCount, 1);

  ch_PutBlock(table, "two", &callerData, 0);
  ch_DropBlock(table, "usr");
  EXPECT_EQ(g_released.back(), copy);
  EXPECT_EQ(platform::win::heapBlockCount(table->heap), blocksBefore);  // only the copy was freed
  EXPECT_EQ(table->namedBlockCount, 1);
  EXPECT_EQ(ch_GetBlock(table, "two"), &callerData);
  ch_DropBlock(table, "non");  // absent: nothing happens

  EXPECT_EQ(ch_SetBlock(nullptr, "usr", &callerData, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(ch_SetBlock(table, "usr", nullptr, 0, nullptr, nullptr), nullptr);
  ch_DropAllBlocks(table);
  EXPECT_EQ(table->namedBlockCount, 0);
  EXPECT_EQ(ch_GetBlock(table, "two"), nullptr);
}

// Two rows share a block when the counts are made; the creations after it,
// past the block array's first step, keep them: deletions then tell shared
// and own blocks apart without walking the rows.
TEST_F(FeatureTableTest, CreationsKeepTheUseCounts) {
  create(2);
  ChAttrBlock* shared = ch_FeatureAt(table, 0)->block;
  *ch_FeatureAt(table, 1)->block = ChAttrBlock{};
  ch_FeatureAt(table, 1)->block = shared;
  ASSERT_EQ(ch_BuildUseCountBlock(table), 1);
  // Together with the first two this makes 302 rows, past the first 256, so the counts have to
  // grow along with the blocks.
  const std::vector<std::int32_t> made = create(300);
  ASSERT_EQ(made.size(), 300u);
  ASSERT_GT(table->blockCount, 256);
  const auto* counts = static_cast<const std::uint32_t*>(ch_GetBlock(table, "-B-"));
  ASSERT_NE(counts, nullptr);
  shared = ch_FeatureAt(table, 0)->block;  // the block array moved as it grew
  EXPECT_EQ(counts[shared - table->blocks], 2u);
  for (const std::int32_t row : made) {
    const ChAttrBlock* block = ch_FeatureAt(table, row)->block;
    ASSERT_EQ(counts[block - table->blocks], 1u) << row;
    EXPECT_EQ(ch_AttrBlockUsers(table, block), 1) << row;
  }
  // Read here, after the checks above may have walked rows, so that just the deletions are
  // measured.
  const std::uint64_t visited = table->rowsVisited;
  ASSERT_EQ(ch_DeleteFeature(chart, 1), 0);
  EXPECT_EQ(shared->classCode, 100) << "the other user keeps the block";
  for (const std::int32_t row : made) {
    ChAttrBlock* block = ch_FeatureAt(table, row)->block;
    ASSERT_EQ(ch_DeleteFeature(chart, row), 0);
    EXPECT_EQ(block->classCode, 0) << "its only user frees the block";
  }
  EXPECT_EQ(table->rowsVisited, visited) << "no deletion counted the users of a block";
}

// The table keeps its largest user value through every change that moves
// it, so a creation numbers its row without walking the others: after each
// step the next value is the rows' own largest + 1.
TEST_F(FeatureTableTest, TheLargestUserValueIsKeptNotSearched) {
  // Finds the answer the slow way, over free rows too: a deleted row keeps its value in the array,
  // and that still counts toward the largest.
  const auto nextOfRows = [&] {
    std::uint32_t largest = 0;
    for (std::int32_t row = 0; row < table->rowCount; ++row) largest = std::max(largest, table->userValues[row]);
    return largest + 1;
  };
  create(3);
  // The steps build on each other. Row 5 goes up to 100000 and then down to 7, which takes the
  // remembered largest away; later row 0 is deleted while holding 500000, and the next value must
  // still be 500001.
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"creations past the first step", [&] { create(300); }},
      {"a row raised", [&] { ASSERT_EQ(ch_SetFeatureUserValue(ch_FeatureAt(table, 5), table, 100000), 0); }},
      {"the largest lowered", [&] { ASSERT_EQ(ch_SetFeatureUserValue(ch_FeatureAt(table, 5), table, 7), 0); }},
      {"the largest deleted, its value kept",
       [&] {
         ASSERT_EQ(ch_SetFeatureUserValue(ch_FeatureAt(table, 0), table, 500000), 0);
         ASSERT_EQ(ch_DeleteFeature(chart, 0), 0);
       }},
      {"its row taken again after a smaller value", [&] { ASSERT_NE(ch_CreateFeatureAfter(7, table, nullptr, 3), nullptr); }},
      {"renumbered", [&] { ASSERT_EQ(ch_NumberFeatures(table), table->rowCount); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(ch_NextUserValue(table), nextOfRows());
  }
  // The creations below bring the table to about 400 features in 512 rows: the limit is 4 * 512 =
  // 2048 visits, whereas a walk for each of the 100 creations would come to 51200.
  const std::uint64_t visited = table->rowsVisited;
  create(100);
  // The free-row and free-block hints walk on from where they stopped: a
  // walk of the rows per creation would be 100 times the row count.
  EXPECT_LT(table->rowsVisited - visited, 4u * static_cast<std::uint64_t>(table->rowCount))
      << "the creations walked the rows";
  EXPECT_EQ(ch_NextUserValue(table), nextOfRows());
}

TEST_F(FeatureTableTest, NewAttrBlockTakesAFreeBlock) {
  create(2);
  // Blocks 0 and 1 belong to the two rows, so 2 is the first free one. With as many blocks as
  // rows, the array is not grown when all are taken, unlike in the next test.
  ChAttrBlock* block = ch_NewAttrBlock(table);
  EXPECT_EQ(block, &table->blocks[2]);
  // Taken blocks are marked by their class code; when all are taken there is none.
  for (int i = 2; i < 256; ++i) table->blocks[i].classCode = 1;
  EXPECT_EQ(ch_NewAttrBlock(table), nullptr);
}

// A reader that shares blocks leaves fewer blocks than rows; a new block then
// grows the array by one and every record follows its block into it.
TEST_F(FeatureTableTest, NewAttrBlockGrowsASharedBlockArray) {
  ASSERT_EQ(ch_AllocFeatures(9, table, 4, nullptr), 0);
  auto* shared = static_cast<ChAttrBlock*>(Tool_HeapCalloc(table->heap, 2, sizeof(ChAttrBlock)));
  // A class code other than 0 marks a block as taken, so there is no free one and the array has to
  // grow.
  shared[0].classCode = 9;
  shared[1].classCode = 10;
  table->blocks = shared;
  table->blockCount = 2;
  for (std::int32_t row = 0; row < 4; ++row) {
    table->records[row].flags = kChFeatureLive;
    // Integer division pairs the rows: 0 and 1 use block 0, 2 and 3 use block 1. The checks after
    // the growth use the same rule.
    table->records[row].block = &shared[row / 2];
  }
  ChAttrBlock* fresh = ch_NewAttrBlock(table);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(table->blockCount, 3);
  EXPECT_EQ(fresh, &table->blocks[2]);
  EXPECT_EQ(fresh->classCode, 0);
  for (std::int32_t row = 0; row < 4; ++row) {
    EXPECT_EQ(table->records[row].block, &table->blocks[row / 2]);
    EXPECT_EQ(ch_GetFeatureCode(&table->records[row]), 9 + row / 2);
  }
}

TEST_F(FeatureTableTest, NextUpdateNumber) {
  EXPECT_EQ(ch_NextUpdateNumber(nullptr), 0u);
  EXPECT_EQ(ch_NextUpdateNumber(table), 0u);
  table->datasetParams = chart::model::newDatasetParams();
  EXPECT_EQ(ch_NextUpdateNumber(table), 0u);  // no UPDN text
  table->datasetParams->updn = Tool_HeapStrDup(Tool_ProcessHeap(), "3");
  EXPECT_EQ(ch_NextUpdateNumber(table), 4u);
  ChUpdateFile held[2]{};
  // The larger number comes first, so the 6 shows that the highest counts and not the last. With
  // both at 0 the UPDN text decides again, 3 + 1 = 4.
  held[0].number = 5;
  held[1].number = 4;
  table->heldUpdates = held;
  table->heldUpdateCount = 2;
  EXPECT_EQ(ch_NextUpdateNumber(table), 6u);
  held[0].number = held[1].number = 0;
  EXPECT_EQ(ch_NextUpdateNumber(table), 4u);
  // held lives on the stack, so it is taken out of the table before the table is destroyed and
  // could try to free it.
  table->heldUpdates = nullptr;
  table->heldUpdateCount = 0;
}

TEST_F(FeatureTableTest, EditCallbackKinds) {
  EXPECT_EQ(ch_SetEditCallback(nullptr, 1, recordDeletion), -1);
  EXPECT_EQ(ch_SetEditCallback(table, 2, recordDeletion), 1);
  EXPECT_EQ(ch_GetEditCallback(table, 1), nullptr);
  EXPECT_EQ(ch_SetEditCallback(table, 1, recordDeletion), 0);
  EXPECT_EQ(ch_GetEditCallback(table, 1), recordDeletion);
  EXPECT_EQ(ch_GetEditCallback(table, 2), nullptr);
}

}  // namespace
