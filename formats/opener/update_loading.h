#pragma once
// Applying the update files of an open chart: the engine's own update files
// of DCF charts, S-57 update files of S-57 charts, then every held update
// in number order.

#include "chart/model/chart_handle.h"

// 0, or the first error of the update readers and of the application. The
// updates read before a file that fails are applied all the same. A chart
// held by more than one user is left alone (0); so is a chart that is
// neither S-57 nor tracked. folder null: the chart's own folder.
int Load_ApplyUpdateFiles(_chart_* chart, const char* folder);
// The first half of it: the update files read into the chart's held updates
// (S-57 update files numbered from the chart's update number plus one while
// they exist), none applied. 0, or the first error of the readers. The S-57
// update loader reports into the message list (null: nowhere).
int Load_LoadChartUpdates(_chart_* chart, const char* folder, void* messageList = nullptr);
