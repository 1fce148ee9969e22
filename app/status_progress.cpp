#include "app/status_progress.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "appcore/progress_switch.h"

namespace app {
namespace {

struct ProgressState {
  std::string caption;
  int total = 0;
  int position = 0;
  std::string totalText;
  std::int64_t lastDisplay = 0;
};

ProgressState g_progress;
StatusDisplay* g_display = nullptr;
MillisecondClock g_clock;

std::int64_t Now() {
  if (g_clock) return g_clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Show(const std::string& text) {
  if (!g_display) return;
  g_display->SetPaneText(kProgressPane, text);
  g_display->RefreshMemoryPane();
}

int HookBegin(const char* caption, int total) { return GetProgressEnabled() ? StatusProgressBegin(caption, total) : 0; }
int HookSet(int position) { return GetProgressEnabled() ? StatusProgressSet(position) : 0; }
int HookStep() { return GetProgressEnabled() ? StatusProgressStep() : 0; }
int HookEnd() { return GetProgressEnabled() ? StatusProgressEnd() : 0; }

}  // namespace

StatusDisplay* SetStatusDisplay(StatusDisplay* display) {
  StatusDisplay* previous = g_display;
  g_display = display;
  return previous;
}

MillisecondClock SetStatusClock(MillisecondClock clock) {
  MillisecondClock previous = std::move(g_clock);
  g_clock = std::move(clock);
  return previous;
}

std::string FormatGroupedNumber(std::int64_t value) {
  const bool negative = value < 0;
  std::uint64_t rest = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits;
  char group[8];
  while (rest >= 1000) {
    std::snprintf(group, sizeof group, ".%03u", static_cast<unsigned>(rest % 1000));
    digits.insert(0, group);
    rest /= 1000;
  }
  std::snprintf(group, sizeof group, "%u", static_cast<unsigned>(rest));
  digits.insert(0, group);
  return negative ? "-" + digits : digits;
}

int StatusProgressBegin(const char* caption, int total) {
  if (total == 0) return StatusProgressEnd();
  g_progress.caption = caption ? caption : "";
  g_progress.total = total;
  g_progress.totalText = FormatGroupedNumber(total);
  g_progress.position = 0;
  Show(g_progress.caption + "  0 of " + g_progress.totalText);
  return 1;
}

int StatusProgressSet(int position) {
  if (g_progress.total == 0) return 0;
  g_progress.position = position;
  const std::int64_t now = Now();
  if (now - g_progress.lastDisplay <= kProgressDisplayInterval) return 1;
  g_progress.lastDisplay = now;
  Show(g_progress.caption + "  " + FormatGroupedNumber(position) + " of " + g_progress.totalText);
  if (g_display) g_display->KeepAliveWithoutInput();
  return 1;
}

int StatusProgressStep() {
  if (g_progress.total == 0) return 0;
  return StatusProgressSet(g_progress.position + 1);
}

int StatusProgressEnd() {
  if (g_progress.total == 0) return 0;
  g_progress.total = 0;
  g_progress.totalText.clear();
  if (g_display) {
    g_display->SetPaneText(kProgressPane, "");
    g_display->ProgressEnded();
  }
  return 1;
}

int StatusProgressTotal() { return g_progress.total; }
int StatusProgressPosition() { return g_progress.position; }

void InstallStatusHooks(ToolMessageCallback messageLine) {
  Tool_SetHostCallbacks(messageLine, HookBegin, HookSet, HookStep, HookEnd);
}

}  // namespace app
