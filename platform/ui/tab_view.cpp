#include "platform/ui/tab_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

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

int TabView::RowTop(int row) const {
  return std::accumulate(m_rowHeights.begin(), m_rowHeights.begin() + row, 0) - verticalScrollBar()->value();
}

int TabView::RowAt(int y) const {
  int top = -verticalScrollBar()->value();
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
    const int top = RowTop(row) + verticalScrollBar()->value();
    const int bottom = top + m_rowHeights[static_cast<std::size_t>(row)];
    if (top < verticalScrollBar()->value()) verticalScrollBar()->setValue(top);
    else if (bottom > verticalScrollBar()->value() + viewport()->height())
      verticalScrollBar()->setValue(bottom - viewport()->height());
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

void TabView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  painter.setBackgroundMode(Qt::TransparentMode);
  for (int row = 0; row < RowCount(); ++row) {
    const int top = RowTop(row);
    const int height = m_rowHeights[static_cast<std::size_t>(row)];
    if (top + height < 0 || top > viewport()->height()) continue;
    if (m_headerWidth > 0) {
      const QRect header(0, top, m_headerWidth, height);
      painter.fillRect(header, palette().button());
      painter.setPen(palette().mid().color());
      painter.drawRect(header.adjusted(0, 0, -1, -1));
      painter.setPen(palette().buttonText().color());
      DrawRowHeader(painter, row, header);
    }
    for (int column = 0; column < static_cast<int>(m_columnWidths.size()); ++column) {
      const QRect cell = CellRect(row, column);
      painter.fillRect(cell, row == m_row && column == m_column ? palette().highlight() : palette().base());
      painter.setPen(palette().mid().color());
      painter.drawRect(cell.adjusted(0, 0, -1, -1));
      painter.setPen(row == m_row && column == m_column ? palette().highlightedText().color()
                                                        : palette().text().color());
      DrawCell(painter, row, column, cell);
    }
  }
}

void TabView::mousePressEvent(QMouseEvent* event) {
  const int row = RowAt(static_cast<int>(event->position().y()));
  if (row >= 0 && !m_columnWidths.empty()) SetCurrentCell(row, 0);
}

void TabView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down && m_row + 1 < RowCount()) SetCurrentCell(m_row + 1, std::max(m_column, 0));
  else if (event->key() == Qt::Key_Up && m_row > 0) SetCurrentCell(m_row - 1, std::max(m_column, 0));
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
  verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(m_rowHeights.empty() ? 1 : m_rowHeights.front());
}

}  // namespace platform::ui
