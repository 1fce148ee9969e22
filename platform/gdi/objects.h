#pragma once
// Objects a device context draws with: pens, brushes, palettes, regions and
// bitmaps, and the stock objects. Every object lives in one process-wide
// table until DeleteObject; an object selected into a device context cannot
// be deleted (the call fails and the object stays usable), and stock objects
// are never deleted.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi {

// Pens: PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL,
// PS_INSIDEFRAME; width 0 is one pixel; dashed styles wider than one pixel
// draw solid. Null for an unknown style or a negative width.
HPEN CreatePen(int style, int width, COLORREF colour);
// Extended pens: PS_COSMETIC (width 1) or PS_GEOMETRIC (any width, with
// PS_ENDCAP_ROUND/SQUARE/FLAT and PS_JOIN_ROUND/BEVEL/MITER) with a solid
// brush; styles as for CreatePen, dashes of geometric pens scaled by the
// width. User styles are not taken (styleCount must be 0); null otherwise.
HPEN ExtCreatePen(std::uint32_t style, std::uint32_t width, const LOGBRUSH* brush, std::uint32_t styleCount,
                  const std::uint32_t* styles);
HBRUSH CreateSolidBrush(COLORREF colour);
// Hatches HS_HORIZONTAL … HS_DIAGCROSS in an 8 × 8 cell aligned to the
// device origin; null for another hatch.
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
// A brush tiling a copy of the bitmap from the device origin; a 1-bit
// bitmap paints its 0 bits in the text colour and its 1 bits in the
// background colour of the context it fills on. Null for a bad bitmap.
HBRUSH CreatePatternBrush(HBITMAP bitmap);

// Palettes of version 0x300 with 1 to 65535 entries; null otherwise.
HPALETTE CreatePalette(std::uint16_t version, std::span<const PALETTEENTRY> entries);
// Copies entries [start, start + count) that exist; returns how many.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out);

// Regions, in device coordinates. Coordinates are kept within ±2^30.
HRGN CreateRectRgn(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
HRGN CreateEllipticRgn(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygonCount, int fillMode);
// Puts source1 ∘ source2 into destination (RGN_COPY ignores source2);
// returns NULLREGION, SIMPLEREGION, COMPLEXREGION or ERROR.
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
int GetRgnBox(HRGN region, RECT* box);
int OffsetRgn(HRGN region, std::int32_t dx, std::int32_t dy);
bool PtInRegion(HRGN region, std::int32_t x, std::int32_t y);

// Bitmaps. Compatible bitmaps are 32 bits per pixel; CreateBitmap makes 1- or
// 32-bit bitmaps (bits, when given, are rows of that depth padded to 2 bytes).
// Null for sizes below 1 or too large to allocate.
HBITMAP CreateCompatibleBitmap(HDC dc, std::int32_t width, std::int32_t height);
HBITMAP CreateBitmap(std::int32_t width, std::int32_t height, UINT planes, UINT bitsPerPixel, const void* bits);

// Object descriptions; each returns the bytes it filled, 0 for a wrong handle.
int GetObject(HBITMAP bitmap, BITMAP* out);
int GetObject(HPEN pen, LOGPEN* out);
int GetObject(HPEN pen, EXTLOGPEN* out);
int GetObject(HBRUSH brush, LOGBRUSH* out);

HGDIOBJ GetStockObject(int index);
// False for a selected object or a bad handle; true for stock objects, which stay.
bool DeleteObject(HGDIOBJ object);

// Objects made and not yet deleted (stock objects not counted).
std::size_t liveObjectCount();

// A copy of a bitmap's pixels, and a new 32-bit bitmap from an image (for
// routines that work on whole pictures, such as blending).
QImage bitmapImage(HBITMAP bitmap);
HBITMAP createBitmapFromImage(const QImage& image);

}  // namespace platform::gdi
