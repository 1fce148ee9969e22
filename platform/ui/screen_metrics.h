#pragma once
// What documents need to know of the screen their views show on: its size in
// pixels and millimetres, its vertical pixels per logical inch and whether it
// is a palette device. The workbench installs the screen's own answers; until
// then (console runs, tests) a 96 dpi true-colour screen of 1920 × 1080
// pixels answers.

#include <functional>

namespace platform::ui {

struct ScreenMetrics {
  int widthPixels = 1920;
  int heightPixels = 1080;
  double widthMm = 1920 * 25.4 / 96;
  double heightMm = 1080 * 25.4 / 96;
  int pixelsPerInchY = 96;
  // As the device reports it: -1 on a true-colour screen, the palette size otherwise.
  int numColors = -1;
};

using ScreenMetricsProvider = std::function<ScreenMetrics()>;

ScreenMetrics screenMetrics();
// Installs the provider (empty: the default screen); returns the previous one.
ScreenMetricsProvider setScreenMetricsProvider(ScreenMetricsProvider provider);

}  // namespace platform::ui
