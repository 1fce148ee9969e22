// Single characters at a position with their own angle, runs of placed
// characters along a line, and the borders of characters collected instead
// of drawn (masks and hit tests).

#include <cmath>
#include <numbers>
#include <vector>

#include "output/engine/device_coords.h"
#include "output/engine/glyph_outline.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr double kCharRadiansPerDegree = 0.017453292519943295;
// Stands in the angle place of an entry whose character is not drawn. It is compared exactly, so
// it must be stored as this very value.
constexpr double kHiddenEntry = -32000;
constexpr int kEntryValues = 3;  // angle, x, y
constexpr std::size_t kMaxFaceChars = 32;
// The alignment values share bits: TA_CENTER is 6 and contains TA_RIGHT, which is 2. They have to
// be masked and compared as a whole, not tested bit by bit.
constexpr gdi::UINT kCharHorizontalMask = 6;
constexpr gdi::UINT kCharVerticalMask = 24;

// Rounds half up: adds 0.5 and truncates toward zero.
std::int32_t roundHalfUp(double value) { return TruncatedDevice(value + 0.5); }

// Device y grows downwards, so moving along the text at a positive angle lowers y. From (100,
// 100), 10 along at 90 degrees gives (100, 90); 5 across at 0 degrees gives (100, 105).
PointD turned(const PointD& p, double along, double across, double cosine, double sine) {
  return PointD{p.x + along * cosine + across * sine, p.y - along * sine + across * cosine};
}

// The corners cut at fraction f of the sides along the text and g across it.
std::vector<PointD> cutCorners(const PointD* c, double f, double g) {
  const auto at = [](const PointD& a, const PointD& b, double t) {
    return PointD{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  };
  // Two points on each side, in order round the box, make an octagon. With f = 0.25 a side 40 long
  // is cut at 10 and 30.
  return {at(c[0], c[1], f), at(c[0], c[1], 1 - f), at(c[1], c[2], g), at(c[1], c[2], 1 - g),
          at(c[2], c[3], f), at(c[2], c[3], 1 - f), at(c[3], c[0], g), at(c[3], c[0], 1 - g)};
}

}  // namespace

// The negative height asks GDI for character height, not cell height. The escapement, in tenths of
// a degree, is also passed as the orientation so that the glyphs turn with their baseline. The
// caller owns the font and must delete it.
gdi::HFONT makeCharFont(double height, int escapement, int weight, int italic, int underline, int strikeOut,
                        std::string_view face) {
  return gdi::CreateFontA(-roundHalfUp(height), 0, escapement, escapement, weight, italic ? 1u : 0u,
                          underline ? 1u : 0u, strikeOut ? 1u : 0u, gdi::DEFAULT_CHARSET, 0, 0, 0, 0,
                          face.substr(0, std::min(face.size(), kMaxFaceChars)));
}

// Draws one character, or collects its borders when borders is given. A position that cannot be
// mapped counts as done and gives 1; only a font that cannot be made gives 0.
int PCDrawer::DrawCharAt(gdi::HDC dc, const char* face, double height, double angle, int italic, double slant,
                         int flags, const PointD& position, const GraphColour* colour, char16_t character,
                         StringBorders* borders) {
  PointD at;
  if (!MapPoint(position, &at)) return 1;
  // For borders the font stays level, because CollectGlyphBorders turns the points itself; a
  // turned font would apply the angle twice.
  const int escapement = borders ? 0 : static_cast<int>(angle * 10);
  const gdi::HFONT font = makeCharFont(height, escapement, 0, italic, 0, 0, face ? face : "");
  if (!font) return 0;
  const int saved = gdi::SaveDC(dc);
  gdi::SelectObject(dc, font);
  if (borders) {
    gdi::SetTextAlign(dc, gdi::TA_BASELINE);
    CollectGlyphBorders(dc, at.x, at.y, angle * kCharRadiansPerDegree, flags, slant, &character, 1, borders);
  } else {
    bool visible = true;
    if (outputEngine->IsWysiwyg()) {
      gdi::SIZE size;
      gdi::GetTextExtentPoint32W(dc, &character, 1, &size);
      // The larger of width and height reaches out to every side, so the angle need not enter the
      // test. A character of 12 by 20 is tested with a square of 40.
      const double s = std::max(size.cx, size.cy);
      visible = IsBoxVisible(dc, at.x - s, at.y - s, at.x + s, at.y + s, 0);
    }
    if (visible) {
      // A missing colour or a negative rgb falls back to 0, which is black.
      const gdi::COLORREF rgb = colour && colour->rgb >= 0 ? static_cast<gdi::COLORREF>(colour->rgb) : 0;
      gdi::SetBkMode(dc, gdi::TRANSPARENT);
      gdi::SetTextAlign(dc, gdi::TA_BASELINE);
      gdi::SetTextColor(dc, rgb);
      DrawGlyphs(dc, roundHalfUp(at.x), roundHalfUp(at.y), &character, 1, &rgb, angle, slant, flags);
    }
  }
  // Restoring the context deselects the font, which has to happen before it can be deleted.
  gdi::RestoreDC(dc, saved);
  gdi::DeleteObject(font);
  return 1;
}

void PCDrawer::DrawCharsAlong(gdi::HDC dc, const gdi::COLORREF* colour, int length, const char16_t* text,
                              int entryCount, const double* entries, const char* face, double height, int first,
                              int weight, int italic, int strikeOut, int underline, double slant,
                              StringBorders* borders) {
  if (!text || length <= 0 || entryCount <= 0 || !entries) return;
  // The remainder of a negative number is negative in C++, so the length is added once more: first
  // = -1 with 5 characters starts at index 4. The text repeats when there are more entries than
  // characters.
  int index = ((first % length) + length) % length;
  int entry = 0;
  // Leading hidden entries are passed over so that the first font gets the angle of a visible
  // character. The index moves along with them to keep characters and entries paired.
  while (entry < entryCount && entries[entry * kEntryValues] == kHiddenEntry) {
    ++entry;
    index = (index + 1) % length;
  }
  if (entry == entryCount) return;
  int escapement = roundHalfUp(entries[entry * kEntryValues] * 10);
  gdi::HFONT font = makeCharFont(height, escapement, weight, italic, underline, strikeOut, face ? face : "");
  if (!font) return;
  const int saved = gdi::SaveDC(dc);
  gdi::SelectObject(dc, font);
  gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  if (!borders) {
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    if (colour) gdi::SetTextColor(dc, *colour);
  }
  // The new font is selected before the old one is deleted. If it cannot be made, the old font and
  // its escapement stay in use.
  const auto remake = [&](int newEscapement) {
    const gdi::HFONT replacement =
        makeCharFont(height, newEscapement, weight, italic, underline, strikeOut, face ? face : "");
    if (!replacement) return;
    gdi::SelectObject(dc, replacement);
    gdi::DeleteObject(font);
    font = replacement;
    escapement = newEscapement;
  };
  for (; entry < entryCount; ++entry, index = (index + 1) % length) {
    const double angle = entries[entry * kEntryValues];
    if (angle == kHiddenEntry) continue;
    const int x = roundHalfUp(entries[entry * kEntryValues + 1]);
    const int y = roundHalfUp(entries[entry * kEntryValues + 2]);
    if (borders) {
      // Borders need a level font here too; after a successful change the escapement is 0 and the
      // font is kept for the rest.
      if (escapement != 0) remake(0);
      CollectGlyphBorders(dc, x, y, angle * kCharRadiansPerDegree, 0, slant, &text[index], 1, borders);
      continue;
    }
    const double reach = 3 * height;
    if (!IsBoxVisible(dc, x - reach, y - reach, x + reach, y + reach, 0)) continue;
    // A font is made only when the angle changes in tenths of a degree: 30.01 and 30.04 both round
    // to 300 and share one.
    if (roundHalfUp(angle * 10) != escapement) remake(roundHalfUp(angle * 10));
    DrawGlyphs(dc, x, y, &text[index], 1, colour, angle, slant, 0);
  }
  gdi::RestoreDC(dc, saved);
  gdi::DeleteObject(font);
}

// Expects the angle in radians and a level font selected in the context, whose text alignment is
// read as well. In outline mode the contours of the first character that is not a blank are the
// whole result; otherwise a character gets a box.
void PCDrawer::CollectGlyphBorders(gdi::HDC dc, double x, double y, double angle, int flags, double slant,
                                   const char16_t* text, int count, StringBorders* borders) {
  if (!borders || !text) return;
  const double sine = std::sin(angle), cosine = std::cos(angle);
  const gdi::UINT align = gdi::GetTextAlign(dc);
  gdi::TEXTMETRIC metrics;
  gdi::GetTextMetrics(dc, &metrics);
  PointD reference{x, y};
  for (int i = 0; i < count; ++i) {
    if (text[i] == u' ') continue;
    int width = 0;
    gdi::GetCharWidth32W(dc, text[i], text[i], &width);
    double h = 0, v = 0;
    // The offsets lead from the reference point to the glyph's origin on the baseline. A centred
    // character 9 wide moves by -4, since the half is an integer division.
    if ((align & kCharHorizontalMask) == gdi::TA_RIGHT) h = -width;
    if ((align & kCharHorizontalMask) == gdi::TA_CENTER) h = -(width / 2);
    if ((align & kCharVerticalMask) == gdi::TA_TOP) v = metrics.tmAscent;
    if ((align & kCharVerticalMask) == gdi::TA_BOTTOM) v = -metrics.tmDescent;
    if (angle != 0) {
      // The turned value is held aside because the next line still needs the old h.
      const double turnedH = std::trunc(h * cosine + v * sine);
      v = std::trunc(v * cosine - h * sine);
      h = turnedH;
    }
    const gdi::MAT2 matrix = BuildGlyphMatrix(0, flags != 0, SlantShear(slant));
    gdi::GLYPHMETRICS glyph;
    if (borderMode == kBorderOutline) {
      std::vector<std::uint8_t> outline;
      if (!GetNativeGlyph(dc, text[i], matrix, &glyph, &outline)) return;
      for (const GlyphContour& contour :
           GlyphContoursAsCubics(outline.data(), static_cast<std::uint32_t>(outline.size()))) {
        StringBorder border;
        // Glyph outlines count y upwards, hence the sign change.
        for (const gdi::POINT& p : contour)
          border.points.push_back(turned(PointD{reference.x + h, reference.y + v}, p.x, -p.y, cosine, sine));
        borders->push_back(std::move(border));
      }
      return;  // the first character stands for the symbol
    }
    if (gdi::GetGlyphOutlineW(dc, text[i], gdi::GGO_METRICS, &glyph, 0, nullptr, &matrix) == gdi::GDI_ERROR) continue;
    const double bw = glyph.gmBlackBoxX, bh = glyph.gmBlackBoxY;
    const double ox = glyph.gmptGlyphOrigin.x, oy = glyph.gmptGlyphOrigin.y;
    double left, top, boxWidth, boxHeight, fx, fy;
    if (borderMode == kBorderWiden) {
      // Widening adds a fixed border on each side: a glyph 10 wide with borderX 2 gets a box of 14
      // and a factor of 1.4. An empty glyph takes the factor 1 to avoid dividing by zero.
      left = ox - borderX;
      top = oy + borderY;
      boxWidth = bw + 2 * borderX;
      boxHeight = bh + 2 * borderY;
      fx = bw > 0 ? boxWidth / bw : 1;
      fy = bh > 0 ? boxHeight / bh : 1;
    } else {
      // Here borderX and borderY are factors, and the width starts from the larger of advance and
      // glyph box. A glyph 8 wide with an advance of 10 and borderX 1.2 gets fx = 1.5, a box of 12
      // and 2 more on each side.
      const double w0 = std::max<double>(glyph.gmCellIncX, bw);
      fx = bw > 0 ? w0 * borderX / bw : borderX;
      fy = borderY;
      left = ox - (fx - 1) * bw / 2;
      top = oy + (fy - 1) * bh / 2;
      boxWidth = bw * fx;
      boxHeight = bh * fy;
    }
    const PointD origin{reference.x + h, reference.y + v};
    PointD corners[4];
    // At angle 0 the corners run top left, top right, bottom right, bottom left; cutCorners relies
    // on this order round the box.
    corners[0] = PointD{origin.x + left * cosine - top * sine, origin.y - left * sine - top * cosine};
    corners[1] = PointD{corners[0].x + boxWidth * cosine, corners[0].y - boxWidth * sine};
    corners[2] = PointD{corners[1].x + boxHeight * sine, corners[1].y + boxHeight * cosine};
    corners[3] = PointD{corners[0].x + boxHeight * sine, corners[0].y + boxHeight * cosine};
    reference = PointD{reference.x + glyph.gmCellIncX * cosine, reference.y - glyph.gmCellIncX * sine};
    if (hitPoint) {
      int right = 0, leftOf = 0, below = 0, above = 0;
      for (const PointD& c : corners) {
        right += c.x > hitPoint->x;
        leftOf += c.x < hitPoint->x;
        below += c.y > hitPoint->y;
        above += c.y < hitPoint->y;
      }
      // With all four corners strictly on one side of the hit point, the box cannot contain it and
      // no border is added.
      if (right == 4 || leftOf == 4 || below == 4 || above == 4) return;
    }
    // The cut equals the growth on each side: fx = 1.5 gives f = 1/6, which is 2 on a box 12 wide
    // around a glyph of 8. Without growth there is nothing to cut, and the plain box is kept.
    const double f = (1 - 1 / fx) / 2, g = (1 - 1 / fy) / 2;
    StringBorder border;
    if (borderMode == kBorderNone || f == 0 || g == 0) {
      border.points.assign(corners, corners + 4);
    } else {
      border.points = cutCorners(corners, f, g);
    }
    borders->push_back(std::move(border));
  }
}

}  // namespace output
