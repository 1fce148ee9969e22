#pragma once
// The map-descriptor object of a city chart: the packaged map's code page,
// unique id and titles live in its attributes.

#include <cstdint>

#include "chart/model/feature_types.h"

namespace app {

inline constexpr std::uint16_t kDescriptorClass = 60870;
inline constexpr std::int16_t kCodePageAttr = static_cast<std::int16_t>(61069);
inline constexpr std::int16_t kUniqueIdAttr = static_cast<std::int16_t>(61090);

// The code page the descriptor names: its attribute 61069 holds a 1-based
// position among the attribute's values, whose codes are code-page numbers.
// 0 when the value is empty or the position lies outside the list.
std::int32_t DescriptorCodePage(const ChFeature* descriptor, const DictHandle* dictionary);

}  // namespace app
