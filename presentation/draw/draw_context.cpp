/*
 * Gives access to the paint's last error and its display-group values, allowing for a missing
 * context or state.
 */
#include "presentation/draw/draw_context.h"

#include "formats/registry/display_groups.h"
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

// The index is used unshifted: with a count of 3, indexes 1 to 3 read values[1] to values[3].
std::int32_t Draw_GetGroupValue(int index, const DrawContext* context) {
  const DisplayGroupTable* groups = context && context->state ? context->state->groups : nullptr;
  if (!groups || index <= 0 || index > groups->count || !groups->values) return 0;
  return groups->values[index];
}
