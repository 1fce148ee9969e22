#pragma once
// The S-57 log's findings carried into the chart's load verdict: the reader
// reports every problem through the log, so what the log counted since it
// was last started is what the reading found.

#include "chart/model/chart_handle.h"

namespace formats::s57 {

// Notes the findings counted since S57Log_Begin in the chart's verdict;
// true when they leave the chart incomplete.
bool noteLogFindings(_chart_* chart);

// The line a loader prints under its totals when the chart is incomplete.
inline constexpr const char* kIncompleteLine =
    "The chart is incomplete (see the errors above): it replaces no existing file unless the user chooses so";

}  // namespace formats::s57
