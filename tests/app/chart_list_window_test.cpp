// The chart lists in the workbench: the docked "Chart List" and "Visual
// Table List" panes over the window's document, and the chart list dialog
// a script opens.

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "app/frame_ids.h"
#include "app/torvane_tree.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_types.h"
#include "convert/work_chart.h"
#include "platform/ui/file_dialog.h"
#include "support/dictionary/dict_handle.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"
#include "workspace/resource.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/ctx_found_list_dlg.h"
#include "workspace/widgets/splash_window.h"
#include "workspace/widgets/view_docking_bar.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Each test starts with a running session and a window of fixed size. Message boxes take their
// answers from the front of the answers list, and a box that finds it empty gets its default
// button.
class ChartListWindowTest : public app_test::WindowSessionTest {
 protected:
  // The session's presenter captures this and reads answers only when a box comes up, so a test
  // may queue answers at any time before the command that asks.
  void SetUp() override {
    WindowSessionTest::SetUp();
    StartSession([this](const ui::MessageBoxRequest& request) {
      if (answers.empty()) return ui::defaultAnswer(request.style);
      const int answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    });
    window().resize(1000, 700);
    // Lets pending layout work finish before a test looks at the panes.
    QApplication::processEvents();
  }
  // Registers the chart under a path in the test folder and adds it to the document. The format
  // bits are cleared before 10 is set, so no earlier format value is left mixed in.
  _chart_* addChart(const std::string& name) {
    _chart_* chart = app_test::makeCityPlanChart(m_folder.file(name));
    chart->featureTable->flags = (chart->featureTable->flags & ~kChFormatTypeMask) | 10;
    EXPECT_EQ(document().AddChart(chart, nullptr), 1);
    return chart;
  }
  // Wraps the body in a main function, writes it over the script of any earlier call and runs it.
  // The script's result is cut to a whole number, and a failed run shows the script host's
  // message.
  int runScript(const std::string& body) {
    const std::string path = m_folder.file("lists.d");
    std::ofstream(path) << "global main() { " << body << " }\n";
    kwxVariant result;
    EXPECT_EQ(document().RunScriptFile(path, &result, "main"), 1) << document().ScriptHost().Message();
    return static_cast<int>(result.ToDouble());
  }
  // Button identifiers for coming message boxes, used up from the front.
  std::vector<int> answers;
};

TEST_F(ChartListWindowTest, ThePanesAreDockedAndFollowTheDocument) {
  CChartListView* charts = m_session->ChartListView();
  CVisualTableView* tables = m_session->VisualTableView();
  ASSERT_NE(charts, nullptr);
  ASSERT_NE(tables, nullptr);
  // Each list is the view of its pane's docking bar.
  auto* chartBar = dynamic_cast<CViewDockingControlBar*>(window().Pane(ids::kChartListPane));
  auto* tableBar = dynamic_cast<CViewDockingControlBar*>(window().Pane(ids::kVisualTableListPane));
  ASSERT_NE(chartBar, nullptr);
  ASSERT_NE(tableBar, nullptr);
  EXPECT_EQ(chartBar->View(), charts);
  EXPECT_EQ(tableBar->View(), tables);
  EXPECT_EQ(charts->GetDocument(), &document());
  EXPECT_EQ(tables->GetDocument(), &document());
  EXPECT_EQ(charts->rowCount(), 0);

  _chart_* first = addChart("first.dcf");
  _chart_* second = addChart("second.dcf");
  ASSERT_EQ(charts->rowCount(), 2);
  // With two charts the one added first is in the lower row, row 1.
  EXPECT_EQ(charts->ChartOfRow(1), first);  // the higher priority last
  // "Set Active" makes the chart the document's active chart; the row shows it.
  charts->setCurrentCell(charts->FindChartRow(second), 1);
  // The command acts on the current row, so the cell has to be chosen first.
  charts->OnCommand(kCmdSetActive);
  EXPECT_EQ(document().GetActiveChart(), second);
  EXPECT_GE(charts->RowImage(charts->FindChartRow(second)), 5);
  EXPECT_NE(charts->item(charts->FindChartRow(second), 9)->text().toStdString().find("Active; "), std::string::npos);

  // A drop in the main document moves the chart in its context and tells the views.
  charts->DropChart(first, second);
  // The drop swaps the two: first was in row 1 and is now in row 0, with a lower priority than
  // second.
  EXPECT_EQ(charts->ChartOfRow(0), first);
  EXPECT_LT(document().GetChartPriority(first), document().GetChartPriority(second));

  // A visual table of the document is listed; closing it without its changes answers No.
  _chart_* table = app_test::makeCityPlanChart(m_folder.file("rules.dcf"));
  document().AddVisualTable(table);
  // The pane rereads the document's tables on this hint, so the row count is checked only after
  // it.
  document().UpdateAllViews(nullptr, kHintChartListChanged, nullptr);
  ASSERT_EQ(tables->rowCount(), 1);
  tables->setCurrentCell(0, 1);
  // Queued before the command, because the question is asked and answered inside OnCommand.
  answers = {ui::kIdNo};
  tables->OnCommand(kCmdCloseChart);
  // The table has to leave both the document and the pane, here without a further UpdateAllViews
  // from the test.
  EXPECT_TRUE(document().VisualTables().empty());
  EXPECT_EQ(tables->rowCount(), 0);
  EXPECT_EQ(asked.back(), "Save changes to " + m_folder.file("rules.dcf") + "?");
}

// A chart opened from a folder of this system: the docked list names it by
// its file and shows where it lies in the "Path" column.
TEST_F(ChartListWindowTest, TheChartAndPathColumnsSplitTheChartsPath) {
  addChart("harbour.dcf");
  CChartListView* charts = m_session->ChartListView();
  ASSERT_EQ(charts->rowCount(), 1);
  // Finds the column by its heading, so the test does not depend on the column order. An unknown
  // heading records a failure and gives an empty text, which then fails the comparison as well.
  const auto text = [charts](const char* heading) {
    for (int column = 0; column < charts->columnCount(); ++column)
      if (charts->horizontalHeaderItem(column)->text() == heading) return charts->item(0, column)->text().toStdString();
    ADD_FAILURE() << "no column " << heading;
    return std::string();
  };
  EXPECT_EQ(text("Chart"), "harbour.dcf");
  // The folder is shown with its closing slash, so Path and Chart joined give the full path again.
  EXPECT_EQ(text("Path"), m_folder.path().string() + "/");
}

// The chart list in its bar as a user meets it: raised, its selected row
// drawn highlighted inside the pane, and Escape handing the focus back to
// the map.
TEST_F(ChartListWindowTest, TheDockedChartListShowsItsSelectionAndEscapeReturnsToTheMap) {
  addChart("first.dcf");
  _chart_* second = addChart("second.dcf");
  window().show();
  window().activateWindow();
  // Keyboard focus and the active highlight colour both need an active window, so the test stops
  // here without one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  QDockWidget* pane = window().Pane(ids::kChartListPane);
  pane->raise();
  CChartListView* charts = m_session->ChartListView();
  charts->setCurrentCell(charts->FindChartRow(second), 1);
  charts->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(charts->isVisible());

  // A format without alpha gives opaque pixels, which can be compared directly with the palette's
  // colour.
  const QImage shot = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QColor highlight = charts->palette().color(QPalette::Active, QPalette::Highlight);
  // The selected row's band across the list, in the pane's pixels.
  const QRect cell = charts->visualItemRect(charts->item(charts->FindChartRow(second), 2));
  // The cell's rectangle is in viewport coordinates, while the picture is of the whole pane, so
  // the corner is mapped before the two are compared.
  const QPoint rowTop = charts->viewport()->mapTo(pane, cell.topLeft());
  const QRect list(charts->mapTo(pane, QPoint(0, 0)), charts->size());
  // If part of the list lay outside the picture, the pixel counts below would say nothing about
  // it.
  ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(list));
  int inRow = 0;
  int outside = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      if (shot.pixelColor(x, y) != highlight) continue;
      // The band takes the row's height but the list's full width, so highlighted cells in other
      // columns count as inside it.
      const bool rowBand = list.contains(x, y) && y >= rowTop.y() && y < rowTop.y() + cell.height();
      (rowBand ? inRow : outside) += 1;
    }
  // Text and lines in the row have other colours, so half the area of one cell is enough: for a
  // cell of 100 by 20, more than 1000 pixels.
  EXPECT_GT(inRow, cell.width() * cell.height() / 2) << "the selected row is drawn in the pane";
  EXPECT_EQ(outside, 0);

  QTest::keyClick(charts, Qt::Key_Escape);
  EXPECT_TRUE(m_session->MapView()->hasFocus());

  // The list's context menu in its pane: Alt closes it.
  bool shown = false, closedByAlt = false;
  // Queued before the event is sent, since the open menu holds up sendEvent until it closes; the
  // timer fires meanwhile. Without a menu, shown stays false and the check below fails.
  QTimer::singleShot(0, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    shown = true;
    QTest::keyClick(popup, Qt::Key_Alt);
    closedByAlt = !popup->isVisible();
    if (popup->isVisible()) popup->close();  // the test goes on either way
  });
  // A context menu event with the keyboard as its reason needs no mouse press; it carries the same
  // point in list and in screen coordinates.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), charts->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(charts, &menuKey);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(closedByAlt);
}

// The workbench's window started by each test itself.
class WorkbenchWindowTest : public app_test::WindowSessionTest {};

// The workbench switches splash windows off as it starts: with a splash
// time set, its window comes up without one.
TEST_F(WorkbenchWindowTest, TheWindowComesUpWithoutASplash) {
  settings().writeInt("Settings", "SplashTime", 2000);
  // Switched on first, so that a missing splash shows that starting the session switched it off.
  CSplashWnd::EnableSplashScreen(true);
  QElapsedTimer clock;
  clock.start();
  StartSession([](const ui::MessageBoxRequest& request) { return ui::defaultAnswer(request.style); });
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  // The bound equals the splash time set above, so a start that waited for the whole splash would
  // fail.
  EXPECT_LT(clock.elapsed(), 2000) << "nothing waited for a splash";
  // The switch belongs to the class and outlasts this window, so it is set back on for later
  // tests.
  CSplashWnd::EnableSplashScreen(true);
}

// "Set Graphic Library..." reaches the "Active Chart Tree": the active
// chart's description ends with the library's name, without folder or ending.
TEST_F(WorkbenchWindowTest, TheActiveChartTreeNamesTheChosenGraphicLibrary) {
  StartSession([](const ui::MessageBoxRequest& request) { return ui::defaultAnswer(request.style); });
  _chart_* chart = newPaperChart("library.pc.dcf");
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(document().AddChart(chart, nullptr), 1);
  // The command works on the active chart, so this comes before the menu item is checked and
  // triggered.
  document().SetActiveChart(chart);
  const std::string library = (kwtest::binaryDir() / "bin" / "GraphLibCity.shm").string();
  ui::setFileDialogPresenter(
      [&library](const ui::FileDialogRequest&) { return ui::FileDialogAnswer{ui::kFileDialogOk, {library}, 1}; });
  // Brings the menu items up to date with the new active chart before their enabled state is read.
  window().UpdateCommandUi();
  ASSERT_TRUE(menuItem(ids::kCmdSetGraphicLibrary)->isEnabled());
  menuItem(ids::kCmdSetGraphicLibrary)->trigger();
  // The presenter holds a reference to the local library text, so it is removed before that text
  // goes.
  ui::setFileDialogPresenter({});
  ASSERT_EQ(document().AttachedGraphicLibrary(chart), library);

  TorvaneTree* tree = m_session->ActiveChartTree();
  ASSERT_NE(tree, nullptr);
  const QModelIndex description = tree->FindItemByData(ctx_tree::Data(ctx_tree::kDescription, 0), {});
  ASSERT_TRUE(description.isValid());
  // The item is expanded before its rows are counted.
  ASSERT_EQ(tree->ExpandItem(description), 1);
  const int lines = tree->Model().rowCount(description);
  ASSERT_GT(lines, 0);
  // The library's line is the last one, so its row is the count less one; GraphLibCity.shm appears
  // there as GraphLibCity.
  EXPECT_EQ(QString::fromStdU16String(tree->ItemText(tree->Model().index(lines - 1, 0, description))).toStdString(),
            "Graphic Library: GraphLibCity");
}

TEST_F(ChartListWindowTest, ANewVisualTableIsListedWithItsTargetDictionary) {
  _chart_* plan = addChart("plan.dcf");
  // Both loading marks are taken off, in the feature table and in the topology, before the chart
  // becomes active and a visual table is made for it.
  plan->featureTable->flags &= ~kConvLoadingTableMark;
  plan->topology.flags &= ~kConvLoadingTopologyMark;
  document().SetActiveChart(plan);
  _chart_* table = document().CreateVisualTable();
  ASSERT_NE(table, nullptr);
  document().UpdateAllViews(nullptr, kHintChartListChanged, nullptr);
  CVisualTableView* tables = m_session->VisualTableView();
  ASSERT_EQ(tables->rowCount(), 1);
  std::string file;
  // Gives the dictionary's identifier and fills in its file name, which serves below when no title
  // can be had.
  const std::int32_t identifier = document().GetVisualTableDictionary(table, &file);
  ASSERT_NE(identifier, 0);
  const DictHandle* target = ch_DictionaryById(identifier);
  // The title is expected only when the dictionary is found and has one; otherwise the file name
  // stands in.
  const std::string expected = target && Dict_GetTitle(target) ? Dict_GetTitle(target) : file;
  EXPECT_EQ(tables->item(0, 2)->text().toStdString(), expected);
  // Without this, an empty cell would match an empty expected text and the test would prove
  // nothing.
  EXPECT_FALSE(expected.empty());
  EXPECT_GE(tables->RowImage(0), 17);
}

TEST_F(ChartListWindowTest, AScriptOpensTheChartListDialogOverTheDocument) {
  addChart("one.dcf");
  addChart("two.dcf");
  bool shown = false;
  // The script does not return while the modal dialog is open, so the timer is queued first; it
  // fires inside the dialog's own loop, checks it and closes it.
  QTimer::singleShot(0, [&shown] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = true;
    EXPECT_EQ(dialog->objectName(), "1629");
    EXPECT_EQ(dialog->windowTitle(), "Chart List");
    auto* list = dialog->findChild<QTableWidget*>("1630");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_NE(dialog->findChild<QPushButton*>("1635"), nullptr);
    // Closing the dialog lets the script go on; its function then gives 0, which runScript
    // returns.
    dialog->reject();
  });
  EXPECT_EQ(runScript("return ChartListDlg();"), 0);
  // Catches the case where no dialog came up, in which the result 0 alone would look right.
  EXPECT_TRUE(shown);
}

TEST_F(ChartListWindowTest, AScriptOpensTheFoundListDialogAtItsPointInRadians) {
  addChart("one.dcf");
  bool shown = false;
  QTimer::singleShot(0, [&shown] {
    auto* dialog = dynamic_cast<CtxFoundListDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = true;
    EXPECT_EQ(dialog->objectName(), "1637");
    // The script gives degrees and the dialog keeps radians: 47.05 degrees times pi/180 is about
    // 0.82118, and 9.55 degrees about 0.16668. The tolerance leaves room for rounding only.
    EXPECT_NEAR(dialog->FoundList()->SearchPoint().lat, 47.05 * 0.017453292519943295, 1e-12);
    EXPECT_NEAR(dialog->FoundList()->SearchPoint().lon, 9.55 * 0.017453292519943295, 1e-12);
    dialog->reject();
  });
  EXPECT_EQ(runScript("return FoundListDlg(47.05, 9.55);"), 0);
  EXPECT_TRUE(shown);
}

using UnattendedChartListTest = app_test::AppTest;

// Uses the plain application fixture, so the document has no workbench window. Both script
// functions must then return at once, as no timer is there to close a dialog.
TEST_F(UnattendedChartListTest, ScriptsGetZeroAndNoDialog) {
  TorvaneDoc document;
  // Console text is taken and dropped, so the script run prints nothing through it.
  document.SetConsole([](const std::string&) {});
  ASSERT_EQ(document.OnNewDocument(), 1);
  const std::string path = m_folder.file("unattended.d");
  std::ofstream(path) << "global main() { return ChartListDlg() + FoundListDlg(47.05, 9.55); }\n";
  kwxVariant result;
  ASSERT_EQ(document.RunScriptFile(path, &result, "main"), 1) << document.ScriptHost().Message();
  // One script covers both functions: the sum is 0 when each of them gives 0.
  EXPECT_EQ(result.ToDouble(), 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace app
