#pragma once
// What the load of a chart found of the file it came from, kept with the
// chart. A reader that drops or changes part of its file says so here, and
// every save reads it: a chart that does not hold its file whole must not
// replace an existing file unless the user chose so.

#include <cstdint>

struct _chart_;

// Worse verdicts have higher numbers; a chart made in memory is complete.
enum ChLoadVerdict : std::uint8_t {
  kChLoadComplete = 0,
  kChLoadWithWarnings = 1,  // findings reported, nothing of the file lost
  kChLoadIncomplete = 2,    // part of the file is missing from the chart or changed in it
};

// Keeps the worse of the chart's verdict and the given one.
void ch_NoteLoadVerdict(_chart_* chart, ChLoadVerdict verdict);
// kChLoadComplete for a null chart.
ChLoadVerdict ch_LoadVerdict(const _chart_* chart);
