#pragma once
// Operations the triangulator's source files share: record lists, neighbour
// links, vertex creation and splitting, the Delaunay test stacks, edge search
// and constraint marks.

#include <cstdint>

#include "kwlib/maptool/geometry/detail/tin_predicates.h"
#include "kwlib/maptool/geometry/tin_mesh.h"

namespace kwgeom::detail {

inline int next3(int i) { return i == 2 ? 0 : i + 1; }
inline int prev3(int i) { return i == 0 ? 2 : i - 1; }

inline int turnOf(const TinMesh* mesh, const TinVertex* a, const TinVertex* b, const TinVertex* p) {
  return mesh->predicates->turn(a->x, a->y, b->x, b->y, p->x, p->y);
}

inline bool isConstraint(const TinTriangle* triangle, int edge) {
  return (triangle->e[edge] & kTinEdgeConstraint) != 0;
}

// Makes a's edge i and b's edge j neighbours (b may be null: a frame edge).
inline void linkEdges(TinTriangle* a, int i, TinTriangle* b, int j) {
  a->t[i] = b;
  a->e[i] = static_cast<std::uint8_t>((a->e[i] & ~kTinEdgeIndexMask) | j);
  if (b != nullptr) {
    b->t[j] = a;
    b->e[j] = static_cast<std::uint8_t>((b->e[j] & ~kTinEdgeIndexMask) | i);
  }
}

// Calls visit(triangle, corner) for the triangles around the vertex, first
// counter-clockwise from its own triangle, then (when the frame stopped the
// turn) clockwise; stops early when visit returns true.
template <class Visit>
bool visitAroundVertex(const TinVertex* vertex, Visit visit) {
  TinTriangle* start = vertex->triangle;
  if (start == nullptr) return false;
  int startCorner = Tin_CornerIndex(start, vertex);
  if (startCorner < 0) return false;
  TinTriangle* triangle = start;
  int corner = startCorner;
  do {
    if (visit(triangle, corner)) return true;
    triangle = Tin_TurnCounterClockwise(triangle, corner, &corner);
  } while (triangle != nullptr && triangle != start);
  if (triangle == start) return false;
  triangle = Tin_TurnClockwise(start, startCorner, &corner);
  while (triangle != nullptr && triangle != start) {
    if (visit(triangle, corner)) return true;
    triangle = Tin_TurnClockwise(triangle, corner, &corner);
  }
  return false;
}

// Index of the grid cell holding (x, y); points off the frame go to the nearest cell.
std::size_t gridCellOf(const TinMesh* mesh, std::int32_t x, std::int32_t y);

// Location along the straight line from a vertex to (x, y), as Tin_Locate
// gives it; null past the walk limit.
TinTriangle* locateAlongLine(const TinMesh* mesh, const TinVertex* from, std::int32_t x, std::int32_t y,
                             int* outLocation);

// Pool records entered in the live lists (appended at the end).
TinTriangle* newTriangle(TinMesh* mesh);
TinVertex* newVertex(TinMesh* mesh, std::int32_t x, std::int32_t y, float z, std::int32_t value);

// Creates a vertex at (x, y) in the triangle Tin_Locate gave with a location
// code of kTinOnEdge0.. or kTinInside, splits there and restores the Delaunay
// property when the mesh's switch is set.
TinVertex* insertAtLocation(TinMesh* mesh, TinTriangle* triangle, int location, std::int32_t x, std::int32_t y,
                            float z, std::int32_t value);

// Delaunay test stacks.
void queueEdge(TinMesh* mesh, TinTriangle* triangle, int edge);
void processTestStacks(TinMesh* mesh);
void restoreAroundVertex(TinMesh* mesh, TinVertex* vertex);

// The triangle in which `to` follows `from` in corner order (the triangle on
// the right of from -> to) and the index of that edge; false when there is none.
bool findDirectedEdge(const TinVertex* from, const TinVertex* to, TinTriangle** outTriangle, int* outEdge);
// Either direction: the triangle on the right of from -> to, else the one on its left.
bool findEdge(const TinVertex* from, const TinVertex* to, TinTriangle** outTriangle, int* outEdge);
// Marks the edge from -> to as a constraint inserted in that direction; false
// when the two vertices share no edge.
bool markConstraint(const TinVertex* from, const TinVertex* to);
// Clears the constraint bits of an edge on both sides.
void unmarkConstraint(TinTriangle* triangle, int edge);

}  // namespace kwgeom::detail
