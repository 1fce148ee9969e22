/*
 * Checks three parts of writing a search file: which characters separate words, the time stamps,
 * and the assembler that places arrays behind the header. The stamps are read from a clock the
 * test replaces. The assembler hands out each array's reference as it is added, the caller puts it
 * into the header, and finish then returns header and arrays as one block.
 */
#include "kwlib/search/search_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "kwlib/files/time_stamps.h"
#include "kwlib/packed/checksum.h"
#include "platform/bytes/byte_io.h"

namespace {

// Opening brackets and the opening guillemet separate, their closing partners don't. The literals
// are wrapped in strings so that the loops don't visit the terminating zero.
TEST(SearchFile, TheSeparatorSet) {
  for (const char16_t c : std::u16string(u" \t#$%@&^-+|/({[.,\\\"\u00AB\r\n")) EXPECT_TRUE(SearchSeparator_Is(c)) << int(c);
  for (const char16_t c : std::u16string(u"aZ09_*)]}!?:;'\u00BB\u2116\u00A0")) EXPECT_FALSE(SearchSeparator_Is(c)) << int(c);
  EXPECT_EQ(std::u16string(SearchText_SkipSeparators(u" -(\u00ABAbc")), u"Abc");
  EXPECT_EQ(std::u16string(SearchText_SkipSeparators(u" .,")), u"");
}

// The hour stamp overflows 16 bits already in 2019: 80177 is kept as 14641. The minute stamp
// counts 13 months to a year and 32 days to a month, unlike the hour stamp's 12 and 31, so the two
// can't be converted by a plain factor.
TEST(SearchFile, StampsComeFromTheClock) {
  const std::time_t when = LocalPartsToTime(2019, 11, 23, 17, 41, 5);
  kwlib::setClockForTesting([when] { return when; });
  EXPECT_EQ(SearchStamp_Hours(), static_cast<std::uint16_t>((((2019 - 2011) * 12 + 11) * 31 + 23) * 24 + 17));
  EXPECT_EQ(SearchStamp_Minutes(), static_cast<std::uint32_t>(((((2019 - 2011) * 13 + 11) * 32 + 23) * 24 + 17) * 60 + 41));
  // The hour stamp keeps its low 16 bits.
  const std::time_t late = LocalPartsToTime(2040, 6, 1, 3, 0, 0);
  kwlib::setClockForTesting([late] { return late; });
  EXPECT_EQ(SearchStamp_Hours(), static_cast<std::uint16_t>((((2040 - 2011) * 12 + 6) * 31 + 1) * 24 + 3));
  // The checks above are EXPECTs, which don't leave the test on failure, so this line is still
  // reached.
  kwlib::setClockForTesting({});
}

// Offsets run on from the 216-byte header: 2 * 3 bytes lead to 222, the empty array takes no room,
// 3 bytes lead to 225 and 6 more to 231.
TEST(SearchFile, ArraysFollowTheHeaderAndSumTheirChecksums) {
  const std::uint8_t a[] = {1, 2, 3, 4, 5, 6};
  const std::uint8_t records[] = {9, 8, 7};
  for (const bool twice : {false, true}) {
    SearchFileAssembler file;
    SearchHeader header;
    header.version = 5;
    header.regions = file.add(a, 2, 3);
    header.narrowNames = file.add(nullptr, 0, 1);
    // The flag adds this array's checksum a second time but stores its bytes once, so the later
    // offsets are the same in both rounds.
    header.recordArea = file.add(records, 3, 1, twice);
    header.objectCells = file.addSized(a, 1, 6);
    EXPECT_EQ(header.regions.offset, 216u);
    EXPECT_EQ(header.regions.count, 2u);
    EXPECT_EQ(header.narrowNames.offset, 222u);
    EXPECT_EQ(header.recordArea.offset, 222u);
    EXPECT_EQ(header.objectCells.offset, 225u);
    EXPECT_EQ(header.objectCells.itemSize, 6u);
    // Each array's CRC starts from 0 and the results are added modulo 2^32, so the total isn't the
    // CRC of the joined bytes.
    const std::uint32_t sumA = kwlib::crc32Continue(0, a, 6), sumR = kwlib::crc32Continue(0, records, 3);
    const std::uint32_t expected = sumA + sumR * (twice ? 2 : 1) + sumA;
    EXPECT_EQ(file.checksum(), expected);
    const std::vector<std::uint8_t> bytes = file.finish(header);
    ASSERT_EQ(bytes.size(), 231u);
    EXPECT_EQ(platform::bytes::loadU32le(bytes.data() + 16), expected);
    EXPECT_EQ(platform::bytes::loadU32le(bytes.data() + 20), 216u);
    EXPECT_EQ(platform::bytes::loadU32le(bytes.data() + 164), 225u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 222, bytes.begin() + 225), (std::vector<std::uint8_t>{9, 8, 7}));
  }
}

}  // namespace
