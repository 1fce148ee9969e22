// CtxProc's handle built-ins for identifiers: printing, reading and setting
// the S-57 identifiers of features, nodes and edges, finding a feature by
// its identifier, stamping a chart file, and converting text attributes.

#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/ctx_proc.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "formats/opener/chart_stamp.h"
#include "formats/registry/load_library.h"
#include "support/tool/tool_heap.h"

namespace {

// Record names of S-57 vector records.
constexpr std::uint8_t kIsolatedNode = 110;
constexpr std::uint8_t kConnectedNode = 120;
constexpr std::uint8_t kEdgeRecord = 130;

// "VI-", "VC-", "VE-" or the record-name byte, then the number.
std::string vectorRecordText(const std::uint8_t* id, bool edge) {
  std::uint32_t number;
  std::memcpy(&number, id + 1, sizeof number);
  char text[64];
  const std::uint8_t name = id[0];
  if (name == kIsolatedNode)
    std::snprintf(text, sizeof text, "VI-%010u", number);
  else if (name == kConnectedNode)
    std::snprintf(text, sizeof text, "VC-%010u", number);
  else if (edge && name == kEdgeRecord)
    std::snprintf(text, sizeof text, "VE-%010u", number);
  else
    std::snprintf(text, sizeof text, "%u-%010u", name, number);
  return text;
}

}  // namespace

int CtxProc::PrintIdentifier(std::uint32_t handle, std::int32_t kind, std::int32_t index, kwxVariant& out) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  std::string text;
  if (kind == 1 || kind == 2) {
    const std::uint32_t elementKind = kind == 1 ? kChKindNode : kChKindEdge;
    if (!CheckElement(chart, elementKind, index)) return 0;
    const ChElementTables& t = *chart->topology.tables;
    const ChIdAttrRecord* records = kind == 1 ? t.nodes.idAttrs : t.edges.idAttrs;
    // A chart that keeps no record identifiers has none to print.
    if (!records || records[index].id[0] == 0) return 0;
    text = vectorRecordText(records[index].id, kind == 2);
  } else {
    ChFeature* record = CheckFeature(chart, index);
    const ChFeatureId* id = record ? ch_GetFeatureId(chart->featureTable, index - 1) : nullptr;
    if (!id) return 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2s-%010u-%05d", ch_AgencyAcronym(id->agency), id->number,
                  static_cast<int>(id->subdivision));
    text = buffer;
  }
  out.InitText(text);
  return 1;
}

int CtxProc::RunPrintS57ID3() {
  kwxVariant& out = PopVarRef();
  const std::int32_t feature = PopInt();
  PushInt(PrintIdentifier(PopHandle(), 64, feature, out));
  return 0;
}

int CtxProc::RunPrintS57ID4() {
  kwxVariant& out = PopVarRef();
  const std::int32_t index = PopInt();
  const std::int32_t kind = PopInt();
  PushInt(PrintIdentifier(PopHandle(), kind, index, out));
  return 0;
}

int CtxProc::FeatureIdInto(_chart_* chart, std::int32_t feature, kwxVariant& agency, kwxVariant& number,
                           kwxVariant& subdivision) {
  const ChFeatureId* id = CheckFeature(chart, feature) ? ch_GetFeatureId(chart->featureTable, feature - 1) : nullptr;
  if (!id) return 0;
  agency.InitInt(id->agency);
  number.InitInt(static_cast<std::int32_t>(id->number));
  subdivision.InitInt(id->subdivision);
  return 1;
}

int CtxProc::WriteFeatureId(_chart_* chart, std::int32_t feature, std::int32_t agency, std::int32_t number,
                            std::int32_t subdivision) {
  ChFeatureId* id = CheckFeature(chart, feature) ? ch_GetFeatureId(chart->featureTable, feature - 1) : nullptr;
  if (!id) return 0;
  id->agency = static_cast<std::uint16_t>(agency);
  id->number = static_cast<std::uint32_t>(number);
  id->subdivision = static_cast<std::uint16_t>(subdivision);
  return 1;
}

std::int32_t CtxProc::FeatureWithId(_chart_* chart, std::int32_t agency, std::int32_t number,
                                    std::int32_t subdivision) {
  if (!chart->featureTable) return 0;
  const ChFeatureId wanted{static_cast<std::uint16_t>(agency), static_cast<std::uint32_t>(number),
                           static_cast<std::uint16_t>(subdivision), 0};
  const ChFeature* record = ch_FindFeatureById(chart->featureTable, &wanted);
  return record ? ch_FeatureRow(chart->featureTable, record) + 1 : 0;
}

int CtxProc::RunGetS57ID() {
  kwxVariant& subdivision = PopVarRef();
  kwxVariant& number = PopVarRef();
  kwxVariant& agency = PopVarRef();
  const std::int32_t feature = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(chart ? FeatureIdInto(chart, feature, agency, number, subdivision) : 0);
  return 0;
}

int CtxProc::RunSetS57ID() {
  const std::int32_t subdivision = PopInt(), number = PopInt(), agency = PopInt();
  const std::int32_t feature = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(chart ? WriteFeatureId(chart, feature, agency, number, subdivision) : 0);
  return 0;
}

int CtxProc::RunGetFeatureByS57ID() {
  const std::int32_t subdivision = PopInt(), number = PopInt(), agency = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(chart ? FeatureWithId(chart, agency, number, subdivision) : 0);
  return 0;
}

// --- Stamps -----------------------------------------------------------------------------------

int CtxProc::Stamp(const char* path, std::int32_t date, std::int32_t edition) {
  _chart_* chart = OpenDatasetFile(path);
  if (!chart) return 0;
  ChDatasetParams* params = chart->featureTable ? chart->featureTable->datasetParams : nullptr;
  if (chart->lastError != 0 || !params) {
    Load_CloseChart(chart);
    return 0;
  }
  int code = 0;
  const char* failure = nullptr;
  if (date == 0 && edition == 0) {
    code = ch_Unstamp(chart);
    failure = "ch_Unstamp returns error %d";
  } else {
    const auto day = static_cast<std::uint32_t>(date);
    params->uadt = day;
    params->isdt = day;
    // The three words at the record's end carry the date as well.
    std::memcpy(params->reserved160.data() + 12, &day, sizeof day);
    std::memcpy(params->reserved160.data() + 16, &day, sizeof day);
    std::memcpy(params->reserved160.data() + 20, &day, sizeof day);
    ReplaceParamText(params->edtn, std::to_string(edition));
    ReplaceParamText(params->updn, "0");
    code = ch_Stamp(chart);
    failure = "ch_Stamp returns error %d";
  }
  Load_CloseChart(chart);
  if (code != 0) {
    ReportError(failure, code);
    return 0;
  }
  return 1;
}

void CtxProc::ReplaceParamText(char*& field, const std::string& text) {
  chart::model::replaceDatasetParamText(field, text);
}

int CtxProc::RunStamp() {
  const std::int32_t edition = PopInt(), date = PopInt();
  const std::string path = PopText();
  PushInt(Stamp(path.c_str(), date, edition));
  return 0;
}

// --- Text conversion --------------------------------------------------------------------------

int CtxProc::ConvertTexts(bool toUtf8) {
  const std::int32_t feature = PopInt();
  const std::uint32_t handle = PopHandle();
  _chart_* chart = DatasetOf(handle);
  if (!chart) {
    PushInt(-1);
    return 0;
  }
  const auto convert = [&](ChFeature* record) {
    return toUtf8 ? ch_FeatureTextsToUtf8(chart->featureTable, record)
                  : ch_FeatureTextsToWide(chart->featureTable, record);
  };
  int total = 0;
  if (feature != 0) {
    ChFeature* record = CheckFeature(chart, feature);
    total = record ? convert(record) : -1;
  } else if (ChFeatureTable* table = chart->featureTable) {
    for (std::int32_t row = 0; row < table->rowCount; ++row) {
      if (ch_IsRowFree(table, row)) continue;
      const int count = convert(ch_FeatureAt(table, row));
      if (count < 0) {
        total = count;
        break;
      }
      total += count;
    }
  }
  PushInt(total);
  return 0;
}

int CtxProc::RunToUTF8() { return ConvertTexts(true); }
int CtxProc::RunToUnicode() { return ConvertTexts(false); }
