// A chart drawn alone into a picture at a chosen resolution and colour depth
// and written as the workbench's raster chart ("._bp" with its "._bg"
// projection file) or as GeoTIFF. Pictures of 8 bits and less get a palette
// of the colours the chart really uses, most frequent first.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/raster_palette.h"
#include "app/torvane_doc.h"
#include "appcore/app_paths.h"
#include "formats/raster/bmp_file.h"
#include "formats/raster/geotiff_file.h"
#include "formats/raster/raster_picture.h"
#include "formats/registry/chart_border.h"
#include "platform/gdi/device_context.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/views.h"
#include "support/geodesy/projection.h"
#include "support/geodesy/projection_ops.h"
#include "workspace/chart_raster_extent.h"

namespace app {
namespace {

namespace gdi = platform::gdi;
namespace ui = platform::ui;

// Turns dots per inch into pixels per millimetre for the projection record: 254 dpi gives 10.
constexpr double kMillimetresPerInch = 25.4;
constexpr int kDeepestPaletteDepth = 8;
// The system's "not enough memory" code, shown when the picture cannot be made.
constexpr unsigned kNotEnoughMemory = 8;


// Palette entries hold blue, green, red and a fourth byte that is ignored here. The result is
// 0x00RRGGBB, the layout of a QRgb without its alpha, so both can be compared directly: bytes 10
// 20 30 (hex) become 0x302010.
std::uint32_t paletteColour(const std::uint8_t* entry) {
  return static_cast<std::uint32_t>(entry[2]) << 16 | static_cast<std::uint32_t>(entry[1]) << 8 | entry[0];
}

// Colours of a rendering to the stored values of a picture: palette
// indices (the exact entry, else the nearest), or the colour itself.
class PixelMapper {
 public:
  // Only the pointer is kept, so the palette must outlive the mapper and must not move while it is
  // in use.
  PixelMapper(const std::uint8_t* palette, int entries, int depth)
      : m_palette(palette), m_entries(entries), m_depth(depth) {}

  std::uint32_t operator()(std::uint32_t colour) {
    // Above 8 bits there is no palette. This return comes before any use of the pointer, which may
    // then be null.
    if (m_depth > kDeepestPaletteDepth) return colour;
    const auto found = m_indices.find(colour);
    if (found != m_indices.end()) return found->second;
    std::uint32_t best = 0;
    std::int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < m_entries; ++i) {
      const std::int64_t distance = squaredDistance(colour, paletteColour(m_palette + 4 * i));
      // The strict comparison keeps the lowest index on a tie, which is the more frequent colour
      // because the palette is sorted by frequency. An exact entry has distance 0 and cannot be
      // displaced.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<std::uint32_t>(i);
      }
    }
    // Each distinct colour is searched for once; later pixels of that colour take the stored index
    // instead of walking up to 256 entries again.
    m_indices.emplace(colour, best);
    return best;
  }

 private:
  // Sums the squared differences of the three channels, so 0x000000 and 0x030400 are 9 + 16 = 25
  // apart. The signed 64-bit type lets a channel difference go below zero before it is squared.
  static std::int64_t squaredDistance(std::uint32_t a, std::uint32_t b) {
    std::int64_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const std::int64_t d = static_cast<std::int64_t>((a >> shift) & 0xFF) - static_cast<std::int64_t>((b >> shift) & 0xFF);
      sum += d * d;
    }
    return sum;
  }

  const std::uint8_t* m_palette;
  int m_entries;
  int m_depth;
  std::unordered_map<std::uint32_t, std::uint32_t> m_indices;
};

int screenDpi() {
  const gdi::HDC screen = gdi::createScreenDC();
  const int dpi = gdi::GetDeviceCaps(screen, gdi::LOGPIXELSY);
  gdi::DeleteDC(screen);
  return dpi;
}

// The picture's rows in the opposite order, as a device-independent bitmap
// keeps them.
void reverseRows(RasterPicture* picture) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture->stride));
  // Swaps rows from both ends towards the middle. With 5 rows it exchanges 0 with 4 and 1 with 3,
  // and row 2 stays where it is.
  for (std::int32_t i = 0, j = picture->height - 1; i < j; ++i, --j) {
    std::uint8_t* a = picture->pixels + static_cast<std::ptrdiff_t>(i) * picture->stride;
    std::uint8_t* b = picture->pixels + static_cast<std::ptrdiff_t>(j) * picture->stride;
    std::copy(a, a + picture->stride, row.data());
    std::copy(b, b + picture->stride, a);
    std::copy(row.begin(), row.end(), b);
  }
}

void reportNoPicture() {
  char text[64];
  std::snprintf(text, sizeof text, "Cannot save raster, error code %X", kNotEnoughMemory);
  ui::messageBox(text, {}, ui::kIconError);
}

// Replaces an existing file. The flush is part of the result because buffered bytes may fail to
// reach the disk only at that point.
bool writeProjectionFile(const std::string& path, const GeodProjection& record) {
  const auto bytes = geodWriteProjection(record);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace

// Fits the view to the chart, builds a palette if the depth needs one, then paints the view again
// tile by tile into the picture. Returns 1 when the output was written and 0 otherwise;
// colourCount stays 0 on the early exits.
int TorvaneDoc::SaveRaster(_chart_* chart, const std::string& path, int dpi, int depth, bool geoTiff,
                           std::int64_t* colourCount) {
  if (colourCount) *colourCount = 0;
  ZizEdovive* view = GetForegroundContext();
  if (!chart || !view) return 0;
  const std::string base = appcore::WithoutEnding(path, "._bp");
  const double chartScale = Geod_GetScale(*chart->projection);

  // Lives until the function returns, so both passes over the view, the colour count and the
  // painting, run inside it.
  SoleChartScope sole(view, chart);
  // A chart moved to the background has no entry here to draw.
  if (!sole.HasChart()) return 0;
  // A resolution below 1 stands for the screen's own.
  if (dpi < 1) dpi = screenDpi();
  int lastColumn = 0, lastRow = 0;
  if (!FitViewToChartRaster(view, chart, dpi, lastColumn, lastRow)) return 0;
  // PixelRect is inclusive, so the last column and row go in unchanged: a last column of 999 makes
  // a picture 1000 pixels wide.
  const PixelRect bitmap{0, 0, static_cast<std::int32_t>(lastColumn), static_cast<std::int32_t>(lastRow)};
  // What the chart draws depends on the scale and extent just set.
  Draw_DrawView(view, nullptr, DRAW_MESSAGE_REBUILD);
  const gdi::COLORREF background = static_cast<gdi::COLORREF>(m_settings.backColor) & 0xFFFFFF;
  // Too large a picture is refused before any colour is counted.
  if (static_cast<double>(Pic_RowBytes(bitmap.width(), depth, 4)) * bitmap.height() > PIC_MAX_PIXEL_BYTES) {
    reportNoPicture();
    return 0;
  }

  std::vector<std::uint8_t> palette;
  int entries = 0;
  if (depth <= kDeepestPaletteDepth) {
    // A depth of 4 gives 16 entries in 64 bytes, a depth of 8 gives 256 entries in 1024 bytes.
    const int n = 1 << depth;
    palette.assign(static_cast<std::size_t>(4 * n), 0);
    std::int64_t counted = 0;
    entries = BuildRasterPalette(palette.data(), n, view, bitmap, background, &counted);
    if (colourCount) *colourCount = counted;
    // A COLORREF keeps red in its lowest byte while paletteColour puts blue there, so the
    // background is reassembled before the two are compared.
    const std::uint32_t backgroundColour =
        gdi::GetRValue(background) << 16 | gdi::GetGValue(background) << 8 | gdi::GetBValue(background);
    bool present = false;
    for (int i = 0; i < entries; ++i) present = present || paletteColour(&palette[static_cast<std::size_t>(4 * i)]) == backgroundColour;
    // The background gets an entry of its own only while one is free. In a full palette it is
    // mapped to the nearest colour like any other.
    if (!present && entries < n) {
      std::uint8_t* entry = &palette[static_cast<std::size_t>(4 * entries++)];
      entry[0] = static_cast<std::uint8_t>(gdi::GetBValue(background));
      entry[1] = static_cast<std::uint8_t>(gdi::GetGValue(background));
      entry[2] = static_cast<std::uint8_t>(gdi::GetRValue(background));
    }
  } else if (colourCount) {
    *colourCount = Pic_ColourCount(depth);
  }

  RasterPicture* picture = Pic_CreatePicture(bitmap.width(), bitmap.height(), depth,
                                             palette.empty() ? nullptr : palette.data(), nullptr, 0);
  if (!picture) {
    reportNoPicture();
    return 0;
  }

  // Raised only for the tile loop and cleared right after it, so a new exit from the loop would
  // have to clear it too.
  m_rasterRendering = 1;
  Draw_SetViewScale(view, chartScale);
  PixelMapper mapper(palette.data(), entries, depth);
  // The bitmap starts at 0,0, so tile coordinates are also picture coordinates. Painting by tiles
  // avoids holding a second full-size image beside the picture.
  for (const PixelRect& tile : TileRect(kRasterTileSize, bitmap, kRasterTileSize, nullptr, nullptr)) {
    const QImage image = PaintTile(view, tile, background);
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x)
        Pic_SetPixel(picture, tile.left + x, tile.top + y, mapper(row[x] & 0xFFFFFFu));
    }
  }
  m_rasterRendering = 0;
  // The scale and units are set on a local record, which leaves the view's own projection as it
  // was.
  GeodProjection record = view->projection;
  Geod_SetScale(chartScale, &record);
  Geod_SetUnits(dpi / kMillimetresPerInch, &record);

  int written = 0;
  if (geoTiff) {
    reverseRows(picture);  // the writer takes the rows of a device bitmap
    written = Pic_SaveGeoTiff(path.c_str(), picture, &record);
  } else {
    // The projection file is tried only after the picture was saved, and the result is 1 only when
    // both succeeded.
    written = Pic_SaveBmpFile((base + "._bp").c_str(), picture, 0) && writeProjectionFile(base + "._bg", record) ? 1 : 0;
  }
  // Both formats come through here, so a return added above must free the picture itself.
  Pic_FreePicture(picture);
  return written;
}

int TorvaneDoc::SaveRasterAs(_chart_* chart, const std::string& path, bool geoTiff) {
  RasterDefChoice choice;
  choice.chart = chart;
  choice.geoTiff = geoTiff;
  choice.dpi = screenDpi();
  if (!m_dialogs->DefineRaster(choice)) return 0;
  std::int64_t colours = 0;
  int result = 0;
  {
    // The inner block ends the wait cursor before the warning box can open.
    WaitCursorScope wait(*this);
    result = SaveRaster(chart, path, choice.dpi, choice.depth, geoTiff, &colours);
  }
  // Only palette depths can lead to the warning: for deeper pictures SaveRaster reports this same
  // number as its count, and after an early failure the count is 0.
  const std::int64_t rasterColours = Pic_ColourCount(choice.depth);
  if (rasterColours < colours) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Warning! Number of colors in original image is %lld, number of colors in result raster is %lld. "
                  "Some colors were lost.",
                  static_cast<long long>(colours), static_cast<long long>(rasterColours));
    ui::messageBox(text, {}, ui::kIconWarning);
  }
  return result;
}

}  // namespace app
