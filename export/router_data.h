#pragma once
// The router chart of an export: the roads of one level of the working
// chart with their routing attributes, the No Passage lines between them and
// the named service lines, in the cell dictionary 1650.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

// Source classes the router takes.
inline constexpr std::uint16_t kSourceServiceLine = 1665;
inline constexpr std::uint16_t kSourceNoPassage = 1666;
inline constexpr std::uint16_t kSourceRoad = 60160;
inline constexpr std::uint16_t kSourceRoadLike = 60770;
inline constexpr std::uint16_t kSourceRoadEnd = 1668;

// Sets the router object's attributes from its source object by the source
// class (1665, 1666, 60160 or 60770): direction, class number, way form,
// speed, names, end marks, level and the attributes copied unchanged.
void SetRouterAttributes(_chart_* source, const ChFeature* sourceRecord, _chart_* router, ChFeature* routerRecord,
                         std::uint32_t codePage, std::uint32_t options);

// Deletes every No Passage line one of whose edges carries no road; the
// number deleted.
int DeleteUncoveredPassages(_chart_* router);
