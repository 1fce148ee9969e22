#pragma once
// ApplyRoadUpdate: carries a road-attribute update file (road_update_file.h)
// from the edges of a router chart over to the street chart the router was
// built from: speeds, one-ways, No Passage turns, markers, road types,
// restrictions and speed limits. Each street edge that changes is first
// split off its feature, so a change stays on that edge.
//
// The update reaches the document (its message output and queried-object
// sets) and the edge position texts of the workbench through the host.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"

namespace export_update {

// Which sections print their detailed lines (the summaries always print).
inline constexpr std::uint32_t kPrintSpeeds = 0x01;
inline constexpr std::uint32_t kPrintNoPassages = 0x02;
inline constexpr std::uint32_t kPrintOneWays = 0x04;
inline constexpr std::uint32_t kPrintMarkers = 0x08;
inline constexpr std::uint32_t kPrintRoadTypes = 0x10;
inline constexpr std::uint32_t kPrintNoTransit = 0x20;
inline constexpr std::uint32_t kPrintPaidRoads = 0x40;  // also bad roads and speed limits
inline constexpr std::uint32_t kPrintRestrictions = 0x80;

inline constexpr int kQueriedSets = 8;

class RoadUpdateHost {
 public:
  virtual ~RoadUpdateHost() = default;
  // One line of the document's message output.
  virtual void print(const std::string& line) = 0;
  // " -- lat : lon" of an edge of a chart: mode 1 its first vertex, -1 its
  // last, 0 its middle.
  virtual std::string edgePositionText(int mode, _chart_* chart, std::int32_t edge) = 0;
  // The document's queried-object sets 0 to 7.
  virtual bool queriedSetEmpty(int set) = 0;
  virtual void addRemoveQueried(const std::vector<std::int32_t>& rows, int set) = 0;
};

// 1 when the whole update was applied, else 0.
int ApplyRoadUpdate(RoadUpdateHost* host, _chart_* streets, _chart_* router, _chart_* subRouter,
                    const std::string& path, std::uint32_t flags);

}  // namespace export_update
