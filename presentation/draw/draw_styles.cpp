/*
 * Turns style records into GDI pens, brushes and fonts and keeps one of each kind selected in the
 * context's device. The functions that apply a style get an object from the matching make function
 * and pass it to selectObject. The drawing context holds the shared state: the last object made of
 * each kind, its description, the selected handle and the replaced objects waiting for deletion.
 * Draw_SelectStockObjects has to run first, because it fills in the stock and prior handles that
 * null arguments and failed creations fall back on.
 */
#include "presentation/draw/draw_styles.h"

#include <cstring>
#include <iterator>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/presentation_library.h"

namespace gdi = platform::gdi;

namespace {

constexpr std::uint32_t kDirectColourLimit = 0xFFFFFF;
constexpr std::uint32_t kNotDrawnSymbolBit = 1u << 23;
constexpr std::uint32_t kSymbolNumberMask = 0x1FFF;
constexpr std::uint32_t kPatternCodeMask = 0xFFFF;
constexpr std::uint32_t kPatternFontBit = 0x8000;  // set: a hatch code, not a pattern character
constexpr std::uint32_t kFirstHatchCode = 65530;
constexpr int kPatternFontShift = 16;
constexpr std::uint32_t kPatternFontMask = 0x1F;
constexpr std::uint32_t kFirstSymbolFontSlot = 8;  // pattern font numbers 8 to 14 name symbol fonts 1 to 7

// Hatch styles by (pattern code - 65530).
constexpr int kHatches[] = {gdi::HS_BDIAGONAL, gdi::HS_FDIAGONAL, gdi::HS_HORIZONTAL,
                            gdi::HS_VERTICAL,  gdi::HS_DIAGCROSS, gdi::HS_CROSS};

// The offset is 0 without a context, a device or a library, so palette indexes then pass
// unchanged.
std::int32_t paletteOffsetOf(const DrawContext* context) {
  return context && context->device && context->device->library ? context->device->library->paletteOffset : 0;
}

// The descriptor of a record: its colour with the library's offset added,
// so records of a library with an offset never equal it again.
DrawStyleDescriptor descriptorOf(std::uint32_t colour, std::uint32_t second, const DrawContext* context) {
  const std::int32_t offset = paletteOffsetOf(context);
  return {offset ? colour + static_cast<std::uint32_t>(offset) : colour, second};
}

std::uint32_t packedPenStyle(const DrawLineStyle& record) {
  // Width goes in the high half and style in the low half. The casts through 16 bits keep a
  // negative style from spreading into the width: style -1 with width 2 packs to 0x0002FFFF.
  return static_cast<std::uint16_t>(record.style) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(record.width)) << 16;
}

// Returns false for a style outside 0, -1 and -2 and leaves *penStyle alone.
bool penStyleOf(std::int16_t style, int* penStyle) {
  switch (style) {
    case 0:
      *penStyle = gdi::PS_SOLID;
      return true;
    case -1:
      *penStyle = gdi::PS_DASH;
      return true;
    case -2:
      *penStyle = gdi::PS_DOT;
      return true;
    default:
      return false;
  }
}

int hatchOf(std::uint32_t pattern) {
  // 65530 gives index 0 and 65535 index 5, the last entry. A code below 65530, such as 40000,
  // falls back to the first hatch.
  const std::uint32_t code = pattern & kPatternCodeMask;
  const std::uint32_t index = code >= kFirstHatchCode ? code - kFirstHatchCode : 0;
  return kHatches[index < std::size(kHatches) ? index : 0];
}

// The made object joins those to delete. Several may wait: after a failed
// selection the device context still holds an older one, which cannot be
// deleted until something else is selected.
template <typename Handle>
void retireMadeObject(DrawObjectSlots<Handle>& objects) {
  // Clearing the made handle lets the caller test whether the creation that follows succeeded.
  if (objects.made) objects.toDelete.push_back(objects.made);
  objects.made = nullptr;
}

template <typename Handle>
int selectObject(Handle object, DrawObjectSlots<Handle>& objects, DrawContext* context) {
  // Null means the stock object, which also frees the device context from the object it held.
  if (!object) object = objects.stock;
  // Relies on the selected handle mirroring the device context; nothing is selected or deleted
  // when the object is already current.
  if (object == objects.selected) return DRAW_OK;
  // Recorded before the selection is tried, so asking again for the same object after a failure
  // returns at the line above.
  objects.selected = object;
  if (!context->device || !gdi::SelectObject(context->device->dc, object)) return DRAW_ERR_SELECT_FAILED;
  // Only after a successful selection is the device context sure to hold none of the waiting
  // objects. One that GDI refuses to delete stays in the list for the next selection.
  std::erase_if(objects.toDelete, [object](Handle waiting) { return waiting != object && gdi::DeleteObject(waiting); });
  return DRAW_OK;
}

}  // namespace

gdi::COLORREF Draw_ColourValue(std::uint32_t colour, const DrawContext* context) {
  // Dropping the high byte leaves the colour: 0x010000FF becomes 0x0000FF, pure red.
  if (colour > kDirectColourLimit) return colour & kDirectColourLimit;
  // Index 12 in a library with offset 16 becomes palette entry 28.
  return gdi::PALETTEINDEX(colour + static_cast<std::uint32_t>(paletteOffsetOf(context)));
}

gdi::HPEN Draw_MakePen(const DrawLineStyle* record, DrawContext* context) {
  if (!context) return nullptr;
  if (!record) return context->pens.prior;
  const DrawStyleDescriptor plain{record->colour, packedPenStyle(*record)};
  if (plain == context->penDescriptor) return context->pens.made;
  int penStyle = 0;
  // Checked before anything is retired, so an unknown style leaves the current pen and its
  // description in place.
  if (!penStyleOf(record->style, &penStyle)) return context->pens.prior;
  // The old pen has to be queued before its handle is overwritten below, or it could not be
  // deleted any more.
  retireMadeObject(context->pens);
  context->penDescriptor = descriptorOf(record->colour, packedPenStyle(*record), context);
  context->pens.made = gdi::CreatePen(penStyle, record->width, Draw_ColourValue(record->colour, context));
  return context->pens.made ? context->pens.made : context->pens.prior;
}

gdi::HBRUSH Draw_MakeBrush(const DrawAreaStyle* record, DrawContext* context) {
  if (!context) return nullptr;
  if (!record) return context->brushes.prior;
  const DrawStyleDescriptor plain{record->colour, record->pattern};
  if (plain == context->brushDescriptor) return context->brushes.made;
  retireMadeObject(context->brushes);
  context->brushDescriptor = descriptorOf(record->colour, record->pattern, context);
  const gdi::COLORREF colour = Draw_ColourValue(record->colour, context);
  // Only the low 16 bits decide between solid and hatched; the font number in the higher bits
  // plays no part.
  context->brushes.made = (record->pattern & kPatternCodeMask) == 0
                              ? gdi::CreateSolidBrush(colour)
                              : gdi::CreateHatchBrush(hatchOf(record->pattern), colour);
  return context->brushes.made ? context->brushes.made : context->brushes.prior;
}

gdi::HFONT Draw_CreateFont(const gdi::LOGFONTA* logFont, DrawContext* context) {
  if (!context) return nullptr;
  if (!logFont) return context->fonts.prior;
  // All bytes of the description are compared, so different bytes after the end of the face name
  // only cost a new font. Testing the handle first means a failed creation is tried again on the
  // next call.
  if (context->fonts.made && std::memcmp(logFont, &context->fontDescriptor, sizeof *logFont) == 0)
    return context->fonts.made;
  retireMadeObject(context->fonts);
  context->fontDescriptor = *logFont;
  context->fonts.made = gdi::CreateFontIndirectA(logFont);
  return context->fonts.made ? context->fonts.made : context->fonts.prior;
}

int Draw_SelectPen(gdi::HPEN pen, DrawContext* context) {
  if (!context) return DRAW_ERR_NULL;
  return selectObject(pen, context->pens, context);
}

int Draw_SelectBrush(gdi::HBRUSH brush, DrawContext* context) {
  if (!context) return DRAW_ERR_NULL;
  return selectObject(brush, context->brushes, context);
}

int Draw_SelectFont(gdi::HFONT font, DrawContext* context) {
  if (!context) return DRAW_ERR_NULL;
  return selectObject(font, context->fonts, context);
}

int Draw_SetTextColour(std::uint32_t colour, DrawContext* context) {
  if (!context) return DRAW_ERR_NULL;
  // Kept even when there is no device context to set it in.
  context->textColour = colour;
  if (context->device && context->device->dc) gdi::SetTextColor(context->device->dc, Draw_ColourValue(colour, context));
  return DRAW_OK;
}

int Draw_ApplyLineStyle(const DrawLineStyle* record, DrawContext* context) {
  if (!context) return DRAW_ERR_NULL;
  // Lines of characters need a font and no pen; without a device the stock font is selected.
  if (record && record->style > 0) {
    Draw_SelectFont(context->device ? context->device->symbolFonts[0] : nullptr, context);
    return DRAW_OK;
  }
  Draw_SelectPen(Draw_MakePen(record, context), context);
  return DRAW_OK;
}

int Draw_ApplyAreaStyle(const DrawAreaStyle* record, DrawContext* context) {
  if (!context) return DRAW_ERR_NULL;
  const std::uint32_t pattern = record ? record->pattern : 0;
  const std::uint32_t code = pattern & kPatternCodeMask;
  // Code 0 is solid and codes with bit 0x8000 set are hatches, and both need a brush. A null
  // record counts as code 0 and gets the prior brush.
  if (code == 0 || (code & kPatternFontBit)) {
    Draw_SelectBrush(Draw_MakeBrush(record, context), context);
    // The null pen keeps the filled shape from getting a border.
    Draw_SelectPen(nullptr, context);
    return DRAW_OK;
  }
  // Bits 16 to 20 give the font: pattern 0x00090041 is character 0x41 in font 9, which is
  // symbolFonts[1]. A number that names no font leaves the handle null and so selects the stock
  // font.
  const std::uint32_t font = pattern >> kPatternFontShift & kPatternFontMask;
  gdi::HFONT selected = nullptr;
  if (context->device) {
    if (font < DRAW_PATTERN_FONTS)
      selected = context->device->patternFonts[font];
    else if (font >= kFirstSymbolFontSlot && font < kFirstSymbolFontSlot + DRAW_SYMBOL_FONTS)
      selected = context->device->symbolFonts[font - kFirstSymbolFontSlot];
  }
  Draw_SelectFont(selected, context);
  return DRAW_OK;
}

int Draw_ApplySymbolStyle(const DrawSymbolStyle* record, DrawContext* context, int* character) {
  if (!context) return DRAW_ERR_NULL;
  if (!record) return DRAW_ERR_BAD_ARGUMENT;
  // Returns success without writing *character, so the caller has to give it a value beforehand.
  if (record->symbol & kNotDrawnSymbolBit) return DRAW_OK;
  Draw_SetTextColour(record->colour, context);
  // Symbol 150 is 2 * 73 + 4: font index 2, character 33 + 4 = 37. A number beyond the seven fonts
  // selects the stock font.
  const std::uint32_t number = record->symbol & kSymbolNumberMask;
  const std::uint32_t font = number / DRAW_SYMBOLS_PER_FONT;
  Draw_SelectFont(font < DRAW_SYMBOL_FONTS && context->device ? context->device->symbolFonts[font] : nullptr, context);
  if (character) *character = DRAW_FIRST_SYMBOL_CHARACTER + static_cast<int>(number % DRAW_SYMBOLS_PER_FONT);
  return DRAW_OK;
}

int Draw_ApplyTextStyle(const gdi::LOGFONTA* logFont, std::uint32_t colour, DrawContext* context) {
  if (!context) return DRAW_ERR_NULL;
  if (!logFont) return DRAW_ERR_BAD_ARGUMENT;
  Draw_SetTextColour(colour, context);
  Draw_SelectFont(Draw_CreateFont(logFont, context), context);
  return DRAW_OK;
}

void Draw_SelectStockObjects(DrawContext* context) {
  if (!context || !context->device || !context->device->dc) return;
  const gdi::HDC dc = context->device->dc;
  context->pens.stock = gdi::HPEN(gdi::GetStockObject(gdi::NULL_PEN));
  context->brushes.stock = gdi::HBRUSH(gdi::GetStockObject(gdi::NULL_BRUSH));
  context->fonts.stock = gdi::HFONT(gdi::GetStockObject(gdi::SYSTEM_FONT));
  // SelectObject returns the object it replaces. A second call during a paint would overwrite
  // these prior handles with whatever was selected by then.
  context->pens.prior = gdi::SelectObject(dc, context->pens.stock);
  context->brushes.prior = gdi::SelectObject(dc, context->brushes.stock);
  context->fonts.prior = gdi::SelectObject(dc, context->fonts.stock);
  // Keeps the record in step with the device context, which the shortcut in selectObject depends
  // on.
  context->pens.selected = context->pens.stock;
  context->brushes.selected = context->brushes.stock;
  context->fonts.selected = context->fonts.stock;
}
