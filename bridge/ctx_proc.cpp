#include "bridge/ctx_proc.h"

#include "appcore/dataset_handles.h"
#include "script/core/printf_text.h"

std::span<const char* const> CtxProc::BuiltinNames() { return {}; }

int CtxProc::ResolveUnknownName(std::string_view) { return -1; }

void CtxProc::RegisterBuiltins() {
  kwxComDB::RegisterBuiltins();
  RegisterTable(kCtxBase, BuiltinNames());
}

int CtxProc::CallBuiltin(int id) { return kwxComDB::CallBuiltin(id); }

bool CtxProc::IsDatasetHandle(std::uint32_t handle) const {
  _chart_* chart = ChartOfDatasetHandle(handle);
  if (!chart || !m_document) return false;
  for (_chart_* held = m_document->NextChart(nullptr); held; held = m_document->NextChart(held))
    if (held == chart) return true;
  return false;
}

_chart_* CtxProc::DatasetOf(std::uint32_t handle) {
  if (IsDatasetHandle(handle)) return ChartOfDatasetHandle(handle);
  ReportCtxError(script::printfText("illegal dataset handle: %x", handle));
  return nullptr;
}

void CtxProc::ReportCtxError(std::string message) {
  ReportBuiltinErrorText(kCtxBase, BuiltinNames(), std::move(message));
}
