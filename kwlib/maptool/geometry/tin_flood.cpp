#include <new>
#include <vector>

#include "kwlib/maptool/geometry/detail/tin_internal.h"

namespace kwgeom::detail {
namespace {

// Marks a triangle visited and notes which of its edges bound the region.
void enterFloodedTriangle(TinTriangle* triangle) {
  std::uint8_t flags = kTinVisited;
  for (int i = 0; i < 3; ++i)
    if (isConstraint(triangle, i) || triangle->t[i] == nullptr) flags |= static_cast<std::uint8_t>(1 << i);
  triangle->flags = flags;
}

// Depth-first over edges that are neither constraints nor on the frame. The
// path grows as needed, so a region of any depth is flooded whole; when even
// that fails, the triangles reached so far are delivered.
void floodRegion(TinTriangle* start) {
  std::vector<TinTriangle*> path;
  try {
    path.reserve(256);
    enterFloodedTriangle(start);
    path.push_back(start);
    while (!path.empty()) {
      TinTriangle* triangle = path.back();
      path.pop_back();
      for (int i = 0; i < 3; ++i) {
        TinTriangle* neighbour = triangle->t[i];
        if ((triangle->flags & (1 << i)) || (neighbour->flags & kTinVisited)) continue;
        enterFloodedTriangle(neighbour);
        path.push_back(neighbour);
      }
    }
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace
}  // namespace kwgeom::detail

int Tin_FloodFromEdge(TinMesh* mesh, TinVertex* a, TinVertex* b, TinFloodSink sink, void* context) {
  using namespace kwgeom::detail;
  if (a == nullptr || b == nullptr) return kTinFloodMissingVertex;
  TinTriangle* start = nullptr;
  int edge = 0;
  if (!findDirectedEdge(a, b, &start, &edge)) return kTinFloodNoSuchEdge;
  if (!isConstraint(start, edge) && start->t[edge] != nullptr) return kTinFloodOpenEdge;
  for (TinTriangle* triangle = mesh->firstTriangle; triangle != nullptr; triangle = triangle->next) triangle->flags = 0;
  floodRegion(start);
  for (TinTriangle* triangle = mesh->firstTriangle; triangle != nullptr; triangle = triangle->next) {
    if ((triangle->flags & kTinVisited) == 0) continue;
    if (sink != nullptr) sink(context, triangle, triangle->flags & kTinWaitingEdges);
    for (TinVertex* corner : triangle->c) corner->mark |= 1;
    triangle->flags = 0;
  }
  return 0;
}
