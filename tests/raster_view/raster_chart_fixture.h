#pragma once
// Raster charts for the tests: an 8-bit picture with its georeference
// written as "._bp" and "._bg" files of one base name in a temporary folder,
// the libraries started, and views painted into images.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "formats/raster/bmp_file.h"
#include "raster_view/raster_charts.h"
#include "formats/registry/load_library.h"
#include "platform/gdi/device_context.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/views.h"
#include "support/geodesy/geod_library.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/tool_library.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace raster_view_test {

namespace fs = std::filesystem;
namespace gdi = platform::gdi;

inline constexpr double kDegree = std::numbers::pi / 180.0;
inline constexpr int kPictureWidth = 64;
inline constexpr int kPictureHeight = 48;
inline const GeodGeoPoint kCentre{60 * kDegree, 25 * kDegree};

// 64 × 48 at 8 bits: blocks of 8 × 8 in eight colours, a diagonal of the
// transparent value 255 and a red frame (index 1) around the edge.
inline RasterPicture* makePicture() {
  std::uint8_t table[4 * 256] = {};
  const std::uint32_t colours[8] = {0x2060A0, 0xE02020, 0x20A040, 0xF0C000, 0x8040C0, 0x00A0A0, 0x606060, 0xF08040};
  for (int i = 0; i < 8; ++i) {
    table[4 * i] = static_cast<std::uint8_t>(colours[i]);
    table[4 * i + 1] = static_cast<std::uint8_t>(colours[i] >> 8);
    table[4 * i + 2] = static_cast<std::uint8_t>(colours[i] >> 16);
  }
  RasterPicture* picture = Pic_CreatePicture(kPictureWidth, kPictureHeight, 8, table, nullptr, 0);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      std::uint32_t value = static_cast<std::uint32_t>((x / 8 + y / 8) % 8);
      if (x == 0 || y == 0 || x == kPictureWidth - 1 || y == kPictureHeight - 1) value = 1;
      if (x == y + 8) value = 255;
      Pic_SetPixel(picture, x, y, value);
    }
  }
  return picture;
}

// Mercator at 1:200,000 with one plane unit per 2 map millimetres (400 m),
// the centre on the picture's middle: one unit per picture pixel.
inline GeodProjection pictureRecord() {
  GeodProjection record;
  Geod_InitMercator(kCentre.lat, kCentre.lon, kCentre.lat, 200000, 0.5, "W84", 0, 0, &record);
  Geod_MoveCentreTo(kCentre, {kPictureWidth / 2.0, kPictureHeight / 2.0}, &record);
  return record;
}

class RasterChartTest : public kwtest::gdi::GuiTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Geod_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    Pic_InitViewLibrary();
    m_folder = fs::temp_directory_path() / ("raster_view_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_folder);
  }
  void TearDown() override {
    fs::remove_all(m_folder);
    Load_Exit();
    Geod_ReleaseLibrary();
    Tool_ReleaseLibrary();
  }

  std::string path(const std::string& name) const { return (m_folder / name).string(); }

  // "<base>._bp" and "<base>._bg" of the picture and record.
  void writeRasterChart(const std::string& base, const RasterPicture* picture, const GeodProjection& record) const {
    ASSERT_EQ(Pic_SaveBmpFile(path(base + "._bp").c_str(), picture, 1), 1);
    const auto stored = geodWriteProjection(record);
    std::ofstream(path(base + "._bg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  }

  // Paints the view over a white image of width × height centred on the point.
  static QImage paint(ZizEdovive* view, const GeodGeoPoint& centre, int width, int height) {
    GeodXY middle;
    Geod_GeoToPlane(centre, &middle, view->projection);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const gdi::HDC dc = gdi::createImageDC(image);
    const int left = static_cast<int>(std::lround(middle.x)) - width / 2;
    const int top = static_cast<int>(std::lround(middle.y)) - height / 2;
    gdi::SetViewportOrgEx(dc, -left, -top, nullptr);
    const gdi::RECT rect{left, top, left + width, top + height};
    EXPECT_EQ(Draw_PaintView(view, &rect, dc, 0, DRAW_PAINT_CLIP), DRAW_OK);
    gdi::DeleteDC(dc);
    return image;
  }

  fs::path m_folder;
};

}  // namespace raster_view_test
