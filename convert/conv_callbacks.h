#pragma once
// The converters (Polish and OpenStreetMap readers, the Polish writer, the
// packaged-map export) never talk to a window: everything they tell the user
// or the host goes through the callback slots of the conversion job their
// thread runs under (conversion_job.h).
//
// Message lines (one per ConvPrint, no line break) begin "***** " for a
// fatal condition that ends the conversion, "*** " for an error in one object
// or step, "* warning: " for a notice and "* " for the summaries of a pass.

#include <cstdint>

#include "convert/conversion_job.h"

struct _chart_;

// The call-throughs: each forwards to its slot and returns the slot's
// result; an empty slot does nothing and gives 0.
int ConvPrint(const char* line);
int ConvProgressStart(const char* caption, std::int32_t total);
int ConvProgressStep();
int ConvProgressSet(std::int32_t position);
int ConvProgressEnd();
// The state before the call; with an empty slot flag itself, so a caller that
// restores what it got back restores what it set.
int ConvEnableProgress(int flag);
// 0 (not handled, output empty) with an empty slot.
int ConvRunScriptHook(const char* function, void* rules, std::int32_t index, std::uintptr_t data, char* output,
                      std::int32_t outputSize);
// Whether the running job has a rules-script hook.
bool ConvHasScriptHook();
// Closing a working chart to reopen its file under the same document: close
// first, and hand its token to the following open. With the pair unset the
// chart is released through the chart-opening library (token 0), and files
// are opened by their type (null when the file does not load).
std::uint32_t ConvCloseChart(_chart_* chart);
_chart_* ConvOpenChart(const char* path, std::uint32_t token);
// What ConvOpenChart does without a chartOpen hook: the file opened, or null
// when it cannot be opened or its loader failed.
_chart_* ConvOpenUsableChart(const char* path);
