// BMP and PCX files made by convert and PIL decode to the pixels convert
// decodes from them; the BMP writer's byte runs; the reader's refusals of
// damaged files and its mended faults (pixel offset, top-down rows, moves
// in byte runs, unknown compressions).

#include <gtest/gtest.h>

#include <cstring>

#include "formats/raster/bmp_file.h"
#include "formats/raster/pcx_file.h"
#include "formats/raster/picture_kinds.h"
#include "formats/raster/picture_messages.h"
#include "platform/bytes/byte_io.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

using raster_test::PicturePtr;
namespace bytes = platform::bytes;

// Both colours have three equal components, so they read the same in RGB and in BGR order.
constexpr std::uint32_t kLightGrey = 0xC0C0C0;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Each picture is checked against a PPM made from the same file, so depth, palette, row order and
// run decoding all have to be right for the colours to agree.
TEST(ImageFiles, FixturesDecodeToConvertsPixels) {
  struct Case {
    const char* file;
    int bits;
  };
  const Case cases[] = {{"bmp24.bmp", 24}, {"bmp8.bmp", 8}, {"bmp8rle.bmp", 8}, {"bmp4.bmp", 4},
                        {"bmp1.bmp", 1},   {"pcx8.pcx", 8}, {"pcx1.pcx", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PicturePtr picture(Pic_LoadPicture(raster_test::fixture(c.file).c_str(), 0));
    ASSERT_TRUE(picture);
    // The PPM keeps the picture's full name, as in bmp8.bmp.ppm, so fixtures that differ only in
    // their extension could not collide.
    const auto expected = raster_test::readPpm(raster_test::fixture(std::string(c.file) + ".ppm"));
    ASSERT_TRUE(expected);
    ASSERT_EQ(picture->width, expected->width);
    ASSERT_EQ(picture->height, expected->height);
    EXPECT_EQ(Pic_BitCount(picture.get()), c.bits);
    // Differences are counted, so a wrong picture gives one failure with a number instead of one
    // failure for each pixel.
    int differing = 0;
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) {
        std::uint32_t want = expected->at(x, y);
        // Monochrome pictures always show light grey and white.
        if (c.bits == 1) want = want == 0 ? kLightGrey : kWhite;
        if (raster_test::colourAt(picture.get(), x, y) != want) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(ImageFiles, PcxResolutionBecomesPixelsPerMetre) {
  PicturePtr picture(Pic_LoadPicture(raster_test::fixture("pcx8.pcx").c_str(), 0));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->sourceKind, PIC_SOURCE_PCX);
  // A metre has 1 / 0.0254 inches: 300 / 0.0254 = 11811.02 gives 11811, and 72 / 0.0254 = 2834.65
  // gives 2835, so the result is rounded to nearest and not cut. The two axes differ, which would
  // show them being swapped.
  EXPECT_EQ(Pic_HeaderField(picture.get(), PIC_HEADER_X_PELS), 11811u);  // 300 dpi
  EXPECT_EQ(Pic_HeaderField(picture.get(), PIC_HEADER_Y_PELS), 2835u);   // 72 dpi
  // The BMP format also lets 0 stand for a full palette; here the count is expected in full.
  EXPECT_EQ(Pic_HeaderField(picture.get(), PIC_HEADER_COLOURS_USED), 256u);
}

// An 8-bit picture of one row of width bytes, all of them value.
PicturePtr filledRow(int width, std::uint8_t value, int height = 1) {
  PicturePtr picture(Pic_CreatePicture(width, height, 8, nullptr, nullptr, 0));
  // The whole stride is filled, so any padding at the end of a row holds the value as well.
  std::memset(picture->pixels, value, static_cast<std::size_t>(picture->stride) * static_cast<std::size_t>(height));
  return picture;
}

std::vector<std::uint8_t> runsOf(const std::vector<std::uint8_t>& file) {
  // Bytes 10 to 13 of a BMP hold the offset of its pixel data. Everything from there to the end of
  // the file is returned, so stray bytes after the last run would fail the comparisons.
  const std::size_t start = bytes::loadU32le(file.data() + 10);
  return {file.begin() + static_cast<std::ptrdiff_t>(start), file.end()};
}

TEST(ImageFiles, ByteRunsOfTheWriter) {
  // 300 equal bytes: (255, v), (45, v), then the end of the picture.
  const std::vector<std::uint8_t> runs = runsOf(Pic_EncodeBmp(filledRow(300, 7).get(), 1));
  // A count is a single byte, hence the split at 255. The only row is also the last one, so (0, 1)
  // closes it without a (0, 0) before it.
  EXPECT_EQ(runs, (std::vector<std::uint8_t>{255, 7, 45, 7, 0, 1}));

  // Rows end with (0, 0), the last one written (the top row) with (0, 1).
  PicturePtr two = filledRow(8, 3, 2);
  // Eight 8-bit pixels fill the stride exactly, so these 8 bytes are the whole of row 0. The file
  // starts with the bottom row, which is why the 3s come before the 9s below.
  std::memset(two->pixels, 9, 8);  // top row
  const std::vector<std::uint8_t> file = Pic_EncodeBmp(two.get(), 1);
  EXPECT_EQ(bytes::loadU32le(file.data() + 30), PIC_BMP_COMPRESSION_RUNS);
  EXPECT_EQ(runsOf(file), (std::vector<std::uint8_t>{8, 3, 0, 0, 8, 9, 0, 1}));
  // Bytes 2 to 5 hold the file's size, which must be that of the shortened file and not of the
  // plain rows.
  EXPECT_EQ(bytes::loadU32le(file.data() + 2), file.size());
  PicturePtr back(Pic_DecodeBmp(file));
  ASSERT_TRUE(back);
  // Two rows of 8 bytes without padding make 16.
  EXPECT_EQ(std::memcmp(back->pixels, two->pixels, 16), 0);

  // Runs not smaller than the rows, and runs at other depths, are written plain.
  PicturePtr varied = filledRow(4, 0);
  // Four different bytes would need four runs of two bytes and the end mark, 10 bytes against 4
  // plain ones.
  for (int x = 0; x < 4; ++x) varied->pixels[x] = static_cast<std::uint8_t>(x);
  // Offset 30 is the compression field, and 0 means plain rows. The encoded vector is a temporary
  // that lives until the end of the whole expression, so reading through its data() is valid.
  EXPECT_EQ(bytes::loadU32le(Pic_EncodeBmp(varied.get(), 1).data() + 30), 0u);
  PicturePtr deep(Pic_CreatePicture(300, 1, 24, nullptr, nullptr, 0));
  // Equal bytes would shorten well as runs; the depth of 24 bits alone must keep the writer from
  // using them.
  std::memset(deep->pixels, 0, static_cast<std::size_t>(deep->stride));
  EXPECT_EQ(bytes::loadU32le(Pic_EncodeBmp(deep.get(), 1).data() + 30), 0u);
}

// Runs are requested at each depth, although the writer may turn the request down; either way the
// pixels must come back. The PCX picture shows that a picture from another format can be written
// as a BMP too.
TEST(ImageFiles, WrittenFilesReadBackAtEveryDepth) {
  for (const char* name : {"bmp24.bmp", "bmp8.bmp", "bmp4.bmp", "bmp1.bmp", "pcx8.pcx"}) {
    SCOPED_TRACE(name);
    PicturePtr picture(Pic_LoadPicture(raster_test::fixture(name).c_str(), 0));
    ASSERT_TRUE(picture);
    for (int runs : {0, 1}) {
      PicturePtr back(Pic_DecodeBmp(Pic_EncodeBmp(picture.get(), runs)));
      ASSERT_TRUE(back);
      ASSERT_EQ(back->height, picture->height);
      // Whole strides are compared, so the padding bytes have to survive as well as the pixels.
      EXPECT_EQ(std::memcmp(back->pixels, picture->pixels,
                            static_cast<std::size_t>(picture->stride) * static_cast<std::size_t>(picture->height)),
                0);
      EXPECT_EQ(back->header.size(), picture->header.size());
    }
  }
}

// A 2 × 2 8-bit BMP: rows in file order, optional gap before the rows.
std::vector<std::uint8_t> smallBmp(std::int32_t height, std::uint32_t compression, const std::vector<std::uint8_t>& data,
                                   std::size_t gap = 0, std::uint16_t planes = 1) {
  bytes::ByteWriter out;
  // 54 is the file header of 14 bytes and the info header of 40, and 1024 is 256 palette entries
  // of 4 bytes. Without a gap the rows start at 1078.
  const std::size_t offset = 54 + 1024 + gap;
  // Stored low byte first, this is the signature "BM".
  out.u16le(0x4D42);
  out.u32le(static_cast<std::uint32_t>(offset + data.size()));
  out.u32le(0);
  out.u32le(static_cast<std::uint32_t>(offset));
  out.u32le(40);
  out.i32le(2);
  // A negative height marks rows stored from the top down.
  out.i32le(height);
  out.u16le(planes);
  out.u16le(8);
  out.u32le(compression);
  // The five 32-bit fields left in the info header: image size, two resolutions, colours used and
  // colours that matter. Zero is allowed in each for the files built here.
  out.zeros(20);
  // Entry i is the grey with all three components equal to i.
  for (int i = 0; i < 256; ++i) out.u32le(static_cast<std::uint32_t>(i * 0x010101));
  out.zeros(gap);
  out.bytes(data.data(), data.size());
  const auto& raw = out.data();
  return {reinterpret_cast<const std::uint8_t*>(raw.data()), reinterpret_cast<const std::uint8_t*>(raw.data()) + raw.size()};
}

// Lists palette indices, not colours, from the top row down whatever the order in the file was.
std::vector<std::uint32_t> rowsOf(const RasterPicture* picture) {
  std::vector<std::uint32_t> values;
  for (int y = 0; y < picture->height; ++y) {
    for (int x = 0; x < picture->width; ++x) values.push_back(Pic_GetPixel(picture, x, y));
  }
  return values;
}

TEST(ImageFiles, TheReaderHonoursOffsetsOrderAndMoves) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::vector<std::uint32_t> pixels;  // top row first
  };
  // Rows are padded to a multiple of 4 bytes, so two pixels are followed by two zeros.
  const std::vector<std::uint8_t> plainRows = {1, 2, 0, 0, 3, 4, 0, 0};  // file row 0, then row 1
  // In the move, the run (1, 5) leaves the position at column 1 of the bottom row. The step of 0
  // across and 1 up keeps that column for the 9, and skipped pixels stay 0. In the literal case
  // three bytes follow the count and a zero pads them to an even number; the picture is 2 wide, so
  // the 8 is dropped.
  const Case cases[] = {
      {"bottom-up rows", smallBmp(2, 0, plainRows), {3, 4, 1, 2}},
      {"top-down rows stay upright", smallBmp(-2, 0, plainRows), {1, 2, 3, 4}},
      {"the pixel offset places the rows", smallBmp(2, 0, plainRows, 6), {3, 4, 1, 2}},
      // (0, 2, 1, 1) moves one right and one line up: the 9 lands top right.
      {"a move in byte runs", smallBmp(2, 1, {1, 5, 0, 2, 0, 1, 1, 9, 0, 1}), {0, 9, 5, 0}},
      {"literal bytes", smallBmp(2, 1, {0, 3, 6, 7, 8, 0, 0, 0, 1, 4, 0, 1}), {4, 0, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePtr picture(Pic_DecodeBmp(c.file));
    ASSERT_TRUE(picture);
    EXPECT_EQ(rowsOf(picture.get()), c.pixels);
  }
}

TEST(ImageFiles, DamagedAndUnsupportedFilesAreRefusedWithTheirMessage) {
  // The recorder collects the messages, so each refusal can be checked for its exact text as well
  // as for the missing picture.
  raster_test::MessageRecorder messages;
  Pic_SetShowMessages(1);
  const std::vector<std::uint8_t> good = smallBmp(2, 0, {1, 2, 0, 0, 3, 4, 0, 0});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* message;
  };
  std::vector<std::uint8_t> badSignature = good;
  badSignature[0] = 'X';
  std::vector<std::uint8_t> badOffset = good;
  // The file has 1086 bytes, so the rows would start far behind its end.
  bytes::storeU32le(badOffset.data() + 10, 5000);
  // Byte runs of a few bytes whose header claims 40000 × 40000 pixels.
  std::vector<std::uint8_t> runsClaim = smallBmp(2, 1, {0, 0, 0, 1});
  // Offsets 18 and 22 are the width and the height in the info header.
  bytes::storeU32le(runsClaim.data() + 18, 40000);
  bytes::storeU32le(runsClaim.data() + 22, 40000);
  // Runs enough for 20000 x 20000 pixels by their count, but 400 MB of
  // pixels are more than any run-length picture may take.
  std::vector<std::uint8_t> runs(2u << 20, 255);
  // Counts stay at the even places and values go to the odd ones: 1048576 runs of 255 pixels with
  // value 1.
  for (std::size_t k = 1; k < runs.size(); k += 2) runs[k] = 1;
  std::vector<std::uint8_t> runsTooLarge = smallBmp(2, 1, runs);
  bytes::storeU32le(runsTooLarge.data() + 18, 20000);
  bytes::storeU32le(runsTooLarge.data() + 22, 20000);
  std::vector<Case> cases = {
      {"another signature", badSignature, "Format no supported"},
      {"byte runs far smaller than the picture they claim", runsClaim, "Error reading file"},
      {"byte runs of a picture larger than any run-length picture", runsTooLarge, "No memory"},
      {"two planes", smallBmp(2, 0, {1, 2, 0, 0, 3, 4, 0, 0}, 0, 2), "Format no supported"},
      {"bit fields", smallBmp(2, 3, {1, 2, 0, 0, 3, 4, 0, 0}), "Format no supported"},
      {"four-bit runs", smallBmp(2, 2, {1, 2, 0, 1}), "Format no supported"},
      {"an offset past the end", badOffset, "Error reading file"},
  };
  // Every truncation of the headers and of the rows.
  std::vector<std::size_t> sizes = {good.size() - 1, good.size() - 5};
  // Starts at 2 so that the signature is whole. Up to 60 bytes each length is tried, which covers
  // both headers; beyond that, steps of 97 go through the palette. The two lengths already in the
  // list cut into the rows.
  for (std::size_t size = 2; size < good.size(); size += size < 60 ? 1 : 97) sizes.push_back(size);
  for (std::size_t size : sizes) {
    cases.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)),
                     "Error reading file"});
  }
  for (const Case& c : cases) {
    // The size tells the many truncated cases apart when one of them fails.
    SCOPED_TRACE(::testing::Message() << c.what << " " << c.file.size());
    messages.texts.clear();
    EXPECT_EQ(Pic_DecodeBmp(c.file), nullptr);
    // Exactly one message: a refusal may be neither silent nor reported twice.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], c.message);
  }

  // PCX: more than one plane, and rows cut short.
  std::vector<std::uint8_t> pcx = raster_test::fileBytes(raster_test::fixture("pcx8.pcx"));
  std::vector<std::uint8_t> planes = pcx;
  // Byte 65 of a PCX header is the number of colour planes.
  planes[65] = 3;
  messages.texts.clear();
  EXPECT_EQ(Pic_DecodePcx(planes), nullptr);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Too many colors"});
  // 10 and 127 end inside the 128-byte header and 200 ends after it. The last length lacks only
  // the final byte of the palette, which an 8-bit PCX keeps at its end.
  for (std::size_t size : {std::size_t{10}, std::size_t{127}, std::size_t{200}, pcx.size() - 1}) {
    messages.texts.clear();
    EXPECT_EQ(Pic_DecodePcx(std::span(pcx).first(size)), nullptr) << size;
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Error reading file"}) << size;
  }
  // The setting does not belong to the recorder or to a picture, so it is turned off here by hand.
  Pic_SetShowMessages(0);
}

}  // namespace
