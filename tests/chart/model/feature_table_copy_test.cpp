// Whole-table copies and their comparison.

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/chart/model/table_copy_fixture.h"

namespace {

using chart::test::kBuoy;
using chart::test::pictureOf;

// Checks whole-table copies and the comparison that goes with them. Each fixture test starts from
// the table fill() sets up. The copy tests take a picture of it, destroy it and compare the copy
// with the picture, so anything still shared between the two would show. The match tests alter a
// copy, or the way a block is compared, and ask FeatureTableMatches again.
class TableCopyTest : public chart::test::TableCopyFixture {
 protected:
  TableCopyTest() { fill(); }
};

TEST_F(TableCopyTest, CopyMatchesAndOutlivesTheOriginal) {
  // The counter outlives a test, so it is zeroed for the check below that the marked block was
  // copied once.
  chart::test::markedBlockCopies() = 0;
  ChFeatureTable* copy = CopyFeatureTable(table);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->heap, table->heap);
  EXPECT_TRUE(FeatureTableMatches(table, copy));
  const chart::test::TablePicture before = pictureOf(table);
  EXPECT_EQ(copy->changeCounter, table->changeCounter);
  EXPECT_EQ(copy->freeBlockHint, table->freeBlockHint);
  EXPECT_EQ(at(1)->block, at(2)->block);

  // Everything the copy holds must be its own once the original is gone.
  ch_DestroyFeatureTable(table);
  // A fresh table takes the old one's place, so neither the fixture nor the chart keeps a pointer
  // to the destroyed one.
  table = chart->featureTable = ch_CreateFeatureTable();
  EXPECT_EQ(pictureOf(copy), before);
  EXPECT_EQ(ch_FeatureAt(copy, 1)->block, ch_FeatureAt(copy, 2)->block);
  // Rows 1 and 2 share a block in the original. Index 1 shows that the shared pointer was moved
  // into the copy's own array and not merely kept.
  EXPECT_EQ(ch_FeatureAt(copy, 1)->block - copy->blocks, 1);
  EXPECT_STREQ(copy->datasetParams->dsnm, "GB500001.000");
  EXPECT_STREQ(copy->datasetParams->dx90ThirdText, "third");
  EXPECT_EQ(copy->headerWord, 0x1234);
  EXPECT_EQ(copy->flags, kChFormatOwn);

  const auto* counts = static_cast<const std::uint32_t*>(ch_GetBlock(copy, "-B-"));
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts[1], 2u);
  const auto* marked = static_cast<const std::uint8_t*>(ch_GetBlock(copy, "Cpy"));
  ASSERT_NE(marked, nullptr);
  EXPECT_EQ(marked[7], 8);
  EXPECT_EQ(chart::test::markedBlockCopies(), 1);
  EXPECT_EQ(ch_GetBlock(copy, "Ptr"), nullptr);  // a pointed-to block is not the table's to copy

  ASSERT_EQ(copy->heldUpdateCount, 1);
  // The update's attributes, pointers and coordinates lie behind pointers of their own, so a
  // shallow copy would fail here now that the original is gone.
  const ChUpdateRecord& record = copy->heldUpdates[0].updateRecords[0];
  EXPECT_EQ(copy->heldUpdates[0].number, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.attrs[0].data), 5), "light");
  EXPECT_EQ(record.pointers[0].name.number, 77u);
  EXPECT_EQ(record.coords[1].y, 6);
  ch_DestroyFeatureTable(copy);
}

TEST_F(TableCopyTest, AStoredCopyHoldsWhatAFileKeepsOnItsOwn) {
  // A file's reader makes a user value for every row; so does the copy.
  Tool_HeapFree(table->heap, table->userValues);
  table->userValues = nullptr;
  // The remembered largest value belongs to the array just freed, so the two must be dropped
  // together.
  chart::model::forgetLargestUserValue(table);
  // The twelve characters fill the title with no terminator, which is why it is read back by its
  // size below.
  std::memcpy(table->title, "Harbour chts", kChTableTitleSize);
  const chart::test::TablePicture before = pictureOf(table);
  ChFeatureTable* copy = ch_CreateFeatureTable();
  ASSERT_NE(copy, nullptr);
  // Taken before the copy, to show at the end that the target keeps its own flags.
  const std::uint32_t ownFlags = copy->flags;
  ASSERT_TRUE(chart::model::copyStoredFeatureTable(*table, *copy));

  ch_DestroyFeatureTable(table);
  table = chart->featureTable = ch_CreateFeatureTable();
  chart::test::TablePicture after = pictureOf(copy);
  after.changeCounter = before.changeCounter;  // the copy counts its own changes
  EXPECT_EQ(after, before);
  EXPECT_EQ(ch_FeatureAt(copy, 1)->block, ch_FeatureAt(copy, 2)->block);  // a shared block stays shared
  ASSERT_NE(copy->userValues, nullptr);
  EXPECT_EQ(copy->userValues[4], 0u);
  EXPECT_EQ(std::string(copy->title, kChTableTitleSize), "Harbour chts");
  EXPECT_EQ(copy->headerWord, 0x1234);
  EXPECT_STREQ(copy->datasetParams->dsnm, "GB500001.000");
  EXPECT_STREQ(copy->datasetParams->dx90ThirdText, "third");
  EXPECT_EQ(copy->datasetParams->cscl, 22000u);
  // What the file does not keep stays behind.
  EXPECT_EQ(copy->flags, ownFlags);
  EXPECT_EQ(copy->heldUpdateCount, 0);
  EXPECT_EQ(ch_GetBlock(copy, "Cpy"), nullptr);
  EXPECT_EQ(ch_GetBlock(copy, "-B-"), nullptr);
  ch_DestroyFeatureTable(copy);
}

TEST_F(TableCopyTest, OneChangedByteBreaksTheMatch) {
  using Change = std::function<void(ChFeatureTable*)>;
  // The changes cover live rows, a free row and data behind pointers. For the link, 0x100 flips
  // the lowest bit of the target row and leaves the role bits alone.
  const struct {
    const char* what;
    Change change;
  } cases[] = {
      {"attribute list", [](ChFeatureTable* t) { reinterpret_cast<std::uint8_t*>(t->records[0].block->list)[9] ^= 1; }},
      {"link", [](ChFeatureTable* t) { t->linkLists[3][0] ^= 0x100; }},
      {"user value", [](ChFeatureTable* t) { ++t->userValues[2]; }},
      {"identifier", [](ChFeatureTable* t) { t->ids[4].extra = 1; }},
      {"identifier of a free row", [](ChFeatureTable* t) { t->ids[200].number = 1; }},
      {"dataset text", [](ChFeatureTable* t) { t->datasetParams->dx90ThirdText[0] = 'T'; }},
      {"dataset value", [](ChFeatureTable* t) { t->datasetParams->cscl = 1; }},
      {"named block", [](ChFeatureTable* t) { static_cast<std::uint8_t*>(ch_GetBlock(t, "-B-"))[0] ^= 1; }},
      {"record version", [](ChFeatureTable* t) { t->records[4].version = 9; }},
      {"table flags", [](ChFeatureTable* t) { t->flags |= kChTableNoRowReuse; }},
      {"header byte", [](ChFeatureTable* t) { t->headerFlagsByte = 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChFeatureTable* copy = CopyFeatureTable(table);
    ASSERT_NE(copy, nullptr);
    c.change(copy);
    EXPECT_FALSE(FeatureTableMatches(table, copy));
    // Asked both ways round, since a comparison led by one table could miss what only the other
    // holds.
    EXPECT_FALSE(FeatureTableMatches(copy, table));
    ch_DestroyFeatureTable(copy);
  }
}

int g_compareCalls = 0;
// Returns 0, meaning equal, without looking at the data.
int alwaysEqual(ChFeatureTable*, ChNamedBlock*, ChFeatureTable*) {
  ++g_compareCalls;
  return 0;
}

TEST_F(TableCopyTest, ACompareCallbackDecidesForItsBlock) {
  ChFeatureTable* copy = CopyFeatureTable(table);
  ASSERT_NE(copy, nullptr);
  static_cast<std::uint8_t*>(ch_GetBlock(copy, "Cpy"))[0] = 0x77;
  EXPECT_FALSE(FeatureTableMatches(table, copy));
  // The callback is set on the original alone, after the copy was made, and its answer then
  // outweighs the changed byte.
  ASSERT_EQ(ch_SetBlockCompare(table, "Cpy", alwaysEqual), 1);
  g_compareCalls = 0;
  EXPECT_TRUE(FeatureTableMatches(table, copy));
  EXPECT_EQ(g_compareCalls, 1);
  EXPECT_EQ(ch_SetBlockCompare(table, "Nop", alwaysEqual), 0);
  ch_DestroyFeatureTable(copy);
}

TEST_F(TableCopyTest, NullMatchesOnlyNull) {
  EXPECT_TRUE(FeatureTableMatches(nullptr, nullptr));
  EXPECT_FALSE(FeatureTableMatches(table, nullptr));
  EXPECT_FALSE(FeatureTableMatches(nullptr, table));
  EXPECT_EQ(CopyFeatureTable(nullptr), nullptr);
}

TEST(TableCopyEmpty, AnEmptyTableCopiesToAnEmptyTable) {
  ChFeatureTable* table = ch_CreateFeatureTable();
  ChFeatureTable* copy = CopyFeatureTable(table);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(FeatureTableMatches(table, copy));
  EXPECT_EQ(copy->rowCount, 0);
  // Still 1, as in a fresh table: making the copy does not count as a change to it.
  EXPECT_EQ(copy->changeCounter, 1u);
  ch_DestroyFeatureTable(table);
  ch_DestroyFeatureTable(copy);
}

}  // namespace
