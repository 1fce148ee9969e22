#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/bytes/byte_io.h"
#include "platform/gdi/detail/device_context_impl.h"
#include "platform/gdi/detail/font_engine.h"
#include "platform/gdi/detail/object_table.h"
#include "platform/gdi/text.h"

namespace platform::gdi {

namespace {

constexpr std::uint32_t kTrueTypePolygon = 24;
constexpr std::uint16_t kPrimitiveLine = 1;
constexpr std::uint16_t kPrimitiveQuadratic = 2;

std::u16string charactersOfCode(UINT code) {
  if (code >= 0x10000) {
    const UINT v = code - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
  }
  return std::u16string(1, static_cast<char16_t>(code));
}

// The transform from the raster engine's glyph frame (y down) into the
// platform's (y up), turned by the font's escapement and then by the matrix.
QTransform glyphTransform(double escapementDegrees, const MAT2& m) {
  const QTransform flip(1, 0, 0, -1, 0, 0);
  QTransform turn;
  turn.rotate(escapementDegrees);  // counter-clockwise in a y-up frame
  // Qt maps (x, y) to (m11·x + m21·y, m12·x + m22·y): the same convention.
  const QTransform matrix(valueOf(m.eM11), valueOf(m.eM12), valueOf(m.eM21), valueOf(m.eM22), 0, 0);
  return flip * turn * matrix;
}

std::int32_t fixedRaw(double value) { return static_cast<std::int32_t>(std::lround(value * 65536.0)); }

void putFixedPoint(platform::bytes::ByteWriter& out, QPointF p) {
  out.i32le(fixedRaw(p.x()));
  out.i32le(fixedRaw(p.y()));
}

// Contours as TrueType polygons. Qt keeps quadratic pieces as cubics raised
// from them; the control point comes back as P0 + 3/2 (C1 − P0).
std::vector<std::byte> nativeOutline(const QPainterPath& path) {
  platform::bytes::ByteWriter out;
  std::size_t headerAt = 0;
  bool open = false;
  auto closeContour = [&] {
    if (!open) return;
    const auto size = static_cast<std::uint32_t>(out.data().size() - headerAt);
    std::vector<std::byte> bytes = out.take();
    for (int i = 0; i < 4; ++i) bytes[headerAt + static_cast<std::size_t>(i)] = static_cast<std::byte>(size >> (8 * i));
    out.bytes(bytes.data(), bytes.size());
    open = false;
  };
  QPointF current;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement) {
      closeContour();
      headerAt = out.data().size();
      out.u32le(0);  // patched when the contour ends
      out.u32le(kTrueTypePolygon);
      putFixedPoint(out, QPointF(e.x, e.y));
      open = true;
      current = QPointF(e.x, e.y);
    } else if (e.type == QPainterPath::LineToElement) {
      // A run of straight pieces is one curve.
      std::vector<QPointF> points{QPointF(e.x, e.y)};
      while (i + 1 < path.elementCount() && path.elementAt(i + 1).type == QPainterPath::LineToElement) {
        ++i;
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
      }
      out.u16le(kPrimitiveLine);
      out.u16le(static_cast<std::uint16_t>(points.size()));
      for (const QPointF& p : points) putFixedPoint(out, p);
      current = points.back();
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
      const QPointF c1(e.x, e.y);
      const QPointF end(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
      const QPointF control = current + 1.5 * (c1 - current);
      out.u16le(kPrimitiveQuadratic);
      out.u16le(2);
      putFixedPoint(out, control);
      putFixedPoint(out, end);
      current = end;
      i += 2;
    }
  }
  closeContour();
  return out.take();
}

// The black box as one bit per pixel, most significant bit first, rows padded to 32 bits.
std::vector<std::byte> glyphBitmap(const QPainterPath& path, const GLYPHMETRICS& metrics) {
  const int width = static_cast<int>(metrics.gmBlackBoxX);
  const int height = static_cast<int>(metrics.gmBlackBoxY);
  QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Device rows grow downwards: the black box's top-left (origin x, origin y) is row 0.
    painter.setTransform(QTransform(1, 0, 0, -1, -metrics.gmptGlyphOrigin.x, metrics.gmptGlyphOrigin.y));
    painter.fillPath(path, Qt::black);
  }
  const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  std::vector<std::byte> bits(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      if (qAlpha(row[x]) >= 128) {
        bits[stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) / 8] |=
            static_cast<std::byte>(0x80 >> (x % 8));
      }
    }
  }
  return bits;
}

// The ink of a glyph under a transform, from the font's memory when it was
// last asked under the same one; the transformed outline goes to path when
// asked for (and is then always made).
const detail::ResolvedFont::GlyphInk& glyphInkOf(const detail::ResolvedFont& font, quint32 glyph,
                                                 const QTransform& transform, QPainterPath* path) {
  auto known = font.glyphInks.find(glyph);
  if (!path && known != font.glyphInks.end() && known->second.transform == transform) return known->second;
  const QPainterPath outline = transform.map(font.raw.pathForGlyph(glyph));
  if (path) *path = outline;
  detail::ResolvedFont::GlyphInk& ink = font.glyphInks[glyph];
  ink = detail::ResolvedFont::GlyphInk{transform, outline.boundingRect(), outline.isEmpty()};
  return ink;
}

}  // namespace

std::uint32_t GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, std::uint32_t bufferSize,
                               void* buffer, const MAT2* matrix) {
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  if (!font || !font->raw.isValid() || !metrics) return GDI_ERROR;
  if (format != GGO_METRICS && format != GGO_BITMAP && format != GGO_NATIVE) return GDI_ERROR;
  const detail::GlyphLine line = detail::layoutLine(*font, charactersOfCode(character));
  if (line.glyphs.size() != 1 || line.glyphs[0] == 0) return GDI_ERROR;
  const QTransform transform = glyphTransform(detail::selectedEscapementDegrees(dc), matrix ? *matrix : kIdentityMatrix);
  QPainterPath path;
  const detail::ResolvedFont::GlyphInk& ink = glyphInkOf(*font, line.glyphs[0], transform, format == GGO_METRICS ? nullptr : &path);
  // The black box in device units, y up; a glyph without ink gets a box of one unit.
  const QRectF& box = ink.box;
  const double left = std::floor(box.left());
  const double top = std::ceil(box.bottom());
  metrics->gmBlackBoxX = static_cast<std::uint32_t>(std::max(1.0, std::ceil(box.right()) - left));
  metrics->gmBlackBoxY = static_cast<std::uint32_t>(std::max(1.0, top - std::floor(box.top())));
  metrics->gmptGlyphOrigin = {static_cast<std::int32_t>(ink.empty ? 0 : left),
                              static_cast<std::int32_t>(ink.empty ? 0 : top)};
  QTransform advanceTransform = transform;
  advanceTransform = QTransform(1, 0, 0, -1, 0, 0) * advanceTransform;  // the advance runs along +x, not flipped
  const QPointF advance = advanceTransform.map(QPointF(line.width, 0));
  metrics->gmCellIncX = static_cast<std::int16_t>(std::lround(advance.x()));
  metrics->gmCellIncY = static_cast<std::int16_t>(std::lround(advance.y()));
  if (format == GGO_METRICS) return 0;
  const std::vector<std::byte> data = format == GGO_NATIVE ? nativeOutline(path) : glyphBitmap(path, *metrics);
  const auto size = static_cast<std::uint32_t>(data.size());
  if (buffer && bufferSize > 0) {
    if (bufferSize < size) return GDI_ERROR;
    std::memcpy(buffer, data.data(), data.size());
  }
  return size;
}

std::uint32_t GetFontData(HDC dc, std::uint32_t table, std::uint32_t offset, void* buffer, std::uint32_t size) {
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  if (!font || !font->raw.isValid() || table == 0) return GDI_ERROR;
  const char tag[4] = {static_cast<char>(table), static_cast<char>(table >> 8), static_cast<char>(table >> 16),
                       static_cast<char>(table >> 24)};
  const QByteArray data = font->raw.fontTable(tag);
  if (data.isEmpty() || offset > static_cast<std::uint32_t>(data.size())) return GDI_ERROR;
  const auto available = static_cast<std::uint32_t>(data.size()) - offset;
  if (!buffer) return available;
  const std::uint32_t copied = std::min(available, size);
  std::memcpy(buffer, data.constData() + offset, copied);
  return copied;
}

}  // namespace platform::gdi
