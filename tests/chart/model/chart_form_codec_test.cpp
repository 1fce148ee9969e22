// Variable-length counts, point streams and depth records against bytes
// worked out by hand from the stored form's rules.

#include "chart/model/detail/chart_form_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace detail = chart::model::detail;
using Bytes = std::vector<std::uint8_t>;

Bytes varCount(std::uint32_t v) {
  Bytes out(4);
  out.resize(detail::putVarCount(out.data(), v));
  return out;
}

Bytes stream(_xy_ start, const std::vector<_xy_>& points) {
  Bytes out(detail::pointStreamMaxBytes(points.size()));
  out.resize(detail::encodePointStream(out.data(), start, static_cast<std::int32_t>(points.size()),
                                       [&](std::int32_t i) { return points[static_cast<std::size_t>(i)]; }));
  return out;
}

// Decodes count points; false when the stream is refused.
bool decode(const Bytes& bytes, _xy_ start, std::int32_t count, std::vector<_xy_>& points) {
  detail::ByteReader in({bytes.data(), bytes.size()});
  points.assign(static_cast<std::size_t>(count), _xy_{});
  return detail::decodePointStream(in, start, count, [&](std::int32_t i, _xy_ p) { points[static_cast<std::size_t>(i)] = p; });
}

TEST(ChartFormCodec, VariableLengthCounts) {
  const struct {
    std::uint32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {63, {0xFC}},                              // w = 252 fits one byte
      {64, {0x01, 0x01}},                        // w = 256 | 1
      {16383, {0xFD, 0xFF}},                     // w = 0xFFFC | 1
      {16384, {0x02, 0x00, 0x01}},               // w = 0x10000 | 2
      {(1u << 22), {0x03, 0x00, 0x00, 0x01}},    // w = 0x1000000 | 3
      {(1u << 30) - 1, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(varCount(c.value), c.bytes);
    detail::ByteReader in({c.bytes.data(), c.bytes.size()});
    EXPECT_EQ(detail::readVarCount(in), c.value);
    EXPECT_TRUE(in.ok());
    // One byte short is refused.
    detail::ByteReader shortIn({c.bytes.data(), c.bytes.size() - 1});
    detail::readVarCount(shortIn);
    EXPECT_FALSE(shortIn.ok());
  }
}

TEST(ChartFormCodec, PointStreamGroups) {
  const _xy_ origin{0, 0};
  // Steps of 100 in x: one mode-1 group of two points.
  EXPECT_EQ(stream(origin, {{100, 0}, {200, 0}}), (Bytes{0x05, 100, 0, 100, 0}));
  // A step of 127 needs 16 bits; 126 still fits a byte; the mode change starts a group.
  EXPECT_EQ(stream(origin, {{126, -126}, {253, -126}}), (Bytes{0x01, 126, 0x82, 0x02, 127, 0, 0, 0}));
  // A step beyond 32766 is stored absolute.
  EXPECT_EQ(stream({5, 5}, {{40000, -7}}), (Bytes{0x00, 0x40, 0x9C, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF}));
  // 65 close points: a group of 64 and a group of 1.
  std::vector<_xy_> close;
  for (int i = 1; i <= 65; ++i) close.push_back({i, 0});
  const Bytes many = stream(origin, close);
  ASSERT_EQ(many.size(), 1u + 128u + 1u + 2u);
  EXPECT_EQ(many[0], (63 << 2) | 1);
  EXPECT_EQ(many[129], 0x01);
  std::vector<_xy_> back;
  ASSERT_TRUE(decode(many, origin, 65, back));
  EXPECT_EQ(back, close);
  // Differences wrap at 32 bits, on both sides.
  const std::vector<_xy_> edges{{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}};
  const Bytes wrapped = stream({INT32_MIN + 5, INT32_MAX}, edges);
  ASSERT_TRUE(decode(wrapped, {INT32_MIN + 5, INT32_MAX}, 2, back));
  EXPECT_EQ(back, edges);
}

TEST(ChartFormCodec, DamagedPointStreamsAreRefused) {
  std::vector<_xy_> points;
  const struct {
    const char* name;
    Bytes bytes;
    std::int32_t count;
  } cases[] = {
      {"mode 3", {0x03, 0, 0}, 1},
      {"group longer than the points due", {0x05, 1, 1, 1, 1}, 1},
      {"group runs past the end", {0x05, 1, 1, 1}, 2},
      {"absolute point cut short", {0x00, 1, 2, 3, 4, 5, 6, 7}, 1},
      {"no header", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode(c.bytes, {0, 0}, c.count, points));
  }
}

TEST(ChartFormCodec, DepthRecords) {
  const struct {
    std::int32_t z;
    Bytes bytes;
  } cases[] = {
      {12345, {45 << 1, 123}},
      {0, {0x00, 0x00}},
      {-50, {(50 << 1) | 1, 0xFF, 0x7F}},    // -99..-1: the mark 32767
      {-250, {(50 << 1) | 1, 0xFE, 0xFF}},   // hundreds -2
      {25599, {99 << 1, 255}},
      {25600, {0x01, 0x00, 0x01}},           // hundreds 256 need 16 bits
      {-3276800, {0x01, 0x00, 0x80}},
      {3276699, {(99 << 1) | 1, 0xFE, 0x7F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z);
    ASSERT_TRUE(detail::depthStorable(c.z));
    Bytes out(3);
    out.resize(detail::putDepth(out.data(), c.z));
    EXPECT_EQ(out, c.bytes);
    detail::ByteReader in({out.data(), out.size()});
    EXPECT_EQ(detail::readDepth(in), c.z);
  }
  // Hundreds of 32767 would read back as a value between -99 and 0.
  EXPECT_FALSE(detail::depthStorable(32767 * 100));
  EXPECT_FALSE(detail::depthStorable(-3276900));
  EXPECT_FALSE(detail::depthStorable(INT32_MIN));
}

}  // namespace
