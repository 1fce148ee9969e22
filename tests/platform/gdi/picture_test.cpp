/*
 * Loads pictures from memory and from files and checks how they are drawn, measured and refused.
 * The sample pictures are built in code with a different colour in each quadrant, so a flipped or
 * shifted drawing shows up as a wrong corner. The helpers form a chain: a picture is encoded to
 * bytes, loaded into a CPicture, drawn onto a grey image through a device context, and probed at
 * four points. The refusal tests load a good picture first, because a failed load must also drop
 * what was there before.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/gdi/device_context.h"
#include "platform/gdi/picture.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace picture_test {

using namespace platform::gdi;
using kwtest::gdi::GuiTest;

// The four corner colours every test picture carries: top left, top right,
// bottom left, bottom right. A picture drawn mirrored or upside down moves them.
const QRgb kCorners[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};

// The index adds 2 for the lower half and 1 for the right half. With a side of 32, pixel (20, 5)
// gives 0 + 1, the top right colour, and pixel (5, 20) gives 2 + 0, the bottom left one.
QImage quadrants(int side) {
  QImage image(side, side, QImage::Format_RGB32);
  const int half = side / 2;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) image.setPixel(x, y, kCorners[(y < half ? 0 : 2) + (x < half ? 0 : 1)]);
  return image;
}

// The buffer writes straight into the byte array, which is declared first and so outlives it. A
// format that cannot be written fails the calling test but still returns whatever bytes there are.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

// A 2 × 2 GIF with the corner colours in a four-entry table, its pixel data
// LZW-coded at three bits a code and cleared after every row so that the
// code size never grows: clear 0 1 clear 2 3 end.
QByteArray quadrantGif() {
  QByteArray gif("GIF89a");
  // The lengths are passed explicitly because the data holds zero bytes, at which a plain string
  // literal would end. Both sizes are 16-bit values with the low byte first.
  gif.append("\x02\x00\x02\x00", 4);  // width, height
  gif.append("\xF1\x00\x00", 3);      // global table of four entries
  for (const QRgb colour : kCorners) {
    gif.append(static_cast<char>(qRed(colour)));
    gif.append(static_cast<char>(qGreen(colour)));
    gif.append(static_cast<char>(qBlue(colour)));
  }
  gif.append("\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);  // image descriptor
  gif.append('\x02');                                           // minimum code size
  // Codes are packed from the lowest bit upwards. Seven codes of three bits make 21 bits, which
  // round up to (21 + 7) / 8 = 3 bytes. The packed value is 0x15A844, written low byte first as 44
  // A8 15.
  std::uint32_t bits = 0;
  int shift = 0;
  // With a minimum code size of 2 the codes 0 to 3 are table entries, 4 clears the code table and
  // 5 ends the data.
  for (const std::uint32_t code : {4u, 0u, 1u, 4u, 2u, 3u, 5u}) {
    bits |= code << shift;
    shift += 3;
  }
  const int byteCount = (shift + 7) / 8;
  // Image data comes in blocks led by a one-byte length, so this count must stay below 256.
  gif.append(static_cast<char>(byteCount));
  for (int i = 0; i < byteCount; ++i) gif.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
  gif.append('\x00');  // end of the image data
  gif.append('\x3B');  // trailer
  return gif;
}

// Compares channel by channel with the limit included and ignores alpha. A tolerance of 0 demands
// the exact colour.
bool near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class GdiPicture : public GuiTest {
 protected:
  // Draws the picture over the whole of a 64 × 64 grey image and returns it.
  QImage drawn(const CPicture& picture, bool* drew = nullptr) {
    QImage image(64, 64, QImage::Format_RGB32);
    // This grey is none of the corner colours, so a spot the picture did not reach cannot pass for
    // a drawn one.
    image.fill(qRgb(128, 128, 128));
    HDC dc = createImageDC(image);
    const bool result = picture.Draw(dc, 0, 0, 64, 64);
    if (drew) *drew = result;
    // The context draws onto the local image and therefore has to go before the image leaves this
    // function.
    DeleteDC(dc);
    return image;
  }

  // Expects a 64 × 64 image. Its quadrants are 32 pixels wide, so the probes at 16 and 48 sit in
  // their middles, away from the borders where scaling or JPEG coding blends colours.
  void expectCorners(const QImage& image, int tolerance, const std::string& what) {
    const int probes[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (int i = 0; i < 4; ++i) {
      const QRgb seen = image.pixel(probes[i][0], probes[i][1]);
      EXPECT_TRUE(near(seen, kCorners[i], tolerance))
          << what << " corner " << i << ": " << QColor(seen).name().toStdString();
    }
  }
};

TEST_F(GdiPicture, EachRasterFormatLoadsAndDrawsUpright) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int tolerance;  // JPEG is lossy
  };
  const QImage source = quadrants(32);
  const Case cases[] = {
      {"PNG", encoded(source, "PNG"), 0},
      {"JPEG", encoded(source, "JPEG"), 48},
      {"BMP", encoded(source, "BMP"), 0},
      {"GIF", quadrantGif(), 0},
  };
  for (const Case& c : cases) {
    CPicture picture;
    ASSERT_TRUE(picture.LoadFromBuffer(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()))) << c.name;
    EXPECT_TRUE(picture.IsLoaded()) << c.name;
    bool drew = false;
    const QImage image = drawn(picture, &drew);
    EXPECT_TRUE(drew) << c.name;
    expectCorners(image, c.tolerance, c.name);
  }
}

TEST_F(GdiPicture, DataThatIsNoRasterPictureIsRefused) {
  // The last case is a correct eight-byte PNG signature followed by nine letters, 17 bytes in all.
  // Recognising the signature is therefore not enough for a load to succeed.
  const QByteArray cases[] = {
      QByteArray(),
      QByteArray("plain text, not a picture"),
      QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
                 "height=\"10\"/></svg>"),
      QByteArray("\x89PNG\r\n\x1a\ntruncated", 17),
  };
  for (const QByteArray& bytes : cases) {
    CPicture picture;
    const QByteArray png = encoded(quadrants(8), "PNG");
    ASSERT_TRUE(picture.LoadFromBuffer(png.constData(), static_cast<std::size_t>(png.size())));
    // A refused load leaves nothing loaded, not the picture before it.
    const std::string what = bytes.toStdString();
    EXPECT_FALSE(picture.LoadFromBuffer(bytes.constData(), static_cast<std::size_t>(bytes.size()))) << what;
    EXPECT_FALSE(picture.IsLoaded()) << what;
    EXPECT_EQ(picture.HimetricSize().cx, 0) << what;
  }
}

TEST_F(GdiPicture, SizeFollowsTheResolutionOfFileAndContext) {
  struct Case {
    const char* name;
    QByteArray bytes;
    SIZE himetric;
    int contextDpi;
    SIZE pixels;
  };
  // 192 dots per inch are 192 / 0.0254 = 7559 dots per metre, so 192 × 96 pixels measure 1 × 0.5
  // inch. At 2540 HIMETRIC units an inch that is 2540 × 1270.
  QImage fine = quadrants(2).scaled(192, 96);
  fine.setDotsPerMeterX(7559);  // 192 dots per inch
  fine.setDotsPerMeterY(7559);
  const QByteArray finePng = encoded(fine, "PNG");
  // Pixels on the context are HIMETRIC * dpi / 2540: 2540 * 96 / 2540 = 96. For the GIF, 2 * 2540
  // / 96 = 52.9 rounds to 53, and 53 * 96 / 2540 comes back to 2.
  const Case cases[] = {
      // one inch by half an inch
      {"192 dpi PNG on a 96 dpi context", finePng, SIZE{2540, 1270}, 96, SIZE{96, 48}},
      {"192 dpi PNG on a 192 dpi context", finePng, SIZE{2540, 1270}, 192, SIZE{192, 96}},
      // no resolution in a GIF: 96 dots per inch, two pixels are 0.53 mm
      {"GIF without resolution", quadrantGif(), SIZE{53, 53}, 96, SIZE{2, 2}},
  };
  for (const Case& c : cases) {
    CPicture picture;
    ASSERT_TRUE(picture.LoadFromBuffer(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()))) << c.name;
    EXPECT_EQ(picture.HimetricSize().cx, c.himetric.cx) << c.name;
    EXPECT_EQ(picture.HimetricSize().cy, c.himetric.cy) << c.name;
    QImage target(4, 4, QImage::Format_RGB32);
    HDC dc = createImageDC(target);
    // Only the logical resolution matters here. The target stays 4 × 4 although the expected sizes
    // reach 192 × 96.
    setLogicalDpi(dc, c.contextDpi, c.contextDpi);
    const SIZE size = picture.GetSize(dc);
    EXPECT_EQ(size.cx, c.pixels.cx) << c.name;
    EXPECT_EQ(size.cy, c.pixels.cy) << c.name;
    DeleteDC(dc);
  }
}

TEST_F(GdiPicture, NothingLoadedDrawsNothingAndHasNoSize) {
  CPicture picture;
  const QByteArray png = encoded(quadrants(8), "PNG");
  ASSERT_TRUE(picture.LoadFromBuffer(png.constData(), static_cast<std::size_t>(png.size())));
  picture.Free();
  EXPECT_FALSE(picture.IsLoaded());
  // Starts as true so that the false checked below can only come from Draw.
  bool drew = true;
  const QImage image = drawn(picture, &drew);
  EXPECT_FALSE(drew);
  EXPECT_EQ(image.pixel(32, 32), qRgb(128, 128, 128));
  QImage target(4, 4, QImage::Format_RGB32);
  HDC dc = createImageDC(target);
  EXPECT_EQ(picture.GetSize(dc).cx, 0);
  EXPECT_EQ(picture.GetSize(dc).cy, 0);
  DeleteDC(dc);
}

TEST_F(GdiPicture, LoadsFilesAndRefusesMissingOrUnreadableOnes) {
  // The process id in the folder name keeps test runs going on at the same time out of each
  // other's files.
  const auto folder = std::filesystem::temp_directory_path() / ("gdi_picture_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const QByteArray png = encoded(quadrants(32), "PNG");
  // The stream is a temporary that is closed at the end of the statement, so the file is complete
  // before it is loaded.
  std::ofstream((folder / "Chart.png").string(), std::ios::binary).write(png.constData(), png.size());
  std::ofstream((folder / "notes.txt").string()) << "not a picture";

  CPicture picture;
  EXPECT_TRUE(picture.Load((folder / "Chart.png").string()));
  expectCorners(drawn(picture), 0, "file");
  // Names are matched regardless of case, as on the system the scripts come from.
  EXPECT_TRUE(picture.Load((folder / "CHART.PNG").string()));
  EXPECT_FALSE(picture.Load((folder / "notes.txt").string()));
  EXPECT_FALSE(picture.IsLoaded());
  // Loads a good file again, so that the missing file has a picture to clear.
  EXPECT_TRUE(picture.Load((folder / "Chart.png").string()));
  EXPECT_FALSE(picture.Load((folder / "missing.png").string()));
  EXPECT_FALSE(picture.IsLoaded());
  // The checks above are EXPECTs, which do not leave the test, so the folder is removed even when
  // one of them fails.
  std::filesystem::remove_all(folder);
}

}  // namespace picture_test
