// Applying an update record by record with each record checked before it
// goes in, and a whole update unattended that way.

#include "chart/model/chart_handle.h"
#include "chart/model/load_verdict.h"
#include "chart/updates/update_application.h"
#include "chart/updates/update_run_index.h"

namespace {

// The codes with which an update cannot start at all: no record of it is
// applied and its later records cannot be booked either.
bool updateCannotStart(int code) {
  return code == kChUpdateNoEdition || code == kChUpdateEditionMismatch || code == kChUpdateNotNext;
}

int step(_chart_* chart, ChUpdateFile* update, std::uint32_t index, int mode) {
  return index == 0 ? ch_ApplyUpdate(chart, update, mode) : ch_ApplyUpdateStep(chart, update, mode);
}

}  // namespace

int ch_ApplyCheckedRecord(_chart_* chart, ChUpdateFile* update, std::uint32_t index, std::string* text,
                          bool* skipped) {
  if (skipped) *skipped = false;
  if (!chart || !update) return 1;
  const bool rejected =
      (text ? ch_LogUpdateRecord(chart, update, index, *text, 1) : ch_CheckUpdateRecord(chart, update, index)) != 0;
  int code = step(chart, update, index, rejected ? kChApplyNone : kChApplyStop);
  if (!rejected && (code == 0 || code == kChUpdateComplete || updateCannotStart(code))) return code;
  if (!rejected) {
    // The check passed but the record did not go in: it is booked as the
    // rejected ones are, so that the records after it still apply.
    code = step(chart, update, index, kChApplyNone);
  }
  if (code == 0 || code == kChUpdateComplete) {
    ch_NoteLoadVerdict(chart, kChLoadIncomplete);
    if (skipped) *skipped = true;
  }
  return code;
}

int ch_ApplyWholeUpdate(_chart_* chart, ChUpdateFile* update) {
  if (!chart || !update) return 1;
  // The run is the only writer of the chart until it returns.
  const chart::updates::RunIndex index(chart);
  int code = 0;
  // Only whether each record's log reports an error counts, not its text.
  for (std::uint32_t next = 0; code == 0; ++next) code = ch_ApplyCheckedRecord(chart, update, next, nullptr, nullptr);
  if (code == kChUpdateComplete) return 0;
  ch_NoteLoadVerdict(chart, kChLoadIncomplete);  // the update, or part of it, is not in the chart
  return code;
}
