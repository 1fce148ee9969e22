#include "chart/model/ring_status.h"

#include "chart/model/change_log.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_tables.h"
#include "chart/model/plane_math.h"
#include "chart/model/ring_cursor.h"

namespace {

constexpr std::uint16_t kRingTestMask = kChElemClosedRing | kChElemSelfCrossing | kChElemDegenerate;  // 0x508

}  // namespace

int ch_RingOrientation(const ChTopology* topology, std::int32_t index, std::uint32_t kind) {
  ChRingCursor cursor;
  if (ch_RingCursorInitRing(&cursor, index, topology, kind) != 0) return 0;
  if (chart::model::ringSegmentCount(cursor) < 3) return 0;
  // The walk wraps round: the first vertex turns between the last segment and the first.
  ChRingCursor last = cursor;
  ch_RingCursorPrev(&last);
  _xy_ previousStart = *last.start;
  int sum = 0;
  do {
    sum += ch_CornerTurn(*cursor.start, *cursor.end, previousStart);
    previousStart = *cursor.start;
  } while (ch_RingCursorNext(&cursor) == 0);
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
    ref = (ref & ~(kChRingValid | kChRingChecked)) | (closed ? kChRingValid : 0u);
  }
  ch_LogChange(topology, kChKindArea, area);
}
