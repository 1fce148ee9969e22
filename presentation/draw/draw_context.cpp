#include "presentation/draw/draw_context.h"

#include "presentation/draw/draw_codes.h"

int Draw_GetError(const DrawContext* context) {
  if (!context || !context->state) return DRAW_ERR_NULL;
  return context->state->lastError;
}

int Draw_SetError(int code, DrawContext* context) {
  if (!context || !context->state) return DRAW_ERR_NULL;
  context->state->lastError = code;
  return code;
}
