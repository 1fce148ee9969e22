#pragma once
// The map-descriptor object of a city chart: the packaged map's code page,
// unique id and titles live in its attributes.

#include <cstdint>

#include "chart/model/feature_types.h"
#include "codes/city_plan_codes.h"

namespace app {

inline constexpr std::uint16_t kDescriptorClass = city_plan::kClassMapDescriptor;
inline constexpr std::int16_t kCodePageAttr = static_cast<std::int16_t>(city_plan::kAttrCodePageOfSource);
inline constexpr std::int16_t kUniqueIdAttr = static_cast<std::int16_t>(city_plan::kAttrMapIdentifier);

// The code page the descriptor names: its attribute 61069 holds a 1-based
// position among the attribute's values, whose codes are code-page numbers.
// 0 when the value is empty or the position lies outside the list.
std::int32_t DescriptorCodePage(const ChFeature* descriptor, const DictHandle* dictionary);

}  // namespace app
