#include "kwlib/geometry/delta_coder.h"

#include "platform/bytes/byte_io.h"

namespace {

constexpr std::int64_t kDeltaOneByteLimit = 62;
constexpr std::int64_t kDeltaTwoByteLimit = 8190;
constexpr std::uint8_t kDeltaTwoByteMark = 0x80;
constexpr std::uint8_t kDeltaWholeMark = 0xC0;

// Walks the points as the coder codes them: the first whole, then every
// point that differs from the last coded one as two differences.
template <class First, class Difference>
std::uint16_t walkCodedPoints(const DeltaCoder* coder, const IntPoint* points, std::uint32_t n, First first,
                              Difference difference) {
  const std::uint32_t count = n & 0xFFFF;
  if (count == 0) return 0;
  const int shift = coder->shift > 31 ? 31 : coder->shift;
  auto shifted = [&](std::int32_t value) { return std::int64_t(value >> shift); };
  std::int64_t lastX = shifted(points[0].x), lastY = shifted(points[0].y);
  first(lastX, lastY);
  std::uint16_t coded = 1;
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::int64_t x = shifted(points[i].x), y = shifted(points[i].y);
    if (x == lastX && y == lastY) continue;
    difference(x - lastX, x);
    difference(y - lastY, y);
    lastX = x;
    lastY = y;
    ++coded;
  }
  return coded;
}

std::uint32_t codedDifferenceBytes(std::int64_t d, std::uint32_t width) {
  const std::int64_t magnitude = d < 0 ? -d : d;
  return magnitude <= kDeltaOneByteLimit ? 1 : magnitude <= kDeltaTwoByteLimit ? 2 : 1 + width;
}

void putWhole(platform::bytes::BytePutter& out, std::int64_t value, std::uint32_t width) {
  if (width == 3) out.u24le(static_cast<std::uint32_t>(value) & 0xFFFFFF);
  else out.u32le(static_cast<std::uint32_t>(value));
}

}  // namespace

void DeltaCoder_Init(DeltaCoder* coder, std::uint16_t shift) {
  *coder = DeltaCoder{};
  coder->shift = shift;
  coder->width = shift < 8 ? 4 : 3;
}

std::uint32_t DeltaCoder_Size(const DeltaCoder* coder, const IntPoint* points, std::uint32_t n) {
  std::uint32_t bytes = 0;
  walkCodedPoints(
      coder, points, n, [&](std::int64_t, std::int64_t) { bytes = kDeltaCoderHeaderBytes + 2 * coder->width; },
      [&](std::int64_t d, std::int64_t) { bytes += codedDifferenceBytes(d, coder->width); });
  return bytes;
}

void DeltaCoder_Pack(DeltaCoder* coder, const IntPoint* points, std::uint32_t n, std::uint8_t* output) {
  if ((n & 0xFFFF) == 0) return;
  platform::bytes::BytePutter out(output + kDeltaCoderHeaderBytes);
  const std::uint32_t width = coder->width;
  const std::uint16_t coded = walkCodedPoints(
      coder, points, n,
      [&](std::int64_t x, std::int64_t y) {
        putWhole(out, x, width);
        putWhole(out, y, width);
      },
      [&](std::int64_t d, std::int64_t whole) {
        const std::int64_t magnitude = d < 0 ? -d : d;
        if (magnitude <= kDeltaOneByteLimit) {
          out.u8(static_cast<std::uint8_t>(d & 0x7F));
        } else if (magnitude <= kDeltaTwoByteLimit) {
          out.u8(static_cast<std::uint8_t>(kDeltaTwoByteMark | ((d >> 8) & 0x3F)));
          out.u8(static_cast<std::uint8_t>(d & 0xFF));
        } else {
          out.u8(kDeltaWholeMark);
          putWhole(out, whole, width);
        }
      });
  coder->length = static_cast<std::uint32_t>(kDeltaCoderHeaderBytes + out.written());
  coder->points = coded;
  platform::bytes::BytePutter header(output);
  header.u32le(coder->length);
  header.u32le(width);
  header.u16le(coded);
  header.u16le(coder->shift);
}
