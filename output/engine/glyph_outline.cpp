/*
 * Reads the native outline buffers of GetGlyphOutlineW and draws them, and builds the matrix such
 * a call takes. GetNativeGlyph fetches the bytes, GlyphContours walks the polygons in them and
 * readPolygonCurves turns their curves into points, which StrokeGlyphOutline and FillGlyphOutline
 * place at the pen with y flipped. Coordinates stay in 16.16 while curves are split and are
 * rounded when points are stored. No state is kept between calls.
 */
#include "output/engine/glyph_outline.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/gdi/device_context.h"
#include "platform/gdi/text.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr std::uint32_t kPolygonType = 24;
constexpr std::uint16_t kCurveLines = 1;
constexpr std::uint16_t kCurveQuadratic = 2;
// A polygon header is a 4-byte size, a 4-byte type and an 8-byte start point; a curve header is a
// 2-byte type and a 2-byte point count.
constexpr std::size_t kPolygonHeaderBytes = 16;
constexpr std::size_t kCurveHeaderBytes = 4;
constexpr std::size_t kPointBytes = 8;
constexpr std::size_t kMaxFilledContours = 256;

// Put together byte by byte, little-endian, so the buffer position needs no alignment.
std::uint32_t readU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct FixedPoint {
  std::int32_t x, y;
};

FixedPoint readFixedPoint(const std::uint8_t* p) {
  return FixedPoint{static_cast<std::int32_t>(readU32(p)), static_cast<std::int32_t>(readU32(p + 4))};
}

gdi::POINT rounded(const FixedPoint& p) { return gdi::POINT{FixedRound(p.x), FixedRound(p.y)}; }

std::int32_t fixedOfDouble(double value) { return static_cast<std::int32_t>(value * 65536.0); }

// The whole part is signed and the fraction is not: -0.5 is raw -32768, which splits into value -1
// and fraction 0x8000, that is -1 + 0.5.
gdi::FIXED asFixed(std::int32_t raw) {
  return gdi::FIXED{static_cast<std::uint16_t>(raw & 0xFFFF), static_cast<std::int16_t>(raw >> 16)};
}

// Appends a straight segment from the contour's last point to p.
void appendStraight(GlyphContour& contour, gdi::POINT p) {
  // Copied before the vector grows, since push_back may move its storage. Both controls are end
  // points of the segment, so the cubic stays on the straight line; p comes by value, so
  // contour.front() can be passed.
  const gdi::POINT from = contour.back();
  contour.push_back(p);
  contour.push_back(from);
  contour.push_back(p);
}

// The curves of one polygon from cursor up to end; false on damage. As
// cubic segments, or (asCubics false) every point of every curve as it is.
bool readPolygonCurves(const std::uint8_t* cursor, const std::uint8_t* end, FixedPoint current,
                       GlyphContour& contour, bool asCubics) {
  // current holds the unrounded end of the last segment and carries over from curve to curve.
  // Header and points are checked against the bytes left before they are read; points stored
  // before a damaged curve remain in the contour.
  while (cursor < end) {
    if (static_cast<std::size_t>(end - cursor) < kCurveHeaderBytes) return false;
    const std::uint16_t type = readU16(cursor);
    const std::uint16_t count = readU16(cursor + 2);
    cursor += kCurveHeaderBytes;
    if (static_cast<std::size_t>(end - cursor) < count * kPointBytes) return false;
    if (!asCubics) {
      for (std::uint16_t i = 0; i < count; ++i) contour.push_back(rounded(readFixedPoint(cursor + i * kPointBytes)));
    } else if (type == kCurveLines) {
      for (std::uint16_t i = 0; i < count; ++i) {
        current = readFixedPoint(cursor + i * kPointBytes);
        appendStraight(contour, rounded(current));
      }
    } else if (type == kCurveQuadratic) {
      // Control points Q1..Qn: segments end at the midpoints of consecutive
      // controls, the last one at Qn.
      for (std::uint16_t i = 0; i + 1 < count; ++i) {
        const FixedPoint q = readFixedPoint(cursor + i * kPointBytes);
        const FixedPoint following = readFixedPoint(cursor + (i + 1) * kPointBytes);
        const FixedPoint next = i + 2 < count
                                    ? FixedPoint{static_cast<std::int32_t>((std::int64_t{q.x} + following.x) / 2),
                                                 static_cast<std::int32_t>((std::int64_t{q.y} + following.y) / 2)}
                                    : following;
        gdi::POINT cubic[3];
        QuadToCubic(rounded(current), rounded(q), rounded(next), cubic);
        contour.insert(contour.end(), cubic, cubic + 3);
        current = next;
      }
      // A lone point gives the loop above no pair to work on, so it is joined by a straight
      // segment.
      if (count == 1) {
        current = readFixedPoint(cursor);
        appendStraight(contour, rounded(current));
      }
    }
    cursor += count * kPointBytes;
  }
  return true;
}

}  // namespace

double SlantShear(double degrees) {
  if (degrees == 0) return 0;
  const double a = std::fabs(degrees);
  // At 45 degrees the root is sqrt(4.84 - 4.8) = 0.2, the quotient 37.5 and the cubic term 7.5, so
  // b = 45 and the shear is sin(90 degrees) = 1. Beyond 45.375 degrees the radicand turns
  // negative, and fabs keeps the root real.
  const double b = (2.2 - std::sqrt(std::fabs(4.84 - 0.10666666668 * a))) / 0.05333333334 + 0.0000823045 * a * a * a;
  const double shear = std::sin(2 * b * std::numbers::pi / 180);
  return degrees < 0 ? -shear : shear;
}

gdi::MAT2 BuildGlyphMatrix(double orientation, bool mirror, double shear) {
  // Row matrices: a point (x, y) as a row times the matrix.
  struct M {
    double a, b, c, d;  // rows (a, b) and (c, d)
  };
  const auto times = [](const M& p, const M& q) {
    return M{p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d};
  };
  const auto rotation = [](double t) { return M{std::cos(t), -std::sin(t), std::sin(t), std::cos(t)}; };
  const M slant{1, 0, shear, 1};
  const M flip{-1, 0, 0, 1};
  // Products apply from left to right. With shear 0.5 the point (4, 10) is flipped to (-4, 10) and
  // then slanted to (1, 10).
  M m = mirror ? times(flip, slant) : slant;
  // Undoes the orientation, mirrors and slants on the level baseline, then turns back; otherwise
  // turned text would slant along the device axes.
  if (orientation != 0) m = times(times(rotation(orientation), m), rotation(-orientation));
  return gdi::MAT2{asFixed(fixedOfDouble(m.a)), asFixed(fixedOfDouble(m.b)), asFixed(fixedOfDouble(m.c)),
                   asFixed(fixedOfDouble(m.d))};
}

std::int32_t FixedRound(std::int32_t fixed) {
  // floor(v + 0.5) rounds halves upwards for both signs: 1.5 gives 2 and -1.5 gives -1.
  return static_cast<std::int32_t>(std::floor(fixed / 65536.0 + 0.5));
}

void QuadToCubic(gdi::POINT p0, gdi::POINT q, gdi::POINT p2, gdi::POINT* out) {
  // The controls lie two thirds of the way from each end to q: (0, 0), (3, 6), (6, 0) gives (2,
  // 4), (4, 4), (6, 0). out needs room for three points.
  out[0] = gdi::POINT{p0.x + (2 * (q.x - p0.x)) / 3, p0.y + (2 * (q.y - p0.y)) / 3};
  out[1] = gdi::POINT{q.x + (p2.x - q.x) / 3, q.y + (p2.y - q.y) / 3};
  out[2] = p2;
}

std::vector<GlyphContour> GlyphContoursAsCubics(const std::uint8_t* buffer, std::uint32_t size) {
  return GlyphContours(buffer, size, true);
}

std::vector<GlyphContour> GlyphContours(const std::uint8_t* buffer, std::uint32_t size, bool asCubics) {
  std::vector<GlyphContour> contours;
  const std::uint8_t* cursor = buffer;
  const std::uint8_t* end = buffer + size;
  while (buffer && static_cast<std::size_t>(end - cursor) >= kPolygonHeaderBytes) {
    const std::uint32_t bytes = readU32(cursor);
    // The size includes the header, so a value below 16 is damage; refusing it also ensures that
    // the cursor moves on.
    if (readU32(cursor + 4) != kPolygonType || bytes < kPolygonHeaderBytes ||
        bytes > static_cast<std::size_t>(end - cursor))
      break;
    const FixedPoint start = readFixedPoint(cursor + 8);
    GlyphContour contour{rounded(start)};
    const bool whole = readPolygonCurves(cursor + kPolygonHeaderBytes, cursor + bytes, start, contour, asCubics);
    if (contour.back().x != contour.front().x || contour.back().y != contour.front().y) {
      if (asCubics) {
        // Closing with three points keeps the count at 3n + 1, the form PolyBezier requires.
        appendStraight(contour, contour.front());
      } else {
        contour.push_back(contour.front());
      }
    }
    // A damaged contour is still kept, closed, with the points read so far; the walk then ends, as
    // what follows cannot be relied on.
    contours.push_back(std::move(contour));
    if (!whole) break;
    cursor += bytes;
  }
  return contours;
}

void StrokeGlyphOutline(const std::uint8_t* buffer, std::uint32_t size, gdi::HDC dc, int x, int y) {
  for (const GlyphContour& contour : GlyphContoursAsCubics(buffer, size)) {
    std::vector<gdi::POINT> device;
    for (const gdi::POINT& p : contour) device.push_back(gdi::POINT{x + p.x, y - p.y});
    gdi::PolyBezier(dc, device.data(), static_cast<int>(device.size()));
  }
}

void FillGlyphOutline(const std::uint8_t* buffer, std::uint32_t size, gdi::HDC dc, int x, int y) {
  std::vector<GlyphContour> contours = GlyphContoursAsCubics(buffer, size);
  if (contours.size() > kMaxFilledContours) contours.resize(kMaxFilledContours);
  std::vector<gdi::POINT> points;
  std::vector<int> counts;
  for (const GlyphContour& contour : contours) {
    for (const gdi::POINT& p : contour) points.push_back(gdi::POINT{x + p.x, y - p.y});
    counts.push_back(static_cast<int>(contour.size()));
  }
  if (counts.size() == 1) {
    gdi::Polygon(dc, points.data(), counts[0]);
  } else if (counts.size() > 1) {
    // One call for the whole set lets the fill mode see the contours together; filled one by one,
    // the holes would be painted over.
    gdi::PolyPolygon(dc, points.data(), counts.data(), static_cast<int>(counts.size()));
  }
}

bool GetNativeGlyph(gdi::HDC dc, char16_t character, const gdi::MAT2& matrix, gdi::GLYPHMETRICS* metrics,
                    std::vector<std::uint8_t>* outline) {
  // The first call, without a buffer, asks for the size, and the second fills the buffer under the
  // same matrix. The error value must be caught before it is used as a size.
  const std::uint32_t size = gdi::GetGlyphOutlineW(dc, character, gdi::GGO_NATIVE, metrics, 0, nullptr, &matrix);
  if (size == gdi::GDI_ERROR) return false;
  outline->assign(size, 0);
  // A character without an outline is a success: its metrics are set, so the caller can advance
  // the pen.
  if (size == 0) return true;
  return gdi::GetGlyphOutlineW(dc, character, gdi::GGO_NATIVE, metrics, size, outline->data(), &matrix) !=
         gdi::GDI_ERROR;
}

}  // namespace output
