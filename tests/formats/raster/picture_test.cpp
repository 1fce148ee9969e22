// The picture object: row sizes, colour counts, pixel access by depth and
// the creation rules for given pixel blocks.

#include "formats/raster/raster_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "formats/raster/picture_messages.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

using raster_test::PicturePtr;

TEST(RasterPicture, RowBytesAndColourCounts) {
  struct Case {
    std::int64_t width;
    int bits;
    int alignment;
    std::int64_t bytes;
  };
  // The bits of a row are rounded up to whole bytes, then to the alignment: 33 pixels of 1 bit
  // need 5 bytes and take 8, 5 pixels of 24 bits need 15 and take 16. Alignment 1 adds no padding,
  // so 37 stays 37.
  const Case cases[] = {{3, 4, 4, 4}, {5, 24, 4, 16}, {1, 1, 4, 4},  {33, 1, 4, 8}, {37, 8, 4, 40},
                        {37, 8, 1, 37}, {2, 16, 4, 4}, {3, 32, 4, 12}, {5, 15, 4, 12}, {0, 8, 4, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Pic_RowBytes(c.width, c.bits, c.alignment), c.bytes) << c.width << " × " << c.bits;
  }
  EXPECT_EQ(Pic_ColourCount(1), 2);
  EXPECT_EQ(Pic_ColourCount(8), 256);
  // 32 bits count as 2 to the power 24 colours, not 2 to the power 32.
  EXPECT_EQ(Pic_ColourCount(32), 16777216);
}

TEST(RasterPicture, PixelsRoundTripAtEveryDepth) {
  struct Case {
    int bits;
    std::uint32_t value;
  };
  const Case cases[] = {{4, 0xA}, {8, 0xC3}, {16, 0xBEEF}, {24, 0x123456}, {32, 0x89ABCDEF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    PicturePtr picture(Pic_CreatePicture(7, 3, c.bits, nullptr, nullptr, 0));
    ASSERT_TRUE(picture);
    std::memset(picture->pixels, 0, static_cast<std::size_t>(picture->stride) * 3);
    // Column 5 is chosen for the 4-bit case: it shares a byte with column 4, so a write that
    // spilled into the other half would show in the neighbour check.
    Pic_SetPixel(picture.get(), 5, 2, c.value);
    EXPECT_EQ(Pic_GetPixel(picture.get(), 5, 2), c.value);
    EXPECT_EQ(Pic_GetPixel(picture.get(), 4, 2), 0u) << "the neighbour is untouched";
    EXPECT_EQ(Pic_GetPixel(picture.get(), 5, 1), 0u) << "rows are stride bytes apart";
  }
  // One bit: the value read is the complement of the bit stored.
  PicturePtr mono(Pic_CreatePicture(9, 1, 1, nullptr, nullptr, 0));
  ASSERT_TRUE(mono);
  mono->pixels[0] = 0x80;  // first bit set, the rest clear
  mono->pixels[1] = 0x00;
  EXPECT_EQ(Pic_GetPixel(mono.get(), 0, 0), 0u);
  EXPECT_EQ(Pic_GetPixel(mono.get(), 1, 0), 1u);
  // Nine pixels need a second byte, and pixel 8 is its highest bit; hence 0x80 once a 0 is
  // written.
  Pic_SetPixel(mono.get(), 8, 0, 1);
  EXPECT_EQ(mono->pixels[1], 0x00) << "setting 1 clears the bit";
  Pic_SetPixel(mono.get(), 8, 0, 0);
  EXPECT_EQ(mono->pixels[1], 0x80);
}

TEST(RasterPicture, CreationAdoptsLargeEnoughBlocksAndCopiesTables) {
  // 3 × 2 at 8 bits: stride 4, 8 bytes.
  auto* block = static_cast<std::uint8_t*>(std::malloc(8));
  // Negative sizes count by their magnitude, so 8 bytes are just enough. The block is not freed
  // here because the picture owns it once adopted.
  PicturePtr adopted(Pic_CreatePicture(-3, -2, 8, nullptr, block, 8));
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->pixels, block);
  EXPECT_EQ(adopted->width, 3);
  EXPECT_EQ(adopted->height, 2);
  EXPECT_EQ(Pic_HeaderField(adopted.get(), PIC_HEADER_IMAGE_SIZE), 8u);

  auto* small = static_cast<std::uint8_t*>(std::malloc(7));
  // One byte short of the 8 needed, so the picture gets its own block and the caller must still
  // free this one.
  PicturePtr fresh(Pic_CreatePicture(3, 2, 8, nullptr, small, 7));
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->pixels, small) << "a short block stays the caller's";
  std::free(small);

  // A block of its own starts zeroed, even where the heap held stray bytes
  // (the volatile pointer keeps the dirty block from being optimised away).
  std::uint8_t* volatile dirty = static_cast<std::uint8_t*>(std::malloc(512));
  std::memset(dirty, 0xAB, 512);
  std::free(dirty);
  // 64 × 8 at 8 bits takes 512 bytes without padding, the size of the block just freed, which
  // makes it likely that the heap hands out the same dirty memory.
  PicturePtr zeroed(Pic_CreatePicture(64, 8, 8, nullptr, nullptr, 0));
  ASSERT_TRUE(zeroed);
  int stray = 0;
  for (int i = 0; i < 512; ++i) stray += zeroed->pixels[i] != 0;
  EXPECT_EQ(stray, 0);

  // Two entries of four bytes, a full table for 1 bit.
  const std::uint8_t table[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  PicturePtr mono(Pic_CreatePicture(1, 1, 1, table, nullptr, 0));
  ASSERT_TRUE(mono);
  EXPECT_EQ(std::memcmp(Pic_ColourTable(mono.get()), table, 8), 0);
  PicturePtr rgb(Pic_CreatePicture(1, 1, 24, table, nullptr, 0));
  EXPECT_EQ(Pic_ColourTable(rgb.get()), nullptr) << "no table above 8 bits";
}

TEST(RasterPicture, OversizedPicturesAreRefusedWithMessage3) {
  raster_test::MessageRecorder messages;
  Pic_SetShowMessages(1);
  // A row takes 150000 bytes, so the whole would need 7.5 billion, more than 32 bits can count.
  EXPECT_EQ(Pic_CreatePicture(50000, 50000, 24, nullptr, nullptr, 0), nullptr);
  Pic_SetShowMessages(0);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "No memory");
  EXPECT_EQ(messages.captions[0], "Image Loader");
}

}  // namespace
