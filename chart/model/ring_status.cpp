#include "chart/model/ring_status.h"

#include "chart/model/change_log.h"
#include "chart/model/detail/edit_support.h"
#include "chart/model/element_tables.h"
#include "chart/model/plane_math.h"

namespace {

constexpr std::uint16_t kRingTestMask = kChElemClosedRing | kChElemSelfCrossing | kChElemDegenerate;  // 0x508

// Check findings in the low byte of an area ring reference.
constexpr std::uint32_t kRingUsable = 0x01;  // the ring element passes the closed-ring test
constexpr std::uint32_t kRingChecked = 0x80;

// Visits the segments of non-zero length of a ring in walking order: the
// vertices of one edge forwards, or the edges of a line in reference order,
// each backwards when its reference has bit 0x10. visit(start, end).
template <class Visit>
void forEachRingSegment(const ChTopology* topology, std::int32_t index, std::uint32_t kind, Visit&& visit) {
  const ChElementTables* t = topology->tables;
  auto walkEdge = [&](std::int32_t edge, bool reversed) {
    if (!chart::model::isLiveElement(topology, kChKindEdge, edge)) return;
    const ChEdgeRecord& record = t->edges.records[edge];
    if (!record.vertices) return;
    const std::int32_t n = record.vertexCount;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
      const _xy_ a = reversed ? record.vertices[n - 1 - i] : record.vertices[i];
      const _xy_ b = reversed ? record.vertices[n - 2 - i] : record.vertices[i + 1];
      if (!(a == b)) visit(a, b);
    }
  };
  if (kind & kChKindEdge) {
    walkEdge(index, false);
    return;
  }
  if (!chart::model::isLiveElement(topology, kChKindLine, index)) return;
  const ChLineRecord& line = t->lines.records[index];
  for (std::int32_t r = 0; r < line.refCount; ++r) walkEdge(chRefIndex(line.refs[r]), line.refs[r] & kChRefReversed);
}

}  // namespace

int ch_RingOrientation(const ChTopology* topology, std::int32_t index, std::uint32_t kind) {
  if (!topology || !topology->tables) return 0;
  // The first walk finds the segment before the first one (the walk wraps round).
  std::int32_t segments = 0;
  _xy_ lastStart{};
  forEachRingSegment(topology, index, kind, [&](_xy_ start, _xy_) {
    ++segments;
    lastStart = start;
  });
  if (segments < 3) return 0;
  int sum = 0;
  _xy_ previousStart = lastStart;
  forEachRingSegment(topology, index, kind, [&](_xy_ start, _xy_ end) {
    sum += ch_CornerTurn(start, end, previousStart);
    previousStart = start;
  });
  return (topology->flags & kChTopoRingConvention) ? sum : -sum;
}

int ch_IsClosedRingFlags(std::uint16_t flags) {
  if (!(flags & kChElemChecked)) return 1;
  return (flags & kRingTestMask) == kChElemClosedRing ? 1 : 0;
}

void ch_UpdateEdgeClosure(ChTopology* topology, std::int32_t edge) {
  if (!chart::model::isLiveElement(topology, kChKindEdge, edge)) return;
  ChEdgeGroup& edges = topology->tables->edges;
  ChEdgeRecord& record = edges.records[edge];
  chart::model::detail::clearProblemPoint(edges.problemPoints, edge);
  // Edges without nodes (begin = end = 0) are rings only when their points
  // close; edges at one node always do.
  const bool closes = record.vertexCount > 0 && record.vertices &&
                      record.vertices[0] == record.vertices[record.vertexCount - 1];
  std::uint16_t flags = record.flags;
  int orientation = 0;
  if (!(flags & kChElemDegenerate) && record.beginNode == record.endNode && closes)
    orientation = ch_RingOrientation(topology, edge, kChKindEdge);
  if (orientation == 0) {
    flags &= static_cast<std::uint16_t>(~kChElemClosedRing);
  } else {
    flags |= kChElemClosedRing;
    if (orientation > 0) flags |= kChElemOrientation;
    else flags &= static_cast<std::uint16_t>(~kChElemOrientation);
  }
  record.flags = static_cast<std::uint16_t>(flags & ~kChElemChecked);
  ch_LogChange(topology, kChKindEdge, edge);
}

void ch_InvalidateLine(ChTopology* topology, std::int32_t line) {
  if (!chart::model::isLiveElement(topology, kChKindLine, line)) return;
  ChLineGroup& lines = topology->tables->lines;
  chart::model::detail::clearProblemPoint(lines.problemPoints, line);
  lines.records[line].flags &= static_cast<std::uint16_t>(~kChElemChecked);
  ch_LogChange(topology, kChKindLine, line);
}

void ch_RefreshAreaRings(ChTopology* topology, std::int32_t area) {
  if (!chart::model::isLiveElement(topology, kChKindArea, area)) return;
  const ChElementTables* t = topology->tables;
  ChAreaRecord& record = topology->tables->areas.records[area];
  record.flags &= static_cast<std::uint8_t>(~kChElemChecked);
  for (std::int32_t r = 0; r < record.refCount; ++r) {
    ChElementRef& ref = record.refs[r];
    const std::int32_t index = chRefIndex(ref);
    bool closed = false;
    if (ref & kChKindEdge) {
      if (chart::model::isLiveElement(topology, kChKindEdge, index))
        closed = ch_IsClosedRingFlags(t->edges.records[index].flags);
    } else if (chart::model::isLiveElement(topology, kChKindLine, index)) {
      closed = ch_IsClosedRingFlags(t->lines.records[index].flags);
    }
    ref = (ref & ~(kRingUsable | kRingChecked)) | (closed ? kRingUsable : 0u);
  }
  ch_LogChange(topology, kChKindArea, area);
}
