#pragma once
// Thick and dashed lines written as areas of a chart: the bands and round
// caps the complex-line renderer produces become closed edges, lines and
// areas of the target topology instead of filled polygons. Thin dashes
// produce nothing.

#include <cstdint>
#include <vector>

#include "chart/model/topology.h"
#include "output/geometry/complex_line.h"

namespace output {

// The ring of a round cap: from its start point round the arc to its end
// point (the way the band renderer turns, decreasing angle in device
// coordinates) in steps of 30 degrees, rounded half away from zero, repeated
// points left out. The ring is not closed.
std::vector<_xy_> RoundCapRing(const BandCap& cap);

// An area of one closed ring (first point not repeated at the end): a node,
// a closed edge, a line of it, checked; a degenerate line is deleted with its
// users. The area's index, or 0 when nothing was created.
std::int32_t CreateRingArea(ChTopology* topology, const std::vector<_xy_>& ring);

class OutlineComplexLineOut : public ComplexLineOut {
 public:
  // As the complex-line renderer, writing into the topology; every width is
  // drawn as bands.
  OutlineComplexLineOut(ChTopology* topology, std::uint32_t colour, double width, int pointCount,
                        const PointD* points, int dashCount, const double* dashes, std::uint32_t flags);

  // The areas of the bands and caps drawn so far.
  const std::vector<std::int32_t>& areas() const { return m_areas; }

 protected:
  void DrawBand(platform::gdi::HDC dc, const std::vector<PointD>& vertices, const std::vector<BandCap>& caps) override;
  void DrawThin(platform::gdi::HDC, const PointD*, int) override {}
  void Begin(platform::gdi::HDC) override {}
  void End(platform::gdi::HDC) override {}

 private:
  ChTopology* m_topology;
  std::vector<std::int32_t> m_areas;
};

}  // namespace output
