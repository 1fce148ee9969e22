#pragma once
// The workbench's Qt side of platform/ui: the wait cursor the libraries show
// during long work, and the screen metrics taken from the primary screen.

#include <functional>

namespace platform::ui {

// Shows the wait cursor for its lifetime, only while someone watches (a
// QApplication runs and a window is up); nested guards show it once.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool m_shown = false;
};

// While a dialog waits for the user, the arrow shows over it even when long
// work shows the wait cursor; the wait cursor comes back afterwards.
class ArrowWhileAsking {
 public:
  ArrowWhileAsking();
  ~ArrowWhileAsking();
  ArrowWhileAsking(const ArrowWhileAsking&) = delete;
  ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

 private:
  bool m_waitShown = false;
};
// Sees every wait cursor begin (true) and end (false), shown or not:
// tests follow long work with it. Empty: none; returns the previous one.
std::function<void(bool begun)> setWaitCursorObserver(std::function<void(bool begun)> observer);

// Makes screenMetrics() answer from the primary screen of the running application.
void installQtScreenMetrics();

}  // namespace platform::ui
