#include "chart/geometry/geometry_checks.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/predicates.h"
#include "chart/geometry/ring_contact.h"
#include "chart/geometry/rings.h"
#include "chart/model/change_log.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/plane_math.h"
#include "chart/model/scratch_cache.h"
#include "platform/win/parallel_jobs.h"

namespace detail = chart::model::detail;
using chart::model::isLiveElement;

namespace {

constexpr std::uint16_t kCheckFindings = kChElemDegenerate | kChElemClosedRing | kChElemOrientation |
                                         kChElemSelfCrossing | kChElemOverlapping;
// What a closed ring's tests can find.
constexpr std::uint16_t kRingFindings = kChElemDegenerate | kChElemOrientation | kChElemSelfCrossing | kChElemOverlapping;

// The problem-point table of a group, made on first use with every entry null.
template <class Group>
void storeProblemPoint(ChTopology* topology, Group& group, std::int32_t index, _xy_ point) {
  if (index < 1 || index >= group.count) return;
  if (!group.problemPoints) {
    auto* table = static_cast<_xy_*>(
        Tool_HeapAlloc(topology->elementHeap, static_cast<std::size_t>(group.capacity) * sizeof(_xy_)));
    if (!table) return;
    for (std::int32_t i = 0; i < group.capacity; ++i) table[i] = kChNullPoint;
    group.problemPoints = table;
  }
  group.problemPoints[index] = point;
}

bool isOnePoint(const ChExtent& box) { return box.xmin == box.xmax && box.ymin == box.ymax; }

// The geometry tests of a closed ring: a self-crossing ends them; otherwise
// the outline's turning number gives the orientation (or a crossing for a
// ring that winds more than once), and an outline of fewer than four points
// marks the ring degenerate. The self-contact search's marks go to marks.
// False when no outline buffer could be had.
bool checkClosedRing(ChTopology* topology, std::int32_t index, std::uint32_t kind, std::uint16_t& flags,
                     std::int32_t bufferPoints, ChRingMarks* marks) {
  if (ch_SearchRingSelfCrossing(topology, index, kind, marks)) return true;
  auto* outline = static_cast<_xy_*>(ch_TempAlloc(topology, static_cast<std::size_t>(bufferPoints) * sizeof(_xy_)));
  if (!outline) return false;
  const std::int32_t count = ch_GetRingOutline(outline, topology, index, kind);
  if (count < 4) {
    flags |= kChElemDegenerate;
  } else {
    const int turning = ch_PointsTurning(outline, count - 1);
    const bool clockwiseIsPositive = topology->flags & kChTopoRingConvention;
    if (turning == -1 || turning == 1) {
      if ((turning == 1) != clockwiseIsPositive) flags |= kChElemOrientation;
    } else {
      flags |= kChElemSelfCrossing;
    }
  }
  ch_TempFree(topology, outline);
  return true;
}

void journalFlags(ChTopology* topology, std::uint8_t kind, std::int32_t index, std::uint16_t flags,
                  std::int32_t refCount, const ChElementRef* refs) {
  // A journal entry that finds no memory is left out; the check stands.
  detail::JournalEntry entry(topology, kChJournalModify, kind, 6 + static_cast<std::size_t>(refCount));
  entry.i32(index);
  entry.u16(flags);
  for (std::int32_t i = 0; i < refCount; ++i) entry.u8(static_cast<std::uint8_t>(chRefBits(refs[i])));
  entry.commit();
}

void refreshAreasOfEdge(ChTopology* topology, std::int32_t edge) {
  const detail::UserSpan users = detail::elementUsers(topology, kChKindEdge, edge);
  for (std::int32_t i = 0; i < users.count; ++i) {
    if (users.users[i] & kChKindArea) ch_RefreshAreaRings(topology, chRefIndex(users.users[i]));
  }
}

void refreshAreasOfLine(ChTopology* topology, std::int32_t line) {
  const detail::UserSpan users = detail::elementUsers(topology, kChKindLine, line);
  for (std::int32_t i = 0; i < users.count; ++i) ch_RefreshAreaRings(topology, static_cast<std::int32_t>(users.users[i]));
}

// Where an edge of a line starts and ends in reference direction: its nodes,
// or for a free end the end vertex.
struct ChainEnds {
  std::int32_t startNode = 0, endNode = 0;
  _xy_ startPoint = kChNullPoint, endPoint = kChNullPoint;
};

ChainEnds chainEndsOf(const ChTopology* topology, ChElementRef ref) {
  ChainEnds ends;
  const std::int32_t edge = chRefIndex(ref);
  if (!isLiveElement(topology, kChKindEdge, edge)) return ends;
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  const ChNodeRecord* nodes = topology->tables->nodes.records;
  auto endAt = [&](bool begin, std::int32_t& node, _xy_& point) {
    node = begin ? record.beginNode : record.endNode;
    if (node > 0 && node < topology->tables->nodes.count) point = {nodes[node].x, nodes[node].y};
    else if (record.vertexCount > 0) point = begin ? record.vertices[0] : record.vertices[record.vertexCount - 1];
  };
  const bool reversed = ref & kChRefReversed;
  endAt(!reversed, ends.startNode, ends.startPoint);
  endAt(reversed, ends.endNode, ends.endPoint);
  return ends;
}

// Two chain ends meet at one node, or (free ends) at one point.
bool chainContinues(const ChainEnds& previous, const ChainEnds& next) {
  if (previous.endNode > 0 && next.startNode > 0) return previous.endNode == next.startNode;
  return !ch_IsNullPoint(previous.endPoint) && previous.endPoint == next.startPoint;
}

std::uint16_t ringElementFlags(const ChTopology* topology, ChElementRef ringRef, bool* live) {
  const std::int32_t index = chRefIndex(ringRef);
  const std::uint32_t kind = (ringRef & kChKindEdge) ? kChKindEdge : kChKindLine;
  *live = isLiveElement(topology, kind, index);
  if (!*live) return 0;
  return kind == kChKindEdge ? topology->tables->edges.records[index].flags
                             : topology->tables->lines.records[index].flags;
}

// The area's problem point: the first crossing found, or while there is none
// the first touch.
struct AreaProblem {
  bool crossing = false;
  bool touch = false;

  void note(ChTopology* topology, std::int32_t area, int crossResult) {
    if (crossResult == 1 && !crossing) {
      crossing = true;
      ch_SetAreaProblemPoint(topology, area, ch_LastContactPoint.x, ch_LastContactPoint.y);
    } else if (crossResult == -1 && !crossing && !touch) {
      touch = true;
      ch_SetAreaProblemPoint(topology, area, ch_LastContactPoint.x, ch_LastContactPoint.y);
    }
  }
};

void markRingValidity(const ChTopology* topology, ChAreaRecord& record) {
  for (std::int32_t i = 0; i < record.refCount; ++i) {
    ChElementRef& ref = record.refs[i];
    bool live = false;
    const std::uint16_t flags = ringElementFlags(topology, ref, &live);
    if (live && ch_IsClosedRingFlags(flags))
      ref = (ref | kChRingValid) & ~(kChRingCrosses | kChRingTouches | kChRingStale | kChRingMisplaced);
    else
      ref &= ~(kChRingValid | kChRingStale);
    ref |= kChRingChecked;
  }
}

// What two rings of an area are to each other: whether they cross (1) or
// touch (-1), the contact point then, and unless they cross where one lies
// against the other. Only the rings' points and chains are read, which no
// check writes, so it may be worked out before the rings' checks are written.
struct RingPairFinding {
  int crossed = 0;
  _xy_ contact = kChNullPoint;
  int position = 0;
};

RingPairFinding searchRingPair(const ChTopology* topology, ChElementRef first, ChElementRef second) {
  RingPairFinding found;
  found.crossed = ch_RingPairCross(topology, first, second);
  found.contact = ch_LastContactPoint;
  if (found.crossed != 1) found.position = ch_RingRingPosition(topology, first, second);
  return found;
}

// An inner ring against the outer ring, or a later inner ring against an
// earlier one: a crossing, else a touch and a misplaced ring. The pair's
// finding is searched here unless it was searched ahead.
void judgeRingPair(ChTopology* topology, std::int32_t area, ChElementRef first, ChElementRef& second, bool againstOuter,
                   AreaProblem& problem, const RingPairFinding* ahead = nullptr) {
  const int crossed = ahead ? ahead->crossed : ch_RingPairCross(topology, first, second);
  // The contact point is where this thread's search would have left it.
  if (ahead && crossed != 0) ch_LastContactPoint = ahead->contact;
  problem.note(topology, area, crossed);
  if (crossed == 1) {
    second |= kChRingCrosses;
    return;
  }
  if (crossed == -1) second |= kChRingTouches;
  const int position = ahead ? ahead->position : ch_RingRingPosition(topology, first, second);
  if (againstOuter ? position != 1 : position != 0) second |= kChRingMisplaced;
}

bool innerRingUsable(ChElementRef ref) {
  return (ref & kChRingValid) && !(ref & (kChRingCrosses | kChRingMisplaced));
}

// The findings of the edges checked in one pass over a chart: a line that
// is one of those edges walked forwards has the same segments in the same
// order, so the same self-touch (open edges) or ring findings (closed ones).
class EdgeTouches {
 public:
  struct Finding {
    bool known = false;
    bool overlapping = false;
    _xy_ point{};
    bool closed = false;          // a closed ring's findings
    std::uint16_t ringFlags = 0;  // what its ring tests found
    _xy_ ringProblem = kChNullPoint;
  };

  // Without the memory for the findings every line is searched itself.
  explicit EdgeTouches(std::int32_t edges) {
    try {
      m_findings.resize(static_cast<std::size_t>(std::max(edges, 0)));
    } catch (const std::bad_alloc&) {
      m_findings.clear();
    }
  }

  void note(std::int32_t edge, bool overlapping, _xy_ point) {
    if (edge > 0 && static_cast<std::size_t>(edge) < m_findings.size())
      m_findings[static_cast<std::size_t>(edge)] = {true, overlapping, point};
  }
  void noteRing(std::int32_t edge, std::uint16_t ringFlags, _xy_ problem) {
    if (edge > 0 && static_cast<std::size_t>(edge) < m_findings.size())
      m_findings[static_cast<std::size_t>(edge)] = {false, false, {}, true, ringFlags, problem};
  }
  // The ring findings for the line, when its walk is that of a closed edge noted.
  const Finding* ringForLine(const ChLineRecord& line) const {
    const Finding* finding = walkedEdge(line);
    return finding && finding->closed ? finding : nullptr;
  }
  // The finding for the line, when its walk is that of a noted edge.
  const Finding* forLine(const ChLineRecord& line) const {
    const Finding* finding = walkedEdge(line);
    return finding && finding->known ? finding : nullptr;
  }

 private:
  const Finding* walkedEdge(const ChLineRecord& line) const {
    if (line.refCount != 1 || (line.refs[0] & kChRefReversed)) return nullptr;
    const std::int32_t edge = chRefIndex(line.refs[0]);
    if (edge <= 0 || static_cast<std::size_t>(edge) >= m_findings.size()) return nullptr;
    return &m_findings[static_cast<std::size_t>(edge)];
  }

  std::vector<Finding> m_findings;
};

// The searches for parts lying on each other that a check of the whole
// chart makes for its open edges and open lines, made ahead on threads: a
// search reads only its own element's points, and checking the others moves
// none. An element not searched ahead is searched when it is checked.
class SelfTouchesAhead {
 public:
  SelfTouchesAhead(const ChTopology* topology, unsigned threads) {
    if (threads < 2) return;
    const ChElementTables& t = *topology->tables;
    std::vector<ChElementRef> searches;
    for (std::int32_t e = t.edges.count - 1; e >= 1; --e)
      if (openEdgeToSearch(topology, e)) searches.push_back(chMakeRef(e, kChKindEdge));
    for (std::int32_t l = t.lines.count - 1; l >= 1; --l)
      if (openLineToSearch(topology, l)) searches.push_back(chMakeRef(l, kChKindLine));
    if (searches.empty()) return;
    m_edges.assign(static_cast<std::size_t>(t.edges.count), kNotSearched);
    m_lines.assign(static_cast<std::size_t>(t.lines.count), kNotSearched);
    const std::size_t slices = (searches.size() + kSearchesPerSlice - 1) / kSearchesPerSlice;
    std::vector<std::vector<Touch>> found(slices);
    ParallelJobs_Run(slices, threads, [&](std::size_t slice) {
      const std::size_t end = std::min(searches.size(), (slice + 1) * kSearchesPerSlice);
      for (std::size_t k = slice * kSearchesPerSlice; k < end; ++k) {
        const std::uint32_t kind = searches[k] & kChKindEdge ? kChKindEdge : kChKindLine;
        const std::int32_t index = chRefIndex(searches[k]);
        _xy_ point{};
        const bool overlapping = ch_RingSelfTouchAt(topology, index, kind, &point);
        (kind == kChKindEdge ? m_edges : m_lines)[static_cast<std::size_t>(index)] = overlapping ? kOverlapping : kApart;
        if (overlapping) found[slice].push_back({searches[k], point});
      }
    });
    for (const std::vector<Touch>& slice : found) m_touches.insert(m_touches.end(), slice.begin(), slice.end());
    std::sort(m_touches.begin(), m_touches.end(), [](const Touch& a, const Touch& b) { return a.ring < b.ring; });
  }

  // Whether the element was searched ahead; its finding then (the point
  // only when overlapping).
  bool searched(std::uint32_t kind, std::int32_t index, bool* overlapping, _xy_* point) const {
    const std::vector<std::uint8_t>& states = kind == kChKindEdge ? m_edges : m_lines;
    if (index < 1 || static_cast<std::size_t>(index) >= states.size()) return false;
    const std::uint8_t state = states[static_cast<std::size_t>(index)];
    if (state == kNotSearched) return false;
    *overlapping = state == kOverlapping;
    if (*overlapping) {
      const ChElementRef ref = chMakeRef(index, kind);
      *point = std::lower_bound(m_touches.begin(), m_touches.end(), ref,
                                [](const Touch& t, ChElementRef r) { return t.ring < r; })
                   ->point;
    }
    return true;
  }

 private:
  struct Touch {
    ChElementRef ring;
    _xy_ point;
  };
  static constexpr std::uint8_t kNotSearched = 0, kApart = 1, kOverlapping = 2;
  static constexpr std::size_t kSearchesPerSlice = 2048;

  // The edges checkEdge searches: live, connected, unchecked, open, of more
  // than one point.
  static bool openEdgeToSearch(const ChTopology* topology, std::int32_t e) {
    const ChEdgeRecord& record = topology->tables->edges.records[e];
    if (!(record.flags & kChElemLive) || !(record.flags & kChEdgeConnected) || (record.flags & kChElemChecked))
      return false;
    return record.vertexCount >= 2 && !isOnePoint(record.box) &&
           !(record.vertices[0] == record.vertices[record.vertexCount - 1]);
  }
  // The lines checkLine searches itself: live, unchecked, not one point, no
  // closed chain, no ring of an area, and not one edge walked forwards
  // (answered by that edge's check).
  static bool openLineToSearch(const ChTopology* topology, std::int32_t l) {
    if (!isLiveElement(topology, kChKindLine, l)) return false;
    const ChLineRecord& record = topology->tables->lines.records[l];
    if ((record.flags & kChElemChecked) || isOnePoint(record.box)) return false;
    if (record.refCount == 1 && !(record.refs[0] & kChRefReversed)) return false;
    return ch_LineChainState(topology, l, nullptr) != 0 && detail::elementUsers(topology, kChKindLine, l).count == 0;
  }

  std::vector<std::uint8_t> m_edges, m_lines;
  std::vector<Touch> m_touches;
};

// The self-touch search of an open element, answered from the search made
// ahead when there was one; its mark goes into marks.
bool searchSelfTouch(const ChTopology* topology, std::int32_t index, std::uint32_t kind, const SelfTouchesAhead* ahead,
                     ChRingMarks* marks) {
  bool overlapping = false;
  _xy_ point{};
  if (!ahead || !ahead->searched(kind, index, &overlapping, &point))
    return ch_SearchRingSelfTouch(topology, index, kind, marks) != 0;
  if (overlapping) {
    ch_LastContactPoint = point;
    marks->add(kChElemOverlapping, point);
  }
  return overlapping;
}

}  // namespace

void ch_SetEdgeProblemPoint(ChTopology* topology, std::int32_t edge, std::int32_t x, std::int32_t y) {
  if (topology && topology->tables) storeProblemPoint(topology, topology->tables->edges, edge, {x, y});
}

void ch_SetLineProblemPoint(ChTopology* topology, std::int32_t line, std::int32_t x, std::int32_t y) {
  if (topology && topology->tables) storeProblemPoint(topology, topology->tables->lines, line, {x, y});
}

void ch_SetAreaProblemPoint(ChTopology* topology, std::int32_t area, std::int32_t x, std::int32_t y) {
  if (topology && topology->tables) storeProblemPoint(topology, topology->tables->areas, area, {x, y});
}

int ch_IsAreaFlagsValid(const ChElementRef* ringRef) {
  if (!ringRef) return 0;
  const std::uint32_t bits = chRefBits(*ringRef);
  if (bits & kChRingChecked) return (bits & (kChRingValid | kChRingCrosses | kChRingMisplaced)) == kChRingValid;
  return (bits & kChRingValid) ? 1 : 0;
}

namespace {

bool uncheckedEdge(const ChTopology* topology, std::int32_t edge) {
  return isLiveElement(topology, kChKindEdge, edge) && !(topology->tables->edges.records[edge].flags & kChElemChecked);
}

// Writes what the search found, as the search itself used to while it ran:
// old findings and problem point cleared, the new ones set; a complete check
// then marks the edge checked, journals it and refreshes its areas.
int writeEdgeFindings(ChTopology* topology, std::int32_t edge, const ChEdgeFindings& found, EdgeTouches* touches) {
  ChElementTables* t = topology->tables;
  ChEdgeRecord& record = t->edges.records[edge];
  record.flags = static_cast<std::uint16_t>((record.flags & ~kCheckFindings) | found.flags | found.marks.flags);
  detail::clearProblemPoint(t->edges.problemPoints, edge);
  if (found.marks.any) ch_SetEdgeProblemPoint(topology, edge, found.marks.point.x, found.marks.point.y);
  if (touches && found.ringSearched && found.complete) {
    const _xy_ problem = t->edges.problemPoints ? t->edges.problemPoints[edge] : kChNullPoint;
    touches->noteRing(edge, record.flags & kRingFindings, problem);
  }
  if (touches && found.touchSearched) touches->note(edge, (found.marks.flags & kChElemOverlapping) != 0, found.contact);
  // Without an outline buffer the orientation is unknown: the edge stays unchecked.
  if (!found.complete) return 1;
  record.flags |= kChElemChecked;
  journalFlags(topology, kChJournalEdgeFlags, edge, record.flags, 0, nullptr);
  refreshAreasOfEdge(topology, edge);
  ++t->modifications;
  ch_LogChange(topology, kChKindEdge, edge);
  return 1;
}

// What checkEdge finds on a live unchecked edge, without writing the chart.
ChEdgeFindings searchEdge(ChTopology* topology, std::int32_t edge, const SelfTouchesAhead* ahead) {
  ChEdgeFindings found;
  found.searched = true;
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  if (record.vertexCount < 2 || isOnePoint(record.box)) {
    found.flags |= kChElemDegenerate;
  } else if (record.vertices[0] == record.vertices[record.vertexCount - 1]) {
    found.flags |= kChElemClosedRing;
    found.ringSearched = true;
    found.complete = checkClosedRing(topology, edge, kChKindEdge, found.flags, record.vertexCount + 1, &found.marks);
  } else {
    found.touchSearched = true;
    searchSelfTouch(topology, edge, kChKindEdge, ahead, &found.marks);
    found.contact = ch_LastContactPoint;
  }
  return found;
}

int checkEdge(ChTopology* topology, std::int32_t edge, EdgeTouches* touches, const SelfTouchesAhead* ahead = nullptr) {
  if (!uncheckedEdge(topology, edge)) return 0;
  return writeEdgeFindings(topology, edge, searchEdge(topology, edge, ahead), touches);
}

// The line's self-touch search, answered from the edge it walks when that
// edge's finding is known.
bool lineTouchesItself(const ChTopology* topology, std::int32_t line, const EdgeTouches* touches,
                       const SelfTouchesAhead* ahead, ChRingMarks* marks) {
  const EdgeTouches::Finding* known = touches ? touches->forLine(topology->tables->lines.records[line]) : nullptr;
  if (!known) return searchSelfTouch(topology, line, kChKindLine, ahead, marks);
  if (!known->overlapping) return false;
  ch_LastContactPoint = known->point;
  marks->add(kChElemOverlapping, known->point);
  return true;
}

// checkClosedRing for the line, answered from the closed edge it walks when
// that edge's findings are known: the same flags and problem point.
bool lineRingChecked(const ChTopology* topology, std::int32_t line, const EdgeTouches* touches, ChLineFindings& found) {
  const EdgeTouches::Finding* known = touches ? touches->ringForLine(topology->tables->lines.records[line]) : nullptr;
  if (!known) return false;
  found.flags |= known->ringFlags;
  if (!ch_IsNullPoint(known->ringProblem)) found.marks.add(0, known->ringProblem);
  return true;
}

bool uncheckedLine(const ChTopology* topology, std::int32_t line) {
  return isLiveElement(topology, kChKindLine, line) && !(topology->tables->lines.records[line].flags & kChElemChecked);
}

// What checkLine finds on a live unchecked line, without writing the chart.
ChLineFindings searchLine(ChTopology* topology, std::int32_t line, const EdgeTouches* touches,
                          const SelfTouchesAhead* ahead) {
  ChLineFindings found;
  found.searched = true;
  const ChLineRecord& record = topology->tables->lines.records[line];
  _xy_ chainPoint = kChNullPoint;
  const bool degenerate = isOnePoint(record.box);
  const int chain = degenerate ? 1 : ch_LineChainState(topology, line, &chainPoint);
  if (degenerate) {
    found.flags |= kChElemDegenerate;
  } else if (chain != 0) {
    // A line that bounds an area is judged as a ring of the area; an open
    // line is searched for parts lying on each other first.
    const bool ringOfArea = detail::elementUsers(topology, kChKindLine, line).count > 0;
    const bool overlapping = !ringOfArea && lineTouchesItself(topology, line, touches, ahead, &found.marks);
    if (!overlapping) {
      found.marks.add(0, chainPoint);
      if (chain < 0) found.flags |= kChElemOrientation;
    }
  } else {
    found.flags |= kChElemClosedRing;
    found.complete = lineRingChecked(topology, line, touches, found) ||
                     checkClosedRing(topology, line, kChKindLine, found.flags, ch_LinePointCount(topology, line),
                                     &found.marks);
  }
  return found;
}

int writeLineFindings(ChTopology* topology, std::int32_t line, const ChLineFindings& found) {
  ChElementTables* t = topology->tables;
  ChLineRecord& record = t->lines.records[line];
  record.flags = static_cast<std::uint16_t>((record.flags & ~kCheckFindings) | found.flags | found.marks.flags);
  detail::clearProblemPoint(t->lines.problemPoints, line);
  if (found.marks.any) ch_SetLineProblemPoint(topology, line, found.marks.point.x, found.marks.point.y);
  if (!found.complete) return 1;
  record.flags |= kChElemChecked;
  journalFlags(topology, kChJournalLineFlags, line, record.flags, record.refCount, record.refs);
  refreshAreasOfLine(topology, line);
  ++t->modifications;
  ch_LogChange(topology, kChKindLine, line);
  return 1;
}

}  // namespace

int ch_CheckEdge(ChTopology* topology, std::int32_t edge) { return checkEdge(topology, edge, nullptr); }

ChEdgeFindings ch_SearchEdge(ChTopology* topology, std::int32_t edge) {
  return uncheckedEdge(topology, edge) ? searchEdge(topology, edge, nullptr) : ChEdgeFindings{};
}

int ch_WriteEdgeFindings(ChTopology* topology, std::int32_t edge, const ChEdgeFindings& findings) {
  if (!uncheckedEdge(topology, edge)) return 0;
  // Findings of an edge that was dead, checked or not fully searched then are
  // worked out again here, as ch_CheckEdge would.
  if (!findings.searched || !findings.complete) return checkEdge(topology, edge, nullptr);
  return writeEdgeFindings(topology, edge, findings, nullptr);
}

int ch_LineChainState(const ChTopology* topology, std::int32_t line, _xy_* point) {
  if (point) *point = kChNullPoint;
  if (!isLiveElement(topology, kChKindLine, line)) return 1;
  const ChLineRecord& record = topology->tables->lines.records[line];
  if (record.refCount <= 0) return 1;
  const ChainEnds first = chainEndsOf(topology, record.refs[0]);
  ChainEnds previous = first;
  for (std::int32_t i = 1; i < record.refCount; ++i) {
    const ChainEnds next = chainEndsOf(topology, record.refs[i]);
    if (!chainContinues(previous, next)) {
      if (point) *point = next.startPoint;
      return -1;
    }
    previous = next;
  }
  if (point) *point = first.startPoint;
  return chainContinues(previous, first) ? 0 : 1;
}

namespace {

int checkLine(ChTopology* topology, std::int32_t line, const EdgeTouches* touches,
              const SelfTouchesAhead* ahead = nullptr) {
  if (!uncheckedLine(topology, line)) return 0;
  return writeLineFindings(topology, line, searchLine(topology, line, touches, ahead));
}

}  // namespace

int ch_CheckLine(ChTopology* topology, std::int32_t line) { return checkLine(topology, line, nullptr); }

ChLineFindings ch_SearchLine(ChTopology* topology, std::int32_t line) {
  return uncheckedLine(topology, line) ? searchLine(topology, line, nullptr, nullptr) : ChLineFindings{};
}

int ch_WriteLineFindings(ChTopology* topology, std::int32_t line, const ChLineFindings& findings) {
  if (!uncheckedLine(topology, line)) return 0;
  // As for edges: findings that do not tell the line's state are worked out again.
  if (!findings.searched || !findings.complete) return checkLine(topology, line, nullptr);
  return writeLineFindings(topology, line, findings);
}

namespace {

// The checks of the ring elements of a list of areas, searched ahead on
// threads (each on a read-only view of the topology) while the chart stands
// still, and the pairs of each area's rings the area's own check judges.
// Writing them in the order of the areas gives what checking them there
// gives: a search reads only its element's points and chain, which no check
// writes. An element or pair without findings is searched where it is met.
class RingChecksAhead {
 public:
  RingChecksAhead(ChTopology* topology, const std::vector<std::int32_t>& areas, unsigned threads) {
    if (threads < 2) return;
    const ChElementTables& t = *topology->tables;
    m_edgeSlots.assign(static_cast<std::size_t>(t.edges.count), kNone);
    m_lineSlots.assign(static_cast<std::size_t>(t.lines.count), kNone);
    m_areaSlots.assign(static_cast<std::size_t>(t.areas.count), kNone);
    for (const std::int32_t area : areas) {
      if (!isLiveElement(topology, kChKindArea, area) || (t.areas.records[area].flags & kChElemChecked)) continue;
      for (std::int32_t i = 0; i < t.areas.records[area].refCount; ++i) note(t.areas.records[area].refs[i]);
      noteArea(t.areas.records[area], area);
    }
    m_edges.resize(m_edgeCount);
    m_lines.resize(m_elements.size() - m_edgeCount);
    m_pairs.resize(m_pairCount);
    const std::size_t ringSlices = (m_elements.size() + kSearchesPerSlice - 1) / kSearchesPerSlice;
    const std::size_t pairSlices = (m_areas.size() + kAreasPerSlice - 1) / kAreasPerSlice;
    const std::size_t slices = ringSlices + pairSlices;
    // A view lent to one slice at a time: each thread keeps reusing its
    // heap instead of making one, and touching its first pages, per slice.
    std::vector<std::unique_ptr<ChTopologyReadView>> views;
    std::mutex viewsLock;
    ParallelJobs_Run(slices, threads, [&](std::size_t slice) {
      std::unique_ptr<ChTopologyReadView> view;
      {
        const std::lock_guard lock(viewsLock);
        if (!views.empty()) {
          view = std::move(views.back());
          views.pop_back();
        }
      }
      if (!view) view = std::make_unique<ChTopologyReadView>(*topology);
      if (ChTopology* reader = view->get()) {
        if (slice < ringSlices) {
          const std::size_t end = std::min(m_elements.size(), (slice + 1) * kSearchesPerSlice);
          for (std::size_t k = slice * kSearchesPerSlice; k < end; ++k) search(reader, m_elements[k]);
        } else {
          const std::size_t first = (slice - ringSlices) * kAreasPerSlice;
          const std::size_t end = std::min(m_areas.size(), first + kAreasPerSlice);
          for (std::size_t k = first; k < end; ++k) searchPairs(reader, m_areas[k]);
        }
      }
      const std::lock_guard lock(viewsLock);
      views.push_back(std::move(view));
    });
  }

  // The element's check: its findings written, or the element checked now.
  void check(ChTopology* topology, ChElementRef ref) const {
    const std::int32_t index = chRefIndex(ref);
    if (ref & kChKindEdge) {
      const std::int32_t slot = slotOf(m_edgeSlots, index);
      if (slot == kNone) ch_CheckEdge(topology, index);
      else ch_WriteEdgeFindings(topology, index, m_edges[static_cast<std::size_t>(slot)]);
    } else {
      const std::int32_t slot = slotOf(m_lineSlots, index);
      if (slot == kNone) ch_CheckLine(topology, index);
      else ch_WriteLineFindings(topology, index, m_lines[static_cast<std::size_t>(slot)]);
    }
  }

  // The finding of the area's rings i and j (i < j; 0 is the outer ring)
  // searched ahead, or null when it was not.
  const RingPairFinding* pair(std::int32_t area, const ChAreaRecord& record, std::int32_t i, std::int32_t j) const {
    const std::int32_t slot = slotOf(m_areaSlots, area);
    if (slot == kNone) return nullptr;
    const AreaPairs& pairs = m_areas[static_cast<std::size_t>(slot)];
    if (pairs.rings != record.refCount) return nullptr;
    if (i != 0 && pairs.rings > kMostRingsPairedAhead) return nullptr;
    return &m_pairs[pairSlot(pairs, i, j)];
  }

 private:
  static constexpr std::int32_t kNone = -1;
  static constexpr std::size_t kSearchesPerSlice = 32;
  static constexpr std::size_t kAreasPerSlice = 16;
  // The inner rings of an area with more rings than this are paired with
  // each other where the area is checked: only pairs of usable rings are
  // judged there, and an area of many unusable rings would pay for all of
  // them ahead.
  static constexpr std::int32_t kMostRingsPairedAhead = 16;

  // An area whose ring pairs are searched ahead: its rings, and where its
  // findings start: the outer ring against each inner ring, then (up to
  // kMostRingsPairedAhead rings) a square of inner ring against inner ring.
  struct AreaPairs {
    std::int32_t area = 0;
    std::int32_t rings = 0;
    std::size_t first = 0;
  };

  void noteArea(const ChAreaRecord& record, std::int32_t area) {
    if (record.refCount < 2 || slotOf(m_areaSlots, area) != kNone) return;
    m_areaSlots[static_cast<std::size_t>(area)] = static_cast<std::int32_t>(m_areas.size());
    m_areas.push_back({area, record.refCount, m_pairCount});
    const auto inner = static_cast<std::size_t>(record.refCount - 1);
    m_pairCount += inner + (record.refCount <= kMostRingsPairedAhead ? inner * inner : 0);
  }

  // Where the finding of rings i and j (i < j) lies: the outer ring's pairs
  // first, then the square of inner rings.
  static std::size_t pairSlot(const AreaPairs& pairs, std::int32_t i, std::int32_t j) {
    const auto inner = static_cast<std::size_t>(pairs.rings - 1);
    const std::size_t row = i == 0 ? 0 : inner + static_cast<std::size_t>(i - 1) * inner;
    return pairs.first + row + static_cast<std::size_t>(j - 1);
  }

  void searchPairs(const ChTopology* reader, const AreaPairs& pairs) {
    const ChElementRef* refs = reader->tables->areas.records[pairs.area].refs;
    for (std::int32_t j = 1; j < pairs.rings; ++j)
      m_pairs[pairSlot(pairs, 0, j)] = searchRingPair(reader, refs[0], refs[j]);
    if (pairs.rings > kMostRingsPairedAhead) return;
    for (std::int32_t i = 1; i < pairs.rings; ++i) {
      for (std::int32_t j = i + 1; j < pairs.rings; ++j)
        m_pairs[pairSlot(pairs, i, j)] = searchRingPair(reader, refs[i], refs[j]);
    }
  }

  static std::int32_t slotOf(const std::vector<std::int32_t>& slots, std::int32_t index) {
    const auto at = static_cast<std::size_t>(index);
    return index >= 0 && at < slots.size() ? slots[at] : kNone;
  }

  // Edges get the first slots, lines the next, each element once.
  void note(ChElementRef ref) {
    const std::int32_t index = chRefIndex(ref);
    const bool edge = (ref & kChKindEdge) != 0;
    std::vector<std::int32_t>& slots = edge ? m_edgeSlots : m_lineSlots;
    if (index < 1 || static_cast<std::size_t>(index) >= slots.size() || slots[static_cast<std::size_t>(index)] != kNone)
      return;
    slots[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(edge ? m_edgeCount++ : m_lineCount++);
    m_elements.push_back(edge ? chMakeRef(index, kChKindEdge) : chMakeRef(index, 0));
  }

  void search(ChTopology* reader, ChElementRef ref) {
    const std::int32_t index = chRefIndex(ref);
    if (ref & kChKindEdge) m_edges[static_cast<std::size_t>(slotOf(m_edgeSlots, index))] = ch_SearchEdge(reader, index);
    else m_lines[static_cast<std::size_t>(slotOf(m_lineSlots, index))] = ch_SearchLine(reader, index);
  }

  std::vector<std::int32_t> m_edgeSlots, m_lineSlots;
  std::vector<ChElementRef> m_elements;
  std::size_t m_edgeCount = 0, m_lineCount = 0;
  std::vector<ChEdgeFindings> m_edges;
  std::vector<ChLineFindings> m_lines;
  std::vector<std::int32_t> m_areaSlots;
  std::vector<AreaPairs> m_areas;
  std::size_t m_pairCount = 0;
  std::vector<RingPairFinding> m_pairs;
};

int checkArea(ChTopology* topology, std::int32_t area, const RingChecksAhead* ahead) {
  if (!isLiveElement(topology, kChKindArea, area)) return CH_BAD_INDEX;
  ChElementTables* t = topology->tables;
  if (t->areas.records[area].flags & kChElemChecked) return CH_OK;
  for (std::int32_t i = 0; i < t->areas.records[area].refCount; ++i) {
    const ChElementRef ref = t->areas.records[area].refs[i];
    if (ahead) ahead->check(topology, ref);
    else if (ref & kChKindEdge) ch_CheckEdge(topology, chRefIndex(ref));
    else ch_CheckLine(topology, chRefIndex(ref));
  }
  // The ring checks refreshed the area; its own findings come now.
  ChAreaRecord& record = t->areas.records[area];
  record.flags |= kChElemChecked;
  markRingValidity(topology, record);
  AreaProblem problem;
  const auto searched = [&](std::int32_t i, std::int32_t j) { return ahead ? ahead->pair(area, record, i, j) : nullptr; };
  for (std::int32_t i = 1; i < record.refCount; ++i)
    judgeRingPair(topology, area, record.refs[0], record.refs[i], true, problem, searched(0, i));
  for (std::int32_t i = 1; i < record.refCount; ++i) {
    for (std::int32_t j = i + 1; j < record.refCount; ++j) {
      if (innerRingUsable(record.refs[i]) && innerRingUsable(record.refs[j]))
        judgeRingPair(topology, area, record.refs[i], record.refs[j], false, problem, searched(i, j));
    }
  }
  journalFlags(topology, kChJournalAreaFlags, area, record.flags, record.refCount, record.refs);
  ++t->modifications;
  ch_LogChange(topology, kChKindArea, area);
  return CH_OK;
}

}  // namespace

int ch_CheckArea(ChTopology* topology, std::int32_t area) { return checkArea(topology, area, nullptr); }

void ch_CheckAreas(ChTopology* topology, const std::vector<std::int32_t>& areas, unsigned threads) {
  if (!topology || !topology->tables) return;
  const RingChecksAhead ahead(topology, areas, threads);
  for (const std::int32_t area : areas) checkArea(topology, area, &ahead);
}

int ch_CheckAllEdges(ChTopology* topology, unsigned threads) {
  if (!topology || !topology->tables) return CH_OK;
  EdgeTouches touches(topology->tables->edges.count);
  const SelfTouchesAhead ahead(topology, threads);
  for (std::int32_t edge = topology->tables->edges.count - 1; edge >= 1; --edge) {
    const std::uint16_t flags = topology->tables->edges.records[edge].flags;
    if ((flags & kChElemLive) && (flags & kChEdgeConnected)) checkEdge(topology, edge, &touches, &ahead);
  }
  for (std::int32_t line = topology->tables->lines.count - 1; line >= 1; --line)
    checkLine(topology, line, &touches, &ahead);
  for (std::int32_t area = topology->tables->areas.count - 1; area >= 1; --area) ch_CheckArea(topology, area);
  return CH_OK;
}
