// Saves a 4000 × 3000 8-bit picture with a UTM record as GeoTIFF and loads
// it again (georeference and picture, as opening the chart does); in the
// same run gdal_translate copies that file to a new GeoTIFF. Prints both
// times (best of the runs) and the ratio (ours / GDAL's).
//
//   geotiff_vs_gdal_translate [runs]
// Goal: a ratio of 1.5 or less.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <numbers>
#include <string>

#include "bench/common/scratch_folder.h"
#include "formats/raster/geotiff_file.h"
#include "formats/raster/geotiff_georeference.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geod_library.h"
#include "support/tool/tool_library.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPictureWidth = 4000;
constexpr int kPictureHeight = 3000;
// Angles go to the geodesy calls in radians, so degrees are multiplied by this: 15 degrees become
// about 0.2618.
constexpr double kDegree = std::numbers::pi / 180.0;

// Takes the steady clock, which never runs backwards when the system time is set, so a measured
// time can't be negative.
double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Bands of palette indices with a grid.
RasterPicture* makePicture() {
  RasterPicture* picture = Pic_CreatePicture(kPictureWidth, kPictureHeight, 8, nullptr, nullptr, 0);
  std::uint8_t* table = Pic_ColourTable(picture);
  for (int i = 0; i < 256; ++i) {
    // Each entry takes four bytes, of which the first three are set here. The cast keeps the low
    // eight bits, so i * 7 wraps: entry 37 gets 259 - 256 = 3.
    table[4 * i] = static_cast<std::uint8_t>(i);
    table[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
    table[4 * i + 2] = static_cast<std::uint8_t>(i * 7);
  }
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const bool grid = x % 100 == 0 || y % 100 == 0;
      // Index 0 is kept for the grid; the bands use 1 to 255. The last pixel, x = 3999 and y =
      // 2999, gives 249 + 187 = 436, 436 % 255 = 181, so index 182.
      Pic_SetPixel(picture, x, y, grid ? 0u : static_cast<std::uint32_t>((x / 16 + y / 16) % 255 + 1));
    }
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number; the lower bound of 1 makes sure both loops run and
  // both best times get a value.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (Tool_InitLibrary() != 1 || Geod_InitLibrary() != 1) {
    std::cerr << "the libraries did not start\n";
    return 1;
  }
  GeodProjection record;  // UTM zone 33 north, 1 m per pixel
  const double meridian = 15 * kDegree;
  // Width, easting and meridian are named variables because the call takes their addresses.
  const int width = 6;
  const double easting = 500000;
  Geod_InitUTMHemisphere(60 * kDegree, 15.2 * kDegree, &meridian, &width, &easting, 5000, 0.2, "W84", 0, 0, 1, &record);
  RasterPicture* picture = makePicture();
  const bench::ScratchFolder scratch("geotiff_vs_gdal_translate");
  const fs::path folder = scratch.path();
  fs::create_directories(folder);
  const fs::path ours = folder / "ours.tif";
  const fs::path copy = folder / "copy.tif";

  double oursTime = std::numeric_limits<double>::max();
  for (int run = 0; run < runs; ++run) {
    // One run covers the save, the load of the pixels, the read of the georeference and the
    // release of the loaded picture, as the clock is read after Pic_FreePicture.
    const Clock::time_point start = Clock::now();
    if (Pic_SaveGeoTiff(ours.string().c_str(), picture, &record) != 1) {
      std::cerr << "the picture was not saved\n";
      return 1;
    }
    GeodProjection read;
    RasterPicture* loaded = Pic_LoadGeoTiffFile(ours.string().c_str());
    // Success is 0 here, while Pic_SaveGeoTiff reports it with 1.
    if (Pic_GeoreferenceGeoTiffFile(ours.string().c_str(), &read) != 0 || !loaded) {
      std::cerr << "the picture did not load\n";
      return 1;
    }
    Pic_FreePicture(loaded);
    oursTime = std::min(oursTime, seconds(start));
  }

  double theirs = std::numeric_limits<double>::max();
  // The source is the file that the last run above left behind, so that loop must come first. The
  // single quotes keep a path with spaces in one piece.
  const std::string command = "gdal_translate -q -of GTiff '" + ours.string() + "' '" + copy.string() + "' > /dev/null 2>&1";
  for (int run = 0; run < runs; ++run) {
    // This time also holds the start of the shell and of the gdal_translate process, which our
    // in-process calls don't have.
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      std::cerr << "gdal_translate failed (is gdal-bin installed?)\n";
      return 1;
    }
    theirs = std::min(theirs, seconds(start));
  }
  Pic_FreePicture(picture);
  std::printf("GeoTIFF save and load %.4f s, gdal_translate %.4f s, ratio %.3f (goal: 1.5 or less)\n", oursTime, theirs,
              oursTime / theirs);
  // Released in the reverse order of their start.
  Geod_ReleaseLibrary();
  Tool_ReleaseLibrary();
  return 0;
}
