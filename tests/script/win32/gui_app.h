#pragma once
// The widget application of the dialog tests (offscreen), made once, and a
// presenter that makes the runs interactive so dialogs show.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

#include "platform/ui/message_box.h"
#include "tests/common/widget_app.h"

namespace win32_gui_test {

inline void ensureWidgetApplication() {
  kwtest::ensureWidgetApplication("script-win32-test");
}

// Someone to ask while the guard lives.
class Interactive {
 public:
  Interactive()
      : m_previous(platform::ui::setMessageBoxPresenter(
            [](const platform::ui::MessageBoxRequest&) { return platform::ui::kIdOk; })) {}
  ~Interactive() { platform::ui::setMessageBoxPresenter(m_previous); }

 private:
  platform::ui::MessageBoxPresenter m_previous;
};

// Runs act on the first visible top-level dialog once it has opened.
inline void whenDialogOpens(std::function<void(QDialog*)> act) {
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      act(dialog);
      return;
    }
  });
  timer->start();
}

}  // namespace win32_gui_test
