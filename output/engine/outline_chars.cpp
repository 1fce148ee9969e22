// Characters of the outline drawer: single characters and characters
// placed along lines become region features through DrawGlyphs, with no
// visibility test against the device (nothing is painted).

#include "output/engine/device_coords.h"
#include "output/engine/outline_drawer.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Stands in the angle slot of an entry and is compared exactly. Such an entry draws nothing but
// still uses up its character.
constexpr double kOutlineHiddenEntry = -32000;

}  // namespace

int OutlineDrawer::DrawCharAt(gdi::HDC dc, const char* face, double height, double angle, int italic, double slant,
                              int flags, const PointD& position, const GraphColour* colour, char16_t character,
                              StringBorders* borders) {
  // Measuring is the same for every drawer.
  if (borders) return PCDrawer::DrawCharAt(dc, face, height, angle, italic, slant, flags, position, colour, character,
                                           borders);
  PointD at;
  if (!MapPoint(position, &at)) return 1;
  const int escapement = TruncatedDevice(angle * 10);
  const gdi::HFONT font = makeCharFont(height, escapement, 0, italic, 0, 0, face ? face : "");
  if (!font) return 0;
  const gdi::HGDIOBJ previousFont = gdi::SelectObject(dc, font);
  const gdi::UINT previousAlign = gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  // A missing colour, or a record whose rgb is negative, is drawn as 0, which is black.
  const gdi::COLORREF rgb = colour && colour->rgb >= 0 ? static_cast<gdi::COLORREF>(colour->rgb) : 0;
  const GraphColour* outerColour = drawnColour;
  // Lends the whole colour record to createFeature, which DrawGlyphs reaches and which sees only a
  // COLORREF otherwise. The previous pointer is put back after the call, so the caller's record is
  // not referred to once this method returns.
  if (colour) drawnColour = colour;
  DrawGlyphs(dc, TruncatedDevice(at.x), TruncatedDevice(at.y), &character, 1, &rgb, angle, slant, flags);
  drawnColour = outerColour;
  gdi::SetTextAlign(dc, previousAlign);
  // The old font goes back in first, because GDI does not delete an object that is still selected
  // into a context.
  gdi::SelectObject(dc, previousFont);
  gdi::DeleteObject(font);
  return 1;
}

void OutlineDrawer::DrawCharsAlong(gdi::HDC dc, const gdi::COLORREF* colour, int length, const char16_t* text,
                                   int entryCount, const double* entries, const char* face, double height, int first,
                                   int weight, int italic, int strikeOut, int underline, double slant,
                                   StringBorders* borders) {
  if (borders) {
    PCDrawer::DrawCharsAlong(dc, colour, length, text, entryCount, entries, face, height, first, weight, italic,
                             strikeOut, underline, slant, borders);
    return;
  }
  if (!text || length <= 0 || entryCount <= 0 || !entries) return;
  gdi::HFONT font = nullptr;
  gdi::HGDIOBJ previousFont = nullptr;
  gdi::UINT previousAlign = 0;
  int escapement = 0;
  // Brings any start, also a negative one, into 0 to length - 1: with length 5, first -1 gives 4
  // and first 7 gives 2. The loop then wraps round the text when there are more entries than
  // characters.
  int index = ((first % length) + length) % length;
  for (int entry = 0; entry < entryCount; ++entry, index = (index + 1) % length) {
    // Each entry is three doubles: angle in degrees, x and y. The position is used without
    // MapPoint, unlike the one in DrawCharAt.
    const double angle = entries[entry * 3];
    if (angle == kOutlineHiddenEntry) continue;
    const int wanted = TruncatedDevice(angle * 10 + 0.5);
    // One font serves consecutive entries of equal escapement. The null test is needed as well,
    // since escapement starts at 0 and a first entry at angle 0 would otherwise get no font.
    if (!font || wanted != escapement) {
      const gdi::HFONT made = makeCharFont(height, wanted, weight, italic, underline, strikeOut, face ? face : "");
      // Characters already written stay, and the clean-up below still runs with the last font that
      // was made.
      if (!made) break;
      // Selecting the new font releases the old one for deletion. Only the first selection returns
      // the context's own font, so only that one is kept for the end.
      const gdi::HGDIOBJ replaced = gdi::SelectObject(dc, made);
      if (font) {
        gdi::DeleteObject(font);
      } else {
        previousFont = replaced;
        previousAlign = gdi::SetTextAlign(dc, gdi::TA_BASELINE);
      }
      font = made;
      escapement = wanted;
    }
    DrawGlyphs(dc, TruncatedDevice(entries[entry * 3 + 1] + 0.5), TruncatedDevice(entries[entry * 3 + 2] + 0.5),
               &text[index], 1, colour, angle, slant, 0);
  }
  // Without a font nothing was selected and the alignment was not touched, so there is nothing to
  // restore.
  if (!font) return;
  gdi::SetTextAlign(dc, previousAlign);
  gdi::SelectObject(dc, previousFont);
  gdi::DeleteObject(font);
}

void OutlineDrawer::DrawPlacedChars(gdi::HDC dc, const gdi::COLORREF* colour, int length, const char16_t* text,
                                    int entryCount, const double* entries, const char* face, double height,
                                    int first, int weight, int italic, int strikeOut, int underline, double slant,
                                    double) {
  // The null borders choose drawing instead of measuring, and the spacing is ignored because every
  // entry has its own position.
  DrawCharsAlong(dc, colour, length, text, entryCount, entries, face, height, first, weight, italic, strikeOut,
                 underline, slant, nullptr);
}

}  // namespace output
