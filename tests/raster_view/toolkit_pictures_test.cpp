// JPEG and GIF files through the toolkit: GIF stays indexed with its
// colours, JPEG becomes 24 bits; both give the pixels convert decodes.

#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/raster/picture_kinds.h"
#include "formats/raster/picture_messages.h"
#include "tests/formats/raster/raster_fixtures.h"
#include "tests/raster_view/raster_chart_fixture.h"

namespace {

using raster_test::PicturePtr;
using raster_view_test::RasterChartTest;

int channelDistance(std::uint32_t a, std::uint32_t b) {
  int largest = 0;
  for (int shift : {0, 8, 16}) largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return largest;
}

TEST_F(RasterChartTest, ToolkitPicturesGiveConvertsPixels) {
  struct Case {
    const char* file;
    int bits;
    int tolerance;  // JPEG decoders upsample and round their own way; a channel mix-up is off by far more
  };
  for (const Case& c : {Case{"palette.gif", 8, 0}, Case{"photo.jpg", 24, 32}}) {
    SCOPED_TRACE(c.file);
    PicturePtr picture(Pic_LoadPicture(raster_test::fixture(c.file).c_str(), 0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(Pic_BitCount(picture.get()), c.bits);
    const auto expected = raster_test::readPpm(raster_test::fixture(std::string(c.file) + ".ppm"));
    ASSERT_TRUE(expected);
    ASSERT_EQ(picture->width, expected->width);
    ASSERT_EQ(picture->height, expected->height);
    int worst = 0;
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) {
        worst = std::max(worst, channelDistance(raster_test::colourAt(picture.get(), x, y), expected->at(x, y)));
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
  raster_test::MessageRecorder messages;
  EXPECT_EQ(Pic_LoadPicture(path("missing.JPEG").c_str(), 1), nullptr);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Error reading file"});
  Pic_SetShowMessages(0);
}

}  // namespace
