#pragma once
// The workbench's main window as the script layers see it: the top-level
// QMainWindow of the application, if any, and the wait the script thread
// makes while a program or a worker runs.

#include <chrono>
#include <cstdint>
#include <functional>

class QWidget;

namespace script::win32 {

// Null without a Qt widget application or without a main window.
QWidget* mainWindow();
// True when a dialog may be shown: someone can be asked and there is a Qt
// widget application. Unattended runs take every dialog's cancel answer.
bool canAskUser();
// Its native window handle as a number ("GetMainWnd*0"), 0 without one.
std::int32_t mainWindowHandle();

// Waits until waitStep (which waits at most the time it is given) answers
// true. Meanwhile the main window is disabled and kept painted in steps of
// 200 ms, taking no user input; afterwards it is enabled, raised and
// activated, and a wait cursor that was shown is shown again. Without a main
// window it only waits.
void waitKeepingWindowPainted(const std::function<bool(std::chrono::milliseconds)>& waitStep);

// The application's wait cursor, shown again after a box or dialog closed
// (scripts run under one); nothing without a widget application.
void restoreWaitCursor(bool wasShown);
bool waitCursorShown();

}  // namespace script::win32
