#pragma once
// Contacts of rings: whether two rings that meet at a point cross or only
// touch there, and the searches built on that classification: the
// self-crossing and self-touch tests of one ring, the crossing test of two
// rings and the plain contact test. Rings are walked with ChRingCursor.

#include <cstdint>
#include <memory>

#include "chart/model/ring_cursor.h"
#include "chart/model/topology.h"

// Results of ch_RingContact. For every result but none, ch_LastContactPoint
// holds the contact point.
enum ChRingContactCode : int {
  CH_CONTACT_NONE = 0,
  CH_CONTACT_TOUCH = 1,       // the rings touch without crossing (or at the open end of a chain)
  CH_CONTACT_OVERLAP = 2,     // the current segments overlap collinearly
  CH_CONTACT_UNDECIDED = 3,   // one ring runs along the other here
  CH_CONTACT_CROSS = 4,
};

// Classifies the contact of the current segments of two cursors and writes
// the side before and after the contact of each cursor (-1, 0, +1).
int ch_RingContact(ChRingCursor* cursor1, ChRingCursor* cursor2);

// 1 when the ring (kind 2 an edge, else a line) crosses itself: the element
// gets flag 0x400 and its problem point. Collinear overlaps met on the way set
// 0x800 and the problem point. 0 otherwise.
int ch_FindRingSelfCrossing(ChTopology* topology, std::int32_t index, std::uint32_t kind);

// 1 when two parts of the ring overlap collinearly: flag 0x800 and the
// problem point are set. 0 otherwise.
int ch_FindRingSelfTouch(ChTopology* topology, std::int32_t index, std::uint32_t kind);
// ch_FindRingSelfTouch in two steps: the search, which only reads the ring's
// points (so rings may be searched on several threads), gives the overlap's
// point; marking sets the flag and the problem point, and ch_LastContactPoint
// as the search leaves it.
bool ch_RingSelfTouchAt(const ChTopology* topology, std::int32_t index, std::uint32_t kind, _xy_* point);
void ch_MarkRingSelfTouch(ChTopology* topology, std::int32_t index, std::uint32_t kind, _xy_ point);

// What the self-crossing and self-touch searches mark on the element: the
// flags, and the point of the last mark (the problem point they leave).
struct ChRingMarks {
  std::uint16_t flags = 0;
  _xy_ point{};
  bool any = false;

  void add(std::uint16_t flag, _xy_ at) {
    flags = static_cast<std::uint16_t>(flags | flag);
    point = at;
    any = true;
  }
};

// The same searches, leaving the chart as it is: the marks go into marks.
// Several threads may search one topology at once.
int ch_SearchRingSelfCrossing(const ChTopology* topology, std::int32_t index, std::uint32_t kind, ChRingMarks* marks);
int ch_SearchRingSelfTouch(const ChTopology* topology, std::int32_t index, std::uint32_t kind, ChRingMarks* marks);

// 1 when the two rings of edge references cross, -1 when they only touch
// (the touch point then in ch_LastContactPoint), 0 when apart. Single-point
// touches count only with topology flag 8, and not where the two edges meet
// at a shared node. extent2 is ring 2's extent, computed when null.
int ch_RingsCross(const ChTopology* topology, std::int32_t count1, const ChElementRef* refs1, std::int32_t count2,
                  const ChElementRef* refs2, const ChExtent* extent2);

// ch_RingsCross for two area ring references (an edge ring walked forwards,
// or a line); 0 when their extents are disjoint.
int ch_RingPairCross(const ChTopology* topology, ChElementRef ring1, ChElementRef ring2);

// 1 when the two rings (area ring references) have any contact, else 0.
int ch_RingsMeet(const ChTopology* topology, ChElementRef ring1, ChElementRef ring2);

namespace chart::geometry {

// ch_RingsMeet against one ring asked for many rings: the ring's segments
// are gathered (and a long ring's filed by their extents) once, where each
// call of ch_RingsMeet gathers them anew. A cut asks it for every edge near
// its area's ring, which grows with every line the cut crosses: gathering
// the ring for each made the cut grow with the square of the crossings.
// The ring's elements must neither change nor move (no element may be
// created) while it is asked.
class RingToMeet {
 public:
  RingToMeet(const ChTopology* topology, ChElementRef ring);
  ~RingToMeet();
  RingToMeet(const RingToMeet&) = delete;
  RingToMeet& operator=(const RingToMeet&) = delete;

  // ch_RingsMeet(topology, ring1, ring) != 0.
  bool meets(ChElementRef ring1);

 private:
  struct Held;
  const ChTopology* m_topology;
  ChExtent m_box{};
  std::unique_ptr<Held> m_held;  // null for a dead ring or one without segments
};

namespace detail {
// The ring segments this thread has gathered for contact tests between two
// rings: the work of those tests, which a test can watch grow.
std::uint64_t ringSegmentsGathered();
}  // namespace detail

}  // namespace chart::geometry
