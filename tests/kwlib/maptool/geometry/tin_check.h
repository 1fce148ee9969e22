// Checks of a whole mesh for the triangulator tests: the record links, the
// clockwise order, use counts, constraint marks on both sides, the in-circle
// property across unconstrained edges, and chains of constraint edges. They
// compute with their own formulas, not the mesh's predicates.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kwlib/maptool/geometry/tin_mesh.h"

namespace tincheck {

inline __int128 cross(const TinVertex* a, const TinVertex* b, const TinVertex* c) {
  return __int128(std::int64_t(b->x) - a->x) * (std::int64_t(c->y) - a->y) -
         __int128(std::int64_t(b->y) - a->y) * (std::int64_t(c->x) - a->x);
}

// Empty when the mesh is sound, else what is wrong first.
inline std::string meshFault(const TinMesh& mesh) {
  std::ostringstream fault;
  std::map<const TinVertex*, int> uses;
  std::uint32_t triangles = 0;
  for (const TinTriangle* t = mesh.firstTriangle; t != nullptr; t = t->next, ++triangles) {
    for (int i = 0; i < 3; ++i) {
      if (t->c[i] == nullptr) return "null corner";
      ++uses[t->c[i]];
    }
    if (cross(t->c[0], t->c[1], t->c[2]) >= 0) {
      fault << "triangle not clockwise: (" << t->c[0]->x << "," << t->c[0]->y << ") (" << t->c[1]->x << ","
            << t->c[1]->y << ") (" << t->c[2]->x << "," << t->c[2]->y << ")";
      return fault.str();
    }
    for (int i = 0; i < 3; ++i) {
      const TinTriangle* u = t->t[i];
      if (u == nullptr) continue;
      const int j = t->e[i] & kTinEdgeIndexMask;
      if (u->t[j] != t || (u->e[j] & kTinEdgeIndexMask) != i) return "neighbour links differ";
      if (u->c[(j + 1) % 3] != t->c[(i + 2) % 3] || u->c[(j + 2) % 3] != t->c[(i + 1) % 3])
        return "neighbours do not share the edge";
      if ((t->e[i] & kTinEdgeConstraint) != (u->e[j] & kTinEdgeConstraint)) return "constraint marked on one side";
      if ((t->e[i] & kTinEdgeConstraint) && ((t->e[i] ^ u->e[j]) & kTinEdgeForward) == 0)
        return "constraint direction on both or neither side";
    }
  }
  if (triangles != mesh.triangleCount) return "triangle count differs from the list";
  std::uint32_t vertices = 0;
  for (const TinVertex* v = mesh.firstVertex; v != nullptr; v = v->next, ++vertices) {
    if (uses[v] != v->useCount) {
      fault << "use count of (" << v->x << "," << v->y << ") is " << v->useCount << ", counted " << uses[v];
      return fault.str();
    }
    if (v->triangle == nullptr || Tin_CornerIndex(v->triangle, v) < 0) return "vertex triangle lacks the vertex";
  }
  if (vertices != mesh.vertexCount) return "vertex count differs from the list";
  if (uses.size() != vertices) return "a corner is not in the vertex list";
  return {};
}

// Sign of the in-circle determinant: positive when d lies strictly inside the
// circle through the clockwise triangle (a, b, c). Coordinates must stay
// within about 2^20 of each other.
inline int inCircle(const TinVertex* a, const TinVertex* b, const TinVertex* c, const TinVertex* d) {
  auto row = [&](const TinVertex* p, __int128* out) {
    const __int128 dx = std::int64_t(p->x) - d->x, dy = std::int64_t(p->y) - d->y;
    out[0] = dx;
    out[1] = dy;
    out[2] = dx * dx + dy * dy;
  };
  __int128 ra[3], rb[3], rc[3];
  row(a, ra);
  row(b, rb);
  row(c, rc);
  const __int128 det = ra[0] * (rb[1] * rc[2] - rb[2] * rc[1]) - ra[1] * (rb[0] * rc[2] - rb[2] * rc[0]) +
                       ra[2] * (rb[0] * rc[1] - rb[1] * rc[0]);
  // The determinant is positive for d inside a counter-clockwise circle.
  return det < 0 ? 1 : det > 0 ? -1 : 0;
}

// Unconstrained interior edges whose far corner lies strictly inside the circle.
inline int nonDelaunayEdges(const TinMesh& mesh) {
  int count = 0;
  for (const TinTriangle* t = mesh.firstTriangle; t != nullptr; t = t->next)
    for (int i = 0; i < 3; ++i) {
      const TinTriangle* u = t->t[i];
      if (u == nullptr || (t->e[i] & kTinEdgeConstraint)) continue;
      if (inCircle(t->c[0], t->c[1], t->c[2], u->c[t->e[i] & kTinEdgeIndexMask]) > 0) ++count;
    }
  return count;
}

inline const TinVertex* vertexAt(const TinMesh& mesh, std::int32_t x, std::int32_t y) {
  for (const TinVertex* v = mesh.firstVertex; v != nullptr; v = v->next)
    if (v->x == x && v->y == y) return v;
  return nullptr;
}

inline std::map<const TinVertex*, std::set<const TinVertex*>> constraintGraph(const TinMesh& mesh) {
  std::map<const TinVertex*, std::set<const TinVertex*>> graph;
  for (const TinTriangle* t = mesh.firstTriangle; t != nullptr; t = t->next)
    for (int i = 0; i < 3; ++i)
      if (t->e[i] & kTinEdgeConstraint) {
        graph[t->c[(i + 1) % 3]].insert(t->c[(i + 2) % 3]);
        graph[t->c[(i + 2) % 3]].insert(t->c[(i + 1) % 3]);
      }
  return graph;
}

// The vertices of a chain of constraint edges from (x0, y0) to (x1, y1) whose
// every vertex lies within `tolerance` of the straight segment and which moves
// towards the end at every step; empty when there is none.
inline std::vector<const TinVertex*> constraintChain(const TinMesh& mesh, std::int32_t x0, std::int32_t y0,
                                                     std::int32_t x1, std::int32_t y1, double tolerance = 0) {
  const TinVertex* from = vertexAt(mesh, x0, y0);
  const TinVertex* to = vertexAt(mesh, x1, y1);
  if (from == nullptr || to == nullptr) return {};
  const auto graph = constraintGraph(mesh);
  const double dx = double(x1) - x0, dy = double(y1) - y0, length = std::max(1.0, std::sqrt(dx * dx + dy * dy));
  auto along = [&](const TinVertex* v) { return ((v->x - double(x0)) * dx + (v->y - double(y0)) * dy) / length; };
  auto off = [&](const TinVertex* v) { return std::abs((v->x - double(x0)) * dy - (v->y - double(y0)) * dx) / length; };
  std::vector<const TinVertex*> chain{from};
  while (chain.back() != to) {
    const auto found = graph.find(chain.back());
    if (found == graph.end()) return {};
    const TinVertex* best = nullptr;
    for (const TinVertex* n : found->second)
      if (off(n) <= tolerance && along(n) > along(chain.back()) && (best == nullptr || along(n) < along(best)))
        best = n;
    if (best == nullptr) return {};
    chain.push_back(best);
  }
  return chain;
}

// The triangulation as sorted corner triples (each starting at its smallest
// corner), for comparing meshes built in different ways.
inline std::vector<std::array<std::int64_t, 3>> shape(const TinMesh& mesh) {
  std::vector<std::array<std::int64_t, 3>> triangles;
  for (const TinTriangle* t = mesh.firstTriangle; t != nullptr; t = t->next) {
    std::array<std::int64_t, 3> corners;
    for (int i = 0; i < 3; ++i) corners[i] = (std::int64_t(t->c[i]->x) << 32) ^ std::uint32_t(t->c[i]->y);
    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
    triangles.push_back(corners);
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

}  // namespace tincheck
