#include "kwlib/maptool/geometry/detail/tin_internal.h"

namespace kwgeom::detail {
namespace {

void labelOpposite(TinVertex* vertex, std::uint32_t label) {
  if (vertex->label != kTinLabelOnConstraint) vertex->label = label;
}

}  // namespace

bool findDirectedEdge(const TinVertex* from, const TinVertex* to, TinTriangle** outTriangle, int* outEdge) {
  return visitAroundVertex(from, [&](TinTriangle* triangle, int corner) {
    if (triangle->c[next3(corner)] != to) return false;
    *outTriangle = triangle;
    *outEdge = prev3(corner);
    return true;
  });
}

bool findEdge(const TinVertex* from, const TinVertex* to, TinTriangle** outTriangle, int* outEdge) {
  return findDirectedEdge(from, to, outTriangle, outEdge) || findDirectedEdge(to, from, outTriangle, outEdge);
}

bool markConstraint(const TinVertex* from, const TinVertex* to) {
  TinTriangle* triangle = nullptr;
  int edge = 0;
  if (findDirectedEdge(from, to, &triangle, &edge)) {
    triangle->e[edge] |= kTinEdgeConstraint | kTinEdgeForward;
    labelOpposite(triangle->c[edge], kTinLabelRightOfConstraint);
    if (TinTriangle* other = triangle->t[edge]) {
      const int j = triangle->e[edge] & kTinEdgeIndexMask;
      other->e[j] = static_cast<std::uint8_t>((other->e[j] | kTinEdgeConstraint) & ~kTinEdgeForward);
      labelOpposite(other->c[j], kTinLabelLeftOfConstraint);
    }
    return true;
  }
  // Only the left side exists: the edge lies on the frame.
  if (!findDirectedEdge(to, from, &triangle, &edge)) return false;
  triangle->e[edge] = static_cast<std::uint8_t>((triangle->e[edge] | kTinEdgeConstraint) & ~kTinEdgeForward);
  labelOpposite(triangle->c[edge], kTinLabelLeftOfConstraint);
  return true;
}

void unmarkConstraint(TinTriangle* triangle, int edge) {
  triangle->e[edge] &= kTinEdgeIndexMask;
  if (TinTriangle* other = triangle->t[edge]) other->e[triangle->e[edge]] &= kTinEdgeIndexMask;
}

}  // namespace kwgeom::detail

using kwgeom::detail::linkEdges;
using kwgeom::detail::next3;
using kwgeom::detail::prev3;

int Tin_CornerIndex(const TinTriangle* triangle, const TinVertex* vertex) {
  for (int i = 0; i < 3; ++i)
    if (triangle->c[i] == vertex) return i;
  return -1;
}

TinTriangle* Tin_TurnClockwise(const TinTriangle* triangle, int corner, int* outCorner) {
  const int edge = next3(corner);
  TinTriangle* neighbour = triangle->t[edge];
  if (neighbour != nullptr) *outCorner = next3(triangle->e[edge] & kTinEdgeIndexMask);
  return neighbour;
}

TinTriangle* Tin_TurnCounterClockwise(const TinTriangle* triangle, int corner, int* outCorner) {
  const int edge = prev3(corner);
  TinTriangle* neighbour = triangle->t[edge];
  if (neighbour != nullptr) *outCorner = prev3(triangle->e[edge] & kTinEdgeIndexMask);
  return neighbour;
}

// Triangle t = (a, b, d) at (i, i+1, i+2) and its neighbour u = (c, d, b) at
// (j, j+1, j+2) become t = (a, b, c) and u = (c, d, a): the diagonal b-d gives
// way to a-c, both stay clockwise, the outer edges keep their bytes and each
// triangle keeps its diagonal byte's marks on the new diagonal.
bool Tin_FlipEdge(TinTriangle* t, int i) {
  TinTriangle* u = t->t[i];
  if (u == nullptr) return false;
  const int i1 = next3(i), i2 = prev3(i);
  const int j = t->e[i] & kTinEdgeIndexMask, j1 = next3(j), j2 = prev3(j);
  TinVertex *a = t->c[i], *b = t->c[i1], *d = t->c[i2], *c = u->c[j];
  TinTriangle *tOuter = t->t[i1], *uOuter = u->t[j1];
  const std::uint8_t tOuterByte = t->e[i1], uOuterByte = u->e[j1];
  const std::uint8_t tDiagonal = t->e[i] & ~kTinEdgeIndexMask, uDiagonal = u->e[j] & ~kTinEdgeIndexMask;
  t->c[i2] = c;
  u->c[j2] = a;
  t->e[i] = uOuterByte;
  linkEdges(t, i, uOuter, uOuterByte & kTinEdgeIndexMask);
  u->e[j] = tOuterByte;
  linkEdges(u, j, tOuter, tOuterByte & kTinEdgeIndexMask);
  t->e[i1] = tDiagonal;
  u->e[j1] = uDiagonal;
  linkEdges(t, i1, u, j1);
  --b->useCount;
  --d->useCount;
  ++a->useCount;
  ++c->useCount;
  b->triangle = t;
  d->triangle = u;
  return true;
}
