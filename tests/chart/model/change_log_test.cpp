/*
 * Checks two ways a topology records edits: a change log of packed element references, and a byte
 * journal kept in an attached tracking record. The log takes references only between start and
 * stop, and its count doubles as the armed state. Journal writing has two steps: begin hands out
 * an entry with its header and a payload pointer, the caller fills the payload, and commit appends
 * the entry to the record. Until that commit, the record's length and entry count stay as they
 * were.
 */
#include "chart/model/change_log.h"

#include <gtest/gtest.h>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;

TEST(ChangeLog, RecordsOnlyWhileArmed) {
  TopologyBuilder topo;
  ChElementTables& t = topo.tables();
  ch_LogChange(topo.get(), kChKindNode, 3);
  EXPECT_EQ(t.changeLogCount, 0);
  EXPECT_EQ(t.changeLog, nullptr);
  ch_StartChangeLog(topo.get());
  // -1 means armed but still empty, which keeps it distinct from 0, the stopped state; the first
  // logged change takes the count to 1.
  EXPECT_EQ(t.changeLogCount, -1);
  ch_LogChange(topo.get(), kChKindEdge, 5);
  ch_LogChange(topo.get(), kChKindEdge, 5);  // repeats are kept
  ASSERT_EQ(t.changeLogCount, 2);
  // The id sits above the low eight bits and the kind in them: edge 5 gives 5 * 256 + 2 = 1282.
  EXPECT_EQ(t.changeLog[0], (5u << 8) | 2u);
  EXPECT_EQ(t.changeLog[1], (5u << 8) | 2u);
  ch_StartChangeLog(topo.get());  // a restart drops what was logged
  EXPECT_EQ(t.changeLogCount, -1);
  EXPECT_EQ(t.changeLog, nullptr);
  ch_StopChangeLog(topo.get());
  EXPECT_EQ(t.changeLogCount, 0);
  ch_StopChangeLog(nullptr);
}

TEST(ChangeLog, MoreThanOneBlockStaysIntact) {
  TopologyBuilder topo;
  ChElementTables& t = topo.tables();
  ch_StartChangeLog(topo.get());
  for (std::int32_t i = 1; i <= 4097; ++i) ch_LogChange(topo.get(), kChKindArea, i);
  ASSERT_EQ(t.changeLogCount, 4097);
  // 4097 references need only 16388 bytes, yet the block must already have room for 8192 of them,
  // so it grows in large steps.
  EXPECT_GE(platform::win::heapSize(topo.get()->elementHeap, t.changeLog), 8192u * 4);
  for (std::int32_t i = 0; i < 4097; ++i) ASSERT_EQ(t.changeLog[i], chMakeRef(i + 1, kChKindArea)) << i;
  ch_StopChangeLog(topo.get());
}

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() { topo.get()->tracking = &record; }
  // Members are destroyed in reverse order, so the record goes before the topology, which must not
  // be left pointing at it.
  ~JournalTest() override { topo.get()->tracking = nullptr; }
  TopologyBuilder topo;
  ChTrackingRecord record{};
};

TEST_F(JournalTest, PlainEntriesCarryOperationKindAndPayload) {
  std::uint8_t* payload = nullptr;
  std::uint8_t* entry = ch_BeginJournalEntry(topo.get(), 3, kChJournalCreate, kChKindNode, &payload);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(payload, entry + 2);
  payload[0] = 7, payload[1] = 8, payload[2] = 9;
  EXPECT_EQ(record.journalLength, 0u);  // nothing changes before the commit
  ch_CommitJournalEntry(topo.get(), entry, 3);
  EXPECT_EQ(record.journalLength, 5u);
  EXPECT_EQ(record.entryCount, 0u);

  entry = ch_BeginJournalEntry(topo.get(), 0, kChJournalDelete, kChKindEdge, &payload);
  ch_CommitJournalEntry(topo.get(), entry, 0);
  // Entries lie back to back as operation, kind, payload: five bytes for the node creation, then
  // two for the edge deletion without payload.
  const std::uint8_t expected[] = {1, 1, 7, 8, 9, 2, 2};
  ASSERT_EQ(record.journalLength, sizeof(expected));
  EXPECT_EQ(std::memcmp(record.journal, expected, sizeof(expected)), 0);
}

TEST_F(JournalTest, UpdateRecordingEntriesCarryTheirSizeAndAreCountedOnCommit) {
  topo.get()->flags |= kChTopoRecordUpdates;
  std::uint8_t* payload = nullptr;
  std::uint8_t* entry = ch_BeginJournalEntry(topo.get(), 0x0102, kChJournalModify, kChKind3DEdge, &payload);
  ASSERT_NE(entry, nullptr);
  // With update recording on, the header grows from two bytes to four; the added two hold the
  // payload size, low byte first, so 0x0102 is stored as 02 01.
  EXPECT_EQ(payload, entry + 4);
  EXPECT_EQ(entry[2], 0x02);
  EXPECT_EQ(entry[3], 0x01);
  EXPECT_EQ(record.entryCount, 0u);
  // An entry that is abandoned is neither in the journal nor counted.
  Tool_HeapFree(topo.get()->elementHeap, entry);
  EXPECT_EQ(record.entryCount, 0u);
  EXPECT_EQ(record.journalLength, 0u);

  entry = ch_BeginJournalEntry(topo.get(), 4, kChJournalCreate, kChKindNode, &payload);
  ch_CommitJournalEntry(topo.get(), entry, 4);
  EXPECT_EQ(record.entryCount, 1u);
  EXPECT_EQ(record.journalLength, 8u);
  // A body beyond the 16-bit size cannot be an update instruction.
  EXPECT_EQ(ch_BeginJournalEntry(topo.get(), 0x10000, kChJournalCreate, kChKindNode, &payload), nullptr);
}

// A long run of edits appends to the journal's block, which moves only now
// and then as it grows: the journal is not copied anew for every entry.
TEST_F(JournalTest, ALongRunOfEntriesGrowsTheJournalNowAndThen) {
  int moves = 0;
  for (int k = 0; k < 100000; ++k) {
    const std::uint8_t* before = record.journal;
    std::uint8_t* payload = nullptr;
    std::uint8_t* entry = ch_BeginJournalEntry(topo.get(), 4, kChJournalModify, kChKindEdge, &payload);
    ASSERT_NE(entry, nullptr);
    for (int b = 0; b < 4; ++b) payload[b] = static_cast<std::uint8_t>(k >> (8 * b));
    ch_CommitJournalEntry(topo.get(), entry, 4);
    // The first allocation counts as a move too, since the pointer starts out null.
    moves += record.journal != before;
  }
  ASSERT_EQ(record.journalLength, 100000u * 6);
  EXPECT_LT(moves, 40);
  // Each entry is two header bytes plus four of payload, so the last starts at 6 * 99999; its
  // payload begins 9F 86, as 99999 is 0x1869F.
  EXPECT_EQ(record.journal[6 * 99999 + 2], (99999 & 0xFF));
  EXPECT_EQ(record.journal[6 * 99999 + 3], ((99999 >> 8) & 0xFF));
  Tool_HeapFree(topo.get()->elementHeap, record.journal);
  record.journal = nullptr;
}

// Uses a bare topology because the JournalTest constructor would attach a record.
TEST(Journal, NeedsATrackingRecord) {
  TopologyBuilder topo;
  std::uint8_t* payload = nullptr;
  EXPECT_EQ(ch_BeginJournalEntry(topo.get(), 1, kChJournalCreate, kChKindNode, &payload), nullptr);
}

}  // namespace
