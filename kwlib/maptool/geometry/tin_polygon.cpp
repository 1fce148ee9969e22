/*
 * Turns an area outline into triangles: ring points become constraint edges in the mesh, floods
 * from the outer ring's edges copy triangles into flat records, and a winding test on the stored
 * ring points picks the ones to hand out. The vertices and points arrays grow in step, and each
 * ring record addresses its slice of both. The job's state decides what an added point does, and
 * the caller must write it before each new ring. The inside test waits until the triangles are
 * read.
 */
#include "kwlib/maptool/geometry/tin_polygon.h"

#include "kwlib/maptool/array.h"
#include "kwlib/maptool/geometry/result_error.h"

namespace kwgeom::detail {
namespace {

constexpr std::uint32_t kPolygonTriangleStep = 512;
constexpr std::uint32_t kPolygonRingStep = 512;
constexpr std::uint32_t kPolygonVertexStep = 1024;
constexpr std::uint32_t kPolygonPointStep = 1024;
constexpr std::uint32_t kPolygonRegionStep = 64;

template <class Item>
Item* polygonItems(const cArray& array) {
  return static_cast<Item*>(array.items);
}

void appendPolygonItem(cArray* array, const void* item) {
  if (kwlib::maptool::cArray_Add(array, item, nullptr) == nullptr)
    throw ResultError(kResultOutOfMemory, "out of memory for the polygon job");
}

TinPolygonRing* lastPolygonRing(const TinPolygon* job) {
  return job->rings.count == 0 ? nullptr : &polygonItems<TinPolygonRing>(job->rings)[job->rings.count - 1];
}

TinVertex* polygonRingVertex(const TinPolygon* job, const TinPolygonRing& ring, std::uint32_t k) {
  return polygonItems<TinVertex*>(job->vertices)[ring.firstVertex + k];
}

// Only a ring started in the outer-ring state has to close. The repeated last point counts as a
// vertex, so a triangle A, B, C, A has 4 entries and passes, while A, B, A has 3 and fails.
bool polygonRingStands(const TinPolygon* job, const TinPolygonRing& ring) {
  if (!ring.closedRing) return true;
  if (ring.vertexCount <= 3) return false;
  const TinVertex* first = polygonRingVertex(job, ring, 0);
  const TinVertex* last = polygonRingVertex(job, ring, ring.vertexCount - 1);
  return first->x == last->x && first->y == last->y;
}

void startPolygonRing(TinPolygon* job, const IntPoint* point, float height, std::int32_t value) {
  TinVertex* vertex = Tin_InsertPoint(&job->mesh, point->x, point->y, height, value);
  if (vertex == nullptr) return;
  TinPolygonRing ring;
  ring.firstVertex = job->vertices.count;
  ring.vertexCount = 1;
  ring.closedRing = job->state == kTinPolygonOuterRing ? 1 : 0;
  ring.firstPoint = job->points.count;
  ring.pointCount = 1;
  appendPolygonItem(&job->rings, &ring);
  appendPolygonItem(&job->vertices, &vertex);
  appendPolygonItem(&job->points, point);
  job->state = kTinPolygonInRing;
}

void continuePolygonRing(TinPolygon* job, const IntPoint* point, float height, std::int32_t value) {
  TinPolygonRing* ring = lastPolygonRing(job);
  TinVertex* last = polygonRingVertex(job, *ring, ring->vertexCount - 1);
  // The segment starts at the last vertex the ring accepted. When the insertion yields null the
  // point is skipped, and the next one is joined to that same earlier vertex.
  TinVertex* vertex = Tin_InsertSegment(&job->mesh, point->x, point->y, height, value, last);
  if (vertex == nullptr) return;
  appendPolygonItem(&job->vertices, &vertex);
  appendPolygonItem(&job->points, point);
  ++ring->vertexCount;
  ++ring->pointCount;
}

// Flood sink: keeps every triangle whose corners all have a height.
void collectPolygonTriangle(void* context, TinTriangle* triangle, unsigned) {
  TinPolygonTriangle record;
  for (int i = 0; i < 3; ++i) {
    const TinVertex* corner = triangle->c[i];
    if (!Tin_HasHeight(corner->z)) return;
    record.corners[i] = {corner->x, corner->y, corner->z};
    record.values[i] = corner->value;
  }
  appendPolygonItem(static_cast<cArray*>(context), &record);
}

// Winding of the ring around the point (x / 6, y / 6).
int windingAroundSixths(const TinPolygon* job, const TinPolygonRing& ring, std::int64_t x, std::int64_t y) {
  return PointInPolygonScaled(x, y, 6, &polygonItems<IntPoint>(job->points)[ring.firstPoint], ring.pointCount);
}

// A triangle counts as inside when the point two thirds of the way from the
// middle of its first edge to its third corner, (c0 + c1 + 4 c2) / 6, lies
// inside or on the outer ring and neither on nor inside a clockwise further
// ring. The point is tested exactly: rounded to integers it can leave a thin
// triangle and drop it from the area.
bool polygonTriangleInside(const TinPolygon* job, const TinPolygonTriangle& record) {
  const TinPolygonCorner* c = record.corners;
  // The sums stay undivided and in 64 bits, because six times a 32-bit coordinate can overflow 32
  // bits. For corners (0, 0), (0, 6), (6, 0) they are x = 24 and y = 6, which stands for the point
  // (4, 1).
  const std::int64_t x = std::int64_t(c[0].x) + c[1].x + 4 * std::int64_t(c[2].x);
  const std::int64_t y = std::int64_t(c[0].y) + c[1].y + 4 * std::int64_t(c[2].y);
  const TinPolygonRing* rings = polygonItems<TinPolygonRing>(job->rings);
  if (windingAroundSixths(job, rings[0], x, y) == 0) return false;
  for (std::uint32_t r = 1; r < job->rings.count; ++r) {
    // On the ring (1 or 2) or wound clockwise around the point (+8 per turn).
    if (windingAroundSixths(job, rings[r], x, y) > 0) return false;
  }
  return true;
}

// With exact rings no ring crosses the inside of a flooded region (rings run
// along constraint edges, which bound the regions), so the first triangle of a
// region answers for all of them; else every triangle is tested.
bool recordInside(TinPolygon* job, std::uint32_t index, const TinPolygonTriangle& record) {
  if (!job->ringsExact || job->regions.count == 0) return polygonTriangleInside(job, record);
  TinPolygonRegion* regions = polygonItems<TinPolygonRegion>(job->regions);
  // Indexes must not go down between calls, since the position only moves forward. With regions
  // starting at records 0, 5 and 9, index 5 moves to the second region, which then serves records
  // 5 to 8.
  while (job->regionPosition + 1 < job->regions.count && regions[job->regionPosition + 1].firstTriangle <= index)
    ++job->regionPosition;
  TinPolygonRegion& region = regions[job->regionPosition];
  if (region.inside < 0) region.inside = polygonTriangleInside(job, record) ? 1 : 0;
  return region.inside != 0;
}

}  // namespace
}  // namespace kwgeom::detail

TinPolygon::TinPolygon() {
  using namespace kwgeom::detail;
  cArray_Init(&triangles, sizeof(TinPolygonTriangle), kPolygonTriangleStep);
  cArray_Init(&rings, sizeof(TinPolygonRing), kPolygonRingStep);
  cArray_Init(&vertices, sizeof(TinVertex*), kPolygonVertexStep);
  cArray_Init(&points, sizeof(IntPoint), kPolygonPointStep);
  cArray_Init(&regions, sizeof(TinPolygonRegion), kPolygonRegionStep);
  Tin_Init(&mesh);
}

TinPolygon::~TinPolygon() {
  cArray_Free(&triangles);
  cArray_Free(&rings);
  cArray_Free(&vertices);
  cArray_Free(&points);
  cArray_Free(&regions);
}

bool TinPolygon_Begin(TinPolygon* job, const IntRect* frame) {
  cArray_Empty(&job->rings);
  // The vertex pointers have to go along with the rings, because the reset below releases the
  // vertices they point to for reuse.
  cArray_Empty(&job->vertices);
  cArray_Empty(&job->points);
  job->state = kTinPolygonOuterRing;
  // Closed first, so a refused frame leaves a job that ignores points and cannot finish. A frame
  // of zero width or height is refused too.
  job->open = false;
  if (frame->minX >= frame->maxX || frame->minY >= frame->maxY) return false;
  job->frame = *frame;
  Tin_Reset(&job->mesh, frame->minX, frame->minY, frame->maxX, frame->maxY, 0.0f);
  job->open = true;
  return true;
}

void TinPolygon_AddPoint(TinPolygon* job, const IntPoint* point, float height, std::int32_t value) {
  using namespace kwgeom::detail;
  if (!job->open || !Rect_ContainsPoint(&job->frame, point)) return;
  switch (job->state) {
    case kTinPolygonOuterRing:
    case kTinPolygonHole: startPolygonRing(job, point, height, value); break;
    case kTinPolygonInRing: continuePolygonRing(job, point, height, value); break;
    case kTinPolygonLoosePoints: Tin_InsertPoint(&job->mesh, point->x, point->y, height, value); break;
    default: break;
  }
}

bool TinPolygon_CloseRing(TinPolygon* job) {
  using namespace kwgeom::detail;
  const TinPolygonRing* ring = lastPolygonRing(job);
  // Success leaves the state alone, so without a new state from the caller further points would
  // extend the same ring.
  if (job->state != kTinPolygonFailed && ring != nullptr && polygonRingStands(job, *ring)) return true;
  // A second call after a failure drops nothing, so rings accepted earlier stay. The ring is
  // popped last because both truncations still read its offsets.
  if (ring != nullptr && job->state != kTinPolygonFailed) {
    cArray_Truncate(&job->vertices, static_cast<std::int32_t>(ring->firstVertex));
    cArray_Truncate(&job->points, static_cast<std::int32_t>(ring->firstPoint));
    cArray_Pop(&job->rings);
  }
  job->state = kTinPolygonFailed;
  return false;
}

bool TinPolygon_Finish(TinPolygon* job, TinPolygonCorner* outCorners, std::int32_t* outValues, bool clearMesh) {
  using namespace kwgeom::detail;
  // Emptied before the checks, so a refused finish leaves nothing to read.
  cArray_Empty(&job->triangles);
  cArray_Empty(&job->regions);
  job->readPosition = job->regionPosition = 0;
  const TinPolygonRing* last = lastPolygonRing(job);
  if (!job->open || last == nullptr || !polygonRingStands(job, *last)) return false;
  const TinPolygonRing& outer = polygonItems<TinPolygonRing>(job->rings)[0];
  for (std::uint32_t k = 0; k < outer.vertexCount; ++k) polygonRingVertex(job, outer, k)->mark = 0;
  for (std::uint32_t k = 0; k + 1 < outer.vertexCount; ++k) {
    TinVertex* from = polygonRingVertex(job, outer, k);
    TinVertex* to = polygonRingVertex(job, outer, k + 1);
    // A flood sets bit 0 of vertex marks; skipping edges with a marked end keeps a region already
    // flooded from being collected again.
    if ((from->mark & 1) != 0 || (to->mark & 1) != 0) continue;
    TinPolygonRegion region;
    region.firstTriangle = job->triangles.count;
    // The outer ring runs counter-clockwise with its inside on the left, while the flood takes the
    // right of its edge, so the ends are passed in reverse.
    Tin_FloodFromEdge(&job->mesh, to, from, &collectPolygonTriangle, &job->triangles);
    // A flood that stored nothing gets no region, so no two regions share a first record.
    if (job->triangles.count > region.firstTriangle) appendPolygonItem(&job->regions, &region);
  }
  job->ringsExact = job->mesh.bentConstraints == 0;
  // The collected records and ring points are copies, so reading goes on after the clear. The
  // vertex pointers then lead to released records, so the job stays closed until the next begin.
  if (clearMesh) {
    Tin_Clear(&job->mesh);
    job->open = false;
  }
  return TinPolygon_Next(job, outCorners, outValues);
}

bool TinPolygon_Next(TinPolygon* job, TinPolygonCorner* outCorners, std::int32_t* outValues) {
  using namespace kwgeom::detail;
  if (job->rings.count == 0) return false;
  while (job->readPosition < job->triangles.count) {
    const TinPolygonTriangle& record = polygonItems<TinPolygonTriangle>(job->triangles)[job->readPosition];
    if (!recordInside(job, job->readPosition++, record)) continue;
    for (int i = 0; i < 3; ++i) {
      // Records are clockwise; reading them backwards hands them out counter-clockwise, like the
      // outer ring. The values are reversed alike to stay with their corners.
      outCorners[i] = record.corners[2 - i];
      outValues[i] = record.values[2 - i];
    }
    return true;
  }
  return false;
}
