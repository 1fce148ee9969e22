#pragma once
// TabView: the scrolling property-sheet control: a sheet of cells with a row
// header on the left and a vertical scroll bar, a current cell, and an
// in-place editor. Derived controls draw the cells and headers, decide
// whether the current cell may be left, react when it changed and start
// editing a cell that is clicked, double-clicked or given Enter. A column
// header row (with a corner square over the row header) is shown when it is
// given a height; it stays in place while the rows scroll under it.

#include <QAbstractScrollArea>
#include <QLineEdit>

#include <vector>

namespace platform::ui {

class TabView : public QAbstractScrollArea {
 public:
  explicit TabView(QWidget* parent = nullptr);

  // Makes the control a child of parent at the rectangle, with the parent's
  // font; its object name is the id.
  bool Create(const QRect& rect, QWidget* parent, int id);
  // Places an in-place editor on the sheet (hidden until activated).
  void CreateCellEditor(QLineEdit* editor, int width, int height, int id);
  // Inserts count columns or rows before index (a negative or too large index
  // appends).
  void InsertColumns(int index, int count, int width);
  void InsertRows(int index, int count, int height);
  // The row header's width; 0 hides it.
  void ShowHeader(int width);
  // The column header's height; 0 (the default) hides it.
  void ShowColumnHeader(int height);
  // Shows the editor at the current cell, focused, its text selected; false
  // when another editor is active.
  bool ActivateEditor(QLineEdit* editor);

  int CurrentRow() const { return m_row; }
  int CurrentColumn() const { return m_column; }
  // Moves to a cell when the current one may be left; false otherwise.
  bool SetCurrentCell(int row, int column);
  int RowCount() const { return static_cast<int>(m_rowHeights.size()); }
  int ColumnCount() const { return static_cast<int>(m_columnWidths.size()); }
  int RowHeaderWidth() const { return m_headerWidth; }
  int ColumnHeaderHeight() const { return m_columnHeaderHeight; }
  int ColumnWidth(int column) const;
  // The row or column under a viewport point; -1 outside every one.
  int RowAt(int y) const;
  int ColumnAt(int x) const;
  // The first row not cut off at the top, and scrolling that makes row the
  // first (kept between the first and the last row).
  int FirstVisibleRow() const;
  void ScrollToRow(int row);
  // The cell in viewport coordinates (scrolled).
  QRect CellRect(int row, int column) const;
  QLineEdit* Editor() const { return m_editor; }

 protected:
  virtual void DrawCell(QPainter& painter, int row, int column, const QRect& cell);
  virtual void DrawRowHeader(QPainter& painter, int row, const QRect& cell);
  virtual bool CanLeaveCell() { return true; }
  virtual void CurrentCellChanged() {}
  // The cell's background and grid lines (the current cell highlighted).
  virtual void DrawCellFrame(QPainter& painter, int row, int column, const QRect& cell);
  // Drawn over the current cell after every cell.
  virtual void DrawCurrentCell(QPainter& painter, const QRect& cell);
  // A raised frame under each column header and the corner.
  virtual void DrawColumnHeaderFrame(QPainter& painter, const QRect& cell);
  virtual void DrawColumnHeader(QPainter& painter, int column, const QRect& cell);
  virtual void DrawCorner(QPainter& painter, const QRect& cell);
  // A click, a double click or Enter on the current cell.
  virtual void StartEdit(int row, int column);
  // Keys the control sees before its own handling; true when used.
  virtual bool OnKeyDown(QKeyEvent* event);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateScrollBar();
  void PlaceEditor();
  int RowTop(int row) const;
  int RowsHeight() const;
  void PaintColumnHeader(QPainter& painter);

  std::vector<int> m_columnWidths, m_rowHeights;
  int m_headerWidth = 0;
  int m_columnHeaderHeight = 0;
  int m_row = -1, m_column = -1;
  QLineEdit* m_editor = nullptr;
};

}  // namespace platform::ui
