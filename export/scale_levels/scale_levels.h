#pragma once
// Export scale levels: every drawable object gets the number of the most
// detailed export level that shows it and its scale attributes adjusted, and
// a thinned copy for every coarser level at which it must still be shown.

#include <cstdint>
#include <string_view>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

class DictHandle;
struct ConversionJob;
struct GraphDict_t;

inline constexpr char kScaleLevelSettingsFile[] = "QNMScaleLevels.txt";
inline constexpr int kMostLevelScales = 254;
inline constexpr int kMostDisplayLevels = 18;

// Paper length r in millimetres, long and critical factors f and g, unit
// factor u and the level scales S1 < S2 < ... (the built-in defaults).
struct ScaleLevelSettings {
  double ratio = 0.05;
  double longFactor = 15;
  double criticalFactor = 4;
  double unitFactor = 1;
  std::vector<std::int32_t> scales = {100000, 500000, 1500000, 7000000, 30000000};
};

// Reads the settings text over the file's own starting values (r 0.3, f 5,
// g 2, u 1, no scales): lines of up to 254 characters, "#" lines skipped,
// r, f and g from the first non-zero lines, u read until non-zero, then one
// scale per line (0 ignored), at most 254; f and g swapped when f < g. 0, or
// 2 with the offending scale and the one before it when a scale does not
// exceed its predecessor.
int ParseScaleLevelSettings(std::string_view text, ScaleLevelSettings& settings, std::int32_t* wrongScale,
                            std::int32_t* previousScale);

// Separates the chart into export levels (see the header comment). Option
// 0x40 shows progress. 0 done, 1 memory or copy failure (also more than 18
// display levels in use), 2 a bad settings file, 3 nothing to separate.
// Messages, progress and the error number go to the job.
int QNMScaleLevels(ConversionJob& job, _chart_* chart, GraphDict_t* graphicDictionary, std::uint32_t options);

// The display level an object had before the separation: its level bits
// (city_plan::kAttrLevelBits) when below 50, else the last two digits of 128
// when 128 / 100 is 999703, else 0.
int GetDisplayLevel(const ChFeature* object, const DictHandle* dictionary);

// qsort-style order of records by their second 32-bit value.
int CompareSecondInt(const void* a, const void* b);
