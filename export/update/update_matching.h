#pragma once
// How the road update finds the street edges and features that stand for an
// edge of a router chart: by geometry, since router edges are copies of
// street edges, possibly cut shorter by the router grid.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/element_view.h"
#include "codes/city_plan_codes.h"

namespace export_update {

inline constexpr std::uint16_t kStreetRoadClass = city_plan::kClassRoad;
inline constexpr std::uint16_t kStreetFerryClass = city_plan::kClassFerryRoute;
inline constexpr std::uint16_t kNoPassageClass = city_plan::kClassTurnRestriction;
inline constexpr std::size_t kMatchLimit = 256;

enum class MatchMode { kStreets, kNoPassages };

struct MatchedPair {
  std::int32_t row = 0;   // street feature
  std::int32_t edge = 0;  // street edge
};

// The live street edges used by a street feature of level V, each once,
// ordered by vertex count and then by their vertices.
class StreetEdgeList {
 public:
  StreetEdgeList(_chart_* streets, std::int64_t level);
  // The (feature, street edge) pairs of a router edge, at most 256.
  std::vector<MatchedPair> match(chart::model::EdgeRow routerEdge, MatchMode mode) const;
  std::size_t size() const { return m_edges.size(); }

 private:
  bool isStreet(const ChFeature* record) const;
  void collectPairs(std::int32_t edge, MatchMode mode, std::vector<MatchedPair>* pairs) const;

  _chart_* m_streets;
  std::int64_t m_level;
  std::vector<std::int32_t> m_edges;
};

// The highest level (attribute city_plan::kAttrLevelBits, signed 16 bits) of the street features.
std::int64_t HighestStreetLevel(_chart_* streets);

// Whether edges A and B (begin and end nodes) join for a turn from A to B
// with the direction bits a and b; the element flags 0x10 of each edge when
// they do.
struct Junction {
  bool joined = false;
  std::uint32_t flagA = 0, flagB = 0;
};
Junction JoinEdges(std::int32_t s1, std::int32_t t1, std::int32_t s2, std::int32_t t2, bool a, bool b);

}  // namespace export_update
