/*
 * Looks up the application's main window afresh on each request and keeps it painted while a
 * script waits. The wait notes the cursor, disables the window, alternates wait steps with event
 * handling, then enables the window and puts the cursor back.
 */
#include "script/win32/main_window.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>

#include "platform/ui/message_box.h"

namespace script::win32 {

bool canAskUser() {
  // The cast gives null for a plain QCoreApplication as well as for no application; widgets need a
  // QApplication.
  return platform::ui::isInteractive() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QWidget* mainWindow() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(widget)) return widget;
  return nullptr;
}

std::int32_t mainWindowHandle() {
  QWidget* window = mainWindow();
  return window ? static_cast<std::int32_t>(window->winId()) : 0;
}

bool waitCursorShown() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::WaitCursor;
}

void restoreWaitCursor(bool wasShown) {
  // Qt stacks override cursors: pushing only when none is set avoids a second entry that would
  // need its own restore.
  if (wasShown && !QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void waitKeepingWindowPainted(const std::function<bool(std::chrono::milliseconds)>& waitStep) {
  constexpr std::chrono::milliseconds kStep(200);
  QWidget* window = mainWindow();
  if (!window) {
    while (!waitStep(kStep)) {
    }
    return;
  }
  // Read before events are processed, as their handlers may change the override cursor.
  const bool waitCursor = waitCursorShown();
  window->setEnabled(false);
  while (!waitStep(kStep)) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  window->setEnabled(true);
  window->raise();
  window->activateWindow();
  restoreWaitCursor(waitCursor);
}

}  // namespace script::win32
