/*
 * Mixes the pictures held by two device contexts into one new bitmap, pixel by pixel in plain
 * memory. BlendDCBitmaps takes each bitmap out of its context, Blend_GetDib turns it into a packed
 * header, colour table and rows, and Blend_MakeBitmap decodes both copies through storedPixel,
 * mixes them into 24-bit rows and hands these to GDI. The bitmaps have to leave their contexts
 * before they are read and return before the temporary ones are deleted. An unreadable second
 * picture leaves the first unmixed, while an unreadable first one ends in no bitmap.
 */
#include "presentation/draw/bitmap_blend.h"

#include <optional>

#include "platform/bytes/byte_io.h"
#include "platform/dib/dib.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"

namespace gdi = platform::gdi;
namespace dib = platform::dib;

namespace {

constexpr unsigned kResultBits = 24;
constexpr int kFullPercent = 100;
constexpr unsigned kFiveBitScale = 8;

struct Bgr {
  int blue = 0;
  int green = 0;
  int red = 0;
};

// Pixel (x, y) counted in stored row order (bottom-up for the usual
// bottom-up bitmaps), as the blend walks both pictures.
Bgr storedPixel(const dib::DibView& picture, std::int32_t x, std::int32_t storedRow) {
  // The view is asked for rows counted from the top, so stored row 0 of a bottom-up picture of
  // height 10 is row 9 there.
  const std::int32_t fromTop = picture.layout().topDown ? storedRow : picture.height() - 1 - storedRow;
  if (picture.layout().bitCount == 16 && picture.header().compression == dib::kCompressionRgb) {
    const std::uint32_t word = picture.rawAt(x, fromTop);
    // The highest five-bit value, 31, becomes 248 and not 255, so a key colour meant to match
    // 16-bit pixels has to be made of multiples of 8.
    return {static_cast<int>((word & 0x1F) * kFiveBitScale), static_cast<int>((word >> 5 & 0x1F) * kFiveBitScale),
            static_cast<int>((word >> 10 & 0x1F) * kFiveBitScale)};
  }
  const std::uint32_t rgb = picture.rgbAt(x, fromTop);
  return {static_cast<int>(rgb & 0xFF), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb >> 16 & 0xFF)};
}

gdi::COLORREF colourValueOf(const Bgr& pixel) {
  return gdi::RGB(static_cast<unsigned>(pixel.red), static_cast<unsigned>(pixel.green),
                  static_cast<unsigned>(pixel.blue));
}

// Integer division drops the fraction: 30 percent of 200 over 101 gives (6000 + 7070) / 100 = 130.
// A percentage from 0 to 100 keeps the result within a byte.
int blendChannel(int second, int first, int percentage) {
  return (percentage * second + (kFullPercent - percentage) * first) / kFullPercent;
}

}  // namespace

std::vector<std::byte> Blend_GetDib(gdi::HBITMAP bitmap) {
  gdi::BITMAP described;
  if (!bitmap || !gdi::GetObject(bitmap, &described)) return {};
  gdi::BITMAPINFO info;
  info.bmiHeader.width = described.bmWidth;
  info.bmiHeader.height = described.bmHeight;
  info.bmiHeader.planes = 1;
  info.bmiHeader.bitCount = static_cast<std::uint16_t>(described.bmPlanes * described.bmBitsPixel);
  info.bmiHeader.compression = gdi::BI_RGB;
  const gdi::HDC screen = gdi::createScreenDC();
  if (!screen) return {};
  std::vector<std::byte> pixels;
  // Without a buffer GetDIBits only fills in the header, which gives the image size before memory
  // is set aside. A zero return still passes when the size was filled in.
  bool read = gdi::GetDIBits(screen, bitmap, 0, static_cast<gdi::UINT>(described.bmHeight), nullptr, 0, &info,
                             gdi::DIB_RGB_COLORS) != 0 ||
              info.bmiHeader.sizeImage != 0;
  if (read) {
    const std::uint64_t size = info.bmiHeader.sizeImage
                                   ? info.bmiHeader.sizeImage
                                   : dib::rowStride(described.bmWidth, info.bmiHeader.bitCount) *
                                         static_cast<std::uint64_t>(described.bmHeight);
    pixels.resize(static_cast<std::size_t>(size));
    // Fewer rows than asked for count as a failure, so a partly read picture is not passed on.
    read = gdi::GetDIBits(screen, bitmap, 0, static_cast<gdi::UINT>(described.bmHeight), pixels.data(), pixels.size(),
                          &info, gdi::DIB_RGB_COLORS) == described.bmHeight;
  }
  // Released before the result is tested, so that the failure path gives the context back too.
  gdi::DeleteDC(screen);
  if (!read) return {};
  platform::bytes::ByteWriter packed;
  dib::writeInfoHeader(packed, info.bmiHeader);
  for (std::uint32_t i = 0; i < dib::colourTableEntries(info.bmiHeader); ++i) {
    const gdi::RGBQUAD& entry = info.bmiColors[i];
    packed.u8(entry.blue);
    packed.u8(entry.green);
    packed.u8(entry.red);
    packed.u8(0);
  }
  packed.bytes(pixels.data(), pixels.size());
  return packed.take();
}

gdi::HBITMAP Blend_MakeBitmap(gdi::HDC reference, std::span<const std::byte> first, std::span<const std::byte> second,
                              int percentage, gdi::COLORREF keyColour) {
  const std::optional<dib::DibView> a = dib::DibView::fromPacked(first);
  if (!a) return nullptr;
  const std::optional<dib::DibView> b = dib::DibView::fromPacked(second);
  const std::int32_t width = a->width();
  const std::int32_t height = a->height();
  // Rows of a bitmap are padded to a multiple of four bytes: a width of 5 has 15 bytes of colour
  // and a stride of 16.
  const std::uint64_t stride = dib::rowStride(width, kResultBits);
  std::vector<std::byte> rows(static_cast<std::size_t>(stride * static_cast<std::uint64_t>(height)));
  for (std::int32_t row = 0; row < height; ++row) {
    std::byte* out = rows.data() + static_cast<std::size_t>(stride) * static_cast<std::size_t>(row);
    for (std::int32_t x = 0; x < width; ++x) {
      const Bgr under = storedPixel(*a, x, row);
      Bgr result = under;
      // A second picture smaller than the first has nothing to add there.
      if (b && x < b->width() && row < b->height()) {
        const Bgr over = storedPixel(*b, x, row);
        // The key is compared with the second picture's colour before mixing, so the percentage
        // has no influence on which pixels are left out.
        if (colourValueOf(over) != keyColour)
          result = {blendChannel(over.blue, under.blue, percentage), blendChannel(over.green, under.green, percentage),
                    blendChannel(over.red, under.red, percentage)};
      }
      out[3 * x] = static_cast<std::byte>(result.blue);
      out[3 * x + 1] = static_cast<std::byte>(result.green);
      out[3 * x + 2] = static_cast<std::byte>(result.red);
    }
  }
  // The new bitmap takes the colour format of the reference context; SetDIBits below converts the
  // 24-bit rows to it.
  const gdi::HBITMAP blended = gdi::CreateCompatibleBitmap(reference, width, height);
  if (!blended) return nullptr;
  gdi::BITMAPINFO info;
  info.bmiHeader.width = width;
  // A positive height marks the rows as bottom-up, so row 0 of the buffer becomes the lowest line
  // of the bitmap.
  info.bmiHeader.height = height;
  info.bmiHeader.planes = 1;
  info.bmiHeader.bitCount = kResultBits;
  info.bmiHeader.compression = gdi::BI_RGB;
  info.bmiHeader.sizeImage = static_cast<std::uint32_t>(rows.size());
  gdi::SetDIBits(reference, blended, 0, static_cast<gdi::UINT>(height), rows, info, gdi::DIB_RGB_COLORS);
  return blended;
}

gdi::HGDIOBJ BlendDCBitmaps(gdi::HDC reference, gdi::HDC first, gdi::HDC second, int percentage,
                            gdi::HDC destination, gdi::COLORREF keyColour) {
  // Selecting stand-ins gives back the pictures the two contexts hold.
  const gdi::HBITMAP standInA = gdi::CreateCompatibleBitmap(reference, 1, 1);
  const gdi::HBITMAP standInB = gdi::CreateCompatibleBitmap(reference, 1, 1);
  const gdi::HBITMAP pictureA = gdi::SelectObject(first, standInA);
  const gdi::HBITMAP pictureB = gdi::SelectObject(second, standInB);
  const std::vector<std::byte> dibA = Blend_GetDib(pictureA);
  const std::vector<std::byte> dibB = Blend_GetDib(pictureB);
  const gdi::HBITMAP blended = Blend_MakeBitmap(reference, dibA, dibB, percentage, keyColour);
  if (pictureA) gdi::SelectObject(first, pictureA);
  if (pictureB) gdi::SelectObject(second, pictureB);
  // Without a blended bitmap the destination is left alone and a null handle is returned.
  const gdi::HGDIOBJ previous = blended ? gdi::HGDIOBJ(gdi::SelectObject(destination, blended)) : gdi::HGDIOBJ();
  gdi::DeleteObject(standInA);
  gdi::DeleteObject(standInB);
  return previous;
}
