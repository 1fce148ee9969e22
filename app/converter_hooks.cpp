// The converter jobs of a document: import and export report through them to
// the document (its script messages: console and log), and the export runs
// the rules scripts of its working chart through it.

#include <cstring>
#include <string>

#include "app/torvane_doc.h"
#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "appcore/progress_switch.h"
#include "convert/conversion_job.h"
#include "support/tool/host_callbacks.h"

namespace app {
namespace {

// Progress reaches the host's display only while the progress switch is on.
int progressStart(const char* caption, std::int32_t total) {
  return GetProgressEnabled() ? Tool_ProgressBegin(caption, total) : 0;
}
int progressStep() { return GetProgressEnabled() ? Tool_ProgressStep() : 0; }
int progressSet(std::int32_t position) { return GetProgressEnabled() ? Tool_ProgressSet(position) : 0; }
// Ending is always passed on: a display begun before the switch went off still closes.
int progressEnd() { return Tool_ProgressEnd(); }

}  // namespace

ConversionJob TorvaneDoc::ConverterJob() {
  ConversionJob job;
  job.print = [this](const char* line) {
    if (line) WriteMessageLine(line);
    return 0;
  };
  job.progressStart = progressStart;
  job.progressStep = progressStep;
  job.progressSet = progressSet;
  job.progressEnd = progressEnd;
  job.enableProgress = SetProgressEnabled;
  return job;
}

ConversionJob ExportConverterJob(TorvaneDoc* document) {
  ConversionJob job = document->ConverterJob();
  // The working chart is the export's, not the document's; the script reads
  // it as a dataset of the document all the same, for the length of the call.
  job.scriptHook = [document](const char* function, void* rules, std::int32_t index, std::uintptr_t data,
                              char* output, std::int32_t outputSize) {
    struct Dataset {
      TorvaneDoc* document;
      _chart_* previous;
      ~Dataset() { document->ExchangeExportDataset(previous); }
    } dataset{document, document->ExchangeExportDataset(static_cast<_chart_*>(rules))};
    return ConvRuleScriptHook(function, rules, index, data, output, outputSize);
  };
  return job;
}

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

}  // namespace app
