#include "platform/ui/tab_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <numeric>

namespace platform::ui {

TabView::TabView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
}

bool TabView::Create(const QRect& rect, QWidget* parent, int id) {
  setParent(parent);
  setFont(parent ? parent->font() : font());
  setObjectName(QString::number(id));
  setGeometry(rect);
  show();
  return true;
}

void TabView::CreateCellEditor(QLineEdit* editor, int width, int height, int id) {
  m_editor = editor;
  editor->setParent(viewport());
  editor->setObjectName(QString::number(id));
  editor->setFont(font());
  editor->resize(width, height);
  editor->hide();
}

void TabView::InsertColumns(int index, int count, int width) {
  if (index < 0 || index > static_cast<int>(m_columnWidths.size())) index = static_cast<int>(m_columnWidths.size());
  m_columnWidths.insert(m_columnWidths.begin() + index, static_cast<std::size_t>(std::max(count, 0)), width);
  viewport()->update();
}

void TabView::InsertRows(int index, int count, int height) {
  if (index < 0 || index > RowCount()) index = RowCount();
  m_rowHeights.insert(m_rowHeights.begin() + index, static_cast<std::size_t>(std::max(count, 0)), height);
  UpdateScrollBar();
  viewport()->update();
}

void TabView::ShowHeader(int width) {
  m_headerWidth = std::max(width, 0);
  viewport()->update();
}

void TabView::ShowColumnHeader(int height) {
  m_columnHeaderHeight = std::max(height, 0);
  UpdateScrollBar();
  viewport()->update();
}

int TabView::RowTop(int row) const {
  return m_columnHeaderHeight + std::accumulate(m_rowHeights.begin(), m_rowHeights.begin() + row, 0) -
         verticalScrollBar()->value();
}

int TabView::RowsHeight() const { return std::max(0, viewport()->height() - m_columnHeaderHeight); }

int TabView::ColumnWidth(int column) const {
  return column >= 0 && column < ColumnCount() ? m_columnWidths[static_cast<std::size_t>(column)] : 0;
}

int TabView::ColumnAt(int x) const {
  int left = m_headerWidth;
  for (int column = 0; column < ColumnCount(); ++column) {
    const int right = left + m_columnWidths[static_cast<std::size_t>(column)];
    if (x >= left && x < right) return column;
    left = right;
  }
  return -1;
}

int TabView::FirstVisibleRow() const {
  if (RowCount() == 0) return -1;
  for (int row = 0; row < RowCount(); ++row) {
    if (RowTop(row) >= m_columnHeaderHeight) return row;
  }
  return RowCount() - 1;
}

void TabView::ScrollToRow(int row) {
  if (RowCount() == 0) return;
  row = std::clamp(row, 0, RowCount() - 1);
  verticalScrollBar()->setValue(std::accumulate(m_rowHeights.begin(), m_rowHeights.begin() + row, 0));
}

int TabView::RowAt(int y) const {
  if (y < m_columnHeaderHeight) return -1;
  int top = m_columnHeaderHeight - verticalScrollBar()->value();
  for (int row = 0; row < RowCount(); ++row) {
    const int bottom = top + m_rowHeights[static_cast<std::size_t>(row)];
    if (y >= top && y < bottom) return row;
    top = bottom;
  }
  return -1;
}

QRect TabView::CellRect(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= static_cast<int>(m_columnWidths.size())) return {};
  const int left = m_headerWidth + std::accumulate(m_columnWidths.begin(), m_columnWidths.begin() + column, 0);
  return QRect(left, RowTop(row), m_columnWidths[static_cast<std::size_t>(column)],
               m_rowHeights[static_cast<std::size_t>(row)]);
}

bool TabView::SetCurrentCell(int row, int column) {
  if (row == m_row && column == m_column) return true;
  if (m_row >= 0 && !CanLeaveCell()) return false;
  if (m_editor) m_editor->hide();
  m_row = row;
  m_column = column;
  // Keep the new row in view.
  if (row >= 0) {
    const int top = RowTop(row) - m_columnHeaderHeight + verticalScrollBar()->value();
    const int bottom = top + m_rowHeights[static_cast<std::size_t>(row)];
    if (top < verticalScrollBar()->value()) verticalScrollBar()->setValue(top);
    else if (bottom > verticalScrollBar()->value() + RowsHeight())
      verticalScrollBar()->setValue(bottom - RowsHeight());
  }
  CurrentCellChanged();
  viewport()->update();
  return true;
}

bool TabView::ActivateEditor(QLineEdit* editor) {
  if (m_editor && m_editor != editor && m_editor->isVisible()) return false;
  m_editor = editor;
  PlaceEditor();
  editor->show();
  editor->setFocus();
  editor->selectAll();
  return true;
}

void TabView::PlaceEditor() {
  if (!m_editor) return;
  const QRect cell = CellRect(m_row, m_column);
  if (cell.isValid()) m_editor->move(cell.topLeft());
}

void TabView::DrawCell(QPainter&, int, int, const QRect&) {}

void TabView::DrawRowHeader(QPainter&, int, const QRect&) {}

void TabView::DrawCellFrame(QPainter& painter, int row, int column, const QRect& cell) {
  const bool current = row == m_row && column == m_column;
  painter.fillRect(cell, current ? palette().highlight() : palette().base());
  painter.setPen(palette().mid().color());
  painter.drawRect(cell.adjusted(0, 0, -1, -1));
  painter.setPen(current ? palette().highlightedText().color() : palette().text().color());
}

void TabView::DrawCurrentCell(QPainter&, const QRect&) {}

void TabView::DrawColumnHeaderFrame(QPainter& painter, const QRect& cell) {
  painter.fillRect(cell, palette().button());
  painter.setPen(palette().light().color());
  painter.drawLine(cell.topLeft(), cell.topRight());
  painter.drawLine(cell.topLeft(), cell.bottomLeft());
  painter.setPen(palette().dark().color());
  painter.drawLine(cell.bottomLeft(), cell.bottomRight());
  painter.drawLine(cell.topRight(), cell.bottomRight());
  painter.setPen(palette().buttonText().color());
}

void TabView::DrawColumnHeader(QPainter&, int, const QRect&) {}

void TabView::DrawCorner(QPainter&, const QRect&) {}

void TabView::StartEdit(int, int) {}

bool TabView::OnKeyDown(QKeyEvent*) { return false; }

void TabView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.save();
  painter.setClipRect(QRect(0, m_columnHeaderHeight, viewport()->width(), RowsHeight()));
  for (int row = 0; row < RowCount(); ++row) {
    const int top = RowTop(row);
    const int height = m_rowHeights[static_cast<std::size_t>(row)];
    if (top + height < m_columnHeaderHeight || top > viewport()->height()) continue;
    if (m_headerWidth > 0) {
      const QRect header(0, top, m_headerWidth, height);
      painter.fillRect(header, palette().button());
      painter.setPen(palette().mid().color());
      painter.drawRect(header.adjusted(0, 0, -1, -1));
      painter.setPen(palette().buttonText().color());
      DrawRowHeader(painter, row, header);
    }
    for (int column = 0; column < ColumnCount(); ++column) {
      const QRect cell = CellRect(row, column);
      painter.save();
      DrawCellFrame(painter, row, column, cell);
      DrawCell(painter, row, column, cell);
      painter.restore();
    }
  }
  const QRect current = CellRect(m_row, m_column);
  if (current.isValid()) DrawCurrentCell(painter, current);
  painter.restore();
  if (m_columnHeaderHeight > 0) PaintColumnHeader(painter);
}

void TabView::PaintColumnHeader(QPainter& painter) {
  if (m_headerWidth > 0) {
    const QRect corner(0, 0, m_headerWidth, m_columnHeaderHeight);
    DrawColumnHeaderFrame(painter, corner);
    DrawCorner(painter, corner);
  }
  int left = m_headerWidth;
  for (int column = 0; column < ColumnCount(); ++column) {
    const QRect cell(left, 0, m_columnWidths[static_cast<std::size_t>(column)], m_columnHeaderHeight);
    DrawColumnHeaderFrame(painter, cell);
    DrawColumnHeader(painter, column, cell);
    left = cell.right() + 1;
  }
}

void TabView::mousePressEvent(QMouseEvent* event) {
  const int row = RowAt(static_cast<int>(event->position().y()));
  if (row < 0 || m_columnWidths.empty()) return;
  const int column = std::max(ColumnAt(static_cast<int>(event->position().x())), 0);
  if (SetCurrentCell(row, column) && m_row == row) StartEdit(m_row, m_column);
}

void TabView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = RowAt(static_cast<int>(event->position().y()));
  if (row >= 0 && row == m_row) StartEdit(m_row, m_column);
}

void TabView::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown(event)) {
    event->accept();
    return;
  }
  const int column = std::max(m_column, 0);
  if (event->key() == Qt::Key_Down && m_row + 1 < RowCount()) SetCurrentCell(m_row + 1, column);
  else if (event->key() == Qt::Key_Up && m_row > 0) SetCurrentCell(m_row - 1, column);
  else if (event->key() == Qt::Key_Right && m_row >= 0 && m_column + 1 < ColumnCount()) SetCurrentCell(m_row, m_column + 1);
  else if (event->key() == Qt::Key_Left && m_row >= 0 && m_column > 0) SetCurrentCell(m_row, m_column - 1);
  else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_row >= 0) StartEdit(m_row, m_column);
  else QAbstractScrollArea::keyPressEvent(event);
}

void TabView::scrollContentsBy(int, int) {
  PlaceEditor();
  viewport()->update();
}

void TabView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBar();
}

void TabView::UpdateScrollBar() {
  const int total = std::accumulate(m_rowHeights.begin(), m_rowHeights.end(), 0);
  verticalScrollBar()->setRange(0, std::max(0, total - RowsHeight()));
  verticalScrollBar()->setPageStep(RowsHeight());
  verticalScrollBar()->setSingleStep(m_rowHeights.empty() ? 1 : m_rowHeights.front());
}

}  // namespace platform::ui
