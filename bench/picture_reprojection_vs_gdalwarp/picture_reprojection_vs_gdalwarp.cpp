// Draws a 4000 × 3000 picture of a raster chart (Mercator) re-projected into
// a 1920 × 1080 view of another projection (Gauss-Krüger on a meridian four
// degrees away, so the transform is a general one drawn by cells); in the
// same run gdalwarp -r near -ts 1920 1080 warps a GeoTIFF of the picture to
// Transverse Mercator. Prints both times (best of the runs) and the ratio
// (ours / GDAL's).
//
//   picture_reprojection_vs_gdalwarp [runs]
// Goal: a ratio of 1 or less.

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <numbers>
#include <string>

#include "bench/common/scratch_folder.h"
#include "formats/raster/bmp_file.h"
#include "raster_view/raster_charts.h"
#include "formats/registry/load_library.h"
#include "platform/gdi/device_context.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geod_library.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/tool_library.h"

namespace {

namespace gdi = platform::gdi;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPictureWidth = 4000;
constexpr int kPictureHeight = 3000;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr double kDegree = std::numbers::pi / 180.0;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Colour bands and a grid, 24 bits.
RasterPicture* makePicture() {
  RasterPicture* picture = Pic_CreatePicture(kPictureWidth, kPictureHeight, 24, nullptr, nullptr, 0);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const bool grid = x % 100 == 0 || y % 100 == 0;
      // Red grows with x and green with y, while blue stays at 0x80. At x = 2050 red is 2050 * 255
      // / 4000 = 130, and at 3999 it is 254, so each part fits its byte. Neither the bands nor the
      // grid contain white, on which the count of drawn pixels relies.
      Pic_SetPixel(picture, x, y, grid ? 0x202020 : static_cast<std::uint32_t>((x * 255 / kPictureWidth) << 16 | (y * 255 / kPictureHeight) << 8 | 0x80));
    }
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Set before the application object exists, since that chooses the platform; it replaces any
  // value from the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (Tool_InitLibrary() != 1 || Geod_InitLibrary() != 1 || Load_Init() != 1) {
    std::cerr << "the libraries did not start\n";
    return 1;
  }
  Pic_InitViewLibrary();
  const GeodGeoPoint centre{60 * kDegree, 25 * kDegree};
  GeodProjection chartRecord;  // 400 m per picture pixel
  Geod_InitMercator(centre.lat, centre.lon, centre.lat, 200000, 0.5, "W84", 0, 0, &chartRecord);
  // Puts the centre at (2000, 1500), so the picture covers the plane from (0, 0) to (4000, 3000).
  // The corner coordinates for GDAL below depend on it.
  Geod_MoveCentreTo(centre, {kPictureWidth / 2.0, kPictureHeight / 2.0}, &chartRecord);
  _chart_* chart = Load_OpenChart("benchmark picture", &chartRecord, 0, nullptr);
  RasterPicture* picture = makePicture();
  if (!chart || Pic_AttachPicture(chart, picture) != 1) {
    std::cerr << "the picture did not attach\n";
    return 1;
  }
  GeodProjection view;
  // The picture's centre lies at 25 degrees east. At 60 degrees north a meridian four degrees off
  // turns the grid by about 4 × sin 60° = 3.5 degrees, so rows of the picture don't stay rows in
  // the view.
  const double meridian = 21 * kDegree;
  Geod_InitGaussKruger(centre.lat, centre.lon, &meridian, nullptr, nullptr, 900000, 1, "W84", 0, 0, &view);
  GeodXY middle;
  Geod_GeoToPlane(centre, &middle, view);
  // The view's top left corner in plane units, chosen so that the picture's centre falls in the
  // middle of the view: a middle.x of 5000.4 gives 5000 - 960 = 4040.
  const int left = static_cast<int>(std::lround(middle.x)) - kViewWidth / 2;
  const int top = static_cast<int>(std::lround(middle.y)) - kViewHeight / 2;

  double ours = std::numeric_limits<double>::max();
  QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32);
  for (int run = 0; run < runs; ++run) {
    image.fill(Qt::white);
    const gdi::HDC dc = gdi::createImageDC(image);
    // Shifts the plane so that the point (left, top) lands on pixel (0, 0) of the image.
    gdi::SetViewportOrgEx(dc, -left, -top, nullptr);
    // Starts after the fill and the creation of the device context; deleting the context still
    // counts.
    const Clock::time_point start = Clock::now();
    Pic_DrawPicture(dc, left, top, kViewWidth, kViewHeight, picture, view, PIC_DRAW_STEP);
    gdi::DeleteDC(dc);
    ours = std::min(ours, seconds(start));
  }

  // Counts the pixels that are no longer opaque white after the last run. Printed beside the time,
  // it shows that the drawing really covered the view and wasn't fast because it drew little.
  long drawn = 0;
  for (int y = 0; y < kViewHeight; ++y) {
    for (int x = 0; x < kViewWidth; ++x) drawn += image.pixel(x, y) != 0xFFFFFFFFu;
  }

  // The same picture as a GeoTIFF on its geographic bounds for gdalwarp.
  const bench::ScratchFolder scratch("picture_reprojection_vs_gdalwarp");
  const fs::path folder = scratch.path();
  fs::create_directories(folder);
  const fs::path bmp = folder / "picture.bmp";
  const fs::path tiff = folder / "picture.tif";
  Pic_SaveBmpFile(bmp.string().c_str(), picture, 0);
  GeodGeoPoint north;
  GeodGeoPoint south;
  // The picture's top left corner goes into north and its bottom right corner into south, so each
  // holds a longitude as well as a latitude.
  Geod_PlaneToGeo({0, 0}, &north, chartRecord);
  Geod_PlaneToGeo({double(kPictureWidth), double(kPictureHeight)}, &south, chartRecord);
  char command[1024];
  // The option -a_ullr wants the upper left and then the lower right corner, x before y; hence
  // longitude before latitude, divided back from radians to degrees. This conversion is
  // preparation and is not timed.
  std::snprintf(command, sizeof command,
                "gdal_translate -q -of GTiff -a_srs EPSG:4326 -a_ullr %.9f %.9f %.9f %.9f '%s' '%s' > /dev/null 2>&1",
                north.lon / kDegree, north.lat / kDegree, south.lon / kDegree, south.lat / kDegree, bmp.c_str(),
                tiff.c_str());
  if (std::system(command) != 0) {
    std::cerr << "gdal_translate failed (is gdal-bin installed?)\n";
    return 1;
  }
  double theirs = std::numeric_limits<double>::max();
  for (int run = 0; run < runs; ++run) {
    const fs::path out = folder / "warped.tif";
    // Every run writes the same warped.tif, which -overwrite allows. The central meridian of 21
    // degrees is that of our view, and the output size is the view's too.
    std::snprintf(command, sizeof command,
                  "gdalwarp -q -overwrite -r near -ts %d %d -t_srs '+proj=tmerc +lon_0=21 +k=1 +x_0=500000 "
                  "+datum=WGS84 +units=m' '%s' '%s' > /dev/null 2>&1",
                  kViewWidth, kViewHeight, tiff.c_str(), out.c_str());
    // Besides the warp, this time holds the start of the process and its reading and writing of
    // files, while ours draws from memory to memory.
    const Clock::time_point start = Clock::now();
    if (std::system(command) != 0) {
      std::cerr << "gdalwarp failed\n";
      return 1;
    }
    theirs = std::min(theirs, seconds(start));
  }
  std::printf("re-projected drawing %.4f s (%ld of %d pixels drawn), gdalwarp %.4f s, ratio %.3f (goal: 1 or less)\n", ours,
              drawn, kViewWidth * kViewHeight, theirs, ours / theirs);
  // The chart is closed while the library that opened it is still running.
  Load_CloseChart(chart);
  Load_Exit();
  return 0;
}
