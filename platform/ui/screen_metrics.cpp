#include "platform/ui/screen_metrics.h"

#include <utility>

namespace platform::ui {

namespace {
ScreenMetricsProvider& provider() {
  static ScreenMetricsProvider installed;
  return installed;
}
}  // namespace

ScreenMetrics screenMetrics() { return provider() ? provider()() : ScreenMetrics{}; }

ScreenMetricsProvider setScreenMetricsProvider(ScreenMetricsProvider next) {
  return std::exchange(provider(), std::move(next));
}

}  // namespace platform::ui
