/*
 * Checks the polyline coder against fixed bytes and by round trip. The pack helper asks
 * DeltaCoder_Size for the byte count, allocates exactly that and only then calls DeltaCoder_Pack;
 * unpack reads the result without using the coder. The coding is a 12-byte header, the first point
 * in full, then an x and a y difference for each later point.
 */
#include "kwlib/geometry/delta_coder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes/byte_io.h"

namespace {

std::vector<std::uint8_t> pack(DeltaCoder* coder, const std::vector<IntPoint>& points) {
  std::vector<std::uint8_t> out(DeltaCoder_Size(coder, points.data(), static_cast<std::uint32_t>(points.size())));
  DeltaCoder_Pack(coder, points.data(), static_cast<std::uint32_t>(points.size()), out.data());
  return out;
}

// An independent reading of the coding, for the round trip.
std::vector<IntPoint> unpack(const std::vector<std::uint8_t>& bytes) {
  platform::bytes::ByteReader in{std::span<const std::uint8_t>(bytes)};
  const std::uint32_t length = in.u32le(), width = in.u32le();
  const std::uint16_t count = in.u16le(), shift = in.u16le();
  EXPECT_EQ(length, bytes.size());
  auto whole = [&] {
    const std::uint32_t raw = width == 3 ? in.u24le() : in.u32le();
    // Moves bit 23 up to the sign bit and back down, so a 24-bit value comes out signed: 0xFFFC18
    // gives -1000.
    return width == 3 ? static_cast<std::int32_t>(raw << 8) >> 8 : static_cast<std::int32_t>(raw);
  };
  // A clear top bit means a 7-bit signed difference: 0x42 doubles to 0x84, reads as -124 and
  // halves to -62. The byte 0xC0 replaces the coordinate instead of adding to it. Otherwise the
  // low six bits are the signed high part, so 0x80 0xC8 adds 0 * 256 + 200.
  auto next = [&](std::int32_t last) {
    const std::uint8_t first = in.u8();
    if ((first & 0x80) == 0) return last + (static_cast<std::int8_t>(first << 1) >> 1);
    if (first == 0xC0) return whole();
    const std::int32_t high = static_cast<std::int8_t>((first & 0x3F) << 2) >> 2;
    return last + high * 256 + in.u8();
  };
  std::vector<IntPoint> points;
  if (count == 0) return points;
  // Braces evaluate left to right, so x is read before y.
  IntPoint p{whole(), whole()};
  points.push_back(p);
  while (points.size() < count) {
    p.x = next(p.x);
    p.y = next(p.y);
    points.push_back(p);
  }
  EXPECT_TRUE(in.ok());
  for (IntPoint& q : points) {
    q.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(q.x) << shift);
    q.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(q.y) << shift);
  }
  return points;
}

TEST(DeltaCoder, TheReferencePolylineCodesInThirtyFourBytes) {
  DeltaCoder coder;
  DeltaCoder_Init(&coder, 0);
  const std::vector<IntPoint> points{{0, 0}, {62, -62}, {63, 0}, {9000, 0}, {9100, 200}};
  // The step from 63 to 9000 is 8937, beyond the two-byte limit of 8191, so 9000 is written whole
  // as 0xC0 and four bytes.
  const std::vector<std::uint8_t> expected{34,   0,    0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0,    0,    0, 0x3E, 0x42, 0x01, 0x3E, 0xC0, 0x28, 0x23, 0x00, 0x00,
                                           0x00, 0x80, 0x64, 0x80, 0xC8};
  EXPECT_EQ(DeltaCoder_Size(&coder, points.data(), 5), 34u);
  EXPECT_EQ(pack(&coder, points), expected);
  EXPECT_EQ(coder.length, 34u);
  EXPECT_EQ(coder.points, 5);
}

TEST(DeltaCoder, RepeatedPointsAreNeitherCodedNorCounted) {
  DeltaCoder coder;
  DeltaCoder_Init(&coder, 2);
  // With shift 2, (4, 4) and (5, 7) are the same coded point.
  const std::vector<IntPoint> points{{4, 4}, {4, 4}, {5, 7}, {40, 4}};
  const std::vector<std::uint8_t> bytes = pack(&coder, points);
  EXPECT_EQ(coder.points, 2);
  // Header, one whole point of two 4-byte coordinates, and the one-byte differences 9 and 0 from
  // (1, 1) to (10, 1).
  EXPECT_EQ(bytes.size(), 12u + 8 + 2);
  EXPECT_EQ(bytes[8], 2);
  EXPECT_EQ(bytes[10], 2);
  DeltaCoder_Init(&coder, 0);
  EXPECT_EQ(DeltaCoder_Size(&coder, points.data(), 0), 0u);
  EXPECT_EQ(DeltaCoder_Size(&coder, points.data(), 0x10000), 0u) << "only the low 16 bits of n count";
}

TEST(DeltaCoder, PolylinesRoundTripInEveryCodeWidth) {
  struct Case {
    const char* name;
    std::uint16_t shift;
    std::vector<IntPoint> points;
  } cases[] = {
      {"one-byte limits", 0, {{0, 0}, {62, -62}, {0, 0}, {-62, 62}}},
      {"two-byte limits", 0, {{100, 100}, {163, 37}, {8290, -8090}, {100, 100}}},
      {"whole coordinates", 0, {{0, 0}, {8191, -8191}, {INT32_MAX, INT32_MIN}, {-5, 5}}},
      {"three-byte width", 8, {{-256 * 1000, 256 * 50}, {256 * 9000, -256 * 9000}, {256, 512}}},
  };
  // In the last case each coordinate is a multiple of 256, so dropping 8 bits loses nothing and
  // the comparison can be exact.
  for (const Case& c : cases) {
    DeltaCoder coder;
    DeltaCoder_Init(&coder, c.shift);
    EXPECT_EQ(coder.width, c.shift < 8 ? 4u : 3u);
    const std::vector<IntPoint> decoded = unpack(pack(&coder, c.points));
    ASSERT_EQ(decoded.size(), c.points.size()) << c.name;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(decoded[i].x, c.points[i].x) << c.name << " point " << i;
      EXPECT_EQ(decoded[i].y, c.points[i].y) << c.name << " point " << i;
    }
  }
}

}  // namespace
