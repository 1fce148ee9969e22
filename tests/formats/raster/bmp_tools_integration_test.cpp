// ImageMagick's convert reads the BMP files we write (plain and with byte
// runs) as the pixels we wrote.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "formats/raster/bmp_file.h"
#include "formats/raster/picture_kinds.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

namespace fs = std::filesystem;
using raster_test::PicturePtr;

// Each picture is saved by our writer, decoded by convert to a PPM and compared with the picture
// still in memory, so a mistake shared by our own reader and writer would show. Without convert
// the test is skipped, not failed.
TEST(BmpTools, ConvertReadsOurFiles) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "convert (imagemagick) is not installed";
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("raster_convert_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : {"bmp24.bmp", "bmp8.bmp", "bmp4.bmp", "bmp1.bmp", "pcx8.pcx"}) {
    PicturePtr picture(Pic_LoadPicture(raster_test::fixture(name).c_str(), 0));
    ASSERT_TRUE(picture) << name;
    for (int runs : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << name << " runs " << runs);
      const fs::path written = folder / ("written" + std::to_string(runs) + ".bmp");
      ASSERT_EQ(Pic_SaveBmpFile(written.string().c_str(), picture.get(), runs), 1);
      const fs::path decoded = folder / "decoded.ppm";
      // The prefix "PPM:" and the depth of 8 fix the output format, and the quotes keep a path
      // with spaces whole.
      ASSERT_EQ(std::system(("convert '" + written.string() + "' -depth 8 'PPM:" + decoded.string() + "'").c_str()), 0);
      const auto rgb = raster_test::readPpm(decoded.string());
      ASSERT_TRUE(rgb);
      ASSERT_EQ(rgb->width, picture->width);
      ASSERT_EQ(rgb->height, picture->height);
      EXPECT_EQ(raster_test::differingPixels(*rgb, picture.get()), 0);
    }
  }
  fs::remove_all(folder);
}

}  // namespace
