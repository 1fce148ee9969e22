// A late-bound call on a worker thread: the script thread waits in steps of
// 200 ms, keeping the main window painted but taking no user input, with the
// window disabled until the call is over.

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <chrono>
#include <future>
#include <thread>

#include "bridge/kwx_com_auto.h"
#include "bridge/main_window.h"

std::uint32_t kwxComAuto::CallMember(script::automation::AutomationObject& object, std::int32_t dispatchId,
                                     std::uint16_t invokeKind, std::span<script::automation::Argument> arguments,
                                     kwxVariant* result, script::automation::ExceptionRecord& exception,
                                     bool onWorker, std::uint16_t returnType) {
  QWidget* window = onWorker ? bridge::mainWindow() : nullptr;
  if (!window) return object.Invoke(dispatchId, invokeKind, arguments, result, exception);

  const QCursor* cursor = QApplication::overrideCursor();
  const bool waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
  window->setEnabled(false);
  // On this path only a described member's result is taken.
  kwxVariant* workerResult = returnType != VT_EMPTY ? result : nullptr;
  std::promise<std::uint32_t> finished;
  std::future<std::uint32_t> answer = finished.get_future();
  std::thread worker([&] {
    std::uint32_t code = script::automation::kException;
    try {
      code = object.Invoke(dispatchId, invokeKind, arguments, workerResult, exception);
    } catch (...) {
      exception.description = u"the call failed on the worker thread";
    }
    finished.set_value(code);
  });
  while (answer.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  window->setEnabled(true);
  window->raise();
  window->activateWindow();
  // A box or dialog of the call may have taken the wait cursor away.
  if (waitCursor && !QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
  return answer.get();
}
