#include "platform/gdi/objects.h"

#include <array>
#include <cstring>
#include <limits>

#include "platform/gdi/detail/device_context_impl.h"
#include "platform/gdi/detail/object_table.h"
#include "platform/gdi/detail/stock_fonts.h"

namespace platform::gdi {

namespace {

constexpr int kStockObjectCount = DEFAULT_GUI_FONT + 1;
// Larger bitmaps are refused rather than allocated.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 28;

HPEN makePen(int style, int width, COLORREF colour) {
  auto pen = std::make_unique<detail::PenObject>();
  pen->logPen.lopnStyle = static_cast<UINT>(style);
  pen->logPen.lopnWidth = {width, 0};
  pen->logPen.lopnColor = colour;
  return HPEN(detail::registerObject(std::move(pen)));
}

HBRUSH makeBrush(UINT style, COLORREF colour, int hatch) {
  auto brush = std::make_unique<detail::BrushObject>();
  brush->logBrush.lbStyle = style;
  brush->logBrush.lbColor = colour;
  brush->logBrush.lbHatch = static_cast<std::uintptr_t>(hatch);
  return HBRUSH(detail::registerObject(std::move(brush)));
}

template <typename Object>
HGDIOBJ stockOf(std::unique_ptr<Object> object) {
  return detail::registerStockObject(std::move(object));
}

HGDIOBJ stockPen(int style, COLORREF colour) {
  auto pen = std::make_unique<detail::PenObject>();
  pen->logPen.lopnStyle = static_cast<UINT>(style);
  pen->logPen.lopnWidth = {1, 0};
  pen->logPen.lopnColor = colour;
  return stockOf(std::move(pen));
}

HGDIOBJ stockBrush(UINT style, COLORREF colour) {
  auto brush = std::make_unique<detail::BrushObject>();
  brush->logBrush.lbStyle = style;
  brush->logBrush.lbColor = colour;
  return stockOf(std::move(brush));
}

// The default palette: the twenty colours every display palette reserves.
HGDIOBJ stockPalette() {
  static constexpr std::array<COLORREF, 20> kColours = {
      RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
      RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
      RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),
      RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};
  auto palette = std::make_unique<detail::PaletteObject>();
  for (COLORREF c : kColours) {
    palette->entries.push_back({static_cast<std::uint8_t>(GetRValue(c)), static_cast<std::uint8_t>(GetGValue(c)),
                                static_cast<std::uint8_t>(GetBValue(c)), 0});
  }
  return stockOf(std::move(palette));
}

const std::array<HGDIOBJ, kStockObjectCount>& stockObjects() {
  static const std::array<HGDIOBJ, kStockObjectCount> objects = [] {
    std::array<HGDIOBJ, kStockObjectCount> made{};
    made[WHITE_BRUSH] = stockBrush(BS_SOLID, RGB(255, 255, 255));
    made[LTGRAY_BRUSH] = stockBrush(BS_SOLID, RGB(192, 192, 192));
    made[GRAY_BRUSH] = stockBrush(BS_SOLID, RGB(128, 128, 128));
    made[DKGRAY_BRUSH] = stockBrush(BS_SOLID, RGB(64, 64, 64));
    made[BLACK_BRUSH] = stockBrush(BS_SOLID, RGB(0, 0, 0));
    made[NULL_BRUSH] = stockBrush(BS_NULL, 0);
    made[WHITE_PEN] = stockPen(PS_SOLID, RGB(255, 255, 255));
    made[BLACK_PEN] = stockPen(PS_SOLID, RGB(0, 0, 0));
    made[NULL_PEN] = stockPen(PS_NULL, 0);
    made[DEFAULT_PALETTE] = stockPalette();
    for (int index : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                      SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
      made[static_cast<std::size_t>(index)] = detail::makeStockFont(index);
    }
    return made;
  }();
  return objects;
}

HBITMAP registerBitmap(QImage image, std::uint16_t bitsPixel) {
  if (image.isNull()) return nullptr;
  auto bitmap = std::make_unique<detail::BitmapObject>();
  bitmap->image = std::move(image);
  bitmap->bitsPixel = bitsPixel;
  return HBITMAP(detail::registerObject(std::move(bitmap)));
}

bool bitmapSizeAcceptable(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && std::int64_t{width} * height <= kMaxBitmapPixels;
}

}  // namespace

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME || width < 0) return nullptr;
  return makePen(style, width, colour);
}

HPEN ExtCreatePen(std::uint32_t style, std::uint32_t width, const LOGBRUSH* brush, std::uint32_t styleCount,
                  const std::uint32_t*) {
  const std::uint32_t type = style & PS_TYPE_MASK;
  const std::uint32_t kind = style & PS_STYLE_MASK;
  const std::uint32_t cap = style & PS_ENDCAP_MASK;
  const std::uint32_t joint = style & PS_JOIN_MASK;
  if (!brush || brush->lbStyle != BS_SOLID || styleCount != 0 || kind > static_cast<std::uint32_t>(PS_INSIDEFRAME) ||
      (type != PS_COSMETIC && type != PS_GEOMETRIC) || cap > PS_ENDCAP_FLAT || joint > PS_JOIN_MITER ||
      (type == PS_COSMETIC && width != 1) || width > 0x7FFFFFFF) {
    return nullptr;
  }
  auto pen = std::make_unique<detail::PenObject>();
  pen->logPen.lopnStyle = style;
  pen->logPen.lopnWidth = {static_cast<std::int32_t>(width), 0};
  pen->logPen.lopnColor = brush->lbColor;
  pen->extended = true;
  return HPEN(detail::registerObject(std::move(pen)));
}

HBRUSH CreateSolidBrush(COLORREF colour) { return makeBrush(BS_SOLID, colour, 0); }

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  const detail::BitmapObject* source = detail::findBitmap(bitmap);
  if (!source || source->image.isNull()) return nullptr;
  auto brush = std::make_unique<detail::BrushObject>();
  brush->logBrush.lbStyle = BS_PATTERN;
  brush->pattern = source->image.copy();
  return HBRUSH(detail::registerObject(std::move(brush)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return makeBrush(BS_HATCHED, colour, hatch);
}

HPALETTE CreatePalette(std::uint16_t version, std::span<const PALETTEENTRY> entries) {
  if (version != kPaletteVersion || entries.empty() || entries.size() > std::numeric_limits<std::uint16_t>::max()) {
    return nullptr;
  }
  auto palette = std::make_unique<detail::PaletteObject>();
  palette->entries.assign(entries.begin(), entries.end());
  return HPALETTE(detail::registerObject(std::move(palette)));
}

UINT GetPaletteEntries(HPALETTE handle, UINT start, UINT count, PALETTEENTRY* out) {
  const auto* palette = detail::findPalette(handle);
  if (!palette || start >= palette->entries.size()) return 0;
  const UINT available = static_cast<UINT>(palette->entries.size()) - start;
  const UINT copied = std::min(count, available);
  if (out) std::copy_n(palette->entries.begin() + start, copied, out);
  return copied;
}

HBITMAP CreateCompatibleBitmap(HDC, std::int32_t width, std::int32_t height) {
  if (!bitmapSizeAcceptable(width, height)) return nullptr;
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return nullptr;
  image.fill(Qt::black);
  return registerBitmap(std::move(image), 32);
}

HBITMAP CreateBitmap(std::int32_t width, std::int32_t height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (!bitmapSizeAcceptable(width, height) || planes != 1) return nullptr;
  const auto* source = static_cast<const std::uint8_t*>(bits);
  if (bitsPerPixel == 1) {
    QImage image(width, height, QImage::Format_Mono);
    if (image.isNull()) return nullptr;
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(0);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 15) / 16 * 2;
    for (int y = 0; source && y < height; ++y) {
      std::memcpy(image.scanLine(y), source + rowBytes * static_cast<std::size_t>(y), (width + 7) / 8);
    }
    return registerBitmap(std::move(image), 1);
  }
  if (bitsPerPixel != 32) return nullptr;
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return nullptr;
  image.fill(Qt::black);
  for (int y = 0; source && y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const std::uint8_t* in = source + std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) row[x] = qRgb(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
  }
  return registerBitmap(std::move(image), 32);
}

int GetObject(HBITMAP handle, BITMAP* out) {
  auto* bitmap = detail::findBitmap(handle);
  if (!bitmap) return 0;
  if (out) {
    *out = BITMAP{};
    out->bmWidth = bitmap->image.width();
    out->bmHeight = bitmap->image.height();
    out->bmBitsPixel = bitmap->bitsPixel;
    out->bmPlanes = 1;
    out->bmWidthBytes = (out->bmWidth * out->bmBitsPixel + 15) / 16 * 2;
  }
  return static_cast<int>(sizeof(BITMAP));
}

int GetObject(HPEN handle, LOGPEN* out) {
  const auto* pen = detail::findPen(handle);
  if (!pen) return 0;
  if (out) *out = pen->logPen;
  return static_cast<int>(sizeof(LOGPEN));
}

int GetObject(HPEN handle, EXTLOGPEN* out) {
  const auto* pen = detail::findPen(handle);
  if (!pen) return 0;
  if (out) {
    *out = EXTLOGPEN{};
    out->elpPenStyle = pen->logPen.lopnStyle;
    out->elpWidth = static_cast<std::uint32_t>(pen->logPen.lopnWidth.x);
    out->elpBrushStyle = BS_SOLID;
    out->elpColor = pen->logPen.lopnColor;
  }
  return static_cast<int>(sizeof(EXTLOGPEN));
}

int GetObject(HBRUSH handle, LOGBRUSH* out) {
  const auto* brush = detail::findBrush(handle);
  if (!brush) return 0;
  if (out) *out = brush->logBrush;
  return static_cast<int>(sizeof(LOGBRUSH));
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= kStockObjectCount) return nullptr;
  return stockObjects()[static_cast<std::size_t>(index)];
}

bool DeleteObject(HGDIOBJ object) { return detail::unregisterObject(object); }

std::size_t liveObjectCount() { return detail::liveCount(); }

QImage bitmapImage(HBITMAP handle) {
  auto* bitmap = detail::findBitmap(handle);
  if (!bitmap) return {};
  if (DeviceContext* dc = bitmap->selectedInto.load()) dc->endPainting();
  return bitmap->image.copy();
}

HBITMAP createBitmapFromImage(const QImage& image) {
  if (image.isNull() || !bitmapSizeAcceptable(image.width(), image.height())) return nullptr;
  return registerBitmap(image.convertToFormat(QImage::Format_RGB32), 32);
}

}  // namespace platform::gdi
