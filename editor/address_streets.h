#pragma once
// The chart side of the address tool: the display names of address objects
// and streets, the group of addresses that share a name, and the copy of a
// street's name and place attributes onto a group. No widget.

#include <cstdint>
#include <string>
#include <vector>

#include "codes/city_plan_codes.h"

struct _chart_;

namespace editor {

// Tried in this order after the place for the name's suffix.
inline constexpr std::uint16_t kPlaceDetailAttrs[] = {city_plan::kAttrRegionName, city_plan::kAttrDistrictName,
                                                      city_plan::kAttrCountryName};

// The object's name: its 60030 text (a street without 60030: its 60010),
// followed by " (" place [" " first detail] ")" when it has 61063. Empty
// when the object has no name.
std::string AddressDisplayName(_chart_* chart, std::int32_t row);
// The live objects of the class whose display name equals the name, in row order.
std::vector<std::int32_t> ObjectsNamed(_chart_* chart, std::uint16_t classCode, const std::string& name);
// Each address takes the street's name (60030, else 60010) and, when the
// street has 61063, the place and its details (those the street lacks are
// removed); without 61063 on the street the addresses lose theirs and keep
// their details. True when the street has a name to give.
bool CopyStreetToAddresses(_chart_* chart, std::int32_t street, const std::vector<std::int32_t>& addresses);

}  // namespace editor
