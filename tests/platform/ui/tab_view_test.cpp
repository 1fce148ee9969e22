#include "platform/ui/tab_view.h"
#include "platform/ui/tab_view_editors.h"
#include "tests/common/widget_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <utility>

namespace tab_view_test {

using platform::ui::TabView;

void ensureWidgetApplication() {
  kwtest::ensureWidgetApplication("tab-view-test");
}

// A sheet that counts cell changes and can be told to keep its current cell.
class Sheet : public TabView {
 public:
  bool mayLeave = true;
  int changes = 0;
  std::pair<int, int> target{-2, -2}, old{-2, -2};  // (column, row) as last told

 protected:
  bool CanLeaveCell(int newColumn, int newRow) override {
    target = {newColumn, newRow};
    return mayLeave;
  }
  void OnCurrentCellChanged(int oldColumn, int oldRow) override {
    old = {oldColumn, oldRow};
    ++changes;
  }
};

class TabViewTest : public testing::Test {
 protected:
  void SetUp() override {
    ensureWidgetApplication();
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(300, 300);
    m_sheet = new Sheet();
    // Wide enough for the column beside the vertical bar: no horizontal bar.
    m_sheet->Create(QRect(0, 0, 240, 100 + 2 * m_sheet->frameWidth()), m_parent.get(), 29007);
    m_sheet->ShowHeader(40);
    m_sheet->InsertColumns(0, 1, 150);
    m_sheet->InsertRows(0, 8, 20);  // 160 high in a 100 high view
    m_parent->show();
  }

  void key(int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(m_sheet, &press);
  }
  void click(int y) {
    const QPointF at(60, y);
    QMouseEvent press(QEvent::MouseButtonPress, at, m_sheet->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_sheet->viewport(), &press);
  }
  int scrolled() const { return m_sheet->verticalScrollBar()->value(); }

  std::unique_ptr<QWidget> m_parent;
  Sheet* m_sheet = nullptr;
};

TEST_F(TabViewTest, CellsSitRightOfTheHeaderAndScroll) {
  EXPECT_EQ(m_sheet->objectName(), "29007");
  EXPECT_EQ(m_sheet->RowCount(), 8);
  EXPECT_EQ(m_sheet->verticalScrollBar()->maximum(), 60);
  // The sheet is the viewport, right of the row header band.
  const int frame = m_sheet->frameWidth();
  EXPECT_EQ(m_sheet->viewport(), m_sheet->TabView::Sheet());
  EXPECT_EQ(m_sheet->viewport()->pos(), QPoint(frame + 40, frame));
  EXPECT_EQ(m_sheet->RowHeader()->geometry(), QRect(frame, frame, 40, 100));
  EXPECT_TRUE(m_sheet->RowHeader()->isVisible());
  EXPECT_FALSE(m_sheet->ColumnHeader()->isVisible());
  EXPECT_EQ(m_sheet->CellRect(0, 0), QRect(0, 0, 150, 20));
  EXPECT_EQ(m_sheet->CellRect(3, 0), QRect(0, 60, 150, 20));
  // Scrolling stops at row boundaries: the first visible row is never cut.
  m_sheet->verticalScrollBar()->setValue(25);
  EXPECT_EQ(scrolled(), 40);
  EXPECT_EQ(m_sheet->CellRect(3, 0), QRect(0, 20, 150, 20));
  // Outside the sheet there is no cell.
  for (const auto& [row, column] : {std::pair{-1, 0}, {8, 0}, {0, 1}, {0, -1}})
    EXPECT_FALSE(m_sheet->CellRect(row, column).isValid()) << row << "," << column;
}

TEST_F(TabViewTest, KeysAndClicksMoveTheCurrentCellAndKeepItInView) {
  // The insertion that made the grid non-empty made (0, 0) current.
  EXPECT_EQ(m_sheet->CurrentRow(), 0);
  EXPECT_EQ(m_sheet->changes, 1);
  click(45);  // the third row
  EXPECT_EQ(m_sheet->CurrentRow(), 2);
  EXPECT_EQ(m_sheet->CurrentColumn(), 0);
  struct Step {
    int key;
    int row;
    int scroll;
  };
  const Step steps[] = {
      {Qt::Key_Down, 3, 0},  {Qt::Key_Down, 4, 0},  {Qt::Key_Down, 5, 20}, {Qt::Key_Down, 6, 40},
      {Qt::Key_Down, 7, 60}, {Qt::Key_Down, 7, 60},  // the last row stays
      {Qt::Key_Up, 6, 60},   {Qt::Key_Up, 5, 60},   {Qt::Key_Up, 4, 60},   {Qt::Key_Up, 3, 60},
      {Qt::Key_Up, 2, 40},   {Qt::Key_Up, 1, 20},   {Qt::Key_Up, 0, 0},    {Qt::Key_Up, 0, 0},
  };
  for (const Step& step : steps) {
    key(step.key);
    EXPECT_EQ(m_sheet->CurrentRow(), step.row) << "key " << step.key;
    EXPECT_EQ(scrolled(), step.scroll) << "to row " << step.row;
  }
  EXPECT_EQ(m_sheet->changes, 1 + 1 + 5 + 7);
}

TEST_F(TabViewTest, ACellThatMayNotBeLeftKeepsTheSheet) {
  ASSERT_TRUE(m_sheet->SetCurrentCell(1, 0));
  m_sheet->mayLeave = false;
  EXPECT_FALSE(m_sheet->SetCurrentCell(4, 0));
  EXPECT_EQ(m_sheet->target, std::make_pair(0, 4)) << "asked with the target, column first";
  key(Qt::Key_Down);
  click(5);
  EXPECT_EQ(m_sheet->CurrentRow(), 1);
  EXPECT_FALSE(m_sheet->SetCurrentCell(1, 0)) << "a move to the current cell asks too";
  EXPECT_EQ(m_sheet->changes, 2);  // the insertion's move to (0, 0) and the move to row 1
  m_sheet->mayLeave = true;
  EXPECT_TRUE(m_sheet->SetCurrentCell(99, 5)) << "targets are clamped into the grid";
  EXPECT_EQ(m_sheet->target, std::make_pair(0, 7)) << "the clamped target";
  EXPECT_EQ(m_sheet->old, std::make_pair(0, 1)) << "told the cell it left";
  EXPECT_EQ(m_sheet->CurrentRow(), 7);
  EXPECT_EQ(m_sheet->CurrentColumn(), 0);
}

TEST_F(TabViewTest, TheEditorOpensOnTheCurrentCellAndFollowsTheScroll) {
  auto* editor = new QLineEdit();
  m_sheet->CreateCellEditor(editor, 150, 20, 29008);
  EXPECT_EQ(editor->parentWidget(), m_sheet->viewport());
  EXPECT_FALSE(editor->isVisible());
  ASSERT_TRUE(m_sheet->SetCurrentCell(6, 0));
  editor->setText(QStringLiteral("10"));
  ASSERT_TRUE(m_sheet->ActivateEditor(editor));
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->selectedText(), QStringLiteral("10"));
  // An edit of another class lies 3 and 2 pixels into its cell.
  EXPECT_EQ(editor->pos(), m_sheet->CellRect(6, 0).topLeft() + QPoint(3, 2));
  m_sheet->verticalScrollBar()->setValue(0);
  EXPECT_EQ(editor->pos(), QPoint(3, 122));
  QLineEdit other;
  EXPECT_FALSE(m_sheet->ActivateEditor(&other)) << "one editor at a time";
  ASSERT_TRUE(m_sheet->SetCurrentCell(2, 0));
  EXPECT_FALSE(editor->isVisible()) << "moving closes the editor";
}

TEST_F(TabViewTest, ClicksBelowOrRightOfTheGridTakeTheLastRowAndColumn) {
  Sheet shortSheet;
  shortSheet.Create(QRect(0, 0, 300, 100), m_parent.get(), 29009);
  shortSheet.ShowHeader(40);
  shortSheet.InsertColumns(0, 2, 60);
  shortSheet.InsertRows(0, 2, 20);
  const QPointF at(210, 80);  // right of both columns, below both rows
  QMouseEvent press(QEvent::MouseButtonPress, at, shortSheet.viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(shortSheet.viewport(), &press);
  EXPECT_EQ(shortSheet.CurrentRow(), 1);
  EXPECT_EQ(shortSheet.CurrentColumn(), 1);
  EXPECT_EQ(shortSheet.RowAt(5), 0);
  EXPECT_EQ(shortSheet.ColumnAt(20), 0);
  // A point of the control's client area over the row header band lies left
  // of column 0; the band itself takes no clicks.
  const int frame = shortSheet.frameWidth();
  EXPECT_EQ(shortSheet.HitTest(frame + 20, frame + 25), (platform::ui::GridCell{0, 1}));
  const QPointF band(20, 5);
  QMouseEvent onBand(QEvent::MouseButtonPress, band, shortSheet.RowHeader()->mapToGlobal(band), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(shortSheet.RowHeader(), &onBand);
  EXPECT_EQ(shortSheet.CurrentRow(), 1);
}

// A dialog that counts the clicks reaching it.
class ClickCountingDialog : public QWidget {
 public:
  int clicks = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// The corner and the control's frame take the focus on a left click; the
// header bands swallow clicks: no cell moves, the focus stays, and the
// dialog under them hears nothing.
TEST(TabViewFocus, TheCornerTakesTheFocusAndTheHeadersSwallowClicks) {
  ensureWidgetApplication();
  ClickCountingDialog dialog;
  dialog.resize(320, 240);
  auto* before = new QLineEdit(&dialog);
  before->setGeometry(10, 200, 100, 24);
  Sheet grid;
  grid.Create(QRect(0, 0, 300, 180), &dialog, 29011);
  grid.ShowHeader(40);
  grid.ShowColumnHeader(20);
  grid.InsertColumns(0, 3, 60);
  grid.InsertRows(0, 5, 20);
  grid.SetCurrentCell(2, 1);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  const auto press = [](QWidget* target, QPoint at) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  };

  const struct {
    const char* band;
    QWidget* header;
  } bands[] = {{"row header", grid.RowHeader()}, {"column header", grid.ColumnHeader()}};
  for (const auto& b : bands) {
    before->setFocus();
    ASSERT_TRUE(before->hasFocus());
    ASSERT_TRUE(b.header->isVisible()) << b.band;
    press(b.header, QPoint(5, 5));
    EXPECT_TRUE(before->hasFocus()) << b.band;
    EXPECT_EQ(grid.GetEditCell(), (platform::ui::GridCell{1, 2})) << b.band;
    EXPECT_EQ(dialog.clicks, 0) << b.band;
  }

  const int frame = grid.frameWidth();
  press(&grid, QPoint(frame + 10, frame + 10));  // the corner square
  EXPECT_TRUE(grid.hasFocus());
  EXPECT_EQ(grid.GetEditCell(), (platform::ui::GridCell{1, 2}));
  EXPECT_EQ(dialog.clicks, 0);
}

// A sheet of a panel's own that counts its editor placements.
class OwnSheet : public platform::ui::TabViewSheet {
 public:
  int placements = 0;
  void PlaceEditor() override {
    ++placements;
    TabViewSheet::PlaceEditor();
  }
};

TEST_F(TabViewTest, AReplacedSheetTakesTheEditorsClicksAndPainting) {
  auto* editor = new QLineEdit();
  m_sheet->CreateCellEditor(editor, 150, 20, 29010);
  ASSERT_TRUE(m_sheet->ActivateEditor(editor));
  QPointer<QWidget> old = m_sheet->viewport();
  auto* sheet = new OwnSheet();
  m_sheet->ReplaceSheet(sheet);
  QApplication::processEvents();
  EXPECT_TRUE(old.isNull()) << "the old sheet is destroyed";
  EXPECT_EQ(m_sheet->viewport(), sheet);
  EXPECT_EQ(sheet->Owner(), m_sheet);
  EXPECT_EQ(editor->parentWidget(), sheet) << "the editor moved over, hidden";
  EXPECT_EQ(m_sheet->ActiveEditor(), nullptr);
  EXPECT_EQ(sheet->pos(), QPoint(m_sheet->frameWidth() + 40, m_sheet->frameWidth()));
  // Clicks on the new sheet move the current cell, and it shows the cells.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 45), sheet->mapToGlobal(QPointF(60, 45)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(sheet, &press);
  EXPECT_EQ(m_sheet->CurrentRow(), 2);
  sheet->editorMarginX = 5;
  sheet->editorMarginY = 1;
  ASSERT_TRUE(m_sheet->ActivateEditor(editor));
  EXPECT_EQ(editor->pos(), m_sheet->CellRect(2, 0).topLeft() + QPoint(5, 1)) << "the sheet's margins";
  const int placements = sheet->placements;
  EXPECT_GT(placements, 0);
  m_sheet->verticalScrollBar()->setValue(40);
  EXPECT_GT(sheet->placements, placements) << "the sheet places the editor after a scroll";
  EXPECT_EQ(editor->pos(), m_sheet->CellRect(2, 0).topLeft() + QPoint(5, 1));
  const QImage image = sheet->grab().toImage();
  EXPECT_EQ(image.pixel(60, 39), m_sheet->palette().color(QPalette::Dark).rgb()) << "row 1's bottom grid line";
  EXPECT_EQ(image.pixel(60, 30), m_sheet->palette().color(QPalette::Base).rgb());
}

// A frameless grid in parent with its headers, columns and rows.
void makeGrid(TabView& grid, QWidget& parent, const QRect& rect, int id, int rowHeader, int columnHeader,
              int columns, int columnWidth, int rows, int rowHeight) {
  grid.Create(rect, &parent, id);
  grid.setFrameShape(QFrame::NoFrame);
  grid.ShowHeader(rowHeader);
  grid.ShowColumnHeader(columnHeader);
  grid.InsertColumns(0, columns, columnWidth);
  grid.InsertRows(0, rows, rowHeight);
}

// A grid smaller than its control: the sheet ends with its content, the
// vertical bar (once the rows do not fit) stands directly right of the
// sheet, and the rest of the control shows the dialog under it. A panel
// that sets its own bar policies keeps the whole control.
TEST(TabViewLayout, TheSheetShrinksToItsContentWithTheBarBesideIt) {
  ensureWidgetApplication();
  QWidget parent;
  parent.resize(400, 300);
  QPalette dialogColours = parent.palette();
  dialogColours.setColor(QPalette::Window, QColor(0, 128, 0));
  parent.setPalette(dialogColours);
  parent.setAutoFillBackground(true);
  TabView grid;
  makeGrid(grid, parent, QRect(0, 0, 320, 200), 29012, 40, 20, 2, 60, 3, 20);
  parent.show();
  QApplication::processEvents();
  EXPECT_EQ(grid.viewport()->geometry(), QRect(40, 20, 120, 60));
  EXPECT_FALSE(grid.verticalScrollBar()->isVisible());
  EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
  EXPECT_EQ(grid.RowHeader()->geometry(), QRect(0, 20, 40, 60));
  EXPECT_EQ(grid.ColumnHeader()->geometry(), QRect(40, 0, 120, 20));
  const QColor green(0, 128, 0);
  QImage shot = parent.grab(grid.geometry()).toImage();
  EXPECT_EQ(shot.pixelColor(250, 100), green) << "right of the content";
  EXPECT_EQ(shot.pixelColor(100, 150), green) << "below the content";
  EXPECT_NE(shot.pixelColor(100, 50), green) << "a cell";

  // Rows past the control's height: the bar comes in right beside the sheet.
  grid.InsertRows(-1, 9, 20);
  QApplication::processEvents();
  const QScrollBar* bar = grid.verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  const QRect barArea(bar->mapTo(&grid, QPoint(0, 0)), bar->size());
  EXPECT_EQ(grid.viewport()->geometry(), QRect(40, 20, 120, 180));
  EXPECT_EQ(barArea.left(), grid.viewport()->geometry().right() + 1);
  shot = parent.grab(grid.geometry()).toImage();
  EXPECT_EQ(shot.pixelColor(barArea.right() + 5, 100), green) << "right of the bar";
  EXPECT_EQ(grid.RowAt(179), 8) << "the sheet scrolls by rows";

  // Deleting rows shrinks the sheet again.
  grid.DeleteRows(2, 0);
  QApplication::processEvents();
  EXPECT_EQ(grid.viewport()->geometry(), QRect(40, 20, 120, 40));
  EXPECT_FALSE(grid.verticalScrollBar()->isVisible());

  // Bar policies of a panel's own: the sheet fills the control.
  grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid.RedrawAll();
  QApplication::processEvents();
  EXPECT_EQ(grid.viewport()->geometry(), QRect(40, 20, 280, 180));
}

// The base control grabbed after scrolling: corner, raised header frames,
// grid lines, the current row's "(n)", the cells' "column:row" and the
// editor at its cell plus its offsets.
TEST(TabViewPainting, BaseDrawingWithBothHeadersAndAnEditor) {
  ensureWidgetApplication();
  QWidget parent;
  parent.resize(400, 300);
  TabView grid;
  makeGrid(grid, parent, QRect(0, 0, 320, 200), 29010, 40, 20, 3, 80, 40, 20);
  auto* editor = new platform::ui::TabViewEdit();
  editor->setFrame(false);
  QPalette red = editor->palette();
  red.setColor(QPalette::Base, QColor(255, 0, 0));
  editor->setPalette(red);
  grid.CreateCellEditor(editor, 4, 1, 60, 16, 29011);
  parent.show();
  ASSERT_TRUE(grid.SetCurrentCell(12, 1));
  ASSERT_TRUE(grid.ActivateEditor(editor));
  grid.verticalScrollBar()->setValue(100);
  QApplication::processEvents();
  // The whole control: corner, header bands and sheet; cells lie at the sheet's place.
  const QImage image = grid.grab().toImage();
  const QPoint sheet = grid.viewport()->pos();
  ASSERT_EQ(sheet, QPoint(40, 20));
  const QPalette palette = grid.palette();
  const QRgb light = palette.color(QPalette::Light).rgb(), dark = palette.color(QPalette::Dark).rgb();

  // The corner and the column headers: highlight left and top, shadow right and bottom.
  EXPECT_EQ(image.pixel(0, 10), light);
  EXPECT_EQ(image.pixel(20, 0), light);
  EXPECT_EQ(image.pixel(39, 10), dark);
  EXPECT_EQ(image.pixel(20, 19), dark);
  EXPECT_EQ(image.pixel(40 + 79, 10), dark);
  EXPECT_EQ(image.pixel(40, 10), light);

  // Grid lines right of and below each cell, none left of column 0 with a row header.
  const QRect cell = grid.CellRect(8, 0).translated(sheet);
  EXPECT_EQ(image.pixel(cell.right(), cell.center().y()), dark);
  EXPECT_EQ(image.pixel(cell.center().x(), cell.bottom()), dark);
  EXPECT_NE(image.pixel(cell.left(), cell.bottom() - 2), dark);

  // The current row's header reads "(13)" on its raised frame.
  const QRect header(0, grid.CellRect(12, 0).top() + sheet.y(), 40, 20);
  QImage alone(header.size(), image.format());
  {
    QPainter painter(&alone);
    painter.setFont(grid.font());
    TabView::DrawRaisedCellFrame(painter, alone.rect());
    TabView::DrawCellText(painter, QStringLiteral("(13)"), 2, 9, 17);
  }
  EXPECT_EQ(image.copy(header), alone);

  // The editor lies at its cell plus its offsets.
  const QRect current = grid.CellRect(12, 1);
  EXPECT_EQ(editor->pos(), current.topLeft() + QPoint(4, 1));
  EXPECT_EQ(image.pixel(sheet.x() + current.left() + 4 + 50, sheet.y() + current.top() + 1 + 8), qRgb(255, 0, 0));

  // The cells say "column:row".
  const QRect plain = grid.CellRect(9, 2).translated(sheet);
  QImage text(plain.size(), image.format());
  {
    QPainter painter(&text);
    painter.fillRect(text.rect(), palette.base());
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(0, plain.height() - 1, plain.width() - 1, plain.height() - 1);
    painter.drawLine(plain.width() - 1, plain.height() - 1, plain.width() - 1, 0);
    painter.setPen(palette.text().color());
    painter.setFont(grid.font());
    painter.drawText(text.rect(), Qt::TextWordWrap, QStringLiteral("2:9"));
  }
  EXPECT_EQ(image.copy(plain), text);
}

TEST(TabViewPainting, WideGridsScrollSidewaysUnderTheRowHeader) {
  ensureWidgetApplication();
  QWidget parent;
  parent.resize(400, 300);
  TabView grid;
  makeGrid(grid, parent, QRect(0, 0, 240, 120), 29013, 40, 20, 3, 100, 3, 20);
  parent.show();
  QApplication::processEvents();
  EXPECT_TRUE(grid.horizontalScrollBar()->isVisible());
  ASSERT_TRUE(grid.SetCurrentCell(0, 2));
  const int view = grid.viewport()->width();
  EXPECT_EQ(grid.horizontalScrollBar()->value(), 300 - view);  // the last column's right edge shows
  EXPECT_EQ(grid.CellRect(0, 2).right(), grid.viewport()->width() - 1);
  EXPECT_EQ(grid.ColumnAt(grid.CellRect(0, 2).center().x()), 2);
  QApplication::processEvents();
  const QImage image = grid.grab().toImage();
  // The row header stays in place while the cells and the column header scroll.
  const QPalette palette = grid.palette();
  const QPoint sheet = grid.viewport()->pos();
  EXPECT_EQ(image.pixel(20, sheet.y() + grid.CellRect(1, 0).center().y()), palette.color(QPalette::Button).rgb());
  const int left = sheet.x() + grid.CellRect(0, 2).left();  // column 2's header item starts there
  EXPECT_EQ(image.pixel(left, 10), palette.color(QPalette::Light).rgb());
  EXPECT_EQ(image.pixel(left - 1, 10), palette.color(QPalette::Dark).rgb());
  EXPECT_EQ(image.pixel(0, 10), palette.color(QPalette::Light).rgb());  // the corner too
}

TEST(TabViewScrolling, LineAndPageStepsGoFromRowToRow) {
  ensureWidgetApplication();
  QWidget parent;
  parent.resize(300, 300);
  TabView grid;
  makeGrid(grid, parent, QRect(0, 0, 200, 100), 29014, 0, 0, 1, 150, 0, 0);
  for (int i = 0; i < 10; ++i) grid.InsertRows(-1, 1, i % 2 ? 30 : 10);  // 10, 30, 10, 30, ...
  parent.show();
  QApplication::processEvents();
  QScrollBar* bar = grid.verticalScrollBar();
  const struct {
    QAbstractSlider::SliderAction action;
    int value;
  } steps[] = {
      {QAbstractSlider::SliderSingleStepAdd, 10}, {QAbstractSlider::SliderSingleStepAdd, 40},
      {QAbstractSlider::SliderSingleStepSub, 10}, {QAbstractSlider::SliderPageStepAdd, 80},
      {QAbstractSlider::SliderPageStepSub, 10},   {QAbstractSlider::SliderSingleStepSub, 0},
      {QAbstractSlider::SliderSingleStepSub, 0},
  };
  for (const auto& step : steps) {
    bar->triggerAction(step.action);
    EXPECT_EQ(bar->value(), step.value) << step.action;
  }
}

// With whole rows the vertical bar counts rows; the origin stays on row tops
// until the view shows the end of the content.
TEST(TabViewScrolling, WholeRowModeCountsRowsOnTheBar) {
  ensureWidgetApplication();
  QWidget parent;
  parent.resize(300, 300);
  TabView grid;
  makeGrid(grid, parent, QRect(0, 0, 200, 100), 29015, 0, 0, 1, 150, 0, 0);
  for (int i = 0; i < 10; ++i) grid.InsertRows(-1, 1, i % 2 ? 30 : 10);  // tops 0, 10, 40, 50, 80, 90, 120, ...
  grid.SetScrollMode(TabView::kScrollWholeRows);
  parent.show();
  QApplication::processEvents();
  ASSERT_EQ(grid.viewport()->height(), 100);
  QScrollBar* bar = grid.verticalScrollBar();
  EXPECT_EQ(bar->maximum(), 6) << "row 6 is the first whose top lies past the last origin (100)";
  EXPECT_EQ(bar->singleStep(), 1);
  const auto origin = [&grid] { return -grid.CellRect(0, 0).top(); };
  const struct {
    int action;  // a bar action, or -1 - thumb position
    int value, origin;
  } steps[] = {
      {QAbstractSlider::SliderSingleStepAdd, 1, 10}, {QAbstractSlider::SliderSingleStepAdd, 2, 40},
      {-1 - 3, 3, 50},                                // the thumb at row 3 shows row 3 at the top
      {QAbstractSlider::SliderPageStepAdd, 6, 100},   // the end: the bar stands at its end
      {QAbstractSlider::SliderSingleStepSub, 4, 80},  {QAbstractSlider::SliderPageStepSub, 1, 10},
      {-1 - 6, 6, 100},                               // row 6's top would leave space below: clamped
      {-1 - 0, 0, 0},
  };
  for (const auto& step : steps) {
    if (step.action < 0) bar->setValue(-1 - step.action);
    else bar->triggerAction(static_cast<QAbstractSlider::SliderAction>(step.action));
    EXPECT_EQ(bar->value(), step.value) << step.action;
    EXPECT_EQ(origin(), step.origin) << step.action;
  }
  // A programmatic scroll moves the bar by rows too.
  ASSERT_TRUE(grid.SetCurrentCell(4, 0));
  grid.ScrollToRow(4);
  EXPECT_EQ(origin(), 80);
  EXPECT_EQ(bar->value(), 4);
  grid.SetScrollMode(0);
  EXPECT_EQ(bar->maximum(), 100) << "back to pixels";
  EXPECT_EQ(bar->value(), 80);
}

// A panel that paints its column header items green keeps the base's
// raised corner, and shows no corner without a row header.
class GreenHeaders : public TabView {
 protected:
  void DrawColumnHeaderFrame(QPainter& painter, const QRect& cell) override { painter.fillRect(cell, Qt::green); }
};

TEST(TabViewPainting, TheCornerIsItsOwnHook) {
  ensureWidgetApplication();
  QWidget parent;
  parent.resize(300, 200);
  GreenHeaders grid;
  makeGrid(grid, parent, QRect(0, 0, 200, 100), 29016, 40, 20, 2, 60, 3, 20);
  parent.show();
  QApplication::processEvents();
  QImage image = grid.grab().toImage();
  EXPECT_EQ(image.pixel(0, 10), grid.palette().color(QPalette::Light).rgb()) << "the corner's highlight edge";
  EXPECT_EQ(image.pixel(20, 10), grid.palette().color(QPalette::Button).rgb());
  EXPECT_EQ(image.pixel(44, 10), QColor(Qt::green).rgb()) << "a column header item";
  grid.ShowHeader(0);
  QApplication::processEvents();
  image = grid.grab().toImage();
  EXPECT_EQ(image.pixel(3, 10), QColor(Qt::green).rgb()) << "the column header starts at the left edge";
}

TEST(TabViewPainting, ColumnZeroHasALeftLineWithoutARowHeader) {
  ensureWidgetApplication();
  QWidget parent;
  parent.resize(300, 200);
  TabView grid;
  makeGrid(grid, parent, QRect(0, 0, 200, 100), 29012, 0, 0, 2, 80, 3, 20);
  parent.show();
  QApplication::processEvents();
  const QImage image = grid.viewport()->grab().toImage();
  const QRgb dark = grid.palette().color(QPalette::Dark).rgb();
  EXPECT_EQ(image.pixel(0, 30), dark);   // left of column 0
  EXPECT_EQ(image.pixel(40, 0), dark);   // above row 0: no column header
  EXPECT_NE(image.pixel(80, 30), dark);  // column 1 has none on its left
}

}  // namespace tab_view_test
