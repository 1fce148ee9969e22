#pragma once
// Raster files opened as charts. The "Picture Loader" handler georeferences
// the file on the chart's first reference (by the row of its extension in
// the picture table, or from the picture's own "._bg"/"._gx" file) and
// installs the "PadManager" handler, which owns the chart's picture, draws
// it re-projected into any view and frees it (with its local datum) when it
// leaves. The chart itself has no features: its extent is the picture's
// size and its projection maps geographic points onto picture pixels.

#include "chart/model/chart_handle.h"
#include "formats/raster/raster_picture.h"
#include "platform/gdi/handles.h"
#include "support/geodesy/projection.h"

inline constexpr const char* PIC_LOADER_HANDLER = "Picture Loader";
inline constexpr const char* PIC_PAD_HANDLER = "PadManager";
inline constexpr int PIC_LOADER_PRIORITY = 40;
inline constexpr int PIC_PAD_PRIORITY = 20000;
inline constexpr int PIC_MESSAGE_GET_PICTURE = 29990;
inline constexpr int PIC_MESSAGE_PAINT_29991 = 29991;
inline constexpr int PIC_MESSAGE_PAINT_29992 = 29992;
inline constexpr int PIC_MESSAGE_PAINT_29993 = 29993;
inline constexpr int PIC_DRAW_STEP = 10;

// Adds the toolkit's readers (".jpg", ".jpeg", ".gif") to the picture
// table, makes Pic_OpenChart the chart registry's picture opener and lets
// pictures delete their bitmap handles. Called once at start.
void Pic_InitViewLibrary();

// The chart of a raster file, georeferenced on its first opening; an open
// chart of that name comes back with one more reference. Null (nothing left
// open) when the georeference is missing or unusable or the picture cannot
// be read.
_chart_* Pic_OpenChart(const char* path);
// The chart's picture, or null.
RasterPicture* Pic_GetChartPicture(_chart_* chart);
// Makes a picture loaded elsewhere the chart's picture (a previous one is
// freed) and empties the chart's topology and features: 1, or 0 with the
// picture left to the caller.
int Pic_AttachPicture(_chart_* chart, RasterPicture* picture);

// The raster chart's topology made empty with the picture's extent
// (x 0..width, y 0..height).
void Pic_SetChartExtent(_chart_* chart, const RasterPicture* picture);

// The "Picture Loader" (data: the path) and "PadManager" (data: a path at
// joining, then the picture) handlers.
int Pic_PictureLoaderHandler(void* context, void* path, int message, int previousResult, int* status);
int Pic_PadManagerHandler(void* context, void* picture, int message, int previousResult, int* status);

// Draws the part of the picture that falls into the rectangle of the device
// context, whose logical coordinates are the view's plane coordinates: each
// pixel's position goes through the transform from the view projection to
// the picture's chart projection; linear transforms are applied per pixel,
// others at the corners of step × step cells and interpolated inside. The
// transparent value (0 for 1 bit and above 8 bits, 15 for 4, 255 for 8) is
// not drawn.
void Pic_DrawPicture(platform::gdi::HDC dc, int x, int y, int width, int height, const RasterPicture* picture,
                     const GeodProjection& viewProjection, int step);

// A picture of a bitmap's pixels (bottom-up, as the device gives them; the
// caller reverses the rows), read with the palette given or the default one.
RasterPicture* Pic_FromBitmap(platform::gdi::HBITMAP bitmap, platform::gdi::HPALETTE palette);
// A palette of count colour-table entries; null for none.
platform::gdi::HPALETTE Pic_CreateGdiPalette(int count, const std::uint8_t* colourTable);
// A JPEG or GIF file through the toolkit: 8-bit indexed pictures stay
// indexed, all others become 24-bit. Null after message 1 when unreadable.
RasterPicture* Pic_LoadOlePicture(const char* path);
