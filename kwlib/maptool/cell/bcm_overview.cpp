#include "kwlib/maptool/cell/bcm_overview.h"

#include <algorithm>

#include "kwlib/maptool/cell/bcm_build_steps.h"

namespace kwlib::maptool::bcm {
namespace {

constexpr std::uint32_t kOverviewSmallestCellScale = 500000;
constexpr std::uint32_t kOverviewFewestObjects = 9999;
constexpr std::size_t kOverviewMostCandidates = 10000;

bool overviewKeptRoad(const OverviewInput& input, std::uint32_t object, const std::vector<std::int32_t>& classes) {
  const std::int32_t road = input.roadClass ? input.roadClass(object) : -1;
  return std::find(classes.begin(), classes.end(), road) != classes.end();
}

}  // namespace

OverviewList buildOverviewList(const OverviewInput& input) {
  OverviewList list;
  if (input.cellLargestScale < kOverviewSmallestCellScale || input.skip || input.mapType == 4 ||
      input.objectCount <= kOverviewFewestObjects || !input.scale133)
    return list;
  list.scale = overviewScale(input.scaleRecord, input.mapType);
  const std::uint64_t half = static_cast<std::uint64_t>(list.scale) / 2;
  for (std::uint32_t o = 0; o < input.objectCount; ++o)
    if (input.scale133(o) >= half) list.objects.push_back(o);
  if (list.objects.size() > kOverviewMostCandidates) {
    const auto counted = overviewRoadClasses(input.roadsOnly, input.mapType, input.roadSet);
    const auto roads = static_cast<std::size_t>(std::count_if(list.objects.begin(), list.objects.end(), [&](std::uint32_t o) {
      return overviewKeptRoad(input, o, counted);
    }));
    if (roads < list.objects.size()) {
      // The rebuild chooses its classes by the roads-only flag alone.
      const auto kept = overviewRoadClasses(input.roadsOnly, input.roadsOnly ? 2 : 0, input.roadSet);
      std::erase_if(list.objects, [&](std::uint32_t o) { return !overviewKeptRoad(input, o, kept); });
    }
  }
  if (!input.newIndexOf.empty()) {
    std::stable_sort(list.objects.begin(), list.objects.end(), [&](std::uint32_t a, std::uint32_t b) {
      const std::uint32_t na = a < input.newIndexOf.size() ? input.newIndexOf[a] : a;
      const std::uint32_t nb = b < input.newIndexOf.size() ? input.newIndexOf[b] : b;
      return na < nb;
    });
  }
  return list;
}

}  // namespace kwlib::maptool::bcm
