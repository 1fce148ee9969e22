#pragma once
// The router chart of an export: the roads of one level of the working
// chart with their routing attributes, the No Passage lines between them and
// the named service lines, in the cell dictionary 1650.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

// Source classes the router takes.
inline constexpr std::uint16_t kSourceServiceLine = 1665;
inline constexpr std::uint16_t kSourceNoPassage = 1666;
inline constexpr std::uint16_t kSourceRoad = 60160;
inline constexpr std::uint16_t kSourceRoadLike = 60770;
inline constexpr std::uint16_t kSourceRoadEnd = 1668;

// The nodes the source's objects of the road-end class stand on, taken once
// per copy from the objects themselves: the roads' end marks ask them, and
// the source's user lists are freed before the copy.
class RoadEndNodes {
 public:
  explicit RoadEndNodes(const _chart_* source);
  bool contains(std::int32_t node) const;

 private:
  std::vector<std::int32_t> m_nodes;  // sorted
};

// Sets the router object's attributes from its source object by the source
// class (1665, 1666, 60160 or 60770): direction, class number, way form,
// speed, names, end marks, level and the attributes copied unchanged.
void SetRouterAttributes(_chart_* source, const ChFeature* sourceRecord, _chart_* router, ChFeature* routerRecord,
                         std::uint32_t codePage, std::uint32_t options, const RoadEndNodes& roadEnds);

// Deletes every No Passage line one of whose edges carries no road; the
// number deleted.
int DeleteUncoveredPassages(_chart_* router);
