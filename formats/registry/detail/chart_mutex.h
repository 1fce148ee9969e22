#pragma once
// The process-wide chart mutex: re-entrant for its owner, as the original
// platform's mutex is, so a loader may open another chart by name.

namespace formats::registry::detail {

void openChartMutex();
void closeChartMutex();

// Holds the chart mutex for its scope; locked() is false when the library is
// not started or the wait failed.
class ChartMutexLock {
 public:
  ChartMutexLock();
  ~ChartMutexLock();
  ChartMutexLock(const ChartMutexLock&) = delete;
  ChartMutexLock& operator=(const ChartMutexLock&) = delete;
  bool locked() const { return m_locked; }

 private:
  bool m_locked = false;
};

}  // namespace formats::registry::detail
