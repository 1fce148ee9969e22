/*
 * Decodes a raster picture file with Qt into one image and draws it scaled into a device context.
 * Both ways of loading end in LoadFromBuffer, which stores the image and its physical size
 * together, and only once decoding has succeeded. Pixel sizes are worked out later, for the
 * context asked about.
 */
#include "platform/gdi/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdi/device_context.h"
#include "platform/win/files.h"

namespace platform::gdi {
namespace {

// Dots per metre of 96 dots per inch.
constexpr double kDefaultDotsPerMetre = 96.0 / 0.0254;

bool isRasterFormat(const QByteArray& format) {
  for (const char* known : {"png", "jpeg", "jpg", "bmp", "gif", "ico", "cur"})
    if (format == known) return true;
  return false;
}

// Pixels at a resolution in HIMETRIC units (0.01 mm), rounded.
std::int32_t himetricOf(int pixels, int dotsPerMetre) {
  // A resolution of zero or less falls back to 96 dots per inch: 96 pixels then give 96 * 100000 /
  // 3779.53, which is 2540 units or one inch.
  const double perMetre = dotsPerMetre > 0 ? dotsPerMetre : kDefaultDotsPerMetre;
  return static_cast<std::int32_t>(pixels * 100000.0 / perMetre + 0.5);
}

}  // namespace

bool CPicture::Load(std::string_view path) {
  // Freed before anything can fail, so a failed load leaves no earlier picture behind.
  Free();
  const auto found = platform::win::findExisting(path);
  if (!found) return false;
  std::ifstream file(*found, std::ios::binary);
  if (!file) return false;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  return LoadFromBuffer(bytes.data(), bytes.size());
}

bool CPicture::LoadFromBuffer(const void* bytes, std::size_t count) {
  Free();
  if (!bytes || count == 0 || count > static_cast<std::size_t>(INT32_MAX)) return false;
  QByteArray data(static_cast<const char*>(bytes), static_cast<qsizetype>(count));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The format is detected from the data and checked before read(), so other formats that Qt has
  // plugins for are refused undecoded.
  if (!isRasterFormat(reader.format())) return false;
  QImage image = reader.read();
  if (image.isNull()) return false;
  m_himetric = SIZE{himetricOf(image.width(), image.dotsPerMeterX()), himetricOf(image.height(), image.dotsPerMeterY())};
  m_image = std::move(image);
  return true;
}

SIZE CPicture::GetSize(HDC dc) const {
  if (m_image.isNull()) return SIZE{};
  // 2540 units make an inch, so at 96 logical pixels per inch 1270 units become 48 pixels.
  return SIZE{MulDiv(m_himetric.cx, GetDeviceCaps(dc, LOGPIXELSX), 2540),
              MulDiv(m_himetric.cy, GetDeviceCaps(dc, LOGPIXELSY), 2540)};
}

bool CPicture::Draw(HDC dc, int x, int y, int width, int height) const {
  return !m_image.isNull() && Render(dc, x, y, width, height);
}

bool CPicture::Render(HDC dc, int x, int y, int width, int height) const {
  const RECT target{x, y, static_cast<std::int32_t>(std::int64_t{x} + width),
                    static_cast<std::int32_t>(std::int64_t{y} + height)};
  return drawImage(dc, target, m_image);
}

void CPicture::Free() {
  m_image = QImage();
  m_himetric = SIZE{};
}

}  // namespace platform::gdi
