#pragma once
// The converters (Polish and OpenStreetMap readers, the Polish writer, the
// packaged-map export) never talk to a window: everything they tell the user
// or the host goes through process-wide callback slots that the application
// installs right before each conversion. Every slot may be empty: the
// converters then run silently and fall back to the chart-opening library.
//
// Message lines (one per ConvPrint, no line break) begin "***** " for a
// fatal condition that ends the conversion, "*** " for an error in one object
// or step, "* warning: " for a notice and "* " for the summaries of a pass.
//
// The slots are plain globals: conversions run one at a time on one thread.

#include <cstdint>

struct _chart_;

using ConvPrintFn = int (*)(const char* line);
using ConvProgressStartFn = int (*)(const char* caption, std::int32_t total);
using ConvProgressStepFn = int (*)();
using ConvProgressSetFn = int (*)(std::int32_t position);
using ConvProgressEndFn = int (*)();
using ConvEnableProgressFn = int (*)(int flag);
// (function name, rules object, index, data word, output text, its size) →
// 1 handled (the text is the result), 0 not handled (the caller's default).
using ConvScriptHookFn = int (*)(const char* function, void* rules, std::int32_t index, std::uintptr_t data,
                                 char* output, std::int32_t outputSize);
using ConvChartOpenFn = _chart_* (*)(const char* path, std::uint32_t token);
using ConvChartCloseFn = std::uint32_t (*)(_chart_* chart);

// Each installer replaces its whole set, also with empty slots.
void ConvSetCallbacks(ConvPrintFn print, ConvProgressStartFn progressStart, ConvProgressStepFn progressStep,
                      ConvProgressSetFn progressSet, ConvProgressEndFn progressEnd,
                      ConvEnableProgressFn enableProgress);
void ConvSetScriptHook(ConvScriptHookFn hook);
// Whether a rules-script hook is installed.
bool ConvHasScriptHook();
void ConvSetChartIO(ConvChartOpenFn open, ConvChartCloseFn close);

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
// Closing a working chart to reopen its file under the same document: close
// first, and hand its token to the following open. With the pair unset the
// chart is released through the chart-opening library (token 0), and files
// are opened by their type (null when the file does not load).
std::uint32_t ConvCloseChart(_chart_* chart);
_chart_* ConvOpenChart(const char* path, std::uint32_t token);
