#pragma once
// The status-bar progress of long work on the user-interface thread. The
// caption, the position and the total are written into the status bar at
// most once every 100 ms, pending input is dropped meanwhile and the wait
// cursor shows, so the window keeps painting but cannot be used until the
// work ends. Without a display (unattended runs) nothing is written.

#include <cstdint>
#include <functional>
#include <string>

#include "support/tool/host_callbacks.h"

namespace app {

// The status-bar pane the progress text goes into (the last one).
inline constexpr int kProgressPane = 4;
// The pane of the memory text.
inline constexpr int kMemoryPane = 1;
// Milliseconds between two displays of the position.
inline constexpr std::int64_t kProgressDisplayInterval = 100;

// Where the progress is shown: the main window's status bar.
class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  virtual void SetPaneText(int pane, const std::string& text) = 0;
  virtual void RefreshMemoryPane() = 0;
  // Lets the window paint while keyboard and mouse input is thrown away, and
  // shows the wait cursor, until ProgressEnded.
  virtual void KeepAliveWithoutInput() = 0;
  virtual void ProgressEnded() = 0;
};

// The display (null: none) and the millisecond clock (empty: the monotonic
// clock); both return what they replace.
StatusDisplay* SetStatusDisplay(StatusDisplay* display);
using MillisecondClock = std::function<std::int64_t()>;
MillisecondClock SetStatusClock(MillisecondClock clock);

// The progress itself, shown whatever the progress switch says.
int StatusProgressBegin(const char* caption, int total);
int StatusProgressSet(int position);
int StatusProgressStep();
int StatusProgressEnd();
// The current run: total 0 when none runs.
int StatusProgressTotal();
int StatusProgressPosition();

// The tool library's host hooks of the window's run: the message line goes to
// the given hook, the progress hooks reach the status bar only while progress
// messages are switched on.
void InstallStatusHooks(ToolMessageCallback messageLine);

// The value in groups of three digits separated by '.' ("1.234.567").
std::string FormatGroupedNumber(std::int64_t value);

}  // namespace app
