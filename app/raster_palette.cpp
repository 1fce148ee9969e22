/*
 * Paints a view in tiles of limited size and works out which colours the painting uses most. Each
 * tile is painted onto its own image, its pixels are sorted and counted, and the counts are merged
 * into one running tally. The tally has to be in colour order whenever a tile is merged, and is
 * put in order of frequency only to cut it down or to fill the palette. The tiling and the tile
 * painting also serve the code that writes the picture, so both passes cut and paint the view
 * alike.
 */
#include "app/raster_palette.h"

#include <algorithm>
#include <utility>

#include "platform/gdi/device_context.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/views.h"

namespace app {
namespace {

namespace gdi = platform::gdi;

// The tile is filled this far beyond its edges, so that nothing the paint
// leaves out at the border shows the image's own colour.
constexpr std::int32_t kFillMargin = 5;
constexpr std::uint32_t kPaintFlags = DRAW_PAINT_NO_BACKGROUND | DRAW_PAINT_CLIP;

struct ColourCount {
  std::uint32_t colour;  // 0x00RRGGBB
  std::uint64_t count;
};

// Rounds up, so a partial tile counts as one: with tiles of 2000, a length of 2000 needs 1 and
// 2001 needs 2.
std::int32_t tilesAlong(std::int32_t length, std::int32_t tile) { return (length + tile - 1) / tile; }

// Joins two tallies sorted by colour, adding the counts of equal colours.
std::vector<ColourCount> merged(const std::vector<ColourCount>& a, const std::vector<ColourCount>& b) {
  std::vector<ColourCount> out;
  out.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // The end-of-list tests come before the elements are read. Once one list is used up, the same
    // loop copies the rest of the other.
    if (j == b.size() || (i < a.size() && a[i].colour < b[j].colour)) {
      out.push_back(a[i++]);
    } else if (i == a.size() || b[j].colour < a[i].colour) {
      out.push_back(b[j++]);
    } else {
      out.push_back({a[i].colour, a[i].count + b[j].count});
      ++i;
      ++j;
    }
  }
  return out;
}

// The colours of one painted tile with their counts, sorted by colour.
std::vector<ColourCount> tileColours(const QImage& image) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) pixels.push_back(row[x] & 0xFFFFFFu);
  }
  // Sorting brings equal colours together, so one pass can count them, and leaves the result in
  // the order merged() relies on.
  std::sort(pixels.begin(), pixels.end());
  std::vector<ColourCount> runs;
  for (std::uint32_t pixel : pixels) {
    if (!runs.empty() && runs.back().colour == pixel) ++runs.back().count;
    else runs.push_back({pixel, 1});
  }
  return runs;
}

bool moreFrequent(const ColourCount& a, const ColourCount& b) { return a.count > b.count; }
bool lowerColour(const ColourCount& a, const ColourCount& b) { return a.colour < b.colour; }

}  // namespace

// The 1 is added because the rectangle is inclusive. Columns 0 to 4999 in tiles of 2000 give 3
// tiles, the last from 4000 to 4999. Tile sizes must be above zero, as they are divisors.
std::vector<PixelRect> TileRect(std::int32_t tileWidth, const PixelRect& rect, std::int32_t tileHeight,
                                std::int32_t* columns, std::int32_t* rows) {
  const std::int32_t across = tilesAlong(std::abs(rect.right - rect.left) + 1, tileWidth);
  const std::int32_t down = tilesAlong(std::abs(rect.bottom - rect.top) + 1, tileHeight);
  if (columns) *columns = across;
  if (rows) *rows = down;
  std::vector<PixelRect> tiles;
  for (std::int32_t i = 0; i < down; ++i) {
    for (std::int32_t j = 0; j < across; ++j) {
      tiles.push_back({rect.left + j * tileWidth, rect.top + i * tileHeight,
                       std::min(rect.left + (j + 1) * tileWidth - 1, rect.right),
                       std::min(rect.top + (i + 1) * tileHeight - 1, rect.bottom)});
    }
  }
  return tiles;
}

QImage PaintTile(ZizEdovive* view, const PixelRect& tile, gdi::COLORREF background) {
  QImage image(tile.width(), tile.height(), QImage::Format_RGB32);
  // A null image tells the caller that the tile could not be allocated.
  if (image.isNull()) return image;
  image.fill(QColor(static_cast<int>(gdi::GetRValue(background)), static_cast<int>(gdi::GetGValue(background)),
                    static_cast<int>(gdi::GetBValue(background))));
  const gdi::HDC dc = gdi::createImageDC(image);
  // Moves the origin so that the tile's corner falls on the image's 0,0: in a tile starting at
  // 2000, view column 2005 is drawn in image column 5.
  gdi::SetViewportOrgEx(dc, -tile.left, -tile.top, nullptr);
  // The right and bottom of a RECT are exclusive, hence the extra 1 before the margin. A tile from
  // 0 to 1999 is painted from -5 to 2005.
  const gdi::RECT rect{tile.left - kFillMargin, tile.top - kFillMargin, tile.right + 1 + kFillMargin,
                       tile.bottom + 1 + kFillMargin};
  Draw_PaintView(view, &rect, dc, 0, kPaintFlags);
  gdi::DeleteDC(dc);
  return image;
}

int BuildRasterPalette(std::uint8_t* palette, int n, ZizEdovive* view, const PixelRect& rect, gdi::COLORREF background,
                       std::int64_t* colourCount) {
  if (palette && n > 0) std::fill(palette, palette + 4 * n, std::uint8_t{0});
  std::vector<ColourCount> tally;
  for (const PixelRect& tile : TileRect(kRasterTileSize, rect, kRasterTileSize, nullptr, nullptr)) {
    const QImage image = PaintTile(view, tile, background);
    if (image.isNull()) {
      // Without all tiles the counts would mislead, so the result is no colours and a palette left
      // at zero.
      if (colourCount) *colourCount = 0;
      return 0;
    }
    tally = merged(tally, tileColours(image));
    // Bounds the memory between tiles. A dropped colour that turns up again starts from zero, so
    // beyond this limit the counts and the reported total are approximate.
    if (tally.size() > kMostTalliedColours) {
      std::stable_sort(tally.begin(), tally.end(), moreFrequent);
      tally.resize(kMostTalliedColours);
      // The next merge needs colour order again.
      std::sort(tally.begin(), tally.end(), lowerColour);
    }
  }
  // The tally is in colour order here and the sort is stable, so equally frequent colours keep the
  // lower value first and the palette comes out the same each time.
  std::stable_sort(tally.begin(), tally.end(), moreFrequent);
  if (colourCount) *colourCount = static_cast<std::int64_t>(tally.size());
  // A null palette means only the count is wanted, and a negative n counts as 0.
  const int filled = palette ? static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), tally.size())) : 0;
  for (int i = 0; i < filled; ++i) {
    const std::uint32_t colour = tally[static_cast<std::size_t>(i)].colour;
    palette[4 * i] = static_cast<std::uint8_t>(colour & 0xFF);
    palette[4 * i + 1] = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
    palette[4 * i + 2] = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
    palette[4 * i + 3] = 0;
  }
  return filled;
}

}  // namespace app
