#include "chart/geometry/ring_contact.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>

#include "chart/geometry/box_grid.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/predicates.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"
#include "chart/model/exact_arith.h"

using chart::geometry::detail::extentsOverlap;
using chart::geometry::detail::RingView;
using chart::geometry::detail::segmentExtent;
using chart::geometry::detail::viewRing;

namespace {

constexpr int kAnyStartContact = kChContactPInside2 | kChContactPEqualsR | kChContactPEqualsT;
constexpr int kAnyEndContact = kChContactQInside2 | kChContactQEqualsR | kChContactQEqualsT;

// The vertex on the far side of the contact: the start of the previous
// segment (backward) or the end of the next one. False when the step wraps
// round the ring and the neighbouring segment does not reach the contact
// point, i.e. the contact is the open end of a chain.
bool contactNeighbour(const ChRingCursor& cursor, bool forward, _xy_ contact, _xy_* neighbour) {
  ChRingCursor probe = cursor;
  const int wraps = forward ? ch_RingCursorNext(&probe) : ch_RingCursorPrev(&probe);
  if (!probe.start) return false;
  const _xy_ joint = forward ? *probe.start : *probe.end;
  if (wraps != 0 && !(joint == contact)) return false;
  *neighbour = forward ? *probe.end : *probe.start;
  return true;
}

// Which neighbours of the contact a single end contact needs.
struct ContactNeeds {
  bool prev1, next1, prev2, next2;
};

ContactNeeds needsOf(int code) {
  switch (code) {
    case kChContactPInside2: return {true, false, false, false};
    case kChContactQInside2: return {false, true, false, false};
    case kChContactRInside1: return {false, false, true, false};
    case kChContactTInside1: return {false, false, false, true};
    case kChContactPEqualsR: return {true, false, true, false};
    case kChContactPEqualsT: return {true, false, false, true};
    case kChContactQEqualsR: return {false, true, true, false};
    default: return {false, true, false, true};  // Q = T
  }
}

// The contact point of an end contact or of an overlap: P, else Q, else R, else T.
_xy_ contactPointOf(int code, _xy_ p, _xy_ q, _xy_ r, _xy_ t) {
  if (code & kAnyStartContact) return p;
  if (code & kAnyEndContact) return q;
  return (code & kChContactRInside1) ? r : t;
}

// The sides before and after the contact of both cursors: of a point against
// the other ring's segment (ch_Orientation) or against its corner at the
// contact (ch_PointSideOfCorner).
void setContactSides(int code, ChRingCursor& c1, ChRingCursor& c2, _xy_ prev1, _xy_ next1, _xy_ prev2, _xy_ next2) {
  const _xy_ p = *c1.start, q = *c1.end, r = *c2.start, t = *c2.end;
  auto corner = [](_xy_ a, _xy_ b, _xy_ c, _xy_ d) { return ch_PointSideOfCorner(a, b, c, d); };
  switch (code) {
    case kChContactPInside2:
      c1.sideBefore = ch_Orientation(r, t, prev1), c1.sideAfter = ch_Orientation(r, t, q);
      c2.sideBefore = corner(prev1, p, q, r), c2.sideAfter = corner(prev1, p, q, t);
      break;
    case kChContactQInside2:
      c1.sideBefore = ch_Orientation(r, t, p), c1.sideAfter = ch_Orientation(r, t, next1);
      c2.sideBefore = corner(p, q, next1, r), c2.sideAfter = corner(p, q, next1, t);
      break;
    case kChContactRInside1:
      c1.sideBefore = corner(prev2, r, t, p), c1.sideAfter = corner(prev2, r, t, q);
      c2.sideBefore = ch_Orientation(p, q, prev2), c2.sideAfter = ch_Orientation(p, q, t);
      break;
    case kChContactTInside1:
      c1.sideBefore = corner(r, t, next2, p), c1.sideAfter = corner(r, t, next2, q);
      c2.sideBefore = ch_Orientation(p, q, r), c2.sideAfter = ch_Orientation(p, q, next2);
      break;
    case kChContactPEqualsR:
      c1.sideBefore = corner(prev2, r, t, prev1), c1.sideAfter = corner(prev2, r, t, q);
      c2.sideBefore = corner(prev1, p, q, prev2), c2.sideAfter = corner(prev1, p, q, t);
      break;
    case kChContactPEqualsT:
      c1.sideBefore = corner(r, t, next2, prev1), c1.sideAfter = corner(r, t, next2, q);
      c2.sideBefore = corner(prev1, p, q, r), c2.sideAfter = corner(prev1, p, q, next2);
      break;
    case kChContactQEqualsR:
      c1.sideBefore = corner(prev2, r, t, p), c1.sideAfter = corner(prev2, r, t, next1);
      c2.sideBefore = corner(p, q, next1, prev2), c2.sideAfter = corner(p, q, next1, t);
      break;
    default:  // Q = T
      c1.sideBefore = corner(r, t, next2, p), c1.sideAfter = corner(r, t, next2, next1);
      c2.sideBefore = corner(p, q, next1, r), c2.sideAfter = corner(p, q, next1, next2);
      break;
  }
}

int decideBySides(const ChRingCursor& c1, const ChRingCursor& c2) {
  if (c1.sideBefore == c1.sideAfter && c2.sideBefore == c2.sideAfter) return CH_CONTACT_TOUCH;
  if (c1.sideBefore == -c1.sideAfter || c2.sideBefore == -c2.sideAfter) return CH_CONTACT_CROSS;
  return CH_CONTACT_UNDECIDED;
}

// More than one contact of two segments: they overlap collinearly.
bool manyContacts(int code) { return (code & (code - 1)) != 0; }

// Whether ch_RingContact would find the cursors' segments overlapping, leaving
// ch_LastContactPoint as it would; the sides, which only a single-point
// contact needs, are not worked out.
bool segmentsOverlap(const ChRingCursor& c1, const ChRingCursor& c2) {
  if (!c1.start || !c2.start) return false;
  const _xy_ p = *c1.start, q = *c1.end, r = *c2.start, t = *c2.end;
  const int code = ch_SegmentsCross(p, q, r, t);
  if (code == 0) return false;
  if (code == kChContactCrossing) {
    ch_LineIntersection(p, q, r, t);
    return false;
  }
  ch_LastContactPoint = contactPointOf(code, p, q, r, t);
  return manyContacts(code);
}

// ch_RingContact with the neighbours of the contact found by
// neighbour(second, forward, contact, &point), which answers as
// contactNeighbour does for cursor 1 (second false) or cursor 2.
template <class Neighbour>
int classifyContact(ChRingCursor& c1, ChRingCursor& c2, Neighbour&& neighbour) {
  if (!c1.start || !c2.start) return CH_CONTACT_NONE;
  const _xy_ p = *c1.start, q = *c1.end, r = *c2.start, t = *c2.end;
  const int code = ch_SegmentsCross(p, q, r, t);
  if (code == 0) return CH_CONTACT_NONE;
  if (code == kChContactCrossing) {
    ch_LineIntersection(p, q, r, t);
    return CH_CONTACT_CROSS;
  }
  if (manyContacts(code)) {
    ch_LastContactPoint = contactPointOf(code, p, q, r, t);
    return CH_CONTACT_OVERLAP;
  }
  const _xy_ contact = contactPointOf(code, p, q, r, t);
  ch_LastContactPoint = contact;
  const ContactNeeds needs = needsOf(code);
  _xy_ prev1{}, next1{}, prev2{}, next2{};
  if ((needs.prev1 && !neighbour(false, false, contact, &prev1)) ||
      (needs.next1 && !neighbour(false, true, contact, &next1)) ||
      (needs.prev2 && !neighbour(true, false, contact, &prev2)) ||
      (needs.next2 && !neighbour(true, true, contact, &next2)))
    return CH_CONTACT_TOUCH;
  setContactSides(code, c1, c2, prev1, next1, prev2, next2);
  return decideBySides(c1, c2);
}

}  // namespace

int ch_RingContact(ChRingCursor* cursor1, ChRingCursor* cursor2) {
  return classifyContact(*cursor1, *cursor2, [&](bool second, bool forward, _xy_ contact, _xy_* point) {
    return contactNeighbour(second ? *cursor2 : *cursor1, forward, contact, point);
  });
}

// ---- One ring against itself ------------------------------------------------

// (A named namespace: RingToMeet, declared in the header, holds the ring
// walk's types, which may not then be those of an anonymous one.)

namespace ring_contact_detail {

enum class PairVerdict { Continue, Stop };

bool ringCursorFor(const ChTopology* topology, std::int32_t index, std::uint32_t kind, ChRingCursor* cursor) {
  return ch_RingCursorInitRing(cursor, index, topology, (kind & kChKindEdge) ? kChKindEdge : kChKindLine) == 0;
}

// Rings with at least this many segments have their segment pairs found by
// a sweep over the segments' extents rather than by trying every pair.
constexpr std::size_t kSweptRingSegments = 48;

// A long ring's segments, where RingSegments holds them once they do not
// fit in place.
struct FarSegments {
  std::vector<ChRingCursor> cursors;
  std::vector<ChExtent> boxes;
};

// The last long ring's storage on this thread, emptied and kept for the
// next one: the tidy checks walk thousands of long rings on several threads
// at once, and vectors grown afresh for each had every thread queue for
// malloc's one lock several times a ring. Only up to about a hundred
// kilobytes a thread: a rare very long ring's storage goes back to malloc
// rather than stay beside the memory the export needs later.
thread_local FarSegments t_spareFarSegments;
thread_local std::uint64_t t_ringSegmentsGathered = 0;
constexpr std::size_t kMostSpareSegments = 1024;

// The usable segments of one ring in walking order: a cursor on each (the
// contact classification steps from it to the neighbours) and its extent.
// A ring shorter than the sweep's threshold is held in place, the most
// common case, which then costs no allocation.
class RingSegments {
 public:
  explicit RingSegments(ChRingCursor cursor) {
    do {
      if (m_count == kSweptRingSegments) spill();
      const ChExtent box = segmentExtent(*cursor.start, *cursor.end);
      if (m_count < kSweptRingSegments) {
        m_nearCursors[m_count] = cursor;
        m_nearBoxes[m_count] = box;
      } else {
        m_far.cursors.push_back(cursor);
        m_far.boxes.push_back(box);
      }
      ++m_count;
    } while (ch_RingCursorNext(&cursor) == 0);
    t_ringSegmentsGathered += m_count;
    m_cursors = m_far.cursors.empty() ? m_nearCursors.data() : m_far.cursors.data();
    m_boxes = m_far.boxes.empty() ? m_nearBoxes.data() : m_far.boxes.data();
  }
  ~RingSegments() {
    if (m_far.cursors.empty() || m_far.cursors.capacity() > kMostSpareSegments) return;
    m_far.cursors.clear();
    m_far.boxes.clear();
    t_spareFarSegments = std::move(m_far);
  }
  RingSegments(const RingSegments&) = delete;
  RingSegments& operator=(const RingSegments&) = delete;

  std::uint32_t count() const { return m_count; }
  const ChRingCursor& cursor(std::uint32_t k) const { return m_cursors[k]; }
  const ChExtent& box(std::uint32_t k) const { return m_boxes[k]; }

  // contactNeighbour of segment k's cursor, from the segments held: the
  // ring's walk goes on from the last segment to the first.
  bool neighbour(std::uint32_t k, bool forward, _xy_ contact, _xy_* point) const {
    const bool wraps = forward ? k + 1 == m_count : k == 0;
    const std::uint32_t at = forward ? (wraps ? 0 : k + 1) : (wraps ? m_count - 1 : k - 1);
    const ChRingCursor& probe = m_cursors[at];
    const _xy_ joint = forward ? *probe.start : *probe.end;
    if (wraps && !(joint == contact)) return false;
    *point = forward ? *probe.end : *probe.start;
    return true;
  }

  // The segments' extents overlap, and so do their edges'. A pair failing
  // either has no contact (ch_SegmentsCross starts with the extents), so
  // leaving it out changes no result of the pair walk.
  bool mayMeet(std::uint32_t a, std::uint32_t b) const {
    return extentsOverlap(m_boxes[a], m_boxes[b]) && extentsOverlap(m_cursors[a].edge->box, m_cursors[b].edge->box);
  }

 private:
  // Moves the segments held in place to the thread's spare storage, which
  // is left empty for any other ring walked meanwhile.
  void spill() {
    m_far = std::move(t_spareFarSegments);
    m_far.cursors.assign(m_nearCursors.begin(), m_nearCursors.end());
    m_far.boxes.assign(m_nearBoxes.begin(), m_nearBoxes.end());
  }

  std::uint32_t m_count = 0;
  std::array<ChRingCursor, kSweptRingSegments> m_nearCursors;
  std::array<ChExtent, kSweptRingSegments> m_nearBoxes;
  FarSegments m_far;
  const ChRingCursor* m_cursors = nullptr;
  const ChExtent* m_boxes = nullptr;
};

// The pairs (first, second), first before second in ring order, of the
// segments that may meet and that the search asks about (asks(a, b)), in the
// order the pair walk meets them. The segments' extents go into a grid with
// cells about a segment's size, which yields the pairs whose extents overlap:
// a sweep along one axis met every pair that overlaps along it, which for a
// long ring winding over a narrow band grew with the square of its length.
template <class Asks>
std::vector<std::pair<std::uint32_t, std::uint32_t>> overlappingSegmentPairs(const RingSegments& segments,
                                                                             Asks&& asks) {
  std::vector<chart::geometry::BoxGrid::Entry> boxes(segments.count());
  for (std::uint32_t k = 0; k < segments.count(); ++k) boxes[k] = {static_cast<std::int32_t>(k), segments.box(k)};
  const chart::geometry::BoxGrid grid(std::move(boxes), chart::geometry::BoxGrid::Layout::Chain);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
  std::vector<std::uint32_t> firstAt(segments.count() + 1, 0);
  grid.forEachOverlappingPair([&](std::int32_t first, std::int32_t second) {
    const auto a = static_cast<std::uint32_t>(first), b = static_cast<std::uint32_t>(second);
    if (!segments.mayMeet(a, b) || !asks(a, b)) return;
    found.emplace_back(std::min(a, b), std::max(a, b));
    ++firstAt[std::min(a, b) + 1];
  });
  // In order, for less than a sort of them all: placed by first segment
  // (counted above), then each first segment's few pairs sorted.
  for (std::size_t k = 1; k < firstAt.size(); ++k) firstAt[k] += firstAt[k - 1];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(found.size());
  for (const auto& pair : found) pairs[firstAt[pair.first]++] = pair;
  for (std::uint32_t a = 0, begin = 0; a < segments.count(); begin = firstAt[a++])
    if (firstAt[a] - begin > 1) std::sort(pairs.begin() + begin, pairs.begin() + firstAt[a]);
  return pairs;
}

// Every pair (a, b) of segments of one ring, b after a, except pairs that
// cannot meet (RingSegments::mayMeet) and pairs the search does not ask about
// (asks(segments, a, b) false): visit(segments, a, b) says whether to go on.
template <class Asks, class Visit>
void forEachSelfPair(const ChTopology* topology, std::int32_t index, std::uint32_t kind, Asks&& asks, Visit&& visit) {
  ChRingCursor first;
  if (!ringCursorFor(topology, index, kind, &first)) return;
  const RingSegments segments(first);
  const std::uint32_t count = segments.count();
  const auto asked = [&](std::uint32_t a, std::uint32_t b) { return asks(segments, a, b); };
  if (count >= kSweptRingSegments) {
    for (const auto& [a, b] : overlappingSegmentPairs(segments, asked)) {
      if (visit(segments, a, b) == PairVerdict::Stop) return;
    }
    return;
  }
  for (std::uint32_t a = 0; a < count; ++a) {
    for (std::uint32_t b = a + 1; b < count; ++b) {
      if (segments.mayMeet(a, b) && asked(a, b) && visit(segments, a, b) == PairVerdict::Stop) return;
    }
  }
}

// ch_RingContact of segments a and b of the ring, on copies of their cursors
// (which take the sides).
int selfContact(const RingSegments& segments, std::uint32_t a, std::uint32_t b, ChRingCursor& c1, ChRingCursor& c2) {
  // Two segments in a row that turn at their joint: the sides there are all 0
  // (each neighbour is the other segment's far end), a touch.
  if (b == a + 1 && *c1.end == *c2.start && ch_Orientation(*c1.start, *c1.end, *c2.end) != 0) {
    ch_LastContactPoint = *c1.end;
    return CH_CONTACT_TOUCH;
  }
  return classifyContact(c1, c2, [&](bool second, bool forward, _xy_ at, _xy_* point) {
    return segments.neighbour(second ? b : a, forward, at, point);
  });
}

// Only segments on parallel lines can overlap: ch_SegmentsCross gives more
// than one contact only for two segments on one line.
bool parallelSegments(const ChRingCursor& c1, const ChRingCursor& c2) {
  namespace exact = chart::model::exact;
  const exact::Wide x1 = exact::diff(c1.end->x, c1.start->x), y1 = exact::diff(c1.end->y, c1.start->y);
  const exact::Wide x2 = exact::diff(c2.end->x, c2.start->x), y2 = exact::diff(c2.end->y, c2.start->y);
  return x1 * y2 == y1 * x2;
}

// The marks of a search written into the element: its flags, and the last
// mark's point as its problem point (each mark replaced the one before).
void markRingElement(ChTopology* topology, std::int32_t index, std::uint32_t kind, const ChRingMarks& marks) {
  if (!marks.any) return;
  ChElementTables* t = topology->tables;
  if (kind & kChKindEdge) {
    t->edges.records[index].flags |= marks.flags;
    ch_SetEdgeProblemPoint(topology, index, marks.point.x, marks.point.y);
  } else {
    t->lines.records[index].flags |= marks.flags;
    ch_SetLineProblemPoint(topology, index, marks.point.x, marks.point.y);
  }
}

enum class RunVerdict { Cross, Touch, Undecided };

// The far end of a shared run: walking the second pass b along the run away
// from the first contact x (starting with its segment at x), every segment of
// the ring is classified against b. Collinear overlaps show that b still lies on the run; the first other
// undecided contact is the run's far end, where the side b comes from (or goes
// to) decides. departing: the second pass leaves the run at x, so b walks back.
RunVerdict followRun(const ChRingCursor& c1, const ChRingCursor& c2, _xy_ x, bool departing) {
  const std::int32_t segments = chart::model::ringSegmentCount(c1);
  ChRingCursor b = c2;
  for (std::int32_t step = 0; step < segments; ++step) {
    // The second pass's own segment may already reach the run's far end.
    if (step > 0 && (departing ? ch_RingCursorPrev(&b) : ch_RingCursorNext(&b)) != 0) return RunVerdict::Undecided;
    bool onRun = step == 0;
    ChRingCursor a = c1;
    for (std::int32_t i = 0; i < segments; ++i, ch_RingCursorNext(&a)) {
      if (a.start == b.start && a.end == b.end) continue;
      const int code = ch_RingContact(&a, &b);
      if (code == CH_CONTACT_NONE || code == CH_CONTACT_TOUCH || ch_LastContactPoint == x) continue;
      if (code == CH_CONTACT_OVERLAP) {
        onRun = true;
        continue;
      }
      if (code == CH_CONTACT_CROSS) return RunVerdict::Cross;
      const bool crosses = departing ? c2.sideAfter == -b.sideBefore : c2.sideBefore == -b.sideAfter;
      return crosses ? RunVerdict::Cross : RunVerdict::Touch;
    }
    if (!onRun) return RunVerdict::Undecided;
  }
  return RunVerdict::Undecided;
}

RunVerdict judgeUndecided(const ChRingCursor& c1, const ChRingCursor& c2, _xy_ contact) {
  if (c1.sideBefore == c2.sideBefore || c1.sideAfter == c2.sideAfter) return RunVerdict::Cross;
  if (*c1.start == *c2.start) return RunVerdict::Undecided;
  if (c2.sideAfter != 0) return followRun(c1, c2, contact, true);
  if (c2.sideBefore != 0) return followRun(c1, c2, contact, false);
  return RunVerdict::Undecided;
}

bool liveRingElement(const ChTopology* topology, std::int32_t index, std::uint32_t kind) {
  return chart::model::isLiveElement(topology, (kind & kChKindEdge) ? kChKindEdge : kChKindLine, index);
}

}  // namespace ring_contact_detail
using namespace ring_contact_detail;

int ch_SearchRingSelfCrossing(const ChTopology* topology, std::int32_t index, std::uint32_t kind, ChRingMarks* marks) {
  if (!liveRingElement(topology, index, kind)) return 0;
  int found = 0;
  const auto every = [](const RingSegments&, std::uint32_t, std::uint32_t) { return true; };
  forEachSelfPair(topology, index, kind, every, [&](const RingSegments& segments, std::uint32_t a, std::uint32_t b) {
    ChRingCursor c1 = segments.cursor(a), c2 = segments.cursor(b);
    const int code = selfContact(segments, a, b, c1, c2);
    const _xy_ contact = ch_LastContactPoint;
    bool crossing = code == CH_CONTACT_CROSS;
    if (code == CH_CONTACT_OVERLAP) marks->add(kChElemOverlapping, contact);
    if (code == CH_CONTACT_UNDECIDED) crossing = judgeUndecided(c1, c2, contact) == RunVerdict::Cross;
    if (!crossing) return PairVerdict::Continue;
    ch_LastContactPoint = contact;
    marks->add(kChElemSelfCrossing, contact);
    found = 1;
    return PairVerdict::Stop;
  });
  return found;
}

bool ch_RingSelfTouchAt(const ChTopology* topology, std::int32_t index, std::uint32_t kind, _xy_* point) {
  if (!liveRingElement(topology, index, kind)) return false;
  bool found = false;
  const auto parallel = [](const RingSegments& segments, std::uint32_t a, std::uint32_t b) {
    return parallelSegments(segments.cursor(a), segments.cursor(b));
  };
  forEachSelfPair(topology, index, kind, parallel, [&](const RingSegments& segments, std::uint32_t a, std::uint32_t b) {
    if (!segmentsOverlap(segments.cursor(a), segments.cursor(b))) return PairVerdict::Continue;
    *point = ch_LastContactPoint;
    found = true;
    return PairVerdict::Stop;
  });
  return found;
}

int ch_SearchRingSelfTouch(const ChTopology* topology, std::int32_t index, std::uint32_t kind, ChRingMarks* marks) {
  _xy_ point{};
  if (!ch_RingSelfTouchAt(topology, index, kind, &point)) return 0;
  marks->add(kChElemOverlapping, point);
  return 1;
}

void ch_MarkRingSelfTouch(ChTopology* topology, std::int32_t index, std::uint32_t kind, _xy_ point) {
  ch_LastContactPoint = point;
  ChRingMarks marks;
  marks.add(kChElemOverlapping, point);
  markRingElement(topology, index, kind, marks);
}

int ch_FindRingSelfCrossing(ChTopology* topology, std::int32_t index, std::uint32_t kind) {
  ChRingMarks marks;
  const int found = ch_SearchRingSelfCrossing(topology, index, kind, &marks);
  markRingElement(topology, index, kind, marks);
  return found;
}

int ch_FindRingSelfTouch(ChTopology* topology, std::int32_t index, std::uint32_t kind) {
  _xy_ point{};
  if (!ch_RingSelfTouchAt(topology, index, kind, &point)) return 0;
  ch_MarkRingSelfTouch(topology, index, kind, point);
  return 1;
}

// ---- Two rings ------------------------------------------------------------------

namespace ring_contact_detail {

bool isEdgeEnd(const ChEdgeRecord& edge, _xy_ point) {
  return edge.vertexCount > 0 && (edge.vertices[0] == point || edge.vertices[edge.vertexCount - 1] == point);
}

bool shareNode(const ChEdgeRecord& a, const ChEdgeRecord& b) {
  for (const std::int32_t node : {a.beginNode, a.endNode}) {
    if (node != 0 && (node == b.beginNode || node == b.endNode)) return true;
  }
  return false;
}

// A single-point touch of two edges that meet at a shared node is where the
// rings are joined, not a contact of their shapes.
bool touchAtSharedNode(const ChRingCursor& c1, const ChRingCursor& c2, _xy_ point) {
  return isEdgeEnd(*c1.edge, point) && isEdgeEnd(*c2.edge, point) && shareNode(*c1.edge, *c2.edge);
}

// The last non-zero sides of a cursor across undecided contacts: a ring that
// arrived from one side and leaves to the other crosses, however long the
// stretch it ran along between.
struct RememberedSides {
  int before = 0;
  int after = 0;

  bool remember(const ChRingCursor& c) {
    if (c.sideBefore != 0) before = c.sideBefore;
    if (c.sideAfter != 0) after = c.sideAfter;
    return before != 0 && before == -after;
  }
};

// Ring 2 of a pair walk: its segments, gathered once, and those of a long
// ring filed in a grid of their extents, which names the few near each
// segment of ring 1 instead of a test of every one.
class SegmentsToMeet {
 public:
  explicit SegmentsToMeet(ChRingCursor first) : m_ring(first) {
    if (m_ring.count() < kSweptRingSegments) return;
    std::vector<chart::geometry::BoxGrid::Entry> boxes(m_ring.count());
    for (std::uint32_t k = 0; k < m_ring.count(); ++k) boxes[k] = {static_cast<std::int32_t>(k), m_ring.box(k)};
    m_grid = chart::geometry::BoxGrid(std::move(boxes));
    m_seenBy.assign(m_ring.count(), -1);
  }
  SegmentsToMeet(const SegmentsToMeet&) = delete;
  SegmentsToMeet& operator=(const SegmentsToMeet&) = delete;

  // Every pair of a segment of ring 1 and a segment of ring 2 whose extents
  // meet (RingSegments::mayMeet's test against ring 1's segment), in ring
  // 1's order and for each in ring 2's; visit(c1, c2) says whether to go on.
  template <class Visit>
  void forEachPair(ChRingCursor c1, const ChExtent& extent2, Visit&& visit) {
    do {
      if (!extentsOverlap(c1.edge->box, extent2)) {
        chart::model::skipToEdgeEnd(&c1);
        continue;
      }
      const ChExtent segmentBox = segmentExtent(*c1.start, *c1.end);
      const auto pairs = [&](std::uint32_t k) {
        if (!extentsOverlap(m_ring.box(k), segmentBox) || !extentsOverlap(m_ring.cursor(k).edge->box, segmentBox))
          return PairVerdict::Continue;
        ChRingCursor c2 = m_ring.cursor(k);
        return visit(c1, c2);
      };
      if (m_grid.empty()) {
        for (std::uint32_t k = 0; k < m_ring.count(); ++k)
          if (pairs(k) == PairVerdict::Stop) return;
        continue;
      }
      ++m_segment;
      m_near.clear();
      m_grid.forEachNear(segmentBox, [&](std::int32_t k) {
        if (m_seenBy[static_cast<std::size_t>(k)] != m_segment) m_near.push_back(k);
        m_seenBy[static_cast<std::size_t>(k)] = m_segment;
      });
      std::sort(m_near.begin(), m_near.end());
      for (const std::int32_t k : m_near)
        if (pairs(static_cast<std::uint32_t>(k)) == PairVerdict::Stop) return;
    } while (ch_RingCursorNext(&c1) == 0);
  }

 private:
  const RingSegments m_ring;
  chart::geometry::BoxGrid m_grid;
  std::vector<std::int32_t> m_near, m_seenBy;
  std::int32_t m_segment = 0;  // the segments of ring 1 met so far, which m_seenBy tells apart
};

template <class Visit>
void forEachRingPair(const ChTopology* topology, std::int32_t count1, const ChElementRef* refs1, std::int32_t count2,
                     const ChElementRef* refs2, const ChExtent& extent2, Visit&& visit) {
  ChRingCursor c1, first2;
  if (ch_RingCursorInit(&c1, topology, count1, refs1) != 0) return;
  if (ch_RingCursorInit(&first2, topology, count2, refs2) != 0) return;
  SegmentsToMeet ring2(first2);
  ring2.forEachPair(c1, extent2, visit);
}

// Any contact of the pair walk.
template <class Walk>
int anyContact(Walk&& walk) {
  int met = 0;
  walk([&](ChRingCursor& c1, ChRingCursor& c2) {
    if (ch_RingContact(&c1, &c2) == CH_CONTACT_NONE) return PairVerdict::Continue;
    met = 1;
    return PairVerdict::Stop;
  });
  return met;
}

}  // namespace ring_contact_detail
using namespace ring_contact_detail;

int ch_RingsCross(const ChTopology* topology, std::int32_t count1, const ChElementRef* refs1, std::int32_t count2,
                  const ChElementRef* refs2, const ChExtent* extent2) {
  if (!topology || !topology->tables || count1 <= 0 || count2 <= 0 || !refs1 || !refs2) return 0;
  ChExtent extent{};
  if (extent2) extent = *extent2;
  else ch_RefsExtent(topology, count2, refs2, &extent);
  const bool reportTouches = topology->flags & kChTopoReportTouches;
  int result = 0;
  _xy_ touch = kChNullPoint;
  RememberedSides sides1, sides2;
  forEachRingPair(topology, count1, refs1, count2, refs2, extent, [&](ChRingCursor& c1, ChRingCursor& c2) {
    const int code = ch_RingContact(&c1, &c2);
    const bool touched = code == CH_CONTACT_OVERLAP ||
                         (code == CH_CONTACT_TOUCH && reportTouches &&
                          !touchAtSharedNode(c1, c2, ch_LastContactPoint));
    if (touched && result == 0) {
      touch = ch_LastContactPoint;
      result = -1;
    }
    bool crossing = code == CH_CONTACT_CROSS;
    if (code == CH_CONTACT_UNDECIDED) {
      const bool turned1 = sides1.remember(c1);
      const bool turned2 = sides2.remember(c2);
      crossing = turned1 || turned2;
    }
    if (!crossing) return PairVerdict::Continue;
    result = 1;
    return PairVerdict::Stop;
  });
  if (result == -1) ch_LastContactPoint = touch;
  return result;
}

int ch_RingPairCross(const ChTopology* topology, ChElementRef ring1, ChElementRef ring2) {
  RingView view1, view2;
  viewRing(topology, ring1, view1);
  viewRing(topology, ring2, view2);
  if (!view1.live || !view2.live || !extentsOverlap(view1.box, view2.box)) return 0;
  return ch_RingsCross(topology, view1.count, view1.list(), view2.count, view2.list(), &view2.box);
}

int ch_RingsMeet(const ChTopology* topology, ChElementRef ring1, ChElementRef ring2) {
  RingView view1, view2;
  viewRing(topology, ring1, view1);
  viewRing(topology, ring2, view2);
  if (!view1.live || !view2.live || !extentsOverlap(view1.box, view2.box)) return 0;
  return anyContact([&](auto&& visit) {
    forEachRingPair(topology, view1.count, view1.list(), view2.count, view2.list(), view2.box, visit);
  });
}

namespace chart::geometry {

std::uint64_t detail::ringSegmentsGathered() { return t_ringSegmentsGathered; }

struct RingToMeet::Held {
  explicit Held(ChRingCursor first) : segments(first) {}
  SegmentsToMeet segments;
};

RingToMeet::RingToMeet(const ChTopology* topology, ChElementRef ring) : m_topology(topology) {
  RingView view;
  viewRing(topology, ring, view);
  ChRingCursor first;
  if (!view.live || ch_RingCursorInit(&first, topology, view.count, view.list()) != 0) return;
  m_box = view.box;
  m_held = std::make_unique<Held>(first);
}

RingToMeet::~RingToMeet() = default;

bool RingToMeet::meets(ChElementRef ring1) {
  if (!m_held) return false;
  RingView view1;
  viewRing(m_topology, ring1, view1);
  if (!view1.live || !extentsOverlap(view1.box, m_box)) return false;
  ChRingCursor c1;
  if (ch_RingCursorInit(&c1, m_topology, view1.count, view1.list()) != 0) return false;
  return anyContact([&](auto&& visit) { m_held->segments.forEachPair(c1, m_box, visit); }) != 0;
}

}  // namespace chart::geometry
