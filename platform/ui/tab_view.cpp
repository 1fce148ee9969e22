#include "platform/ui/tab_view.h"

#include <QAbstractItemView>
#include <QApplication>

#include "platform/ui/tab_view_editors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace platform::ui {

TabViewSheet::TabViewSheet(TabView* owner) : m_owner(owner) {}

TabViewHeader::TabViewHeader(TabView* owner, int kind) : QWidget(owner), m_owner(owner), m_kind(kind) { hide(); }

void TabViewHeader::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TabViewHeader::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void TabViewHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(m_owner->font());
  painter.setBackgroundMode(Qt::TransparentMode);
  if (m_kind == kRows) m_owner->PaintRowHeader(painter, width());
  else m_owner->PaintColumnHeader(painter, height());
}

TabView::TabView(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_rowHeader(new TabViewHeader(this, TabViewHeader::kRows)),
      m_columnHeader(new TabViewHeader(this, TabViewHeader::kColumns)) {
  setViewport(new TabViewSheet(this));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Line and page steps go from row to row (column to column) by the grid's rules.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) { OnScrollAction(action, true); });
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnScrollAction(action, false); });
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  // The bars follow a sheet that is smaller than the control.
  for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
    if (QWidget* holder = bar->parentWidget(); holder && holder != this) holder->installEventFilter(this);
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
  CreateCellEditor(editor, 0, 0, width, height, id);
}

void TabView::CreateCellEditor(QLineEdit* editor, int x, int y, int width, int height, int id) {
  SetOffset(editor, x, y);
  editor->resize(width, height);
  WatchEditor(editor, id);
  connect(editor, &QLineEdit::textChanged, this, [this, editor] {
    if (m_editor == editor) OnEditorChanged(editor);
  });
}

void TabView::CreateTextEditor(QPlainTextEdit* editor, int x, int y, int width, int height, int id) {
  SetOffset(editor, x, y);
  editor->resize(width, height);
  WatchEditor(editor, id);
  connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
    if (m_editor == editor) OnEditorChanged(editor);
  });
}

void TabView::CreateComboEditor(QComboBox* combo, int dropHeight, int x, int y, int width, int height, int id) {
  const int drop = dropHeight == 0 ? 200 : dropHeight;
  SetOffset(combo, x, y);
  if (auto* own = dynamic_cast<TabViewCombo*>(combo)) own->dropHeight = drop;
  combo->resize(width, height - 7);
  combo->view()->setMaximumHeight(drop);
  WatchEditor(combo, id);
  connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] {
    if (m_editor == combo) OnEditorChanged(combo);
  });
  connect(combo, &QComboBox::editTextChanged, this, [this, combo] {
    if (m_editor == combo) OnEditorChanged(combo);
  });
}

void TabView::SetOffset(QWidget* editor, int x, int y) {
  if (auto* own = dynamic_cast<CellOffset*>(editor)) {
    own->offsetX = x;
    own->offsetY = y;
  }
}

void TabView::ReplaceSheet(TabViewSheet* sheet) {
  if (!sheet || sheet == Sheet()) return;
  DeactivateEditor();
  QWidget* old = viewport();
  sheet->m_owner = this;
  // The panel's editors live on the sheet; they must outlive the old one.
  for (QWidget* editor : old->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    editor->setParent(sheet);
    editor->hide();
  }
  sheet->setMouseTracking(old->hasMouseTracking());
  setViewport(sheet);  // destroys the old sheet
  PlaceHeaders();
  RedrawAll();
}

void TabView::WatchEditor(QWidget* editor, int id) {
  editor->setParent(viewport());
  editor->setObjectName(QString::number(id));
  editor->setFont(font());
  editor->hide();
}

bool TabView::InsertColumns(int index, int count, int width) {
  if (!m_grid.InsertColumns(index, count, width)) return false;
  AfterInsertion();
  return true;
}

bool TabView::InsertRows(int index, int count, int height) {
  if (!m_grid.InsertRows(index, count, height)) return false;
  AfterInsertion();
  return true;
}

void TabView::AfterInsertion() {
  UpdateScrollBar();
  viewport()->update();
  if (ColumnCount() > 0 && RowCount() > 0 && !IsValidCell(m_row, m_column)) SetCurrentCell(0, 0);
}

bool TabView::DeleteRows(int index, int count) {
  int row = m_row;
  const int first = index < 0 ? 0 : std::min(index, RowCount() - 1);
  if (!m_grid.DeleteRows(index, count, m_row, &row)) return false;
  UpdateScrollBar();
  viewport()->update();
  if (row < 0) {
    DeactivateEditor();
    m_row = -1;
  } else if (row != m_row || m_row >= first) {
    SetCurrentCell(row, m_column);
  }
  return true;
}

bool TabView::ScrollCellToTop(int column, int row) {
  if (!IsValidCell(row, column)) return false;
  const bool moved = m_grid.ScrollCellToTop(column, row, ColumnsWidth(), RowsHeight());
  GiveOrigin();
  return moved;
}

GridCell TabView::GetFirstVisibleCell() const {
  return m_grid.FirstVisibleCell();
}

void TabView::OnScrollAction(int action, bool vertical) {
  int code = -1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = kScrollLineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = kScrollLineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = kScrollPageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = kScrollPageDown; break;
    default: return;
  }
  if (vertical) m_grid.ScrollVertical(code, 0, WholeRows(), RowsHeight(), ColumnsWidth(), RowsHeight());
  else m_grid.ScrollHorizontal(code, 0, WholeColumns(), ColumnsWidth(), ColumnsWidth(), RowsHeight());
  // The bar applies this position after the action; the origin is already set.
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  m_settingBars = true;
  bar->setSliderPosition(BarPosition(vertical));
  m_settingBars = false;
  ShowOrigin();
}

void TabView::SetScrollMode(unsigned mode) {
  m_scrollMode = mode & (kScrollWholeColumns | kScrollWholeRows);
  UpdateScrollBar();
}

int TabView::BarPosition(bool vertical) const {
  const int origin = vertical ? m_grid.originY : m_grid.originX;
  if (!(vertical ? WholeRows() : WholeColumns())) return origin;
  const QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  const int view = vertical ? RowsHeight() : ColumnsWidth();
  const int total = vertical ? m_grid.TotalHeight() : m_grid.TotalWidth();
  // Once the view shows the end of the content the bar stands at its end.
  if (total > view && origin >= total - view) return bar->maximum();
  return std::max(0, vertical ? m_grid.RowAt(origin) : m_grid.ColumnAt(origin));
}

int TabView::OriginFromBar(bool vertical) const {
  const int value = (vertical ? verticalScrollBar() : horizontalScrollBar())->value();
  if (!(vertical ? WholeRows() : WholeColumns())) return value;
  return vertical ? m_grid.RowTop(value) : m_grid.ColumnLeft(value);
}

int TabView::ScrolledX() const { return m_grid.originX; }

int TabView::ColumnsWidth() const { return m_fittedSheet.isValid() ? m_fittedSheet.width() : viewport()->width(); }

void TabView::GiveOrigin() {
  m_settingBars = true;
  horizontalScrollBar()->setValue(BarPosition(false));
  verticalScrollBar()->setValue(BarPosition(true));
  m_settingBars = false;
  ShowOrigin();
}

void TabView::ShowOrigin() {
  PlaceEditor();
  viewport()->update();
  m_rowHeader->update();
  m_columnHeader->update();
}

void TabView::RedrawCell(int column, int row) {
  const QRect cell = CellRect(row, column);
  if (!cell.isValid()) return;
  viewport()->update(cell);
  m_rowHeader->update(QRect(0, cell.top(), m_headerWidth, cell.height()));
  m_columnHeader->update(QRect(cell.left(), 0, cell.width(), m_columnHeaderHeight));
}

void TabView::RedrawAll() {
  UpdateScrollBar();
  PlaceEditor();
  viewport()->update();
  m_rowHeader->update();
  m_columnHeader->update();
  update();
}

GridCell TabView::HitTest(int x, int y) const {
  const QPoint sheet = viewport()->geometry().topLeft();
  return m_grid.CellAt(x - sheet.x() + ScrolledX(), y - sheet.y() + Scrolled());
}

void TabView::ShowHeader(int width) {
  m_headerWidth = std::max(width, 0);
  PlaceHeaders();
}

void TabView::ShowColumnHeader(int height) {
  m_columnHeaderHeight = std::max(height, 0);
  PlaceHeaders();
}

void TabView::PlaceHeaders() {
  // Placing resizes the sheet, which asks for placing again: the request is
  // taken up by the pass running (a few passes settle every layout).
  if (m_placing) {
    m_placeAgain = true;
    return;
  }
  m_placing = true;
  for (int pass = 0; pass < 4; ++pass) {
    m_placeAgain = false;
    // The bands take margins off the scroll area, so the sheet and the bars
    // keep to the rest.
    setViewportMargins(m_headerWidth, m_columnHeaderHeight, m_sheetSlack.right(), m_sheetSlack.bottom());
    const QRect sheet = viewport()->geometry();
    m_rowHeader->setGeometry(sheet.x() - m_headerWidth, sheet.y(), m_headerWidth, sheet.height());
    m_rowHeader->setVisible(m_headerWidth > 0);
    m_columnHeader->setGeometry(sheet.x(), sheet.y() - m_columnHeaderHeight, sheet.width(), m_columnHeaderHeight);
    m_columnHeader->setVisible(m_columnHeaderHeight > 0);
    UpdateScrollBar();
    KeepBarsBesideSheet();
    if (!m_placeAgain) break;
  }
  m_placing = false;
  update();
}

int TabView::Scrolled() const { return m_grid.originY; }

int TabView::RowTop(int row) const { return m_grid.RowTop(row) - Scrolled(); }

int TabView::RowsHeight() const { return m_fittedSheet.isValid() ? m_fittedSheet.height() : viewport()->height(); }

int TabView::ColumnWidth(int column) const {
  return column >= 0 && column < ColumnCount() ? m_grid.ColumnRight(column) - m_grid.ColumnLeft(column) : 0;
}

int TabView::ColumnAt(int x) const { return m_grid.ColumnAt(x + ScrolledX()); }

int TabView::FirstVisibleRow() const {
  const int row = m_grid.RowAt(Scrolled());
  if (row < 0) return -1;
  return m_grid.RowTop(row) < Scrolled() ? std::min(row + 1, RowCount() - 1) : row;
}

void TabView::ScrollToRow(int row) {
  if (RowCount() == 0) return;
  m_grid.originY = m_grid.RowTop(row);
  m_grid.ClampOrigin(ColumnsWidth(), RowsHeight());
  GiveOrigin();
}

int TabView::RowAt(int y) const { return m_grid.RowAt(y + Scrolled()); }

QRect TabView::CellRect(int row, int column) const {
  if (!m_grid.IsValidCell(column, row)) return {};
  return QRect(m_grid.ColumnLeft(column) - ScrolledX(), RowTop(row), ColumnWidth(column),
               m_grid.RowBottom(row) - m_grid.RowTop(row));
}

bool TabView::SetCurrentCell(int row, int column) {
  if (RowCount() == 0 || ColumnCount() == 0) return false;
  row = std::clamp(row, 0, RowCount() - 1);
  column = std::clamp(column, 0, ColumnCount() - 1);
  if (IsValidCell(m_row, m_column) && !CanLeaveCell(column, row)) return false;
  const int oldRow = m_row, oldColumn = m_column;
  DeactivateEditor();
  m_row = row;
  m_column = column;
  EnsureCellVisible(row, column);
  OnCurrentCellChanged(oldColumn, oldRow);
  viewport()->update();
  m_rowHeader->update();
  m_columnHeader->update();
  return true;
}

bool TabView::EnsureCellVisible(int row, int column) {
  if (!IsValidCell(row, column)) return false;
  const bool moved = m_grid.EnsureCellVisible(column, row, ColumnsWidth(), RowsHeight());
  GiveOrigin();
  return moved;
}

bool TabView::ActivateEditor(QWidget* editor) {
  if (m_editor || !editor) return false;
  m_editor = editor;
  PlaceEditor();
  editor->show();
  editor->setFocus();
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->selectAll();
  if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) text->selectAll();
  return true;
}

void TabView::DeactivateEditor() {
  if (m_editor) m_editor->hide();
  m_editor = nullptr;
}

void TabView::PlaceEditor() {
  if (TabViewSheet* sheet = Sheet()) sheet->PlaceEditor();
}

void TabViewSheet::PlaceEditor() {
  QWidget* editor = m_owner ? m_owner->ActiveEditor() : nullptr;
  if (!editor) return;
  const QRect cell = m_owner->CellRect(m_owner->CurrentRow(), m_owner->CurrentColumn());
  if (!cell.isValid()) return;
  QPoint offset(editorMarginX, editorMarginY);
  if (const auto* own = dynamic_cast<const CellOffset*>(editor)) offset = {own->offsetX, own->offsetY};
  editor->move(cell.topLeft() + offset);
}

bool TabView::event(QEvent* event) {
  if (event->type() == QEvent::Paint) {
    QAbstractScrollArea::event(event);  // the frame
    PaintCorner();
    return true;
  }
  // A left click on the control's own area (its frame or the corner) takes
  // the focus; the sheet's clicks arrive through the viewport.
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      if (OnTabKey()) FocusPastTheControl(key == Qt::Key_Tab);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TabView::FocusPastTheControl(bool forward) {
  QWidget* next = this;
  do {
    next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
  } while (next && next != this && (isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() ||
                                    !next->isEnabled()));
  if (next && next != this) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TabView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  if (m_editor) m_editor->setFocus();
}

void TabView::DrawCellText(QPainter& painter, const QString& text, int x, int y, unsigned flags) {
  if (flags == 0) flags = 9;
  const QFontMetrics metrics = painter.fontMetrics();
  const int width = metrics.horizontalAdvance(text);
  if (flags & 4) x -= width;
  else if (flags & 2) x -= width / 2;
  if (flags & 0x20) y -= metrics.height();
  else if (flags & 0x10) y -= metrics.height() / 2;
  painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

void TabView::DrawRaisedCellFrame(QPainter& painter, const QRect& rect) {
  const QPalette palette = QApplication::palette();
  painter.fillRect(rect, palette.button());
  const int left = rect.left(), top = rect.top(), right = rect.right() + 1, bottom = rect.bottom() + 1;
  painter.setPen(palette.dark().color());
  painter.drawLine(left, bottom - 1, right - 1, bottom - 1);
  painter.drawLine(right - 1, bottom - 1, right - 1, top);
  painter.setPen(palette.light().color());
  painter.drawLine(left, bottom - 1, left, top);
  painter.drawLine(left, top, right - 1, top);
  painter.setPen(palette.buttonText().color());
}

void TabView::DrawCell(QPainter& painter, int row, int column, const QRect& cell) {
  painter.drawText(cell, Qt::TextWordWrap, QStringLiteral("%1:%2").arg(column).arg(row));
}

void TabView::DrawRowHeaderFrame(QPainter& painter, int, const QRect& cell) { DrawRaisedCellFrame(painter, cell); }

void TabView::DrawRowHeader(QPainter& painter, int row, const QRect& cell) {
  const QString number = row == m_row ? QStringLiteral("(%1)").arg(row + 1) : QString::number(row + 1);
  DrawCellText(painter, number, cell.left() + 2, cell.top() + cell.height() / 2 - 1, 17);
}

void TabView::DrawCellFrame(QPainter& painter, int row, int column, const QRect& cell) {
  painter.fillRect(cell, palette().base());
  painter.setPen(palette().dark().color());
  painter.drawLine(cell.bottomLeft(), cell.bottomRight());
  painter.drawLine(cell.bottomRight(), cell.topRight());
  if (column == 0 && m_headerWidth == 0) painter.drawLine(cell.topLeft(), cell.bottomLeft());
  if (row == 0 && m_columnHeaderHeight == 0) painter.drawLine(cell.topLeft(), cell.topRight());
  painter.setPen(palette().text().color());
}

void TabView::DrawCurrentCell(QPainter&, const QRect&) {}

void TabView::DrawColumnHeaderFrame(QPainter& painter, const QRect& cell) { DrawRaisedCellFrame(painter, cell); }

void TabView::DrawColumnHeader(QPainter& painter, int column, const QRect& cell) {
  const QString number = column == m_column ? QStringLiteral("(%1)").arg(column + 1) : QString::number(column + 1);
  DrawCellText(painter, number, cell.left() + cell.width() / 2 - 1, cell.top() + cell.height() / 2 - 1, 18);
}

void TabView::DrawCorner(QPainter& painter, const QRect& cell) { DrawRaisedCellFrame(painter, cell); }

void TabView::StartEdit(int, int) {}

bool TabView::OnKeyDown(QKeyEvent*) { return false; }

void TabView::paintEvent(QPaintEvent*) {
  if (RowCount() == 0 || ColumnCount() == 0) return;
  QPainter painter(viewport());
  painter.setFont(font());
  painter.setBackgroundMode(Qt::TransparentMode);
  for (int row = 0; row < RowCount(); ++row) {
    const int top = RowTop(row);
    if (top + m_grid.RowBottom(row) - m_grid.RowTop(row) < 0 || top > viewport()->height()) continue;
    for (int column = 0; column < ColumnCount(); ++column) {
      const QRect cell = CellRect(row, column);
      if (cell.right() < 0 || cell.left() > viewport()->width()) continue;
      painter.save();
      DrawCellFrame(painter, row, column, cell);
      DrawCell(painter, row, column, cell);
      painter.restore();
    }
  }
  const QRect current = CellRect(m_row, m_column);
  if (current.isValid()) DrawCurrentCell(painter, current);
}

void TabView::PaintRowHeader(QPainter& painter, int width) {
  for (int row = 0; row < RowCount(); ++row) {
    const QRect header(0, RowTop(row), width, m_grid.RowBottom(row) - m_grid.RowTop(row));
    if (header.bottom() < 0 || header.top() > m_rowHeader->height()) continue;
    painter.save();
    painter.setClipRect(header);
    DrawRowHeaderFrame(painter, row, header);
    painter.setPen(palette().buttonText().color());
    DrawRowHeader(painter, row, header);
    painter.restore();
  }
}

void TabView::PaintColumnHeader(QPainter& painter, int height) {
  for (int column = 0; column < ColumnCount(); ++column) {
    const QRect cell(m_grid.ColumnLeft(column) - ScrolledX(), 0, ColumnWidth(column), height);
    if (cell.right() < 0 || cell.left() > m_columnHeader->width()) continue;
    painter.save();
    painter.setClipRect(cell);
    DrawColumnHeaderFrame(painter, cell);
    DrawColumnHeader(painter, column, cell);
    painter.restore();
  }
}

void TabView::PaintCorner() {
  if (m_headerWidth == 0 || m_columnHeaderHeight == 0) return;
  const QPoint sheet = viewport()->geometry().topLeft();
  const QRect corner(sheet.x() - m_headerWidth, sheet.y() - m_columnHeaderHeight, m_headerWidth, m_columnHeaderHeight);
  QPainter painter(this);
  painter.setFont(font());
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setClipRect(corner);
  DrawCorner(painter, corner);
}

void TabView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
  const int row = RowAt(y), column = ColumnAt(x);
  if (row < 0 || column < 0) return;
  if (row != m_row || column != m_column) SetCurrentCell(row, column);
  if (IsValidCell(m_row, m_column)) StartEdit(m_row, m_column);
  OnCellClick(row, column, x, y);
}

void TabView::mouseDoubleClickEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  if (IsValidCell(m_row, m_column) && RowAt(at.y()) == m_row && ColumnAt(at.x()) == m_column)
    StartEdit(m_row, m_column);
}

void TabView::HandKey(QKeyEvent* event) { keyPressEvent(event); }

void TabView::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown(event)) {
    event->accept();
    return;
  }
  const int key = event->key();
  int row = m_row, column = m_column;
  if (key == Qt::Key_Down) ++row;
  else if (key == Qt::Key_Up) --row;
  else if (key == Qt::Key_Right) ++column;
  else if (key == Qt::Key_Left) --column;
  if (row != m_row || column != m_column) {
    // At the edge of the grid nothing moves and nothing else is told.
    if (!IsValidCell(row, column)) return;
    SetCurrentCell(row, column);
    OnCellClick(m_row, m_column, -1, -1);
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && IsValidCell(m_row, m_column)) {
    StartEdit(m_row, m_column);
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void TabView::scrollContentsBy(int dx, int dy) {
  if (m_settingBars) return;
  // A bar moved (thumb, wheel, keys of the bar): its position becomes the
  // origin, kept on row and column boundaries while the content fills the view.
  if (dx != 0) m_grid.originX = OriginFromBar(false);
  if (dy != 0) m_grid.originY = OriginFromBar(true);
  m_grid.ClampOrigin(ColumnsWidth(), RowsHeight());
  GiveOrigin();
}

void TabView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  PlaceHeaders();
}

void TabView::FitSheetToContent() {
  // A panel that sets its own bar policies lays itself out; under the
  // control's own rules the sheet ends with its content and the bars stand
  // right of and below it, the rest of the control staying empty.
  QMargins slack;
  if (horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) {
    const QRect inside = contentsRect();
    const int vExtent = verticalScrollBar()->sizeHint().width();
    const int hExtent = horizontalScrollBar()->sizeHint().height();
    const TabViewLayout layout = LayoutTabView(inside.width(), inside.height(), m_headerWidth, m_columnHeaderHeight,
                                               m_grid.TotalWidth(), m_grid.TotalHeight(), vExtent - 1, hExtent - 1);
    const int usedWidth = layout.sheetX + layout.sheetWidth + (layout.verticalBar ? vExtent : 0);
    const int usedHeight = layout.sheetY + layout.sheetHeight + (layout.horizontalBar ? hExtent : 0);
    slack = QMargins(0, 0, std::max(0, inside.width() - usedWidth), std::max(0, inside.height() - usedHeight));
    // The bars count by the sheet this layout gives, not by the sheet of the
    // moment: the bars Qt shows then follow the layout's choice.
    m_fittedSheet = QSize(layout.sheetWidth, layout.sheetHeight);
  } else {
    m_fittedSheet = QSize();
  }
  if (slack == m_sheetSlack) return;
  m_sheetSlack = slack;
  PlaceHeaders();
}

void TabView::KeepBarsBesideSheet() {
  if (m_sheetSlack.isNull()) return;
  const QRect sheet = viewport()->geometry();
  if (QWidget* bars = verticalScrollBar()->parentWidget(); bars && bars != this && bars->x() != sheet.right() + 1)
    bars->move(sheet.right() + 1, bars->y());
  if (QWidget* bars = horizontalScrollBar()->parentWidget(); bars && bars != this && bars->y() != sheet.bottom() + 1)
    bars->move(bars->x(), sheet.bottom() + 1);
}

bool TabView::eventFilter(QObject* watched, QEvent* event) {
  const bool barMoved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
  if (barMoved && (watched == verticalScrollBar()->parentWidget() || watched == horizontalScrollBar()->parentWidget()))
    KeepBarsBesideSheet();
  return QAbstractScrollArea::eventFilter(watched, event);
}

void TabView::UpdateScrollBar() {
  FitSheetToContent();
  m_settingBars = true;
  SetUpBar(verticalScrollBar(), WholeRows(), m_grid.TotalHeight(), RowsHeight(), true);
  SetUpBar(horizontalScrollBar(), WholeColumns(), m_grid.TotalWidth(), ColumnsWidth(), false);
  m_settingBars = false;
  m_grid.ClampOrigin(ColumnsWidth(), RowsHeight());
  GiveOrigin();
}

void TabView::SetUpBar(QScrollBar* bar, bool whole, int total, int view, bool vertical) {
  const int count = vertical ? RowCount() : ColumnCount();
  if (!whole) {
    bar->setRange(0, std::max(0, total - view));
    bar->setPageStep(view);
    bar->setSingleStep(count == 0 ? 1 : (vertical ? m_grid.RowBottom(0) : m_grid.ColumnRight(0)));
    return;
  }
  // Whole rows (columns): the bar counts indexes up to the one that shows the end.
  int last = 0;
  if (total > view) {
    const int end = total - view;
    last = vertical ? m_grid.RowAt(end) : m_grid.ColumnAt(end);
    if ((vertical ? m_grid.RowTop(last) : m_grid.ColumnLeft(last)) < end) ++last;
  }
  bar->setRange(0, last);
  bar->setPageStep(std::max(1, vertical ? m_grid.RowAt(view) : m_grid.ColumnAt(view)));
  bar->setSingleStep(1);
}

}  // namespace platform::ui
