#pragma once
// Device contexts over QPainter. A context draws into a caller's QImage, a
// caller's QPainter (a widget or a printer; its pixels cannot be read back),
// the bitmap selected into a memory context, or nowhere (the screen context
// used for measuring). Coordinates are device pixels shifted by the viewport
// origin; regions are always in device pixels. Lines and fills are aliased.
// A context over an image or bitmap may be used on any one thread at a time;
// a context over a widget's painter belongs to the GUI thread.

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi {

// Targets. The image or painter must outlive the context; a painter context
// saves the painter's state at creation, resets its transform, and restores
// the state in DeleteDC. An image context keeps a painter open between calls:
// its pixels are final after DeleteDC or any call that reads them (GetPixel,
// BitBlt or GetDIBits from it), and a copy of the image taken while it paints
// shares the pixels still being drawn.
HDC createImageDC(QImage& image);
HDC createPainterDC(QPainter& painter, int technology = DT_RASDISPLAY);
HDC createScreenDC();
// A memory context holding a 1 × 1 monochrome bitmap until one is selected.
HDC CreateCompatibleDC(HDC reference);
bool DeleteDC(HDC dc);

// LOGPIXELSX/Y are 96 unless set here.
void setLogicalDpi(HDC dc, int dpiX, int dpiY);
int GetDeviceCaps(HDC dc, int index);
// a × b / c with a 64-bit product, rounded half away from zero; −1 when c is
// 0 or the result does not fit 32 bits.
int MulDiv(int a, int b, int c);

int SaveDC(HDC dc);
// A positive level restores that SaveDC; a negative one counts back from the top.
bool RestoreDC(HDC dc, int level);

bool SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
bool GetViewportOrgEx(HDC dc, POINT* origin);
// MM_TEXT or MM_ANISOTROPIC (device = logical × viewport extent / window
// extent + viewport origin, per axis); 0 for another mode, else the previous one.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
// Extents take effect in MM_ANISOTROPIC only; zero extents are refused.
bool SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
bool GetWindowExtEx(HDC dc, SIZE* extent);
bool SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
bool GetViewportExtEx(HDC dc, SIZE* extent);
bool OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
bool LPtoDP(HDC dc, POINT* points, int count);
bool DPtoLP(HDC dc, POINT* points, int count);

// Selection returns the object of the same kind selected before, null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HPEN SelectObject(HDC dc, HPEN pen);
HBRUSH SelectObject(HDC dc, HBRUSH brush);
HFONT SelectObject(HDC dc, HFONT font);
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
HGDIOBJ GetCurrentObject(HDC dc, UINT objectType);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
// Images hold true colours, so realising maps nothing; returns the entry count.
UINT RealizePalette(HDC dc);

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

// Clipping, in device coordinates whatever the viewport origin.
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
// 1 and a copy in region when the context clips, 0 when it does not, −1 on error.
int GetClipRgn(HDC dc, HRGN region);
// The clip's bounding box in logical coordinates (the surface when nothing clips).
int GetClipBox(HDC dc, RECT* box);
// True when any part of the rectangle (logical coordinates, either corner
// order, right and bottom edges outside) lies in the clip region.
bool RectVisible(HDC dc, const RECT* rect);

// Lines and shapes. GDI's pixel rules: a line leaves out its last point;
// rectangles and ellipses leave out their right and bottom edges.
bool MoveToEx(HDC dc, int x, int y, POINT* previous);
bool LineTo(HDC dc, int x, int y);
bool Polyline(HDC dc, const POINT* points, int count);
bool PolylineTo(HDC dc, const POINT* points, int count);
bool Polygon(HDC dc, const POINT* points, int count);
// Cubic Bézier curves: a start point, then three points (two controls and an end) per curve.
bool PolyBezier(HDC dc, const POINT* points, int count);
bool PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygonCount);
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
bool Ellipse(HDC dc, int left, int top, int right, int bottom);
// Counter-clockwise from the start radial to the end radial; equal radials
// give the whole ellipse.
bool Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
bool ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
bool AngleArc(HDC dc, int x, int y, std::uint32_t radius, float startDegrees, float sweepDegrees);
bool Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
bool Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// PATCOPY fills with the selected brush; BLACKNESS and WHITENESS fill black or white.
bool PatBlt(HDC dc, int x, int y, int width, int height, std::uint32_t rop);

// Pixels between contexts and bitmaps. Only SRCCOPY copies; the source must
// be readable (not a widget).
bool BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource,
            std::uint32_t rop);
// Draws (part of) a DIB scaled with nearest-neighbour sampling. The source
// rectangle counts rows from the bottom for bottom-up DIBs, as the platform
// did. Returns the rows drawn, 0 when the header asks for more than `bits`
// holds or is malformed.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSource, int ySource,
                  int sourceWidth, int sourceHeight, std::span<const std::byte> bits, const BITMAPINFO& info,
                  UINT usage, std::uint32_t rop);
// Copies rows [start, start + lines) of a bitmap, counted from the bottom,
// into `bits` in the depth the header asks (1 for 1-bit bitmaps, 16, 24 or
// 32; bitCount 0 only fills the header). With null bits the header's image
// size is filled in. Returns the rows copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, std::size_t bitsSize, BITMAPINFO* info,
              UINT usage);
// Writes rows [start, start + lines) of a DIB into a bitmap; returns the rows written.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, std::span<const std::byte> bits,
              const BITMAPINFO& info, UINT usage);
bool GdiFlush();

// Draws an image with its alpha over the destination rectangle (scaled with
// nearest-neighbour sampling when the sizes differ).
bool drawImage(HDC dc, const RECT& destination, const QImage& image);

}  // namespace platform::gdi
