// The grid's in-place editors and their key hand-over.

#include "platform/ui/tab_view_editors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>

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

// Where an edit's caret stands.
struct EditCaret {
  bool firstLine, lastLine, start, end;
};

// An edit box hands the grid the keys that leave it: arrows at its ends,
// Escape, Enter, Space when the grid asks and the edit is writable, and
// every arrow while it is as activation left it. True when handed over.
bool handEditKey(QWidget* edit, QKeyEvent* event, const EditCaret& at, bool readOnly, bool begun) {
  TabView* view = ContainingTabView(edit);
  if (!view) return false;
  const int key = event->key();
  const bool atEnds = (key == Qt::Key_Up && at.firstLine) || (key == Qt::Key_Down && at.lastLine) ||
                      (key == Qt::Key_Left && at.start) || (key == Qt::Key_Right && at.end);
  const bool always = key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter ||
                      (key == Qt::Key_Space && !readOnly && view->PassSpaceToSheet());
  if (!atEnds && !always && (begun || !isArrow(key))) return false;
  handOver(view, event);
  return true;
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
  const int caret = cursorPosition();
  const EditCaret at{true, true, caret == 0, caret == static_cast<int>(text().size())};
  if (handEditKey(this, event, at, isReadOnly(), HasBegunEditing())) return;
  characterShowsTheCell(this, event);
  QLineEdit::keyPressEvent(event);
  pastTheGrid(this, event);
}

bool TabViewTextEdit::HasBegunEditing() const {
  const QTextCursor cursor = textCursor();
  const int length = document()->characterCount() - 1;
  return !(cursor.selectionStart() == 0 && cursor.selectionEnd() == length && !document()->isModified());
}

bool TabViewTextEdit::event(QEvent* event) {
  if (tabToGrid(this, event)) return true;
  return QPlainTextEdit::event(event);
}

void TabViewTextEdit::keyPressEvent(QKeyEvent* event) {
  const QTextCursor cursor = textCursor();
  const EditCaret at{cursor.blockNumber() == 0, cursor.blockNumber() == document()->blockCount() - 1,
                     cursor.position() == 0, cursor.position() == document()->characterCount() - 1};
  if (handEditKey(this, event, at, isReadOnly(), HasBegunEditing())) return;
  characterShowsTheCell(this, event);
  QPlainTextEdit::keyPressEvent(event);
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
