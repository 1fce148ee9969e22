#pragma once
// Moving and copying features with their geometry: the projection of the
// drag chart re-centred to displace its copies while they are dragged, and
// the shifted duplicates of elements made when the move is accepted.

#include <cstdint>
#include <vector>

#include "chart/model/chart_types.h"
#include "support/geodesy/projection.h"

struct ChTopology;

namespace editor {

// The record takes a new centre (radians). UTM, Mercator and Gauss-Krüger
// records are built again from it with their own datum, scale, units per
// millimetre and parameters; any other record only stores the centre. 0, or
// the geodesy library's code (the record unchanged then).
int RecentreChartProjection(GeodProjection* record, double latitude, double longitude);

// Whether the element (kind byte of its reference) moved by (dx, dy) stays
// inside the chart extent, bounds included: a node by its position, an edge
// or a line by its box, an area by the box of its first ring.
bool ElementStaysInExtent(std::int32_t dy, std::int32_t dx, std::uint32_t kind, const ChTopology* topology,
                          std::int32_t index);

// Source index to copy index per element kind (0: not copied yet), so that
// an element shared by several features is copied once.
struct ShiftMemo {
  explicit ShiftMemo(const ChTopology* topology);
  std::vector<std::int32_t> nodes, edges, lines, areas;
};

// A copy of the element in the same chart moved by (dx, dy), its parts
// copied first; 0 after the engine's message when it fails.
std::int32_t DuplicateNodeShifted(std::int32_t node, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* topology);
std::int32_t DuplicateEdgeShifted(std::int32_t edge, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* topology);
std::int32_t DuplicateLineShifted(std::int32_t line, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* topology);
std::int32_t DuplicateAreaShifted(std::int32_t area, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* topology);

}  // namespace editor
