/*
 * Tests count and box before the vertices, so point lists are compared only for edges that could
 * match; null records or missing vertices give 0.
 */
#include "chart/model/edge_compare.h"

#include "chart/model/detail/element_rows.h"
#include "chart/model/plane_math.h"

int CompareEdges(const ChEdgeRecord* edge, const ChEdgeRecord* other) {
  if (!edge || !other || edge->vertexCount != other->vertexCount || !(edge->box == other->box)) return 0;
  if (edge->vertexCount > 0 && (!edge->vertices || !other->vertices)) return 0;
  return ch_ComparePointLists(edge->vertexCount, edge->vertices, other->vertexCount, other->vertices);
}
