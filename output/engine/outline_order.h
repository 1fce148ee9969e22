#pragma once
// The order in which the outline output converts source features, and the
// first number it gives created features: lower layers first (priority
// 1653), then areas before lines, edges and points, then regions and images
// below lines, lines below symbols and texts.

#include <cstdint>
#include <optional>
#include <vector>

namespace output {

struct OutlineSourceKey {
  std::int32_t number = 0;                 // the feature's row plus 1
  std::optional<std::int32_t> priority;    // attribute 1653
  std::uint32_t geometryKind = 0;          // element kind of its geometry, 0 without
  std::int32_t objectClass = 0;
};

// True when a converts before b.
bool OutlineSourceBefore(const OutlineSourceKey& a, const OutlineSourceKey& b);
// The feature numbers in converting order.
std::vector<std::int32_t> OutlineSourceOrder(std::vector<OutlineSourceKey> keys);
// The number of the first created feature: above the highest priority (at
// least 1) when numbering, else 2 (unused).
std::int32_t OutlineStartNumber(bool numbering, std::optional<std::int32_t> highestPriority);

}  // namespace output
