#pragma once
// The export test kit's seeded city: a 'city_plan' working chart filled with
// a grid of named streets (some one-way), No Passage lines, buildings with
// 3D parts, points of interest, address points with number ranges, a
// coverage, districts and a map descriptor. The same seed gives the same
// city; the size sets the blocks per side.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"

class DictHandle;

namespace export_kit {

enum class CitySize : int { kSmall = 3, kMedium = 8, kLarge = 24 };

// A block is 10000 units (100 m at the kit's 1 cm units); the streets run
// along the block edges from (0, 0) to (blocks * 10000, blocks * 10000).
inline constexpr std::int32_t kCityBlock = 10000;

// The rows of what was made.
struct GeneratedCity {
  int blocks = 0;
  std::vector<std::int32_t> roads, oneWays, noPassages, buildings, parts, pois, addresses, districts;
  std::int32_t coverage = -1, descriptor = -1;
};

// Fills the chart (a 'city_plan' working chart) and settles its bounds.
GeneratedCity GenerateCity(_chart_* chart, DictHandle* cityPlan, CitySize size, std::uint32_t seed);

}  // namespace export_kit
