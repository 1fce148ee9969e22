// Point location. The walk starts at a vertex near the point (its grid cell's,
// or the newest vertex when that lies nearer) and crosses, triangle by
// triangle, an edge the point lies strictly beyond. In a constrained
// triangulation such a walk can run in circles; when it uses up its step
// limit, the location is tried once more along the straight line from the
// start vertex, which crosses every triangle at most once.

#include <cstdlib>

#include "kwlib/maptool/geometry/detail/tin_internal.h"

namespace kwgeom::detail {
namespace {

// The location code's beyond bits are 4-6; with none set, bits 0-2 tell where
// the point lies (inside, on one edge, on the corner of two edges, or a
// degenerate triangle).
int locationOfCode(int code) {
  static constexpr int kLocationOfOnBits[8] = {kTinInside, kTinOnEdge0, kTinOnEdge0 + 1, 2, kTinOnEdge0 + 2, 1, 0, -1};
  return kLocationOfOnBits[code & 7];
}

std::int64_t manhattanTo(const TinVertex* v, std::int32_t x, std::int32_t y) {
  return std::llabs(std::int64_t(v->x) - x) + std::llabs(std::int64_t(v->y) - y);
}

const TinVertex* walkStart(const TinMesh* mesh, std::int32_t x, std::int32_t y) {
  const TinVertex* start = mesh->grid.cells[gridCellOf(mesh, x, y)];
  if (start == nullptr || start->triangle == nullptr) return nullptr;
  // A cell not visited since the grid last grew still holds a vertex of its
  // parent cell, which may lie far away; points mostly come in runs, so the
  // newest vertex is the better start then.
  const TinVertex* newest = mesh->lastVertex;
  if (newest != nullptr && newest->triangle != nullptr && manhattanTo(newest, x, y) < manhattanTo(start, x, y))
    return newest;
  return start;
}

// After a location the point's cell keeps the nearest corner found when it is
// nearer than the cell's own vertex, so the next location there starts close
// by. Only starts change: every location gives the same answer from anywhere.
void keepNearCorner(TinMesh* mesh, std::int32_t x, std::int32_t y, const TinTriangle* triangle) {
  TinVertex*& cell = mesh->grid.cells[gridCellOf(mesh, x, y)];
  TinVertex* nearest = triangle->c[0];
  for (TinVertex* corner : {triangle->c[1], triangle->c[2]})
    if (manhattanTo(corner, x, y) < manhattanTo(nearest, x, y)) nearest = corner;
  if (cell == nullptr || manhattanTo(nearest, x, y) < manhattanTo(cell, x, y)) cell = nearest;
}

class Walk {
 public:
  Walk(const TinMesh* mesh, std::int32_t x, std::int32_t y) : m_mesh(mesh), m_x(x), m_y(y) {}

  // The walk of crossing edges the point lies beyond: after entering a
  // triangle through edge k it tries edge k+1, then k, then k+2.
  TinTriangle* byVisibility(const TinVertex* start, int* outLocation) {
    TinTriangle* triangle = start->triangle;
    int entered = Tin_CornerIndex(triangle, start);
    for (std::uint32_t step = 0; step < m_mesh->walkLimit; ++step) {
      const int code = m_mesh->predicates->locateCode(triangle, m_x, m_y);
      const int beyond = (code >> 4) & 7;
      if (beyond == 0) return found(triangle, code, outLocation);
      int edge = next3(entered);
      if ((beyond & (1 << edge)) == 0) {
        edge = entered;
        if ((beyond & (1 << edge)) == 0) edge = prev3(entered);
      }
      TinTriangle* neighbour = triangle->t[edge];
      if (neighbour == nullptr) return nullptr;
      entered = triangle->e[edge] & kTinEdgeIndexMask;
      triangle = neighbour;
    }
    m_exhausted = true;
    return nullptr;
  }

  // The walk along the segment from `start` to the point.
  TinTriangle* alongLine(const TinVertex* from, int* outLocation) {
    std::uint32_t budget = m_mesh->walkLimit;
    for (;;) {
      int corner = 0;
      TinTriangle* triangle = faceFrom(from, &corner, &budget);
      if (triangle == nullptr) return nullptr;
      int code = m_mesh->predicates->locateCode(triangle, m_x, m_y);
      if (((code >> 4) & 7) == 0) return found(triangle, code, outLocation);
      // The segment runs along an edge at `from`: go on from that edge's far end.
      const TinVertex* next = triangle->c[next3(corner)];
      const TinVertex* previous = triangle->c[prev3(corner)];
      if (sideOfLine(from, next) == 0) {
        from = next;
        continue;
      }
      if (sideOfLine(from, previous) == 0) {
        from = previous;
        continue;
      }
      int edge = corner;  // the edge opposite `from`
      const TinVertex* through = nullptr;
      while (through == nullptr) {
        if (budget-- == 0) return nullptr;
        TinTriangle* neighbour = triangle->t[edge];
        if (neighbour == nullptr) return nullptr;
        const int j = triangle->e[edge] & kTinEdgeIndexMask;
        triangle = neighbour;
        code = m_mesh->predicates->locateCode(triangle, m_x, m_y);
        if (((code >> 4) & 7) == 0) return found(triangle, code, outLocation);
        const TinVertex* opposite = triangle->c[j];
        const int side = sideOfLine(from, opposite);
        if (side == 0) through = opposite;  // the segment passes through that corner
        else edge = sideOfLine(from, triangle->c[next3(j)]) != side ? prev3(j) : next3(j);
      }
      from = through;
    }
  }

  bool exhausted() const { return m_exhausted; }

 private:
  TinTriangle* found(TinTriangle* triangle, int code, int* outLocation) const {
    const int location = locationOfCode(code);
    if (location < 0) return nullptr;
    if (outLocation != nullptr) *outLocation = location;
    return triangle;
  }

  // Side of v against the line from `from` through the point: positive left.
  int sideOfLine(const TinVertex* from, const TinVertex* v) const {
    return m_mesh->predicates->turn(from->x, from->y, m_x, m_y, v->x, v->y);
  }

  // The triangle at `from` whose corner there holds the direction to the point.
  TinTriangle* faceFrom(const TinVertex* from, int* outCorner, std::uint32_t* budget) const {
    TinTriangle* triangle = from->triangle;
    int corner = Tin_CornerIndex(triangle, from);
    if (corner < 0) return nullptr;
    for (;;) {
      if ((*budget)-- == 0) return nullptr;
      const TinVertex* next = triangle->c[next3(corner)];
      const TinVertex* previous = triangle->c[prev3(corner)];
      TinTriangle* neighbour = nullptr;
      if (m_mesh->predicates->turn(from->x, from->y, next->x, next->y, m_x, m_y) > 0)
        neighbour = Tin_TurnCounterClockwise(triangle, corner, &corner);
      else if (m_mesh->predicates->turn(previous->x, previous->y, from->x, from->y, m_x, m_y) > 0)
        neighbour = Tin_TurnClockwise(triangle, corner, &corner);
      else {
        *outCorner = corner;
        return triangle;
      }
      if (neighbour == nullptr) return nullptr;
      triangle = neighbour;
    }
  }

  const TinMesh* m_mesh;
  std::int32_t m_x;
  std::int32_t m_y;
  bool m_exhausted = false;
};

}  // namespace

TinTriangle* locateAlongLine(const TinMesh* mesh, const TinVertex* from, std::int32_t x, std::int32_t y,
                             int* outLocation) {
  return Walk(mesh, x, y).alongLine(from, outLocation);
}

}  // namespace kwgeom::detail

TinTriangle* Tin_Locate(TinMesh* mesh, std::int32_t x, std::int32_t y, int* outLocation) {
  using namespace kwgeom::detail;
  if (x < mesh->xmin || x > mesh->xmax || y < mesh->ymin || y > mesh->ymax) return nullptr;
  if (mesh->grid.cells.empty()) return nullptr;
  const TinVertex* start = walkStart(mesh, x, y);
  if (start == nullptr) return nullptr;
  Walk walk(mesh, x, y);
  TinTriangle* triangle = walk.byVisibility(start, outLocation);
  if (triangle == nullptr && walk.exhausted()) triangle = walk.alongLine(start, outLocation);
  if (triangle != nullptr) keepNearCorner(mesh, x, y, triangle);
  return triangle;
}
