// The table-free building steps of coded cells against the cases of their
// layout: counts, part records, stored boxes, value types, road classes,
// scale ranges, bands and grid rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kwlib/maptool/cell/bcm_build_steps.h"
#include "kwlib/maptool/cell/bcm_coding.h"

namespace {

namespace bcm = kwlib::maptool::bcm;

TEST(BcmBuildSteps, CountsTakeOneOrTwoBytesAndAreRewrittenInTheirWidth) {
  std::vector<std::uint8_t> out;
  // A count is doubled, and the low bit tells the width: 100 gives 200, or C8, in one byte. 200
  // gives 401, or 0x191, stored low byte first with its low bit set for two bytes.
  ASSERT_TRUE(bcm::putCountCode(out, 100));
  ASSERT_TRUE(bcm::putCountCode(out, 200));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xC8, 0x91, 0x01}));
  EXPECT_TRUE(bcm::rewriteCount(out.data(), 1, 3));
  EXPECT_EQ(out[0], 6);
  // A rewrite keeps the width, since a change would move the bytes after it. 128 doubled is 256,
  // too much for one byte; 130 in two bytes is 261, or 0x105.
  EXPECT_FALSE(bcm::rewriteCount(out.data(), 1, 128));  // needs two bytes
  EXPECT_TRUE(bcm::rewriteCount(out.data() + 1, 2, 130));
  EXPECT_EQ(out[1], 0x05);
  EXPECT_EQ(out[2], 0x01);
  EXPECT_FALSE(bcm::rewriteCount(out.data() + 1, 2, 0x8000));
}

TEST(BcmBuildSteps, PartRecords) {
  std::uint32_t record = 0;
  ASSERT_TRUE(bcm::partRecord(5, true, false, &record));
  EXPECT_EQ(record, 0x0000AAu);  // line 5 backwards, the second run of its part
  ASSERT_TRUE(bcm::partRecord(5, false, true, &record));
  EXPECT_EQ(record, 0xA1u);
  // Shifted by 5, the index's top bit lands on bit 24, outside the three-byte record, so bit 4
  // carries it instead. That makes 0xFFFFF the largest index, and one more is refused.
  ASSERT_TRUE(bcm::partRecord(1u << 19, false, true, &record));
  EXPECT_EQ(record, ((1u << 24) | 0x11u) & 0xFFFFFFu);  // bit 4 for wide line indexes
  ASSERT_TRUE(bcm::partRecord(0xFFFFF, false, false, &record));
  EXPECT_FALSE(bcm::partRecord(0x100000, false, false, &record));
}

TEST(BcmBuildSteps, StoredBoxesTakeThreeOrFourRecords) {
  struct Case {
    std::uint32_t x1, y1;
    std::size_t bytes;
    std::uint8_t flags;
  };
  // Each record takes three bytes. An upper corner with both coordinates up to 0xFFFE fits the
  // three-record form; a single 0xFFFF in either forces the fourth record and the other flags.
  const Case cases[] = {{0xFFFE, 100, 9, 0x60}, {100, 0xFFFE, 9, 0x60}, {0xFFFF, 100, 12, 0x20}, {100, 0xFFFF, 12, 0x20}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out;
    std::uint8_t flags = 0;
    ASSERT_TRUE(bcm::boxRecords(1, 2, c.x1, c.y1, out, &flags));
    EXPECT_EQ(out.size(), c.bytes) << c.x1 << " " << c.y1;
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(out[0], 1);
  }
  std::vector<std::uint8_t> out;
  std::uint8_t flags = 0;
  // A coordinate of 1 << 24 no longer fits in three bytes.
  EXPECT_FALSE(bcm::boxRecords(0, 0, 1u << 24, 5, out, &flags));
}

TEST(BcmBuildSteps, ValueTypesRoadClassesAndScales) {
  EXPECT_EQ(bcm::signedValueType(-127).type, 14);
  // -128 would fit a signed byte, but the narrow type stops at -127.
  EXPECT_EQ(bcm::signedValueType(-128).type, 12);
  EXPECT_EQ(bcm::signedValueType(40000).type, 1);
  EXPECT_EQ(bcm::signedValueType(-32767).width, 2);
  EXPECT_EQ(bcm::unsignedValueType(255).type, 13);
  EXPECT_EQ(bcm::unsignedValueType(256).type, 11);
  EXPECT_EQ(bcm::unsignedValueType(0x10000).type, 10);

  // Only the low byte counts: 0x113 has 0x13, or 19, which becomes 16 just as 20 does. The second
  // argument turns the class into 12.
  EXPECT_EQ(bcm::roadClass(0x113, false), 16);
  EXPECT_EQ(bcm::roadClass(20, false), 16);
  EXPECT_EQ(bcm::roadClass(7, true), 12);
  EXPECT_EQ(bcm::roadClass(7, false), 7);

  bcm::ScaleRange range;
  const std::uint32_t small = 5000, large = 200000, larger = 400000;
  range.addObject(&small, &large);
  range.addObject(&small, &larger);
  EXPECT_EQ(range.smallest, 5000u);
  EXPECT_EQ(range.largest, 400000u);
  range.addObject(nullptr, nullptr);  // one object without limits
  EXPECT_EQ(range.smallest, 0u);
  EXPECT_EQ(range.largest, 0xFFFFFFFFu);
  // Once opened, the range stays open; a later object with limits cannot narrow it.
  range.addObject(&small, &large);
  EXPECT_EQ(range.largest, 0xFFFFFFFFu);
}

TEST(BcmBuildSteps, BandsAndGridRowsOfRunningSums) {
  EXPECT_EQ(bcm::bandOf(0, 0, 400, 40), 0u);
  EXPECT_EQ(bcm::bandOf(399, 0, 400, 40), 39u);
  EXPECT_EQ(bcm::bandOf(400, 0, 400, 40), 39u);  // clamped
  EXPECT_EQ(bcm::bandOf(-50, 0, 400, 40), 0u);
  // 25 * 40 / 400 is 2.5, rounded down to band 2.
  EXPECT_EQ(bcm::bandOf(25, 0, 400, 40), 2u);

  // Row 0: objects ending in bands 0, 0, 2; row 3: one object ending in 5.
  const std::vector<bcm::BandRange> sorted = {{0, 0, 1}, {0, 0, 5}, {0, 2, 0}, {3, 5, 0}};
  const std::vector<std::int32_t> rows = bcm::gridRows(sorted, 40);
  // A row has 41 entries for 40 bands. Entry 0 is the index of the row's first object in the
  // sorted list, and entry b + 1 the running count of objects ending up to band b, or -1 when none
  // ends in b. Row 3 starts at 3 because row 0 holds three objects.
  ASSERT_EQ(rows.size(), 41u * 40u);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 2);   // two end before band 1
  EXPECT_EQ(rows[2], -1);  // no object ends in band 1
  EXPECT_EQ(rows[3], 3);   // three end before band 3
  EXPECT_EQ(rows[4], -1);
  EXPECT_EQ(rows[41 * 3 + 0], 3);
  EXPECT_EQ(rows[41 * 3 + 6], 1);
  EXPECT_EQ(rows[41 * 1 + 0], -1);  // an empty row

  std::int32_t x = 0, y = 0;
  bcm::boxCentre(-3, 10, 7, 20, &x, &y);
  // Each side is halved and rounded down on its own: -3 gives -2 and 7 gives 3, so the centre is
  // 1, where halving the sum would give 2.
  EXPECT_EQ(x, -2 + 3);
  EXPECT_EQ(y, 15);
}

TEST(BcmBuildSteps, BandRangesByKindAndTheirOrder) {
  const std::int32_t box[4] = {70, 100, 90, 350};
  const bcm::BandRange line = bcm::bandRange(2, box, 0, 400, 40);
  // The bands follow the box's second and fourth values: 100 * 40 / 400 is 10 and 350 * 40 / 400
  // is 35. With 256 bands the latter becomes 224.
  EXPECT_EQ(line.first, 10u);
  EXPECT_EQ(line.last, 35u);
  EXPECT_EQ(line.x0, 70);
  const bcm::BandRange group = bcm::bandRange(9, box, 0, 400, 40);  // kind 9 has no range
  EXPECT_EQ(group.first + group.last, 0u);
  EXPECT_EQ(group.x0, 0);
  EXPECT_EQ(bcm::bandRange256(4, box, 0, 400).last, 224u);
  EXPECT_EQ(bcm::bandRange256(10, box, 0, 400).last, 0u);  // inline kinds only in the 40-band form
  EXPECT_EQ(bcm::bandRange(10, box, 0, 400, 40).last, 35u);

  const std::vector<bcm::BandRange> ranges = {{3, 5, 9}, {0, 2, 4}, {3, 4, 1}, {0, 2, 1}, {3, 5, 9}};
  // Ordered by first band, last band, then x0; the equal ranges 0 and 4 keep their input order.
  EXPECT_EQ(bcm::bandOrder(ranges), (std::vector<std::uint32_t>{3, 1, 2, 0, 4}));
}

TEST(BcmBuildSteps, ThresholdsTextsAndOverviewRules) {
  EXPECT_EQ(bcm::boxThreshold(500000), 2u);
  EXPECT_EQ(bcm::boxThreshold(500001), 20u);
  EXPECT_EQ(bcm::secondThreshold(500001), 40u);

  std::vector<char16_t> alphabet;
  std::vector<std::uint8_t> pool;
  const std::u16string texts(u"ba\0c\0", 5);
  ASSERT_TRUE(bcm::codeTextPool(texts, alphabet, pool));
  EXPECT_EQ(std::u16string(alphabet.begin(), alphabet.end()), u"abc");
  // Each unit becomes its index in the sorted alphabet, so b is 1 and a is 0, and each zero unit
  // becomes the end byte 0xFF.
  EXPECT_EQ(pool, (std::vector<std::uint8_t>{1, 0, 0xFF, 2, 0xFF}));
  // 254 distinct characters are the most the pool accepts.
  for (const auto& [distinct, coded] : {std::pair{254, true}, std::pair{255, false}}) {
    std::u16string many;
    for (int i = 0; i < distinct; ++i) many += static_cast<char16_t>(0x400 + i);
    EXPECT_EQ(bcm::codeTextPool(many, alphabet, pool), coded) << distinct;
  }
  EXPECT_FALSE(bcm::codeTextPool(std::u16string(3, u'\0'), alphabet, pool));  // no characters

  // The same scale gives different results by the second argument: 500000 stays as it is with 1
  // and becomes 3000000 with 3.
  EXPECT_EQ(bcm::overviewScale(1500000, 1), 2000000);
  EXPECT_EQ(bcm::overviewScale(750000, 1), 600000);
  EXPECT_EQ(bcm::overviewScale(500000, 1), 500000);
  EXPECT_EQ(bcm::overviewScale(50000000, 2), 10000000);
  EXPECT_EQ(bcm::overviewScale(200000000, 0), 100000000);
  EXPECT_EQ(bcm::overviewScale(500000, 3), 3000000);
  // With the other arguments equal, the flag cuts six classes down to one.
  EXPECT_EQ(bcm::overviewRoadClasses(true, 2, 3), (std::vector<std::int32_t>{16}));
  EXPECT_EQ(bcm::overviewRoadClasses(false, 2, 3), (std::vector<std::int32_t>{1, 9, 10, 16, 19, 20}));
  EXPECT_EQ(bcm::overviewRoadClasses(true, 1, 2), (std::vector<std::int32_t>{9, 16, 19}));
}

}  // namespace
