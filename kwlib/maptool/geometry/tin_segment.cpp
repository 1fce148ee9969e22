// Constraint insertion. The segment is walked from its start vertex S towards
// its target: a target that is a corner of S's triangle, or a vertex lying
// exactly on the segment, ends a piece of the chain. The edges a piece crosses
// are flipped away (a crossed edge whose quadrilateral is not strictly convex
// waits until its neighbours have moved), the new edge is marked, and the
// flipped edges are tested again so the mesh stays constrained Delaunay. A
// crossing vertex is made only where the segment crosses another constraint:
// at the crossing point rounded to integers, with the crossed constraint
// rerouted through it, so the vertex lies on both chains.

#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include "kwlib/maptool/geometry/detail/tin_internal.h"

namespace kwgeom::detail {
namespace {

constexpr std::uint32_t kSegmentPieceLimit = 100000;

using VertexPair = std::pair<TinVertex*, TinVertex*>;

class SegmentInserter {
 public:
  SegmentInserter(TinMesh* mesh, float z, std::int32_t value) : m_mesh(mesh), m_z(z), m_value(value) {}

  bool run(TinVertex* from, TinVertex* to) {
    TinVertex* start = from;
    m_targets.assign(1, to);
    for (std::uint32_t piece = 0; !m_targets.empty(); ++piece) {
      if (piece == kSegmentPieceLimit) return false;
      TinVertex* target = m_targets.back();
      if (start == target) {
        m_targets.pop_back();
        continue;
      }
      TinVertex* reached = nullptr;
      if (!advance(start, target, &reached)) return false;
      if (reached != nullptr) {
        meet(reached);
        start = reached;
      }
    }
    return true;
  }

 private:
  enum class Scan { Reached, VertexOnSegment, ConstraintCrossed, Failed };

  int turn(const TinVertex* a, const TinVertex* b, const TinVertex* p) const { return turnOf(m_mesh, a, b, p); }

  // Corners the segment passes through take its height and value.
  void meet(TinVertex* vertex) const {
    vertex->z = m_z;
    vertex->value = m_value;
    vertex->label = kTinLabelOnConstraint;
  }

  // One step from `start` towards `target`: either a constraint edge to the
  // vertex returned in outReached, or a nearer target pushed onto the stack.
  bool advance(TinVertex* start, TinVertex* target, TinVertex** outReached) {
    TinTriangle* triangle = nullptr;
    int corner = 0;
    if (!faceTarget(start, target, &triangle, &corner)) return false;
    TinVertex* i = triangle->c[next3(corner)];
    TinVertex* j = triangle->c[prev3(corner)];
    for (TinVertex* side : {i, j}) {
      if (side == target || turn(start, target, side) == 0) {
        if (!markConstraint(start, side)) return false;
        if (side == target) m_targets.pop_back();
        *outReached = side;
        return true;
      }
    }
    std::vector<VertexPair> crossed;
    TinVertex* onSegment = nullptr;
    TinVertex *crossedFrom = nullptr, *crossedTo = nullptr;
    switch (scan(triangle, corner, start, target, &crossed, &onSegment, &crossedFrom, &crossedTo)) {
      case Scan::Reached:
        if (!flipAway(start, target, crossed)) return false;
        m_targets.pop_back();
        *outReached = target;
        return true;
      case Scan::VertexOnSegment:
        m_targets.push_back(onSegment);
        return true;
      case Scan::ConstraintCrossed:
        return crossConstraint(start, target, crossedFrom, crossedTo);
      case Scan::Failed:
        break;
    }
    return false;
  }

  // Turns around `start` to the triangle whose corner there does not have the
  // target strictly beyond either of its two edges.
  bool faceTarget(TinVertex* start, const TinVertex* target, TinTriangle** outTriangle, int* outCorner) const {
    TinTriangle* triangle = start->triangle;
    int corner = Tin_CornerIndex(triangle, start);
    if (corner < 0) return false;
    for (std::int64_t turns = 0; turns <= std::int64_t(start->useCount) + 1; ++turns) {
      const TinVertex* next = triangle->c[next3(corner)];
      const TinVertex* previous = triangle->c[prev3(corner)];
      TinTriangle* neighbour = nullptr;
      if (turn(start, next, target) > 0) neighbour = Tin_TurnCounterClockwise(triangle, corner, &corner);
      else if (turn(previous, start, target) > 0) neighbour = Tin_TurnClockwise(triangle, corner, &corner);
      else {
        *outTriangle = triangle;
        *outCorner = corner;
        return true;
      }
      if (neighbour == nullptr) return false;
      triangle = neighbour;
    }
    return false;
  }

  // Follows the segment from edge `edge` of `triangle` across the triangles it
  // passes, collecting the crossed edges, until the target, a vertex on the
  // segment or a crossed constraint.
  Scan scan(TinTriangle* triangle, int edge, const TinVertex* start, const TinVertex* target,
            std::vector<VertexPair>* crossed, TinVertex** outOnSegment, TinVertex** outFrom, TinVertex** outTo) const {
    for (std::uint32_t step = 0; step < m_mesh->walkLimit; ++step) {
      TinVertex* from = triangle->c[next3(edge)];
      TinVertex* to = triangle->c[prev3(edge)];
      if (isConstraint(triangle, edge)) {
        *outFrom = from;
        *outTo = to;
        return Scan::ConstraintCrossed;
      }
      crossed->emplace_back(from, to);
      TinTriangle* neighbour = triangle->t[edge];
      if (neighbour == nullptr) return Scan::Failed;
      const int j = triangle->e[edge] & kTinEdgeIndexMask;
      TinVertex* opposite = neighbour->c[j];
      if (opposite == target) return Scan::Reached;
      const int side = turn(start, target, opposite);
      if (side == 0) {
        *outOnSegment = opposite;
        return Scan::VertexOnSegment;
      }
      // The segment leaves through the edge joining the opposite corner with
      // the corner on the other side of its line.
      const int sideOfNext = turn(start, target, neighbour->c[next3(j)]);
      edge = sideOfNext != side ? prev3(j) : next3(j);
      triangle = neighbour;
    }
    return Scan::Failed;
  }

  bool flipAway(TinVertex* start, TinVertex* target, const std::vector<VertexPair>& crossed) {
    std::deque<VertexPair> waiting(crossed.begin(), crossed.end());
    std::vector<VertexPair> made;
    const std::uint64_t limit = 1000 + 16 * std::uint64_t(crossed.size()) * crossed.size();
    for (std::uint64_t round = 0; !waiting.empty(); ++round) {
      if (round == limit) return false;
      const VertexPair edgeEnds = waiting.front();
      waiting.pop_front();
      TinTriangle* t = nullptr;
      int i = 0;
      if (!findEdge(edgeEnds.first, edgeEnds.second, &t, &i) || t->t[i] == nullptr) return false;
      TinVertex* y = t->c[i];
      TinVertex* x = t->t[i]->c[t->e[i] & kTinEdgeIndexMask];
      if (!(turn(y, t->c[next3(i)], x) < 0 && turn(y, t->c[prev3(i)], x) > 0)) {
        waiting.push_back(edgeEnds);  // not strictly convex yet
        continue;
      }
      Tin_FlipEdge(t, i);
      if (turn(start, target, y) * turn(start, target, x) < 0) waiting.emplace_back(y, x);
      else made.emplace_back(y, x);
    }
    if (!markConstraint(start, target)) return false;
    for (const VertexPair& edgeEnds : made) {
      TinTriangle* t = nullptr;
      int i = 0;
      if (findEdge(edgeEnds.first, edgeEnds.second, &t, &i)) queueEdge(m_mesh, t, i);
    }
    processTestStacks(m_mesh);
    return true;
  }

  // The segment start -> target crosses the constraint from -> to (in the
  // corner order of the triangle where it was met).
  bool crossConstraint(TinVertex* start, TinVertex* target, TinVertex* from, TinVertex* to) {
    const long double c1 = (static_cast<long double>(target->y) - start->y) * (static_cast<long double>(from->x) - start->x) -
                           (static_cast<long double>(target->x) - start->x) * (static_cast<long double>(from->y) - start->y);
    const long double c2 = (static_cast<long double>(target->y) - start->y) * (static_cast<long double>(to->x) - start->x) -
                           (static_cast<long double>(target->x) - start->x) * (static_cast<long double>(to->y) - start->y);
    const long double t = c1 / (c1 - c2);
    const long long qx = std::llround(from->x + t * (static_cast<long double>(to->x) - from->x));
    const long long qy = std::llround(from->y + t * (static_cast<long double>(to->y) - from->y));
    int location = 0;
    TinTriangle* triangle = Tin_Locate(m_mesh, static_cast<std::int32_t>(qx), static_cast<std::int32_t>(qy), &location);
    const bool besideCrossed = triangle != nullptr && Tin_CornerIndex(triangle, from) >= 0 &&
                               Tin_CornerIndex(triangle, to) >= 0;
    if (triangle != nullptr && location < kTinOnEdge0) {
      TinVertex* there = triangle->c[location];
      m_targets.push_back(there == from || there == to ? there : nearerTo(target, from, to));
      ++m_mesh->bentConstraints;
      return true;
    }
    // A point that would not lie beside the crossed edge cannot carry both
    // chains; the segment bends through an end of the crossed constraint.
    if (!besideCrossed) {
      m_targets.push_back(nearerTo(target, from, to));
      ++m_mesh->bentConstraints;
      return true;
    }
    TinTriangle* constraintSide = nullptr;
    int constraintEdge = 0;
    if (!findEdge(from, to, &constraintSide, &constraintEdge)) return false;
    const bool forward = insertedForward(constraintSide, constraintEdge);
    // The crossed constraint stays marked while the point goes in, so the
    // restoration keeps it and the new vertex keeps its edges to both ends.
    TinVertex* crossing = insertAtLocation(m_mesh, triangle, location, static_cast<std::int32_t>(qx),
                                           static_cast<std::int32_t>(qy), m_z, m_value);
    crossing->label = kTinLabelOnConstraint;
    if (turn(from, to, crossing) != 0 || turn(start, target, crossing) != 0) ++m_mesh->bentConstraints;
    if (findEdge(from, to, &constraintSide, &constraintEdge)) {
      unmarkConstraint(constraintSide, constraintEdge);
      TinVertex* chainFrom = forward ? from : to;
      TinVertex* chainTo = forward ? to : from;
      if (!markConstraint(chainFrom, crossing) || !markConstraint(crossing, chainTo)) return false;
      // The old edge is free now and may have to give way.
      queueEdge(m_mesh, constraintSide, constraintEdge);
      processTestStacks(m_mesh);
    }
    m_targets.push_back(crossing);
    return true;
  }

  // True when the constraint ran from corner e+1 to corner e+2 of the triangle.
  static bool insertedForward(const TinTriangle* triangle, int edge) {
    if (triangle->e[edge] & kTinEdgeForward) return true;
    const TinTriangle* other = triangle->t[edge];
    return other == nullptr || (other->e[triangle->e[edge] & kTinEdgeIndexMask] & kTinEdgeForward) == 0;
  }

  static TinVertex* nearerTo(const TinVertex* target, TinVertex* first, TinVertex* second) {
    auto squared = [&](const TinVertex* v) {
      const long double dx = static_cast<long double>(v->x) - target->x, dy = static_cast<long double>(v->y) - target->y;
      return dx * dx + dy * dy;
    };
    return squared(second) < squared(first) ? second : first;
  }

  TinMesh* m_mesh;
  float m_z;
  std::int32_t m_value;
  std::vector<TinVertex*> m_targets;
};

}  // namespace
}  // namespace kwgeom::detail

TinVertex* Tin_InsertSegment(TinMesh* mesh, std::int32_t x, std::int32_t y, float z, std::int32_t value,
                             TinVertex* from) {
  if (from == nullptr || from->triangle == nullptr) return nullptr;
  TinVertex* end = Tin_InsertPoint(mesh, x, y, z, value);
  if (end == nullptr) return nullptr;
  end->label = kTinLabelOnConstraint;
  if (end == from) return end;
  kwgeom::detail::SegmentInserter inserter(mesh, z, value);
  return inserter.run(from, end) ? end : nullptr;
}
