// Blending two pictures with an opacity and a key colour.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/bytes/byte_io.h"
#include "platform/dib/dib.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/bitmap_blend.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

namespace gdi = platform::gdi;
namespace dib = platform::dib;

// A packed DIB of one row per entry of `rows` (given top row first, stored
// bottom-up), each row given as its bytes before padding.
std::vector<std::byte> packedDib(int width, unsigned bits, const std::vector<std::vector<std::uint8_t>>& rows,
                                 const std::vector<std::uint32_t>& colours = {}) {
  dib::InfoHeader header;
  header.width = width;
  header.height = static_cast<std::int32_t>(rows.size());
  header.bitCount = static_cast<std::uint16_t>(bits);
  header.clrUsed = static_cast<std::uint32_t>(colours.size());
  platform::bytes::ByteWriter writer;
  dib::writeInfoHeader(writer, header);
  // The colour table sits between the header and the pixel rows, and clrUsed above must equal its
  // length for a reader to find the rows.
  for (const std::uint32_t rgb : colours) writer.u32le(rgb);  // blue, green, red, 0 as stored
  const std::uint64_t stride = dib::rowStride(width, bits);
  // A positive height means the bottom row is stored first, so the rows are written in reverse.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    writer.bytes(row->data(), row->size());
    // Rows are padded to the stride: two 24-bit pixels take 6 bytes of an 8-byte row, so 2 zeros
    // follow. A row must not be longer than the stride, because the subtraction is unsigned.
    writer.zeros(stride - row->size());
  }
  return writer.take();
}

// The blended bitmap's pixels as 0x00RRGGBB, top row first.
std::vector<std::uint32_t> pixelsOf(gdi::HBITMAP bitmap) {
  const std::vector<std::byte> block = Blend_GetDib(bitmap);
  const auto view = dib::DibView::fromPacked(block);
  std::vector<std::uint32_t> pixels;
  // A block that cannot be read as a DIB gives no pixels, so the caller's comparison fails instead
  // of reading through an empty view.
  if (!view) return pixels;
  for (int y = 0; y < view->height(); ++y)
    for (int x = 0; x < view->width(); ++x) pixels.push_back(view->rgbAt(x, y));
  return pixels;
}

// Gives the tests a screen context and checks after each one that no GDI object has been left
// behind.
class BlendTest : public kwtest::gdi::GuiTest {
 protected:
  void SetUp() override {
    m_screen = gdi::createScreenDC();
    // Counted after the screen context exists, so TearDown has to compare before it deletes that
    // context.
    m_live = gdi::liveObjectCount();
  }
  void TearDown() override {
    EXPECT_EQ(gdi::liveObjectCount(), m_live);
    gdi::DeleteDC(m_screen);
  }
  std::vector<std::uint32_t> blend(const std::vector<std::byte>& a, const std::vector<std::byte>& b, int percentage,
                                   gdi::COLORREF key) {
    const gdi::HBITMAP blended = Blend_MakeBitmap(m_screen, a, b, percentage, key);
    EXPECT_TRUE(blended);
    std::vector<std::uint32_t> pixels = pixelsOf(blended);
    // The pixels have been copied out by now, so the bitmap can go; keeping it would upset the
    // count in TearDown.
    gdi::DeleteObject(blended);
    return pixels;
  }

  gdi::HDC m_screen = nullptr;
  std::size_t m_live = 0;
};

// Two 24-bit pixels: (blue, green, red) bytes.
const auto kFirst = packedDib(2, 24, {{0, 0, 200, 10, 20, 30}});
// The right pixel is blue C8, green B8, red D0. A COLORREF holds blue in its high byte, so kKey
// 0xC8B8D0 is this same colour, while pixelsOf reports it as 0xD0B8C8.
const auto kSecond = packedDib(2, 24, {{0, 0, 101, 0xC8, 0xB8, 0xD0}});
constexpr gdi::COLORREF kKey = 0xC8B8D0;

TEST_F(BlendTest, OpacityAndKeyColour) {
  // At 0 per cent only the first picture shows: red 200 is 0xC8, and the bytes 10, 20, 30 read as
  // blue, green, red give 0x1E140A.
  EXPECT_EQ(blend(kFirst, kSecond, 0, kKey), (std::vector<std::uint32_t>{0xC80000, 0x1E140A}));
  // The key colour lets the first picture through.
  EXPECT_EQ(blend(kFirst, kSecond, 100, kKey), (std::vector<std::uint32_t>{0x650000, 0x1E140A}));
  // Half of 200 plus half of 101 is 150.5, and the fraction is dropped: 0x96 is 150. The right
  // pixel matches the key and keeps the first picture's colour.
  EXPECT_EQ(blend(kFirst, kSecond, 50, kKey), (std::vector<std::uint32_t>{0x960000, 0x1E140A}));  // red 150
  // A key colour the second picture lacks: every pixel blends.
  EXPECT_EQ(blend(kFirst, kSecond, 100, 0x123456), (std::vector<std::uint32_t>{0x650000, 0xD0B8C8}));
}

TEST_F(BlendTest, EveryDepthDecodes) {
  // The same two colours, red (255, 0, 0) and a grey, in each depth.
  const std::vector<std::uint32_t> palette = {0x00FF0000, 0x00404040};
  const struct {
    const char* what;
    // Pixels smaller than a byte start at its high end: 0x01 at 4 bits holds the indexes 0 and 1,
    // and 0x40 at 1 bit starts with 0, 1 and leaves six bits unused.
    std::vector<std::byte> picture;
    std::vector<std::uint32_t> pixels;
  } cases[] = {
      {"32 bits", packedDib(2, 32, {{0, 0, 255, 0, 0x40, 0x40, 0x40, 0}}), {0xFF0000, 0x404040}},
      {"24 bits", packedDib(2, 24, {{0, 0, 255, 0x40, 0x40, 0x40}}), {0xFF0000, 0x404040}},
      // 5-5-5: red 31 and grey 8, each channel times 8.
      {"16 bits", packedDib(2, 16, {{0x00, 0x7C, 0x08, 0x21}}), {0xF80000, 0x404040}},
      {"8 bits", packedDib(2, 8, {{0, 1}}, palette), {0xFF0000, 0x404040}},
      {"4 bits", packedDib(2, 4, {{0x01}}, palette), {0xFF0000, 0x404040}},
      {"1 bit", packedDib(2, 1, {{0x40}}, palette), {0xFF0000, 0x404040}},
  };
  // An opacity of 0 returns the first picture unmixed, so the expected values are simply its
  // decoded colours.
  for (const auto& c : cases) EXPECT_EQ(blend(c.picture, c.picture, 0, kKey), c.pixels) << c.what;
}

TEST_F(BlendTest, ASmallerSecondPictureLeavesTheFirstWhereItEnds) {
  const auto first = packedDib(2, 24, {{1, 1, 1, 2, 2, 2}, {3, 3, 3, 4, 4, 4}});
  const auto second = packedDib(1, 24, {{9, 9, 9}});  // one pixel: the bottom-left one
  // Both pictures are aligned at the bottom left, so the single pixel replaces 0x030303, the third
  // value in top-down order.
  EXPECT_EQ(blend(first, second, 100, kKey), (std::vector<std::uint32_t>{0x010101, 0x020202, 0x090909, 0x040404}));
  // No second picture at all: the first one.
  EXPECT_EQ(blend(first, {}, 100, kKey), (std::vector<std::uint32_t>{0x010101, 0x020202, 0x030303, 0x040404}));
  // The first picture is required: without it the result is a null handle, and there is nothing to
  // delete.
  EXPECT_FALSE(Blend_MakeBitmap(m_screen, {}, second, 50, kKey));
}

TEST_F(BlendTest, ContextsKeepTheirPicturesAndTheDestinationTakesTheBlend) {
  const gdi::HDC first = gdi::CreateCompatibleDC(m_screen);
  const gdi::HDC second = gdi::CreateCompatibleDC(m_screen);
  const gdi::HDC destination = gdi::CreateCompatibleDC(m_screen);
  const gdi::HBITMAP pictureA = gdi::CreateCompatibleBitmap(m_screen, 4, 4);
  const gdi::HBITMAP pictureB = gdi::CreateCompatibleBitmap(m_screen, 4, 4);
  const gdi::HBITMAP pictureD = gdi::CreateCompatibleBitmap(m_screen, 4, 4);
  // SelectObject hands back the bitmap it replaces. It is kept so that the context can get it back
  // before the test's own bitmap is deleted.
  const gdi::HBITMAP originalA = gdi::SelectObject(first, pictureA);
  const gdi::HBITMAP originalB = gdi::SelectObject(second, pictureB);
  const gdi::HBITMAP originalD = gdi::SelectObject(destination, pictureD);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      gdi::SetPixel(first, x, y, gdi::RGB(200, 0, 0));
      // The left two columns can blend, while the right two carry the key colour and must let the
      // first picture through.
      gdi::SetPixel(second, x, y, x < 2 ? gdi::RGB(100, 0, 0) : kKey);
    }
  // The blend is left selected in the destination and the bitmap it displaced is returned. Pixel
  // (0, 0) mixes 200 and 100 to 150; pixel (3, 3) is keyed and stays 200.
  const gdi::HGDIOBJ previous = BlendDCBitmaps(m_screen, first, second, 50, destination, kKey);
  EXPECT_EQ(previous, gdi::HGDIOBJ(pictureD));
  EXPECT_EQ(gdi::HBITMAP(gdi::GetCurrentObject(first, gdi::OBJ_BITMAP)), pictureA);
  EXPECT_EQ(gdi::HBITMAP(gdi::GetCurrentObject(second, gdi::OBJ_BITMAP)), pictureB);
  EXPECT_EQ(gdi::GetPixel(destination, 0, 0), gdi::RGB(150, 0, 0));
  EXPECT_EQ(gdi::GetPixel(destination, 3, 3), gdi::RGB(200, 0, 0));

  // Putting the original back yields the blended bitmap, which is the only way this test gets hold
  // of its handle.
  const gdi::HBITMAP blended = gdi::SelectObject(destination, originalD);
  gdi::SelectObject(first, originalA);
  gdi::SelectObject(second, originalB);
  // Four bitmaps have to be deleted: the three created here, including the displaced pictureD, and
  // the blend. They are out of their contexts by now.
  for (gdi::HBITMAP bitmap : {pictureA, pictureB, pictureD, blended}) gdi::DeleteObject(bitmap);
  for (gdi::HDC dc : {first, second, destination}) gdi::DeleteDC(dc);
}

}  // namespace
