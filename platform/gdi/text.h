#pragma once
// Text on a device context: output with the context's alignment, colours
// and background, formatted text in a rectangle, and measures.
//
// Single-byte text is converted with the process-wide ANSI code page, except
// in symbol faces (fonts.h), where byte b is character U+00b. Characters a
// face lacks draw nothing. Text turns about its reference point by the
// font's escapement (tenths of a degree, counter-clockwise on screen), and
// the alignment applies in that turned frame. Measures are unrotated and in
// logical units.

#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi {

// A length of −1 takes the text up to its terminating NUL.
bool TextOutA(HDC dc, int x, int y, const char* text, int length);
bool TextOutW(HDC dc, int x, int y, const char16_t* text, int length);

// Formatted text in a rectangle (DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM
// for single lines, DT_WORDBREAK, DT_SINGLELINE, DT_NOCLIP, DT_CALCRECT,
// DT_NOPREFIX). Returns the height of the text (from the rectangle's top to
// the bottom of the text for DT_VCENTER and DT_BOTTOM), 0 on failure.
// DT_CALCRECT draws nothing and sets the rectangle's right and bottom to
// what the text needs.
int DrawTextW(HDC dc, const char16_t* text, int length, RECT* rect, UINT format);

// Sum of the advances; height = ascent + descent.
bool GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size);
bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int length, SIZE* size);
bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// Advances of the codes first to last (single-byte codes as TextOutA reads them).
bool GetCharWidth32A(HDC dc, UINT first, UINT last, int* widths);
bool GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths);
// GGO_METRICS only: the black box and its origin; GDI_ERROR when the
// context has no font or the format is another.
std::uint32_t GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, std::uint32_t bufferSize,
                               void* buffer);
// Size of the description for outline fonts (filled when out is given), 0 otherwise.
UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRIC* out);

}  // namespace platform::gdi
