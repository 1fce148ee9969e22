#include "chart/model/dataset_params.h"

#include <cstring>
#include <new>

#include "platform/bytes/byte_io.h"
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

namespace {

bool sameText(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

bool sameTexts(const ChDatasetParams& a, const ChDatasetParams& b) {
  const auto first = datasetParamTexts(const_cast<ChDatasetParams&>(a));
  const auto second = datasetParamTexts(const_cast<ChDatasetParams&>(b));
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (!sameText(*first[i], *second[i])) return false;
  }
  return true;
}

// Every field but the texts; floats by their bits, so a stored NaN equals itself.
bool sameValues(const ChDatasetParams& a, const ChDatasetParams& b) {
  auto bits = [](float value) {
    std::uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return word;
  };
  return a.recordId == b.recordId && a.expp == b.expp && a.intu == b.intu && a.uadt == b.uadt &&
         a.isdt == b.isdt && a.sted == b.sted && a.prsp == b.prsp && a.prof == b.prof && a.agen == b.agen &&
         a.dstr == b.dstr && a.aall == b.aall && a.nall == b.nall && a.recordCounts == b.recordCounts &&
         a.dspmRecordId == b.dspmRecordId && a.cscl == b.cscl && a.comf == b.comf && a.somf == b.somf &&
         a.hdat == b.hdat && a.vdat == b.vdat && a.sdat == b.sdat && a.duni == b.duni && a.huni == b.huni &&
         a.puni == b.puni && a.coun == b.coun && a.reserved110 == b.reserved110 &&
         a.dx90FirstDate == b.dx90FirstDate && a.dx90SecondDate == b.dx90SecondDate &&
         a.reserved122 == b.reserved122 && a.reserved136 == b.reserved136 &&
         bits(a.dx90FirstReal) == bits(b.dx90FirstReal) && bits(a.dx90SecondReal) == bits(b.dx90SecondReal) &&
         a.reserved148 == b.reserved148 && a.reserved160 == b.reserved160;
}

}  // namespace

bool datasetParamsEqual(const ChDatasetParams* a, const ChDatasetParams* b) {
  if (!a || !b) return a == b;
  return sameValues(*a, *b) && sameTexts(*a, *b);
}

void freeDatasetParams(ChDatasetParams* params) {
  if (!params) return;
  for (char** text : datasetParamTexts(*params)) {
    if (*text) Tool_HeapFree(Tool_ProcessHeap(), *text);
  }
  Tool_HeapFree(Tool_ProcessHeap(), params);
}

bool replaceDatasetParamText(char*& field, std::string_view text) {
  auto* copy = static_cast<char*>(Tool_HeapAlloc(Tool_ProcessHeap(), text.size() + 1));
  if (!copy) return false;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  if (field) Tool_HeapFree(Tool_ProcessHeap(), field);
  field = copy;
  return true;
}

std::int32_t readOnlyMark(const ChDatasetParams& params) { return platform::bytes::loadI32le(params.reserved110.data()); }

void setReadOnlyMark(ChDatasetParams& params, std::int32_t mark) {
  platform::bytes::storeU32le(params.reserved110.data(), static_cast<std::uint32_t>(mark));
}

const char* graphicLibraryName(const ChDatasetParams& params) { return params.dx90ThirdText; }

bool setGraphicLibraryName(ChDatasetParams& params, std::string_view name) {
  return replaceDatasetParamText(params.dx90ThirdText, name);
}

}  // namespace chart::model
