#pragma once
// Geometry the line-like drawing operations share: a walker over the edges of
// a line that leaves out passed-over edges but keeps their length (so dash
// patterns stay in phase), edge lengths, polylines offset parallel to
// themselves, line intersection, dash re-phasing and trimming a polyline's start.

#include <cstdint>

#include "chart/model/element_view.h"
#include "chart/model/topology.h"

namespace output {

struct PointD {
  double x = 0;
  double y = 0;
  friend bool operator==(const PointD&, const PointD&) = default;
};

// Reference bit of an edge that is passed over: not drawn, but its length counts.
inline constexpr std::uint32_t kPassedOverEdge = 0x40;
// Init flag: walk the single edge `index` instead of the edges of line `index`.
inline constexpr std::uint32_t kWalkSingleEdge = 2;

// Results of the walker's steps.
inline constexpr int kWalkSameEdge = 0;      // next segment of the same edge (Start: positioned)
inline constexpr int kWalkNewEdge = 1;       // next edge, not joined to the previous one
inline constexpr int kWalkAfterPassed = 2;   // next edge after passed-over edges
inline constexpr int kWalkEnd = 3;           // end of the line (the first edge is selected again)

class EdgeWalker {
 public:
  // False when the topology or index names no live line (or edge).
  bool Init(const ChTopology* topology, std::int32_t index, std::uint32_t flags);
  int Start();
  int Next();
  int NextNonEmpty();

  // The current segment, from current() to next().
  const _xy_& current() const { return m_vertices[m_position]; }
  const _xy_& next() const { return m_vertices[m_position + m_step]; }
  // Length of the edges passed over so far.
  double skippedLength() const { return m_skipped; }
  chart::model::EdgeRow edge() const { return m_edge; }
  std::int32_t referenceIndex() const { return m_reference; }

 private:
  void select(std::int32_t reference);
  bool segmentEmpty() const { return current() == next(); }
  // The node at which the selected edge ends (or begins) in walking direction.
  std::int32_t endNode() const;
  std::int32_t beginNode() const;

  const ChTopology* m_topology = nullptr;
  const ChElementRef* m_refs = nullptr;
  ChElementRef m_singleRef = 0;
  std::int32_t m_refCount = 0;
  std::int32_t m_reference = 0;
  chart::model::EdgeRow m_edge{nullptr};
  const _xy_* m_vertices = nullptr;
  std::int32_t m_position = 0;  // index of the current vertex
  std::int32_t m_step = 1;
  std::int32_t m_segments = 0;
  std::int32_t m_segment = 0;
  double m_skipped = 0;
};

double EdgeLength(chart::model::EdgeRow edge);

// Offsets a polyline by distance (positive: left of the direction of travel
// in a y-up plane), mitering turns and bevelling sharp ones on the offset
// side. The output needs room for 2 × count points; returns the output count,
// 0 when every segment has length 0.
int OffsetPolyline(int count, const PointD* points, double distance, PointD* out);

// 1 and the intersection of the line a1-a2 with the line b1-b2, 0 when they
// are parallel (|determinant| below 1e-15).
int LineIntersection(PointD a1, PointD a2, PointD b1, PointD b2, PointD* out);

// −1 when point lies before start, 1 beyond end, 0 within (on the segment's
// x axis, or y for a vertical segment).
int PositionOnSegment(PointD start, PointD point, PointD end);

// Largest dash list RephaseDash takes (it may grow the list by two).
inline constexpr int kMaxDashValues = 512;

// Rotates a dash list (alternately dash and gap lengths) so that it starts at
// the given phase; returns the part of a gap still to come (0 when the phase
// falls into a dash). count may grow by one (an odd list gets a closing gap
// of 0) and by two more when a dash is split; values needs that room.
double RephaseDash(double phase, int* count, double* values);

// Removes length from the polyline's start; returns the remaining point count.
int TrimPolylineStart(int count, PointD* points, double length);
// Removes length from the polyline's end (whole segments, then the new last
// point moved back); returns the remaining point count.
int TrimPolylineEnd(int count, PointD* points, double length);

// Placement of a run of length `free` shorter than its line: mode 1 moves
// the end back by free, 2 both ends by half, 3 the start on; nothing when
// free is not positive.
void AlignStretch(int mode, double free, double* start, double* end);

}  // namespace output
