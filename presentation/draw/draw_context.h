#pragma once
// The per-paint drawing context, its state and its device. Every drawing
// function of the library reports through the state's last error and goes
// on with the next word or item. Paints fill the rest of these records.

#include <cstdint>

#include "presentation/draw/draw_geometry.h"
#include "presentation/draw/poly_buffer.h"
#include "support/tool/tool_heap.h"

struct DrawState {
  ToolHeap* heap = nullptr;  // the paint heap: clip pieces and indexes, freed whole
  // The presentation drawing's current object, copied into every clip piece.
  std::uint8_t objectKind = 0;
  std::int32_t clipPieceCount = 0;  // clip pieces made during the paint
  std::int32_t objectRow = 0;
  std::int32_t objectIndex = 0;
  std::uint32_t flags = 0;    // the paint target's flags
  std::int32_t lastError = 0;
  std::int32_t argument = 0;  // the paint target's argument
};

struct DrawDevice {
  DrawClipBox clipBox;  // the paint rectangle
  DrawPolyBuffer polyBuffer;
};

struct DrawContext {
  DrawState* state = nullptr;
  DrawDevice* device = nullptr;
};

// The state's last error; DRAW_ERR_NULL for a null context.
int Draw_GetError(const DrawContext* context);
// Stores the code as the state's last error and returns it; DRAW_ERR_NULL
// for a null context.
int Draw_SetError(int code, DrawContext* context);
