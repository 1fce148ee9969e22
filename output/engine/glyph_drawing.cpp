// Runs of glyphs the device context cannot draw by itself: hollow outlines,
// slanted and mirrored glyphs (filled from their own outline), and runs that
// honour the text alignment while doing so.

#include <cmath>
#include <numbers>
#include <vector>

#include "output/engine/glyph_outline.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
// TA_LEFT is 0, TA_RIGHT 2 and TA_CENTER 6. The masked bits must be compared as a whole, because
// the bit of TA_RIGHT is also set in TA_CENTER.
constexpr gdi::UINT kHorizontalAlignMask = 6;
constexpr gdi::UINT kVerticalAlignMask = 24;

// The offset that places a glyph of that width like the text alignment
// would, turned by the orientation (radians).
gdi::POINT alignmentOffset(gdi::UINT align, int width, const gdi::TEXTMETRIC& metrics, double orientation) {
  // The offset is first taken for upright text with device y down: top alignment moves the
  // baseline down by the ascent, bottom alignment moves it up by the descent. The turn comes last.
  // For TA_RIGHT with width 10 at 90 degrees, dx = -10 turns into (0, 10), so a glyph running
  // upwards ends at the point.
  double dx = 0, dy = 0;
  if ((align & kHorizontalAlignMask) == gdi::TA_RIGHT) dx = -width;
  if ((align & kHorizontalAlignMask) == gdi::TA_CENTER) dx = -(width / 2);
  if ((align & kVerticalAlignMask) == gdi::TA_TOP) dy = metrics.tmAscent;
  if ((align & kVerticalAlignMask) == gdi::TA_BOTTOM) dy = -metrics.tmDescent;
  return gdi::POINT{static_cast<std::int32_t>(dx * std::cos(orientation) + dy * std::sin(orientation)),
                    static_cast<std::int32_t>(dy * std::cos(orientation) - dx * std::sin(orientation))};
}

int characterWidth(gdi::HDC dc, char16_t character) {
  int width = 0;
  gdi::GetCharWidth32W(dc, character, character, &width);
  return width;
}

}  // namespace

void PCDrawer::DrawGlyphs(gdi::HDC dc, int x, int y, const char16_t* text, int count, const gdi::COLORREF* colour,
                          double orientation, double slant, int mirror) {
  if (!text || count <= 0) return;
  // Outline mode comes before the slant and mirror tests, as the matrix covers both. The colour
  // argument counts in this branch alone; the others draw in the text colour of the device
  // context.
  if (outlineMode) {
    const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, colour ? *colour : gdi::GetTextColor(dc));
    const gdi::HGDIOBJ previous = gdi::SelectObject(dc, pen);
    const double shear = SlantShear(slant);
    for (int i = 0; i < count; ++i) {
      gdi::GLYPHMETRICS metrics;
      std::vector<std::uint8_t> outline;
      const gdi::MAT2 matrix = BuildGlyphMatrix(orientation * kRadiansPerDegree, mirror != 0, shear);
      // A blank such as a space succeeds with an empty outline, strokes nothing and still moves
      // the pen below.
      if (!GetNativeGlyph(dc, text[i], matrix, &metrics, &outline)) continue;
      StrokeGlyphOutline(outline.data(), static_cast<std::uint32_t>(outline.size()), dc, x, y);
      x += metrics.gmCellIncX;
      // The cell increment has y up while device y runs down, hence the minus; turned text moves
      // in both directions.
      y -= metrics.gmCellIncY;
    }
    // The old pen goes back first, because a GDI object must not be deleted while it is selected.
    gdi::SelectObject(dc, previous);
    gdi::DeleteObject(pen);
    return;
  }
  // TextOutW takes no angle, so the orientation of plain text has to come from the selected font.
  if (slant == 0 && !mirror) {
    gdi::TextOutW(dc, x, y, text, count);
    return;
  }
  if (outputEngine->IsRasterRendering()) {
    DrawFilledGlyphs(text, count, x, y, orientation, slant, mirror, dc);
  } else {
    DrawBitmapGlyphs(dc, text, count, x, y, orientation, slant, mirror);
  }
}

void PCDrawer::DrawGlyphsAligned(gdi::HDC dc, int x, int y, const char16_t* text, int count,
                                 const gdi::COLORREF* colour, double orientation, double slant, int mirror) {
  if (!text || count <= 0) return;
  const gdi::UINT align = gdi::GetTextAlign(dc);
  const bool leftBaseline = (align & kHorizontalAlignMask) == gdi::TA_LEFT &&
                            (align & kVerticalAlignMask) == gdi::TA_BASELINE;
  // Left baseline text needs no offset, and plain text goes to TextOutW, which applies the
  // alignment itself. What remains is drawn from outlines, which know nothing of the alignment.
  if (leftBaseline || (!outlineMode && slant == 0 && !mirror)) {
    DrawGlyphs(dc, x, y, text, count, colour, orientation, slant, mirror);
    return;
  }
  gdi::TEXTMETRIC metrics;
  gdi::GetTextMetrics(dc, &metrics);
  const double angle = orientation * kRadiansPerDegree;
  // Glyph drawing places each origin at the point: the alignment is applied here.
  const gdi::UINT saved = gdi::SetTextAlign(dc, gdi::TA_LEFT | gdi::TA_BASELINE);
  if (outlineMode) {
    // Character widths differ, so the offset is worked out anew for each glyph and added to the
    // unshifted pen. DrawGlyphs gets its position by value, so the pen has to be advanced here as
    // well.
    for (int i = 0; i < count; ++i) {
      const gdi::POINT shift = alignmentOffset(align, characterWidth(dc, text[i]), metrics, angle);
      DrawGlyphs(dc, x + shift.x, y + shift.y, text + i, 1, colour, orientation, slant, mirror);
      gdi::GLYPHMETRICS glyph;
      // GGO_METRICS fills in the metrics without an outline, so no buffer is passed.
      gdi::GetGlyphOutlineW(dc, text[i], gdi::GGO_METRICS, &glyph, 0, nullptr);
      x += glyph.gmCellIncX;
      y -= glyph.gmCellIncY;
    }
  } else {
    const gdi::POINT shift = alignmentOffset(align, characterWidth(dc, text[0]), metrics, angle);
    DrawGlyphs(dc, x + shift.x, y + shift.y, text, count, colour, orientation, slant, mirror);
  }
  gdi::SetTextAlign(dc, saved);
}

int PCDrawer::DrawFilledGlyphs(const char16_t* text, int count, int x, int y, double orientation, double slant,
                               int mirror, gdi::HDC dc) {
  // One matrix serves the whole run, since orientation, slant and mirror do not change between
  // glyphs.
  const gdi::MAT2 matrix = BuildGlyphMatrix(orientation * kRadiansPerDegree, mirror != 0, SlantShear(slant));
  const gdi::COLORREF colour = gdi::GetTextColor(dc);
  for (int i = 0; i < count; ++i) {
    gdi::GLYPHMETRICS metrics;
    std::vector<std::uint8_t> outline;
    // The run ends with 1 at the first glyph that cannot be had; those before it stay drawn. A
    // complete run answers 0.
    if (!GetNativeGlyph(dc, text[i], matrix, &metrics, &outline)) return 1;
    const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 0, colour);
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(colour);
    const gdi::HGDIOBJ previousPen = gdi::SelectObject(dc, pen);
    const gdi::HGDIOBJ previousBrush = gdi::SelectObject(dc, brush);
    // FillGlyphOutline relies on the caller for the fill mode. ALTERNATE leaves a contour inside
    // another one open whichever way the two run, so mirroring, which reverses their direction,
    // does not close the holes.
    const int previousFill = gdi::SetPolyFillMode(dc, gdi::ALTERNATE);
    const int previousMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    FillGlyphOutline(outline.data(), static_cast<std::uint32_t>(outline.size()), dc, x, y);
    gdi::SetBkMode(dc, previousMode);
    gdi::SetPolyFillMode(dc, previousFill);
    // Pen and brush are deselected before they are deleted, and the modes are put back, so the
    // device context leaves each pass as it came.
    gdi::SelectObject(dc, previousBrush);
    gdi::SelectObject(dc, previousPen);
    gdi::DeleteObject(brush);
    gdi::DeleteObject(pen);
    x += metrics.gmCellIncX;
    y -= metrics.gmCellIncY;
  }
  return 0;
}

// Without bitmap masks on this platform the transformed glyph is filled in
// the text colour, which gives the same picture.
int PCDrawer::DrawBitmapGlyphs(gdi::HDC dc, const char16_t* text, int count, int x, int y, double orientation,
                               double slant, int mirror) {
  // Passes on the 0 or 1 of DrawFilledGlyphs; both branches of DrawGlyphs for slanted or mirrored
  // text thus end in the same code.
  return DrawFilledGlyphs(text, count, x, y, orientation, slant, mirror, dc);
}

}  // namespace output
