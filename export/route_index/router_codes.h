#pragma once
// Object classes and attributes of a router chart (a working chart in the
// cell dictionary 1650) as the router data, the route-index makers and the
// road update read and write them.

#include <cstdint>

#include "codes/paperchart_codes.h"

namespace export_route {

inline constexpr std::uint16_t kRouterLineClass = paper_chart::kClassLineObject;     // roads, No Passage lines
inline constexpr std::uint16_t kRouterServiceClass = paper_chart::kClassServiceLine;  // named service lines

inline constexpr std::int16_t kRouterDirection = paper_chart::kAttrDirectionOfPassage;  // 1 both ways, 2 along, 3 against, 4 No Passage
inline constexpr std::int16_t kRouterClassNumber = paper_chart::kAttrClassNumberOrDrawingPriority;
inline constexpr std::int16_t kRouterWayForm = paper_chart::kAttrFormOfWay;
inline constexpr std::int16_t kRouterRoadType = paper_chart::kAttrRoadType;
inline constexpr std::int16_t kRouterRestrictions = paper_chart::kAttrAccessRestrictions;  // byte list
inline constexpr std::int16_t kRouterRoadMarks = paper_chart::kAttrPermissions;     // byte list
inline constexpr std::int16_t kRouterJunctionMark = paper_chart::kAttrJunctionMark;    // sub-router junction marker

inline constexpr int kDirectionBoth = 1;
inline constexpr int kDirectionAlong = 2;
inline constexpr int kDirectionAgainst = 3;
inline constexpr int kDirectionNoPassage = 4;

// The least distance between consecutive points of a router edge, in ground
// metres measured as |dx| + |dy|: the quality check refuses points closer
// than 3 m, and the spacing keeps clear of its rounding.
inline constexpr double kRouterPointSpacingMetres = 3.5;

inline bool IsRoadDirection(std::int64_t direction) { return direction >= kDirectionBoth && direction <= kDirectionAgainst; }

}  // namespace export_route
