/*
 * Turns the two scale sections of a library into fixed tables, one for display levels and one for
 * road classes, and answers lookups in them. The tables are computed while GraphDict_Build runs
 * and kept in the dictionary, so the lookups only index an array. Both sections are read through
 * the same entry parser, but gaps are treated differently: missing levels are filled from their
 * neighbours, missing road classes stay 0.
 */
#include "presentation/graphdict/detail/scale_tables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "presentation/graphdict/detail/graph_dict_impl.h"
#include "presentation/graphdict/detail/node_reads.h"

namespace graphdict::detail {

namespace {

constexpr LevelScales kDefaultLevelScales = {
    2500,    5000,    7500,     15000,    25000,    30000,    35000,    55000,    100000,   200000,
    325000,  550000,  800000,   1200000,  1600000,  2200000,  3000000,  3800000,  4800000,  6000000,
    7000000, 8500000, 10000000, 12000000, 14000000, 16000000, 19000000, 22000000, 25000000, 28000000};

constexpr RoadClassScales kDefaultRoadClassScales = {
    1000000, 500000, 500000, 50000, 50000, 50000, 50000, 500000, 5000000, 1000000, 1000000, 50000,
    50000,   50000,  50000,  500000, 500000, 50000, 0,     0,      0,       0,       0,       0};

constexpr const char kLevelPrefix[] = "level_";
constexpr const char kRoadClassPrefix[] = "roacls";
constexpr std::size_t kScalePrefixLength = 6;
// numberedScale compares and skips the prefix by this one length, so both prefixes must have
// exactly six characters.
static_assert(sizeof kLevelPrefix - 1 == kScalePrefixLength && sizeof kRoadClassPrefix - 1 == kScalePrefixLength);

// An entry "<prefix><n>" of the integer type with a value: n (as atoi reads
// it) and the value.
struct NumberedScale {
  long number;
  std::int32_t value;
};

std::optional<NumberedScale> numberedScale(const DictNode* entry, const char* prefix) {
  if (!entry || entry->type != DICT_INT4 || !entry->name) return std::nullopt;
  if (std::strncmp(entry->name, prefix, kScalePrefixLength) != 0) return std::nullopt;
  const auto value = integerAt(entry, 0);
  if (!value) return std::nullopt;
  // A name without digits after the prefix gives 0, which the callers' range checks reject. Digits
  // are read up to the first other character, so "level_7b" counts as level 7.
  return NumberedScale{std::strtol(entry->name + kScalePrefixLength, nullptr, 10), static_cast<std::int32_t>(*value)};
}

std::int32_t interpolatedScale(std::int32_t from, std::int32_t to, int step, int steps) {
  // Linear between two given scales, with halves rounded up for positive values: from 1000 to
  // 2000, step 2 of 3 is 1666.67, plus 0.5 and cut to 1667. Converting to double before
  // subtracting keeps the product from overflowing 32 bits.
  return static_cast<std::int32_t>(std::trunc(from + step * (static_cast<double>(to) - from) / steps + 0.5));
}

}  // namespace

LevelScales levelScalesFrom(const DictNode* levelSection) {
  // Optional values tell a level that was not given from one given as 0.
  std::array<std::optional<std::int32_t>, GRAPHDICT_LEVEL_COUNT> given;
  for (int i = 0; const DictNode* entry = childAt(levelSection, i); ++i) {
    const auto scale = numberedScale(entry, kLevelPrefix);
    // When a level is repeated, the later entry replaces the earlier one.
    if (scale && scale->number >= 1 && scale->number <= GRAPHDICT_LEVEL_COUNT) given[scale->number - 1] = scale->value;
  }
  int previous = -1;  // index of the last given level
  LevelScales scales{};
  for (int level = 0; level < GRAPHDICT_LEVEL_COUNT; ++level) {
    if (!given[level]) continue;
    scales[level] = *given[level];
    if (previous < 0) {
      // Levels before the first given one take its value.
      for (int before = 0; before < level; ++before) scales[before] = *given[level];
    } else {
      // With levels 3 and 6 given, previous is 2 and level is 5, so j runs over 1 and 2 and fills
      // levels 4 and 5 at one and two thirds of the way.
      for (int j = 1; j < level - previous; ++j)
        scales[previous + j] = interpolatedScale(scales[previous], scales[level], j, level - previous);
    }
    previous = level;
  }
  // The default table is used only when no entry was usable. A single valid entry is enough to
  // replace it, and its value then fills all 30 levels.
  if (previous < 0) return kDefaultLevelScales;
  for (int after = previous + 1; after < GRAPHDICT_LEVEL_COUNT; ++after) scales[after] = scales[previous];
  return scales;
}

RoadClassScales roadClassScalesFrom(const DictNode* roadClassSection) {
  if (!roadClassSection) return kDefaultRoadClassScales;
  // A section that is present starts from zeros, so the classes it does not name get 0 and not
  // their default.
  RoadClassScales scales{};
  for (int i = 0; const DictNode* entry = childAt(roadClassSection, i); ++i) {
    const auto scale = numberedScale(entry, kRoadClassPrefix);
    if (scale && scale->number >= 1 && scale->number <= GRAPHDICT_ROAD_CLASS_COUNT)
      scales[scale->number - 1] = scale->value;
  }
  return scales;
}

}  // namespace graphdict::detail

std::int32_t GraphDict_GetLevelScale(const GraphDict_t* dict, int level) {
  if (!dict) return 0;
  if (level < 1) level = 1;
  if (level > GRAPHDICT_LEVEL_COUNT) level = GRAPHDICT_LEVEL_COUNT;
  return dict->levelScales[level - 1];
}

std::int32_t GraphDict_GetRoadClassScale(const GraphDict_t* dict, int roadClass) {
  if (!dict || roadClass < 1 || roadClass > GRAPHDICT_ROAD_CLASS_COUNT) return 0;
  return dict->roadClassScales[roadClass - 1];
}
