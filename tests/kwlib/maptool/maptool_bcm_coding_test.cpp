// The coded cell's geometry codes: count codes, line point differences,
// inline shapes with nibble runs and parts, triangle numbers, part
// references and the scrambled tail of group blocks.

#include <gtest/gtest.h>

#include <vector>

#include "kwlib/cell/bcm_records.h"
#include "kwlib/cell/difference_code.h"
#include "kwlib/maptool/cell/bcm_coding.h"
#include "tests/kwlib/kit/bcm_kit.h"

namespace {

namespace code = kwlib::maptool::bcm;
using CodeBytes = std::vector<std::uint8_t>;
using kwlib::cell::CellPoint;

TEST(BcmCoding, CountCodes) {
  const struct {
    std::uint32_t intermediate;
    CodeBytes bytes;
  } cases[] = {{0, {0x00}}, {127, {0xFE}}, {128, {0x01, 0x01}}, {130, {0x05, 0x01}}, {0x7FFF, {0xFF, 0xFF}}};
  for (const auto& c : cases) {
    CodeBytes out;
    ASSERT_TRUE(code::putCountCode(out, c.intermediate));
    EXPECT_EQ(out, c.bytes) << c.intermediate;
    std::size_t at = 0;
    std::uint32_t count = 0;
    ASSERT_TRUE(kwlib::cell::bcm::readCountCode(out, at, &count));
    EXPECT_EQ(count >> 1, c.intermediate);
    EXPECT_EQ(at, out.size());
  }
  CodeBytes out;
  EXPECT_FALSE(code::putCountCode(out, 0x8000));
  std::size_t at = 0;
  std::uint32_t count = 0;
  const CodeBytes oddWithoutSecond = {0x07};
  EXPECT_FALSE(kwlib::cell::bcm::readCountCode(oddWithoutSecond, at, &count));
}

TEST(BcmCoding, LinePointDifferences) {
  const struct {
    std::int32_t delta;
    CodeBytes bytes;
  } cases[] = {{62, {0x3E}},
               {-62, {0x42}},
               {63, {0x80, 0x3F}},
               {-63, {0xBF, 0xC1}},
               {8190, {0x9F, 0xFE}},
               {-8190, {0xA0, 0x02}},
               {8191, {0xC0, 0xE7, 0x23, 0x00}}};  // beyond 8190: 0xC0 and the value 9191
  for (const auto& c : cases) {
    constexpr std::int32_t kFrom = 1000;
    CodeBytes out;
    code::putLinePoints(out, {kFrom, 0}, std::vector<CellPoint>{{kFrom + c.delta, 0}});
    CodeBytes expected = c.bytes;
    expected.push_back(0x00);  // y unchanged
    EXPECT_EQ(out, expected) << c.delta;
    std::size_t at = 0;
    std::int32_t x = kFrom;
    ASSERT_TRUE(kwlib::cell::takeDifferenceCode(out, at, x, 3, kwlib::cell::AbsoluteForm::kLow24));
    EXPECT_EQ(x, kFrom + c.delta) << c.delta;
  }
  // The absolute form of the line code replaces only the low 24 bits.
  const CodeBytes absolute = {0xC0, 0x10, 0x00, 0x00};
  std::size_t at = 0;
  std::int32_t value = 0x01000005;
  ASSERT_TRUE(kwlib::cell::takeDifferenceCode(absolute, at, value, 3, kwlib::cell::AbsoluteForm::kLow24));
  EXPECT_EQ(value, 0x01000010);
  at = 0;
  value = 0x01000005;
  ASSERT_TRUE(kwlib::cell::takeDifferenceCode(absolute, at, value, 3, kwlib::cell::AbsoluteForm::kWhole));
  EXPECT_EQ(value, 0x10);
}

TEST(BcmCoding, InlineShapes) {
  std::vector<CellPoint> points;
  // Part 1: a small step (3, -2), then 61 more small steps, a large step
  // and a very large one; part 2: two points.
  points.push_back({100, 200});
  points.push_back({103, 198});
  for (int i = 0; i < 61; ++i) points.push_back({points.back().x + 1, points.back().y});
  points.push_back({points.back().x + 100, points.back().y - 1});
  points.push_back({points.back().x + 9000, points.back().y + 5});
  const std::uint32_t firstPart = static_cast<std::uint32_t>(points.size());
  points.push_back({7, 7});
  points.push_back({7, 9});
  for (bool shortCoordinates : {true, false}) {
    std::vector<std::uint32_t> parts = {firstPart, 2};
    CodeBytes out;
    EXPECT_EQ(code::putInlineShape(out, points, parts, shortCoordinates, false), points.size());
    const std::size_t w = shortCoordinates ? 2 : 3;
    ASSERT_GT(out.size(), 2 * w + 3);
    EXPECT_EQ(out[2 * w], 0xFC);       // a run of 60: the step (3, -2) and 59 steps (1, 0)
    EXPECT_EQ(out[2 * w + 1], 0xE3);   // (3, -2)
    EXPECT_EQ(out[2 * w + 2], 0x01);   // (1, 0)
    EXPECT_EQ(out[2 * w + 61], 0xC2);  // the 61st and 62nd small steps start a new run
    std::size_t at = 0;
    std::vector<CellPoint> decoded;
    std::vector<std::uint32_t> counts;
    ASSERT_TRUE(code::readInlineShape(out, at, static_cast<std::uint32_t>(points.size()), 2, shortCoordinates, decoded,
                                      counts));
    EXPECT_EQ(at, out.size());
    ASSERT_EQ(decoded.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(decoded[i].x, points[i].x) << i;
      EXPECT_EQ(decoded[i].y, points[i].y) << i;
    }
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{firstPart, 2}));
    // A second part beyond a capacity of one fails the read; so does every
    // truncation.
    at = 0;
    EXPECT_FALSE(code::readInlineShape(out, at, static_cast<std::uint32_t>(points.size()), 1, shortCoordinates, decoded,
                                       counts));
    for (std::size_t n = 0; n < out.size(); ++n) {
      const CodeBytes cut(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
      at = 0;
      EXPECT_FALSE(code::readInlineShape(cut, at, static_cast<std::uint32_t>(points.size()), 2, shortCoordinates,
                                         decoded, counts))
          << n;
    }
  }
  // Repeated points are dropped when asked.
  const std::vector<CellPoint> repeated = {{1, 1}, {1, 1}, {2, 1}};
  std::vector<std::uint32_t> parts = {3};
  CodeBytes out;
  EXPECT_EQ(code::putInlineShape(out, repeated, parts, true, true), 2u);
  EXPECT_EQ(parts[0], 2u);
  EXPECT_EQ(out, (CodeBytes{1, 0, 1, 0, 0xC1, 0x01}));
}

TEST(BcmCoding, TriangleNumbersAndPartReferences) {
  const std::vector<std::uint16_t> numbers = {5, 6, 4, 70, 69, 0x7FFF, 3};
  CodeBytes out;
  ASSERT_TRUE(code::putTriangleNumbers(out, numbers));
  EXPECT_EQ(out, (CodeBytes{5, 0, 0x03, 0xFD, 0x8C, 0x00, 0xFF, 0xFE, 0xFF, 0x06, 0x00}));
  std::vector<std::uint16_t> decoded;
  ASSERT_TRUE(kwlib::cell::bcm::decodeTriangleNumbers(out, 0, static_cast<std::uint32_t>(numbers.size()), decoded));
  EXPECT_EQ(decoded, numbers);
  EXPECT_FALSE(
      kwlib::cell::bcm::decodeTriangleNumbers(out, 0, static_cast<std::uint32_t>(numbers.size()) + 1, decoded));
  CodeBytes unencodable;
  EXPECT_FALSE(code::putTriangleNumbers(unencodable, std::vector<std::uint16_t>{1, 0x9000}));

  const struct {
    std::uint32_t value, line, flags;
  } references[] = {{0x000020, 1, 0}, {0x000010, 1u << 19, 0}, {0x000025, 1, 5}, {0xFFFFFF, (1u << 20) - 1, 15}};
  for (const auto& r : references) {
    const auto part = kwlib::cell::bcm::decodePartReference(r.value);
    EXPECT_EQ(part.line, r.line) << r.value;
    EXPECT_EQ(part.flags, r.flags) << r.value;
    EXPECT_EQ(kwlib::cell::bcm::encodePartReference(r.line, r.flags), r.value);
  }
}

TEST(BcmCoding, GroupBlockTailIsScrambledFrom63Bytes) {
  const auto key = kwtest::kitBcmKey("cell");
  for (std::uint32_t length : {62u, 63u, 90u}) {
    CodeBytes block(length, 0x55);
    code::scrambleGroupTail(block.data(), length, key.data());
    const std::uint32_t scrambled = length / 3 > 20 ? length / 3 : 0;
    for (std::uint32_t i = 0; i < length; ++i) {
      const bool inTail = i >= length - scrambled;
      EXPECT_EQ(block[i], inTail ? (0x55 ^ key[(i - (length - scrambled)) % 31]) : 0x55) << length << " " << i;
    }
    code::scrambleGroupTail(block.data(), length, key.data());
    EXPECT_EQ(block, CodeBytes(length, 0x55));
  }
}

}  // namespace
