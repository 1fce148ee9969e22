// CtxProc's handle built-ins for features: creating, walking and deleting
// them, their properties and geometry kind, and the features of an element.

#include <algorithm>
#include <string>

#include "bridge/ctx_proc.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr int kSiteDeleteFeature = 11554;
// The program's own dictionary of the classes 11001 to 11004.
constexpr int kOwnClassesDictionary = 11000;
constexpr const char* kOwnClassesDictionaryName = "RovaDuro";

bool isOwnClass(std::int32_t code) { return code >= 11001 && code <= 11004; }

}  // namespace

int CtxProc::MetricKindOf(ChElementRef ref) {
  const std::uint32_t bits = ref & 0xFF;
  if (bits & kChKindNode) return 1;
  if (bits & kChKindArea) return 8;
  if (bits & kChKindEdge) return (bits & 0x20) ? 34 : 4;
  if (bits & kChKindLine) return 4;
  return 0;
}

ChFeature* CtxProc::CheckFeature(_chart_* chart, std::int32_t handle) {
  if (chart && IsFeatureRow(handle, chart)) return ch_FeatureAt(chart->featureTable, handle - 1);
  ReportError("illegal feature handle: %d", handle);
  return nullptr;
}

DictHandle* CtxProc::FeatureDictionary(_chart_* chart, const ChFeature* record) {
  const int index = ch_GetFeatureDictIndex(record);
  return index < 0 ? nullptr : ch_ChartDictionary(chart->featureTable, index);
}

std::int32_t CtxProc::NewHandleArray(const std::vector<std::int32_t>& values, bool evenEmpty) {
  if (values.empty() && !evenEmpty) return 0;
  const int array = NewArray();
  for (std::int32_t value : values) {
    kwxVariant item;
    item.InitInt(value);
    ArrayAppend(array, item);
  }
  return array;
}

// --- Walking and creating ------------------------------------------------------------------

int CtxProc::RunFeatureNum() {
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(chart && chart->featureTable ? ch_FeatureCount(chart->featureTable) : 0);
  return 0;
}

int CtxProc::RunNextFeature() {
  const std::int32_t after = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t next = 0;
  if (chart && chart->featureTable) {
    for (const std::int32_t row : chart::model::FeatureRows(chart->featureTable).liveRows(std::max(after, 0))) {
      next = row + 1;
      break;
    }
  }
  PushInt(next);
  return 0;
}

DictHandle* CtxProc::OwnClassesDictionary() {
  if (DictHandle* loaded = ch_DictionaryById(kOwnClassesDictionary)) return loaded;
  // Found where the program keeps its data files, as the standard
  // dictionaries are.
  DictHandle* loaded = ch_LoadDictionary(chart::model::programDictionaryPath(kOwnClassesDictionaryName).c_str());
  if (!loaded) ReportError("cannot load '%s' dictionary", kOwnClassesDictionaryName);
  return loaded;
}

std::int32_t CtxProc::CreateFeatureIn(_chart_* chart, std::int32_t code, DictHandle* dictionary) {
  ChFeatureTable* table = chart->featureTable;
  ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(code), table, dictionary);
  if (!record) {
    ReportError("error creating feature '%s'",
                Dict_GetItemAcronym(Dict_ObjectItemByCode(code, dictionary), dictionary));
    return 0;
  }
  return ch_FeatureRow(table, record) + 1;
}

std::int32_t CtxProc::CreateFeatureByCode(_chart_* chart, std::int32_t code) {
  ChFeatureTable* table = chart->featureTable;
  DictHandle* first = table && table->dictionaryCount > 0 ? ch_ChartDictionary(table, 0) : nullptr;
  if (!first) {
    ReportError("no active dictionary");
    return 0;
  }
  DictHandle* chosen = nullptr;
  if (!Dict_IsObjectCode(code, first) && isOwnClass(code)) {
    chosen = OwnClassesDictionary();
    if (!chosen) return 0;
  }
  for (int k = 0; !chosen && k < table->dictionaryCount; ++k) {
    DictHandle* dictionary = ch_ChartDictionary(table, k);
    if (dictionary && Dict_IsObjectCode(code, dictionary)) chosen = dictionary;
  }
  if (!chosen || !Dict_IsObjectCode(code, chosen)) {
    ReportError("illegal object code %d", code);
    return 0;
  }
  return CreateFeatureIn(chart, code, chosen);
}

int CtxProc::RunCrtFeature2() {
  const std::int32_t code = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(chart ? CreateFeatureByCode(chart, code) : 0);
  return 0;
}

int CtxProc::RunCrtFeature3() {
  const std::int32_t identifier = PopInt();
  const std::int32_t code = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t handle = 0;
  if (chart && !chart->featureTable) {
    ReportError("no localbase");
  } else if (chart) {
    DictHandle* dictionary = nullptr;
    for (int k = ch_DictionaryCount(); !dictionary && k-- > 0;)
      if (DictHandle* loaded = ch_DictionaryAt(k); loaded && Dict_GetVersion(loaded) == identifier) dictionary = loaded;
    if (!dictionary) {
      ReportError("cannot find dictionary %d", identifier);
    } else {
      if (!Dict_IsObjectCode(code, dictionary) && isOwnClass(code)) dictionary = OwnClassesDictionary();
      if (dictionary && !Dict_IsObjectCode(code, dictionary))
        ReportError("illegal object code %d", code);
      else if (dictionary)
        handle = CreateFeatureIn(chart, code, dictionary);
    }
  }
  PushInt(handle);
  return 0;
}

// --- Deleting ---------------------------------------------------------------------------------

int CtxProc::RunDelFeature() {
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(record);
    const ChElementRef geometry = ref ? *ref : 0;
    EnsureIndexes(chart);
    if (const int code = ch_DeleteFeature(chart, handle - 1); code != 0) {
      ReportLibraryFailure(kSiteDeleteFeature, code);
    } else {
      const std::uint32_t kind = geometry & 0xF;
      if (kind == kChKindLine || kind == kChKindArea)
        ch_DeleteElement(&chart->topology, kind, static_cast<std::int32_t>(geometry >> 8), kChCascadeLines);
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDeleteFeature() {
  const std::int32_t mode = PopInt();
  _chart_* chart = RequireActiveDataset();
  if (!chart) {
    PushInt(-1);
    return 0;
  }
  if (m_currentFeature == 0 || !IsFeatureRow(m_currentFeature, chart)) {
    ReportError("no active feature");
    PushInt(-1);
    return 0;
  }
  ChFeatureTable* table = chart->featureTable;
  const std::int32_t row = m_currentFeature - 1;
  const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(table, row));
  const ChElementRef geometry = ref ? *ref : 0;
  // The next live row after the deleted one, else the first before it.
  const chart::model::FeatureRows rows(table);
  std::int32_t following = 0;
  for (const std::int32_t r : rows.liveRows(row + 1)) {
    following = r + 1;
    break;
  }
  for (std::int32_t r = 0; !following && r < row; ++r)
    if (rows.isLive(r)) following = r + 1;
  EnsureIndexes(chart);
  if (ch_DeleteFeature(chart, row) != 0) {
    PushInt(-1);
    return 0;
  }
  UseFeature(following);
  const std::uint32_t kind = geometry & 0xF;
  const auto index = static_cast<std::int32_t>(geometry >> 8);
  ChTopology* topology = &chart->topology;
  const std::uint32_t lineMask = (mode & 1) ? 14 : 12;
  if (kind == kChKindNode && IsLiveElement(chart, kChKindNode, index)) {
    const auto nodes = chart::model::Elements(topology).nodes();
    if (nodes.elementUsers(index).empty() && nodes.featureUsers(index).empty()) ch_DeleteNode(topology, index);
  } else if (kind == kChKindEdge && (geometry & 0x20)) {
    ch_DeleteEdge(topology, index);
  } else if (kind == kChKindEdge && (mode & 1)) {
    ch_DeleteElement(topology, kChKindEdge, index, 12);
  } else if (kind == kChKindLine || kind == kChKindArea) {
    ch_DeleteElement(topology, kind, index, lineMask);
  }
  PushInt(m_currentFeature);
  return 0;
}

int CtxProc::RunUpdateFeature() { return RunUpdateElement(kFeatureElementKind); }

// --- Reading a feature ---------------------------------------------------------------------

int CtxProc::RunGetFeatureCode() {
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  const ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  PushInt(record ? ch_GetFeatureCode(record) : 0);
  return 0;
}

int CtxProc::RunGetFeatureDictionary() {
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  const ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  DictHandle* dictionary = record ? FeatureDictionary(chart, record) : nullptr;
  PushInt(dictionary ? Dict_GetVersion(dictionary) : 0);
  return 0;
}

int CtxProc::RunGetMetricType() {
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  const ChElementRef* ref = record ? ch_GetFeatureGeomRef(record) : nullptr;
  PushInt(ref ? MetricKindOf(*ref) : 0);
  return 0;
}

int CtxProc::RunGetFeatureProperty() {
  kwxVariant& out = PopVarRef();
  const std::int32_t property = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    if (property == 1) {
      out.InitInt(ch_GetFeatureTG(record));
      result = 1;
    } else if (property == 2) {
      out.InitInt(static_cast<std::int32_t>(ch_GetFeatureUserValue(chart->featureTable, handle - 1)));
      result = 1;
    } else {
      ReportError("property %d is undefined", property);
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunSetFeatureProperty() {
  const kwxVariant value = PopValue();
  const std::int32_t property = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    if (property == 2) {
      result = ch_SetFeatureUserValue(record, chart->featureTable, static_cast<std::uint32_t>(value.ToInt())) == 0;
    } else if (property == 1) {
      ReportError("property %d is for read only", property);
    } else {
      ReportError("property %d is undefined", property);
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetFeaturesOfNode() {
  const std::int32_t node = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::vector<std::int32_t> handles;
  if (chart && CheckElement(chart, kChKindNode, node)) {
    EnsureIndexes(chart);
    for (const std::uint32_t row : chart::model::Elements(&chart->topology).nodes().featureUsers(node))
      handles.push_back(static_cast<std::int32_t>(row) + 1);

  }
  PushInt(NewHandleArray(handles, false));
  return 0;
}

int CtxProc::RunGetFeaturesOfEdge() {
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int array = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    EnsureIndexes(chart);
    std::vector<std::int32_t> handles;
    if (std::uint32_t* rows = ch_GetElementFeatures(chart, kChKindEdge, edge)) {
      for (std::uint32_t k = 0; k < rows[0]; ++k) handles.push_back(static_cast<std::int32_t>(rows[k + 1]) + 1);
      Tool_HeapFree(Tool_ProcessHeap(), rows);
    }
    array = NewHandleArray(handles, true);
  }
  PushInt(array);
  return 0;
}

// --- Links -----------------------------------------------------------------------------------

int CtxProc::ToggleLink(std::uint8_t role) {
  const std::int32_t b = PopInt(), a = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckFeature(chart, a) && CheckFeature(chart, b)) {
    ChFeatureTable* table = chart->featureTable;
    const std::int32_t existing = ch_GetLinkRole(a - 1, b - 1, 0, table);
    if (existing != 0) {
      if (const int code = ch_RemoveFeatureLink(a - 1, b - 1, static_cast<std::uint8_t>(existing), table); code != 0) {
        ReportLibraryFailure(10028, code);
        PushInt(0);
        return 0;
      }
      if (existing & role) {
        PushInt(1);
        return 0;
      }
    }
    if (const int code = ch_AddFeatureLink(a - 1, b - 1, role, table); code != 0)
      ReportLibraryFailure(10038, code);
    else
      result = 1;
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunLinkM2S() { return ToggleLink(kChLinkSlave); }
int CtxProc::RunLinkP2P() { return ToggleLink(kChLinkPeer); }

int CtxProc::LinkedFeatureOf(_chart_* chart, std::int32_t handle, std::uint8_t role, std::int32_t n) {
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    std::vector<std::int32_t> targets;
    if (const std::uint32_t* links = ch_GetFeatureLinks(record, chart->featureTable)) {
      for (std::int32_t k = 0; k < ch_GetFeatureLinkCount(record); ++k)
        if ((links[k] & 0xFF) & role) targets.push_back(static_cast<std::int32_t>(links[k] >> 8) + 1);
    }
    if (n == 0)
      result = static_cast<int>(targets.size());
    else if (n >= 1 && n <= static_cast<int>(targets.size()))
      result = targets[static_cast<std::size_t>(n - 1)];
    else
      ReportError("illegal index %d", n);
  }
  return result;
}

int CtxProc::LinkedFeature(std::uint8_t role) {
  const std::int32_t n = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(LinkedFeatureOf(chart, handle, role, n));
  return 0;
}

int CtxProc::RunGetMasters() { return LinkedFeature(kChLinkMaster); }
int CtxProc::RunGetSlaves() { return LinkedFeature(kChLinkSlave); }
int CtxProc::RunGetPeers() { return LinkedFeature(kChLinkPeer); }
