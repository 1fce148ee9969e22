// Applying a whole update unattended, each record checked before it goes in.

#include <string>

#include "chart/model/chart_handle.h"
#include "chart/updates/update_run_index.h"
#include "chart/updates/update_application.h"

int ch_ApplyWholeUpdate(_chart_* chart, ChUpdateFile* update) {
  if (!chart || !update) return 1;
  // The log grows with its text; only whether it reports an error counts.
  std::string log;
  // The run is the only writer of the chart until it returns.
  const chart::updates::RunIndex index(chart);
  if (ch_LogUpdateRecord(chart, update, 0, log, 1) != 0) return 1;
  int code = ch_ApplyUpdate(chart, update, kChApplyStop);
  for (std::uint32_t next = 1; code == 0; ++next) {
    if (ch_LogUpdateRecord(chart, update, next, log, 1) != 0) return 1;
    code = ch_ApplyUpdateStep(chart, update, kChApplyStop);
  }
  return code == kChUpdateComplete ? 0 : code;
}
