#include "workspace/chart_list_texts.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <QString>

#include "appcore/shell/settings_store.h"
#include "appcore/uni_string.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/path_utils.h"

namespace {

const char* PathOf(const _chart_* chart) { return chart && chart->name ? chart->name : ""; }

std::string DictionaryTitle(const DictHandle* dictionary) {
  const char* title = dictionary ? Dict_GetTitle(dictionary) : nullptr;
  return title ? title : "";
}

// The width setting of each name, in the table's order.
struct WidthSetting {
  const char* name;
  std::int32_t ChartListSettings::*value;
};
constexpr WidthSetting kWidths[] = {
    {"WidName", &ChartListSettings::widName},     {"WidSource", &ChartListSettings::widSource},
    {"WidScale", &ChartListSettings::widScale},   {"WidEllips", &ChartListSettings::widEllips},
    {"WidPrior", &ChartListSettings::widPrior},   {"WidNorth", &ChartListSettings::widNorth},
    {"WidSouth", &ChartListSettings::widSouth},   {"WidWest", &ChartListSettings::widWest},
    {"WidEast", &ChartListSettings::widEast},     {"WidProper", &ChartListSettings::widProper},
    {"WidPath", &ChartListSettings::widPath},
};
constexpr WidthSetting kRectangle[] = {
    {"StartX", &ChartListSettings::startX},
    {"StartY", &ChartListSettings::startY},
    {"SizeX", &ChartListSettings::sizeX},
    {"SizeY", &ChartListSettings::sizeY},
};

const char* SectionOrDefault(const char* section) { return section ? section : "Settings\\ChartList"; }

}  // namespace

std::string ChartSourceText(const _chart_* chart, const DictHandle* newest, bool paperChart, ChartListStyle style) {
  if (!chart || !chart->featureTable) return "Raster";
  const bool pane = style == ChartListStyle::kPane;
  const std::string title = DictionaryTitle(newest);
  switch (chart->featureTable->flags & kChFormatTypeMask) {
    case 2: return "S-57/2";
    case 3: return pane || !newest ? "S-57/3" : title;
    case 4: return "Vector DOS";
    case 6: return "DXF";
    case 7: return "ASCII";
    case 8: return pane ? "MTX (Geometry Only)" : "MTX";
    case 9: return "Text File";
    case 10:
      if (!newest) return "Vector";
      if (pane) return paperChart ? title : title + " (DCF)";
      return "Vector: " + title;
    default:
      if (pane) return newest ? title : "Unknown";
      return newest ? "User: " + title : "User";
  }
}

std::string ChartFileNameText(const _chart_* chart) { return Tool_FileNamePart(PathOf(chart)); }

std::string ChartFolderText(const _chart_* chart) {
  const char* path = PathOf(chart);
  return std::string(path, Tool_FileNamePart(path));
}

std::string ChartScaleText(double scale) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0lf", scale);
  return text;
}

std::string LatitudeText(double angle) {
  CUniStringEx text;
  text.FormatLatitude(angle, -1, -1);
  return text.ToUtf8();
}

std::string LongitudeText(double angle) {
  CUniStringEx text;
  text.FormatLongitude(angle, -1, -1, false);
  return text.ToUtf8();
}

bool ChartHasUnsavedChanges(const _chart_* chart) {
  if (!chart) return false;
  const bool features = chart->featureTable && chart->featureTable->changeCounter != 0;
  const bool elements = chart->topology.tables && chart->topology.tables->modifications != 0;
  return features || elements;
}

std::string ChartDialogProperties(const ChartStateWords& state, std::uint32_t columnFlags) {
  std::string words;
  if ((columnFlags & 0x100) && state.changed) words += "Changed; ";
  if ((columnFlags & 0x040) && state.active) words += "Active; ";
  if ((columnFlags & 0x080) && state.transparent) words += "Transparent; ";
  return words;
}

std::string ChartPaneProperties(const ChartStateWords& state) {
  std::string words;
  if (state.readOnly)
    words += "Read Only; ";
  else if (state.changed)
    words += "Changed; ";
  if (state.invisible) words += "Invisible; ";
  if (state.active) words += "Active; ";
  if (state.transparent) words += "Transparent; ";
  return words;
}

ChartListSettings& ChartListSettingsInUse() {
  static ChartListSettings settings;
  return settings;
}

void LoadChartListSettings(const char* section) {
  const appcore::SettingsStore& store = appcore::AppSettings();
  ChartListSettings& settings = ChartListSettingsInUse();
  const char* name = SectionOrDefault(section);
  for (const WidthSetting& width : kWidths)
    settings.*width.value = std::max(kChartListMinimumWidth, store.readInt(name, width.name, settings.*width.value));
  for (const WidthSetting& value : kRectangle) settings.*value.value = store.readInt(name, value.name, 0);
}

void SaveChartListSettings(const char* section) {
  appcore::SettingsStore& store = appcore::AppSettings();
  const ChartListSettings& settings = ChartListSettingsInUse();
  const char* name = SectionOrDefault(section);
  for (const WidthSetting& width : kWidths) store.writeInt(name, width.name, settings.*width.value);
  for (const WidthSetting& value : kRectangle) store.writeInt(name, value.name, settings.*value.value);
}
