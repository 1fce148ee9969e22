// A late-bound call on a worker thread while the script thread keeps the main
// window painted (the wait of script::win32).

#include <chrono>
#include <future>
#include <thread>

#include "bridge/kwx_com_auto.h"
#include "script/win32/main_window.h"

std::uint32_t kwxComAuto::CallMember(script::automation::AutomationObject& object, std::int32_t dispatchId,
                                     std::uint16_t invokeKind, std::span<script::automation::Argument> arguments,
                                     kwxVariant* result, script::automation::ExceptionRecord& exception,
                                     bool onWorker, std::uint16_t returnType) {
  if (!onWorker || !script::win32::mainWindow())
    return object.Invoke(dispatchId, invokeKind, arguments, result, exception);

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
  script::win32::waitKeepingWindowPainted(
      [&](std::chrono::milliseconds step) { return answer.wait_for(step) == std::future_status::ready; });
  worker.join();
  return answer.get();
}
