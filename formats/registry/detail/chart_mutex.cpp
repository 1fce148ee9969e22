#include "formats/registry/detail/chart_mutex.h"

#include <memory>

#include "platform/win/sync.h"

namespace formats::registry::detail {

namespace {

std::unique_ptr<platform::win::Mutex>& chartMutex() {
  static std::unique_ptr<platform::win::Mutex> mutex;
  return mutex;
}

}  // namespace

void openChartMutex() { chartMutex() = std::make_unique<platform::win::Mutex>(); }

void closeChartMutex() { chartMutex().reset(); }

ChartMutexLock::ChartMutexLock() {
  platform::win::Mutex* mutex = chartMutex().get();
  m_locked = mutex && platform::win::waitForSingle(mutex, platform::win::kInfinite) == platform::win::kWaitObject0;
}

ChartMutexLock::~ChartMutexLock() {
  if (m_locked) chartMutex()->release();
}

}  // namespace formats::registry::detail
