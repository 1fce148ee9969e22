// Set Query in the workbench window on an S-57 cell: the query dialog built
// by mouse and keyboard ("Depth area" with DRVAL1 >= 5; the cell's deepest
// areas begin at 9.1 m), Set fills a queried set with exactly those areas,
// and the set highlighted shows on the map.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "app/torvane_view.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "editor/dialogs/attr_edit.h"
#include "editor/dialogs/filter_dialog.h"
#include "editor/dialogs/query_view.h"
#include "editor/dialogs/value_popups.h"
#include "editor/editor_tree.h"
#include "editor/query/drask_query.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Builds a query with real mouse and key events and compares the rows it finds with rows read
// straight from the feature table. A modal dialog holds up the code that opens it, so each
// dialog's steps are queued with whenModalShows before the action that opens it, and that action
// returns once the steps have closed the dialog. The value list opened from a cell nests the same
// way inside the query dialog. View images taken before the query and after highlighting are then
// compared pixel by pixel.
constexpr int kSetQueryCommand = 32822;

class QueryWindowTest : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    StartSession([](const ui::MessageBoxRequest& request) { return ui::defaultAnswer(request.style); });
    const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on an
    // active chart.
    ASSERT_TRUE(m_session->OpenFile(cell.string()));  // the whole cell in view
    QApplication::processEvents();
  }
  // Runs step on the next modal dialog once it is shown.
  static void whenModalShows(std::function<void(QDialog&)> step) {
    // The zero timer fires as soon as events are processed, normally in the dialog's own loop.
    // Call this right before opening the dialog: processing events in between would run the step
    // with no dialog up. The step is moved into the lambda because this function returns before it
    // runs.
    QTimer::singleShot(0, [step = std::move(step)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      step(*dialog);
    });
  }
  // Moves the open list of a combo down to entry and takes it with Enter.
  static void chooseInOpenList(QComboBox* combo, int entry) {
    ASSERT_TRUE(combo->view()->isVisible()) << "the list opened with the cell";
    // Sends one Down for each entry between the current one and the target: from 0 to 3 that is
    // three keys. It only moves down, so an entry above the current one is not reached.
    for (int i = combo->currentIndex(); i < entry; ++i) QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
  }
  static void closeOpenList(QComboBox* combo) {
    ASSERT_TRUE(combo->view()->isVisible());
    // Escape closes the list without taking another entry, which leaves the keyboard to the cell's
    // editor again.
    QTest::keyClick(combo->view(), Qt::Key_Escape);
  }
  // Depth areas whose DRVAL1 reads 5 or more, found by reading the chart.
  std::set<std::int32_t> deepAreas(DictHandle* dictionary) {
    std::set<std::int32_t> rows;
    ChFeatureTable* table = document().GetActiveChart()->featureTable;
    const int depthArea = Dict_GetItemCode(Dict_FindObjectByAcronym("DEPARE", dictionary), dictionary);
    const std::int16_t drval1 = Dict_AttrItemByCode(
        Dict_GetItemCode(Dict_FindAttrByAcronym("DRVAL1", dictionary), dictionary), dictionary);
    const auto code = static_cast<std::int16_t>(Dict_GetItemCode(drval1, dictionary));
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
      if (ch_GetFeatureCode(record) != depthArea) continue;

      // An area without the attribute gives null and is skipped, so a missing depth is not taken
      // for a number.
      const std::uint8_t* value = ch_GetFeatureAttr(record, code, dictionary, nullptr, nullptr);
      if (!value) continue;
      char text[64] = {};
      // The stored bytes are formatted through the dictionary and parsed back, so this code need
      // not know how the value is stored. Text that is no number parses as 0 and stays out; 5
      // itself counts.
      Dict_FormatValue(text, drval1, dictionary, value, sizeof text);
      if (std::strtod(text, nullptr) >= 5) rows.insert(ch_FeatureRow(table, record));
    }
    return rows;
  }
};

TEST_F(QueryWindowTest, ADepthQueryBuiltInTheDialogFillsASetThatIsHighlightedOnTheMap) {
  DictHandle* dictionary = ch_ChartDictionary(document().GetActiveChart()->featureTable, 0);
  ASSERT_NE(dictionary, nullptr);
  const std::set<std::int32_t> expected = deepAreas(dictionary);
  // With an empty expectation, a query that finds nothing would pass the comparison below.
  ASSERT_FALSE(expected.empty()) << "the cell has deep areas";
  const std::string depthAreaTitle = Dict_GetItemTitle(Dict_FindObjectByAcronym("DEPARE", dictionary), dictionary);
  const int drval1 = Dict_GetItemCode(Dict_FindAttrByAcronym("DRVAL1", dictionary), dictionary);

  // Taken before the query exists, so that later differences can be put down to the highlighting.
  const QImage before = grabView();
  bool built = false;
  whenModalShows([&](QDialog& shown) {
    auto* dialog = dynamic_cast<DraskFilterDlg*>(&shown);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Query");
    shown.activateWindow();
    QApplication::processEvents();
    // Focus and key handling depend on the window being active, so the steps wait for that before
    // sending input.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    TVQuery* sheet = dialog->Sheet();
    DictHandle* queries = dialog->Container()->Dictionary();
    const std::int16_t classes = Dict_AttrItemByCode(editor::kQueryObjectClass, queries);
    int depthArea = -1;
    // The names are read until null marks the end; the index of the match is also the row picked
    // in the list popup later.
    for (int n = 0; Dict_GetValueName(n, classes, queries); ++n)
      if (depthAreaTitle == Dict_GetValueName(n, classes, queries)) depthArea = n;
    ASSERT_GE(depthArea, 0);

    // The first row: the object class, chosen in its list popup.
    QTest::mouseClick(dialog->findChild<QPushButton*>("17342"), Qt::LeftButton);
    ASSERT_EQ(sheet->RowCount(), 1);
    // A new row comes up with its attribute list open. It is closed with its preset entry kept,
    // because Right would otherwise go to the list and not move to the next column.
    closeOpenList(sheet->AttributeCombo());
    QTest::keyClick(sheet->ActiveEditor(), Qt::Key_Right);
    ASSERT_EQ(sheet->CurrentColumn(), 2);
    closeOpenList(qobject_cast<QComboBox*>(sheet->ActiveEditor()));
    QTest::keyClick(sheet->ActiveEditor(), Qt::Key_Right);
    ASSERT_EQ(sheet->CurrentColumn(), 3);
    // Queued before the Return key below, which opens the value list and comes back only after
    // this nested step has dismissed it.
    whenModalShows([depthArea](QDialog& popup) {
      auto* list = dynamic_cast<EdiListDlg*>(&popup);
      ASSERT_NE(list, nullptr);
      list->Sheet()->SetCurrentCell(depthArea, 0);
      QTest::keyClick(list->Sheet(), Qt::Key_Return);
      QTest::keyClick(list->Sheet(), Qt::Key_Escape);
    });
    ASSERT_EQ(QApplication::focusWidget(), sheet) << "a cell without an editor keeps the keys in the sheet";
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(sheet->CellText(0, 3).toStdString(), depthAreaTitle);

    // The second row: DRVAL1 >= 5, by mouse and keys.
    QTest::mouseClick(dialog->findChild<QPushButton*>("17342"), Qt::LeftButton);
    ASSERT_EQ(sheet->RowCount(), 2);
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, sheet->CellRect(1, 1).center());
    ASSERT_EQ(sheet->ActiveEditor(), sheet->AttributeCombo());
    // The entry is found by attribute code rather than by its visible text; the query's second
    // item must carry that code at once, before the dialog is accepted.
    chooseInOpenList(sheet->AttributeCombo(), sheet->AttributeCombo()->findData(drval1));
    EXPECT_EQ(dialog->Query()->items[1].attribute, drval1);
    QTest::keyClick(sheet->ActiveEditor(), Qt::Key_Right);
    chooseInOpenList(qobject_cast<QComboBox*>(sheet->ActiveEditor()), 3);
    EXPECT_EQ(sheet->CellText(1, 2), ">=");
    QTest::keyClick(sheet->ActiveEditor(), Qt::Key_Right);
    ASSERT_EQ(sheet->ActiveEditor(), sheet->ValueEdit());
    // No key confirms the 5, so the clicks that follow must carry it from the open editor into the
    // query.
    QTest::keyClicks(sheet->ValueEdit(), "5");

    QTest::mouseClick(dialog->findChild<QRadioButton*>("29012"), Qt::LeftButton);
    const QImage drawn = shown.grab().toImage();
    drawn.save(QString::fromStdString((kwtest::binaryDir() / "query_dialog.png").string()));
    // Set only after the steps above. A failed ASSERT leaves just the lambda, so this flag is how
    // the outer test learns that the dialog was completed.
    built = true;
    QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  window().UpdateCommandUi();
  QAction* setQuery = menuItem(kSetQueryCommand);
  ASSERT_NE(setQuery, nullptr);
  ASSERT_TRUE(setQuery->isEnabled());
  // Runs the whole dialog, queued steps included, before it returns; the locals captured by
  // reference are therefore still alive.
  setQuery->trigger();
  ASSERT_TRUE(built);

  const std::vector<std::int32_t> queried = document().QueriedRows(0);
  EXPECT_TRUE(document().QueriedSet(0).inUse);
  // Turning the result into a set ignores its order and any repeats; only which rows were found is
  // compared.
  EXPECT_EQ(std::set<std::int32_t>(queried.begin(), queried.end()), expected);

  // The set's group in the editor tree highlights its objects in the view.
  DraskEditorTree* tree = document().GetEditorTree();
  ASSERT_NE(tree, nullptr);
  // The group is selected first because the highlight command carries no set number of its own.
  tree->SelectItem(tree->FindQueriedGroup(0));
  ASSERT_TRUE(tree->OnCommand(kCmdTreeHighlightQueried));
  const QImage after = grabView();
  after.save(QString::fromStdString((kwtest::binaryDir() / "query_highlighted.png").string()));
  int changed = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
  EXPECT_GT(changed, 100) << "the deep areas are drawn highlighted";
}

}  // namespace
}  // namespace app
