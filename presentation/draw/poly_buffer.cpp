/*
 * Gathers clipped polyline parts in one growing point array, with a second array holding the point
 * count of each part. A writer asks Draw_PolyReserve for room, fills in the points, then calls
 * Draw_PolyAddPart, which alone moves pointTotal forward; a second reserve before that returns the
 * same place. Growth may move the point array, so addresses from earlier reserves must not be
 * kept.
 */
#include "presentation/draw/poly_buffer.h"

#include <limits>

#include "presentation/draw/draw_codes.h"

namespace {

constexpr std::size_t kPolyHeapInitialBytes = 10240;

}  // namespace

int Draw_PolyBufferInit(DrawPolyBuffer* buffer) {
  if (!buffer) return DRAW_ERR_NULL;
  *buffer = {};
  buffer->heap = Tool_HeapCreate(kPolyHeapInitialBytes, 0);
  if (!buffer->heap) return DRAW_ERR_NO_MEMORY;
  buffer->partSizes = static_cast<std::int32_t*>(
      Tool_HeapAllocFlags(buffer->heap, sizeof(std::int32_t) * DRAW_POLY_PART_STEP, TOOL_HEAP_ZERO_MEMORY));
  if (!buffer->partSizes) {
    Draw_PolyBufferFree(buffer);
    return DRAW_ERR_NO_MEMORY;
  }
  buffer->growthStep = DRAW_POLY_POINT_STEP;
  buffer->partCapacity = DRAW_POLY_PART_STEP;
  // The point array is still null, so the first reserve allocates whatever this says: a reserve of
  // 10 points makes room for 1000 + 1000 = 2000.
  buffer->pointCapacity = DRAW_POLY_POINT_STEP;
  return DRAW_OK;
}

int Draw_PolyBufferFree(DrawPolyBuffer* buffer) {
  if (!buffer) return DRAW_ERR_NULL;
  if (buffer->heap) Tool_HeapDestroy(buffer->heap);
  *buffer = {};
  return DRAW_OK;
}

int Draw_PolyReset(DrawPolyBuffer* buffer) {
  if (!buffer) return DRAW_ERR_NULL;
  for (std::int32_t i = 0; i < buffer->partCount && buffer->partSizes; ++i) buffer->partSizes[i] = 0;
  buffer->partCount = 0;
  buffer->pointTotal = 0;
  return DRAW_OK;
}

int Draw_PolyAddPart(DrawPolyBuffer* buffer, std::int32_t pointCount) {
  if (!buffer || !buffer->heap) return DRAW_ERR_NULL;
  if (buffer->partCount >= buffer->partCapacity || !buffer->partSizes) {
    const std::int32_t capacity = buffer->partCapacity + DRAW_POLY_PART_STEP;
    // The fields change only after success, so a failed growth keeps the old array and its
    // capacity.
    void* grown = Tool_HeapRealloc(buffer->heap, buffer->partSizes, sizeof(std::int32_t) * capacity);
    if (!grown) return DRAW_ERR_NO_MEMORY;
    buffer->partSizes = static_cast<std::int32_t*>(grown);
    buffer->partCapacity = capacity;
  }
  buffer->partSizes[buffer->partCount++] = pointCount;
  buffer->pointTotal += pointCount;
  return DRAW_OK;
}

DrawPoint* Draw_PolyReserve(DrawPolyBuffer* buffer, std::int32_t pointCount) {
  if (!buffer || !buffer->heap || pointCount <= 0) return nullptr;
  // Tested by subtraction because pointTotal + pointCount could overflow; past this line the sum
  // fits.
  if (pointCount > std::numeric_limits<std::int32_t>::max() - buffer->pointTotal) return nullptr;
  if (!buffer->points || buffer->pointCapacity < buffer->pointTotal + pointCount) {
    // The larger step stays for later growth: 2500 points on a fresh buffer set it to 2500 and the
    // capacity to 3500.
    if (pointCount > buffer->growthStep) buffer->growthStep = pointCount;
    const std::int64_t capacity = static_cast<std::int64_t>(buffer->pointCapacity) + buffer->growthStep;
    if (capacity > std::numeric_limits<std::int32_t>::max()) return nullptr;
    void* grown = Tool_HeapRealloc(buffer->heap, buffer->points, sizeof(DrawPoint) * static_cast<std::size_t>(capacity));
    if (!grown) return nullptr;
    buffer->points = static_cast<DrawPoint*>(grown);
    buffer->pointCapacity = static_cast<std::int32_t>(capacity);
  }
  return buffer->points + buffer->pointTotal;
}
