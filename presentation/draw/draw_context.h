#pragma once
// The per-paint drawing context and its state. Every drawing function of
// the library reports through the state's last error and goes on.

#include <cstdint>

struct DrawState {
  std::int32_t lastError = 0;
  std::uint32_t flags = 0;    // the paint target's flags
  std::int32_t argument = 0;  // the paint target's argument
};

struct DrawContext {
  DrawState* state = nullptr;
};

// The state's last error; DRAW_ERR_NULL for a null context.
int Draw_GetError(const DrawContext* context);
// Stores the code as the state's last error and returns it; DRAW_ERR_NULL
// for a null context.
int Draw_SetError(int code, DrawContext* context);
