#pragma once
// The polyline buffer of a drawing device: the parts of clipped lines and
// rings gathered for one PolyPolygon or PolyPolyline call. Its arrays live
// on a heap of their own, are kept from paint to paint and only grow.

#include <cstdint>

#include "presentation/draw/draw_geometry.h"
#include "support/tool/tool_heap.h"

inline constexpr std::int32_t DRAW_POLY_POINT_STEP = 1000;
inline constexpr std::int32_t DRAW_POLY_PART_STEP = 100;

struct DrawPolyBuffer {
  ToolHeap* heap = nullptr;
  std::int32_t growthStep = 0;     // points added when the array grows
  std::int32_t partCapacity = 0;
  std::int32_t pointCapacity = 0;
  std::int32_t pointTotal = 0;
  std::int32_t partCount = 0;
  DrawPoint* points = nullptr;
  std::int32_t* partSizes = nullptr;
};

// 0, or DRAW_ERR_NO_MEMORY (DRAW_ERR_NULL for a null buffer).
int Draw_PolyBufferInit(DrawPolyBuffer* buffer);
// Destroys the heap and clears the buffer; 0, or DRAW_ERR_NULL.
int Draw_PolyBufferFree(DrawPolyBuffer* buffer);
// Empties the buffer, keeping its arrays; 0, or DRAW_ERR_NULL.
int Draw_PolyReset(DrawPolyBuffer* buffer);
// Counts a part of n points written at the address Draw_PolyReserve gave;
// 0, DRAW_ERR_NULL, DRAW_ERR_NO_MEMORY.
int Draw_PolyAddPart(DrawPolyBuffer* buffer, std::int32_t pointCount);
// Where the next n points go; null for n <= 0, a null buffer or no memory.
DrawPoint* Draw_PolyReserve(DrawPolyBuffer* buffer, std::int32_t pointCount);
