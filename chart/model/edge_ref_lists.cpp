/*
 * Turns the rings of an area into flat lists of oriented edge references, and reverses, compares
 * and sorts such lists. A ring reference names either a single edge or a line that holds its own
 * references; expandRing handles both, and ch_GetRingEdgeRefs and ch_GetEdgeRefs are built on it.
 * ch_GetEdgeRefs sizes its list with the counting functions before expanding, so counting and
 * expanding must agree on what each ring yields. The topology is only read, and nothing is kept
 * between calls.
 */
#include "chart/model/edge_ref_lists.h"

#include <algorithm>
#include <cstring>

#include "chart/model/element_tables.h"
#include "support/tool/tool_heap.h"

using chart::model::isLiveElement;

namespace {

// Keeps the index in the upper 24 bits and the direction bit, so kind bits and the inner-ring mark
// drop out: 0x510 and 0x590 compare equal.
constexpr std::uint32_t kIndexAndDirection = 0xFFFFFF00u | kChRefReversed;

// A ring element runs the wrong way round when it is a closed ring whose
// orientation does not match its place: positive for the outer ring,
// negative for inner rings.
bool runsAgainstPlace(std::uint16_t flags, bool outer) {
  // An open element has no orientation to match, so it keeps its stored direction.
  if (!(flags & kChElemClosedRing)) return false;
  return ((flags & kChElemOrientation) != 0) != outer;
}

// Writes the oriented references of one ring; returns their number.
std::int32_t expandRing(const ChTopology* topology, ChElementRef ringRef, bool outer, ChElementRef* out) {
  const ChElementTables* t = topology->tables;
  const std::int32_t index = chRefIndex(ringRef);
  if (ringRef & kChKindEdge) {
    // A dead edge still yields its reference, with only the reference's own bit deciding, because
    // ringRefCount counts an edge ring as 1 without a liveness check.
    const bool reversed = (ringRef & kChRefReversed) ||
                          (isLiveElement(topology, kChKindEdge, index) &&
                           runsAgainstPlace(t->edges.records[index].flags, outer));
    out[0] = reversed ? (ringRef | kChRefReversed) : ringRef;
    return 1;
  }
  if (!isLiveElement(topology, kChKindLine, index)) return 0;
  const ChLineRecord& line = t->lines.records[index];
  if (line.refCount <= 0) return 0;
  // The reversal below works on this copy, so the line's stored references stay as they are.
  std::memcpy(out, line.refs, static_cast<std::size_t>(line.refCount) * sizeof(ChElementRef));
  if (runsAgainstPlace(line.flags, outer)) ch_ReverseEdgeRefs(line.refCount, out);
  return line.refCount;
}

std::int32_t ringRefCount(const ChTopology* topology, ChElementRef ringRef) {
  if (ringRef & kChKindEdge) return 1;
  const std::int32_t index = chRefIndex(ringRef);
  return isLiveElement(topology, kChKindLine, index) ? topology->tables->lines.records[index].refCount : 0;
}

}  // namespace

int CompareInt32(const void* a, const void* b) {
  std::int32_t x = 0, y = 0;
  // Copying the bytes out means neither pointer has to be aligned for a 32-bit read.
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  // Widening first avoids signed overflow: INT32_MIN against 1 gives -2147483649, which is clamped
  // to INT32_MIN and stays negative.
  const std::int64_t difference = static_cast<std::int64_t>(x) - y;
  return static_cast<int>(std::clamp<std::int64_t>(difference, INT32_MIN, INT32_MAX));
}

int ch_ReverseEdgeRefs(std::int32_t count, ChElementRef* refs) {
  if (!refs || count <= 0) return 0;
  // Walking a path backwards needs both steps, the last edge first and each edge from its other
  // end: 5 forward, 7 reversed becomes 7 forward, 5 reversed. A second call restores the list.
  std::reverse(refs, refs + count);
  for (std::int32_t i = 0; i < count; ++i) refs[i] ^= kChRefReversed;
  return 0;
}

std::int32_t ch_CountEdgeRefs(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  const std::uint32_t table = chart::model::tableKind(kind);
  if (table == 0 || !isLiveElement(topology, table, index)) return 0;
  const ChElementTables* t = topology->tables;
  switch (table) {
    case kChKindEdge: return 1;
    case kChKindLine: return t->lines.records[index].refCount;
    case kChKindArea: {
      const ChAreaRecord& area = t->areas.records[index];
      // Summed in 64 bits and capped, so a huge total cannot wrap to a negative count.
      std::int64_t total = 0;
      for (std::int32_t r = 0; r < area.refCount; ++r) total += ringRefCount(topology, area.refs[r]);
      return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
    }
    default: return 0;
  }
}

std::int32_t ch_GetRingEdgeRefs(const ChTopology* topology, ChElementRef* refs, std::int32_t area, std::int32_t ring) {
  if (!refs || !isLiveElement(topology, kChKindArea, area)) return 0;
  const ChAreaRecord& record = topology->tables->areas.records[area];
  if (ring < 0 || ring >= record.refCount) return 0;
  // Position 0 is the outer ring; each later position is an inner one.
  return expandRing(topology, record.refs[ring], ring == 0, refs);
}

ChElementRef* ch_GetEdgeRefs(const ChTopology* topology, std::int32_t area, std::int32_t ring, ChElementRef* buffer,
                             std::int32_t* count) {
  // Cleared before the checks, so every null return leaves a count of 0.
  if (count) *count = 0;
  if (!isLiveElement(topology, kChKindArea, area)) return nullptr;
  const ChAreaRecord& record = topology->tables->areas.records[area];
  if (ring >= record.refCount || ring < -1) return nullptr;
  const std::int32_t first = ring < 0 ? 0 : ring;
  const std::int32_t last = ring < 0 ? record.refCount - 1 : ring;
  // For all rings of an area without any, this is 0 and the call ends here, before the empty range
  // from 0 to -1 matters.
  const std::int32_t room = ring < 0 ? ch_CountEdgeRefs(topology, kChKindArea, area)
                                     : ringRefCount(topology, record.refs[ring]);
  if (room <= 0) return nullptr;
  ChElementRef* out = buffer;
  // A caller's buffer is used as it is, without a size check, so it must already have room for
  // this many references.
  if (!out) {
    out = static_cast<ChElementRef*>(
        Tool_HeapCalloc(Tool_ProcessHeap(), static_cast<std::size_t>(room), sizeof(ChElementRef)));
    if (!out) return nullptr;
  }
  std::int32_t written = 0;
  for (std::int32_t r = first; r <= last; ++r) {
    // Rings are packed one after another; a ring whose line is dead adds nothing and leaves no
    // gap.
    const std::int32_t n = expandRing(topology, record.refs[r], r == 0, out + written);
    for (std::int32_t i = written; i < written + n; ++i) {
      // Set or cleared explicitly, because references copied from a line may already carry the
      // bit.
      if (r > 0) out[i] |= kChRefInnerRing;
      else out[i] &= ~kChRefInnerRing;
    }
    written += n;
  }
  if (count) *count = written;
  return out;
}

int ch_CompareIntLists(std::int32_t count1, const ChElementRef* list1, std::int32_t count2, const ChElementRef* list2) {
  if (count1 != count2) return 0;
  if (count1 <= 0) return 1;
  // The forward test comes first, so a list that equals its own backward walk, such as 5 forward,
  // 5 reversed, gives 1 and not -1.
  bool same = true;
  for (std::int32_t i = 0; i < count1 && same; ++i)
    same = (list1[i] & kIndexAndDirection) == (list2[i] & kIndexAndDirection);
  if (same) return 1;
  for (std::int32_t i = 0; i < count1; ++i) {
    // Entry i of the first list is matched with the mirrored entry of the second, its direction
    // flipped: with three entries, 0 meets 2.
    const ChElementRef backwards = list2[count1 - 1 - i] ^ kChRefReversed;
    if ((list1[i] & kIndexAndDirection) != (backwards & kIndexAndDirection)) return 0;
  }
  return -1;
}

int ch_SameRefSet(std::int32_t count, const ChElementRef* list1, const ChElementRef* list2) {
  // Works in one pass without sorting or allocating. Order, direction and kind bits play no part,
  // since only indices enter the sums; a count of 0 gives 0.
  std::uint64_t sum1 = 0, sum2 = 0, squares1 = 0, squares2 = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint64_t a = static_cast<std::uint64_t>(chRefIndex(list1[i]));
    const std::uint64_t b = static_cast<std::uint64_t>(chRefIndex(list2[i]));
    sum1 += a;
    sum2 += b;
    squares1 += a * a;
    squares2 += b * b;
  }
  return sum1 == sum2 && squares1 == squares2 ? 0 : 1;
}

std::int32_t ch_SortUnique(std::int32_t count, std::int32_t* values) {
  if (!values || count <= 0) return 0;
  std::sort(values, values + count, [](std::int32_t a, std::int32_t b) { return CompareInt32(&a, &b) < 0; });
  // std::unique drops only neighbouring repeats, which is why the sort must come first: 7, 3, 7, 3
  // becomes 3, 7 and returns 2. Entries past the returned count hold leftover values.
  return static_cast<std::int32_t>(std::unique(values, values + count) - values);
}
