#pragma once
// Stamping a chart as the base of a new series of updates, and unstamping it
// (writing its current state as the base and removing its update files).

#include "chart/model/chart_handle.h"

// 0; 1 when change tracking cannot start; 3 when the chart is neither DCF
// nor S-57, mixes S-57 editions or has no producing agency; else the error
// of saving (DCF) or exporting (S-57) it, or the system error of its update
// file. A chart of another kind that already has an edition is left alone.
// A chart whose load was incomplete is not written over its file (10050,
// for both calls).
int ch_Stamp(_chart_* chart);
// 0; -1 for a chart without edition; -2 for a chart neither DCF nor S-57;
// else the error of writing the base.
int ch_Unstamp(_chart_* chart);
