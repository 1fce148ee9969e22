// Feature-table deltas: round trips over the changes editing makes, the
// cases that cannot be encoded, and geometry reports.

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_delta.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chart/model/feature_table_copy.h"
#include "tests/chart/model/table_copy_fixture.h"

namespace {

using chart::test::kBuoy;
using chart::test::kColour;
using chart::test::kContour;
using chart::test::kName;
using chart::test::pictureOf;
using chart::test::text;
using Bytes = std::vector<std::uint8_t>;

// The member `table` plays the newer side throughout. A test copies it, edits it and then asks
// roundTrip to get the copy back; to test the other direction it points `table` at the other table
// for a while.
class FeatureDeltaTest : public chart::test::TableCopyFixture {
 protected:
  // Creating a feature drops the use counts, which a delta cannot carry:
  // the edits below start without them.
  FeatureDeltaTest() {
    fill();
    ch_DropUseCountBlock(table);
  }

  // Encodes (older, newer), applies it to newer and expects older's live
  // content back; returns the delta.
  Bytes roundTrip(ChFeatureTable* older, bool* geometryChanged = nullptr) {
    Bytes delta;
    // The arguments name the state to restore first and the state to start from second, so the
    // delta leads from `table` back to `older`.
    EXPECT_TRUE(EncodeFeatureDelta(older, table, &delta));
    Bytes again;
    // Encoding twice must give the same bytes; content that depended on addresses or unset memory
    // would show up here.
    EXPECT_TRUE(EncodeFeatureDelta(older, table, &again));
    EXPECT_EQ(delta, again);
    // The stream consists of whole 32-bit words, and ApplyFeatureDelta refuses other lengths.
    EXPECT_EQ(delta.size() % 4, 0u);
    ChFeatureTable* restored = ApplyFeatureDelta(table, delta, geometryChanged);
    EXPECT_NE(restored, nullptr);
    // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned, so
    // this return keeps the lines below from using a null table.
    if (!restored) return delta;
    EXPECT_EQ(pictureOf(restored), pictureOf(older));
    EXPECT_EQ(chart::test::blockUsers(restored).size(), static_cast<std::size_t>(older->blockCount));
    // Blocks are compared by position as well as content: block i must come back as block i, with
    // the same class and the same packed list.
    for (std::int32_t i = 0; i < older->blockCount; ++i) {
      EXPECT_EQ(restored->blocks[i].classCode, older->blocks[i].classCode) << i;
      EXPECT_EQ(chart::test::listBytes(restored->blocks[i].list), chart::test::listBytes(older->blocks[i].list)) << i;
    }
    ch_DestroyFeatureTable(restored);
    return delta;
  }

  // The old list is freed on the table's heap before another is set. The change is made in the
  // block, so a row that shares its block must get one of its own first, or the name changes for
  // its sharers too.
  void setName(std::int32_t row, const std::string& name) {
    ChFeature* record = at(row);
    if (record->block->list) Tool_HeapFree(table->heap, record->block->list);
    setList(record, {{kName, 8, text(name)}});
  }

  std::uint32_t rowGeometry(std::int32_t row) { return at(row)->geomRef; }
};

TEST_F(FeatureDeltaTest, EqualTablesGiveAnEmptyDelta) {
  ChFeatureTable* older = CopyFeatureTable(table);
  // The bytes put in beforehand show that the encoder clears its output; otherwise an empty delta
  // could not be told from one left over.
  Bytes delta{1, 2, 3};
  EXPECT_TRUE(EncodeFeatureDelta(older, table, &delta));
  EXPECT_TRUE(delta.empty());
  // An empty delta still produces a complete table of its own, which the caller destroys
  // separately.
  ChFeatureTable* same = ApplyFeatureDelta(table, delta, nullptr);
  ASSERT_NE(same, nullptr);
  EXPECT_TRUE(FeatureTableMatches(same, table));
  ch_DestroyFeatureTable(same);
  ch_DestroyFeatureTable(older);
}

// The edits pile up in one table, so the order of the cases matters. Row 0, for example, is
// deleted by the second case and must be in use again when the sixth renames it.
TEST_F(FeatureDeltaTest, RoundTripsOverEditing) {
  using Edit = std::function<void()>;
  const struct {
    const char* what;
    Edit edit;
  } cases[] = {
      {"rows added", [&] { feature(kContour); feature(kBuoy, {{kColour, 2, {7}}}); }},
      {"row deleted", [&] { ASSERT_EQ(ch_DeleteFeature(chart, 0), 0); }},
      {"deleted and re-created", [&] {
         ASSERT_EQ(ch_DeleteFeature(chart, 3), 0);
         feature(kContour, {{kName, 8, text("new")}});
       }},
      {"shared block split", [&] {
         ChAttrBlock* fresh = ch_NewAttrBlock(table);
         ASSERT_NE(fresh, nullptr);
         *fresh = *at(1)->block;
         // The structure copy brought along row 1's list pointer. Left in place, it would make
         // setName free a list that row 1 still uses.
         fresh->list = nullptr;
         at(2)->block = fresh;
         setName(2, "split");
       }},
      {"list grown", [&] { setName(4, "a much longer buoy name than before"); }},
      {"list shrunk", [&] { setName(0, "b"); }},
      {"links and user values", [&] {
         ASSERT_EQ(ch_AddFeatureLink(4, 1, kChLinkSlave, table), 0);
         ASSERT_EQ(ch_AddFeatureLink(2, 4, kChLinkPeer, table), 0);
         ASSERT_EQ(ch_SetFeatureUserValue(at(1), table, 999), 0);
         // The identifier is changed directly in its array, so the encoder has to notice it by
         // comparing and not through any call.
         table->ids[2].number = 77;
       }},
      {"many rows beyond the first step", [&] {
         // With 300 extra rows the two tables have different row counts, so one direction has to
         // remove whole rows and the other has to add them.
         for (int i = 0; i < 300; ++i) feature(kBuoy);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy must be taken before the edit, as it is the state that the delta has to bring back.
    ChFeatureTable* older = CopyFeatureTable(table);
    ASSERT_NE(older, nullptr);
    c.edit();
    // Undo needs older from newer; Redo needs newer from older.
    roundTrip(older);
    ChFeatureTable* newer = CopyFeatureTable(table);
    ChFeatureTable* current = table;
    // roundTrip always starts from `table`, so the swap makes it encode the step from the older
    // state to the newer one. The member is set back before the copies are destroyed, or the
    // fixture would hold a freed table.
    table = older;
    roundTrip(newer);
    table = current;
    ch_DestroyFeatureTable(newer);
    ch_DestroyFeatureTable(older);
  }
}

// Each change is made to a fresh copy and `table` stays as it is, so these cases do not depend on
// each other. A refusal returns false and also empties the output.
TEST_F(FeatureDeltaTest, WhatADeltaCannotCarry) {
  using Change = std::function<void(ChFeatureTable*)>;
  const struct {
    const char* what;
    Change change;
  } cases[] = {
      {"dataset text", [](ChFeatureTable* t) { t->datasetParams->dsnm[0] = 'X'; }},
      {"dataset record gone", [](ChFeatureTable* t) {
         chart::model::freeDatasetParams(t->datasetParams);
         // The pointer is cleared after the record is freed, because this table is still encoded
         // and destroyed afterwards.
         t->datasetParams = nullptr;
       }},
      {"named block count", [](ChFeatureTable* t) { ch_DropBlock(t, "Cpy"); }},
      {"use counts in one only", [](ChFeatureTable* t) { ASSERT_EQ(ch_BuildUseCountBlock(t), 1); }},
      {"header word", [](ChFeatureTable* t) { t->headerWord = 1; }},
      {"table flags", [](ChFeatureTable* t) { t->flags = kChFormatS57; }},
      {"held updates", [](ChFeatureTable* t) { t->heldUpdates[0].number = 5; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChFeatureTable* older = CopyFeatureTable(table);
    c.change(older);
    Bytes delta{1};
    EXPECT_FALSE(EncodeFeatureDelta(older, table, &delta));
    EXPECT_TRUE(delta.empty());
    ch_DestroyFeatureTable(older);
  }
}

// A deletion lowers the use counts; a delta that left them would let a
// later deletion free a block still in use.
TEST_F(FeatureDeltaTest, UseCountsChangedByADeletionAreImpossible) {
  ASSERT_EQ(ch_BuildUseCountBlock(table), 1);
  // Both tables have use counts here, unlike the case above where one lacks them. What prevents
  // the delta is that the counts themselves differ after the deletion.
  ChFeatureTable* older = CopyFeatureTable(table);
  ASSERT_EQ(ch_DeleteFeature(chart, 2), 0);
  Bytes delta;
  EXPECT_FALSE(EncodeFeatureDelta(older, table, &delta));
  ch_DestroyFeatureTable(older);
}

TEST_F(FeatureDeltaTest, MoreThanOneMebibyteIsImpossible) {
  ChFeatureTable* older = CopyFeatureTable(table);
  // One list of 600 KiB is 614,400 bytes and fits under the limit of 1,048,576. Going back to
  // `older` just frees the row, so even that list is not needed.
  feature(kBuoy, {{kName, 8, Bytes(600 * 1024, 'a')}});
  Bytes delta;
  EXPECT_TRUE(EncodeFeatureDelta(older, table, &delta));  // the newer table's own list is not in it
  feature(kBuoy, {{kName, 8, Bytes(600 * 1024, 'b')}});
  feature(kBuoy, {{kName, 8, Bytes(600 * 1024, 'c')}});
  ChFeatureTable* big = CopyFeatureTable(table);
  // The roles are turned round, so the large lists must now travel in the delta. Two of them
  // already come to 1,228,800 bytes, which is over the limit.
  EXPECT_FALSE(EncodeFeatureDelta(big, older, &delta));  // two lists of 600 KiB to carry back
  EXPECT_TRUE(delta.empty());
  ch_DestroyFeatureTable(big);
  ch_DestroyFeatureTable(older);
}

TEST_F(FeatureDeltaTest, GeometryChangesAreReported) {
  const std::int32_t n = node(5, 5);
  const std::int32_t m = node(6, 6);
  const ChElementRef onN = chMakeRef(n, kChKindNode);
  const ChElementRef onM = chMakeRef(m, kChKindNode);
  // Row 0 gets its geometry before the first comparison, so the attribute edit below is judged in
  // a table that does contain geometry.
  ASSERT_EQ(ch_SetFeatureGeometry(at(0), 1, &onN, chart), 0);

  bool changed = false;
  {  // attributes only: no geometry change
    ChFeatureTable* older = CopyFeatureTable(table);
    setName(3, "renamed");
    roundTrip(older, &changed);
    EXPECT_FALSE(changed);
    ch_DestroyFeatureTable(older);
  }
  {  // operation 6: the row's geometry reference changes
    ChFeatureTable* older = CopyFeatureTable(table);
    ASSERT_EQ(ch_UnlinkFeatureGeometry(at(0), nullptr, chart), 0);
    ASSERT_EQ(ch_SetFeatureGeometry(at(0), 1, &onM, chart), 0);
    // Guards the case itself: with an equal reference there would be no geometry change to report.
    ASSERT_NE(rowGeometry(0), older->records[0].geomRef);
    roundTrip(older, &changed);
    EXPECT_TRUE(changed);
    ch_DestroyFeatureTable(older);
  }
  {  // operation 5: a live row with geometry that the older table lacks
    ChFeatureTable* older = CopyFeatureTable(table);
    const std::int32_t row = feature(kBuoy);
    ASSERT_EQ(ch_SetFeatureUserValue(at(row), table, 0), 0);
    ASSERT_EQ(ch_SetFeatureGeometry(at(row), 1, &onN, chart), 0);
    roundTrip(older, &changed);
    EXPECT_TRUE(changed);
    ch_DestroyFeatureTable(older);
  }
  {  // operation 4: rows the newer table does not have, one with geometry
    // The copy taken before the growth acts as the newer table, and the grown one is the state to
    // restore.
    ChFeatureTable* newer = CopyFeatureTable(table);
    std::int32_t last = 0;
    for (int i = 0; i < 260; ++i) last = feature(kBuoy);
    // The row must lie past the end of the smaller table; otherwise it would be a free row there
    // and not a missing one.
    ASSERT_GE(last, newer->rowCount);
    ASSERT_EQ(ch_SetFeatureGeometry(at(last), 1, &onM, chart), 0);
    ChFeatureTable* grown = table;
    table = newer;
    roundTrip(grown, &changed);
    EXPECT_TRUE(changed);
    // The fixture gets its own table back before the temporary one is destroyed.
    table = grown;
    ch_DestroyFeatureTable(newer);
  }
}

TEST_F(FeatureDeltaTest, FreedRowsAreAllZeroAndLowerTheHint) {
  ChFeatureTable* older = CopyFeatureTable(table);
  const std::int32_t row = feature(kBuoy);
  ASSERT_EQ(ch_SetFeatureUserValue(at(row), table, 0), 0);
  // The row is given an identifier so that the later check proves the delta cleared it, and did
  // not just find it unset.
  table->ids[row] = ChFeatureId{1, 2, 3, 4};
  ChFeatureTable* restored = nullptr;
  Bytes delta;
  ASSERT_TRUE(EncodeFeatureDelta(older, table, &delta));
  restored = ApplyFeatureDelta(table, delta, nullptr);
  ASSERT_NE(restored, nullptr);
  const ChFeature& record = restored->records[row];
  EXPECT_EQ(record.flags, 0u);
  EXPECT_EQ(record.block, nullptr);
  EXPECT_EQ(record.geomRef, 0u);
  EXPECT_FALSE(ch_FeatureIdIsSet(&restored->ids[row]));
  // A hint above the freed row would make the search for a free row start behind it and pass it
  // over.
  EXPECT_LE(restored->freeRowHint, row);
  // The next creation takes the freed row again.
  ChFeature* again = ch_CreateFeature(kBuoy, restored, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ch_FeatureRow(restored, again), row);
  ch_DestroyFeatureTable(restored);
  ch_DestroyFeatureTable(older);
}

TEST_F(FeatureDeltaTest, DamagedStreamsAreRefused) {
  ChFeatureTable* older = CopyFeatureTable(table);
  setName(4, "changed");
  feature(kBuoy);
  Bytes delta;
  ASSERT_TRUE(EncodeFeatureDelta(older, table, &delta));
  ASSERT_GT(delta.size(), 16u);
  // No truncation may read past the stream (those that end on an operation
  // boundary are deltas of their own).
  for (std::size_t size = 4; size < delta.size(); size += 4) {
    const Bytes cut(delta.begin(), delta.begin() + static_cast<std::ptrdiff_t>(size));
    // Either outcome is accepted for a shortened stream: null, or a table if the cut falls between
    // two operations. A table that does come back belongs to the test and is destroyed.
    ChFeatureTable* applied = ApplyFeatureDelta(table, cut, nullptr);
    if (applied) ch_DestroyFeatureTable(applied);
  }
  // Words are stored with the low byte first, so this is operation 9, which the decoder does not
  // accept.
  const Bytes badOp{9, 0, 0, 0};
  EXPECT_EQ(ApplyFeatureDelta(table, badOp, nullptr), nullptr);
  const Bytes oddLength{1, 0, 0};
  EXPECT_EQ(ApplyFeatureDelta(table, oddLength, nullptr), nullptr);
  // Operation 6 followed by the row 0x00010000, which is 65,536 and far past the end of this
  // table.
  const Bytes rowPastEnd{6, 0, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(ApplyFeatureDelta(table, rowPastEnd, nullptr), nullptr);
  ch_DestroyFeatureTable(older);
}

TEST(DeltaWriterTest, GrowsInKibibytesUpToTheLimit) {
  DeltaWriter out;
  ASSERT_TRUE(out.word(0x04030201));
  EXPECT_EQ(out.data(), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(out.capacity(), 1024u);
  // Five bytes are padded with zeros to the next multiple of four: 4 + 8 gives a size of 12, and
  // the last byte is padding.
  ASSERT_TRUE(out.bytes("abcde", 5));
  EXPECT_EQ(out.size(), 12u);
  EXPECT_EQ(out.data()[11], 0);
  // The rest is filled to exactly kMaxBytes, which is still allowed; the first word beyond it
  // fails.
  const Bytes big(DeltaWriter::kMaxBytes - 12, 7);
  ASSERT_TRUE(out.bytes(big.data(), big.size()));
  EXPECT_EQ(out.size(), DeltaWriter::kMaxBytes);
  EXPECT_FALSE(out.word(1));
  EXPECT_FALSE(out.ok());
  // A writer that has failed drops its content and stays failed. The next word is refused although
  // the size is back at 0.
  EXPECT_EQ(out.size(), 0u);
  EXPECT_FALSE(out.word(1));
}

}  // namespace
