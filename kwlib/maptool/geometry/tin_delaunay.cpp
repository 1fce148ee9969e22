#include "kwlib/maptool/geometry/detail/tin_internal.h"

namespace kwgeom::detail {

// Queues edge i of the triangle for the swap test. A triangle already waiting
// on a stack takes the edge from its side instead, so each edge is tested once.
void queueEdge(TinMesh* mesh, TinTriangle* triangle, int edge) {
  if (isConstraint(triangle, edge)) return;
  TinTriangle* neighbour = triangle->t[edge];
  if (neighbour == nullptr) return;
  if (neighbour->flags & kTinOnStack) {
    neighbour->flags |= static_cast<std::uint8_t>(1 << (triangle->e[edge] & kTinEdgeIndexMask));
    return;
  }
  triangle->flags |= static_cast<std::uint8_t>(1 << edge);
  if (triangle->flags & kTinOnStack) return;
  triangle->flags |= kTinOnStack;
  // A full stack is never enlarged: the triangle starts a fresh one, which is
  // worked off before the stacks below it.
  if (mesh->testStacks.empty() || mesh->testStacks.back().size == kTinTestStackSize) mesh->testStacks.emplace_back();
  TinMesh::TestStack& stack = mesh->testStacks.back();
  stack.items[stack.size++] = triangle;
}

void processTestStacks(TinMesh* mesh) {
  while (!mesh->testStacks.empty()) {
    TinMesh::TestStack& stack = mesh->testStacks.back();
    if (stack.size == 0) {
      mesh->testStacks.pop_back();
      continue;
    }
    TinTriangle* t = stack.items[stack.size - 1];
    const int waiting = t->flags & kTinWaitingEdges;
    if (waiting == 0) {
      t->flags &= ~kTinOnStack;
      --stack.size;
      continue;
    }
    const int i = waiting & 1 ? 0 : waiting & 2 ? 1 : 2;
    t->flags &= static_cast<std::uint8_t>(~(1 << i));
    if ((t->flags & kTinWaitingEdges) == 0) {
      t->flags &= ~kTinOnStack;
      --stack.size;
    }
    TinTriangle* u = t->t[i];
    if (u == nullptr || isConstraint(t, i)) continue;
    const int j = t->e[i] & kTinEdgeIndexMask;
    if (mesh->predicates->keepEdge(t->c[i], t->c[next3(i)], u->c[j], t->c[prev3(i)])) continue;
    t->flags &= ~kTinWaitingEdges;
    u->flags &= ~kTinWaitingEdges;
    Tin_FlipEdge(t, i);
    // The four outer edges of the new pair.
    queueEdge(mesh, t, i);
    queueEdge(mesh, t, prev3(i));
    queueEdge(mesh, u, j);
    queueEdge(mesh, u, prev3(j));
  }
}

void restoreAroundVertex(TinMesh* mesh, TinVertex* vertex) {
  visitAroundVertex(vertex, [&](TinTriangle* triangle, int corner) {
    queueEdge(mesh, triangle, corner);
    return false;
  });
  processTestStacks(mesh);
}

}  // namespace kwgeom::detail
