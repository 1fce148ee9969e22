#pragma once
// Look-ups the word drawing routines share.

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "presentation/draw/clipping.h"
#include "presentation/draw/draw_context.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/pres_words.h"

namespace draw::detail {

// DRAW_ERR_NULL without context, state, device or chart record, else DRAW_OK.
int checkWordContext(const DrawContext* context);
// The view's draw flags, 0 without a view.
std::uint32_t viewFlags(const DrawContext& context);
// The line style behind a line-style word in the device's library, or null.
const DrawLineStyle* lineStyleOf(const DrawContext& context, PresWord word);
// The pieces closed into parts in the device's poly buffer: 0, or the
// output's error.
int collectAreaParts(DrawContext& context, ClipPiece* pieces);
// Of the poly buffer's first limit parts, part 0 and every part whose first
// point lies outside all the others: where each starts and its size.
struct AreaPart {
  const DrawPoint* points;
  std::int32_t count;
};
std::vector<AreaPart> separateParts(const DrawPolyBuffer& polygons, std::int32_t limit);
// Drawing points as device-context points.
std::vector<platform::gdi::POINT> devicePoints(const DrawPoint* points, std::int32_t count);

}  // namespace draw::detail
