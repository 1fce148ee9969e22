// Saving charts from the main document: the DCF write with its numbered
// backups, the overwrite question, the read-back test, the form chosen by
// the save dialog's filter, the question before the window closes and the
// save commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "appcore/dataset_handles.h"
#include "appcore/chart_attachments.h"
#include "chart/model/dataset_params.h"
#include "chart/model/load_verdict.h"
#include "chart/model/topology.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "tests/app/chart_files_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/script/core/test_proc.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using app_test::readText;

// Checks the document's save paths against real files in a temporary folder, comparing file
// contents, message boxes, return values and the chart's own state. A chart added with
// kChFormatOwn counts as bound to its DCF file and saves without asking for a name, while one
// added without it goes through the save dialog. Dialog answers and box answers are queued before
// the call that uses them, and the questions shown collect in m_boxes. The backup count is read
// when a new document is started, so tests that change it write the setting first and call
// OnNewDocument before adding charts. The tests of the read-only mark and the graphic library go
// one step further and load the saved file again.
class ChartSavingTest : public app_test::ChartFilesTest {
 protected:
  // The stream is a temporary that closes at the end of the statement, so the text is complete on
  // disk before the next call looks at it.
  void write(const std::string& name, const std::string& text) { std::ofstream(m_folder.file(name)) << text; }
  std::string text(const std::string& name) { return readText(m_folder.file(name)); }
  bool exists(const std::string& name) { return fs::exists(m_folder.file(name)); }
};

TEST_F(ChartSavingTest, RepeatedSavesKeepTheOlderVersionsAsNumberedBackups) {
  settings().writeInt("Settings", "BackupSaveNum", 3);
  ASSERT_EQ(document->OnNewDocument(), 1);  // reads the setting
  _chart_* chart = addChart("x.dcf", kChFormatOwn);
  const std::string path = m_folder.file("x.dcf");
  std::vector<std::string> versions;
  for (int save = 1; save <= 5; ++save) {
    // Each save needs different content, or the backups could not be told apart by their text.
    addFeature(chart);
    ASSERT_EQ(document->SaveChart(chart), 1) << "save " << save;
    versions.push_back(text("x.dcf"));
    if (save == 3) {
      // The first save finds no file to keep, so after three saves there are just two backups:
      // number 1 holds the second version and number 2 the first.
      EXPECT_EQ(text("x.~01~.dcf"), versions[1]);
      EXPECT_EQ(text("x.~02~.dcf"), versions[0]);
      EXPECT_FALSE(exists("x.~03~.dcf"));
    }
  }
  // After the fifth save, number 1 holds the fourth version and number 3 the second. The first
  // version has been pushed out, because the setting allows three.
  EXPECT_EQ(text("x.~01~.dcf"), versions[3]);
  EXPECT_EQ(text("x.~02~.dcf"), versions[2]);
  EXPECT_EQ(text("x.~03~.dcf"), versions[1]);
  EXPECT_FALSE(exists("x.~04~.dcf"));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
  for (const auto& entry : fs::directory_iterator(m_folder.path()))
    EXPECT_EQ(entry.path().string().find("~new~"), std::string::npos) << "no temporary file is left";
}

TEST_F(ChartSavingTest, TheBackupCountIsCappedAndZeroOrNegativeKeepsNone) {
  struct Case {
    int setting;
    int lastMoved;  // the highest backup number that takes the one below it (0: none)
  };
  // A setting of 40 is cut to 32, so numbers 33 and 34 must stay untouched. With 0 or -3 no backup
  // moves at all, and the old file is simply replaced.
  const Case cases[] = {{40, 32}, {32, 32}, {3, 3}, {1, 1}, {0, 0}, {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    settings().writeInt("Settings", "BackupSaveNum", c.setting);
    ASSERT_EQ(document->OnNewDocument(), 1);
    // Adding 10 keeps the minus sign out of the file name: -3 becomes "b7" and 40 becomes "b50".
    // Each case gets a name of its own, so leftovers of one cannot affect another.
    _chart_* chart = addChart("b" + std::to_string(c.setting + 10) + ".dcf", kChFormatOwn);
    const std::string base = "b" + std::to_string(c.setting + 10);
    write(base + ".dcf", "current");
    char name[32];
    // Two files more than the cap of 32 exist beforehand, so a shift that ran too far would show.
    for (int k = 1; k <= 34; ++k) {
      std::snprintf(name, sizeof name, "%s.~%02d~.dcf", base.c_str(), k);
      write(name, "backup " + std::to_string(k));
    }
    ASSERT_EQ(document->SaveChart(chart), 1);
    for (int k = 1; k <= 34; ++k) {
      std::snprintf(name, sizeof name, "%s.~%02d~.dcf", base.c_str(), k);
      // With a setting of 3, number 1 takes "current", number 2 takes "backup 1" and number 3
      // takes "backup 2"; the old third is lost, and number 4 still reads "backup 4".
      const std::string expected = k > c.lastMoved ? "backup " + std::to_string(k)
                                   : k == 1        ? "current"
                                                   : "backup " + std::to_string(k - 1);
      EXPECT_EQ(text(name), expected) << name;
    }
    EXPECT_NE(text(base + ".dcf"), "current");
    document->RemoveChart(chart);
  }
}

TEST_F(ChartSavingTest, ANameWithoutTheDcfEndingKeepsCopiesWithOneMoreTilde) {
  settings().writeInt("Settings", "BackupSaveNum", 2);
  ASSERT_EQ(document->OnNewDocument(), 1);
  _chart_* chart = addChart("sheet.chart", kChFormatOwn);
  write("sheet.chart", "version 0");
  write("sheet.chart~", "version -1");
  ASSERT_EQ(document->SaveChart(chart), 1);
  // The older copy has to move to two tildes before the current file takes one; in the other order
  // "version -1" would be overwritten.
  EXPECT_EQ(text("sheet.chart~~"), "version -1");
  EXPECT_EQ(text("sheet.chart~"), "version 0");
  EXPECT_NE(text("sheet.chart"), "version 0") << "the chart itself is written under its own name";
  EXPECT_FALSE(exists("sheet.chart.dcf"));
  // The setting of 2 limits this naming as well, so no third tilde appears.
  EXPECT_FALSE(exists("sheet.chart~~~"));
}

// The write fails after the file was made (the temporary file cannot be
// put in place): the old file and every backup stay as they were.
TEST_F(ChartSavingTest, AFailedWriteLeavesTheOldFileAndItsBackups) {
  settings().writeInt("Settings", "BackupSaveNum", 2);
  ASSERT_EQ(document->OnNewDocument(), 1);
  _chart_* chart = addChart("x.dcf", kChFormatOwn);
  write("x.dcf", "old");
  write("x.~01~.dcf", "backup 1");
  // A folder takes the temporary file's name, and the entry inside keeps it from being removed as
  // an empty folder, so no file can be put there.
  fs::create_directories(m_folder.path() / "x.dcf.~new~.dcf" / "blocked");
  // A recognisable count, so that a reset to 0 by the failed save would be noticed.
  chart->featureTable->changeCounter = 7;
  document->SetActiveChart(chart);
  document->SetModifiedFlag(true);

  EXPECT_EQ(document->SaveChart(chart), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].rfind("Cannot save chart, errorcode ", 0), 0u) << m_boxes[0];
  EXPECT_EQ(text("x.dcf"), "old");
  // Backups may only be shifted once the new file is complete. Had they moved earlier, "backup 1"
  // would now be in number 2 and the old chart in number 1.
  EXPECT_EQ(text("x.~01~.dcf"), "backup 1");
  EXPECT_FALSE(exists("x.~02~.dcf"));
  EXPECT_EQ(chart->featureTable->changeCounter, 7u) << "the chart still counts as changed";
  EXPECT_TRUE(document->IsModified());
}

TEST_F(ChartSavingTest, ASuccessfulSaveUnderANewNameBindsTheChartToIt) {
  _chart_* chart = addChart("town.osm");  // read from a source file: kind 0
  document->SetActiveChart(chart);
  document->SetModifiedFlag(true);
  addFeature(chart);
  ASSERT_NE(chart->topology.tables, nullptr);
  // Feature changes and topology changes are counted separately; both must be non-zero here for
  // the resets checked below to mean anything.
  chart->topology.tables->modifications = 4;
  const std::string target = m_folder.file("Town.dcf");
  answerFileDialog({target});

  ASSERT_EQ(document->SaveChart(chart), 1);
  ASSERT_EQ(m_fileRequests.size(), 1u) << "a chart not bound to a DCF file asks for a name";
  EXPECT_FALSE(m_fileRequests[0].open);
  // The offered name adds the ending to the whole source name, giving "town.osm.dcf". The user's
  // answer differs from it, so the name the chart ends up with can only come from the dialog.
  EXPECT_EQ(m_fileRequests[0].fileName, m_folder.file("town.osm.dcf"));
  EXPECT_EQ(std::string(chart->name), target);
  // The mask picks out the format bits, since the same field holds other flags that the save need
  // not change.
  EXPECT_EQ(chart->featureTable->flags & kChFormatTypeMask, kChFormatOwn);
  EXPECT_EQ(chart->featureTable->changeCounter, 0u);
  EXPECT_EQ(chart->topology.tables->modifications, 0u);
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(document->GetTitle(), "Town.dcf");
  EXPECT_EQ(document->Settings().recentFileSavePath, m_folder.path().string());
  // The registry knows the chart under the new name only.
  _chart_* found = Load_OpenChart(target.c_str(), nullptr, 0, nullptr);
  EXPECT_EQ(found, chart);
  // Gives back the extra open made just above. The document still holds the chart, which is saved
  // once more below.
  Load_CloseChart(found);
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

  // Bound now: Ctrl+S saves without asking.
  EXPECT_EQ(document->SaveChart(chart), 1);
  EXPECT_EQ(m_fileRequests.size(), 1u);
}

TEST_F(ChartSavingTest, DecliningToOverwriteChangesNothing) {
  _chart_* chart = addChart("town.osm");
  write("taken.dcf", "someone else's");
  answerFileDialog({m_folder.file("taken.dcf")});
  // The file dialog accepts the name first; this answers the overwrite question that follows it.
  m_answers.push_back(ui::kIdNo);
  EXPECT_EQ(document->SaveChartAs(chart, nullptr), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "taken.dcf already exists. Overwrite?");
  EXPECT_EQ(text("taken.dcf"), "someone else's");
  EXPECT_EQ(std::string(chart->name), m_folder.file("town.osm"));
  // The folder is remembered only by a save that goes through, so a declined one must leave the
  // setting empty.
  EXPECT_TRUE(document->Settings().recentFileSavePath.empty());
}

// A chart whose load was incomplete replaces an existing file only on the
// user's explicit Yes; with nobody to ask it does not, and a new file is
// written as ever.
TEST_F(ChartSavingTest, AnIncompleteChartReplacesAFileOnlyWhenTheUserSaysSo) {
  _chart_* chart = addChart("bound.dcf", kChFormatOwn);
  // The verdict is set by hand, so the chart is treated as incompletely loaded without needing a
  // damaged file.
  ch_NoteLoadVerdict(chart, kChLoadIncomplete);
  write("bound.dcf", "the whole chart");
  m_answers.push_back(ui::kIdNo);
  EXPECT_EQ(document->SaveChart(chart), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_NE(m_boxes[0].find("loaded incomplete"), std::string::npos) << m_boxes[0];
  EXPECT_EQ(text("bound.dcf"), "the whole chart");
  // No answer is queued this time, so the box falls back to its default. That fallback has to
  // protect the file.
  EXPECT_EQ(document->SaveChart(chart), 0) << "the box's default answer is No";
  EXPECT_EQ(text("bound.dcf"), "the whole chart");

  m_answers.push_back(ui::kIdYes);
  EXPECT_EQ(document->SaveChart(chart), 1);
  EXPECT_NE(text("bound.dcf"), "the whole chart");

  // The earlier questions are still in the list and would hide whether the next write asks
  // anything.
  m_boxes.clear();
  // Nothing exists under this name, so there is no whole file to lose and no reason to ask.
  EXPECT_EQ(document->WriteChartDcf(chart, m_folder.file("elsewhere.dcf")), 1);
  EXPECT_TRUE(m_boxes.empty());
}

// After writing, the document opens the file again as a test and shows a message only if that
// fails, so the empty message list is the proof that the cell was readable.
TEST_F(ChartSavingTest, AChartSavedUnderTheCellEndingIsWrittenAsACellThatReadsBack) {
  // A name with the cell ending goes to the cell writer, and the file it
  // writes opens again as a cell: no read-back warning.
  _chart_* chart = addChart("cell.000", kChFormatOwn);
  EXPECT_EQ(document->SaveChart(chart), 1);
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
  EXPECT_TRUE(exists("cell.000"));
}

TEST_F(ChartSavingTest, TheDialogOffersRasterFormsOnlyForPaperCharts) {
  _chart_* city = addChart("city.osm");
  _chart_* paper = app_test::makeWorkChart(m_folder.file("sheet.pc"));
  ASSERT_NE(paper, nullptr);
  ASSERT_EQ(document->AddChart(paper, nullptr), 1);
  // No file answer is queued, so both dialogs are cancelled and return 0; only the requests they
  // recorded matter here.
  EXPECT_EQ(document->SaveChartAs(city, nullptr), 0);
  EXPECT_EQ(document->SaveChartAs(paper, nullptr), 0);
  ASSERT_EQ(m_fileRequests.size(), 2u);
  const std::string head =
      "Digital Chart Format  (*.dcf)|*.dcf|Pellmark Map  (*.qnm)|*.qnm|Polish Format  (*.mp)|*.mp|";
  // Each entry is a label and a pattern, both followed by a bar, and one further bar closes the
  // list. A chart that is no paper chart therefore has three entries, a paper chart five.
  EXPECT_EQ(m_fileRequests[0].filter, head + "|");
  EXPECT_EQ(m_fileRequests[1].filter,
            head + "Raster Chart (*._bp)|*._bp|GeoTIFF files (*.tif; *.tiff)|*.tif;*.tiff||");
  EXPECT_EQ(m_fileRequests[1].fileName, m_folder.file("sheet.pc.dcf"));
}

TEST_F(ChartSavingTest, TheChosenFilterDecidesTheForm) {
  struct Case {
    const char* name;
    int filterIndex;
    const char* chosen;
    int result;
    const char* written;  // null: nothing written
    const char* dialog;   // the import or export dialog asked, or ""
    const char* message;  // the start of the one message shown, or ""
  };
  // The filter index counts from 1 in the order of the dialog's list: 1 is DCF, 2 the packaged map
  // and 3 Polish text. 7 lies beyond even the five entries of a paper chart, which covers the
  // fallback.
  const Case cases[] = {
      {"DCF gets its ending", 1, "plain", 1, "plain.dcf", "", ""},
      {"the packaged map goes to the export dialog (cancelled: done)", 2, "map.qnm", 1, nullptr, "qnm", ""},
      // The Polish writer is reached: it refuses a chart without levels itself.
      {"Polish text goes to the Polish writer", 3, "roads", 0, nullptr, "", "No SCALVL values"},
      // A name of no known chart kind does not read back: the warning says so.
      {"an index without an entry writes DCF under the name as chosen", 7, "odd.name", 1, "odd.name", "",
       "Внимание!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source name ends in ".osm", so each case starts with a chart that is not bound to a DCF
    // file.
    _chart_* chart = addChart(std::string("src_") + c.chosen + ".osm");
    dialogs.asked.clear();
    // An export dialog, where one is asked, is cancelled. SaveChartAs still returns 1 for the
    // packaged map, so its return value alone does not prove that a file was written.
    dialogs.ok = false;
    m_boxes.clear();
    answerFileDialog({m_folder.file(c.chosen)}, c.filterIndex);
    EXPECT_EQ(document->SaveChartAs(chart, nullptr), c.result);
    if (c.written) {
      EXPECT_TRUE(exists(c.written)) << c.written;
    }
    EXPECT_EQ(dialogs.asked.empty() ? "" : dialogs.asked[0], std::string(c.dialog));
    if (*c.message) {
      ASSERT_EQ(m_boxes.size(), 1u);
      // Only the beginning is compared, because the rest of a message can depend on the writer or
      // the file name.
      EXPECT_EQ(m_boxes[0].rfind(c.message, 0), 0u) << m_boxes[0];
    } else {
      EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    }
    document->RemoveChart(chart);
  }
  // Neither the cancelled export nor the refused Polish write may leave a file behind, not even an
  // empty one.
  EXPECT_FALSE(exists("map.qnm"));
  EXPECT_FALSE(exists("roads.mp"));
}

TEST_F(ChartSavingTest, NobodyToAskSavesUnderTheOfferedName) {
  // With the presenter removed no file dialog can be shown, and the document takes the name it
  // would have offered.
  ui::setFileDialogPresenter({});
  _chart_* bound = addChart("bound.dcf", kChFormatOwn);
  _chart_* loose = addChart("loose.osm");
  EXPECT_EQ(document->SaveDatasetAs(bound, m_folder.file("elsewhere.dcf")), 1);
  EXPECT_TRUE(exists("elsewhere.dcf"));
  // An empty name leaves the choice to the document, which adds ".dcf" to the chart's own name:
  // "loose.osm" becomes "loose.osm.dcf".
  EXPECT_EQ(document->SaveDatasetAs(loose, ""), 1);
  EXPECT_TRUE(exists("loose.osm.dcf"));
  EXPECT_EQ(document->SaveDatasetAs(loose, m_folder.file("given.dcf")), 1) << "a given name is offered and taken";
  EXPECT_TRUE(exists("given.dcf"));
}

TEST_F(ChartSavingTest, TheCloseQuestionOffersChangedChartsAndCancelKeepsTheWindow) {
  _chart_* first = addChart("first.dcf", kChFormatOwn);
  _chart_* second = addChart("second.dcf", kChFormatOwn);
  // Only the second chart carries changes of its own; the first can be offered only through the
  // document's modified flag.
  first->featureTable->changeCounter = 0;
  second->featureTable->changeCounter = 3;
  document->SetActiveChart(first);
  document->SetModifiedFlag(false);

  struct Case {
    const char* name;
    bool modified;
    std::vector<int> answers;
    int result;
    std::vector<std::string> offered;
    bool secondSaved;
  };
  const std::string q1 = "Save changes to " + m_folder.file("first.dcf") + "?";
  const std::string q2 = "Save changes to " + m_folder.file("second.dcf") + "?";
  // The order of the rows matters, because they share the same charts and files. The Yes row
  // writes second.dcf, while the rows before it expect that file to be absent, so it has to stay
  // last.
  const Case cases[] = {
      {"an unchanged active chart of an unmodified document is not offered", false, {ui::kIdNo}, 1, {q2}, false},
      {"the active chart of a modified document is offered first", true, {ui::kIdNo, ui::kIdNo}, 1, {q1, q2}, false},
      {"Cancel keeps the window", true, {ui::kIdCancel}, 0, {q1}, false},
      {"Yes saves and goes on", false, {ui::kIdYes}, 1, {q2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_boxes.clear();
    m_answers.assign(c.answers.begin(), c.answers.end());
    // Set again for each row, as a row must not depend on what the one before left behind.
    document->SetModifiedFlag(c.modified);
    EXPECT_EQ(document->SaveModified(), c.result);
    // Comparing the whole list checks the order too, and in the Cancel row it shows that the
    // second chart is no longer asked about.
    EXPECT_EQ(m_boxes, c.offered);
    EXPECT_EQ(fs::exists(m_folder.file("second.dcf")), c.secondSaved);
  }
}

TEST_F(ChartSavingTest, TheEditChartIsOfferedOnlyAsTheActiveChartOfAModifiedDocument) {
  _chart_* scratch = app_test::makeCityPlanChart(kEditChartName);
  ASSERT_NE(scratch, nullptr);
  ASSERT_EQ(document->AddChart(scratch, nullptr), 1);
  _chart_* other = addChart("other.dcf", kChFormatOwn);
  other->featureTable->changeCounter = 0;
  // The edit chart has changes of its own, so if it is not offered, that cannot be because it is
  // unchanged.
  scratch->featureTable->changeCounter = 5;
  // The question names the file that Yes writes.
  const std::string question = std::string("Save changes to ") + kEditChartName + ".dcf?";

  document->SetActiveChart(other);
  document->SetModifiedFlag(true);
  m_answers = {ui::kIdNo};
  EXPECT_EQ(document->SaveModified(), 1);
  // This check has to come before the positive one: the boxes are not cleared in between, so the
  // question would be found afterwards.
  EXPECT_FALSE(asked(question));

  document->SetActiveChart(scratch);
  m_answers = {ui::kIdNo};
  // The modified flag is not set again here, so the test also relies on the earlier No leaving it
  // set.
  EXPECT_EQ(document->SaveModified(), 1);
  EXPECT_TRUE(asked(question));
}

TEST_F(ChartSavingTest, CloseActiveChartAsksWhenModifiedAndRemovesTheChart) {
  _chart_* chart = addChart("c.dcf", kChFormatOwn);
  document->SetActiveChart(chart);
  document->SetModifiedFlag(true);
  m_answers = {ui::kIdCancel};
  document->OnCloseActiveChart();
  EXPECT_TRUE(document->HasChart(chart));
  m_answers = {ui::kIdNo};
  // The cancelled attempt left the document modified, so closing asks a second time; No then drops
  // the changes and removes the chart. That makes the two boxes counted below.
  document->OnCloseActiveChart();
  EXPECT_FALSE(document->HasChart(chart));
  EXPECT_EQ(m_boxes.size(), 2u);
}

TEST_F(ChartSavingTest, SaveAllSavesOnlyChangedPaperCharts) {
  std::vector<_chart_*> papers;
  for (const char* name : {"changed.pc.dcf", "moved.pc.dcf", "same.pc.dcf"}) {
    _chart_* paper = app_test::makeWorkChart(m_folder.file(name));
    ASSERT_NE(paper, nullptr);
    ASSERT_EQ(document->AddChart(paper, nullptr), 1);
    // Replaces just the format bits, so the charts count as bound to their DCF files and can be
    // saved without a dialog.
    paper->featureTable->flags = (paper->featureTable->flags & ~kChFormatTypeMask) | kChFormatOwn;
    paper->featureTable->changeCounter = 0;
    if (paper->topology.tables) paper->topology.tables->modifications = 0;
    papers.push_back(paper);
  }
  // Each kind of change is tried alone: the first chart has only a changed feature count, the
  // second only a changed topology, and the third neither. Either one must be enough to save.
  papers[0]->featureTable->changeCounter = 2;
  ASSERT_NE(papers[1]->topology.tables, nullptr);
  papers[1]->topology.tables->modifications = 1;
  _chart_* city = addChart("city.dcf", kChFormatOwn);
  // The highest change count of all, so it can only be skipped for its kind of chart and not for
  // lack of changes.
  city->featureTable->changeCounter = 9;

  document->OnSaveAll();
  EXPECT_TRUE(exists("changed.pc.dcf"));
  EXPECT_TRUE(exists("moved.pc.dcf"));
  EXPECT_FALSE(exists("same.pc.dcf"));
  EXPECT_FALSE(exists("city.dcf")) << "not a paper chart";
}

TEST_F(ChartSavingTest, SavePCFromAScriptSavesWithBackups) {
  settings().writeInt("Settings", "BackupSaveNum", 2);
  ASSERT_EQ(document->OnNewDocument(), 1);
  _chart_* chart = addChart("script.dcf", kChFormatOwn);
  write("script.dcf", "before");
  // A script names a chart by its integer handle rather than by pointer, followed by the path to
  // write.
  const kwxVariant args[] = {script_test::num(static_cast<std::int32_t>(DatasetHandleOf(chart))),
                             script_test::ansiText(m_folder.file("script.dcf"))};
  EXPECT_EQ(script_test::outcomeOf(document->ScriptHost(), "SavePC*2", args), "int 1");
  // The script command has to go through the same backup step as the save commands, so the old
  // text moves to number 1 and is not lost.
  EXPECT_EQ(text("script.~01~.dcf"), "before");
  EXPECT_NE(text("script.dcf"), "before");
}

// The read-only mark lives in the chart's dataset parameters, which its
// file stores: a chart marked so cannot be saved by its commands, saving it
// anyway writes a file without the mark, and a new name makes it writable.
TEST_F(ChartSavingTest, AChartMarkedReadOnlyIsKeptFromItsSaveCommandsAndItsFileIsWrittenWritable) {
  _chart_* chart = addChart("locked.dcf", kChFormatOwn);
  document->SetActiveChart(chart);
  EXPECT_TRUE(document->CanSaveChart(chart));
  ASSERT_TRUE(document->SetChartWritable(chart, false));
  ASSERT_NE(chart->featureTable->datasetParams, nullptr) << "the mark needs the record";
  // The mark reads -1 when set and 0 when not, so it should be compared with these values and not
  // tested for being positive.
  EXPECT_EQ(chart::model::readOnlyMark(*chart->featureTable->datasetParams), -1);
  EXPECT_FALSE(document->CanSaveChart(chart));
  EXPECT_TRUE(document->IsActiveChartReadOnly());
  EXPECT_FALSE(document->CanRepairActiveChart()) << "Save As, Print and the repairs are greyed";

  // Saved all the same (as Save All or a script may): the file reads back
  // writable, the chart stays read-only.
  addFeature(chart);
  ASSERT_EQ(document->SaveChart(chart), 1);
  // The copy has to be a separate chart read from disk, which the leading asterisk asks for. Were
  // the open chart handed back instead, the mark below would read -1 rather than 0.
  _chart_* copy = Load_OpenChartFile(("*" + m_folder.file("locked.dcf")).c_str());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->featureTable->datasetParams, nullptr);
  EXPECT_EQ(chart::model::readOnlyMark(*copy->featureTable->datasetParams), 0);
  Load_CloseChart(copy);
  EXPECT_FALSE(document->CanSaveChart(chart));

  // Saved under a name of its own, the chart may be changed again.
  answerFileDialog({m_folder.file("mine.dcf")});
  ASSERT_EQ(document->SaveChartAs(chart, nullptr), 1);
  // Saving under a new name clears the mark on the open chart itself, unlike the plain save above,
  // which left it read-only.
  EXPECT_TRUE(document->CanSaveChart(chart));
  EXPECT_FALSE(document->IsActiveChartReadOnly());

  // Only charts the workbench edits carry the mark: without "EditAll" a
  // chart that is no paper chart can neither be saved nor marked.
  document->Settings().editAll = false;
  EXPECT_FALSE(document->SetChartWritable(chart, false));
  EXPECT_FALSE(document->CanSaveChart(chart));
  // The mark is still 0 after the refused call, so the chart is now kept from saving by the
  // setting alone; CanSaveChart depends on both.
  EXPECT_EQ(chart::model::readOnlyMark(*chart->featureTable->datasetParams), 0);
}

// A file that arrives with the mark opens read-only.
TEST_F(ChartSavingTest, AFileCarryingTheReadOnlyMarkOpensReadOnly) {
  _chart_* chart = app_test::makeCityPlanChart(m_folder.file("given.dcf"));
  ASSERT_NE(chart, nullptr);
  chart->featureTable->datasetParams = chart::model::newDatasetParams();
  chart::model::setReadOnlyMark(*chart->featureTable->datasetParams, chart::model::kReadOnlyMark);
  // Written with the library call and not through the document, whose save would store the file
  // without the mark.
  ASSERT_EQ(Load_SaveChartDcf(chart, m_folder.file("given.dcf").c_str()), 0);
  // The chart must be closed so that the document reads the mark from the file and does not meet a
  // chart already open under this name.
  Load_CloseChart(chart);

  _chart_* opened = document->OpenChartFile(m_folder.file("given.dcf"));
  ASSERT_NE(opened, nullptr);
  document->SetActiveChart(opened);
  EXPECT_FALSE(document->CanSaveChart(opened));
  EXPECT_TRUE(document->IsActiveChartReadOnly());
}

// The graphic library attached to a paper chart is named in its dataset
// parameters and written with it: opened again, the chart takes that library
// rather than the document's.
TEST_F(ChartSavingTest, APaperChartBringsItsGraphicLibraryBackFromItsFile) {
  const std::string path = m_folder.file("plan.pc.dcf");
  _chart_* paper = app_test::makeWorkChart(path);
  ASSERT_NE(paper, nullptr);
  // The record has to be in place before the chart is added, since attaching the library writes
  // the library's name into it.
  paper->featureTable->datasetParams = chart::model::newDatasetParams();
  ASSERT_EQ(document->AddChart(paper, nullptr), 1);
  ASSERT_NE(document->AttachedGraphicLibrary(paper), "") << "the document's library";
  EXPECT_STREQ(chart::model::graphicLibraryName(*paper->featureTable->datasetParams), "GraphLibCity.shm")
      << "by its file name, without the folder";
  paper->featureTable->flags = (paper->featureTable->flags & ~kChFormatTypeMask) | kChFormatOwn;
  ASSERT_EQ(document->SaveChart(paper), 1);
  // Removed so that opening the same path below loads the chart from its file.
  document->RemoveChart(paper);

  // The document's own library is now one that does not exist.
  settings().writeString("Scripts", "GraphLibName", "Missing");
  ASSERT_EQ(document->OnNewDocument(), 1);
  _chart_* opened = document->OpenChartFile(path);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(document->AttachedGraphicLibrary(opened), "GraphLibCity.shm");
  EXPECT_NE(GetChartOutputObject(opened), nullptr) << "drawn with it";
}

}  // namespace
}  // namespace app
