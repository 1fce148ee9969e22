#pragma once
// The display-level and road-class scale tables of a graphic library.

#include <array>
#include <cstdint>

#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_tree.h"

namespace graphdict::detail {

using LevelScales = std::array<std::int32_t, GRAPHDICT_LEVEL_COUNT>;
using RoadClassScales = std::array<std::int32_t, GRAPHDICT_ROAD_CLASS_COUNT>;

// From the "level_<n>" entries of the level section (null: none): levels
// before the first given one take its value, levels between two given ones
// are interpolated, levels after the last given one take its value; without
// any entry the built-in defaults.
LevelScales levelScalesFrom(const DictNode* levelSection);

// From the "roacls<n>" entries of the road-class section, 0 for classes not
// given; without a section the built-in defaults.
RoadClassScales roadClassScalesFrom(const DictNode* roadClassSection);

}  // namespace graphdict::detail
