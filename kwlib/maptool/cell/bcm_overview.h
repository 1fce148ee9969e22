#pragma once
// The overview list of a coded cell: the objects shown at its overview
// scale (those whose largest scale, attribute 133, reaches half of it),
// reduced to the kept road classes when there are more than 10 000. The
// cell's objects are seen through two readers so that the rule needs no
// cell tables.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kwlib::maptool::bcm {

struct OverviewInput {
  std::uint32_t objectCount = 0;
  std::uint32_t cellLargestScale = 0;
  std::uint32_t scaleRecord = 0;  // the scale the overview is made for
  int mapType = 0;
  bool skip = false;
  bool roadsOnly = false;
  std::uint32_t roadSet = 1;
  std::function<std::uint32_t(std::uint32_t object)> scale133;  // 0xFFFFFFFF when absent
  std::function<std::int32_t(std::uint32_t object)> roadClass;  // attribute 17508, -1 when absent
  std::span<const std::uint32_t> newIndexOf;                     // the grid's reordering, or empty
};

struct OverviewList {
  std::int64_t scale = -1;
  std::vector<std::uint32_t> objects;
};

OverviewList buildOverviewList(const OverviewInput& input);

}  // namespace kwlib::maptool::bcm
