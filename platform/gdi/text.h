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
// One glyph of the selected font, turned by the font's escapement and then
// transformed by the matrix (identity when null), in device units with y up:
// GGO_METRICS fills the metrics only; GGO_BITMAP writes the black box as one
// bit per pixel (most significant bit first, rows padded to 32 bits, top row
// first); GGO_NATIVE writes the contours as polygon headers (u32 byte size of
// the contour, u32 type 24, start point) each followed by curves (u16 type 1
// straight or 2 quadratic spline, u16 point count, points), every point two
// 16.16 fixed-point values, little-endian. Returns the bytes the format needs
// (0 for metrics), writing them when the buffer is large enough; GDI_ERROR
// for a missing glyph, a context without font or an unknown format.
std::uint32_t GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, std::uint32_t bufferSize,
                               void* buffer, const MAT2* matrix = nullptr);
// A table of the selected font by its tag ('cmap' as the four bytes in
// memory order), from offset on; with a null buffer the bytes available.
// GDI_ERROR when the font has no such table.
std::uint32_t GetFontData(HDC dc, std::uint32_t table, std::uint32_t offset, void* buffer, std::uint32_t size);
constexpr std::uint32_t fontTableTag(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
// Placement of a text in the selected font, as the toolkit's text layout
// (HarfBuzz) shapes it on a left-to-right line. GCP_REORDER writes the
// characters in display order to lpOutString (count units). GCP_LIGATE
// writes the shaped glyphs in display order to lpGlyphs (at most nGlyphs on
// entry; nGlyphs becomes their number) and, for each display-order
// character, the index of its glyph to lpOrder (characters merged into one
// ligature share it). The width of the line (at least 1), 0 on failure.
struct GCP_RESULTSW {
  char16_t* lpOutString = nullptr;
  UINT* lpOrder = nullptr;
  std::uint16_t* lpGlyphs = nullptr;
  UINT nGlyphs = 0;
};
inline constexpr std::uint32_t GCP_REORDER = 0x0002;
inline constexpr std::uint32_t GCP_LIGATE = 0x0020;
std::uint32_t GetCharacterPlacementW(HDC dc, const char16_t* text, int count, int maxExtent, GCP_RESULTSW* results,
                                     std::uint32_t flags);

// Extra space after every character of text output and extents.
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
// Extra units shared by the blanks of every following text output and extent
// (the first blanks take one unit more while a remainder is left); 0 breaks
// turn it off.
bool SetTextJustification(HDC dc, int extra, int breaks);
// Size of the description for outline fonts (filled when out is given), 0 otherwise.
UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRIC* out);

}  // namespace platform::gdi
