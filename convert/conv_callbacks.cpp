#include "convert/conv_callbacks.h"

#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"

namespace {

struct ConvSlots {
  ConvPrintFn print = nullptr;
  ConvProgressStartFn progressStart = nullptr;
  ConvProgressStepFn progressStep = nullptr;
  ConvProgressSetFn progressSet = nullptr;
  ConvProgressEndFn progressEnd = nullptr;
  ConvEnableProgressFn enableProgress = nullptr;
  ConvScriptHookFn scriptHook = nullptr;
  ConvChartOpenFn chartOpen = nullptr;
  ConvChartCloseFn chartClose = nullptr;
};

ConvSlots& convSlots() {
  static ConvSlots slots;
  return slots;
}

}  // namespace

void ConvSetCallbacks(ConvPrintFn print, ConvProgressStartFn progressStart, ConvProgressStepFn progressStep,
                      ConvProgressSetFn progressSet, ConvProgressEndFn progressEnd,
                      ConvEnableProgressFn enableProgress) {
  ConvSlots& slots = convSlots();
  slots.print = print;
  slots.progressStart = progressStart;
  slots.progressStep = progressStep;
  slots.progressSet = progressSet;
  slots.progressEnd = progressEnd;
  slots.enableProgress = enableProgress;
}

void ConvSetScriptHook(ConvScriptHookFn hook) { convSlots().scriptHook = hook; }

bool ConvHasScriptHook() { return convSlots().scriptHook != nullptr; }

void ConvSetChartIO(ConvChartOpenFn open, ConvChartCloseFn close) {
  convSlots().chartOpen = open;
  convSlots().chartClose = close;
}

int ConvPrint(const char* line) { return convSlots().print ? convSlots().print(line) : 0; }

int ConvProgressStart(const char* caption, std::int32_t total) {
  return convSlots().progressStart ? convSlots().progressStart(caption, total) : 0;
}

int ConvProgressStep() { return convSlots().progressStep ? convSlots().progressStep() : 0; }

int ConvProgressSet(std::int32_t position) {
  return convSlots().progressSet ? convSlots().progressSet(position) : 0;
}

int ConvProgressEnd() { return convSlots().progressEnd ? convSlots().progressEnd() : 0; }

int ConvEnableProgress(int flag) {
  return convSlots().enableProgress ? convSlots().enableProgress(flag) : flag;
}

int ConvRunScriptHook(const char* function, void* rules, std::int32_t index, std::uintptr_t data, char* output,
                      std::int32_t outputSize) {
  if (output && outputSize > 0) output[0] = 0;
  if (!convSlots().scriptHook) return 0;
  return convSlots().scriptHook(function, rules, index, data, output, outputSize);
}

std::uint32_t ConvCloseChart(_chart_* chart) {
  if (convSlots().chartClose) return convSlots().chartClose(chart);
  Load_CloseChart(chart);
  return 0;
}

_chart_* ConvOpenChart(const char* path, std::uint32_t token) {
  if (convSlots().chartOpen) return convSlots().chartOpen(path, token);
  // The opener hands back a chart whose loader failed, for its error code;
  // the converters only want charts they can use.
  _chart_* chart = Load_OpenChartFile(path);
  if (chart && chart->lastError != 0) {
    Load_CloseChart(chart);
    return nullptr;
  }
  return chart;
}
