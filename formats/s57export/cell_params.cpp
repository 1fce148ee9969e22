/*
 * Settles the data-set parameters an S-57 base cell is written with, before its first record is
 * encoded. S57_PrepareCellParams drives the work and fills the caller's record in place, taking
 * the usage band from S57_UsageBand and the coordinate multiplier from S57_CoordinateFactor. Both
 * use the small helpers of the unnamed namespace to match name patterns, to test a factor against
 * the chart bounds and to manage heap texts. The cell name must already stand in dsnm, because the
 * band and a missing agency are both read from it.
 */
#include "formats/s57export/cell_params.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection.h"
#include "support/tool/options.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr int kOptionUsageBand = 10;
constexpr int kOptionDefaultAgency = 3;
constexpr std::uint8_t kDefaultUsageBand = 4;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kMetresPerMinute = 1852.0;
// A stored factor of 10 counts as unset, just like 0, and is computed afresh.
constexpr std::uint32_t kFactorToRecompute = 10;
constexpr std::uint8_t kFormatS57Type = 3;
constexpr std::uint8_t kFormatHeaderType = 11;

// Matches pattern against the start of text; '#' matches any character.
bool usagePatternMatches(const std::string& pattern, const std::string& text) {
  // A text longer than the pattern still matches on its start: "US#" matches "US5AB", but not
  // "US".
  if (pattern.size() > text.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '#' && pattern[i] != text[i]) return false;
  }
  return true;
}

// The bounds are in radians, so they are turned into degrees first. At 180 degrees a factor of
// 10,000,000 gives 1.8e9, which fits; 100,000,000 gives 1.8e10, which does not.
bool factorFits(const _chart_* chart, std::uint32_t factor) {
  const auto& bounds = chart->projection->geoBounds;
  for (double bound : bounds) {
    const double value = bound * kDegreesPerRadian * factor;
    if (!(value > -2147483648.0 && value < 2147483647.0)) return false;
  }
  return true;
}

// The slot owns its text on the tool heap. The old text is freed first, so the new one must not
// point into it.
void replaceParamText(char*& slot, const char* text) {
  if (slot) Tool_HeapFree(Tool_ProcessHeap(), slot);
  slot = Tool_HeapStrDup(Tool_ProcessHeap(), text);
}

// Only a null slot is filled; a text that is present but empty stays.
void keepParamText(char*& slot, const char* fallback) {
  if (!slot) slot = Tool_HeapStrDup(Tool_ProcessHeap(), fallback);
}

}  // namespace

std::uint8_t S57_UsageBand(const char* dsnm, std::uint8_t current, const DictHandle* dictionary) {
  const int option = Tool_GetOption(kOptionUsageBand);
  const auto fromOption = static_cast<std::uint8_t>(option > 0 ? option : kDefaultUsageBand);
  std::uint8_t band = current != 0 && current != fromOption ? current : fromOption;
  const std::string name = dsnm ? dsnm : "";
  // This digit overrides both the stored band and the option: "US5AB" gives 5. The cast keeps
  // isdigit defined for bytes above 127.
  if (name.size() > 2 && std::isdigit(static_cast<unsigned char>(name[2]))) band = static_cast<std::uint8_t>(name[2] - '0');
  // The first hit ends the search, so of two matching rules the later one in the dictionary wins,
  // over the digit as well.
  for (int n = Dict_GetPatternCount(dictionary) - 1; n >= 0; --n) {
    const char* pattern = Dict_GetPattern(n, dictionary);
    if (usagePatternMatches(pattern ? pattern : "", name)) {
      band = static_cast<std::uint8_t>(Dict_GetPatternValue(n, dictionary));
      break;
    }
  }
  return band;
}

std::uint32_t S57_CoordinateFactor(const _chart_* chart) {
  if (!chart || !chart->projection) return 1;
  const GeodProjection& record = *chart->projection;
  double start = 0;
  // Geographic set-up (Sd): the multiplication factors over their divisors.
  if (record.code == kGeodCodeSd && !(record.unitsPerMm == 1.0 && record.originB == 1.0)) {
    const double latitude = record.unitsPerMm != 0 ? record.initScale / record.unitsPerMm : 0;
    const double longitude = record.originB != 0 ? record.originA / record.originB : 0;
    start = 100.0 * std::max(latitude, longitude);
  } else {
    const double unitsPerMm = record.unitsPerMm != 0 ? record.unitsPerMm : 1.0;
    // Size on the ground of one paper unit, in degrees. With 100 units per mm at 1:50,000 it is
    // 0.5 m, about 4.5e-6 degrees; frexp gives exponent -17, the logarithm of 2^-17 is cut to -5,
    // and the factor becomes 10^7.
    const double ground = 1.0 / unitsPerMm / 1000.0 * record.scale / kMetresPerMinute / 60.0;
    int exponent = 0;
    std::frexp(ground, &exponent);
    const auto k = static_cast<int>(std::log10(std::ldexp(1.0, exponent)));
    start = std::pow(10.0, 2 - k);
  }
  // Adding a half rounds, since pow may land just below a whole number.
  auto factor = static_cast<std::uint32_t>(start + 0.5);
  while (factor > 1 && !factorFits(chart, factor)) factor /= 2;
  return factor;
}

void S57_PrepareCellParams(_chart_* chart, ChDatasetParams* params, const DictHandle* dictionary) {
  if (!chart || !params) return;
  ChFeatureTable* table = chart->featureTable;
  params->intu = S57_UsageBand(params->dsnm, params->intu, dictionary);
  params->expp = 1;
  // The agency a cell was read with stays: updates are checked against it.
  // Only a chart without one takes the name's, or option 3's.
  const std::string dsnm = params->dsnm ? params->dsnm : "";
  if (params->agen == 0) {
    const int agency = dsnm.size() >= 2 ? ch_AgencyCode(dsnm.substr(0, 2).c_str()) : -1;
    params->agen = static_cast<std::uint16_t>(agency >= 0 ? agency : Tool_GetOption(kOptionDefaultAgency));
  }
  replaceParamText(params->psdn, "");
  // The array may be filled to its end without a terminator, hence the bounded length.
  const std::string sted(params->sted.data(), strnlen(params->sted.data(), params->sted.size()));
  if (table && ch_ChartDictionaryIndex(table, 33) < 0 && sted != "03.1") {
    replaceParamText(params->pred, "1.0");
  } else {
    std::memcpy(params->sted.data(), "03.1", std::min<std::size_t>(4, params->sted.size()));
    replaceParamText(params->pred, "2.0");
  }
  keepParamText(params->comt, "");
  keepParamText(params->dspmComment, "");
  keepParamText(params->updn, "0");
  if (chart->projection) params->cscl = static_cast<std::uint32_t>(chart->projection->scale);
  params->somf = 10;
  // Any other factor the cell came with is kept.
  if (params->comf == 0 || params->comf == kFactorToRecompute) params->comf = S57_CoordinateFactor(chart);

  const std::uint8_t format = table ? static_cast<std::uint8_t>(table->flags & kChFormatTypeMask) : 0;
  // A table of these formats without feature rows has no texts to judge by, so AALL and NALL stay
  // as they are.
  if ((format == kFormatS57Type || format == kFormatHeaderType) && table && chart::model::FeatureRows(table).blockCount() == 0) return;
  std::int32_t international = 1;
  std::int32_t national = 1;
  if (!table || ch_TextLexicalLevels(table, &international, &national) != 0) international = national = 1;
  international = std::min(international, 1);
  national = std::min(national, 2);
  if (params->aall == 0) params->aall = static_cast<std::uint8_t>(international);
  // NALL is raised when the texts need more, never lowered below 2: a stored 1 with texts at level
  // 2 becomes 2.
  params->nall = static_cast<std::uint8_t>(params->nall == 0 ? national : std::max<std::int32_t>(params->nall, national));
  params->nall = std::min<std::uint8_t>(params->nall, 2);
}
