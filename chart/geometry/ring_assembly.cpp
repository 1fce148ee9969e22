/*
 * Builds areas from edge references in two ways. ch_AreaFromEdgeChain takes references already in
 * order and cuts them wherever a run returns to its start. ch_AssembleRings first chains the
 * references in place, records the chains in a RingNesting, compares the live pairs and counts
 * depths, after which makeArea turns each even-depth ring and its holes into an area. RingNesting
 * keeps only offsets into the caller's array, so that array must not be reordered between chaining
 * and the last makeArea call.
 */
#include <algorithm>

#include "chart/geometry/edge_chains.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/geometry/ring_contact.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"
#include "chart/model/list_copy.h"

namespace gd = chart::geometry::detail;
namespace md = chart::model::detail;
using chart::model::isLiveElement;

namespace {

// A reversed reference runs the edge backwards, so its first point is the last vertex. Neither
// this nor refLastPoint checks the index or the vertex count; edgeWithVertices has to pass first.
_xy_ refFirstPoint(const ChTopology* topology, ChElementRef ref) {
  const ChEdgeRecord& edge = topology->tables->edges.records[chRefIndex(ref)];
  return (ref & kChRefReversed) ? edge.vertices[edge.vertexCount - 1] : edge.vertices[0];
}

_xy_ refLastPoint(const ChTopology* topology, ChElementRef ref) {
  const ChEdgeRecord& edge = topology->tables->edges.records[chRefIndex(ref)];
  return (ref & kChRefReversed) ? edge.vertices[0] : edge.vertices[edge.vertexCount - 1];
}

bool edgeWithVertices(const ChTopology* topology, ChElementRef ref) {
  const std::int32_t edge = chRefIndex(ref);
  return isLiveElement(topology, kChKindEdge, edge) && topology->tables->edges.records[edge].vertexCount > 0 &&
         topology->tables->edges.records[edge].vertices;
}

}  // namespace

std::int32_t ch_AreaFromEdgeChain(ChTopology* topology, std::int32_t count, const ChElementRef* refs) {
  if (!topology || !topology->tables || !refs || count <= 0) return 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!edgeWithVertices(topology, refs[i])) return 0;
  }
  // Each line uses up at least one reference, so count slots are enough for the rings.
  md::ScratchArray<ChElementRef> rings(topology, count);
  if (!rings.ok()) return 0;
  std::int32_t ringCount = 0, start = 0;
  auto makeLine = [&](std::int32_t first, std::int32_t end, bool closed) {
    std::int32_t line = 0;
    if (ch_CreateLine(topology, &line, end - first, refs + first) != CH_OK) return false;
    // ringCount still holds the number of lines made before this one, so only the first ring gets
    // 1.
    if (closed && ch_SetLineClosed(topology, line, ringCount == 0 ? 1 : 0) != CH_OK) return false;
    rings[ringCount++] = chMakeRef(line, 0);
    return true;
  };
  for (std::int32_t i = 0; i < count; ++i) {
    // Compares coordinates, not nodes. For a four-edge ring followed by a three-edge one, i = 3
    // closes references 0 to 3 and start becomes 4, then i = 6 closes 4 to 6. A single edge that
    // ends where it begins closes at once as a run of one.
    if (!(refLastPoint(topology, refs[i]) == refFirstPoint(topology, refs[start]))) continue;
    if (!makeLine(start, i + 1, true)) return 0;
    start = i + 1;
  }
  if (start < count && !makeLine(start, count, false)) return 0;
  std::int32_t area = 0;
  if (ch_CreateArea(topology, &area, ringCount, rings.data()) != CH_OK) return 0;
  return area;
}

namespace {

// The chains of an assembly: where each stands in the reordered list, its
// extent, whether it is still in play, and the nesting found between them.
class RingNesting {
 public:
  RingNesting(ChTopology* topology, std::int32_t capacity)
      : m_topology(topology),
        m_first(topology, capacity),
        m_length(topology, capacity),
        m_live(topology, capacity),
        m_depth(topology, capacity),
        m_box(topology, capacity) {}
  ~RingNesting() {
    // The object owns the relation block, which is why copying is deleted: two copies would free
    // it twice.
    if (m_relation) ch_TempFree(m_topology, m_relation);
  }
  RingNesting(const RingNesting&) = delete;
  RingNesting& operator=(const RingNesting&) = delete;

  bool ok() const { return m_first.ok() && m_length.ok() && m_live.ok() && m_depth.ok() && m_box.ok(); }

  // Has no bounds check, so the capacity given to the constructor must cover every chain added. A
  // chain starts live and the caller drops it if it is unusable.
  void add(const ChElementRef* refs, std::int32_t first, std::int32_t length) {
    m_first[m_count] = first;
    m_length[m_count] = length;
    ch_RefsExtent(m_topology, length, refs + first, &m_box[m_count]);
    m_live[m_count] = 1;
    ++m_count;
  }

  // The triangular relation block for the chains added: one byte per pair
  // and per chain, all "apart". False when it cannot be had.
  bool prepareRelations() {
    // Computed in 64 bits because the size grows with the square of the count: 3 chains need 7
    // bytes, while 100000 would need about 5 billion and are refused.
    const std::int64_t bytes = static_cast<std::int64_t>(m_count) * (m_count + 1) / 2 + 1;
    if (bytes > INT32_MAX) return false;
    m_relation = static_cast<std::int8_t*>(ch_TempAlloc(m_topology, static_cast<std::size_t>(bytes)));
    if (!m_relation) return false;
    std::fill(m_relation, m_relation + bytes, std::int8_t{0});
    return true;
  }

  std::int32_t count() const { return m_count; }
  bool live(std::int32_t r) const { return m_live[r] != 0; }
  // Only clears the flag; the slot stays, so the indices and relation cells of the other chains
  // remain valid.
  void drop(std::int32_t r) { m_live[r] = 0; }
  std::int32_t first(std::int32_t r) const { return m_first[r]; }
  std::int32_t length(std::int32_t r) const { return m_length[r]; }
  const ChExtent& box(std::int32_t r) const { return m_box[r]; }
  std::int32_t depth(std::int32_t r) const { return m_depth[r]; }

  // The parity position of ring m against ring k (k < m): 1 m inside k.
  void relate(std::int32_t k, std::int32_t m, int position) { m_relation[cell(k, m)] = static_cast<std::int8_t>(position); }

  // p lies inside q.
  bool inside(std::int32_t p, std::int32_t q) const {
    if (p == q) return false;
    // Each pair is stored once, as the position of the higher index against the lower, so asking
    // the other way round looks for -1. Pairs never related hold 0 and count as apart. Needs
    // prepareRelations to have succeeded.
    return p > q ? m_relation[cell(q, p)] == 1 : m_relation[cell(p, q)] == -1;
  }

  // Depth is the number of live rings around a ring: an outer ring gets 0, its hole 1, an island
  // in that hole 2. Dropped rings neither count nor are counted for.
  void computeDepths() {
    for (std::int32_t p = 0; p < m_count; ++p) {
      m_depth[p] = 0;
      for (std::int32_t q = 0; live(p) && q < m_count; ++q) {
        if (live(q) && inside(p, q)) ++m_depth[p];
      }
    }
  }

 private:
  // Row m starts at m(m+1)/2, so the pair k = 1, m = 3 is at 6 + 1 = 7. Callers must pass the
  // smaller index first.
  static std::int64_t cell(std::int32_t k, std::int32_t m) { return static_cast<std::int64_t>(m) * (m + 1) / 2 + k; }

  ChTopology* m_topology;
  md::ScratchArray<std::int32_t> m_first, m_length;
  md::ScratchArray<std::int8_t> m_live;
  md::ScratchArray<std::int32_t> m_depth;
  md::ScratchArray<ChExtent> m_box;
  std::int8_t* m_relation = nullptr;
  std::int32_t m_count = 0;
};

// With two vertices and the same node at both ends the edge encloses nothing. A loop with more
// vertices can be a ring and is not picked.
bool degenerateLoopEdge(const ChTopology* topology, ChElementRef ref) {
  const std::int32_t edge = chRefIndex(ref);
  if (!isLiveElement(topology, kChKindEdge, edge)) return false;
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  return record.vertexCount == 2 && record.beginNode == record.endNode;
}

// Moves the references the test picks to the end, keeping the order of
// both groups; returns how many stay in front.
template <class Pick>
std::int32_t moveToEnd(ChElementRef* refs, std::int32_t count, Pick&& pick) {
  // stable_partition puts the elements that satisfy its test in front, hence the negated pick.
  return static_cast<std::int32_t>(
      std::stable_partition(refs, refs + count, [&](ChElementRef ref) { return !pick(ref); }) - refs);
}

bool onePointExtent(const ChExtent& box) { return box.xmin == box.xmax && box.ymin == box.ymax; }

// One ring of a new area: an edge ring, or a new line marked closed by its turning.
int makeRing(ChTopology* topology, const ChElementRef* refs, std::int32_t length, bool edgeRings, ChElementRef* ring) {
  // In edge mode a one-edge ring is referenced directly and no line is created; longer chains
  // become lines in either mode.
  if (edgeRings && length == 1) {
    const std::int32_t edge = chRefIndex(refs[0]);
    const int orientation = ch_RingOrientation(topology, edge, kChKindEdge);
    if (orientation != 0) {
      const int closed = ch_SetEdgeClosed(topology, edge, orientation > 0 ? 1 : 0);
      if (closed != CH_OK) return closed;
    }
    *ring = chMakeRef(edge, kChKindEdge);
    return CH_OK;
  }
  std::int32_t line = 0;
  const int created = ch_CreateLine(topology, &line, length, refs);
  if (created != CH_OK) return created;
  // The turning is read from the stored line, so the line has to exist first. An orientation of 0
  // leaves the closed mark unset, yet the ring is still returned.
  const int orientation = ch_RingOrientation(topology, line, kChKindLine);
  if (orientation != 0) {
    const int closed = ch_SetLineClosed(topology, line, orientation > 0 ? 1 : 0);
    if (closed != CH_OK) return closed;
  }
  *ring = chMakeRef(line, 0);
  return CH_OK;
}

// The area of an outer ring with its holes; its index goes to *area.
int makeArea(ChTopology* topology, const ChElementRef* refs, const RingNesting& nesting, std::int32_t outer,
             std::int32_t* area) {
  md::ScratchArray<std::int32_t> members(topology, nesting.count());
  md::ScratchArray<ChElementRef> rings(topology, nesting.count());
  if (!members.ok() || !rings.ok()) return CH_NO_MEMORY;
  std::int32_t n = 0;
  // The outer ring takes slot 0, so it leads the list given to ch_CreateArea and the search
  // through taken holes starts at 1.
  members[n++] = outer;
  for (std::int32_t h = 0; h < nesting.count(); ++h) {
    // Only rings exactly one level deeper are holes of this area. An island at depth 2 inside a
    // depth 0 ring is skipped here and gets its own area from ch_AssembleRings.
    if (!nesting.live(h) || nesting.depth(h) != nesting.depth(outer) + 1 || !nesting.inside(h, outer)) continue;
    bool inTakenHole = false;
    for (std::int32_t i = 1; i < n && !inTakenHole; ++i) inTakenHole = nesting.inside(h, members[i]);
    if (!inTakenHole) members[n++] = h;
  }
  const bool edgeRings = ch_GetRingBuildMode() != 0;
  if (!edgeRings) {
    // Without edge mode every member becomes a new line, so room for all n is requested before the
    // first is made.
    const int reserved = ch_ReserveLines(topology, n);
    if (reserved != CH_OK) return reserved;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t r = members[i];
    const int made = makeRing(topology, refs + nesting.first(r), nesting.length(r), edgeRings, &rings[i]);
    if (made != CH_OK) return made;
  }
  return ch_CreateArea(topology, area, n, rings.data());
}

}  // namespace

std::int32_t ch_AssembleRings(ChTopology* topology, std::int32_t* areas, std::int32_t count, ChElementRef* refs) {
  if (!topology || !topology->tables || !areas || !refs || count <= 0) return 0;
  const std::int32_t usable = moveToEnd(refs, count, [&](ChElementRef ref) { return degenerateLoopEdge(topology, ref); });
  if (usable == 0) return 0;
  RingNesting nesting(topology, usable);
  if (!nesting.ok()) return 0;
  gd::forEachChain(topology, usable, refs, [&](std::int32_t first, std::int32_t length) {
    nesting.add(refs, first, length);
    const std::int32_t r = nesting.count() - 1;
    // A one-edge chain can close on itself and still cover a single point, so its extent is
    // checked as well. Dropped chains keep their slot.
    if (ch_ChainNotClosed(topology, length, refs + first) || (length == 1 && onePointExtent(nesting.box(r))))
      nesting.drop(r);
  });
  bool anyRing = false;
  for (std::int32_t r = 0; r < nesting.count(); ++r) anyRing = anyRing || nesting.live(r);
  if (!anyRing) {
    areas[0] = CH_EMPTY_LIST;
    return 0;
  }
  // Done after chaining because the block is sized by the chains found, which can be far fewer
  // than the references.
  if (!nesting.prepareRelations()) return 0;
  for (std::int32_t k = 0; k < nesting.count(); ++k) {
    for (std::int32_t m = k + 1; m < nesting.count() && nesting.live(k); ++m) {
      if (!nesting.live(m)) continue;
      const ChElementRef* ringK = refs + nesting.first(k);
      const ChElementRef* ringM = refs + nesting.first(m);
      // Rings with separate extents cannot contain each other; their cell keeps its initial 0 and
      // the costlier tests are skipped.
      if (!ch_RefsExtentsOverlap(topology, nesting.length(k), ringK, nesting.length(m), ringM)) continue;
      if (ch_RingsCross(topology, nesting.length(k), ringK, nesting.length(m), ringM, &nesting.box(m)) == 1) {
        // The later ring of a crossing pair loses, so chain order decides which survives. Once
        // dropped, m is skipped in all later comparisons.
        nesting.drop(m);
        continue;
      }
      nesting.relate(k, m, ch_RingRingPositionParity(topology, nesting.length(k), ringK, nesting.length(m), ringM));
    }
  }
  // Has to follow the last drop, since a ring dropped afterwards would still be counted in the
  // depths of those inside it.
  nesting.computeDepths();
  std::int32_t made = 0;
  for (std::int32_t r = 0; r < nesting.count(); ++r) {
    // Odd depths are holes and are collected by makeArea. Four rings nested in one another have
    // depths 0, 1, 2, 3 and give two areas, made of the first pair and the second pair.
    if (!nesting.live(r) || nesting.depth(r) % 2 != 0) continue;
    const int result = makeArea(topology, refs, nesting, r, &areas[made]);
    if (result != CH_OK) {
      // The slot exists because each finished area used up at least one ring of its own, so made
      // is still below count. Areas finished earlier stay listed in front of the code although 0
      // is returned.
      areas[made] = result;
      return 0;
    }
    ++made;
  }
  return made;
}
