#include "chart/geometry/area_overlay.h"

#include <algorithm>

#include "chart/geometry/overlay_support.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/geometry/rings.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology_edit.h"

namespace gd = chart::geometry::detail;
namespace md = chart::model::detail;
using chart::model::isLiveElement;

namespace {

enum class Pick { Keep, Hold, Drop };

// How one edge is picked: its area is A (or B), it lies on an inner ring of
// its area or not, and ch_EdgeAreaPosition put it there in the other area.
using PickRule = Pick (*)(bool ofA, bool innerRing, int position);

Pick pickForUnion(bool, bool innerRing, int position) {
  if (position == 0) return Pick::Keep;
  if ((!innerRing && position == kChOnOuterRing) || (innerRing && position == kChOnInnerRing)) return Pick::Hold;
  return Pick::Drop;
}

Pick pickForIntersection(bool, bool, int position) {
  if (position == 1) return Pick::Keep;
  return position < 0 ? Pick::Hold : Pick::Drop;
}

Pick pickForDifference(bool ofA, bool, int position) {
  if (position == (ofA ? 0 : 1)) return Pick::Keep;
  return (position == 0 || position == 1) ? Pick::Drop : Pick::Hold;
}

// The rings of an area that take part (all, unless paired off by a difference).
struct RingFilter {
  const std::uint8_t* skip = nullptr;
  bool takes(std::int32_t ring) const { return !skip || !skip[ring]; }
};

void classify(const ChTopology* topology, const gd::AreaEdges& edges, std::int32_t other, bool ofA,
              const RingFilter& rings, PickRule rule, gd::EdgeSet& keep, gd::EdgeSet& hold) {
  for (std::int32_t i = 0; i < edges.size(); ++i) {
    if (!rings.takes(edges.ringOf(i))) continue;
    const int position = ch_EdgeAreaPosition(topology, other, chRefIndex(edges[i]));
    const Pick pick = rule(ofA, edges.ringOf(i) > 0, position);
    if (pick == Pick::Keep) keep.add(edges[i]);
    else if (pick == Pick::Hold) hold.add(edges[i]);
  }
}

// Drops the areas made for a result that does not fit.
void deleteAreas(ChTopology* topology, const std::int32_t* areas, std::int32_t count) {
  for (std::int32_t i = count - 1; i >= 0; --i) ch_DeleteElement(topology, kChKindArea, areas[i], kChCascadeLines);
}

// Builds the result areas of the kept edges into out; 0 when none or they do not fit.
std::int32_t assembleResult(ChTopology* topology, const gd::EdgeSet& keep, std::int32_t* out) {
  md::ScratchArray<ChElementRef> refs(topology, keep.size());
  md::ScratchArray<std::int32_t> made(topology, keep.size() + 1);
  if (!refs.ok() || !made.ok()) return 0;
  // Only the edge and its direction go into the new rings.
  for (std::int32_t i = 0; i < keep.size(); ++i) refs[i] = keep[i] & (0xFFFFFF00u | kChRefReversed | 0x40u);
  const std::int32_t count = ch_AssembleRings(topology, made.data(), keep.size(), refs.data());
  if (count > kChOverlayMaxAreas) {
    deleteAreas(topology, made.data(), count);
    return 0;
  }
  for (std::int32_t i = 0; i < count; ++i) out[i] = made[i];
  return count;
}

std::int32_t resultIs(std::int32_t area, std::int32_t* out) {
  out[0] = area;
  return 1;
}

// The distinct edges of an area.
bool distinctEdges(const gd::AreaEdges& edges, gd::EdgeSet& set) {
  for (std::int32_t i = 0; i < edges.size(); ++i) set.add(edges[i]);
  return set.ok();
}

enum class Operation { Union, Intersection, Difference };

// Classifies the edges of both areas and makes the result: nothing, A, B, or
// the areas the kept edges close.
std::int32_t overlay(ChTopology* topology, std::int32_t a, std::int32_t b, Operation operation, const RingFilter& ringsA,
                     const RingFilter& ringsB, std::int32_t* out) {
  const gd::AreaEdges edgesA(topology, a), edgesB(topology, b);
  if (!edgesA.ok() || !edgesB.ok()) return 0;
  const std::int32_t room = edgesA.size() + edgesB.size();
  gd::EdgeSet keep(topology, room), hold(topology, room), allA(topology, edgesA.size()), allB(topology, edgesB.size());
  if (!keep.ok() || !hold.ok() || !distinctEdges(edgesA, allA) || !distinctEdges(edgesB, allB)) return 0;
  const PickRule rule = operation == Operation::Union          ? pickForUnion
                        : operation == Operation::Intersection ? pickForIntersection
                                                               : pickForDifference;
  classify(topology, edgesA, b, true, ringsA, rule, keep, hold);
  classify(topology, edgesB, a, false, ringsB, rule, keep, hold);
  if (keep.size() == 0) {
    // Identical areas intersect to the first.
    if (operation == Operation::Intersection && hold.sameAs(allA) && hold.sameAs(allB)) return resultIs(a, out);
    return 0;
  }
  for (std::int32_t i = hold.size() - 1; i >= 0; --i) keep.add(hold[i]);
  if (keep.sameAs(allA)) return resultIs(a, out);
  if (keep.sameAs(allB)) return resultIs(b, out);
  return assembleResult(topology, keep, out);
}

bool liveArea(const ChTopology* topology, std::int32_t area) { return isLiveElement(topology, kChKindArea, area); }

}  // namespace

std::int32_t ch_MergeTwoAreas(ChTopology* topology, std::int32_t a, std::int32_t b, std::int32_t* out) {
  if (!out || !liveArea(topology, a) || !liveArea(topology, b)) return 0;
  for (const bool swapped : {false, true}) {
    const std::int32_t holed = swapped ? b : a, filling = swapped ? a : b;
    const std::int32_t hole = ch_FindSharedRing(holed, topology, filling);
    if (hole == 0) continue;
    std::int32_t merged = 0;
    if (ch_MergeAreaIntoHole(topology, holed, filling, hole, &merged) != CH_OK) return 0;
    return resultIs(merged, out);
  }
  return overlay(topology, a, b, Operation::Union, {}, {}, out);
}

std::int32_t ch_IntersectAreas(ChTopology* topology, std::int32_t a, std::int32_t b, std::int32_t* out) {
  if (!out || !liveArea(topology, a) || !liveArea(topology, b)) return 0;
  return overlay(topology, a, b, Operation::Intersection, {}, {}, out);
}

namespace {

// The rings of A and B that are the same ring: a pair of an outer and an
// inner ring decides the difference at once (A lies in a hole of B, or B
// fills a hole of A); pairs of outer or of inner rings leave the classification.
bool pairRings(ChTopology* topology, std::int32_t a, std::int32_t b, std::uint8_t* skipA, std::uint8_t* skipB) {
  const gd::AreaRings ringsA = gd::areaRings(topology, a), ringsB = gd::areaRings(topology, b);
  const std::int32_t room = ch_CountEdgeRefs(topology, kChKindArea, a) + ch_CountEdgeRefs(topology, kChKindArea, b);
  md::ScratchArray<ChElementRef> ringA(topology, room), ringB(topology, room);
  if (!ringA.ok() || !ringB.ok()) return false;
  for (std::int32_t i = 0; i < ringsA.count; ++i) {
    const std::int32_t countA = ch_GetRingEdgeRefs(topology, ringA.data(), a, i);
    for (std::int32_t j = 0; j < ringsB.count && !skipA[i]; ++j) {
      if (skipB[j] || ch_GetRingEdgeRefs(topology, ringB.data(), b, j) != countA) continue;
      if (ch_SameEdgeSets(topology, countA, ringA.data(), ringB.data()) != 0) continue;
      if ((i == 0) != (j == 0)) return true;
      skipA[i] = skipB[j] = 1;
    }
  }
  return false;
}

}  // namespace

std::int32_t ch_SubtractArea(ChTopology* topology, std::int32_t a, std::int32_t b, std::int32_t* out, std::int32_t*) {
  if (!out || !liveArea(topology, a) || !liveArea(topology, b)) return 0;
  const gd::AreaRings ringsA = gd::areaRings(topology, a), ringsB = gd::areaRings(topology, b);
  md::ScratchArray<std::uint8_t> skipA(topology, ringsA.count), skipB(topology, ringsB.count);
  if (!skipA.ok() || !skipB.ok()) return 0;
  std::fill(skipA.data(), skipA.data() + ringsA.count, std::uint8_t{0});
  std::fill(skipB.data(), skipB.data() + ringsB.count, std::uint8_t{0});
  if (pairRings(topology, a, b, skipA.data(), skipB.data())) return resultIs(a, out);
  return overlay(topology, a, b, Operation::Difference, {skipA.data()}, {skipB.data()}, out);
}

std::int32_t ch_IntersectAreaList(ChTopology* topology, std::int32_t a, std::int32_t count, const std::int32_t* areas,
                                  std::int32_t* out) {
  if (!out || !areas || count <= 0) return 0;
  md::ScratchArray<std::int32_t> pieces(topology, kChOverlayMaxAreas);
  if (!pieces.ok()) return 0;
  // Pieces that are not inputs are the operation's own, to delete when it fails.
  auto dropOwn = [&](const std::int32_t* list, std::int32_t n) {
    for (std::int32_t i = n - 1; i >= 0; --i) {
      if (list[i] != a && std::find(areas, areas + count, list[i]) == areas + count)
        ch_DeleteElement(topology, kChKindArea, list[i], kChCascadeLines);
    }
  };
  std::int32_t total = 0;
  for (std::int32_t i = count - 1; i >= 0; --i) {
    const std::int32_t n = ch_IntersectAreas(topology, a, areas[i], pieces.data());
    if (n == 1 && pieces[0] == a) return resultIs(a, out);
    if (total + n > kChOverlayMaxAreas) {
      dropOwn(pieces.data(), n);
      dropOwn(out, total);
      return 0;
    }
    for (std::int32_t p = 0; p < n; ++p) out[total++] = pieces[p];
  }
  return total;
}
