#pragma once
// Junctions of the router closer together than its point spacing: real
// extracts have consecutive junctions or way ends a metre or two apart,
// which a router's readers refuse as too close points.

#include <cstdint>

#include "chart/model/chart_handle.h"

// What SpreadCloseJunctions did.
struct CloseJunctionCounts {
  std::int32_t merged = 0;  // short edges collapsed into one junction
  std::int32_t moved = 0;   // junctions moved along one of their edges
  std::int32_t kept = 0;    // short edges neither could mend
  std::int64_t examined = 0;  // edges looked at: the work, which grows with the router
};

// Every edge whose ends lie closer than the router point spacing: its two
// junctions become one (the junction with more edges stays where it is, the
// other's edges move their end to it), the edge leaves the roads that used
// it (a road of that edge alone goes) and the turn restrictions that pass
// over it. Where that would change what the graph means (a restriction that
// begins or ends on the edge, another edge between the same two junctions)
// one junction moves away along another of its edges instead, as far as the
// spacing needs. Repeated until no short edge is left that can be mended.
CloseJunctionCounts SpreadCloseJunctions(_chart_* router);
