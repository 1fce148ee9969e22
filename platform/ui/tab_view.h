#pragma once
// TabView: the scrolling property-sheet control: a sheet of cells (the
// TabViewSheet, the control's viewport) with a row header band on the left
// and a column header band on top (TabViewHeader children), two scroll
// bars, a current cell, and an in-place editor. Derived controls draw the cells and headers, decide
// whether the current cell may be left, react when it changed and start
// editing a cell that is clicked, double-clicked or given Enter. A column
// header row (with a corner square over the row header) is shown when it is
// given a height; it stays in place while the rows scroll under it.

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <vector>

#include "platform/ui/tab_view_grid.h"

namespace platform::ui {

class TabView;

// The cell area. The control paints it and takes its mouse and keys; cell
// rectangles and mouse positions are in its coordinates. A derived panel may
// put a sheet of its own in place (TabView::ReplaceSheet).
class TabViewSheet : public QWidget {
 public:
  explicit TabViewSheet(TabView* owner = nullptr);
  TabView* Owner() const { return m_owner; }

  // Where an editor of any other class than the grid's own lies in its cell.
  int editorMarginX = 3;
  int editorMarginY = 2;
  // Puts the owner's active editor over its current cell at the editor's
  // offsets (the margins for other editors), keeping its size. Called after
  // every scroll, layout and move of the current cell.
  virtual void PlaceEditor();

 private:
  friend class TabView;
  TabView* m_owner;
};

// A header band beside the sheet, one item per row (kind 1) or per column
// (kind 0); its items follow the sheet's scrolling. The mouse does nothing
// over it.
class TabViewHeader : public QWidget {
 public:
  static constexpr int kRows = 1;
  static constexpr int kColumns = 0;
  TabViewHeader(TabView* owner, int kind);
  int Kind() const { return m_kind; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Clicks end here: they neither move the cell nor reach the dialog.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TabView* m_owner;
  int m_kind;
};

class TabView : public QAbstractScrollArea {
 public:
  explicit TabView(QWidget* parent = nullptr);

  // Makes the control a child of parent at the rectangle, with the parent's
  // font; its object name is the id.
  bool Create(const QRect& rect, QWidget* parent, int id);
  // Places an in-place editor on the sheet (hidden until activated); an
  // editor of the grid's own classes keeps (x, y) as its offset in the cell,
  // any other lies at the sheet's margins (3 and 2 pixels in). Changes of an active editor's text or
  // selection reach OnEditorChanged.
  void CreateCellEditor(QLineEdit* editor, int width, int height, int id);
  void CreateCellEditor(QLineEdit* editor, int x, int y, int width, int height, int id);
  // A multi-line edit box, placed as the line edits are.
  void CreateTextEditor(QPlainTextEdit* editor, int x, int y, int width, int height, int id);
  // A combo box whose list drops dropHeight pixels (200 for 0) and whose
  // field is height - 7 high.
  void CreateComboEditor(QComboBox* combo, int dropHeight, int x, int y, int width, int height, int id);
  // Inserts count columns or rows before index (a negative or too large index
  // appends); the first insertion that leaves a non-empty grid makes cell
  // (0, 0) current. False (nothing changed) when the grid cannot grow.
  bool InsertColumns(int index, int count, int width);
  bool InsertRows(int index, int count, int height);
  // Deletes rows: below 0 all, at or past the end the last, else count from
  // index (to the end when count is below 1 or too large). The current row
  // follows: to the row after the deleted ones, the new last row, or none.
  // False on a grid without rows.
  bool DeleteRows(int index, int count);
  // Scroll-mode bits: the horizontal bar counts whole columns, the vertical
  // bar whole rows (else both count pixels).
  static constexpr unsigned kScrollWholeColumns = 1;
  static constexpr unsigned kScrollWholeRows = 2;
  void SetScrollMode(unsigned mode);
  unsigned ScrollMode() const { return m_scrollMode; }
  // The row header's width; 0 hides it.
  void ShowHeader(int width);
  TabViewSheet* Sheet() const { return dynamic_cast<TabViewSheet*>(viewport()); }
  TabViewHeader* RowHeader() const { return m_rowHeader; }
  TabViewHeader* ColumnHeader() const { return m_columnHeader; }
  // Puts the sheet in place of the current one, which is destroyed; the
  // editors move to the new sheet (the active one is hidden first).
  void ReplaceSheet(TabViewSheet* sheet);
  // The column header's height; 0 (the default) hides it.
  void ShowColumnHeader(int height);
  // Shows the editor at the current cell, focused, an edit's text selected;
  // false while an editor is active (that one stays).
  bool ActivateEditor(QWidget* editor);
  // Hides the active editor and forgets it; every move of the current cell does.
  void DeactivateEditor();
  // Scrolls the cell into view (the left and top edges win); true when the
  // view scrolled.
  bool EnsureCellVisible(int row, int column);
  // A key an editor hands over, handled as if pressed in the grid.
  void HandKey(QKeyEvent* event);
  // Asked by an edit box on Space: whether the grid takes it.
  virtual bool PassSpaceToSheet() { return false; }

  int CurrentRow() const { return m_row; }
  int CurrentColumn() const { return m_column; }
  // Moves to a cell (clamped into the grid) when the current one may be
  // left; false otherwise. A move to the current cell is carried out too.
  bool SetCurrentCell(int row, int column);
  bool IsValidCell(int row, int column) const { return m_grid.IsValidCell(column, row); }
  // The cell under a point of the control's client area (headers and frame
  // included), clamped into the grid.
  GridCell HitTest(int x, int y) const;

  // Column-first forms, as the grid's geometry counts.
  GridCell GetGridSize() const { return {ColumnCount(), RowCount()}; }
  GridCell GetEditCell() const { return {m_column, m_row}; }
  QRect GetCellRect(int column, int row) const { return CellRect(row, column); }
  // Scrolls so the cell is the first visible row; true when the view moved.
  bool ScrollCellToTop(int column, int row);
  GridCell GetFirstVisibleCell() const;
  // Repaints one cell with its row and column header items, or everything.
  void RedrawCell(int column, int row);
  void RedrawAll();
  int RowCount() const { return m_grid.RowCount(); }
  int ColumnCount() const { return m_grid.ColumnCount(); }
  int RowHeaderWidth() const { return m_headerWidth; }
  int ColumnHeaderHeight() const { return m_columnHeaderHeight; }
  int ColumnWidth(int column) const;
  // The row or column under a sheet point, clamped into the grid (below the
  // last row is the last row); -1 on an empty axis.
  int RowAt(int y) const;
  int ColumnAt(int x) const;
  // The first row not cut off at the top, and scrolling that makes row the
  // first (kept between the first and the last row).
  int FirstVisibleRow() const;
  void ScrollToRow(int row);
  // The cell in sheet coordinates (scrolled).
  QRect CellRect(int row, int column) const;
  // Text anchored at (x, y): flags 0 take the default alignment (9); bit 4
  // puts x at the text's right end, else bit 2 at its centre; bit 0x20 puts
  // y at its bottom, else bit 0x10 at its middle.
  static void DrawCellText(QPainter& painter, const QString& text, int x, int y, unsigned flags);
  // The button face with highlight edges left and top and shadow edges right
  // and bottom (one pixel each).
  static void DrawRaisedCellFrame(QPainter& painter, const QRect& rect);

  QLineEdit* Editor() const { return qobject_cast<QLineEdit*>(m_editor); }
  QWidget* ActiveEditor() const { return m_editor; }

 protected:
  // The base draws "column:row", the row headers "n" ("(n)" for the
  // current row, from 1) and the column headers likewise.
  virtual void DrawCell(QPainter& painter, int row, int column, const QRect& cell);
  virtual void DrawRowHeaderFrame(QPainter& painter, int row, const QRect& cell);
  virtual void DrawRowHeader(QPainter& painter, int row, const QRect& cell);
  // Before the current cell moves to the (clamped) target, only while the
  // current cell is valid; false keeps it.
  virtual bool CanLeaveCell(int newColumn, int newRow) {
    (void)newColumn, (void)newRow;
    return true;
  }
  // After the current cell moved; the old one is (-1, -1) at first.
  virtual void OnCurrentCellChanged(int oldColumn, int oldRow) { (void)oldColumn, (void)oldRow; }
  // The window colour with grid lines right of and below the cell (left of
  // column 0 only without a row header, above row 0 only without a column
  // header).
  virtual void DrawCellFrame(QPainter& painter, int row, int column, const QRect& cell);
  // Drawn over the current cell after every cell.
  virtual void DrawCurrentCell(QPainter& painter, const QRect& cell);
  // A raised frame under each column header.
  virtual void DrawColumnHeaderFrame(QPainter& painter, const QRect& cell);
  virtual void DrawColumnHeader(QPainter& painter, int column, const QRect& cell);
  // The square over the row header and left of the column header, painted
  // only with both headers shown: a raised frame.
  virtual void DrawCorner(QPainter& painter, const QRect& cell);
  // A click, a double click or Enter on the current cell.
  virtual void StartEdit(int row, int column);
  // After a left click (the cell under the mouse and the sheet point) and
  // after every arrow-key move (the current cell, x = y = -1).
  virtual void OnCellClick(int row, int column, int x, int y) {
    (void)row, (void)column, (void)x, (void)y;
  }
  // Keys the control sees before its own handling; true when used.
  virtual bool OnKeyDown(QKeyEvent* event);
  // Tab in the control or its editor; false keeps the focus where it is.
  virtual bool OnTabKey() { return true; }
  // The active editor's text or selection changed.
  virtual void OnEditorChanged(QWidget* editor) { (void)editor; }
  // Free hooks of the headers for a derived panel; the control never calls them.
  virtual void RowHeaderHook(int first, int second, int third) { (void)first, (void)second, (void)third; }
  virtual void ColumnHeaderHook(int first, int second, int third) { (void)first, (void)second, (void)third; }

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateScrollBar();
  // The sheet shrinks to its content (see the definition for when), the
  // bars keeping beside it.
  void FitSheetToContent();
  void KeepBarsBesideSheet();
  void PlaceEditor();
  void WatchEditor(QWidget* editor, int id);
  // Editors of the grid's own classes keep (x, y) as their offset.
  static void SetOffset(QWidget* editor, int x, int y);
  void FocusPastTheControl(bool forward);
  void AfterInsertion();
  int RowTop(int row) const;
  int RowsHeight() const;
  int Scrolled() const;
  int ScrolledX() const;
  // The width the cells have right of the row header.
  int ColumnsWidth() const;
  // The grid's origin is what is shown; the bars follow it (in pixels, or
  // in indexes under the scroll mode).
  void GiveOrigin();
  void ShowOrigin();
  bool WholeRows() const { return m_scrollMode & kScrollWholeRows; }
  bool WholeColumns() const { return m_scrollMode & kScrollWholeColumns; }
  int BarPosition(bool vertical) const;
  int OriginFromBar(bool vertical) const;
  void SetUpBar(QScrollBar* bar, bool whole, int total, int view, bool vertical);
  void OnScrollAction(int action, bool vertical);
  friend class TabViewHeader;
  void PaintRowHeader(QPainter& painter, int width);
  void PaintColumnHeader(QPainter& painter, int height);
  void PaintCorner();
  // Keeps the header bands beside the sheet, shown only with a size.
  void PlaceHeaders();

  TabViewGrid m_grid;
  int m_headerWidth = 0;
  int m_columnHeaderHeight = 0;
  TabViewHeader* m_rowHeader;
  TabViewHeader* m_columnHeader;
  unsigned m_scrollMode = 0;
  QMargins m_sheetSlack;  // the control's room right of and below the sheet and its bars
  bool m_placing = false, m_placeAgain = false;
  QSize m_fittedSheet;  // the sheet's size by the layout while it shrinks to its content
  bool m_settingBars = false;  // the bars are moved to the origin, not the other way
  int m_row = -1, m_column = -1;
  QWidget* m_editor = nullptr;  // the active editor
};

}  // namespace platform::ui
