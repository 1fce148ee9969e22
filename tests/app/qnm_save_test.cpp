// The packaged-map export of the save dialog: what the chart tells the
// export dialog, the questions, the flags handed to the writer, and the
// source chart opened again afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/map_descriptor.h"
#include "appcore/chart_attachments.h"
#include "chart/model/attr_list.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/load_library.h"
#include "convert/attr_values.h"
#include "tests/app/chart_files_fixture.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// Exports a chart through SaveAsQNM and checks both sides of the export. dialogs.qnm holds the
// answers the export dialog returns and dialogs.qnmGiven what it was offered; m_answers queues
// replies to message boxes, m_boxes keeps the texts shown, and m_backends.writes keeps the
// requests that reached the writer. SetUp prepares a chart and a set of dialog answers, and the
// tests then change what they are about. Writes and boxes pile up over several saves, so tests
// clear them or read them by index.
constexpr std::uint32_t kMultiLevels = 0x400;

// The helpers work on the chart member, so a test that replaces the chart must assign the new one
// here, as the level cases do.
class QnmSaveTest : public app_test::ChartFilesTest {
 protected:
  void SetUp() override {
    ChartFilesTest::SetUp();
    // The temporary stream is destroyed at the end of this statement, so the file is closed and
    // complete before a save can read it.
    std::ofstream(m_folder.file("rules.shm")) << "int4 version 1;\n";
    dialogs.qnm.rulesPath = m_folder.file("rules.shm");
    dialogs.qnm.language = "EN";
    dialogs.qnm.codePage = 1251;
    // Bit 0x400 is clear here, so a chart with levels 1 and 2 saves without a level question
    // unless a test sets kMultiLevels.
    dialogs.qnm.flags = 0x4030;
    chart = addChart("town.osm");
  }
  // Features on the scale levels given (attribute 1703).
  void addLevels(const std::vector<std::int32_t>& levels, _chart_* target = nullptr) {
    ChFeatureTable* table = (target ? target : chart)->featureTable;
    DictHandle* dictionary = ch_ChartDictionary(table, 0);
    // Each entry makes its own feature: {3, 3} gives two features that share one level, and an
    // empty list leaves the chart without levels.
    for (std::int32_t level : levels) {
      ChFeature* feature = ch_CreateFeature(60160, table, dictionary);
      ASSERT_NE(feature, nullptr);
      ASSERT_EQ(ConvSetObjNumber(dictionary, feature, 1703, level, table, 0), 0);
    }
  }
  // Hands back the new record unchecked; callers assert that it is not null before writing
  // attributes to it.
  ChFeature* addDescriptor() {
    ChFeatureTable* table = chart->featureTable;
    return ch_CreateFeature(kDescriptorClass, table, ch_ChartDictionary(table, 0));
  }
  _chart_* chart = nullptr;
};

TEST_F(QnmSaveTest, TheDialogGetsTheDescriptorsCodePageAndUniqueId) {
  addLevels({1, 2});
  EXPECT_EQ(document->SaveAsQNM(chart, m_folder.file("town.qnm")), 1);
  EXPECT_EQ(dialogs.qnmGiven.codePage, 65001) << "without a descriptor";
  EXPECT_EQ(dialogs.qnmGiven.uniqueId, 0u);
  EXPECT_EQ(dialogs.qnmGiven.destination, m_folder.file("town.qnm"));
  // The first save did write. Without this clearing, the check that the cancelled save writes
  // nothing would fail.
  m_backends.writes.clear();

  ChFeature* descriptor = addDescriptor();
  ASSERT_NE(descriptor, nullptr);
  ChFeatureTable* table = chart->featureTable;
  DictHandle* dictionary = ch_ChartDictionary(table, 0);
  const std::uint8_t westernEuropean = 3;  // the third value names code page 1252
  ASSERT_EQ(ch_EditSetAttr(descriptor, kCodePageAttr, &westernEuropean, dictionary, table, kChSetReplace), 0);
  ASSERT_EQ(ConvSetObjNumber(dictionary, descriptor, kUniqueIdAttr, 4711, table, 0), 0);

  // The cancelled dialog still records what it was offered, so the descriptor's values can be
  // checked without a second write.
  dialogs.ok = false;
  EXPECT_EQ(document->SaveAsQNM(chart, m_folder.file("town.qnm")), 1) << "a cancelled dialog counts as done";
  EXPECT_EQ(dialogs.qnmGiven.codePage, 1252);
  EXPECT_EQ(dialogs.qnmGiven.uniqueId, 4711u);
  EXPECT_TRUE(m_backends.writes.empty());
}

TEST_F(QnmSaveTest, TheLevelQuestionsMatchTheDatasetAndCancelStops) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> levels;
    std::uint32_t dialogFlags;
    const char* question;  // null: none
  };
  // A question is due when the switch and "more than one distinct level" agree. {1, 2, 1} has two
  // distinct levels and the switch set, so it asks; {3, 3} has one and the switch clear, so it
  // asks too; {1, 2} with the switch clear does not.
  const Case cases[] = {
      {"multilevels over several levels", {1, 2, 1}, kMultiLevels,
       "'Multilevels' option overrides dataset actual scale levels. Continue?"},
      {"no multilevels on one level", {3, 3}, 0,
       "'Multilevels' option is not set with single-level dataset! Are you sure?"},
      {"no multilevels on no level", {}, 0, "'Multilevels' option is not set with single-level dataset! Are you sure?"},
      {"multilevels on one level", {3}, kMultiLevels, nullptr},
      {"no multilevels over several levels", {1, 2}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new chart, as levels added for the previous case would otherwise
    // count in this one.
    document->RemoveChart(chart);
    chart = addChart(std::string("levels ") + c.name + ".osm");
    addLevels(c.levels);
    dialogs.qnm.flags = c.dialogFlags;
    m_boxes.clear();
    fs::remove(m_folder.file("l.qnm"));
    m_answers.clear();
    // Cancel is queued only where a question is expected, so the result 0 and the missing write
    // both come from that answer.
    if (c.question) m_answers.push_back(ui::kIdCancel);
    const int result = document->SaveAsQNM(chart, m_folder.file("l.qnm"));
    if (c.question) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(m_boxes, std::vector<std::string>{c.question});
      EXPECT_TRUE(m_backends.writes.empty());
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(m_backends.writes.size(), 1u);
      // The chart was read from a source file: it is kept as it is, without a word.
      EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
      // Two cases write. Left in place, the first one's entry would make the second count 2
      // instead of 1.
      m_backends.writes.clear();
    }
  }
}

TEST_F(QnmSaveTest, TheWriterGetsTheChoiceWithTheDialogSwitches) {
  addLevels({1, 2});
  settings().writeInt("Settings", "Save2QNMCellSize", 0x10000);
  dialogs.qnm.excludedClasses = {2, 5};
  dialogs.qnm.flags = 0x4030 | 0x100 | 0x80;
  ASSERT_EQ(document->SaveAsQNM(chart, m_folder.file("town.qnm")), 1);
  ASSERT_EQ(m_backends.writes.size(), 1u);
  const PackageWrite& write = m_backends.writes[0];
  EXPECT_EQ(write.destination, m_folder.file("town.qnm"));
  // The dialog's own bits make 0x41B0; the writer must get 0x43 on top, which gives 0x41F3.
  EXPECT_EQ(write.flags, 0x4030u | 0x180u | 0x43u);
  EXPECT_EQ(write.codePage, 1251);
  EXPECT_EQ(write.language, "EN");
  EXPECT_EQ(write.cellSize, 0x10000);
  // Bit 0x200 is clear in the dialog flags here; the density test sets it and expects 1 instead.
  EXPECT_EQ(write.gridInfRouter, 32);
  // The writer's list is one entry longer than the dialog's: a leading 2, equal to the number of
  // classes chosen, stands before classes 2 and 5.
  EXPECT_EQ(write.excludedClasses, (std::vector<std::int32_t>{2, 2, 5}));
  EXPECT_EQ(document->Settings().recentFileSavePath, m_folder.path().string());
}

TEST_F(QnmSaveTest, AKwmapDestinationWritesAQnmAndAsksAboutTheUniqueId) {
  addLevels({1, 2});
  m_answers = {ui::kIdCancel};
  // The upper-case extension must be recognised as well, or the unique id question would not
  // appear.
  EXPECT_EQ(document->SaveAsQNM(chart, m_folder.file("map.KWMAP")), 0);
  EXPECT_EQ(m_boxes, std::vector<std::string>{"Unique ID is not specified and will be generated automatically. Continue?"});
  EXPECT_TRUE(m_backends.writes.empty());

  m_boxes.clear();
  // The queued Cancel has been used up. The question comes again, and the fixture's own reply lets
  // the export go on.
  ASSERT_EQ(document->SaveAsQNM(chart, m_folder.file("map.kwmap")), 1);
  ASSERT_EQ(m_backends.writes.size(), 1u);
  EXPECT_EQ(m_backends.writes[0].destination, m_folder.file("map.qnm"));
  EXPECT_EQ(m_backends.writes[0].flags & 0x1000u, 0x1000u);

  // A unique id chosen in the dialog is written into the descriptor and asks nothing.
  ChFeature* descriptor = addDescriptor();
  ASSERT_NE(descriptor, nullptr);
  // The row is noted before the save so that the descriptor can be looked up afresh afterwards,
  // without relying on the earlier pointer.
  const std::int32_t row = ch_FeatureRow(chart->featureTable, descriptor);
  dialogs.qnm.uniqueId = 99;
  m_boxes.clear();
  ASSERT_EQ(document->SaveAsQNM(chart, m_folder.file("map.kwmap")), 1);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(m_boxes.empty()) << "no question: " << m_boxes.front();
  std::uint8_t type = 0;
  const std::uint8_t* id = ch_GetFeatureAttr(ch_FeatureAt(chart->featureTable, row), kUniqueIdAttr,
                                             ch_ChartDictionary(chart->featureTable, 0), &type, nullptr);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id[0], 99);
}

TEST_F(QnmSaveTest, DensityAddsOverviewLevelsAfterTheSwapTest) {
  addLevels({1, 2});
  m_backends.chartSize = 0x30000000;  // above the default swap limit
  settings().writeInt("Settings", "Save2QNMDensity", 1);
  dialogs.qnm.flags = 0x4030;
  ASSERT_EQ(document->SaveAsQNM(chart, m_folder.file("d.qnm")), 1);
  ASSERT_EQ(m_backends.writes.size(), 1u);
  // Mask 0xC00 covers 0x400 and 0x800. The density setting adds 0x400, yet 0x800 stays clear
  // although the chart is large: only a 0x400 that came from the dialog leads to swapping, as the
  // next save shows.
  EXPECT_EQ(m_backends.writes[0].flags & 0xC00u, 0x400u) << "overview levels without swapping";

  dialogs.qnm.flags = 0x4030 | kMultiLevels;
  settings().writeInt("Settings", "Save2QNMDensity", 0);
  ASSERT_EQ(document->SaveAsQNM(chart, m_folder.file("d.qnm")), 1);
  EXPECT_EQ(m_backends.writes[1].flags & 0xC00u, 0xC00u) << "multilevels of a large chart swap";
  dialogs.qnm.flags = 0x4030 | kMultiLevels | 0x200;
  ASSERT_EQ(document->SaveAsQNM(chart, m_folder.file("d.qnm")), 1);
  EXPECT_EQ(m_backends.writes[2].gridInfRouter, 1);
}

TEST_F(QnmSaveTest, TheSourceChartIsOpenedAgainFromItsFile) {
  const std::string path = m_folder.file("source.dcf");
  _chart_* written = app_test::makeCityPlanChart(path);
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(Load_SaveChartDcf(written, path.c_str()), 0);
  // The chart built in memory is closed first, so the document works on one it has read from the
  // file itself.
  Load_CloseChart(written);
  _chart_* source = document->OpenChartFile(path);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(GetChartOutputObject(source), nullptr);
  dialogs.qnm.flags |= kMultiLevels;
  ASSERT_EQ(document->SaveAsQNM(source, m_folder.file("source.qnm")), 1);
  _chart_* reopened = nullptr;
  // The source pointer is not used after the save, since the chart was reopened; the document's
  // list is searched by file name, starting from null and ending at null.
  for (_chart_* each = document->GetNextChart(nullptr); each; each = document->GetNextChart(each))
    if (std::string(each->name) == path) reopened = each;
  ASSERT_NE(reopened, nullptr);
  EXPECT_NE(GetChartOutputObject(reopened), nullptr) << "a fresh presentation";
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

// A chart read from a source file has no file of its own to open again: it
// stays in the document with its graphic library back, and nothing is said.
// Only when the library cannot be given back is the reload reported.
TEST_F(QnmSaveTest, AChartWithoutAFileIsKeptWithItsLibrary) {
  addLevels({1, 2});
  ASSERT_NE(GetChartOutputObject(chart), nullptr);
  ASSERT_EQ(document->SaveAsQNM(chart, m_folder.file("town.qnm")), 1);
  EXPECT_TRUE(document->HasChart(chart));
  EXPECT_NE(GetChartOutputObject(chart), nullptr);
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

  // The library's file goes while the export runs: the chart stays without it.
  const std::string library = m_folder.file("CopiedLibrary.shm");
  fs::copy_file(graphLibrary(), library);
  ASSERT_EQ(document->AttachGraphicLibrary(chart, library), 1);
  // The hook runs while the writer is being called, so the library exists when the export starts
  // and is gone when it should be attached again. It holds the path by reference, which works
  // because the local string outlives the save.
  m_backends.onWrite = [&library](const PackageWrite&) { fs::remove(library); };
  m_boxes.clear();
  // The export itself still counts as done; the failed reload shows up only in the boxes.
  ASSERT_EQ(document->SaveAsQNM(chart, m_folder.file("again.qnm")), 1);
  EXPECT_TRUE(document->HasChart(chart));
  ASSERT_EQ(m_boxes.size(), 2u) << testing::PrintToString(m_boxes);
  // rfind with position 0 tests for a prefix, so whatever follows the path in the message is left
  // open.
  EXPECT_EQ(m_boxes[0].rfind("Error loading " + library, 0), 0u) << m_boxes[0];
  EXPECT_EQ(m_boxes[1], "Source chart reloading failure");
}

}  // namespace
}  // namespace app
