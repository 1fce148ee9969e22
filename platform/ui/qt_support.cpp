#include "platform/ui/qt_support.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

#include "platform/ui/message_box.h"
#include "platform/ui/screen_metrics.h"

namespace platform::ui {

namespace {

// Set by tests before the work they follow; read on the user-interface thread.
std::function<void(bool)>& waitCursorObserver() {
  static std::function<void(bool)> observer;
  return observer;
}

}  // namespace

WaitCursor::WaitCursor() {
  if (waitCursorObserver()) waitCursorObserver()(true);
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !isInteractive()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_shown = true;
}

WaitCursor::~WaitCursor() {
  if (m_shown) QApplication::restoreOverrideCursor();
  if (waitCursorObserver()) waitCursorObserver()(false);
}

std::function<void(bool begun)> setWaitCursorObserver(std::function<void(bool begun)> observer) {
  std::swap(waitCursorObserver(), observer);
  return observer;
}

ArrowWhileAsking::ArrowWhileAsking() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  const QCursor* shown = QApplication::overrideCursor();
  if (!shown || shown->shape() != Qt::WaitCursor) return;
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  m_waitShown = true;
}

// The arrow pushed here goes, and the wait cursor shows again even when the
// dialog's own code took it away.
ArrowWhileAsking::~ArrowWhileAsking() {
  if (!m_waitShown) return;
  const QCursor* shown = QApplication::overrideCursor();
  if (shown && shown->shape() == Qt::ArrowCursor) QApplication::restoreOverrideCursor();
  shown = QApplication::overrideCursor();
  if (!shown || shown->shape() != Qt::WaitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void installQtScreenMetrics() {
  setScreenMetricsProvider([] {
    ScreenMetrics metrics;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return metrics;
    const QSize size = screen->size() * screen->devicePixelRatio();
    const QSizeF millimetres = screen->physicalSize();
    metrics.widthPixels = size.width();
    metrics.heightPixels = size.height();
    if (millimetres.width() > 0 && millimetres.height() > 0) {
      metrics.widthMm = millimetres.width();
      metrics.heightMm = millimetres.height();
    } else {
      metrics.widthMm = size.width() * 25.4 / 96;
      metrics.heightMm = size.height() * 25.4 / 96;
    }
    metrics.pixelsPerInchY = static_cast<int>(screen->logicalDotsPerInchY() + 0.5);
    metrics.numColors = screen->depth() > 8 ? -1 : 1 << screen->depth();
    return metrics;
  });
}

}  // namespace platform::ui
