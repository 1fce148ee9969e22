/*
 * Sorts source features for conversion by three keys in turn: priority, geometry kind and object
 * class. OutlineSourceOrder applies OutlineSourceBefore and returns just the feature numbers.
 * OutlineStartNumber works independently of the sort.
 */
#include "output/engine/outline_order.h"

#include <algorithm>
#include <array>
#include <climits>

#include "chart/model/chart_types.h"

namespace output {

namespace {

int geometryRank(std::uint32_t kind) {
  // The low four bits hold the element kind; the mask drops other reference bits. Kind 0, a
  // feature without geometry, ranks last.
  switch (kind & 0x0Fu) {
    case kChKindArea: return 0;
    case kChKindLine: return 1;
    case kChKindEdge: return 2;
    case kChKindNode: return 3;
    default: return 4;
  }
}

int outlineClassRank(std::int32_t objectClass) {
  static constexpr std::array<std::int32_t, 10> kOrder{1653, 1662, 1663, 1652, 1656, 1657, 1651, 1658, 1654, 1655};
  // The rank is the position in the list: 1653 gives 0, 1655 gives 9, and a class not listed gets
  // 10.
  const auto at = std::find(kOrder.begin(), kOrder.end(), objectClass);
  return static_cast<int>(at - kOrder.begin());
}

}  // namespace

bool OutlineSourceBefore(const OutlineSourceKey& a, const OutlineSourceKey& b) {
  // A feature without a priority sorts after those with a lower value than INT_MAX.
  const std::int32_t pa = a.priority.value_or(INT_MAX), pb = b.priority.value_or(INT_MAX);
  if (pa != pb) return pa < pb;
  const int ga = geometryRank(a.geometryKind), gb = geometryRank(b.geometryKind);
  if (ga != gb) return ga < gb;
  return outlineClassRank(a.objectClass) < outlineClassRank(b.objectClass);
}

std::vector<std::int32_t> OutlineSourceOrder(std::vector<OutlineSourceKey> keys) {
  // Stable, so features equal in all three keys keep the order in which the caller listed them.
  std::stable_sort(keys.begin(), keys.end(), OutlineSourceBefore);
  std::vector<std::int32_t> numbers;
  numbers.reserve(keys.size());
  for (const OutlineSourceKey& key : keys) numbers.push_back(key.number);
  return numbers;
}

std::int32_t OutlineStartNumber(bool numbering, std::optional<std::int32_t> highestPriority) {
  if (!numbering) return 2;
  // A highest priority of 7 gives 8; none, or one below 1, gives 2.
  return 1 + std::max<std::int32_t>(1, highestPriority.value_or(1));
}

}  // namespace output
