#pragma once
// Right-to-left texts in display order: Hebrew reordered, Arabic reordered
// and joined into the characters of the presentation-form blocks, found in
// the font's own character-to-glyph table; and the display-order text
// attribute of paper-chart text features kept in step with their text.

#include <cstdint>
#include <string>

#include "chart/model/feature_types.h"
#include "output/core/cmap_table.h"
#include "platform/gdi/handles.h"

class DictHandle;

namespace output {

inline constexpr int kShapedNothing = 0;
inline constexpr int kShapedHebrew = 1;
inline constexpr int kShapedArabic = 2;

// Reorders (and for Arabic shapes) the text in place with the face at the
// device context; kShapedNothing for texts without right-to-left letters,
// empty ones and those of 65535 units or more.
int ShapeRightToLeft(platform::gdi::HDC dc, std::u16string& text, const char* face);

// The character a shaped glyph stands for: a presentation form the font maps
// to that glyph, else the fallback.
char16_t GlyphToChar(const Cmap4* cmap, std::uint16_t glyph, char16_t fallback);

// The character-to-glyph table of the selected font; nothing without one.
std::optional<Cmap4> ReadCmap4(platform::gdi::HDC dc);

// Sets attribute 1689 of a string or paragraph feature from its text (1668)
// and font (1670): the shaped text in its tagged UTF-16 form when shaping
// changed it, an empty text when not; removed without text or font.
void PreparePaperChartText(DictHandle* dictionary, platform::gdi::HDC dc, ChFeature* feature,
                           ChFeatureTable* table);

}  // namespace output
