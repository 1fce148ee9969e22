#include "workspace/dataset_test_report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/angle_text.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"

namespace dataset_test {

namespace {

constexpr std::uint32_t kRepairAllowed = 0x8000;
constexpr std::uint32_t kEdition2Names = 0x20;
constexpr std::uint32_t kEdition3Names = 0x40;
constexpr std::int32_t kNullCoordinate = INT32_MIN;
constexpr std::size_t kLongestAngleText = 127;
constexpr std::uint32_t kWindows1252 = 1252;

std::string AngleText(double radians, int axisFlag) {
  char buffer[kGeodAngleTextSize] = "";
  const int format = Tool_GetOption(TOOL_OPT_COORD_FORMAT) + axisFlag;
  if (!Geod_AngleToText(radians, format, Tool_GetOption(TOOL_OPT_COORD_DECIMALS), buffer)) return {};
  std::string text = buffer;
  text.erase(0, text.find_first_not_of(' '));
  if (text.size() > kLongestAngleText) text.resize(kLongestAngleText);
  return platform::win::toUtf8(text, kWindows1252);
}

std::string Formatted(const char* format, std::uint32_t a, std::uint32_t b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

// ---- The report --------------------------------------------------------------------------

Report::Report(void* list, std::uint32_t flags)
    : m_list(list), m_flags(flags), m_verbosity(Tool_GetOption(TOOL_OPT_VERBOSITY)) {}

void Report::Line(const std::string& text) { Tool_ReportMessage(m_list, 0, text.c_str(), kNoElement, kNoElement, 0); }

void Report::Finding(int code, const std::string& text, int kind, int index, int extra, int level) {
  if (code > 0) ++m_errors;
  if (code < 0) ++m_warnings;
  Send(code, text, kind, index, extra, level);
}

void Report::Send(int code, const std::string& text, int kind, int index, int extra, int level) {
  if (m_verbosity >= level) Tool_ReportMessage(m_list, code, text.c_str(), kind, index, extra);
}

void Report::ErrorLine(const std::string& text) {
  ++m_errors;
  Line(text);
}

bool Report::Skipped(int code) { return Tool_FilterMessage(code) != 0; }

bool Report::MayRepair() const { return (m_flags & kRepairAllowed) != 0; }

// ---- Dictionary, locations, descriptions --------------------------------------------------

int TestDictionaryVersion(_chart_* chart) {
  const ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table) return 0;
  int index = ch_ChartDictionaryIndex(table, 2);
  if (index < 0) index = ch_ChartDictionaryIndex(table, 3);
  const DictHandle* dictionary = ch_ChartDictionary(table, index < 0 ? 0 : index);
  return dictionary ? Dict_GetVersion(dictionary) : 0;
}

std::string LatitudeText(double radians) { return AngleText(radians, GEOD_TEXT_LATITUDE); }
std::string LongitudeText(double radians) { return AngleText(radians, GEOD_TEXT_LONGITUDE); }

_xy_ ProblemPoint(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  const _xy_ none{kNullCoordinate, kNullCoordinate};
  const chart::model::Elements elements(topology);
  const _xy_* point = kind == kChKindEdge   ? elements.edges().problemPoint(index)
                      : kind == kChKindLine ? elements.lines().problemPoint(index)
                      : kind == kChKindArea ? elements.areas().problemPoint(index)
                                            : nullptr;
  return point ? *point : none;
}

std::string LocationText(const _chart_* chart, _xy_ point) {
  if (!chart || !chart->projection || point.x == kNullCoordinate || point.y == kNullCoordinate) return {};
  GeodGeoPoint geo;
  if (Geod_PlaneToGeo({static_cast<double>(point.x), static_cast<double>(point.y)}, &geo, *chart->projection) != 0)
    return {};
  return " -- " + LatitudeText(geo.lat) + " : " + LongitudeText(geo.lon);
}

std::string DescribeEdge(const ChTopology* topology, std::int32_t index, std::uint32_t nameStyle) {
  const auto edges = chart::model::Elements(topology).edges();
  const bool is3D = edges.contains(index) && edges[index].is3D();
  const std::string kind = is3D ? "3D Edge" : "Edge";
  if (index == -1) return kind;
  if (index == 0) return is3D ? "Phantom 3D Edge" : "Phantom edge";
  std::uint8_t id[kChElementIdSize] = {};
  const bool named = ch_GetElementId(topology, kChKindEdge, index, id) == 0 &&
                     std::any_of(id, id + kChElementIdSize, [](std::uint8_t b) { return b != 0; });
  if (named && (nameStyle & kEdition2Names))
    return kind + " [" + std::string(reinterpret_cast<const char*>(id), strnlen(reinterpret_cast<const char*>(id), 10)) + "]";
  if (named && (nameStyle & kEdition3Names)) {
    const std::uint32_t rcid = static_cast<std::uint32_t>(id[1] | id[2] << 8 | id[3] << 16) |
                               static_cast<std::uint32_t>(id[4]) << 24;
    if (id[0] == kChRecordIsolatedNode) return kind + Formatted(" [VI-%010u]", rcid, 0);
    if (id[0] == kChRecordConnectedNode && is3D) return kind + Formatted(" [VC-%010u]", rcid, 0);
    if (id[0] == kChRecordEdge) return kind + Formatted(" [VE-%010u]", rcid, 0);
    return kind + Formatted(" [%u-%010u]", id[0], rcid);
  }
  char text[32];
  std::snprintf(text, sizeof text, " [%05d]", index);
  return kind + text;
}

std::string DescribeFeature(ChFeatureTable* table, std::int32_t row) {
  const ChFeature* record = table ? ch_FeatureAt(table, row) : nullptr;
  if (!record || !chart::model::FeatureRow(record).hasClass()) return {};
  const DictHandle* dictionary = ch_ChartDictionary(table, chart::model::FeatureRow(record).dictIndex());

  std::string text;
  if (!dictionary || Dict_GetVersion(dictionary) != 2) {
    const std::uint32_t value = ch_GetFeatureUserValue(table, row);
    char head[32];
    if (value != 0) std::snprintf(head, sizeof head, "[FE-%06u] ", value);
    else std::snprintf(head, sizeof head, "[%05d] ", row);
    text = head;
  }
  std::string acronym =
      dictionary ? Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary), dictionary) : "";
  if (!dictionary || !Dict_IsCaseSensitive(dictionary))
    std::transform(acronym.begin(), acronym.end(), acronym.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text + acronym + " ";
}

}  // namespace dataset_test
