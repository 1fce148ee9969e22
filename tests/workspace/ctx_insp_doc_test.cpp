// The inspection document on the NOAA cell US5WA22M: opening holds the
// update files pending (in number order, up to the first missing one),
// stepping through them record by record, update by update and all at once
// leaves the cell as the four updates make it, and the message lists reach
// the message view.

#include <gtest/gtest.h>

#include <algorithm>

#include "chart/model/element_users.h"
#include "chart/updates/update_files.h"
#include "tests/workspace/inspection_fixture.h"
#include "workspace/resource.h"

namespace {

using inspection_test::InspectionTest;

class InspectionDocument : public InspectionTest {
 protected:
  int updateItems() { return updates.Model().rowCount(updates.FindUpdateRecordItem(-1, -1)); }
  bool logHas(const std::string& text) {
    const auto& log = document.GetDatasetLoaderList()->messages;
    return std::any_of(log.begin(), log.end(), [&](const CtxResultMessager& m) { return m.text == text; });
  }
};

TEST_F(InspectionDocument, OpeningHoldsEveryUpdateFilePendingWithoutApplyingIt) {
  EXPECT_FALSE(enabled(kCmdStepUpdate));
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2, 3, 4})), 1);
  _chart_* chart = document.GetActiveChart();
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(document.AreUpdatesPending());
  EXPECT_EQ(ch_UpdateCount(chart), 4);
  EXPECT_EQ(document.GetChartCounter(), 1);
  EXPECT_EQ(document.GetChartPriority(chart), 1);
  // Nothing applied yet: the cell has the base cell's features.
  EXPECT_EQ(inspection_test::classCountsOf(chart->featureTable), noaa_test::classCounts("feature_counts.txt"));
  for (int command : {kCmdStepUpdate, kCmdApplyUpdate, kCmdApplyAllUpdates}) EXPECT_TRUE(enabled(command)) << command;
  // The update loader reported through the tool library's message slot into
  // the loader list, which the message view was given.
  const auto& loader = document.GetDatasetLoaderList()->messages;
  ASSERT_FALSE(loader.empty());
  EXPECT_TRUE(std::any_of(loader.begin(), loader.end(), [](const CtxResultMessager& m) {
    return m.text.find("Loading update number 1") != std::string::npos;
  }));
  ASSERT_EQ(text.lines.size(), loader.size());
  EXPECT_EQ(text.lines.front().text, loader.front().text);
  EXPECT_EQ(text.clears, 1);
  EXPECT_EQ(updateItems(), 4);
  EXPECT_EQ(document.GetNameStyle(), kNameStyleEdition3);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(InspectionDocument, UpdateNumbersPastTheFirstMissingFileAreNeverRead) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2, 4})), 1);
  EXPECT_EQ(ch_UpdateCount(document.GetActiveChart()), 2);
  EXPECT_EQ(updateItems(), 2);
}

TEST_F(InspectionDocument, ACellWithoutUpdateFilesOpensWithNothingPending) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({})), 1);
  EXPECT_FALSE(document.AreUpdatesPending());
  EXPECT_FALSE(enabled(kCmdApplyAllUpdates));
  EXPECT_FALSE(updates.FindUpdateRecordItem(-1, -1).isValid());
}

TEST_F(InspectionDocument, AFileThatIsNoChartFailsTheOpenWithItsMessage) {
  const std::string path = folder.file("nothing.000");
  EXPECT_EQ(document.OnOpenDocument(path), 0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "Cannot load chart " + path);
  EXPECT_EQ(document.GetActiveChart(), nullptr);
}

TEST_F(InspectionDocument, StepsThenOneUpdateThenAllLeaveTheCellAsTheUpdatesMakeIt) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2, 3, 4})), 1);
  _chart_* chart = document.GetActiveChart();
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(document.OnCommand(kCmdStepUpdate));
  for (int record = 0; record < 3; ++record)
    EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(1, record)), 1) << record;
  EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(1, 3)), 0);
  EXPECT_TRUE(logHas("Start updating procedure"));
  EXPECT_TRUE(document.AreUpdatesPending());

  ASSERT_TRUE(document.OnCommand(kCmdApplyUpdate));
  EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(1, -1)), 1);
  EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(2, -1)), 0);
  EXPECT_TRUE(logHas("Finish updating procedure"));
  EXPECT_TRUE(document.AreUpdatesPending());

  ASSERT_TRUE(document.OnCommand(kCmdApplyAllUpdates));
  for (int number = 1; number <= 4; ++number)
    EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(number, -1)), 1) << number;
  EXPECT_FALSE(document.AreUpdatesPending());
  EXPECT_FALSE(enabled(kCmdStepUpdate));
  EXPECT_EQ(inspection_test::classCountsOf(chart->featureTable), noaa_test::classCounts("applied_counts.txt"));
  // Lines that name an object are logged as links to it.
  const auto& log = document.GetDatasetLoaderList()->messages;
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const CtxResultMessager& m) {
    return !m.text.empty() && m.text.front() == '\x01' && m.kind >= 1 && m.index > 0;
  }));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(InspectionDocument, StepCommandsWithoutAnUpdateTreeDoNothing) {
  updates.SetDocument(nullptr);
  ASSERT_EQ(document.OnOpenDocument(copyCell({1})), 1);
  document.OnCommand(kCmdApplyAllUpdates);
  EXPECT_TRUE(document.AreUpdatesPending());
  EXPECT_EQ(inspection_test::classCountsOf(document.GetActiveChart()->featureTable),
            noaa_test::classCounts("feature_counts.txt"));
}

TEST_F(InspectionDocument, ShowingAListClearsTheViewOnlyWhenAsked) {
  CtxMessageList list;
  CtxReportMessage(&list, 5, "first", 1, 7, 0);
  CtxReportMessage(&list, -3, "second", -1, -1, 0);
  document.ShowMessages(list, false);
  document.ShowMessages(list, false);
  EXPECT_EQ(text.lines.size(), 4u);
  EXPECT_EQ(text.clears, 0);
  ASSERT_TRUE(document.OnCommand(kCmdShowTestOutput));  // the test list is empty
  EXPECT_EQ(text.clears, 1);
  EXPECT_TRUE(text.lines.empty());
}

TEST(ReportMessage, KeepsTheVertexOnlyForVerticesAndIgnoresANullList) {
  CtxReportMessage(nullptr, 1, "lost", 1, 1, 1);  // no list: nothing happens
  struct Case {
    int kind;
    int extra;
    int stored;
  };
  const Case cases[] = {{258, 4, 4}, {2, 4, 0}, {8, 2, 0}, {-1, 9, 0}, {128, 3, 0}, {0, 1, 0}};
  CtxMessageList list;
  for (const Case& c : cases) CtxReportMessage(&list, 1004, "x", c.kind, 11, c.extra);
  ASSERT_EQ(list.messages.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CtxResultMessager& m = list.messages[i];
    EXPECT_EQ(m.extra, cases[i].stored) << cases[i].kind;
    EXPECT_EQ(m.kind, cases[i].kind);
    EXPECT_EQ(m.index, 11);
    EXPECT_EQ(m.code, 1004);
    EXPECT_EQ(m.text, "x");
  }
  const CtxResultMessager fresh;
  EXPECT_EQ(fresh.kind, 0);
  EXPECT_EQ(fresh.index, -1);
}

}  // namespace
