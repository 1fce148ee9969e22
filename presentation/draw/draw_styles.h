#pragma once
// Drawing styles: pens, brushes, fonts and the text colour made from style
// records and selected into the device context of a drawing context. An
// object is made only when its description changed since the last one, and
// the object it replaces is deleted once the new one is selected.
//
// Colours of style records above 0xFFFFFF are direct colours (their low 24
// bits, 0x00BBGGRR); any other colour is an index into the view palette,
// offset by the palette offset of the context's presentation library.

#include <cstdint>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "presentation/draw/draw_context.h"

// The style records of the word kinds that carry styles.
struct DrawLineStyle {
  std::uint32_t colour = 0;
  std::int16_t style = 0;  // 0 solid, -1 dashed, -2 dotted, above 0 a character of the line-pattern font
  std::int16_t width = 0;
};
struct DrawAreaStyle {
  std::uint32_t colour = 0;
  std::uint32_t pattern = 0;  // low 16 bits 0: solid; 65530 to 65535: hatches; else a pattern font character
};
struct DrawSymbolStyle {
  std::uint32_t colour = 0;
  std::uint32_t symbol = 0;  // bits 0-12 symbol number, bit 23 not drawn
};
// A line of pattern characters (kind 3).
struct DrawPatternLineStyle {
  std::uint16_t colour = 0;
  std::uint16_t zero = 0;
  std::uint16_t spacing = 0;
  char characters[32] = {};  // repeated along the line
};
static_assert(sizeof(DrawLineStyle) == 8 && sizeof(DrawAreaStyle) == 8 && sizeof(DrawSymbolStyle) == 8);
static_assert(sizeof(DrawPatternLineStyle) == 38);

// Symbols are characters 33 to 105 of the seven symbol faces.
inline constexpr int DRAW_SYMBOLS_PER_FONT = 73;
inline constexpr int DRAW_FIRST_SYMBOL_CHARACTER = 33;

// The colour value a style colour stands for with the context's library.
platform::gdi::COLORREF Draw_ColourValue(std::uint32_t colour, const DrawContext* context);

// Null context: null; a null record, an unknown line style or a failed
// creation: the prior object.
platform::gdi::HPEN Draw_MakePen(const DrawLineStyle* record, DrawContext* context);
platform::gdi::HBRUSH Draw_MakeBrush(const DrawAreaStyle* record, DrawContext* context);
platform::gdi::HFONT Draw_CreateFont(const platform::gdi::LOGFONTA* logFont, DrawContext* context);

// Null stands for the stock object. 0, DRAW_ERR_NULL, or
// DRAW_ERR_SELECT_FAILED (the object counts as selected then, and the one
// to delete waits for the next successful selection).
int Draw_SelectPen(platform::gdi::HPEN pen, DrawContext* context);
int Draw_SelectBrush(platform::gdi::HBRUSH brush, DrawContext* context);
int Draw_SelectFont(platform::gdi::HFONT font, DrawContext* context);
// As a paint starts: the null pen, the null brush and the system font
// selected into the device's context, the objects they replace kept as the
// prior ones to put back at the end.
void Draw_SelectStockObjects(DrawContext* context);

int Draw_SetTextColour(std::uint32_t colour, DrawContext* context);
// Styles at or below 0 select a pen; above 0 the first symbol font (the
// line is drawn with that character).
int Draw_ApplyLineStyle(const DrawLineStyle* record, DrawContext* context);
// Solid and hatched fills select a brush and the null pen; pattern fills the
// pattern or symbol font their bits 16 to 20 name.
int Draw_ApplyAreaStyle(const DrawAreaStyle* record, DrawContext* context);
// Sets the text colour and selects the symbol font of the symbol number;
// the character to draw goes to *character. A symbol marked not drawn
// selects nothing.
int Draw_ApplySymbolStyle(const DrawSymbolStyle* record, DrawContext* context, int* character);
int Draw_ApplyTextStyle(const platform::gdi::LOGFONTA* logFont, std::uint32_t colour, DrawContext* context);
