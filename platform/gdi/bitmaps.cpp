#include <QImage>

#include <algorithm>
#include <cstring>

#include "platform/dib/dib.h"
#include "platform/gdi/detail/device_context_impl.h"
#include "platform/gdi/detail/object_table.h"
#include "platform/gdi/device_context.h"

namespace platform::gdi {

namespace {

void reportBlit(HDC dc, std::string_view name, std::int64_t x, std::int64_t y, std::int64_t width,
                std::int64_t height) {
  if (!dc->observer) return;
  const POINT corners[2] = {{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)},
                            {static_cast<std::int32_t>(x + width), static_cast<std::int32_t>(y + height)}};
  dc->observer->onPrimitive(dc, PrimitiveCall{name, corners, {}, {}});
}

// The colour table (with the masks first for bit fields) a BITMAPINFO carries.
std::span<const RGBQUAD> colourTableOf(const BITMAPINFO& info) {
  std::size_t entries = platform::dib::colourTableEntries(info.bmiHeader);
  if (info.bmiHeader.compression == BI_BITFIELDS) entries += 3;
  return std::span<const RGBQUAD>(info.bmiColors, std::min<std::size_t>(entries, 256));
}

// Rows [top, top + rows) of a checked DIB, counted from the top, as a 32-bit image.
QImage decodeDibRows(const platform::dib::DibView& dib, int top, int rows) {
  QImage image(dib.width(), rows, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < rows; ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < dib.width(); ++x) out[x] = 0xFF000000u | dib.rgbAt(x, top + y);
  }
  return image;
}

QImage* readableBitmapImage(detail::BitmapObject* bitmap) {
  if (DeviceContext* holder = bitmap->selectedInto.load()) holder->endPainting();
  return &bitmap->image;
}

// One row of a 32-bit or 1-bit bitmap written in the DIB depth asked for.
void encodeRow(const QImage& image, int y, unsigned bitCount, std::uint8_t* out) {
  const int width = image.width();
  if (bitCount == 1) {
    std::memcpy(out, image.constScanLine(y), static_cast<std::size_t>((width + 7) / 8));
    return;
  }
  for (int x = 0; x < width; ++x) {
    const QRgb pixel = image.pixel(x, y);
    if (bitCount == 16) {
      const unsigned word = (qRed(pixel) >> 3) << 10 | (qGreen(pixel) >> 3) << 5 | qBlue(pixel) >> 3;
      out[2 * x] = static_cast<std::uint8_t>(word);
      out[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
      continue;
    }
    const std::size_t step = bitCount / 8;
    out[step * x] = static_cast<std::uint8_t>(qBlue(pixel));
    out[step * x + 1] = static_cast<std::uint8_t>(qGreen(pixel));
    out[step * x + 2] = static_cast<std::uint8_t>(qRed(pixel));
    if (step == 4) out[step * x + 3] = 0;
  }
}

bool depthReadable(const detail::BitmapObject& bitmap, unsigned bitCount) {
  if (bitmap.bitsPixel == 1) return bitCount == 1;
  return bitCount == 16 || bitCount == 24 || bitCount == 32;
}

}  // namespace

bool BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource,
            std::uint32_t rop) {
  if (!destination) return false;
  if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS) return PatBlt(destination, x, y, width, height, rop);
  if (rop != SRCCOPY || !source || width <= 0 || height <= 0) return false;
  reportBlit(destination, "BitBlt", x, y, width, height);
  QImage* pixels = source->pixels();
  if (!pixels) return false;
  const QRect from(static_cast<int>(source->deviceX(xSource)), static_cast<int>(source->deviceY(ySource)), width,
                   height);
  // A copy, so a context may copy onto itself.
  const QImage part = pixels->copy(from);
  QPainter* painter = destination->painter();
  if (!painter) return true;
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  painter->drawImage(QPointF(static_cast<double>(destination->deviceX(x)), static_cast<double>(destination->deviceY(y))),
                     part);
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return true;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSource, int ySource,
                  int sourceWidth, int sourceHeight, std::span<const std::byte> bits, const BITMAPINFO& info,
                  UINT usage, std::uint32_t rop) {
  if (!dc || usage != DIB_RGB_COLORS || rop != SRCCOPY || sourceWidth <= 0 || sourceHeight <= 0) return 0;
  const auto dib = platform::dib::DibView::fromParts(info.bmiHeader, colourTableOf(info), bits);
  if (!dib) return 0;
  reportBlit(dc, "StretchDIBits", xDest, yDest, destWidth, destHeight);
  // Bottom-up DIBs count source rows from their bottom edge.
  const std::int64_t top = dib->layout().topDown ? ySource : std::int64_t{dib->height()} - ySource - sourceHeight;
  const QRect wanted(xSource, static_cast<int>(std::clamp<std::int64_t>(top, -0x3FFFFFFF, 0x3FFFFFFF)), sourceWidth,
                     sourceHeight);
  const QRect available = wanted.intersected(QRect(0, 0, dib->width(), dib->height()));
  if (available.isEmpty()) return 0;
  QImage picture = decodeDibRows(*dib, available.top(), available.height()).copy(available.left(), 0,
                                                                                     available.width(),
                                                                                     available.height());
  if (picture.isNull()) return 0;
  // The part of the destination the available source covers.
  const double scaleX = static_cast<double>(destWidth) / sourceWidth;
  const double scaleY = static_cast<double>(destHeight) / sourceHeight;
  QRectF target(dc->deviceX(xDest) + (available.left() - wanted.left()) * scaleX,
                dc->deviceY(yDest) + (available.top() - wanted.top()) * scaleY, available.width() * scaleX,
                available.height() * scaleY);
  if (target.width() < 0 || target.height() < 0) {
    picture = picture.mirrored(target.width() < 0, target.height() < 0);
    target = target.normalized();
  }
  QPainter* painter = dc->painter();
  if (!painter) return available.height();
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  painter->drawImage(target, picture);
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return available.height();
}

int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, void* bits, std::size_t bitsSize, BITMAPINFO* info,
              UINT usage) {
  auto* bitmap = detail::findBitmap(handle);
  if (!dc || !bitmap || !info || usage != DIB_RGB_COLORS) return 0;
  const QImage& image = *readableBitmapImage(bitmap);
  BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.bitCount == 0) {
    header = BITMAPINFOHEADER{};
    header.width = image.width();
    header.height = image.height();
    header.bitCount = bitmap->bitsPixel;
    header.sizeImage = static_cast<std::uint32_t>(platform::dib::rowStride(image.width(), bitmap->bitsPixel) *
                                                  static_cast<std::uint64_t>(image.height()));
    return image.height();
  }
  const bool topDown = header.height < 0;
  if (header.width != image.width() || (topDown ? -std::int64_t{header.height} : header.height) != image.height() ||
      header.compression != BI_RGB || !depthReadable(*bitmap, header.bitCount)) {
    return 0;
  }
  const std::uint64_t stride = platform::dib::rowStride(image.width(), header.bitCount);
  header.planes = 1;
  header.sizeImage = static_cast<std::uint32_t>(stride * static_cast<std::uint64_t>(image.height()));
  if (header.bitCount == 1) {
    info->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    info->bmiColors[1] = RGBQUAD{255, 255, 255, 0};
  }
  if (!bits) return image.height();
  if (start >= static_cast<UINT>(image.height())) return 0;
  const UINT copied = std::min<UINT>(lines, static_cast<UINT>(image.height()) - start);
  if (stride * copied > bitsSize) return 0;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (UINT i = 0; i < copied; ++i) {
    // Scan line start + i counted from the bottom (or the top for top-down DIBs).
    const int row = topDown ? static_cast<int>(start + i) : image.height() - 1 - static_cast<int>(start + i);
    encodeRow(image, row, header.bitCount, out + stride * i);
  }
  return static_cast<int>(copied);
}

int SetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, std::span<const std::byte> bits, const BITMAPINFO& info,
              UINT usage) {
  auto* bitmap = detail::findBitmap(handle);
  if (!dc || !bitmap || usage != DIB_RGB_COLORS || bitmap->stock) return 0;
  QImage& image = *readableBitmapImage(bitmap);
  const std::int32_t fullHeight = info.bmiHeader.height;
  const bool topDown = fullHeight < 0;
  const std::int64_t totalRows = topDown ? -std::int64_t{fullHeight} : fullHeight;
  if (start >= totalRows) return 0;
  const UINT rows = static_cast<UINT>(std::min<std::int64_t>(lines, totalRows - start));
  // The bits hold only the rows passed, so they are checked as a DIB of that height.
  BITMAPINFOHEADER partial = info.bmiHeader;
  partial.height = topDown ? -static_cast<std::int32_t>(rows) : static_cast<std::int32_t>(rows);
  const auto dib = platform::dib::DibView::fromParts(partial, colourTableOf(info), bits);
  if (!dib) return 0;
  const int width = std::min(dib->width(), image.width());
  for (UINT i = 0; i < rows; ++i) {
    const std::int64_t scanLine = std::int64_t{start} + i;  // from the bottom, or the top when top-down
    const std::int64_t targetRow = topDown ? scanLine : image.height() - 1 - scanLine;
    if (targetRow < 0 || targetRow >= image.height()) continue;
    // Row i of the partial DIB, counted from its top.
    const int sourceRow = topDown ? static_cast<int>(i) : static_cast<int>(rows - 1 - i);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = dib->rgbAt(x, sourceRow);
      if (bitmap->bitsPixel == 1) {
        const unsigned level = ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
        image.setPixel(x, static_cast<int>(targetRow), level >= 384 ? 1u : 0u);
      } else {
        image.setPixel(x, static_cast<int>(targetRow), 0xFF000000u | rgb);
      }
    }
  }
  return static_cast<int>(rows);
}

bool drawImage(HDC dc, const RECT& destination, const QImage& image) {
  if (!dc || image.isNull()) return false;
  reportBlit(dc, "drawImage", destination.left, destination.top, std::int64_t{destination.right} - destination.left,
             std::int64_t{destination.bottom} - destination.top);
  QPainter* painter = dc->painter();
  if (!painter) return true;
  const QRectF target(QPointF(static_cast<double>(dc->deviceX(destination.left)),
                              static_cast<double>(dc->deviceY(destination.top))),
                      QPointF(static_cast<double>(dc->deviceX(destination.right)),
                              static_cast<double>(dc->deviceY(destination.bottom))));
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->drawImage(target, image);
  return true;
}

}  // namespace platform::gdi
