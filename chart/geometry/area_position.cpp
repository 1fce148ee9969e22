/*
 * Compares two areas through the edges of their rings. Two edges count as one when they have one
 * index or, failing that, one shape; the list helpers build on that test, and ch_FindSharedRing
 * uses them to find a hole of one area that the other's outer ring matches. The position it
 * returns is what ch_MergeAreaIntoHole takes to leave that hole out of the new area.
 * ch_AreaAreaPosition goes from cheap to costly: extents, ring crossings, then edge lists. Its
 * shared-edge and hole tests compare indices alone, so edges of equal shape but different index do
 * not match there.
 */
#include <algorithm>

#include "chart/geometry/area_overlay.h"
#include "chart/geometry/overlay_support.h"
#include "chart/geometry/ring_contact.h"
#include "chart/geometry/ring_view.h"
#include "chart/geometry/rings.h"
#include "chart/model/edge_compare.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"

namespace gd = chart::geometry::detail;
namespace md = chart::model::detail;
using chart::model::isLiveElement;

// Equal indices answer at once, live or not. Different indices need both elements live before
// their records are read and compared by shape.
bool chart::geometry::detail::sameEdge(const ChTopology* topology, ChElementRef a, ChElementRef b) {
  const std::int32_t ia = chRefIndex(a), ib = chRefIndex(b);
  if (ia == ib) return true;
  if (!isLiveElement(topology, kChKindEdge, ia) || !isLiveElement(topology, kChKindEdge, ib)) return false;
  const ChEdgeRecord* edges = topology->tables->edges.records;
  return CompareEdges(&edges[ia], &edges[ib]) != 0;
}

namespace {

using chart::geometry::detail::sameEdge;

// A ring reference names either a single edge that closes on itself, which counts as 1, or a line
// whose edge references are counted.
std::int32_t ringEdgeCount(const ChTopology* topology, ChElementRef ring) {
  if (ring & kChKindEdge) return 1;
  return ch_CountEdgeRefs(topology, kChKindLine, chRefIndex(ring));
}

}  // namespace

// The list needs room for one more entry, since its capacity is not checked here. Direction is not
// compared: an edge already listed the other way round is refused, and the listed reference keeps
// its own direction.
int ch_AddUniqueEdgeRef(const ChTopology* topology, ChElementRef* list, std::int32_t* count, ChElementRef ref) {
  // Edges of one shape have one vertex count and one box: an edge of the
  // list is compared in full only when both match the new one's. The cut
  // puts every edge of every area it crosses through here, each against all
  // the distinct edges taken before it.
  const std::int32_t index = chRefIndex(ref);
  // A null pointer here marks a new edge that is not live; the loop then compares indices only.
  const ChEdgeRecord* edges = isLiveElement(topology, kChKindEdge, index) ? topology->tables->edges.records : nullptr;
  const std::int32_t edgeCount = edges ? topology->tables->edges.count : 0;
  for (std::int32_t i = 0; i < *count; ++i) {
    const std::int32_t other = chRefIndex(list[i]);
    if (other == index) return 0;
    // A listed index outside the table has no record to read, so it can match by index alone.
    if (!edges || other < 1 || other >= edgeCount) continue;
    if (gd::mayHaveOneShape(edges[other], edges[index]) && sameEdge(topology, list[i], ref)) return 0;
  }
  list[(*count)++] = ref;
  return 1;
}

// Each entry of list1 takes the first free equal entry of list2. As both lists have count entries,
// finding a partner for all of list1 uses up list2, so no second pass the other way is needed.
// Lists {5, 5} and {5, 7} differ when 7 has another shape: the second 5 finds its only match
// already paired. Empty lists are equal; failed scratch memory reads as different.
int ch_SameEdgeSets(const ChTopology* topology, std::int32_t count, const ChElementRef* list1,
                    const ChElementRef* list2) {
  if (count <= 0) return 0;
  md::ScratchArray<std::uint8_t> paired(const_cast<ChTopology*>(topology), count);
  if (!paired.ok()) return 1;
  std::fill(paired.data(), paired.data() + count, std::uint8_t{0});
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t match = -1;
    for (std::int32_t j = 0; j < count && match < 0; ++j) {
      if (!paired[j] && sameEdge(topology, list1[i], list2[j])) match = j;
    }
    if (match < 0) return 1;
    paired[match] = 1;
  }
  return 0;
}

// Position 0 is the outer ring and never a hole, which leaves 0 free to mean that nothing was
// found. An area with fewer than two rings has no hole to search.
std::int32_t ch_FindSharedRing(std::int32_t a, ChTopology* topology, std::int32_t b) {
  const gd::AreaRings ringsA = gd::areaRings(topology, a);
  const gd::AreaRings ringsB = gd::areaRings(topology, b);
  if (ringsA.count < 2 || ringsB.count < 1) return 0;
  const std::int32_t n = ringEdgeCount(topology, ringsB.refs[0]);
  md::ScratchArray<ChElementRef> outerB(topology, n), inner(topology, n);
  if (!outerB.ok() || !inner.ok() || ch_GetRingEdgeRefs(topology, outerB.data(), b, 0) != n) return 0;
  for (std::int32_t p = 1; p < ringsA.count; ++p) {
    // Both buffers hold n references, so a ring's edge count is checked before its edges are
    // fetched. It also spares the pairwise comparison for rings that cannot match.
    if (ringEdgeCount(topology, ringsA.refs[p]) != n) continue;
    if (ch_GetRingEdgeRefs(topology, inner.data(), a, p) == n && ch_SameEdgeSets(topology, n, inner.data(), outerB.data()) == 0)
      return p;
  }
  return 0;
}

// Ring 0 is the outer ring, so A's rings go first and holePosition must be 1 or more to keep A's
// outline. With three rings in A, hole 1 and two rings in B, the new area gets A's rings 0 and 2,
// then B's ring 1. A failed creation sets *out to 0, while the two early returns leave it as it
// was.
int ch_MergeAreaIntoHole(ChTopology* topology, std::int32_t a, std::int32_t b, std::int32_t holePosition,
                         std::int32_t* out) {
  const gd::AreaRings ringsA = gd::areaRings(topology, a);
  const gd::AreaRings ringsB = gd::areaRings(topology, b);
  if (ringsA.count <= 0 || ringsB.count <= 0) return CH_BAD_INDEX;
  md::ScratchArray<ChElementRef> rings(topology, ringsA.count + ringsB.count);
  if (!rings.ok()) return CH_NO_MEMORY;
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < ringsA.count; ++i) {
    if (i != holePosition) rings[n++] = ringsA.refs[i];
  }
  for (std::int32_t i = 1; i < ringsB.count; ++i) rings[n++] = ringsB.refs[i];
  std::int32_t area = 0;
  const int created = ch_CreateArea(topology, &area, n, rings.data());
  if (out) *out = created == CH_OK ? area : 0;
  return created;
}

namespace {

// What the edges of one area tell about the other: one inside, one outside.
struct EdgeFindings {
  bool inside = false;
  bool outside = false;
};

// Position 1 is inside and 0 outside; other values, such as an edge on the boundary, set neither
// flag. The walk ends once both are set, because no further edge can change the answer.
EdgeFindings locateEdges(const ChTopology* topology, const gd::AreaEdges& edges, std::int32_t other) {
  EdgeFindings found;
  for (std::int32_t i = 0; i < edges.size() && !(found.inside && found.outside); ++i) {
    const int position = ch_EdgeAreaPosition(topology, other, chRefIndex(edges[i]));
    found.inside = found.inside || position == 1;
    found.outside = found.outside || position == 0;
  }
  return found;
}

bool anyRingsCross(const ChTopology* topology, std::int32_t a, std::int32_t b) {
  const gd::AreaRings ringsA = gd::areaRings(topology, a);
  const gd::AreaRings ringsB = gd::areaRings(topology, b);
  ChExtent outerB{};
  // B's holes lie within its outer ring, so a ring of A clear of that one extent can cross none of
  // B's rings and skips the whole inner loop.
  if (!gd::outerRingBox(topology, b, &outerB)) return false;
  for (std::int32_t i = 0; i < ringsA.count; ++i) {
    gd::RingView view;
    gd::viewRing(topology, ringsA.refs[i], view);
    if (!view.live || !gd::extentsOverlap(view.box, outerB)) continue;
    for (std::int32_t j = 0; j < ringsB.count; ++j) {
      if (ch_RingPairCross(topology, ringsA.refs[i], ringsB.refs[j]) == 1) return true;
    }
  }
  return false;
}

// Sorted element indices of a list of references.
void sortedIndices(const gd::AreaEdges& edges, std::int32_t first, std::int32_t count, std::int32_t* out) {
  // Taking the bare index drops the direction flag, and sorting drops the starting point, so two
  // rings with the same edges give the same array however they are walked.
  for (std::int32_t i = 0; i < count; ++i) out[i] = chRefIndex(edges[first + i]);
  std::sort(out, out + count);
}

bool shareAnEdge(ChTopology* topology, const gd::AreaEdges& a, const gd::AreaEdges& b) {
  md::ScratchArray<std::int32_t> sortedA(topology, a.size()), sortedB(topology, b.size());
  if (!sortedA.ok() || !sortedB.ok()) return false;
  sortedIndices(a, 0, a.size(), sortedA.data());
  sortedIndices(b, 0, b.size(), sortedB.data());
  for (std::int32_t i = 0; i < a.size(); ++i) {
    if (std::binary_search(sortedB.data(), sortedB.data() + b.size(), sortedA[i])) return true;
  }
  return false;
}

// The outer ring of `outerOf` has the same edges as an inner ring of `holesOf`.
bool outerFillsAHole(ChTopology* topology, const gd::AreaEdges& outerOf, const gd::AreaEdges& holesOf) {
  std::int32_t outerCount = 0;
  while (outerCount < outerOf.size() && outerOf.ringOf(outerCount) == 0) ++outerCount;
  md::ScratchArray<std::int32_t> outer(topology, outerCount), ring(topology, holesOf.size());
  if (!outer.ok() || !ring.ok()) return false;
  sortedIndices(outerOf, 0, outerCount, outer.data());
  // Relies on the edges being listed ring by ring, outer ring first. With ring numbers 0 0 0 1 1 1
  // 1, the second run spans 3 to 7 and is compared only if the other outer ring has four edges
  // too.
  for (std::int32_t first = 0; first < holesOf.size();) {
    std::int32_t end = first;
    while (end < holesOf.size() && holesOf.ringOf(end) == holesOf.ringOf(first)) ++end;
    if (holesOf.ringOf(first) > 0 && end - first == outerCount) {
      sortedIndices(holesOf, first, outerCount, ring.data());
      if (std::equal(outer.data(), outer.data() + outerCount, ring.data())) return true;
    }
    first = end;
  }
  return false;
}

}  // namespace

std::uint32_t ch_AreaAreaPosition(ChTopology* topology, std::int32_t a, std::int32_t b, std::uint32_t mask) {
  ChExtent boxA{}, boxB{};
  if (!gd::outerRingBox(topology, a, &boxA) || !gd::outerRingBox(topology, b, &boxB) ||
      !gd::extentsOverlap(boxA, boxB))
    return 0;
  std::uint32_t bits = 0;
  std::uint32_t wanted = mask;
  const bool crossing = anyRingsCross(topology, a, b);
  if (crossing) {
    bits |= kChAreasCross;
    // After a crossing, edge location and the hole tests are left out; only the shared-edge test
    // can still run, if the mask asks for it.
    wanted &= kChAreasCross | kChAreasShareEdge;
  }
  const gd::AreaEdges edgesA(topology, a), edgesB(topology, b);
  if (!edgesA.ok() || !edgesB.ok()) return bits;
  if (wanted & (kChAreasOverlap | kChAreasSameBoundary | kChAreaAHasEdgeInB | kChAreaBHasEdgeInA)) {
    const EdgeFindings inB = locateEdges(topology, edgesA, b);
    const EdgeFindings inA = locateEdges(topology, edgesB, a);
    std::uint32_t found = (inB.inside ? kChAreaAHasEdgeInB : 0) | (inA.inside ? kChAreaBHasEdgeInA : 0);
    const bool bothInside = inB.inside && inA.inside;
    // No edge inside or outside on either side means that all of them lie on the other's boundary.
    // If A lies strictly within B, A's edges are inside and B's outside, giving 0x10. If each has
    // an edge inside the other, the result is 0x10, 0x20 and 0x02 together, before the mask is
    // applied.
    if (!inB.outside && !inA.outside && !found) found |= kChAreasSameBoundary;
    else if (bothInside || crossing) found |= kChAreasOverlap;
    bits |= found & wanted;
  }
  if ((wanted & kChAreasShareEdge) && shareAnEdge(topology, edgesA, edgesB)) bits |= kChAreasShareEdge;
  if (wanted & (kChAreaAFillsHoleOfB | kChAreaBFillsHoleOfA)) {
    // Returning here keeps the two hole bits exclusive: B is tested against A's holes only when A
    // fills none of B's.
    if (outerFillsAHole(topology, edgesA, edgesB)) return bits | kChAreaAFillsHoleOfB;
    if (outerFillsAHole(topology, edgesB, edgesA)) bits |= kChAreaBFillsHoleOfA;
  }
  return bits;
}
