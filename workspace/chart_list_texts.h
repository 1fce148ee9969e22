#pragma once
// The texts of the chart lists (the chart list dialog and the "Chart List"
// pane): a chart's source kind, scale, datum, limits, property words and
// folder, and the process-wide column widths and rectangle of the dialog in
// "Settings\ChartList".

#include <cstdint>
#include <string>

struct _chart_;
struct DictHandle;

// Which list asks: the two name the source kinds differently.
enum class ChartListStyle { kDialog, kPane };

// The chart's source kind from the format its feature table records; the
// dictionary is the chart's newest (null without one).
std::string ChartSourceText(const _chart_* chart, const DictHandle* newest, bool paperChart, ChartListStyle style);
// The file name after the last separator ('\' or '/'; a drive's colon when
// there is none); the folder up to and including it (empty without one).
std::string ChartFileNameText(const _chart_* chart);
std::string ChartFolderText(const _chart_* chart);
// "%.0lf" of the denominator.
std::string ChartScaleText(double scale);
// An angle (radians) in the current coordinate format, as UTF-8.
std::string LatitudeText(double angle);
std::string LongitudeText(double angle);
// Unsaved changes: the feature table's change counter or the element
// tables' change mark is not zero.
bool ChartHasUnsavedChanges(const _chart_* chart);

// What the property column shows, as the list knows the chart.
struct ChartStateWords {
  bool readOnly = false;
  bool changed = false;
  bool invisible = false;
  bool active = false;
  bool transparent = false;
};
// The dialog's words: "Changed; ", "Active; ", "Transparent; ", each when
// its column flag (0x100, 0x040, 0x080) is set.
std::string ChartDialogProperties(const ChartStateWords& state, std::uint32_t columnFlags);
// The pane's words: "Read Only; " or "Changed; ", "Invisible; ", "Active; ", "Transparent; ".
std::string ChartPaneProperties(const ChartStateWords& state);

// The dialog's process-wide settings: the eleven column widths (pixels,
// never below 10) and the dialog's outer rectangle ("SizeX" 0: none kept).
struct ChartListSettings {
  std::int32_t widName = 100, widSource = 80, widScale = 80, widEllips = 50, widPrior = 50;
  std::int32_t widNorth = 100, widSouth = 100, widWest = 100, widEast = 100, widProper = 100, widPath = 250;
  std::int32_t startX = 0, startY = 0, sizeX = 0, sizeY = 0;
};
inline constexpr int kChartListMinimumWidth = 10;
ChartListSettings& ChartListSettingsInUse();
// A null section means "Settings\ChartList". Load keeps the values in use
// as defaults for the widths and 0 for the rectangle.
void LoadChartListSettings(const char* section);
void SaveChartListSettings(const char* section);
