#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::GuiTest;

class GdiBitmaps : public GuiTest {
 protected:
  void SetUp() override {
    m_screen = createScreenDC();
    m_start = liveObjectCount();
  }
  void TearDown() override {
    DeleteDC(m_screen);
    EXPECT_EQ(liveObjectCount(), m_start);
  }

  HDC m_screen = nullptr;
  std::size_t m_start = 0;
};

BITMAPINFO infoFor(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  BITMAPINFO info;
  info.bmiHeader.width = width;
  info.bmiHeader.height = height;
  info.bmiHeader.bitCount = bits;
  return info;
}

// A picture with a different colour in every pixel.
QImage gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 20, y * 30, (x + y) * 7));
  }
  return image;
}

TEST_F(GdiBitmaps, BlitToBitsAndBackRoundTrips) {
  QImage source = gradient(7, 5);
  HDC sourceDc = createImageDC(source);
  HDC memory = CreateCompatibleDC(sourceDc);
  const HBITMAP bitmap = CreateCompatibleBitmap(sourceDc, 7, 5);
  const HBITMAP original = SelectObject(memory, bitmap);
  ASSERT_TRUE(BitBlt(memory, 0, 0, 7, 5, sourceDc, 0, 0, SRCCOPY));
  SelectObject(memory, original);

  BITMAPINFO info = infoFor(7, 5, 32);
  std::vector<std::uint8_t> bits(7 * 5 * 4);
  ASSERT_EQ(GetDIBits(m_screen, bitmap, 0, 5, bits.data(), bits.size(), &info, DIB_RGB_COLORS), 5);
  // Bottom-up: the first stored row is the picture's last.
  EXPECT_EQ(bits[0], qBlue(source.pixel(0, 4)));
  EXPECT_EQ(bits[1], qGreen(source.pixel(0, 4)));
  EXPECT_EQ(bits[2], qRed(source.pixel(0, 4)));
  EXPECT_EQ(info.bmiHeader.sizeImage, 140u);

  const HBITMAP copy = CreateCompatibleBitmap(m_screen, 7, 5);
  ASSERT_EQ(SetDIBits(m_screen, copy, 0, 5, std::as_bytes(std::span(bits)), info, DIB_RGB_COLORS), 5);
  SelectObject(memory, copy);
  QImage result(7, 5, QImage::Format_RGB32);
  result.fill(Qt::black);
  HDC resultDc = createImageDC(result);
  ASSERT_TRUE(BitBlt(resultDc, 0, 0, 7, 5, memory, 0, 0, SRCCOPY));
  DeleteDC(resultDc);
  EXPECT_EQ(result, source);
  SelectObject(memory, original);
  DeleteDC(memory);
  DeleteDC(sourceDc);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteObject(copy));
}

TEST_F(GdiBitmaps, BlitsCopyBetweenOffsetsAndHonourTheClip) {
  QImage source = gradient(8, 8);
  QImage target(8, 8, QImage::Format_RGB32);
  target.fill(Qt::white);
  HDC sourceDc = createImageDC(source);
  HDC targetDc = createImageDC(target);
  const HRGN clip = CreateRectRgn(0, 0, 3, 8);
  SelectClipRgn(targetDc, clip);
  SetViewportOrgEx(sourceDc, -2, 0, nullptr);  // logical (3, 1) is device (1, 1)
  ASSERT_TRUE(BitBlt(targetDc, 1, 2, 4, 3, sourceDc, 3, 1, SRCCOPY));
  EXPECT_FALSE(BitBlt(targetDc, 0, 0, 2, 2, sourceDc, 0, 0, 0x00EE0086));
  GetPixel(targetDc, 0, 0);
  EXPECT_EQ(target.pixel(1, 2), source.pixel(1, 1));
  EXPECT_EQ(target.pixel(2, 4), source.pixel(2, 3));
  EXPECT_EQ(target.pixel(3, 2), qRgb(255, 255, 255)) << "clipped";
  EXPECT_EQ(target.pixel(0, 2), qRgb(255, 255, 255));
  DeleteDC(sourceDc);
  DeleteDC(targetDc);
  EXPECT_TRUE(DeleteObject(clip));
}

TEST_F(GdiBitmaps, StretchingATwoByTwoDibGivesBlocks) {
  BITMAPINFO info = infoFor(2, 2, 8);
  info.bmiHeader.clrUsed = 4;
  info.bmiColors[0] = {0, 0, 255, 0};    // red
  info.bmiColors[1] = {0, 255, 0, 0};    // green
  info.bmiColors[2] = {255, 0, 0, 0};    // blue
  info.bmiColors[3] = {0, 255, 255, 0};  // yellow
  // Bottom-up rows of 4 bytes: bottom row 2 3, top row 0 1.
  const std::vector<std::uint8_t> bits = {2, 3, 0, 0, 0, 1, 0, 0};
  QImage image(6, 6, QImage::Format_RGB32);
  image.fill(Qt::white);
  HDC dc = createImageDC(image);
  ASSERT_EQ(StretchDIBits(dc, 1, 1, 4, 4, 0, 0, 2, 2, std::as_bytes(std::span(bits)), info, DIB_RGB_COLORS, SRCCOPY),
            2);
  DeleteDC(dc);
  const QRgb expected[4][4] = {{qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 255, 0)},
                               {qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 255, 0)},
                               {qRgb(0, 0, 255), qRgb(0, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 0)},
                               {qRgb(0, 0, 255), qRgb(0, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 0)}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image.pixel(x + 1, y + 1), expected[y][x]) << x << "," << y;
  }
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
}

TEST_F(GdiBitmaps, StretchSourceRowsCountFromTheBottomOfBottomUpDibs) {
  BITMAPINFO info = infoFor(1, 3, 24);
  // Stored bottom to top: blue, green, red.
  const std::vector<std::uint8_t> bits = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
  QImage image(1, 1, QImage::Format_RGB32);
  HDC dc = createImageDC(image);
  StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, std::as_bytes(std::span(bits)), info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255)) << "source row 0 is the bottom row";
  StretchDIBits(dc, 0, 0, 1, 1, 0, 2, 1, 1, std::as_bytes(std::span(bits)), info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  info.bmiHeader.height = -3;
  StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, std::as_bytes(std::span(bits)), info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255)) << "top-down: row 0 is the first stored";
  DeleteDC(dc);
}

TEST_F(GdiBitmaps, DibsThatClaimMoreThanTheirBitsAreRefused) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  HDC dc = createImageDC(image);
  const std::vector<std::uint8_t> bits(15);
  // 2 × 2 at 24 bits needs 16 bytes.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, std::as_bytes(std::span(bits)), infoFor(2, 2, 24),
                          DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, std::as_bytes(std::span(bits)), infoFor(0x10000, 0x10000, 32),
                          DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, std::as_bytes(std::span(bits)), infoFor(2, 2, 7),
                          DIB_RGB_COLORS, SRCCOPY),
            0);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  EXPECT_EQ(SetDIBits(dc, bitmap, 0, 2, std::as_bytes(std::span(bits)), infoFor(2, 2, 24), DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBits(dc, bitmap, 0, 1, std::as_bytes(std::span(bits)), infoFor(2, 2, 24), DIB_RGB_COLORS), 1)
      << "one row of 8 bytes fits";
  GetPixel(dc, 0, 0);
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)) << "nothing drawn";
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(GdiBitmaps, GetDIBitsDescribesAndConvertsDepths) {
  const HBITMAP bitmap = createBitmapFromImage(gradient(3, 2));
  BITMAPINFO info;
  ASSERT_EQ(GetDIBits(m_screen, bitmap, 0, 2, nullptr, 0, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.bmiHeader.width, 3);
  EXPECT_EQ(info.bmiHeader.height, 2);
  EXPECT_EQ(info.bmiHeader.bitCount, 32);
  EXPECT_EQ(info.bmiHeader.sizeImage, 24u);

  info = infoFor(3, 2, 24);
  std::vector<std::uint8_t> rgb(24, 0xAB);
  ASSERT_EQ(GetDIBits(m_screen, bitmap, 0, 2, rgb.data(), rgb.size(), &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.bmiHeader.sizeImage, 24u) << "rows of 9 bytes padded to 12";
  const QRgb topRight = gradient(3, 2).pixel(2, 0);
  EXPECT_EQ(rgb[12 + 6], qBlue(topRight));
  EXPECT_EQ(rgb[12 + 8], qRed(topRight));

  info = infoFor(3, -2, 16);
  std::vector<std::uint8_t> words(16);
  ASSERT_EQ(GetDIBits(m_screen, bitmap, 0, 2, words.data(), words.size(), &info, DIB_RGB_COLORS), 2);
  const QRgb topLeftOf = gradient(3, 2).pixel(1, 0);
  const unsigned word = words[2] | words[3] << 8;
  EXPECT_EQ(word >> 10, static_cast<unsigned>(qRed(topLeftOf) >> 3)) << "top-down 5-5-5";

  std::vector<std::uint8_t> small(10);
  info = infoFor(3, 2, 24);
  EXPECT_EQ(GetDIBits(m_screen, bitmap, 0, 2, small.data(), small.size(), &info, DIB_RGB_COLORS), 0)
      << "buffer too small";
  info = infoFor(4, 2, 24);
  EXPECT_EQ(GetDIBits(m_screen, bitmap, 0, 2, rgb.data(), rgb.size(), &info, DIB_RGB_COLORS), 0) << "wrong width";
  info = infoFor(3, 2, 8);
  EXPECT_EQ(GetDIBits(m_screen, bitmap, 0, 2, rgb.data(), rgb.size(), &info, DIB_RGB_COLORS), 0)
      << "no palette depth for colour bitmaps";
  info = infoFor(3, 2, 24);
  EXPECT_EQ(GetDIBits(m_screen, bitmap, 5, 2, rgb.data(), rgb.size(), &info, DIB_RGB_COLORS), 0);
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(GdiBitmaps, MonochromeBitmapsKeepTheirBits) {
  const std::uint8_t rows[] = {0xA0, 0x00, 0x50, 0x00};  // 4 × 2, rows padded to 2 bytes
  const HBITMAP mono = CreateBitmap(4, 2, 1, 1, rows);
  BITMAPINFO info = infoFor(4, 2, 1);
  std::vector<std::uint8_t> bits(8);
  ASSERT_EQ(GetDIBits(m_screen, mono, 0, 2, bits.data(), bits.size(), &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(bits[0] & 0xF0, 0x50) << "bottom row first";
  EXPECT_EQ(bits[4] & 0xF0, 0xA0);
  EXPECT_EQ(info.bmiColors[1].red, 255);
  info = infoFor(4, 2, 32);
  EXPECT_EQ(GetDIBits(m_screen, mono, 0, 2, bits.data(), bits.size(), &info, DIB_RGB_COLORS), 0);
  EXPECT_TRUE(DeleteObject(mono));
}

// The blending routine's way to reach the pictures of two memory contexts:
// select 1 × 1 stand-ins, which hands back the bitmaps, read them, put them back.
TEST_F(GdiBitmaps, StandInsHandBackTheBitmapsOfMemoryContexts) {
  HDC first = CreateCompatibleDC(m_screen);
  HDC second = CreateCompatibleDC(m_screen);
  const HBITMAP a = CreateCompatibleBitmap(m_screen, 4, 4);
  const HBITMAP b = CreateCompatibleBitmap(m_screen, 4, 4);
  const HBITMAP defaultA = SelectObject(first, a);
  const HBITMAP defaultB = SelectObject(second, b);
  PatBlt(first, 0, 0, 4, 4, WHITENESS);
  PatBlt(second, 0, 0, 4, 4, BLACKNESS);

  const HBITMAP standInA = CreateCompatibleBitmap(m_screen, 1, 1);
  const HBITMAP standInB = CreateCompatibleBitmap(m_screen, 1, 1);
  EXPECT_EQ(SelectObject(first, standInA), a);
  EXPECT_EQ(SelectObject(second, standInB), b);
  BITMAP described;
  ASSERT_GT(GetObject(a, &described), 0);
  BITMAPINFO info = infoFor(described.bmWidth, described.bmHeight, described.bmBitsPixel);
  std::vector<std::uint8_t> bits(4 * 4 * 4);
  ASSERT_EQ(GetDIBits(m_screen, a, 0, 4, bits.data(), bits.size(), &info, DIB_RGB_COLORS), 4);
  EXPECT_EQ(bits[0], 255);
  ASSERT_EQ(GetDIBits(m_screen, b, 0, 4, bits.data(), bits.size(), &info, DIB_RGB_COLORS), 4);
  EXPECT_EQ(bits[0], 0);
  EXPECT_EQ(SelectObject(first, a), standInA);
  EXPECT_EQ(SelectObject(second, b), standInB);
  EXPECT_TRUE(DeleteObject(standInA));
  EXPECT_TRUE(DeleteObject(standInB));
  SelectObject(first, defaultA);
  SelectObject(second, defaultB);
  DeleteDC(first);
  DeleteDC(second);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_TRUE(DeleteObject(b));
}

TEST_F(GdiBitmaps, ImagesWithAlphaBlendOverTheTarget) {
  QImage target(4, 4, QImage::Format_RGB32);
  target.fill(qRgb(0, 0, 200));
  QImage overlay(2, 2, QImage::Format_ARGB32);
  overlay.fill(qRgba(255, 0, 0, 128));
  overlay.setPixel(1, 1, qRgba(0, 0, 0, 0));
  HDC dc = createImageDC(target);
  ASSERT_TRUE(drawImage(dc, RECT{0, 0, 4, 4}, overlay));
  DeleteDC(dc);
  EXPECT_NEAR(qRed(target.pixel(0, 0)), 128, 2);
  EXPECT_NEAR(qBlue(target.pixel(0, 0)), 100, 2);
  EXPECT_EQ(target.pixel(3, 3), qRgb(0, 0, 200)) << "transparent pixels leave the target";
  const QImage copy = bitmapImage(HBITMAP());
  EXPECT_TRUE(copy.isNull());
}

}  // namespace
