#pragma once
// Drawing a chart context into pictures piece by piece: the tiles a pixel
// rectangle is cut into, the paint of one tile, and the palette of the
// colours a rendering really uses, most frequent first. Tiles keep the
// memory fixed whatever the size of the chart.

#include <QImage>

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"

struct ZizEdovive;

namespace app {

// Pixel rectangles are inclusive: right and bottom are the last column and row.
struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t width() const { return right - left + 1; }
  std::int32_t height() const { return bottom - top + 1; }
};

inline constexpr std::int32_t kRasterTileSize = 2000;
// The colour tally keeps at most this many colours (the most frequent).
inline constexpr std::size_t kMostTalliedColours = 4000000;

// The tiles of tileWidth × tileHeight that cover the rectangle, row by row;
// the last column and row are cut to the rectangle.
std::vector<PixelRect> TileRect(std::int32_t tileWidth, const PixelRect& rect, std::int32_t tileHeight,
                                std::int32_t* columns, std::int32_t* rows);

// The context painted over the tile (view plane pixels) onto a 32-bit image
// of the tile's size filled with the background first.
QImage PaintTile(ZizEdovive* view, const PixelRect& tile, platform::gdi::COLORREF background);

// Counts the colours of the context's paint over the rectangle tile by tile
// (the background too) and fills the palette (4 bytes an entry: blue, green,
// red, 0) with the most frequent ones, up to n. The number of distinct
// colours goes to colourCount; returns the entries filled.
int BuildRasterPalette(std::uint8_t* palette, int n, ZizEdovive* view, const PixelRect& rect,
                       platform::gdi::COLORREF background, std::int64_t* colourCount);

}  // namespace app
