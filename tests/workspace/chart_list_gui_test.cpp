// The chart list dialog and the "Chart List" and "Visual Table List" panes
// over a workbench document, driven and looked at as widgets.

#include <gtest/gtest.h>

#include "chart/model/detail/element_rows.h"
#include "tests/common/test_paths.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "appcore/shell/settings_store.h"
#include "tests/workspace/chart_list_fixture.h"
#include "workspace/chart_list_texts.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/ctx_chart_list.h"

namespace workspace_test {
namespace {

// A cell without an item gives an empty text, so the result has one entry per row and can be
// compared with a full list.
std::vector<std::string> ColumnTexts(const QTableWidget& list, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.rowCount(); ++row)
    texts.push_back(list.item(row, column) ? list.item(row, column)->text().toStdString() : "");
  return texts;
}

std::vector<std::string> Headings(const QTableWidget& list) {
  std::vector<std::string> headings;
  for (int column = 0; column < list.columnCount(); ++column)
    headings.push_back(list.horizontalHeaderItem(column)->text().toStdString());
  return headings;
}

// Separators stay in the result as 0, so a comparison checks the grouping of the menu as well as
// its commands.
std::vector<int> Commands(const std::vector<CtxMenuItem>& items) {
  std::vector<int> commands;
  for (const CtxMenuItem& item : items) commands.push_back(item.command);
  return commands;
}

// The pointer refers into the vector passed in. Used on a temporary menu it is valid only until
// the end of that full expression, so it must not be stored then.
const CtxMenuItem* Item(const std::vector<CtxMenuItem>& items, int command) {
  for (const CtxMenuItem& item : items)
    if (item.command == command) return &item;
  return nullptr;
}

// Pixels of the colour inside the rectangle.
int CountColour(const QImage& image, const QRect& rect, QRgb colour) {
  // Positions outside the picture are skipped, and the mask drops the alpha byte so that only red,
  // green and blue are compared.
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.rect().contains(x, y) && (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++count;
  return count;
}

// Pixels that differ from the rectangle's most frequent colour (its background).
int CountInk(const QImage& image, const QRect& rect) {
  // With 90 white and 10 black pixels the result is 10, and an evenly filled rectangle gives 0.
  // Positions are read without a bounds test, so the rectangle must lie inside the picture.
  std::map<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
  int most = 0;
  int total = 0;
  for (const auto& [colour, count] : counts) {
    most = std::max(most, count);
    total += count;
  }
  return total - most;
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  // Qt expects a move event to name no button as its cause; the buttons held during the move
  // travel in the separate set.
  QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, Qt::NoModifier);
  // sendEvent delivers at once and bypasses the event queue, so the caller can check the outcome
  // on the next line.
  QApplication::sendEvent(target, &event);
}

// Drags the row's middle to the other row's middle.
void DragRow(QTableWidget& list, int from, int to) {
  // Item views take mouse input on their viewport, and visualRect answers in the viewport's
  // coordinates, so both belong together here.
  QWidget* viewport = list.viewport();
  const QPoint start = list.visualRect(list.model()->index(from, 1)).center();
  const QPoint end = list.visualRect(list.model()->index(to, 1)).center();
  SendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
  // This step alone exceeds the start distance, so a drag begins even when both rows are the same
  // and the next move has no distance to cover.
  SendMouse(viewport, QEvent::MouseMove, start + QPoint(0, QApplication::startDragDistance() + 1), Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseMove, end, Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseButtonRelease, end, Qt::NoButton);
}

// Gives a test its own settings file in a temporary folder and list settings at their defaults.
// Both are undone at the end, so widths or window places stored by one test cannot reach the next.
class SettingsScope {
 public:
  SettingsScope() {
    m_previous = appcore::SetAppSettings(appcore::SettingsStore::openIniFile((m_folder.path() + "/lists.ini").toStdString()));
    ChartListSettingsInUse() = {};
  }
  ~SettingsScope() {
    ChartListSettingsInUse() = {};
    // The temporary store is handed back and dropped in this statement. The folder is a member and
    // goes only after the destructor body, so the file still has its place until then.
    appcore::SetAppSettings(std::move(m_previous));
  }

 private:
  QTemporaryDir m_folder;
  std::unique_ptr<appcore::SettingsStore> m_previous;
};

// --- The dialog ----------------------------------------------------------------------

class ChartListDialogTest : public ChartListTest {
 protected:
  // Built before SetUp runs, so a dialog made in a test finds the clean settings.
  SettingsScope m_settings;
};

TEST_F(ChartListDialogTest, ListsChartsByPriorityWithTheFlaggedColumns) {
  _chart_* top = AddChart("C:\\charts\\top.dcf");
  _chart_* middle = AddChart("middle.dcf");
  _chart_* low = AddChart("C:\\low.dcf");
  // Adding puts each chart below the earlier ones, so top keeps a higher priority than middle. The
  // chart moved to the background drops out of that order and is listed last.
  ASSERT_EQ(m_document.MoveChartToBackground(low), 1);
  m_document.SetActiveChart(top);

  CtxChartListDlg dialog(&m_document);
  dialog.SetColumnFlags(31 | CtxChartList::kShowPriority | CtxChartList::kWordActive | CtxChartList::kWordTransparent);
  dialog.OnInitDialog();
  // The list is found by its object name, which is the text of its control number; the buttons are
  // found in the same way.
  auto* list = dialog.findChild<QTableWidget*>("1630");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Headings(*list), (std::vector<std::string>{"Chart", "Source", "Priority", "Scale", "Datum", "North", "South",
                                                       "West", "East", "Properties", "Path"}));
  // Foreground charts by rising priority, then the background chart.
  EXPECT_EQ(ColumnTexts(*list, 0), (std::vector<std::string>{"middle.dcf", "top.dcf", "low.dcf"}));
  EXPECT_EQ(dialog.GetChart(0), middle);
  // With three charts the valid rows are 0 to 2, and a row past the end gives null.
  EXPECT_EQ(dialog.GetChart(3), nullptr);
  EXPECT_EQ(ColumnTexts(*list, 1), (std::vector<std::string>{"Raster", "Raster", "Raster"}));
  EXPECT_EQ(ColumnTexts(*list, 2)[2], "");  // a background chart has no priority
  EXPECT_EQ(ColumnTexts(*list, 2)[1], std::to_string(m_document.GetChartPriority(top)));
  EXPECT_EQ(ColumnTexts(*list, 3), (std::vector<std::string>{"50000", "50000", "50000"}));
  EXPECT_EQ(ColumnTexts(*list, 4)[0], "W84");
  EXPECT_EQ(ColumnTexts(*list, 5)[0], LatitudeText(60 * kRadiansPerDegree));
  EXPECT_EQ(ColumnTexts(*list, 8)[0], LongitudeText(11 * kRadiansPerDegree));
  // Each word carries its own "; ", so several can be joined without further separators. The
  // middle chart is neither active nor transparent and has an empty cell.
  EXPECT_EQ(ColumnTexts(*list, 9), (std::vector<std::string>{"", "Active; ", "Transparent; "}));
  // The path cell keeps the folder with its closing backslash, while the first column has the bare
  // file name. A name without a folder leaves the path empty.
  EXPECT_EQ(ColumnTexts(*list, 10), (std::vector<std::string>{"", "C:\\charts\\", "C:\\"}));

  // The default flags: no priority and no properties column.
  CtxChartListDlg plain(&m_document);
  plain.OnInitDialog();
  EXPECT_EQ(Headings(*plain.findChild<QTableWidget*>("1630")),
            (std::vector<std::string>{"Chart", "Source", "Scale", "Datum", "North", "South", "West", "East", "Path"}));
}

TEST_F(ChartListDialogTest, CommandsSwapNeighboursMoveAndCloseOnlyWhereTheyMay) {
  _chart_* top = AddChart("top");
  _chart_* middle = AddChart("middle");
  _chart_* low = AddChart("low");
  // The rows are now middle, top, low, and the row numbers below rely on that order.
  ASSERT_EQ(m_document.MoveChartToBackground(low), 1);
  CtxChartListDlg dialog(&m_document);
  dialog.OnInitDialog();
  auto* list = dialog.findChild<QTableWidget*>("1630");

  // The first row has no row above; the last foreground row's neighbour below is a background chart.
  list->setCurrentCell(0, 0);
  // Toward the foreground means toward the row above in this dialog, so row 0 has nowhere to go.
  EXPECT_EQ(dialog.MoveToForeground(), 0);
  list->setCurrentCell(1, 0);
  EXPECT_EQ(dialog.MoveToBackground(), 0);
  list->setCurrentCell(2, 0);
  EXPECT_EQ(dialog.MoveToForeground(), 0);  // a background chart never swaps

  // Swapping the two foreground charts exchanges their places (the context
  // shifts the charts between) and their rows.
  const std::int32_t middlePriority = m_document.GetChartPriority(middle);
  // Row 1 holds top, which trades places with middle in row 0.
  list->setCurrentCell(1, 0);
  EXPECT_EQ(dialog.MoveToForeground(), 1);
  EXPECT_EQ(m_document.GetChartPriority(top), middlePriority);
  // Only the order is checked for middle, since the exact number it gets depends on how the
  // context shifts its charts.
  EXPECT_GT(m_document.GetChartPriority(middle), m_document.GetChartPriority(top));
  EXPECT_EQ(ColumnTexts(*list, 0), (std::vector<std::string>{"top", "middle", "low"}));

  // Transparency moves the chart behind and its row to the end.
  list->setCurrentCell(0, 0);
  EXPECT_EQ(dialog.ToggleTransparency(), 1);
  EXPECT_TRUE(m_document.IsInBackground(top));
  // The rows are now middle, low, top: the chart that was just moved behind follows the older
  // background chart.
  EXPECT_EQ(dialog.FindChart(top), 2);
  EXPECT_EQ(dialog.GetCount(), 3);

  // Close asks nothing here and removes the row with the chart.
  list->setCurrentCell(dialog.FindChart(middle), 0);
  // The chart has no unsaved changes, so the empty box list below shows that no question was put.
  EXPECT_EQ(dialog.CloseChart(), 1);
  EXPECT_FALSE(m_document.HasChart(middle));
  EXPECT_EQ(dialog.FindChart(middle), -1);
  EXPECT_TRUE(m_boxes.empty());

  // Without a focused row nothing happens.
  list->setCurrentCell(-1, -1);
  // Clearing the current cell leaves the commands without a chart; they return 0 and the two
  // remaining rows stay.
  EXPECT_EQ(dialog.CloseChart(), 0);
  EXPECT_EQ(dialog.ShowOverview(), 0);
  EXPECT_EQ(dialog.GetCount(), 2);
}

TEST_F(ChartListDialogTest, InsertChartSortedPlacesByPriorityAndBackgroundLast) {
  _chart_* a = AddChart("a");
  _chart_* b = AddChart("b");
  _chart_* c = AddChart("c");
  ASSERT_EQ(m_document.MoveChartToBackground(c), 1);
  CtxChartListDlg dialog(&m_document);
  dialog.OnInitDialog();
  // The rows start as b, a, c, so a is expected back in row 1.
  const int row = dialog.FindChart(a);
  // Taking the row away leaves the chart in the document, so its priority can still be looked up
  // when it is inserted again.
  dialog.DeleteRow(row);
  dialog.InsertChartSorted(a);
  EXPECT_EQ(dialog.FindChart(a), 1);  // after b, before the background chart
  dialog.DeleteRow(dialog.FindChart(c));
  dialog.InsertChartSorted(c);
  EXPECT_EQ(dialog.FindChart(c), 2);
  // The chart is already where its priority puts it: the call reports success and the row stays 0.
  // A chart that is not listed gives 0 instead.
  EXPECT_EQ(dialog.RepositionChart(b), 1);
  EXPECT_EQ(dialog.FindChart(b), 0);
  _chart_* outsider = OpenChart("outsider");
  EXPECT_EQ(dialog.RepositionChart(outsider), 0);
  // The outsider never joined the document, so the test has to close it itself.
  Load_CloseChart(outsider);
}

TEST_F(ChartListDialogTest, AnEmptyDocumentGivesNoRowAndNoMenu) {
  CtxChartListDlg dialog(&m_document);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.GetCount(), 0);
  EXPECT_EQ(dialog.GetChart(-1), nullptr);
  EXPECT_TRUE(dialog.ContextMenuItems().empty());
  EXPECT_EQ(dialog.BuildContextMenu(&dialog), nullptr);
  AddChart("one");
  // The chart was added after the dialog had filled its list, so the list is filled again before
  // the menu is read.
  dialog.FillList(nullptr);
  EXPECT_EQ(Commands(dialog.ContextMenuItems()),
            (std::vector<int>{1631, 1632, 0, 1633, 1634, 0, 1635}));
  // Index 6 counts the two separators: four commands and two zeros come before "Remove".
  EXPECT_EQ(dialog.ContextMenuItems()[6].text, "Remove");
}

TEST_F(ChartListDialogTest, SizesAroundListAndButtonsThenRemembersTheRectangle) {
  AddChart("one");
  QRect outer;
  {
    CtxChartListDlg dialog(&m_document);
    dialog.OnInitDialog();
    const auto* list = dialog.findChild<QTableWidget*>("1630");
    // The list keeps 5 pixels above and below and starts right of the button column, which ends at
    // 7 + 24 = 31.
    EXPECT_EQ(list->geometry().topLeft(), QPoint(37, 5));
    EXPECT_EQ(list->height(), 125);
    // Five buttons of 24 pixels, 25 apart, left of the list.
    const std::vector<int> commands{1631, 1632, 1633, 1634, 1635};
    for (int i = 0; i < 5; ++i) {
      auto* button = dialog.findChild<QPushButton*>(QString::number(commands[static_cast<std::size_t>(i)]));
      ASSERT_NE(button, nullptr);
      // The last button starts at 5 + 25 × 4 = 105 and ends at 129, which with 5 pixels below
      // makes the height of 134 checked next.
      EXPECT_EQ(button->geometry(), QRect(7, 5 + 25 * i, 24, 24));
    }
    // A fresh installation: the client ends 5 pixels right of the list, below at 25 × 5 + 4 + 5.
    EXPECT_EQ(dialog.width(), 37 + list->width() + 5);
    EXPECT_EQ(dialog.height(), 25 * 5 + 4 + 5);
    // The settings hold the size of the frame, not of the client area, so the two are compared
    // through frameGeometry.
    EXPECT_EQ(ChartListSettingsInUse().sizeX, dialog.frameGeometry().width());
    // The smallest height is that same 134 plus whatever the window frame adds on this platform.
    EXPECT_EQ(dialog.MinimumTrackSize(), 25 * 5 + 9 + dialog.frameGeometry().height() - dialog.height());

    dialog.show();
    dialog.setGeometry(40, 50, 500, 300);
    // Set below the smallest width that is remembered: 4 pixels come back as 10 in the settings,
    // while the 140 of the next column is kept as it is.
    const_cast<QTableWidget*>(list)->setColumnWidth(0, 4);
    const_cast<QTableWidget*>(list)->setColumnWidth(1, 140);
    QApplication::processEvents();
    // After the resize the list takes up the rest of the client area, 458 by 290 pixels, while its
    // margins stay the same.
    EXPECT_EQ(list->width(), 500 - 37 - 5);
    EXPECT_EQ(list->height(), 300 - 10);
    // Read while the window is still open, because it is compared with what the dialog leaves in
    // the settings.
    outer = dialog.frameGeometry();
    dialog.reject();
  }
  const ChartListSettings& kept = ChartListSettingsInUse();
  EXPECT_EQ(kept.widName, 10);
  EXPECT_EQ(kept.widSource, 140);
  EXPECT_EQ(QRect(kept.startX, kept.startY, kept.sizeX, kept.sizeY), outer);

  CtxChartListDlg again(&m_document);
  again.OnInitDialog();
  again.show();
  QApplication::processEvents();
  // A second dialog must take both the place and the size from the settings, and the column width
  // with them.
  EXPECT_EQ(again.frameGeometry(), outer);
  EXPECT_EQ(again.size(), QSize(500, 300));
  EXPECT_EQ(again.findChild<QTableWidget*>("1630")->columnWidth(1), 140);
}

TEST_F(ChartListDialogTest, TheDialogShowsItsButtonsAndOneRowPerChart) {
  _chart_* first = AddChart("first.dcf");
  _chart_* second = AddChart("second.dcf");
  ASSERT_EQ(m_document.MoveChartToBackground(second), 1);
  m_document.SetActiveChart(first);
  CtxChartListDlg dialog(&m_document);
  dialog.OnInitDialog();
  dialog.show();
  QApplication::processEvents();
  // The picture has the dialog's coordinates, so button rectangles fit directly, while rectangles
  // from the list must first be moved by the viewport's offset.
  const QImage picture = dialog.grab().toImage();
  auto* list = dialog.findChild<QTableWidget*>("1630");
  for (QPushButton* button : dialog.Buttons()) EXPECT_GT(CountInk(picture, button->geometry()), 20);
  // The two rows carry text; below them the list is empty.
  const QPoint origin = list->viewport()->mapTo(&dialog, QPoint(0, 0));
  for (int row = 0; row < 2; ++row)
    EXPECT_GT(CountInk(picture, list->visualRect(list->model()->index(row, 0)).translated(origin)), 10) << row;
  // The strip begins one full row height below the end of the second row, which keeps grid lines
  // at its edge out of the measurement.
  const QRect below(origin.x(), origin.y() + list->rowViewportPosition(1) + 2 * list->rowHeight(1),
                    list->viewport()->width(), 20);
  // No ink means one single colour, whatever colour the style uses for an empty list.
  EXPECT_EQ(CountInk(picture, below), 0);
  EXPECT_EQ(ColumnTexts(*list, 0), (std::vector<std::string>{"first.dcf", "second.dcf"}));
}

// --- The "Chart List" pane -------------------------------------------------------------

class ChartListPaneTest : public ChartListTest {
 protected:
  void Attach(ChartListPane& pane) {
    // The order matters: the pane needs its document before the initial update, since that call
    // fills the list and from then on hints refill it.
    pane.SetDocument(&m_document);
    pane.resize(700, 200);
    pane.OnInitialUpdate();
  }
  SettingsScope m_settings;
};

TEST_F(ChartListPaneTest, RowsImagesAndWordsFollowTheCharts) {
  _chart_* top = AddChart("C:\\charts\\top.dcf");
  _chart_* middle = AddChart("middle.dcf");
  _chart_* back = AddChart("back.dcf");
  _chart_* edit = AddChart(",,,");
  ASSERT_EQ(m_document.MoveChartToBackground(back), 1);
  m_document.SetActiveChart(top);
  m_document.readOnly.insert(middle);
  // A modification count other than zero is what puts "Changed" in the properties and picks the
  // changed image.
  back->topology.tables->modifications = 1;
  // Done before the pane exists, because this document's toggle sends no hint that would refill a
  // list.
  m_document.ToggleChartVisibility(middle);

  CChartListView pane;
  Attach(pane);
  // Background charts first, then the foreground by rising priority; ",,," never.
  EXPECT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"back.dcf", "middle.dcf", "top.dcf"}));
  EXPECT_EQ(pane.FindChartRow(edit), -1);
  // The words have a fixed order when they are combined: a background chart with changes reads
  // "Changed; Transparent; ".
  EXPECT_EQ(ColumnTexts(pane, 9), (std::vector<std::string>{"Changed; Transparent; ", "Read Only; Invisible; ", "Active; "}));
  EXPECT_EQ(pane.RowImage(0), 4);  // background, changed
  EXPECT_EQ(pane.RowImage(1), 1);
  EXPECT_EQ(pane.RowImage(2), 5);  // active
  EXPECT_EQ(ColumnTexts(pane, 10)[2], "C:\\charts\\");
  EXPECT_EQ(ColumnTexts(pane, 3)[0], "50000");
  EXPECT_EQ(ColumnTexts(pane, 4)[0], "W84");
  // The restore is the only entry, so filling the list neither saves a chart nor sets a priority.
  EXPECT_EQ(m_document.calls, (std::vector<std::string>{"restore columns ChartList"}));

  // Texts follow the column's identity wherever the user moved it.
  pane.horizontalHeader()->moveSection(1, 6);
  m_document.UpdateAllViews(nullptr, kHintChartListChanged, nullptr);
  // Moving a section changes where a column is shown but not its logical index, so the name is
  // still read from column 1 after the refill.
  EXPECT_EQ(ColumnTexts(pane, 1)[0], "back.dcf");
  EXPECT_EQ(pane.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_F(ChartListPaneTest, HintsRefillOnlyOnceReadyAndOnlyForTheirEvents) {
  CChartListView pane;
  pane.SetDocument(&m_document);
  AddChart("early");
  EXPECT_EQ(pane.rowCount(), 0);  // before the initial update nothing is listed
  pane.OnInitialUpdate();
  EXPECT_EQ(pane.rowCount(), 1);
  // The row count grows without a call to the pane: the document's hint alone causes the refill.
  _chart_* late = AddChart("late");  // event 1 of kind 1
  EXPECT_EQ(pane.rowCount(), 2);
  // The cases lie close together on purpose. 0x70001 refills while 0x70002 does not, and 0x4020004
  // refills while two values that differ from it in one digit do not, so a match on a part of the
  // hint is not enough.
  const struct {
    std::int64_t hint;
    bool refills;
  } hints[] = {{0x10001, true}, {0x20001, true}, {0x40001, true}, {0x70001, true}, {0x30001, false},
               {0x70002, false}, {0x4020004, true}, {0x3020004, false}, {0x4010004, false}, {2, false}};
  for (const auto& c : hints) {
    // A refill writes the chart's name over this marker, so its survival proves that the list was
    // left alone.
    pane.item(0, 1)->setText("stale");
    m_document.UpdateAllViews(nullptr, c.hint, nullptr);
    EXPECT_EQ(pane.item(0, 1)->text() != "stale", c.refills) << std::hex << c.hint;
  }
  // A font hint sets the font without a refill.
  pane.item(0, 1)->setText("stale");
  m_document.UpdateAllViews(nullptr, kHintInterfaceFont, nullptr);
  // The marker from before the font hint is still there, so no refill took place.
  EXPECT_EQ(pane.item(0, 1)->text(), "stale");
  (void)late;
}

TEST_F(ChartListPaneTest, MenuStatesAndTheKeysAndDoubleClick) {
  _chart_* first = AddChart("first");
  _chart_* second = AddChart("second");
  CChartListView pane;
  Attach(pane);
  // The row is looked up through the chart because the one added first is not in the first row.
  pane.setCurrentCell(pane.FindChartRow(first), 0);
  std::vector<CtxMenuItem> menu = pane.ContextMenuItems();
  EXPECT_EQ(Commands(menu), (std::vector<int>{936, 1631, 1632, 0, 1633, 1634, 0, 1636, 0, 32874, 0, 1635}));
  EXPECT_TRUE(Item(menu, 936)->enabled);
  EXPECT_FALSE(Item(menu, 936)->checked);
  EXPECT_TRUE(Item(menu, 32874)->checked);
  EXPECT_FALSE(Item(menu, 1636)->checked);

  // Enter makes the chart active: the check mark moves there.
  pane.setFocus();
  // The key goes through the pane's own key handling, so this covers the path from keyboard to
  // command and not just the command.
  QTest::keyClick(&pane, Qt::Key_Return);
  EXPECT_EQ(m_document.GetActiveChart(), first);
  menu = pane.ContextMenuItems();
  EXPECT_TRUE(Item(menu, 936)->checked);
  // In an edit mode the active chart can neither change nor close.
  m_document.editMode = true;
  menu = pane.ContextMenuItems();
  EXPECT_FALSE(Item(menu, 936)->enabled);
  EXPECT_FALSE(Item(menu, 1635)->enabled);
  QTest::keyClick(&pane, Qt::Key_Return);
  // Enter on the active chart would otherwise leave no chart active, as the double click below
  // does; in edit mode it stays.
  EXPECT_EQ(m_document.GetActiveChart(), first);
  m_document.editMode = false;
  // Without "EditAll" only a paper chart can become active.
  m_document.editAll = false;
  // Each query builds the menu anew from the document's present state, so changed switches show
  // without a refill.
  EXPECT_FALSE(Item(pane.ContextMenuItems(), 936)->enabled);
  m_document.paperCharts.insert(first);
  EXPECT_TRUE(Item(pane.ContextMenuItems(), 936)->enabled);
  m_document.editAll = true;

  // A double click on the active chart leaves no chart active.
  const int row = pane.FindChartRow(first);
  // The click is sent to the viewport, in the name column of the row.
  QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, pane.visualRect(pane.model()->index(row, 1)).center());
  EXPECT_EQ(m_document.GetActiveChart(), nullptr);

  // Delete closes the selected chart; no question for an unchanged chart.
  pane.setCurrentCell(pane.FindChartRow(second), 0);
  QTest::keyClick(&pane, Qt::Key_Delete);
  EXPECT_FALSE(m_document.HasChart(second));
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(pane.rowCount(), 1);

  // The menu widget carries the states and the default item.
  pane.setCurrentCell(0, 0);
  // The caller owns the built menu, hence the delete at the end.
  QMenu* built = pane.BuildContextMenu();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->objectName(), "105");
  // The default entry is 936, the same command that Enter and the double click carry out.
  EXPECT_EQ(built->defaultAction()->objectName(), "936");
  delete built;
}

TEST_F(ChartListPaneTest, CloseAsksAboutUnsavedChangesAndHonoursTheAnswer) {
  _chart_* paper = AddChart("C:\\maps\\paper.dcf");
  m_document.paperCharts.insert(paper);
  paper->topology.tables->modifications = 3;
  CChartListView pane;
  Attach(pane);
  pane.setCurrentCell(0, 0);

  // One answer is queued for each question, so the four answers in this test add up to the four
  // boxes counted at the end.
  m_answers = {platform::ui::kIdCancel};
  pane.OnCommand(1635);
  EXPECT_EQ(m_boxes, (std::vector<std::string>{"Save changes to C:\\maps\\paper.dcf?"}));
  EXPECT_TRUE(m_document.HasChart(paper));

  m_answers = {platform::ui::kIdYes};
  // With Yes the close depends on the save: an answer of 0 from the document stops it, so the
  // user's changes are not lost.
  m_document.saveAnswer = 0;  // saving fails: the chart stays
  pane.OnCommand(1635);
  EXPECT_EQ(m_document.calls.back(), "save C:\\maps\\paper.dcf");
  EXPECT_TRUE(m_document.HasChart(paper));

  // No closes without saving, although saveAnswer is still 0 at this point.
  m_answers = {platform::ui::kIdNo};
  pane.OnCommand(1635);
  EXPECT_FALSE(m_document.HasChart(paper));
  EXPECT_EQ(pane.rowCount(), 0);

  // The active chart of a modified document is asked about too.
  _chart_* active = AddChart("active");
  m_document.SetActiveChart(active);
  // This chart has no changes of its own. The question comes from the document's modified flag,
  // which counts for its active chart.
  m_document.SetModifiedFlag(true);
  // Saving works again, so Yes leads to the chart being closed.
  m_document.saveAnswer = 1;
  pane.setCurrentCell(0, 0);
  m_answers = {platform::ui::kIdYes};
  pane.OnCommand(1635);
  EXPECT_EQ(m_boxes.size(), 4u);
  EXPECT_FALSE(m_document.HasChart(active));
}

TEST_F(ChartListPaneTest, SetActiveKeepsTheChartOriginAtItsPixel) {
  _chart_* chart = AddChart("chart");
  CChartListView pane;
  Attach(pane);
  const double scale = m_document.GetScale();
  const _xy_ origin{0, 0};
  _xy_ before{}, after{};
  // Push and pop enclose the projection so that the point is taken in this chart's coordinates.
  // They must stay paired, and the same sequence is used after the command so that the two results
  // can be compared.
  m_document.PushChartTransform(chart);
  ASSERT_EQ(m_document.ProjectPointInt(origin, before), 1);
  m_document.PopChartTransform();
  pane.setCurrentCell(0, 0);
  pane.OnCommand(936);
  EXPECT_EQ(m_document.GetActiveChart(), chart);
  m_document.PushChartTransform(chart);
  ASSERT_EQ(m_document.ProjectPointInt(origin, after), 1);
  m_document.PopChartTransform();
  // The projection gives whole pixels, so a difference of one from rounding is allowed.
  EXPECT_NEAR(after.x, before.x, 1);
  EXPECT_NEAR(after.y, before.y, 1);
  EXPECT_DOUBLE_EQ(m_document.GetScale(), scale);  // the same compilation scale before and after
}

TEST_F(ChartListPaneTest, MovesSwapOnlyForegroundNeighboursAndVisibilityToggles) {
  _chart_* top = AddChart("top");
  _chart_* low = AddChart("low");
  _chart_* back = AddChart("back");
  ASSERT_EQ(m_document.MoveChartToBackground(back), 1);
  CChartListView pane;
  Attach(pane);
  ASSERT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"back", "low", "top"}));
  // Kept to show that the two refused moves leave the priority as it was.
  const std::int32_t topPriority = m_document.GetChartPriority(top);
  pane.setCurrentCell(pane.FindChartRow(low), 0);
  // In this pane 1633 goes to the row above, which for low holds a background chart, and a swap
  // across that border is refused.
  pane.OnCommand(1633);  // toward the background chart above: nothing
  EXPECT_EQ(m_document.GetChartPriority(top), topPriority);
  pane.setCurrentCell(pane.FindChartRow(top), 0);
  pane.OnCommand(1634);  // the last row: nothing
  EXPECT_EQ(m_document.GetChartPriority(top), topPriority);
  // Top sits in the last row, so the row above holds low, a foreground chart, and the two trade
  // places.
  pane.OnCommand(1633);
  // The context shifts the charts between: the two change places.
  EXPECT_GT(m_document.GetChartPriority(low), m_document.GetChartPriority(top));
  EXPECT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"back", "top", "low"}));

  pane.setCurrentCell(pane.FindChartRow(back), 0);
  // The command works in both directions: used on a transparent chart it brings it back to the
  // foreground.
  pane.OnCommand(1636);
  EXPECT_FALSE(m_document.IsInBackground(back));
  pane.setCurrentCell(pane.FindChartRow(top), 0);
  pane.OnCommand(32874);
  EXPECT_EQ(m_document.IsChartVisible(top), 0);
  // The document sends no hint for a visibility change, so the new word shows that the command
  // itself brings the row up to date.
  EXPECT_EQ(pane.item(pane.FindChartRow(top), 9)->text().toStdString(), "Invisible; ");
}

TEST_F(ChartListPaneTest, DropsFollowTheContextRules) {
  _chart_* a = AddChart("a");
  _chart_* b = AddChart("b");
  _chart_* c = AddChart("c");
  _chart_* d = AddChart("d");
  ASSERT_EQ(m_document.MoveChartToBackground(c), 1);
  ASSERT_EQ(m_document.MoveChartToBackground(d), 1);
  CChartListView pane;
  Attach(pane);
  // The rows are hit by position, so the pane has to be shown and laid out before their rectangles
  // are used.
  pane.show();
  QApplication::processEvents();
  ASSERT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"d", "c", "b", "a"}));

  // A background chart dragged onto a foreground row finds no target: the end of its group.
  DragRow(pane, 0, 3);
  EXPECT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"c", "d", "b", "a"}));
  // A foreground chart dragged onto a background row lands first in the foreground group.
  DragRow(pane, 3, 0);
  EXPECT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"c", "d", "a", "b"}));
  // A drop on itself changes nothing.
  const std::size_t calls = m_document.calls.size();
  DragRow(pane, 2, 2);
  EXPECT_EQ(m_document.calls.size(), calls);
  EXPECT_FALSE(pane.IsDragging());
  (void)a;
  (void)b;
}

TEST_F(ChartListPaneTest, LosingTheFocusEndsADragWithoutADrop) {
  AddChart("a");
  AddChart("b");
  CChartListView pane;
  Attach(pane);
  pane.show();
  QApplication::processEvents();
  QWidget* viewport = pane.viewport();
  const QPoint start = pane.visualRect(pane.model()->index(0, 1)).center();
  SendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
  // The jump to the middle of the next row is meant to start the drag by itself, which the
  // assertion below confirms before the focus is taken away.
  SendMouse(viewport, QEvent::MouseMove, pane.visualRect(pane.model()->index(1, 1)).center(), Qt::LeftButton);
  ASSERT_TRUE(pane.IsDragging());
  EXPECT_EQ(pane.DropTargetRow(), 1);
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  // The event goes to the pane, not to its viewport, because the pane is the widget that holds the
  // focus.
  QApplication::sendEvent(&pane, &out);
  EXPECT_FALSE(pane.IsDragging());
  // The late release must not count as a drop: the order stays and the log has no priority entry.
  SendMouse(viewport, QEvent::MouseButtonRelease, start, Qt::NoButton);
  EXPECT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(m_document.calls, (std::vector<std::string>{"restore columns ChartList"}));
}

TEST_F(ChartListPaneTest, ADropWaitsOneSecondForTheContextThenChangesNothing) {
  _chart_* a = AddChart("a");
  _chart_* b = AddChart("b");
  CChartListView pane;
  Attach(pane);
  const std::int32_t priority = m_document.GetChartPriority(b);
  // Keeps the foreground context occupied, so the first drop has to wait for it. It is released
  // before the second drop, which can then go through.
  workspace_test::ContextHeldElsewhere held(m_document.GetForegroundContext());
  // A steady clock is not disturbed when the system time is set during the wait.
  const auto start = std::chrono::steady_clock::now();
  pane.DropChart(b, a);
  const auto waited = std::chrono::steady_clock::now() - start;
  held.release();
  EXPECT_EQ(m_document.GetChartPriority(b), priority);
  // Slightly less than the full second is accepted, so that coarse timers do not fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  // Read while the context is free again: the dragged chart is expected to be given the priority
  // of the chart it is dropped on.
  const std::int32_t target = m_document.GetChartPriority(a);
  pane.DropChart(b, a);
  EXPECT_EQ(m_document.calls.back(), "priority b " + std::to_string(target));
  EXPECT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"b", "a"}));
}

TEST_F(ChartListPaneTest, OverAnotherDocumentEveryCommandDoesNothing) {
  // A base document without the workbench side, so the pane has no charts to list and no one to
  // pass commands to.
  CtxSheetDoc plain;
  ASSERT_EQ(plain.CreateDefaultView(), 1);
  CChartListView pane;
  pane.SetDocument(&plain);
  pane.OnInitialUpdate();
  EXPECT_EQ(pane.rowCount(), 0);
  // The address serves only as a value that is not null. It points to no chart, so the call has to
  // give -1 before reading anything through it.
  EXPECT_EQ(pane.InsertChart(reinterpret_cast<_chart_*>(&plain), 0), -1);
  EXPECT_TRUE(pane.ContextMenuItems().empty());
  pane.OnCommand(1635);
  // The fixture shuts down only its own document, so this local one needs the call here.
  plain.ShutdownContexts();
}

TEST_F(ChartListPaneTest, TheActiveRowShowsItsImageAndADragSwapsTheRowsOnScreen) {
  _chart_* first = AddChart("first");
  AddChart("second");
  m_document.SetActiveChart(first);
  CChartListView pane;
  Attach(pane);
  pane.show();
  QApplication::processEvents();
  ASSERT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"second", "first"}));
  const QRgb activeMark = qRgb(0, 160, 0);
  // The rectangle is worked out anew on each call and moved by the viewport's offset, since the
  // grabbed picture includes the header and the frame.
  const auto pictureCell = [&pane](int row) {
    return pane.visualRect(pane.model()->index(row, 0)).translated(pane.viewport()->mapTo(&pane, QPoint(0, 0)));
  };
  QImage picture = pane.grab().toImage();
  EXPECT_EQ(CountColour(picture, pictureCell(0), activeMark), 0);
  EXPECT_GT(CountColour(picture, pictureCell(1), activeMark), 20);
  const QRect nameOfRow0 = pane.visualRect(pane.model()->index(0, 1)).translated(pane.viewport()->mapTo(&pane, QPoint(0, 0)));
  // Taken before the drag so that the same area can be compared afterwards.
  const QImage nameBefore = picture.copy(nameOfRow0);

  DragRow(pane, 1, 0);
  QApplication::processEvents();
  EXPECT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"first", "second"}));
  picture = pane.grab().toImage();
  EXPECT_GT(CountColour(picture, pictureCell(0), activeMark), 20);
  EXPECT_EQ(CountColour(picture, pictureCell(1), activeMark), 0);
  const QRect nameOfRow1 = pane.visualRect(pane.model()->index(1, 1)).translated(pane.viewport()->mapTo(&pane, QPoint(0, 0)));
  // The name "second" moved from the first row to the second (selection colours aside).
  EXPECT_NE(picture.copy(nameOfRow0), nameBefore);
  EXPECT_GT(CountInk(picture, nameOfRow1), 10);
  picture.save(QString::fromStdString((kwtest::binaryDir() / "chart_list_pane.png").string()));
}

// --- The "Visual Table List" pane ----------------------------------------------------

TEST_F(ChartListPaneTest, EachPaneHandlesEveryItemOfItsMenuAndNothingElse) {
  AddChart("chart");
  AddTable("table.dcf", false);
  CChartListView charts;
  CVisualTableView tables;
  for (ChartListPane* pane : std::initializer_list<ChartListPane*>{&charts, &tables}) {
    // Both panes run through the same steps by way of their common base, so the check also holds
    // for their overrides.
    Attach(*pane);
    pane->setCurrentCell(0, 0);
    std::vector<int> items = Commands(pane->ContextMenuItems());
    // Separators have no command, and 0 would otherwise be looked up as one.
    std::erase(items, 0);
    ASSERT_FALSE(items.empty());
    // The two loops check both directions: what the menu offers is handled, and what is handled,
    // of the numbers 1 to 65535, is offered. Together they make the two sets equal.
    for (const int id : items) EXPECT_TRUE(pane->HandlesCommand(id)) << id;
    // Every command of the window's routing that the pane takes is one of its menu's.
    for (int id = 1; id < 65536; ++id) {
      if (!pane->HandlesCommand(id)) continue;
      EXPECT_NE(std::find(items.begin(), items.end(), id), items.end()) << id;
    }
  }
}

TEST_F(ChartListPaneTest, VisualTablesAreListedInReverseWithTheirImagesAndMenu) {
  _chart_* a = AddTable("C:\\rules\\A.dcf", false);
  AddTable("B.dcf", true);
  _chart_* c = AddTable("C.dcf", false);
  CVisualTableView pane;
  Attach(pane);
  EXPECT_EQ(Headings(pane), (std::vector<std::string>{" ", "Name", "Dictionary", "Properties", "Path"}));
  // The table added last comes first, so row 2 in the checks below is A.
  EXPECT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"C.dcf", "B.dcf", "A.dcf"}));
  // The document reports a dictionary number that is not loaded, so the cell falls back to the
  // name it gives, with the folder still in it.
  EXPECT_EQ(ColumnTexts(pane, 2)[2], "rules of C:\\rules\\A.dcf");
  EXPECT_EQ(ColumnTexts(pane, 3), (std::vector<std::string>{"", "Changed; ", ""}));
  EXPECT_EQ(ColumnTexts(pane, 4)[2], "C:\\rules\\");
  EXPECT_EQ(pane.RowImage(0), 17);
  // The changed table gets 18 where an unchanged one gets 17.
  EXPECT_EQ(pane.RowImage(1), 18);
  EXPECT_EQ(m_document.calls, (std::vector<std::string>{"restore columns VisualTable"}));

  // Row 1 is B, the changed table, so saving is available here, while row 0 with C has nothing to
  // save.
  pane.setCurrentCell(1, 0);
  std::vector<CtxMenuItem> menu = pane.ContextMenuItems();
  EXPECT_EQ(Commands(menu), (std::vector<int>{32783, 0, 936, 0, 57603, 0, 1635}));
  EXPECT_FALSE(Item(menu, 32783)->enabled);  // no active chart
  EXPECT_TRUE(Item(menu, 57603)->enabled);
  pane.setCurrentCell(0, 0);
  EXPECT_FALSE(Item(pane.ContextMenuItems(), 57603)->enabled);  // nothing to save
  _chart_* chart = AddChart("drawn");
  m_document.SetActiveChart(chart);
  // Applying a table needs a chart to apply it to, so the entry becomes available once a chart is
  // active.
  EXPECT_TRUE(Item(pane.ContextMenuItems(), 32783)->enabled);
  m_document.editMode = true;
  menu = pane.ContextMenuItems();
  EXPECT_FALSE(Item(menu, 32783)->enabled);
  EXPECT_FALSE(Item(menu, 936)->enabled);
  pane.OnCommand(936);
  m_document.editMode = false;

  // The current row is still 0, so it is C that is applied to the active chart and then opened by
  // Enter.
  pane.OnCommand(32783);
  pane.setFocus();
  QTest::keyClick(&pane, Qt::Key_Return);
  // Only the last two entries are compared, because the log begins with the column restore.
  EXPECT_EQ(std::vector<std::string>(m_document.calls.end() - 2, m_document.calls.end()),
            (std::vector<std::string>{"apply C.dcf to drawn", "edit C.dcf"}));
  (void)a;
  (void)c;
}

TEST_F(ChartListPaneTest, VisualTablesSaveAndCloseWithTheirQuestions) {
  _chart_* a = AddTable("A.dcf", false);
  _chart_* b = AddTable("B.dcf", true);
  CVisualTableView pane;
  Attach(pane);
  pane.setCurrentCell(pane.FindChartRow(a), 0);
  pane.OnCommand(57603);  // nothing to save: only a refill
  // The single entry is the column restore from the initial update, so no save was logged.
  EXPECT_EQ(m_document.calls.size(), 1u);

  pane.setCurrentCell(pane.FindChartRow(b), 0);
  m_answers = {platform::ui::kIdCancel};
  pane.OnCommand(1635);
  EXPECT_EQ(m_boxes.back(), "Save changes to B.dcf?");
  // After Cancel both tables are still listed. The second attempt uses the Delete key, which asks
  // the same question and takes the No.
  EXPECT_EQ(pane.rowCount(), 2);
  m_answers = {platform::ui::kIdNo};
  QTest::keyClick(&pane, Qt::Key_Delete);
  EXPECT_EQ(m_document.calls.back(), "close B.dcf");
  EXPECT_EQ(ColumnTexts(pane, 1), (std::vector<std::string>{"A.dcf"}));

  // A table that is also one of the drawn charts can neither be saved nor closed.
  ASSERT_EQ(m_document.AddChart(a, nullptr), 1);
  // The change makes the table one that could be saved, so the disabled entry must come from its
  // being a drawn chart as well.
  a->featureTable->changeCounter = 1;
  pane.setCurrentCell(0, 0);
  const std::vector<CtxMenuItem> menu = pane.ContextMenuItems();
  EXPECT_FALSE(Item(menu, 57603)->enabled);
  EXPECT_FALSE(Item(menu, 1635)->enabled);
  m_boxes.clear();
  // Run directly although both entries are disabled, to show that the commands check the condition
  // themselves and do not rely on the menu.
  pane.OnCommand(57603);
  pane.OnCommand(1635);
  // The vector holds the same text twice, once for each of the two refused commands.
  EXPECT_EQ(m_boxes, (std::vector<std::string>(2, "Visual Table is opened as plain chart and must be released before closing")));
  EXPECT_EQ(pane.rowCount(), 1);
  // The document took our reference and closes the chart: it is no table of ours from here on.
  m_document.tables.erase(std::find(m_document.tables.begin(), m_document.tables.end(), a));
  // Without this line TearDown would close the chart a second time, after the document has let go
  // of it.
  m_ownTables.erase(std::find(m_ownTables.begin(), m_ownTables.end(), a));
  m_document.RemoveChart(a);
}

TEST_F(ChartListPaneTest, TheVisualTablePaneShowsBothTableImages) {
  AddTable("A.dcf", false);
  AddTable("B.dcf", true);
  CVisualTableView pane;
  Attach(pane);
  pane.show();
  QApplication::processEvents();
  const QImage picture = pane.grab().toImage();
  const QRgb tableYellow = qRgb(255, 255, 160);
  const QRgb changedRed = qRgb(255, 0, 0);
  const QPoint origin = pane.viewport()->mapTo(&pane, QPoint(0, 0));
  // The changed table was added last and therefore stands in row 0.
  const QRect changedRow = pane.visualRect(pane.model()->index(0, 0)).translated(origin);
  const QRect plainRow = pane.visualRect(pane.model()->index(1, 0)).translated(origin);
  EXPECT_GT(CountColour(picture, changedRow, tableYellow), 20);
  // Both images share the yellow, so the red is what tells them apart on the screen; the unchanged
  // row must have none of it.
  EXPECT_GT(CountColour(picture, changedRow, changedRed), 10);
  EXPECT_GT(CountColour(picture, plainRow, tableYellow), 20);
  EXPECT_EQ(CountColour(picture, plainRow, changedRed), 0);
  picture.save(QString::fromStdString((kwtest::binaryDir() / "visual_table_pane.png").string()));
}

}  // namespace
}  // namespace workspace_test
