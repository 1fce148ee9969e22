#pragma once
// TabView: the scrolling property-sheet control: a sheet of cells with a row
// header on the left and a vertical scroll bar, a current cell, and an
// in-place editor. Derived controls draw the cells and headers, decide
// whether the current cell may be left and react when it changed. Only what
// the parameter sheet of the script dialogs needs is here; column headers
// are not shown.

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
  // Shows the editor at the current cell, focused, its text selected; false
  // when another editor is active.
  bool ActivateEditor(QLineEdit* editor);

  int CurrentRow() const { return m_row; }
  int CurrentColumn() const { return m_column; }
  // Moves to a cell when the current one may be left; false otherwise.
  bool SetCurrentCell(int row, int column);
  int RowCount() const { return static_cast<int>(m_rowHeights.size()); }
  int RowHeaderWidth() const { return m_headerWidth; }
  // The cell in viewport coordinates (scrolled).
  QRect CellRect(int row, int column) const;
  QLineEdit* Editor() const { return m_editor; }

 protected:
  virtual void DrawCell(QPainter& painter, int row, int column, const QRect& cell);
  virtual void DrawRowHeader(QPainter& painter, int row, const QRect& cell);
  virtual bool CanLeaveCell() { return true; }
  virtual void CurrentCellChanged() {}

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateScrollBar();
  void PlaceEditor();
  int RowTop(int row) const;
  int RowAt(int y) const;

  std::vector<int> m_columnWidths, m_rowHeights;
  int m_headerWidth = 0;
  int m_row = -1, m_column = -1;
  QLineEdit* m_editor = nullptr;
};

}  // namespace platform::ui
