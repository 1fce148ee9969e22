/*
 * Searches the application's top-level widgets anew on each call and takes the first QMainWindow,
 * whose native window id becomes the handle scripts receive.
 */
#include "bridge/main_window.h"

#include <QApplication>
#include <QMainWindow>

namespace bridge {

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

}  // namespace bridge
