// Drawing a picture re-projected into a view: destination pixels are mapped
// to picture pixels through the transform from the view projection to the
// picture's chart projection and composed in a transparent 32-bit image,
// which is drawn over the rectangle at once (a widget cannot be read back,
// so the target is never captured).

#include <QImage>

#include <array>
#include <cmath>
#include <vector>

#include "raster_view/raster_charts.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "support/geodesy/projection_transform.h"

namespace {

namespace gdi = platform::gdi;

// The pixels of one picture as the drawing reads them: a value, then the
// transparent value test and the colour.
struct PixelSource {
  const RasterPicture* picture = nullptr;
  int bits = 0;
  std::uint32_t transparent = 0;
  std::array<std::uint32_t, 256> lookup{};
  bool useLookup = false;

  explicit PixelSource(const RasterPicture& source) : picture(&source), bits(Pic_BitCount(&source)) {
    const std::uint8_t* table = Pic_ColourTable(&source);
    const int entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    transparent = bits == 4 ? 15 : bits == 8 ? 255 : 0;
    useLookup = entries > 0 && table;
    for (int i = 0; useLookup && i < entries; ++i) {
      // One bit: value v (the complement of the stored bit) takes entry 1 − v.
      const std::uint8_t* entry = table + 4 * (bits == 1 ? 1 - i : i);
      lookup[static_cast<std::size_t>(i)] = std::uint32_t{entry[2]} << 16 | std::uint32_t{entry[1]} << 8 | entry[0];
    }
  }

  // Writes the colour of picture pixel (column, row) to out unless it is
  // outside or transparent.
  void put(double column, double row, std::uint32_t* out) const {
    const double x = std::floor(column + 0.5);
    const double y = std::floor(row + 0.5);
    if (!(x >= 0 && y >= 0 && x < picture->width && y < picture->height)) return;
    const std::uint32_t value = Pic_GetPixel(picture, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    if (value == transparent) return;
    const std::uint32_t colour = useLookup ? lookup[value & 0xFF] : value & 0xFFFFFF;
    *out = 0xFF000000u | colour;
  }
};

bool isLinear(GeodTransformFunction function) {
  return function == Geod_TransformCopy || function == Geod_TransformScale || function == Geod_TransformOffset ||
         function == Geod_TransformAffine || function == Geod_TransformAffine2 || function == Geod_TransformLinear;
}

struct Mapped {
  GeodXY point;
  bool valid = false;
};

Mapped mapPoint(GeodTransformFunction function, const GeodTransform& transform, double x, double y) {
  Mapped mapped;
  mapped.valid = function({x, y}, &mapped.point, &transform) == 0;
  return mapped;
}

// Linear transforms: the source positions along a row change by one step per
// pixel, so the ends of each row give every pixel between them.
void drawLinear(const PixelSource& source, GeodTransformFunction function, const GeodTransform& transform, int x, int y,
                QImage& image) {
  const int width = image.width();
  for (int row = 0; row < image.height(); ++row) {
    const Mapped first = mapPoint(function, transform, x, y + row);
    const Mapped last = mapPoint(function, transform, x + width, y + row);
    auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(row));
    if (first.valid && last.valid) {
      const double dx = (last.point.x - first.point.x) / width;
      const double dy = (last.point.y - first.point.y) / width;
      for (int column = 0; column < width; ++column) {
        source.put(first.point.x + dx * column, first.point.y + dy * column, out + column);
      }
      continue;
    }
    for (int column = 0; column < width; ++column) {
      const Mapped mapped = mapPoint(function, transform, x + column, y + row);
      if (mapped.valid) source.put(mapped.point.x, mapped.point.y, out + column);
    }
  }
}

// Other transforms: the corners of step × step cells are mapped (each once,
// two grid rows kept) and the affine map through a cell's top-left,
// top-right and bottom-right corners places its pixels; a cell with a corner
// that did not map is mapped pixel by pixel.
bool drawByCells(const PixelSource& source, GeodTransformFunction function, const GeodTransform& transform, int x, int y,
                 int step, QImage& image) {
  const int width = image.width();
  const int height = image.height();
  const int columns = width / step + 2;
  std::vector<Mapped> top;
  std::vector<Mapped> bottom;
  try {
    top.resize(static_cast<std::size_t>(columns));
    bottom.resize(static_cast<std::size_t>(columns));
  } catch (const std::bad_alloc&) {
    return false;
  }
  auto mapGridRow = [&](std::vector<Mapped>& row, int cellRow) {
    for (int c = 0; c < columns; ++c) row[static_cast<std::size_t>(c)] = mapPoint(function, transform, x + c * step, y + cellRow * step);
  };
  mapGridRow(top, 0);
  for (int cellRow = 0; cellRow * step < height; ++cellRow) {
    mapGridRow(bottom, cellRow + 1);
    const int rows = std::min(step, height - cellRow * step);
    for (int cell = 0; cell * step < width; ++cell) {
      const Mapped& a = top[static_cast<std::size_t>(cell)];
      const Mapped& b = top[static_cast<std::size_t>(cell) + 1];
      const Mapped& c = bottom[static_cast<std::size_t>(cell) + 1];
      const int cellColumns = std::min(step, width - cell * step);
      // Source = a + M · (dx, dy) with M·(step, 0) = b − a and M·(0, step) = c − b.
      const bool affine = a.valid && b.valid && c.valid;
      const double m00 = affine ? (b.point.x - a.point.x) / step : 0;
      const double m10 = affine ? (b.point.y - a.point.y) / step : 0;
      const double m01 = affine ? (c.point.x - b.point.x) / step : 0;
      const double m11 = affine ? (c.point.y - b.point.y) / step : 0;
      for (int dy = 0; dy < rows; ++dy) {
        const int row = cellRow * step + dy;
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(row)) + cell * step;
        for (int dx = 0; dx < cellColumns; ++dx) {
          if (affine) {
            source.put(a.point.x + m00 * dx + m01 * dy, a.point.y + m10 * dx + m11 * dy, out + dx);
          } else {
            const Mapped mapped = mapPoint(function, transform, x + cell * step + dx, y + row);
            if (mapped.valid) source.put(mapped.point.x, mapped.point.y, out + dx);
          }
        }
      }
    }
    std::swap(top, bottom);
  }
  return true;
}

}  // namespace

void Pic_DrawPicture(gdi::HDC dc, int x, int y, int width, int height, const RasterPicture* picture,
                     const GeodProjection& viewProjection, int step) {
  if (!dc || !picture || !picture->owner || !picture->owner->projection || width <= 0 || height <= 0) return;
  gdi::POINT corners[2] = {{x, y}, {x + width, y + height}};
  gdi::LPtoDP(dc, corners, 2);
  const gdi::HRGN saved = gdi::CreateRectRgn(0, 0, 0, 0);
  const bool hadClip = gdi::GetClipRgn(dc, saved) == 1;
  const gdi::HRGN area = gdi::CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  gdi::ExtSelectClipRgn(dc, area, gdi::RGN_AND);

  GeodTransformFunction function = nullptr;
  GeodTransform transform;
  if (Geod_MakeTransform(viewProjection, *picture->owner->projection, &function, &transform) == 0 && function) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
      image.fill(Qt::transparent);
      const PixelSource source(*picture);
      bool drawn = true;
      if (isLinear(function)) drawLinear(source, function, transform, x, y, image);
      else drawn = drawByCells(source, function, transform, x, y, std::max(step, 1), image);
      if (drawn) gdi::drawImage(dc, gdi::RECT{x, y, x + width, y + height}, image);
    }
  }
  gdi::SelectClipRgn(dc, hadClip ? saved : gdi::HRGN{});
  gdi::DeleteObject(saved);
  gdi::DeleteObject(area);
}
