// The paint state and the drawing device with its fonts.

#include <cstdio>
#include <new>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_fonts.h"
#include "presentation/draw/draw_paint.h"

namespace gdi = platform::gdi;

namespace {

// Point sizes used when the device is made without view settings.
constexpr int kDefaultDigitsSize = 7;
constexpr int kDefaultSmallDigitsSize = 5;
constexpr int kDefaultSymbolSize = 12;
constexpr int kPointsPerInch = 72;
// Pattern font heights by the pattern font number of area fills (0 to 2).
constexpr int kPatternPixels[DRAW_PATTERN_FONTS] = {24, 32, 64};

// Builds a record in heap memory; null without a heap or when the allocation fails. No destructor
// is run for it here, so whatever the record owns outside the heap must be released by hand, as
// Draw_FreeDevice does.
template <typename Record>
Record* makeOnHeap(ToolHeap* heap) {
  void* block = heap ? Tool_HeapAlloc(heap, sizeof(Record)) : nullptr;
  return block ? new (block) Record : nullptr;
}

gdi::HFONT deviceFont(gdi::HDC dc, int points, const char* face) {
  gdi::LOGFONTA logFont;
  // A negative height asks GDI for the character height without internal leading. 12 points at 96
  // dots per inch give 12 * 96 / 72 = 16, so -16; sizes below 1 count as 1.
  logFont.lfHeight = -gdi::MulDiv(points < 1 ? 1 : points, gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY), kPointsPerInch);
  logFont.lfWeight = 400;
  logFont.lfCharSet = gdi::ANSI_CHARSET;
  logFont.lfOutPrecision = gdi::OUT_DEVICE_PRECIS;
  logFont.lfQuality = gdi::PROOF_QUALITY;
  logFont.lfPitchAndFamily = gdi::FIXED_PITCH;
  gdi::setFaceName(logFont, face);
  return gdi::CreateFontIndirectA(&logFont);
}

// The height is in pixels and does not follow the device's resolution, unlike that of deviceFont.
gdi::HFONT patternFont(int pixels) {
  gdi::LOGFONTA logFont;
  logFont.lfHeight = -pixels;
  logFont.lfOutPrecision = gdi::OUT_STRING_PRECIS;
  logFont.lfClipPrecision = gdi::CLIP_STROKE_PRECIS;
  logFont.lfPitchAndFamily = gdi::FF_ROMAN | gdi::FIXED_PITCH;
  gdi::setFaceName(logFont, DRAW_PATTERN_FACE);
  return gdi::CreateFontIndirectA(&logFont);
}

template <std::size_t N>
void deleteFonts(std::array<gdi::HFONT, N>& fonts) {
  for (gdi::HFONT& font : fonts) {
    if (font) gdi::DeleteObject(font);
    // Clearing the handle lets the fonts be deleted again or made anew without a double delete.
    font = nullptr;
  }
}

}  // namespace

DrawState* Draw_CreateState(ToolHeap* heap, std::int32_t argument, std::uint32_t flags) {
  DrawState* state = makeOnHeap<DrawState>(heap);
  if (!state) return nullptr;
  state->heap = heap;
  state->argument = argument;
  state->flags = flags;
  return state;
}

// Returns null when the record, the scratch memory or the poly buffer cannot be made; blocks
// already taken stay with the heap. Fonts come last, so none of these failures leaves a font
// behind. With scratchBytes 0 the scratch pointer stays null, and Draw_AreaFill then reports
// DRAW_ERR_NO_MEMORY.
DrawDevice* Draw_CreateDevice(ToolHeap* heap, gdi::HDC dc, const gdi::RECT* rect, std::size_t scratchBytes,
                              const ViewDrawSettings* settings) {
  DrawDevice* device = makeOnHeap<DrawDevice>(heap);
  if (!device) return nullptr;
  if (scratchBytes > 0) {
    device->scratch = static_cast<std::byte*>(Tool_HeapAlloc(heap, scratchBytes));
    if (!device->scratch) return nullptr;
    device->scratchBytes = scratchBytes;
  }
  if (rect) device->clipBox = {double(rect->left), double(rect->top), double(rect->right), double(rect->bottom)};
  device->dc = dc;
  if (Draw_PolyBufferInit(&device->polyBuffer) != DRAW_OK) return nullptr;
  if (dc) {
    Draw_CreateSymbolFonts(device, dc, settings ? settings->digitsSize : kDefaultDigitsSize,
                           settings ? settings->smallDigitsSize : kDefaultSmallDigitsSize,
                           settings ? settings->symbolSize : kDefaultSymbolSize);
  }
  return device;
}

// Must run before the heap that holds the device is destroyed, since it reads the record. It
// releases the poly buffer and the fonts; the record and its scratch memory stay with the heap.
int Draw_FreeDevice(DrawDevice* device) {
  if (!device) return DRAW_ERR_NULL;
  Draw_PolyBufferFree(&device->polyBuffer);
  if (device->dc) Draw_DeleteDeviceFonts(device);
  return DRAW_OK;
}

void Draw_DeleteDeviceFonts(DrawDevice* device) {
  if (!device) return;
  deleteFonts(device->digitsFonts);
  deleteFonts(device->patternFonts);
  deleteFonts(device->symbolFonts);
}

// Overwrites the handles without deleting the old ones, so a device that already has fonts needs
// Draw_DeleteDeviceFonts first.
void Draw_CreateSymbolFonts(DrawDevice* device, gdi::HDC dc, int size1, int size2, int size3) {
  if (!device || !dc) return;
  device->digitsFonts[0] = deviceFont(dc, size1, DRAW_DIGITS_FACE);
  device->digitsFonts[1] = deviceFont(dc, size2, DRAW_DIGITS_FACE);
  for (int i = 0; i < DRAW_SYMBOL_FONTS; ++i) device->symbolFonts[i] = deviceFont(dc, size3, DRAW_SYMBOL_FACES[i]);
  for (int i = 0; i < DRAW_PATTERN_FONTS; ++i) device->patternFonts[i] = patternFont(kPatternPixels[i]);
}
