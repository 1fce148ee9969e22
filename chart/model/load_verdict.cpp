/*
 * Keeps the worst load verdict noted on a chart, so a milder one noted later changes nothing.
 */
#include "chart/model/load_verdict.h"

#include "chart/model/chart_handle.h"

void ch_NoteLoadVerdict(_chart_* chart, ChLoadVerdict verdict) {
  if (chart && verdict > chart->loadVerdict) chart->loadVerdict = verdict;
}

ChLoadVerdict ch_LoadVerdict(const _chart_* chart) {
  return chart ? static_cast<ChLoadVerdict>(chart->loadVerdict) : kChLoadComplete;
}
