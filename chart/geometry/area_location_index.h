#pragma once
// Point locations in a few areas asked many times, as a cut asks of its
// cutting areas for every vertex near them: while an index lives, each point
// location this thread makes in one of its areas (ch_PointInArea and what is
// built on it) visits only the ring segments whose height range holds the
// point's, found through a tree of each ring's segments built on first use.
//
// The winding count only changes on the half-axes east and west of the point
// when a segment passes from above the point's height to below it or back,
// and on a closed ring every half-axis ends with the same count; a segment
// through the point spans its height too. So the segments at the point's
// height tell what walking the whole ring tells, with the same arithmetic.
// A ring whose segments do not close (a dead edge in it) is walked whole.

#include <cstdint>
#include <memory>
#include <span>

#include "chart/model/topology.h"

namespace chart::geometry {

class AreaLocationIndex {
 public:
  // Indexes are kept for rings of these areas of the topology; indexes made
  // while another lives on the thread stand in for it until they go.
  AreaLocationIndex(const ChTopology* topology, std::span<const std::int32_t> areas);
  ~AreaLocationIndex();
  AreaLocationIndex(const AreaLocationIndex&) = delete;
  AreaLocationIndex& operator=(const AreaLocationIndex&) = delete;

  // Drops the rings' trees: an edit may have moved the areas' ring vertices.
  // A changed list of a ring's edges is noticed without it.
  void forget();

  struct Rings;

 private:
  std::unique_ptr<Rings> m_rings;
  Rings* m_outer = nullptr;
};

}  // namespace chart::geometry
