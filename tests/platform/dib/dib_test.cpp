#include "platform/dib/dib.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using platform::bytes::ByteReader;
using platform::bytes::ByteWriter;
using platform::dib::DibView;
using platform::dib::InfoHeader;
using platform::dib::Quad;

InfoHeader headerOf(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  InfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = bits;
  return header;
}

// A packed block: header, optional masks, colour table, rows.
std::vector<std::byte> packed(const InfoHeader& header, const std::vector<std::uint32_t>& masks,
                              const std::vector<Quad>& table, const std::vector<std::uint8_t>& rows) {
  ByteWriter writer;
  platform::dib::writeInfoHeader(writer, header);
  for (std::uint32_t mask : masks) writer.u32le(mask);
  for (const Quad& q : table) {
    writer.u8(q.blue);
    writer.u8(q.green);
    writer.u8(q.red);
    writer.u8(q.reserved);
  }
  writer.bytes(rows.data(), rows.size());
  return writer.take();
}

TEST(DibHeader, WritesFortyBytesThatReadBack) {
  InfoHeader header = headerOf(-7, 9, 24);
  header.sizeImage = 123;
  header.xPelsPerMeter = 2835;
  header.clrUsed = 3;
  ByteWriter writer;
  platform::dib::writeInfoHeader(writer, header);
  ASSERT_EQ(writer.data().size(), platform::dib::kInfoHeaderSize);
  EXPECT_EQ(writer.data()[4], std::byte{0xF9});  // width -7, little-endian
  ByteReader reader(std::span<const std::byte>(writer.data()));
  InfoHeader back;
  ASSERT_TRUE(platform::dib::readInfoHeader(reader, back));
  EXPECT_EQ(back.width, -7);
  EXPECT_EQ(back.height, 9);
  EXPECT_EQ(back.bitCount, 24);
  EXPECT_EQ(back.sizeImage, 123u);
  EXPECT_EQ(back.xPelsPerMeter, 2835);
  EXPECT_EQ(back.clrUsed, 3u);
}

TEST(DibHeader, RowsArePaddedToFourBytes) {
  EXPECT_EQ(platform::dib::rowStride(1, 1), 4u);
  EXPECT_EQ(platform::dib::rowStride(33, 1), 8u);
  EXPECT_EQ(platform::dib::rowStride(3, 24), 12u);
  EXPECT_EQ(platform::dib::rowStride(5, 4), 4u);
  EXPECT_EQ(platform::dib::rowStride(2, 16), 4u);
  EXPECT_EQ(platform::dib::rowStride(0, 24), 0u);
}

TEST(DibLayout, RefusesHeadersThatDoNotFitTheirBits) {
  struct Case {
    const char* name;
    InfoHeader header;
    std::uint64_t bytesGiven;
    const char* reason;
  };
  auto with = [](InfoHeader h, auto change) {
    change(h);
    return h;
  };
  const std::vector<Case> cases = {
      {"zero width", headerOf(0, 2, 24), 100, "width"},
      {"negative width", headerOf(-2, 2, 24), 100, "width"},
      {"zero height", headerOf(2, 0, 24), 100, "height"},
      {"lowest height", headerOf(2, std::numeric_limits<std::int32_t>::min(), 24), 100, "height"},
      {"two planes", with(headerOf(2, 2, 24), [](InfoHeader& h) { h.planes = 2; }), 100, "plane"},
      {"7 bits", headerOf(2, 2, 7), 100, "bits"},
      {"run-length coded", with(headerOf(2, 2, 8), [](InfoHeader& h) { h.compression = 1; }), 100, "compression"},
      {"bit fields at 24 bits", with(headerOf(2, 2, 24), [](InfoHeader& h) { h.compression = 3; }), 100,
       "bit fields"},
      {"table beyond 2^bits", with(headerOf(2, 2, 1), [](InfoHeader& h) { h.clrUsed = 3; }), 100, "colour table"},
      {"rows beyond the bits", headerOf(3, 2, 24), 23, "exceed"},
      {"top-down rows beyond the bits", headerOf(3, -2, 24), 23, "exceed"},
      {"too large", headerOf(0x7FFFFFFF, 0x7FFFFFFF, 32), std::numeric_limits<std::uint64_t>::max(), "large"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(platform::dib::checkLayout(c.header, c.bytesGiven, &why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
  const auto fits = platform::dib::checkLayout(headerOf(3, 2, 24), 24);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->stride, 12u);
  EXPECT_EQ(fits->pixelBytes, 24u);
}

TEST(DibView, DecodesEveryDepthFromTheTopLeft) {
  // Two rows, bottom-up: the stored first row is the picture's bottom row.
  struct Case {
    const char* name;
    InfoHeader header;
    std::vector<std::uint32_t> masks;
    std::vector<Quad> table;
    std::vector<std::uint8_t> rows;
    std::uint32_t topLeft, topRight, bottomLeft;
  };
  const std::vector<Quad> twoColours = {{0, 0, 0, 0}, {0x30, 0x20, 0x10, 0}};
  std::vector<Quad> sixteen(16);
  sixteen[5] = {0x33, 0x22, 0x11, 0};
  sixteen[10] = {0x66, 0x55, 0x44, 0};
  InfoHeader bitFields = headerOf(2, 2, 16);
  bitFields.compression = 3;
  InfoHeader twoEntries = headerOf(2, 2, 8);
  twoEntries.clrUsed = 2;
  const std::vector<Case> cases = {
      {"1 bit", headerOf(2, 2, 1), {}, twoColours, {0x40, 0, 0, 0, 0x80, 0, 0, 0}, 0x102030, 0, 0},
      {"4 bits", headerOf(2, 2, 4), {}, sixteen, {0xA0, 0, 0, 0, 0x5A, 0, 0, 0}, 0x112233, 0x445566, 0x445566},
      {"8 bits", twoEntries, {}, twoColours, {1, 0, 0, 0, 0, 1, 0, 0}, 0, 0x102030, 0x102030},
      // 5-5-5: red 31, green 0, blue 1 → (248, 0, 8).
      {"16 bits 5-5-5", headerOf(2, 2, 16), {}, {}, {0, 0, 0, 0, 0x01, 0x7C, 0, 0}, 0xF80008, 0, 0},
      // 5-6-5 masks: green 63 → 252.
      {"16 bits 5-6-5", bitFields, {0xF800, 0x07E0, 0x001F}, {}, {0, 0, 0, 0, 0xE0, 0x07, 0, 0}, 0x00FC00, 0, 0},
      {"24 bits", headerOf(2, 2, 24), {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}, 0x090807,
       0x0C0B0A, 0x030201},
      {"32 bits", headerOf(2, 2, 32), {}, {}, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, 0x090807,
       0x0C0B0A, 0x030201},
  };
  for (const Case& c : cases) {
    const auto block = packed(c.header, c.masks, c.table, c.rows);
    std::string why;
    const auto view = DibView::fromPacked(block, &why);
    ASSERT_TRUE(view) << c.name << ": " << why;
    EXPECT_EQ(view->rgbAt(0, 0), c.topLeft) << c.name;
    EXPECT_EQ(view->rgbAt(1, 0), c.topRight) << c.name;
    EXPECT_EQ(view->rgbAt(0, 1), c.bottomLeft) << c.name;
  }
}

TEST(DibView, TopDownRowsStartAtTheTop) {
  const auto block = packed(headerOf(1, -2, 24), {}, {}, {1, 2, 3, 0, 4, 5, 6, 0});
  const auto view = DibView::fromPacked(block);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->layout().topDown);
  EXPECT_EQ(view->rgbAt(0, 0), 0x030201u);
  EXPECT_EQ(view->rgbAt(0, 1), 0x060504u);
}

TEST(DibView, IndicesBeyondAShortTableAreBlack) {
  InfoHeader header = headerOf(1, 1, 8);
  header.clrUsed = 1;
  const auto block = packed(header, {}, {{9, 9, 9, 0}}, {3, 0, 0, 0});  // the view borrows it
  const auto view = DibView::fromPacked(block);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->rgbAt(0, 0), 0u);
}

TEST(DibView, RefusesEveryTruncationOfAPackedBlock) {
  const auto block = packed(headerOf(3, 2, 8), {}, std::vector<Quad>(256), std::vector<std::uint8_t>(8, 1));
  ASSERT_TRUE(DibView::fromPacked(block));
  for (std::size_t size = 0; size < block.size(); ++size) {
    EXPECT_FALSE(DibView::fromPacked(std::span(block).first(size))) << "size " << size;
  }
}

TEST(DibView, PartsNeedTheWholeColourTableAndTheMasks) {
  const std::vector<std::byte> rows(8);
  EXPECT_FALSE(DibView::fromParts(headerOf(2, 2, 8), std::vector<Quad>(255), rows));
  EXPECT_TRUE(DibView::fromParts(headerOf(2, 2, 8), std::vector<Quad>(256), rows));
  InfoHeader bitFields = headerOf(2, 2, 16);
  bitFields.compression = 3;
  EXPECT_FALSE(DibView::fromParts(bitFields, std::vector<Quad>(2), rows));
  EXPECT_TRUE(DibView::fromParts(bitFields, std::vector<Quad>(3), rows));
}

}  // namespace
