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

void freeDatasetParams(ChDatasetParams* params) {
  if (!params) return;
  for (char** text : datasetParamTexts(*params)) {
    if (*text) Tool_HeapFree(Tool_ProcessHeap(), *text);
  }
  Tool_HeapFree(Tool_ProcessHeap(), params);
}

}  // namespace chart::model
