/*
 * Checks the state an export keeps in its conversion job, along with the option bits and the table
 * of POI category names. Error number and phase times are written through free functions taking
 * the job, read back the same way, and cleared together by one reset. The category table is
 * separate from the job: it lives on a tool heap that has to outlast it, and it hands out
 * one-based positions.
 */
#include "export/job/export_state.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>

#include "appcore/export_options.h"
#include "support/tool/tool_heap.h"

namespace {

// A second error number replaces the first, whereas phase times add up: 61250 and 1000
// milliseconds make 62250.
TEST(ExportState, TheLaterFailureStaysAndAResetClearsEverything) {
  ConversionJob job;
  EXPECT_EQ(ExportErrorNumber(job), 0);
  SetExportErrorNumber(job, 47);
  SetExportErrorNumber(job, 55);
  EXPECT_EQ(ExportErrorNumber(job), 55);
  AddExportPhaseTime(job, kPhaseCompact, std::chrono::milliseconds(61250));
  AddExportPhaseTime(job, kPhaseCompact, std::chrono::milliseconds(1000));
  AddExportPhaseTime(job, 11, std::chrono::milliseconds(5));  // no such counter
  AddExportPhaseTime(job, -1, std::chrono::milliseconds(5));
  EXPECT_EQ(ExportPhaseTime(job, kPhaseCompact), 62250);
  ResetExportState(job);
  EXPECT_EQ(ExportErrorNumber(job), 0);
  EXPECT_EQ(ExportPhaseTime(job, kPhaseCompact), 0);
}

// Times are cut to whole seconds, not rounded: 999 milliseconds print as 0'00 and 61250 as 1'01.
// Minutes do not roll over into hours, so 125 minutes and 7 seconds stay 125'07.
TEST(ExportState, PhaseCountersPrintAsMinutesAndSeconds) {
  ConversionJob job;
  AddExportPhaseTime(job, kPhaseReopenChart, std::chrono::milliseconds(999));
  AddExportPhaseTime(job, kPhaseLayerCells, std::chrono::milliseconds(61250));
  AddExportPhaseTime(job, kPhaseRepairCheck, std::chrono::minutes(125) + std::chrono::seconds(7));
  { ExportPhaseTimer timer(job, kPhaseZoneAreas); }
  // The timer's own block has ended by now, so its time is already booked; an empty block must
  // stay under 100 milliseconds.
  EXPECT_LT(ExportPhaseTime(job, kPhaseZoneAreas), 100);
  // A counter whose operation never ran prints as 0'00.
  EXPECT_EQ(FormatExportPhaseTimes(job),
            "0=0'00\" 1=1'01\" 2=0'00\" 3=0'00\" 4=0'00\" 5=0'00\" 6=0'00\" 7=0'00\" 8=0'00\" 9=0'00\" 10=125'07\"");
}

// The suffix is appended to the whole path, extension included, and separators of either kind stay
// as given.
TEST(ExportState, TheWorkingFolderFollowsTheOutputPath) {
  EXPECT_EQ(ExportWorkFolder("/maps/x.qnm"), "/maps/x.qnm.wrk");
  EXPECT_EQ(ExportWorkFolder("C:\\maps\\city.qnm"), "C:\\maps\\city.qnm.wrk");
}

TEST(ExportState, OptionBitsAreDistinctAndTheFrontEndsStartWhereTheyShould) {
  using namespace export_options;
  const std::uint32_t bits[] = {kSkipNoPassageOnOneEdge, kSkipLongNoPassage, kKeepDcf,     kIgnoreNegativeRoadLevel,
                                kSettlementPoisOnly,     kShowProgress,      kSecondaryRouter, kExcludeRoadClasses,
                                kOverviewOnly,           kMultiLevel,        kSwap,        kKwMapTarget,
                                kRoadGraph};
  // Gathers the bits seen so far; a bit that shares its place with an earlier one leaves a
  // non-zero AND.
  std::uint32_t all = 0;
  for (std::uint32_t bit : bits) {
    EXPECT_EQ(std::bitset<32>(bit).count(), 1u) << bit;
    EXPECT_EQ(all & bit, 0u) << bit;
    all |= bit;
  }
  // Whole values are compared, so an extra bit in a front end's starting options fails as surely
  // as a missing one.
  EXPECT_EQ(kBatchBase, kRoadGraph | kKwMapTarget | kIgnoreNegativeRoadLevel | kSkipLongNoPassage |
                            kSkipNoPassageOnOneEdge);
  EXPECT_EQ(kDialogBase, kShowProgress | kSkipLongNoPassage | kSkipNoPassageOnOneEdge);
}

TEST(PoiCategories, NamesAreKeptSortedByTheirBytes) {
  ToolHeap* heap = Tool_HeapCreate(0, 0);
  ASSERT_TRUE(heap);
  {
    // The inner block ends the table's life before the heap it was built on is destroyed.
    PoiCategoryTable table(heap);
    ASSERT_TRUE(table.valid());
    for (const char* name : {"Restaurant", "Cafe", "\xCA\xE0\xF4\xE5", "Bank"}) EXPECT_TRUE(table.add(name));
    // A name already present is refused and the size stays at four.
    EXPECT_FALSE(table.add("Cafe"));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_STREQ(table.name(0), "Bank");
    EXPECT_STREQ(table.name(2), "Restaurant");
    EXPECT_STREQ(table.name(3), "\xCA\xE0\xF4\xE5");  // high bytes sort after ASCII
    // Positions count from one, leaving 0 for an absent name: Cafe sits at index 1 and gives 2.
    EXPECT_EQ(table.position("Cafe"), 2);
    EXPECT_EQ(table.position("Bar"), 0);
    // Names are cut to 95 bytes.
    const std::string longName(120, 'z');
    EXPECT_TRUE(table.add(longName.c_str()));
    const int cut = table.position(std::string(95, 'z').c_str());
    // Lower-case z sorts after Restaurant and before the high bytes, so the cut name takes index
    // 3, which is position 4.
    ASSERT_EQ(cut, 4);
    EXPECT_EQ(std::string(table.name(3)), std::string(95, 'z'));
    // The numbered names differ from each other and from those held, so each call adds one until
    // the table is full.
    for (int i = 0; table.size() < PoiCategoryTable::kEntries; ++i) table.add(("c" + std::to_string(i)).c_str());
    EXPECT_TRUE(table.full());
    EXPECT_FALSE(table.add("another"));
    EXPECT_EQ(table.position("c100"), table.position("c100"));
    // c100 is the 101st name of the loop and five were held before it, so it is found only if the
    // table takes at least 106.
    EXPECT_GT(table.position("c100"), 0);
  }
  EXPECT_FALSE(PoiCategoryTable(nullptr).valid());
  Tool_HeapDestroy(heap);
}

}  // namespace
