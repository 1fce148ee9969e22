#pragma once
// Applying the update files of an open chart: the engine's own update files
// of DCF charts, S-57 update files of S-57 charts, then every held update
// in number order.

#include <memory>

#include "chart/model/chart_handle.h"

namespace chart::updates {
class RunIndex;
}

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

// A run of updates read and applied together, as Load_ApplyUpdateFiles
// applies them and a document that logs each record does. A tracked chart
// renews its baseline (the copy its later edits are told apart from) as
// each update completes; of a run only the baseline after its last update
// counts, so the run starts tracking without one and, when it ends, keeps
// the chart as it then is for the baseline, saved but not opened until
// somebody asks for it (ch_TrackingBaseline): no copy of the whole chart
// per update, and only a save at the end. An update that cannot start
// leaves the chart untouched, so a run where none applies ends with the
// chart from before it as its baseline. While the run lives, one index
// serves the readers and the application: nothing else may write the chart.
class LoadUpdateRun {
 public:
  explicit LoadUpdateRun(_chart_* chart);
  ~LoadUpdateRun();
  LoadUpdateRun(const LoadUpdateRun&) = delete;
  LoadUpdateRun& operator=(const LoadUpdateRun&) = delete;

  // As Load_LoadChartUpdates, tracking started for the run.
  int readUpdates(const char* folder, void* messageList);

 private:
  _chart_* m_chart;
  std::unique_ptr<chart::updates::RunIndex> m_index;
  bool m_tracked = false;
};
