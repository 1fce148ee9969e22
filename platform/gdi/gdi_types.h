#pragma once
// Plain values of the device-context layer: colours, points, rectangles,
// the descriptions objects are made from, and the numeric constants the
// drawing code passes. The numbers are the ones stored formats, scripts and
// the drawing procedures use, so they keep their customary values.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/dib/dib.h"

namespace platform::gdi {

// 0x00BBGGRR, or 0x01000000 | index for an entry of the selected palette.
using COLORREF = std::uint32_t;
using UINT = unsigned;

constexpr COLORREF RGB(unsigned red, unsigned green, unsigned blue) {
  return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}
constexpr COLORREF PALETTEINDEX(unsigned index) { return 0x01000000u | (index & 0xFFFF); }
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// What a palette index beyond the selected palette draws: black.
inline constexpr COLORREF kOutOfPaletteColour = RGB(0, 0, 0);

struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};
struct SIZE {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};
// Right and bottom lie outside the rectangle.
struct RECT {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

struct PALETTEENTRY {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
  friend bool operator==(const PALETTEENTRY&, const PALETTEENTRY&) = default;
};
inline constexpr std::uint16_t kPaletteVersion = 0x300;

struct LOGPEN {
  UINT lopnStyle = 0;
  POINT lopnWidth;  // x is the width
  COLORREF lopnColor = 0;
};
// What GetObject gives for a pen made by ExtCreatePen.
struct EXTLOGPEN {
  std::uint32_t elpPenStyle = 0;  // style, end cap, join and type bits
  std::uint32_t elpWidth = 0;
  UINT elpBrushStyle = 0;
  COLORREF elpColor = 0;
  std::uintptr_t elpHatch = 0;
};
struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  std::uintptr_t lbHatch = 0;
};

// What GetObject gives for a bitmap (bmBits is never handed out).
struct BITMAP {
  std::int32_t bmType = 0;
  std::int32_t bmWidth = 0;
  std::int32_t bmHeight = 0;
  std::int32_t bmWidthBytes = 0;
  std::uint16_t bmPlanes = 1;
  std::uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

using BITMAPINFOHEADER = platform::dib::InfoHeader;
using RGBQUAD = platform::dib::Quad;
// Header and room for a full colour table; with bit fields the three masks
// take the first three entries.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256] = {};
};
inline constexpr std::uint32_t BI_RGB = platform::dib::kCompressionRgb;
inline constexpr std::uint32_t BI_BITFIELDS = platform::dib::kCompressionBitFields;
inline constexpr UINT DIB_RGB_COLORS = 0;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;
// Extended pens: type, end cap and join bits above the style.
inline constexpr std::uint32_t PS_STYLE_MASK = 0x0000000F;
inline constexpr std::uint32_t PS_ENDCAP_ROUND = 0x00000000;
inline constexpr std::uint32_t PS_ENDCAP_SQUARE = 0x00000100;
inline constexpr std::uint32_t PS_ENDCAP_FLAT = 0x00000200;
inline constexpr std::uint32_t PS_ENDCAP_MASK = 0x00000F00;
inline constexpr std::uint32_t PS_JOIN_ROUND = 0x00000000;
inline constexpr std::uint32_t PS_JOIN_BEVEL = 0x00001000;
inline constexpr std::uint32_t PS_JOIN_MITER = 0x00002000;
inline constexpr std::uint32_t PS_JOIN_MASK = 0x0000F000;
inline constexpr std::uint32_t PS_COSMETIC = 0x00000000;
inline constexpr std::uint32_t PS_GEOMETRIC = 0x00010000;
inline constexpr std::uint32_t PS_TYPE_MASK = 0x000F0000;

// Brush styles and hatches.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;
inline constexpr int DEFAULT_GUI_FONT = 17;

// Object types of GetCurrentObject.
inline constexpr UINT OBJ_PEN = 1;
inline constexpr UINT OBJ_BRUSH = 2;
inline constexpr UINT OBJ_PAL = 5;
inline constexpr UINT OBJ_FONT = 6;
inline constexpr UINT OBJ_BITMAP = 7;

// Mapping modes: logical units are device pixels, or scaled per axis by
// viewport extent / window extent.
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_ANISOTROPIC = 8;

// Background modes, fill modes, mix modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_WHITE = 16;

// Region results and combination modes.
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// Raster operations.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t PATCOPY = 0x00F00021;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;

// Device capabilities.
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int CLIPCAPS = 36;
inline constexpr int RASTERCAPS = 38;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
inline constexpr int CP_RECTANGLE = 1;
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_STRETCHDIB = 0x2000;

// The 60-byte logical font: what a font is made from. Zero-filled, without
// padding, so two descriptions compare byte by byte.
struct LOGFONTA {
  std::int32_t lfHeight = 0;  // < 0 em height in pixels, > 0 cell height, 0 a default
  std::int32_t lfWidth = 0;
  std::int32_t lfEscapement = 0;   // tenths of a degree, counter-clockwise
  std::int32_t lfOrientation = 0;  // tenths of a degree
  std::int32_t lfWeight = 0;       // 0 means 400
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};  // at most 31 characters, NUL-padded
};
static_assert(sizeof(LOGFONTA) == 60);
static_assert(std::has_unique_object_representations_v<LOGFONTA>);
inline constexpr std::size_t kMaxFaceNameLength = 31;

// Text measures in logical units.
struct TEXTMETRIC {
  std::int32_t tmHeight = 0;  // ascent + descent
  std::int32_t tmAscent = 0;
  std::int32_t tmDescent = 0;
  std::int32_t tmInternalLeading = 0;  // height − em
  std::int32_t tmExternalLeading = 0;
  std::int32_t tmAveCharWidth = 0;
  std::int32_t tmMaxCharWidth = 0;
  std::int32_t tmWeight = 0;
  std::uint8_t tmItalic = 0;
  std::uint8_t tmUnderlined = 0;
  std::uint8_t tmStruckOut = 0;
  std::uint8_t tmPitchAndFamily = 0;
  std::uint8_t tmCharSet = 0;
  std::uint32_t tmFirstChar = 0;
  std::uint32_t tmLastChar = 0;
};

struct OUTLINETEXTMETRIC {
  TEXTMETRIC otmTextMetrics;
  std::uint32_t otmEMSquare = 0;  // design units per em
  std::int32_t otmAscent = 0;
  std::int32_t otmDescent = 0;
};

struct GLYPHMETRICS {
  std::uint32_t gmBlackBoxX = 0;
  std::uint32_t gmBlackBoxY = 0;
  POINT gmptGlyphOrigin;  // upper left of the black box relative to the origin (y up)
  std::int16_t gmCellIncX = 0;
  std::int16_t gmCellIncY = 0;
};
inline constexpr UINT GGO_METRICS = 0;
inline constexpr UINT GGO_BITMAP = 1;  // 1 bit per pixel, rows padded to 32 bits, top row first
inline constexpr UINT GGO_NATIVE = 2;  // TrueType contours (layout in text.h)
inline constexpr std::uint32_t GDI_ERROR = 0xFFFFFFFF;

// 16.16 fixed point: value + fract / 65536.
struct FIXED {
  std::uint16_t fract = 0;
  std::int16_t value = 0;
};
// Glyph transformation: a point (x, y) becomes (m11·x + m21·y, m12·x + m22·y).
struct MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
};
constexpr FIXED fixedOf(double value) {
  const auto raw = static_cast<std::int32_t>(value * 65536.0);
  return FIXED{static_cast<std::uint16_t>(raw & 0xFFFF), static_cast<std::int16_t>(raw >> 16)};
}
constexpr double valueOf(FIXED f) { return f.value + f.fract / 65536.0; }
inline constexpr MAT2 kIdentityMatrix{fixedOf(1), fixedOf(0), fixedOf(0), fixedOf(1)};

// Weights, character sets, pitch.
inline constexpr std::int32_t FW_DONTCARE = 0;
inline constexpr std::int32_t FW_NORMAL = 400;
inline constexpr std::int32_t FW_BOLD = 700;
inline constexpr std::uint8_t ANSI_CHARSET = 0;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;
inline constexpr std::uint8_t SYMBOL_CHARSET = 2;
inline constexpr std::uint8_t DEFAULT_PITCH = 0;
inline constexpr std::uint8_t FIXED_PITCH = 1;
inline constexpr std::uint8_t VARIABLE_PITCH = 2;
inline constexpr std::uint8_t FF_ROMAN = 0x10;
inline constexpr std::uint8_t FF_SWISS = 0x20;
inline constexpr std::uint8_t FF_MODERN = 0x30;
inline constexpr std::uint8_t OUT_DEFAULT_PRECIS = 0;
inline constexpr std::uint8_t OUT_STRING_PRECIS = 1;
inline constexpr std::uint8_t OUT_DEVICE_PRECIS = 5;
inline constexpr std::uint8_t CLIP_DEFAULT_PRECIS = 0;
inline constexpr std::uint8_t CLIP_STROKE_PRECIS = 2;
inline constexpr std::uint8_t DEFAULT_QUALITY = 0;
inline constexpr std::uint8_t PROOF_QUALITY = 2;

// Text alignment: horizontal, vertical.
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

// Formatted text.
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;

// Font files added for this process only.
inline constexpr std::uint32_t FR_PRIVATE = 0x10;

}  // namespace platform::gdi
