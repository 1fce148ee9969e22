#pragma once
// Drawing one laid-out line of text at a reference point, shared by the
// text output calls and the formatted text.

#include "platform/gdi/detail/font_engine.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi::detail {

// Draws the line with its alignment flags applied in the frame turned by
// angleDegrees (counter-clockwise) about the device point; in OPAQUE mode
// the text cell is filled with the background colour first.
void drawTextLine(HDC dc, QPointF devicePoint, const ResolvedFont& font, const GlyphLine& line, UINT align,
                  double angleDegrees);

}  // namespace platform::gdi::detail
