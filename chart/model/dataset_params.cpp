#include "chart/model/dataset_params.h"

#include <new>

#include "support/tool/tool_heap.h"

namespace chart::model {

std::array<char**, kChDatasetParamsTextCount> datasetParamTexts(ChDatasetParams& params) {
  return {&params.dsnm, &params.edtn,        &params.updn,          &params.psdn,           &params.pred,
          &params.comt, &params.dspmComment, &params.dx90FirstText, &params.dx90SecondText, &params.dx90ThirdText};
}

ChDatasetParams* newDatasetParams() {
  void* block = Tool_HeapAllocFlags(Tool_ProcessHeap(), sizeof(ChDatasetParams), TOOL_HEAP_ZERO_MEMORY);
  return block ? new (block) ChDatasetParams{} : nullptr;
}

ChDatasetParams* duplicateDatasetParams(const ChDatasetParams* params) {
  if (!params) return nullptr;
  ChDatasetParams* copy = newDatasetParams();
  if (!copy) return nullptr;
  *copy = *params;
  // The copy must never hold the source's texts, or freeing it after a
  // failed copy would free them.
  const auto sources = datasetParamTexts(const_cast<ChDatasetParams&>(*params));
  const auto targets = datasetParamTexts(*copy);
  for (char** text : targets) *text = nullptr;
  bool complete = true;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!*sources[i]) continue;
    *targets[i] = Tool_HeapStrDup(Tool_ProcessHeap(), *sources[i]);
    complete = complete && *targets[i];
  }
  if (!complete) {
    freeDatasetParams(copy);
    return nullptr;
  }
  return copy;
}

void freeDatasetParams(ChDatasetParams* params) {
  if (!params) return;
  for (char** text : datasetParamTexts(*params)) {
    if (*text) Tool_HeapFree(Tool_ProcessHeap(), *text);
  }
  Tool_HeapFree(Tool_ProcessHeap(), params);
}

}  // namespace chart::model
