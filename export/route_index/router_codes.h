#pragma once
// Object classes and attributes of a router chart (a working chart in the
// cell dictionary 1650) as the router data, the route-index makers and the
// road update read and write them.

#include <cstdint>

namespace export_route {

inline constexpr std::uint16_t kRouterLineClass = 1652;     // roads, No Passage lines
inline constexpr std::uint16_t kRouterServiceClass = 1665;  // named service lines

inline constexpr std::int16_t kRouterDirection = 1651;  // 1 both ways, 2 along, 3 against, 4 No Passage
inline constexpr std::int16_t kRouterClassNumber = 1653;
inline constexpr std::int16_t kRouterWayForm = 1697;
inline constexpr std::int16_t kRouterRoadType = 17508;
inline constexpr std::int16_t kRouterRestrictions = 17509;  // byte list
inline constexpr std::int16_t kRouterRoadMarks = 17537;     // byte list
inline constexpr std::int16_t kRouterJunctionMark = 147;    // sub-router junction marker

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
