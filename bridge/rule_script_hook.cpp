/*
 * Lets a packaged-map export call script functions: the hook runs a named function on the chart's
 * script object and reduces its outcome to 1 or 0 plus an optional text, and the default host
 * preparation supplies the document's converter job.
 */
#include "bridge/rule_script_hook.h"

#include <cstring>
#include <string>

#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "bridge/script_document.h"
#include "export/package_export.h"
#include "script/core/interpreter.h"

int ConvRuleScriptHook(const char* function, void* rules, std::int32_t index, std::uintptr_t, char* output,
                       std::int32_t outputSize) {
  // Cleared first, so every early return leaves an empty text.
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
      // strncpy adds no terminator when the text fills the space; with outputSize 4, "abcdef" is
      // cut to "abc".
      std::strncpy(output, text.c_str(), static_cast<std::size_t>(outputSize) - 1);
      output[outputSize - 1] = '\0';
    }
    return 1;
  }
  if (result.Type() == VT_EMPTY) return 0;
  return result.ToInt() == 0 ? 1 : 0;
}

void ScriptDocument::PrepareExportHost(PackageExportHost& host) { host.job = ConverterJob(); }
