// The converter callbacks: import and export report through them to the
// document that last installed them (its script messages: console and log),
// and open, close and script charts through it.

#include <cstring>
#include <string>

#include "app/torvane_doc.h"
#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "appcore/progress_switch.h"
#include "convert/conv_callbacks.h"
#include "support/tool/host_callbacks.h"

namespace app {
namespace {

TorvaneDoc* g_converterDocument = nullptr;

int printThroughDocument(const char* line) {
  if (g_converterDocument && line) g_converterDocument->WriteMessageLine(line);
  return 0;
}

// Progress reaches the host's display only while the progress switch is on.
int progressStart(const char* caption, std::int32_t total) {
  return GetProgressEnabled() ? Tool_ProgressBegin(caption, total) : 0;
}
int progressStep() { return GetProgressEnabled() ? Tool_ProgressStep() : 0; }
int progressSet(std::int32_t position) { return GetProgressEnabled() ? Tool_ProgressSet(position) : 0; }
// Ending is always passed on: a display begun before the switch went off still closes.
int progressEnd() { return Tool_ProgressEnd(); }

}  // namespace

TorvaneDoc* ConverterDocument() { return g_converterDocument; }

void InstallConverterCallbacks(TorvaneDoc* document) {
  g_converterDocument = document;
  if (!document) {
    ConvSetCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  ConvSetCallbacks(printThroughDocument, progressStart, progressStep, progressSet, progressEnd, SetProgressEnabled);
}

void TorvaneDoc::UseAsConverterDocument() { InstallConverterCallbacks(this); }

// The rules script of a chart: the function name with "*3" runs on the
// script object attached to the chart with (dataset, row + 1, 0). 1 when the
// call failed, returned a text (copied into the output) or the number 0;
// 0 for any other number or no value.
int ConvRuleScriptHook(const char* function, void* rules, std::int32_t index, std::uintptr_t, char* output,
                       std::int32_t outputSize) {
  if (output && outputSize > 0) output[0] = '\0';
  _chart_* chart = static_cast<_chart_*>(rules);
  kwxProc* script = GetChartScript(chart);
  if (!script || !function) return 1;
  script->ResetRunState();
  script->PushInt(static_cast<std::int32_t>(DatasetHandleOf(chart)));
  script->PushInt(index + 1);
  script->PushInt(0);
  kwxVariant result;
  const int code = script->CallFunctionByName(result, std::string(function) + "*3");
  script->ResetRunState();
  if (code != -2) return 1;
  if (result.IsString()) {
    const std::string text = result.ToCString();
    if (output && outputSize > 0) {
      std::strncpy(output, text.c_str(), static_cast<std::size_t>(outputSize) - 1);
      output[outputSize - 1] = '\0';
    }
    return 1;
  }
  if (result.Type() == VT_EMPTY) return 0;
  return result.ToInt() == 0 ? 1 : 0;
}

// The converter closes a chart of the document: the redraw flag as it was,
// then cleared, and the chart removed.
std::uint32_t ConvCloseChartHook(_chart_* chart) {
  if (!g_converterDocument) return 0;
  const std::uint32_t redraw = g_converterDocument->RedrawFlag() ? 1 : 0;
  g_converterDocument->SetRedrawFlag(false);
  g_converterDocument->RemoveChart(chart);
  return redraw;
}

// The converter opens a file into the document with the redraw flag given.
_chart_* ConvOpenChartHook(const char* path, std::uint32_t flag) {
  if (!g_converterDocument || !path) return nullptr;
  g_converterDocument->SetRedrawFlag(flag != 0);
  return g_converterDocument->OpenChartFile(std::string(path));
}

}  // namespace app
