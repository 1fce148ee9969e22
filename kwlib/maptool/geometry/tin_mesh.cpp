#include "kwlib/maptool/geometry/tin_mesh.h"

#include <algorithm>
#include <new>

#include "kwlib/maptool/geometry/detail/tin_internal.h"

namespace kwgeom::detail {
namespace {

void releaseTriangle(TinMesh* mesh, TinTriangle* triangle) {
  (triangle->prev ? triangle->prev->next : mesh->firstTriangle) = triangle->next;
  (triangle->next ? triangle->next->prev : mesh->lastTriangle) = triangle->prev;
  --mesh->triangleCount;
  mesh->trianglePool.give(triangle);
}

void releaseVertex(TinMesh* mesh, TinVertex* vertex) {
  (vertex->prev ? vertex->prev->next : mesh->firstVertex) = vertex->next;
  (vertex->next ? vertex->next->prev : mesh->lastVertex) = vertex->prev;
  --mesh->vertexCount;
  mesh->vertexPool.give(vertex);
}

// --- Vertex grid -------------------------------------------------------------

// One level finer: every cell hands its vertex to the four cells replacing it.
// Walking from the last cell down never overwrites a cell still to be read.
void growGrid(TinMesh* mesh) {
  TinMesh::Grid& grid = mesh->grid;
  const std::uint32_t side = grid.cellsPerSide, newSide = side * 2;
  const std::size_t needed = std::size_t(newSide) * newSide;
  if (needed > grid.cells.size()) {
    try {
      grid.cells.resize(needed);
    } catch (const std::bad_alloc&) {
      return;  // the grid stays as it is; location only starts farther away
    }
  }
  for (std::int64_t row = side - 1; row >= 0; --row) {
    for (std::int64_t column = side - 1; column >= 0; --column) {
      TinVertex* vertex = grid.cells[column + row * side];
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) grid.cells[(2 * column + dx) + (2 * row + dy) * newSide] = vertex;
    }
  }
  grid.growthThreshold *= 4;
  grid.cellWidth = std::max<std::int64_t>(grid.cellWidth / 2, 1);
  grid.cellHeight = std::max<std::int64_t>(grid.cellHeight / 2, 1);
  ++grid.level;
  grid.cellsPerSide = newSide;
}

void enterGrid(TinMesh* mesh, TinVertex* vertex) {
  TinMesh::Grid& grid = mesh->grid;
  if (++grid.vertexCount >= grid.growthThreshold) growGrid(mesh);
  grid.cells[gridCellOf(mesh, vertex->x, vertex->y)] = vertex;
}

void resetGrid(TinMesh* mesh) {
  TinMesh::Grid& grid = mesh->grid;
  grid.cellWidth = std::max<std::int64_t>(std::int64_t(mesh->xmax) - mesh->xmin, 1);
  grid.cellHeight = std::max<std::int64_t>(std::int64_t(mesh->ymax) - mesh->ymin, 1);
  grid.growthThreshold = 3;
  grid.level = 0;
  grid.cellsPerSide = 1;
  grid.vertexCount = 0;
}

// --- Splitting ---------------------------------------------------------------

void setCorners(TinTriangle* triangle, TinVertex* c0, TinVertex* c1, TinVertex* c2) {
  triangle->c[0] = c0;
  triangle->c[1] = c1;
  triangle->c[2] = c2;
}

// Takes over edge `edge` of `from` (neighbour and edge byte) into edge `edge`
// of `to`.
void moveOuterEdge(TinTriangle* from, int edge, TinTriangle* to, int toEdge) {
  to->e[toEdge] = from->e[edge];
  linkEdges(to, toEdge, from->t[edge], from->e[edge] & kTinEdgeIndexMask);
}

// The vertex lies strictly inside t = (c0, c1, c2): t keeps (v, c1, c2) and two
// new triangles take (c0, v, c2) and (c0, c1, v); edge i of each new piece is
// edge i of t, so outer edges keep their index.
void splitInside(TinMesh* mesh, TinTriangle* t, TinVertex* v) {
  TinVertex *c0 = t->c[0], *c1 = t->c[1], *c2 = t->c[2];
  TinTriangle* t1 = newTriangle(mesh);
  TinTriangle* t2 = newTriangle(mesh);
  setCorners(t1, c0, v, c2);
  setCorners(t2, c0, c1, v);
  moveOuterEdge(t, 1, t1, 1);
  moveOuterEdge(t, 2, t2, 2);
  t->c[0] = v;
  t->e[1] = t->e[2] = 0;
  linkEdges(t, 1, t1, 0);
  linkEdges(t, 2, t2, 0);
  linkEdges(t1, 2, t2, 1);
  v->useCount = 3;
  ++c0->useCount;
  ++c1->useCount;
  ++c2->useCount;
  v->triangle = t;
  c0->triangle = t1;
  c1->triangle = t;
  c2->triangle = t;
}

// Splits triangle t, whose corners (a, b, d) stand at (i, i+1, i+2), at v on
// edge i (b -> d): t keeps (a, b, v), the new triangle n takes (a, v, d).
// Returns n; the halves' edges i keep the split edge's byte, their neighbours
// are the caller's to set.
TinTriangle* splitHalf(TinMesh* mesh, TinTriangle* t, int i, TinVertex* v) {
  const int i1 = next3(i), i2 = prev3(i);
  TinVertex *a = t->c[i], *d = t->c[i2];
  TinTriangle* n = newTriangle(mesh);
  n->c[i] = a;
  n->c[i1] = v;
  n->c[i2] = d;
  moveOuterEdge(t, i1, n, i1);
  n->e[i] = t->e[i];
  t->c[i2] = v;
  t->e[i1] = 0;
  n->e[i2] = 0;
  linkEdges(t, i1, n, i2);
  ++a->useCount;
  v->useCount += 2;
  a->triangle = t;
  d->triangle = n;
  v->triangle = t;
  return n;
}

// v lies strictly inside edge i of t; with a neighbour u across it (edge j)
// both are split, four triangles around v, else two.
void splitEdge(TinMesh* mesh, TinTriangle* t, int i, TinVertex* v) {
  TinTriangle* u = t->t[i];
  const int j = t->e[i] & kTinEdgeIndexMask;
  TinTriangle* tn = splitHalf(mesh, t, i, v);
  if (u == nullptr) {
    tn->t[i] = nullptr;
    t->t[i] = nullptr;
    return;
  }
  TinVertex* b = u->c[prev3(j)];
  TinTriangle* un = splitHalf(mesh, u, j, v);
  // t keeps b -> v, un runs v -> b; tn runs v -> d, u keeps d -> v.
  linkEdges(t, i, un, j);
  linkEdges(tn, i, u, j);
  b->triangle = t;
}

}  // namespace

std::size_t gridCellOf(const TinMesh* mesh, std::int32_t x, std::int32_t y) {
  const TinMesh::Grid& grid = mesh->grid;
  const std::int64_t last = grid.cellsPerSide - 1;
  const std::int64_t column = std::clamp<std::int64_t>((std::int64_t(x) - mesh->xmin) / grid.cellWidth, 0, last);
  const std::int64_t row = std::clamp<std::int64_t>((std::int64_t(y) - mesh->ymin) / grid.cellHeight, 0, last);
  return static_cast<std::size_t>(column + (row << grid.level));
}

TinTriangle* newTriangle(TinMesh* mesh) {
  TinTriangle* triangle = mesh->trianglePool.take();
  triangle->prev = mesh->lastTriangle;
  (mesh->lastTriangle ? mesh->lastTriangle->next : mesh->firstTriangle) = triangle;
  mesh->lastTriangle = triangle;
  ++mesh->triangleCount;
  return triangle;
}

TinVertex* newVertex(TinMesh* mesh, std::int32_t x, std::int32_t y, float z, std::int32_t value) {
  TinVertex* vertex = mesh->vertexPool.take();
  vertex->x = x;
  vertex->y = y;
  vertex->z = z;
  vertex->value = value;
  vertex->prev = mesh->lastVertex;
  (mesh->lastVertex ? mesh->lastVertex->next : mesh->firstVertex) = vertex;
  mesh->lastVertex = vertex;
  ++mesh->vertexCount;
  return vertex;
}

TinVertex* insertAtLocation(TinMesh* mesh, TinTriangle* triangle, int location, std::int32_t x, std::int32_t y,
                            float z, std::int32_t value) {
  // Every record the split needs is in hand before the mesh changes, so an
  // out-of-memory failure leaves it whole.
  mesh->vertexPool.reserve(1);
  mesh->trianglePool.reserve(2);
  TinVertex* vertex = newVertex(mesh, x, y, z, value);
  if (location == kTinInside) splitInside(mesh, triangle, vertex);
  else splitEdge(mesh, triangle, location - kTinOnEdge0, vertex);
  enterGrid(mesh, vertex);
  if (mesh->delaunay) restoreAroundVertex(mesh, vertex);
  return vertex;
}

}  // namespace kwgeom::detail

using kwgeom::detail::next3;

void Tin_Init(TinMesh* mesh) {
  mesh->grid.cells.assign(kTinGridInitialCells, nullptr);
  mesh->vertexPool.reserve(1);
  mesh->trianglePool.reserve(1);
  mesh->firstVertex = mesh->lastVertex = nullptr;
  mesh->firstTriangle = mesh->lastTriangle = nullptr;
  mesh->vertexCount = mesh->triangleCount = 0;
  mesh->delaunay = true;
  mesh->tier = TinTier::Bits64;
  mesh->predicates = &kwgeom::detail::predicatesFor(mesh->tier);
  mesh->testStacks.clear();
}

void Tin_Clear(TinMesh* mesh) {
  while (mesh->firstTriangle != nullptr) {
    TinTriangle* triangle = mesh->firstTriangle;
    for (TinVertex* corner : triangle->c)
      if (corner != nullptr && --corner->useCount == 0) kwgeom::detail::releaseVertex(mesh, corner);
    kwgeom::detail::releaseTriangle(mesh, triangle);
  }
  // A vertex can only be left over when an update failed half-way.
  while (mesh->firstVertex != nullptr) kwgeom::detail::releaseVertex(mesh, mesh->firstVertex);
  // The grid must never lead a location to a released vertex.
  std::fill(mesh->grid.cells.begin(), mesh->grid.cells.end(), nullptr);
  mesh->testStacks.clear();
}

void Tin_Reset(TinMesh* mesh, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax, float z) {
  using namespace kwgeom::detail;
  if (mesh->grid.cells.empty()) Tin_Init(mesh);
  Tin_Clear(mesh);
  mesh->xmin = xmin;
  mesh->ymin = ymin;
  mesh->xmax = xmax;
  mesh->ymax = ymax;
  resetGrid(mesh);
  mesh->bentConstraints = 0;
  mesh->vertexPool.reserve(4);
  mesh->trianglePool.reserve(2);
  TinVertex* topLeft = newVertex(mesh, xmin, ymax, z, -1);
  TinVertex* bottomRight = newVertex(mesh, xmax, ymin, z, -1);
  TinVertex* bottomLeft = newVertex(mesh, xmin, ymin, z, -1);
  TinVertex* topRight = newVertex(mesh, xmax, ymax, z, -1);
  TinTriangle* lower = newTriangle(mesh);
  TinTriangle* upper = newTriangle(mesh);
  setCorners(lower, bottomLeft, topLeft, bottomRight);
  setCorners(upper, topRight, bottomRight, topLeft);
  linkEdges(lower, 0, upper, 0);
  topLeft->useCount = bottomRight->useCount = 2;
  bottomLeft->useCount = topRight->useCount = 1;
  topLeft->triangle = bottomRight->triangle = bottomLeft->triangle = lower;
  topRight->triangle = upper;
  mesh->grid.cells[0] = topRight;
  mesh->tier = tierForFrame(xmin, ymin, xmax, ymax);
  mesh->predicates = &predicatesFor(mesh->tier);
}

TinVertex* Tin_InsertPoint(TinMesh* mesh, std::int32_t x, std::int32_t y, float z, std::int32_t value) {
  int location = 0;
  TinTriangle* triangle = Tin_Locate(mesh, x, y, &location);
  if (triangle == nullptr) return nullptr;
  if (location < kTinOnEdge0) {
    TinVertex* existing = triangle->c[location];
    existing->z = z;
    existing->value = value;
    return existing;
  }
  return kwgeom::detail::insertAtLocation(mesh, triangle, location, x, y, z, value);
}

TinTier Tin_GetTier(const TinMesh* mesh) { return mesh->tier; }

bool Tin_ForceTier(TinMesh* mesh, TinTier tier) {
  const TinTier needed = kwgeom::detail::tierForFrame(mesh->xmin, mesh->ymin, mesh->xmax, mesh->ymax);
  if (tier < needed) return false;
  mesh->tier = tier;
  mesh->predicates = &kwgeom::detail::predicatesFor(tier);
  return true;
}
