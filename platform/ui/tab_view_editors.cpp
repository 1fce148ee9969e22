// The grid's in-place editors and their key hand-over.

#include "platform/ui/tab_view_editors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

#include "platform/ui/tab_view.h"

namespace platform::ui {
namespace {

bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }
bool isTab(int key) { return key == Qt::Key_Tab || key == Qt::Key_Backtab; }

// Hands a key to the grid as if it had been pressed there.
void handOver(TabView* view, QKeyEvent* event) {
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                 static_cast<ushort>(event->count()));
  if (isTab(event->key())) {
    QApplication::sendEvent(view, &copy);
  } else {
    view->HandKey(&copy);
  }
}

// Tab goes to the grid (which moves the focus on unless it refuses).
bool tabToGrid(QWidget* editor, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!isTab(key->key())) return false;
  if (TabView* view = ContainingTabView(editor)) handOver(view, key);
  return true;
}

// A key the editor left alone goes past the grid to the grid's window (a
// dialog's Enter and Escape), never to the grid itself.
void pastTheGrid(QWidget* editor, QKeyEvent* event) {
  if (event->isAccepted()) return;
  event->accept();
  TabView* view = ContainingTabView(editor);
  QWidget* window = view ? view->parentWidget() : nullptr;
  if (!window) return;
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                 static_cast<ushort>(event->count()));
  QApplication::sendEvent(window, &copy);
}

void characterShowsTheCell(QWidget* editor, const QKeyEvent* event) {
  if (event->text().isEmpty() || !event->text()[0].isPrint()) return;
  if (TabView* view = ContainingTabView(editor)) view->EnsureCellVisible(view->CurrentRow(), view->CurrentColumn());
}

}  // namespace

TabView* ContainingTabView(QWidget* editor) {
  for (QWidget* w = editor ? editor->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* view = dynamic_cast<TabView*>(w)) return view;
  }
  return nullptr;
}

bool TabViewEdit::HasBegunEditing() const {
  const int start = hasSelectedText() ? selectionStart() : cursorPosition();
  const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
  return !(start == 0 && end == static_cast<int>(text().size()) && !isModified());
}

bool TabViewEdit::event(QEvent* event) {
  if (tabToGrid(this, event)) return true;
  return QLineEdit::event(event);
}

void TabViewEdit::keyPressEvent(QKeyEvent* event) {
  TabView* view = ContainingTabView(this);
  const int key = event->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool space = key == Qt::Key_Space && !isReadOnly() && view && view->PassSpaceToSheet();
  const int caret = cursorPosition();
  const bool atEnds = key == Qt::Key_Up || key == Qt::Key_Down || (key == Qt::Key_Left && caret == 0) ||
                      (key == Qt::Key_Right && caret == static_cast<int>(text().size()));
  bool toGrid = atEnds || key == Qt::Key_Escape || enter || space;
  if (!toGrid && !HasBegunEditing()) toGrid = isArrow(key);
  if (toGrid && view) {
    handOver(view, event);
    return;
  }
  characterShowsTheCell(this, event);
  QLineEdit::keyPressEvent(event);
  pastTheGrid(this, event);
}

bool TabViewCombo::event(QEvent* event) {
  if (tabToGrid(this, event)) return true;
  return QComboBox::event(event);
}

void TabViewCombo::keyPressEvent(QKeyEvent* event) {
  TabView* grid = ContainingTabView(this);
  if (isArrow(event->key()) && grid) {
    // The open list keeps the arrows; a closed one hands them over.
    if (!view()->isVisible()) {
      handOver(grid, event);
      return;
    }
    grid->EnsureCellVisible(grid->CurrentRow(), grid->CurrentColumn());
  }
  characterShowsTheCell(this, event);
  QComboBox::keyPressEvent(event);
  pastTheGrid(this, event);
}

bool TabViewButton::event(QEvent* event) {
  if (tabToGrid(this, event)) return true;
  return QPushButton::event(event);
}

void TabViewButton::keyPressEvent(QKeyEvent* event) {
  TabView* view = ContainingTabView(this);
  if (isArrow(event->key()) && view) {
    handOver(view, event);
    return;
  }
  characterShowsTheCell(this, event);
  QPushButton::keyPressEvent(event);
  pastTheGrid(this, event);
}

}  // namespace platform::ui
