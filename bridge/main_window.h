#pragma once
// The workbench's main window as the script layers see it: the top-level
// QMainWindow of the application, if any.

#include <cstdint>

class QWidget;

namespace bridge {

// Null without a Qt widget application or without a main window.
QWidget* mainWindow();
// Its native window handle as a number ("GetMainWnd*0"), 0 without one.
std::int32_t mainWindowHandle();

}  // namespace bridge
