#pragma once
// Thinned copies of chart elements for coarser scale levels, and the final
// clean-up of a separated chart: elements that thinning left dead or
// degenerate are taken out of the lines and areas that use them.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/topology.h"

struct ConversionJob;

// Source element index → the index of its thinned copy (0: not copied yet),
// per kind, so that lines and areas sharing an edge share its copy.
struct ThinCopyMemo {
  std::vector<std::int32_t> edges, lines, areas;

  // Room for every index below the counts.
  void size(std::int32_t edgeCount, std::int32_t lineCount, std::int32_t areaCount);
  void clear();
};

// The copy of the element (kind 2 edge, 4 line, 8 area) thinned with the
// distances: an edge's vertices through the polyline thinner (only the
// critical distance decides, the long one never being below it), a line's
// edges, an area's first ring and those further rings whose box is at least
// ringSize wide or high (ringSize 0 keeps all). The element's own index when
// nothing changed, 0 on failure (an edge with a free end, a refused
// creation, an unknown kind). 3D edges are copied unchanged.
std::int32_t CopyThinElement(ChTopology* topology, std::uint32_t kind, std::int32_t index, ThinCopyMemo& memo,
                             double longDistance, double criticalDistance, std::int32_t ringSize);

// Adds what a copy of the geometry creates: an edge reference 1 edge; a line
// 1 line and its edges; an area 1 area and each ring as a line with its
// edges (an edge ring as 1 edge).
void CountCopyElements(std::int64_t* areas, std::int64_t* lines, const ChTopology* topology, std::int64_t* edges,
                       ChElementRef geometry);

// Results of OptimizeElement.
inline constexpr int kOptimizeKept = 1, kOptimizeChanged = 2, kOptimizeDead = -1, kOptimizeDegenerate = -2;

// Result per element of one optimizing pass.
struct OptimizeMemo {
  std::vector<std::int8_t> edges, lines, areas;  // 0: not looked at yet
};

// Checks the element after thinning: an edge of two vertices that begins and
// ends at one node is dead, one whose re-check finds it degenerate is
// degenerate; a line loses its dead edges (dead when none is left) and is
// re-checked; an area loses its dead or degenerate further rings and is dead
// when its first ring is. 1 kept, 2 changed, -1 dead, -2 degenerate, 0 when
// the reference list cannot be rewritten.
int OptimizeElement(ChTopology* topology, std::uint32_t kind, std::int32_t index, OptimizeMemo& memo);

// "Optimizing dataset..." (progress to the job): every object but buildings
// (60060) and 60030 whose geometry optimizes as dead is deleted, areas lose
// their checked flag, and the elements nothing uses are purged.
void FinalizeDataset(ConversionJob& job, _chart_* chart);
