// The grid's in-place editors: offsets, the key hand-over between an editor
// and the grid, Space and Tab, change notifications and combo boxes.

#include "platform/ui/tab_view_editors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>

#include <memory>
#include <vector>

#include "platform/ui/tab_view.h"
#include "tests/common/widget_app.h"

namespace tab_view_editors_test {

using platform::ui::TabView;
using platform::ui::TabViewButton;
using platform::ui::TabViewCombo;
using platform::ui::TabViewEdit;

// Qt needs an application object before the first widget is constructed, so the fixture calls this
// ahead of everything else.
void ensureWidgetApplication() {
  kwtest::ensureWidgetApplication("tab-view-editors-test");
}

// A grid that records the keys it sees first, edits started and changes.
class Grid : public TabView {
 public:
  std::vector<int> keys;
  std::vector<std::pair<int, int>> clicks;  // (row, x)
  int moves = 0;
  int edits = 0;
  int changes = 0;
  bool passSpace = false;
  // The answer to OnTabKey: true lets Tab leave the control, false keeps the focus in the editor.
  bool tabs = true;
  bool PassSpaceToSheet() override { return passSpace; }

 protected:
  // Returning false leaves the key to the grid's normal handling, so a recorded arrow key still
  // moves the current cell.
  bool OnKeyDown(QKeyEvent* event) override {
    keys.push_back(event->key());
    return false;
  }
  // Only counts and opens no editor, which is why the tests call ActivateEditor themselves.
  void StartEdit(int, int) override { ++edits; }
  // Keeps the row and x only; a move made with the keyboard has no point and arrives with x = -1.
  void OnCellClick(int row, int, int x, int) override { clicks.emplace_back(row, x); }
  void OnCurrentCellChanged(int, int) override { ++moves; }
  bool OnTabKey() override { return tabs; }
  void OnEditorChanged(QWidget*) override { ++changes; }
};

class TabViewEditorsTest : public testing::Test {
 protected:
  // Builds a grid of 3 columns and 8 rows with the current cell at row 2, column 1, and one edit
  // that is created but not yet active.
  void SetUp() override {
    ensureWidgetApplication();
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(400, 300);
    m_grid = new Grid();
    m_grid->Create(QRect(0, 0, 300, 100), m_parent.get(), 7001);
    m_grid->ShowHeader(40);
    m_grid->InsertColumns(0, 3, 80);
    // Eight rows of 20 need 160 pixels and the grid is 100 high, so it must scroll vertically; the
    // scrolling tests rely on this.
    m_grid->InsertRows(0, 8, 20);
    // Created after the grid, so it follows it in the tab order and can receive the focus when Tab
    // leaves.
    m_after = new QPushButton(QStringLiteral("after"), m_parent.get());
    m_after->move(0, 200);
    m_edit = new TabViewEdit();
    m_grid->CreateCellEditor(m_edit, 4, 1, 70, 18, 7002);
    // A child widget reports isVisible() only when its parents are shown too.
    m_parent->show();
    ASSERT_TRUE(m_grid->SetCurrentCell(2, 1));
  }
  // Puts the text in and marks it unmodified before activation, so each test starts from an edit
  // the user has not touched.
  void activate(const QString& text) {
    m_edit->setText(text);
    m_edit->setModified(false);
    // A failed assertion here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(m_grid->ActivateEditor(m_edit));
  }
  std::unique_ptr<QWidget> m_parent;
  Grid* m_grid = nullptr;
  TabViewEdit* m_edit = nullptr;
  QPushButton* m_after = nullptr;
};

TEST_F(TabViewEditorsTest, EditorsKeepTheirOffsetsWhileTheGridScrolls) {
  activate("12");
  EXPECT_EQ(m_edit->pos(), m_grid->CellRect(2, 1).topLeft() + QPoint(4, 1));
  m_grid->verticalScrollBar()->setValue(30);
  // CellRect is asked again after scrolling, so this compares with the cell's new place, not with
  // the old one.
  EXPECT_EQ(m_edit->pos(), m_grid->CellRect(2, 1).topLeft() + QPoint(4, 1));
  QLineEdit other;
  EXPECT_FALSE(m_grid->ActivateEditor(&other)) << "the first editor stays";
  EXPECT_TRUE(m_edit->isVisible());
  m_grid->DeactivateEditor();
  EXPECT_FALSE(m_edit->isVisible());
  EXPECT_EQ(m_grid->ActiveEditor(), nullptr);
}

TEST_F(TabViewEditorsTest, AFreshEditHandsTheArrowsToTheGrid) {
  activate("abc");
  QTest::keyClick(m_edit, Qt::Key_Right);
  EXPECT_EQ(m_grid->CurrentColumn(), 2) << "the whole text was selected";
  // The current column is now 2. Home puts the caret at 0, Right moves it to 1 and Left back to 0,
  // all inside the text; only the second Left, with nowhere to go, takes the grid to column 1.
  activate("abc");
  QTest::keyClick(m_edit, Qt::Key_Home);  // the user moves the caret: editing begins
  QTest::keyClick(m_edit, Qt::Key_Right);
  EXPECT_EQ(m_grid->CurrentColumn(), 2);
  EXPECT_EQ(m_edit->cursorPosition(), 1);
  QTest::keyClick(m_edit, Qt::Key_Left);
  QTest::keyClick(m_edit, Qt::Key_Left);  // at the start: to the grid
  EXPECT_EQ(m_grid->CurrentColumn(), 1);
  activate("abc");
  QTest::keyClick(m_edit, Qt::Key_Down);
  EXPECT_EQ(m_grid->CurrentRow(), 3);
}

TEST_F(TabViewEditorsTest, EnterAndEscapeReachTheGridFromEditsOnly) {
  activate("x");
  QTest::keyClick(m_edit, Qt::Key_Return);
  QTest::keyClick(m_edit, Qt::Key_Escape);
  EXPECT_EQ(m_grid->keys, (std::vector<int>{Qt::Key_Return, Qt::Key_Escape}));
  // Both keys reached the hook, but together they started just one edit.
  EXPECT_EQ(m_grid->edits, 1);

  // The grid refuses a second editor while one is active, so the edit has to go before the combo
  // box can be activated.
  m_grid->DeactivateEditor();
  auto* combo = new TabViewCombo();
  m_grid->CreateComboEditor(combo, 0, 2, 3, 70, 27, 7003);
  // A drop height of 0 was passed and becomes 200; a given height such as 120 is kept, as a later
  // test shows.
  EXPECT_EQ(combo->dropHeight, 200);
  EXPECT_EQ(combo->height(), 20);
  EXPECT_EQ(combo->objectName(), "7003");
  combo->AddString(QStringLiteral("one"));
  combo->AddString(QStringLiteral("two"));
  ASSERT_TRUE(m_grid->ActivateEditor(combo));
  EXPECT_EQ(combo->pos(), m_grid->CellRect(m_grid->CurrentRow(), 1).topLeft() + QPoint(2, 3));
  // Drops the Return and Escape recorded from the edit, which would otherwise count against the
  // combo box.
  m_grid->keys.clear();
  QTest::keyClick(combo, Qt::Key_Return);
  QTest::keyClick(combo, Qt::Key_Escape);
  EXPECT_TRUE(m_grid->keys.empty());
  QTest::keyClick(combo, Qt::Key_Down);  // the list is closed: the grid moves
  EXPECT_EQ(m_grid->keys, std::vector<int>{Qt::Key_Down});

  m_grid->DeactivateEditor();
  // A local widget with a Qt parent: it is destroyed at the end of the test, before the fixture's
  // widgets, and takes itself out of the parent's children, so it is not deleted twice.
  TabViewButton button;
  button.setParent(m_grid->viewport());
  ASSERT_TRUE(m_grid->ActivateEditor(&button));
  m_grid->keys.clear();
  QTest::keyClick(&button, Qt::Key_Return);
  QTest::keyClick(&button, Qt::Key_Escape);
  EXPECT_TRUE(m_grid->keys.empty());
  const int row = m_grid->CurrentRow();
  // Up can only move because a row lies above: the Down from the combo box took the grid from row
  // 2 to row 3.
  QTest::keyClick(&button, Qt::Key_Up);
  EXPECT_EQ(m_grid->CurrentRow(), row - 1);
}

TEST_F(TabViewEditorsTest, SpaceGoesToTheGridOnlyWhenItAsksAndTheEditIsWritable) {
  const struct {
    bool passSpace, readOnly, toGrid;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    // Ends the previous round's editor; in the first round none is active and the call has nothing
    // to end.
    m_grid->DeactivateEditor();
    m_grid->passSpace = c.passSpace;
    m_edit->setReadOnly(c.readOnly);
    activate("ab");
    m_grid->keys.clear();
    QTest::keyClick(m_edit, Qt::Key_Space);
    EXPECT_EQ(!m_grid->keys.empty(), c.toGrid) << c.passSpace << c.readOnly;
  }
}

TEST_F(TabViewEditorsTest, ChangesOfTheActiveEditorAreReported) {
  activate("a");
  // Setting the text in activate() may itself be reported, so counting starts after it: the two
  // typed characters then give exactly 2.
  m_grid->changes = 0;
  QTest::keyClicks(m_edit, "bc");
  EXPECT_EQ(m_grid->changes, 2);
  m_grid->DeactivateEditor();
  m_edit->setText("not active");
  EXPECT_EQ(m_grid->changes, 2);

  auto* combo = new TabViewCombo();
  // setEditText has no effect on a combo box that is not editable.
  combo->setEditable(true);
  m_grid->CreateComboEditor(combo, 120, 0, 0, 70, 27, 7004);
  EXPECT_EQ(combo->dropHeight, 120);
  combo->AddString(QStringLiteral("one"));
  combo->AddString(QStringLiteral("two"));
  ASSERT_TRUE(m_grid->ActivateEditor(combo));
  m_grid->changes = 0;
  combo->setCurrentIndex(1);   // selection changed
  // Only a lower bound, because choosing an entry of an editable combo box changes its text as
  // well as its index.
  EXPECT_GE(m_grid->changes, 1);
  const int before = m_grid->changes;
  combo->setEditText(QStringLiteral("typed"));  // text edited
  EXPECT_GT(m_grid->changes, before);
  combo->ResetContent();
  EXPECT_EQ(combo->count(), 0);
}

TEST_F(TabViewEditorsTest, TypingShowsAPartlyHiddenCell) {
  ASSERT_TRUE(m_grid->SetCurrentCell(7, 1));
  activate("");
  m_grid->verticalScrollBar()->setValue(0);  // row 7 is out of view now
  QTest::keyClicks(m_edit, "x");
  // Row 7 is the last one, so bringing it back into view takes the scroll bar to its end.
  EXPECT_EQ(m_grid->verticalScrollBar()->value(), m_grid->verticalScrollBar()->maximum());
}

TEST_F(TabViewEditorsTest, TabLeavesTheControlUnlessRefused) {
  m_parent->activateWindow();
  // A widget has the keyboard focus only while its window is active, so the hasFocus checks must
  // wait for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_parent.get()));
  activate("a");
  ASSERT_TRUE(m_edit->hasFocus());
  m_grid->tabs = false;
  QTest::keyClick(m_edit, Qt::Key_Tab);
  EXPECT_TRUE(m_edit->hasFocus());
  m_grid->tabs = true;
  QTest::keyClick(m_edit, Qt::Key_Tab);
  EXPECT_TRUE(m_after->hasFocus());
}

TEST_F(TabViewEditorsTest, ArrowsAtTheEdgeTellOnlyTheKeyHook) {
  // The last row and last column of the 8 by 3 grid: Down and Right have no cell to go to, so the
  // key hook hears them but no move or click follows.
  ASSERT_TRUE(m_grid->SetCurrentCell(7, 2));
  m_grid->keys.clear();
  m_grid->clicks.clear();
  const int moves = m_grid->moves;
  QTest::keyClick(m_grid, Qt::Key_Down);
  QTest::keyClick(m_grid, Qt::Key_Right);
  EXPECT_EQ(m_grid->keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Right}));
  EXPECT_TRUE(m_grid->clicks.empty());
  EXPECT_EQ(m_grid->moves, moves);
  QTest::keyClick(m_grid, Qt::Key_Up);
  ASSERT_EQ(m_grid->clicks.size(), 1u);
  EXPECT_EQ(m_grid->clicks[0], std::make_pair(6, -1));
  // A click moves, starts the edit and tells the cell and the point; a
  // double click on the current cell starts the edit again.
  const QPoint at = m_grid->CellRect(3, 0).center();
  const int edits = m_grid->edits;
  QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(m_grid->CurrentRow(), 3);
  EXPECT_EQ(m_grid->edits, edits + 1);
  QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  // A lower bound, since a simulated double click may also deliver ordinary presses that start an
  // edit.
  EXPECT_GE(m_grid->edits, edits + 2);
  ASSERT_GE(m_grid->clicks.size(), 2u);
  EXPECT_EQ(m_grid->clicks[1], std::make_pair(3, at.x()));
  // HitTest takes the control's client coordinates, headers included.
  const QPoint client = at + m_grid->viewport()->pos();
  // GridCell puts the column first, so {0, 3} is the cell that CellRect(3, 0) names row first.
  // Adding the viewport's position accounts for the headers.
  EXPECT_EQ(m_grid->HitTest(client.x(), client.y()), (platform::ui::GridCell{0, 3}));
}

TEST_F(TabViewEditorsTest, ColumnFirstFormsAndScrollingToTheTop) {
  EXPECT_EQ(m_grid->GetGridSize(), (platform::ui::GridCell{3, 8}));
  // The fixture's SetCurrentCell(2, 1), given as column 1, row 2.
  EXPECT_EQ(m_grid->GetEditCell(), (platform::ui::GridCell{1, 2}));
  EXPECT_EQ(m_grid->GetCellRect(1, 2), m_grid->CellRect(2, 1));
  EXPECT_TRUE(m_grid->ScrollCellToTop(0, 3));
  EXPECT_EQ(m_grid->GetFirstVisibleCell(), (platform::ui::GridCell{0, 3}));
  // The view stays filled: it ends at the last row, so row 7 cannot be first.
  EXPECT_TRUE(m_grid->ScrollCellToTop(0, 7));
  EXPECT_EQ(m_grid->verticalScrollBar()->value(), m_grid->verticalScrollBar()->maximum());
  EXPECT_LT(m_grid->GetFirstVisibleCell().row, 7);
  // The view already stands at its end, so asking for row 6 moves nothing and the result is false.
  EXPECT_FALSE(m_grid->ScrollCellToTop(0, 6));
  EXPECT_FALSE(m_grid->ScrollCellToTop(5, 0)) << "no such cell";
  // Making a cell visible tells whether the view moved.
  EXPECT_TRUE(m_grid->EnsureCellVisible(0, 1));
  // Row 0 is at the top, so EnsureCellVisible takes the row first, unlike ScrollCellToTop above,
  // which takes the column first.
  EXPECT_EQ(m_grid->CellRect(0, 1).top(), 0);
  EXPECT_FALSE(m_grid->EnsureCellVisible(1, 2)) << "already in view";
  EXPECT_FALSE(m_grid->EnsureCellVisible(9, 0)) << "no such cell";
}

// With three lines and the caret in the middle one, each direction needs two key presses: one to
// reach the outer line, one to leave the editor for the grid.
TEST_F(TabViewEditorsTest, AMultiLineEditLeavesOnlyFromItsFirstAndLastLines) {
  auto* lines = new platform::ui::TabViewTextEdit();
  m_grid->CreateTextEditor(lines, 1, 1, 70, 18, 7005);
  lines->setPlainText(QStringLiteral("one\ntwo\nthree"));
  lines->document()->setModified(false);
  ASSERT_TRUE(m_grid->SetCurrentCell(4, 1));
  ASSERT_TRUE(m_grid->ActivateEditor(lines));
  EXPECT_EQ(lines->pos(), m_grid->CellRect(4, 1).topLeft() + QPoint(1, 1));
  QTextCursor cursor = lines->textCursor();
  cursor.setPosition(5);  // "two": editing has begun
  // textCursor() returns a copy, so the new position counts only once it is set back. Position 5
  // lies in the second line, because "one" and its line break fill positions 0 to 3.
  lines->setTextCursor(cursor);
  QTest::keyClick(lines, Qt::Key_Up);
  EXPECT_EQ(m_grid->CurrentRow(), 4) << "the caret moves to the first line";
  EXPECT_EQ(lines->textCursor().blockNumber(), 0);
  QTest::keyClick(lines, Qt::Key_Up);
  EXPECT_EQ(m_grid->CurrentRow(), 3) << "from the first line the grid moves";

  ASSERT_TRUE(m_grid->ActivateEditor(lines));  // moving the grid closed it
  cursor = lines->textCursor();
  cursor.setPosition(5);
  lines->setTextCursor(cursor);
  QTest::keyClick(lines, Qt::Key_Down);
  EXPECT_EQ(m_grid->CurrentRow(), 3);
  EXPECT_EQ(lines->textCursor().blockNumber(), 2);
  QTest::keyClick(lines, Qt::Key_Down);
  EXPECT_EQ(m_grid->CurrentRow(), 4);
}

TEST_F(TabViewEditorsTest, DeletingRowsMovesTheCurrentRow) {
  activate("x");
  ASSERT_TRUE(m_grid->SetCurrentCell(6, 1));
  // Removes the current row 6 as well. Five rows remain, so the current row falls back to the last
  // of them, row 4.
  ASSERT_TRUE(m_grid->DeleteRows(5, 3));  // rows 5 to 7: the new last row
  EXPECT_EQ(m_grid->RowCount(), 5);
  EXPECT_EQ(m_grid->CurrentRow(), 4);
  EXPECT_EQ(m_grid->CurrentColumn(), 1);
  ASSERT_TRUE(m_grid->DeleteRows(0, 1));  // before it: up by one
  EXPECT_EQ(m_grid->CurrentRow(), 3);
  ASSERT_TRUE(m_grid->SetCurrentCell(1, 1));
  // The editor must be showing before the rows go, or the later check that it is hidden would
  // prove nothing. Moving the current cell may have closed it, so it is activated again if needed.
  ASSERT_TRUE(m_edit->isVisible() || m_grid->ActivateEditor(m_edit));
  // A start of -1 clears the grid even though the count is 0; with no rows left the current row
  // becomes -1 and a further deletion is refused.
  ASSERT_TRUE(m_grid->DeleteRows(-1, 0));  // all rows
  EXPECT_EQ(m_grid->RowCount(), 0);
  EXPECT_EQ(m_grid->CurrentRow(), -1);
  EXPECT_FALSE(m_edit->isVisible());
  EXPECT_FALSE(m_grid->DeleteRows(0, 1));
}

}  // namespace tab_view_editors_test
