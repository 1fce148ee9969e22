#include "chart/model/ring_cursor.h"

#include "chart/model/detail/element_rows.h"

namespace {

// The walk positions itself on edge after edge; a ring of only zero-length
// segments would never stop, so a walk gives up after passing the ring's end
// twice.
constexpr int kGiveUpWraps = 2;

ChElementRef cursorRef(const ChRingCursor& c, std::int32_t pos) { return c.refs ? c.refs[pos] : c.inlineRef; }

void placeSegmentPoints(ChRingCursor& c) {
  if (!c.edge || c.segment < 0 || c.segment >= c.segmentCount) {
    c.start = c.end = nullptr;
    return;
  }
  const _xy_* v = c.edge->vertices;
  if (c.step > 0) {
    c.start = v + c.segment;
    c.end = v + c.segment + 1;
  } else {
    const std::int32_t last = c.edge->vertexCount - 1;
    c.start = v + (last - c.segment);
    c.end = v + (last - c.segment - 1);
  }
}

// Takes the edge of reference pos; a backward walk enters it at its last segment.
void selectCursorRef(ChRingCursor& c, std::int32_t pos, bool backward) {
  const ChElementRef ref = cursorRef(c, pos);
  const std::int32_t index = chRefIndex(ref);
  c.refPos = pos;
  c.step = (ref & kChRefReversed) ? -1 : 1;
  c.edge = nullptr;
  c.segmentCount = 0;
  if (c.tables && index > 0 && index < c.tables->edges.count) {
    const ChEdgeRecord& record = c.tables->edges.records[index];
    if ((record.flags & kChElemLive) && record.vertices && record.vertexCount > 1) {
      c.edge = &record;
      c.segmentCount = record.vertexCount - 1;
    }
  }
  c.segment = backward ? c.segmentCount - 1 : 0;
  placeSegmentPoints(c);
}

bool onUsableSegment(const ChRingCursor& c) { return c.start && !(*c.start == *c.end); }

void resetCursor(ChRingCursor& c, const ChTopology* topology) {
  c = ChRingCursor{};
  c.tables = topology ? topology->tables : nullptr;
}

// Positions an initialised cursor on its first usable segment: 1 when there is none.
int enterFirstSegment(ChRingCursor& c) {
  if (c.refCount <= 0 || !c.tables) return 1;
  selectCursorRef(c, 0, false);
  if (onUsableSegment(c)) return 0;
  if (ch_RingCursorNext(&c) == 0) return 0;
  selectCursorRef(c, 0, false);
  return 1;
}

}  // namespace

int ch_RingCursorInit(ChRingCursor* cursor, const ChTopology* topology, std::int32_t count,
                      const ChElementRef* refs) {
  resetCursor(*cursor, topology);
  cursor->refs = refs;
  cursor->refCount = refs ? count : 0;
  return enterFirstSegment(*cursor);
}

int ch_RingCursorInitRing(ChRingCursor* cursor, std::int32_t index, const ChTopology* topology, std::uint32_t kind) {
  if (kind & kChKindEdge) {
    resetCursor(*cursor, topology);
    cursor->inlineRef = chMakeRef(index, kChKindEdge);
    cursor->refCount = 1;
    return enterFirstSegment(*cursor);
  }
  const ChElementTables* t = topology ? topology->tables : nullptr;
  if (!t || index < 1 || index >= t->lines.count || !(t->lines.records[index].flags & kChElemLive)) {
    resetCursor(*cursor, topology);
    return 1;
  }
  const ChLineRecord& line = t->lines.records[index];
  return ch_RingCursorInit(cursor, topology, line.refCount, line.refs);
}

int ch_RingCursorNext(ChRingCursor* cursor) {
  ChRingCursor& c = *cursor;
  if (c.refCount <= 0) return 1;
  int wraps = 0;
  do {
    ++c.segment;
    while (c.segment >= c.segmentCount) {
      std::int32_t pos = c.refPos + 1;
      if (pos >= c.refCount) {
        pos = 0;
        if (++wraps >= kGiveUpWraps) return wraps;
      }
      selectCursorRef(c, pos, false);
    }
    placeSegmentPoints(c);
  } while (!onUsableSegment(c));
  return wraps;
}

int ch_RingCursorPrev(ChRingCursor* cursor) {
  ChRingCursor& c = *cursor;
  if (c.refCount <= 0) return 1;
  int wraps = 0;
  do {
    --c.segment;
    while (c.segment < 0) {
      std::int32_t pos = c.refPos - 1;
      if (pos < 0) {
        pos = c.refCount - 1;
        if (++wraps >= kGiveUpWraps) return wraps;
      }
      selectCursorRef(c, pos, true);
    }
    placeSegmentPoints(c);
  } while (!onUsableSegment(c));
  return wraps;
}

int ch_EdgeCursorInit(const ChTopology* topology, std::int32_t edge, ChRingCursor* cursor) {
  return ch_RingCursorInitRing(cursor, edge, topology, kChKindEdge);
}

int ch_EdgeCursorNext(ChRingCursor* cursor) {
  for (std::int32_t segment = cursor->segment + 1; segment < cursor->segmentCount; ++segment) {
    ChRingCursor probe = *cursor;
    probe.segment = segment;
    placeSegmentPoints(probe);
    if (onUsableSegment(probe)) {
      *cursor = probe;
      return 0;
    }
  }
  return 1;
}

namespace chart::model {

void skipToEdgeEnd(ChRingCursor* cursor) {
  if (cursor->segmentCount <= 0) return;
  cursor->segment = cursor->segmentCount - 1;
  placeSegmentPoints(*cursor);
}

std::int32_t ringSegmentCount(ChRingCursor cursor) {
  std::int32_t count = 1;
  while (ch_RingCursorNext(&cursor) == 0) ++count;
  return count;
}

}  // namespace chart::model
