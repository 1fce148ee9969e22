// Single attribute values: stepping over every stored type, numbers read by
// their stored type, and texts converted to ANSI and cut to their buffers.

#include "chart/model/detail/feature_rows.h"
#include "output/core/attr_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "output/core/pc_codes.h"
#include "platform/win/codepage.h"
#include "tests/output/core/attr_list_builder.h"

namespace output {
namespace {

using test::AttrListBuilder;
using test::asList;

// Lays one value of each listed type back to back and walks them with SkipAttrValue, so a wrong
// length for one type also throws off the steps after it. The lengths come from the data in
// several ways: a leading count (types 2 and 22), a terminator whose width depends on the escape
// bytes (types 8, 12 and 13), or a fixed size for the type.
TEST(SkipAttrValue, StepsOverOneValueOfEveryTypeToTheListEnd) {
  const struct {
    std::uint8_t type;
    std::vector<std::uint8_t> data;
  } values[] = {
      {2, {3, 7, 8, 9}},                   // counted bytes
      {8, {'a', 'b', 0}},                  // plain national text
      {8, {27, 2, 'x', 0, 'y', 0, 0, 0}},  // UTF-16 national text
      {8, {27, 'e', 0xE9, 0}},             // tagged national text
      {8, {27, 27, 5, 'k', 0, 0, 0}},      // double escape: one byte, then UTF-16
      {12, {'w', 0, 0, 0}},                // UTF-16 text
      {13, {1, 2, 3, 'p', 0}},             // three bytes and a national text
      {13, {1, 2, 3, 27, 2, 'q', 0, 0, 0}},
      {22, {2, 0, 1, 0, 2, 0}},            // counted 16-bit values
      {1, {5}},     {4, {0xFF}},  {252, {1}},                 // one byte
      {5, {1, 2}},  {10, {'G', 'B'}}, {14, {3, 0}}, {251, {4, 0}},  // two bytes
      {6, {1, 2, 3, 4}}, {7, {1, 2, 3, 4}}, {9, {1, 2, 3, 4}}, {250, {1, 2, 3, 4}},
      {3, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}}, {11, {0, 0, 0, 0, 0, 0, 0, 0x40}},
      {99, {}},                            // unknown: no data
  };
  // The running codes only keep the values distinct. The step length has to follow from the type
  // and the data, not from the code.
  AttrListBuilder builder;
  std::int16_t code = 1000;
  for (const auto& v : values) builder.raw(code++, v.type, v.data);
  const std::vector<std::uint8_t> list = builder.bytes();

  // The values start after a six-byte header: four bytes of total size and two of count.
  const std::uint8_t* position = list.data() + 6;
  for (const auto& v : values) {
    const std::uint8_t* next = SkipAttrValue(position);
    // The 3 is the two-byte code plus the type byte in front of the data. The first value, type 2
    // with {3, 7, 8, 9}, is thus 7 bytes long: 3 of head, the count byte and the 3 bytes it
    // counts.
    EXPECT_EQ(next - position, static_cast<std::ptrdiff_t>(3 + v.data.size())) << "type " << int(v.type);
    position = next;
  }
  // The last value has no data, so the walk must stop right after its type byte, which is also the
  // end of the list.
  EXPECT_EQ(position, list.data() + list.size());
}

// The stored type decides width and sign. The byte 0xFE reads as 254 under types 1 and 252 but as
// -2 under type 4, and FE FF reads as -2 under type 5 but as 65534 under types 14 and 251.
// Multi-byte values are little-endian, and types 3 and 11 hold eight-byte doubles: 00 00 00 00 00
// 00 28 40 is 12.0.
TEST(AttrNumber, ReadsEachStoredTypeWithoutReachingPastIt) {
  const struct {
    std::uint8_t type;
    std::vector<std::uint8_t> data;
    // Empty where the type holds no number, which is a different result from a number 0.
    std::optional<double> expected;
  } cases[] = {
      {1, {0xFE}, 254.0},
      {4, {0xFE}, -2.0},
      {252, {0xFE}, 254.0},
      {5, {0xFE, 0xFF}, -2.0},
      {14, {0xFE, 0xFF}, 65534.0},
      {251, {0xFE, 0xFF}, 65534.0},
      {6, {0xF6, 0xFF, 0xFF, 0xFF}, -10.0},
      {7, {0x10, 0, 0, 0}, 16.0},
      {9, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {250, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {3, {0, 0, 0, 0, 0, 0, 0x28, 0x40}, 12.0},
      {11, {0, 0, 0, 0, 0, 0, 0xE0, 0xBF}, -0.5},
      {8, {'1', '2', 0}, std::nullopt},  // a text is no number
      {2, {1, 12}, std::nullopt},
      {99, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The value is the last one of its list, so a read past it would leave
    // the list (the address sanitizer build reports that).
    const auto list = AttrListBuilder().raw(kAttrFontSize, c.type, c.data).bytes();
    const AttrValue value = FindAttr(asList(list), kAttrFontSize);
    // A value of unknown type without data must still be found. Only then does the empty result
    // below come from AttrNumber and not from a failed search.
    ASSERT_TRUE(value) << "type " << int(c.type);
    EXPECT_EQ(AttrNumber(value), c.expected) << "type " << int(c.type);
  }
}

TEST(AttrByte, TakesByteValuesAndTruncatesNumbers) {
  const auto list = AttrListBuilder()
                        .byte(kAttrHorizontalAlignment, 3)
                        .real(kAttrVerticalAlignment, 4.75)
                        .byteList(kAttrMirrorFlagOfSymbol, {9, 1})
                        .bytes();
  EXPECT_EQ(AttrByte(FindAttr(asList(list), kAttrHorizontalAlignment)), 3);
  EXPECT_EQ(AttrByte(FindAttr(asList(list), kAttrVerticalAlignment)), 4);
  EXPECT_EQ(AttrByte(FindAttr(asList(list), kAttrMirrorFlagOfSymbol)), 2);  // the first data byte: the count
  // The slant is not in the list, so the empty value FindAttr gives must lead to an empty result
  // and not to a byte 0.
  EXPECT_EQ(AttrByte(FindAttr(asList(list), kAttrSlant)), std::nullopt);
}

// The text is chosen to look like counted bytes: 01 02 read that way would be a count of 1 and the
// byte 2. The list must still come back empty, because the stored type decides and not the
// content.
TEST(AttrByteList, GivesTheCountedBytesOfTypeTwoOnly) {
  const auto list = AttrListBuilder().byteList(kAttrTextFlags, {1, 4}).text(kAttrSoundingStyle, "\x01\x02").bytes();
  const auto styles = AttrByteList(FindAttr(asList(list), kAttrTextFlags));
  EXPECT_EQ(std::vector<std::uint8_t>(styles.begin(), styles.end()), (std::vector<std::uint8_t>{1, 4}));
  EXPECT_TRUE(AttrByteList(FindAttr(asList(list), kAttrSoundingStyle)).empty());
}

// Fixes the ANSI code page at 1252 for the tests that convert text, so that the expected bytes do
// not depend on the machine's own page. The page is set through the platform layer and outlives a
// test, so TearDown must put the old one back or later tests would run under 1252.
class AnsiPage : public ::testing::Test {
 protected:
  void SetUp() override { platform::win::setAnsiCodePage(1252); }
  void TearDown() override { platform::win::setAnsiCodePage(m_previous); }
  // Initialised when the fixture is constructed, which is before SetUp changes the page. Reading
  // it any later would save 1252 instead of the previous page.
  std::uint32_t m_previous = platform::win::ansiCodePage();
};

// Each stored form must end up as bytes of page 1252. The UTF-8 pair C3 A9 and the UTF-16 unit
// 00E9 both stand for the one byte E9 there, while U+0416 has no place in the page and becomes a
// question mark. For type 13 the three leading bytes are passed over and only "ne" is text.
TEST_F(AnsiPage, TextsConvertToTheAnsiPage) {
  const auto list = AttrListBuilder()
                        .text(kAttrDrawingStyle, "plain \xE9")  // copied as stored
                        .wideText(kAttrColour, u"Z\u00FCrich \u0416")
                        .raw(kAttrFontName, 8, {27, 'u', 0xC3, 0xA9, 't', 0xC3, 0xA9, 0})  // UTF-8 form
                        .raw(kAttrLabelText, 12, {'o', 0, 0xFC, 0, 0, 0})
                        .raw(kAttrTextInDisplayOrder, 13, {7, 7, 7, 'n', 'e', 0})
                        .text(kAttrMaskPolygons, "")
                        .bytes();
  const struct {
    std::int16_t code;
    const char* expected;
  } cases[] = {{kAttrDrawingStyle, "plain \xE9"}, {kAttrColour, "Z\xFCrich ?"},    {kAttrFontName, "\xE9t\xE9"},
               {kAttrLabelText, "o\xFC"},         {kAttrTextInDisplayOrder, "ne"}, {kAttrMaskPolygons, ""}};
  for (const auto& c : cases) {
    // The preset "junk" keeps leftover content from passing for a converted text, which matters
    // most for the empty one.
    char buffer[64] = "junk";
    EXPECT_STREQ(AttrTextToAnsi(FindAttr(asList(list), c.code), buffer, sizeof buffer), c.expected) << c.code;
  }
}

// Both texts are longer than the buffers they go into. The cut must leave room for the terminator,
// so a buffer of N bytes holds N - 1 characters.
TEST_F(AnsiPage, TextsAreCutToTheirBuffer) {
  std::string longName(3000, 'n');
  std::u16string longColour(400, u'c');
  const auto list = AttrListBuilder().text(kAttrDrawingStyle, longName).wideText(kAttrColour, longColour).bytes();
  // The block takes a pointer to a non-const list, hence the cast. It points into the bytes of the
  // list above, which must stay alive while the feature is used.
  ChAttrBlock block{1651, 0, const_cast<ChAttrList*>(asList(list))};
  ChFeature feature{};
  feature.block = &block;

  // Eight extra bytes of 'x' stand guard behind the size that is passed on. They would also show
  // up in the string below if the terminator were missing.
  std::vector<char> name(kStyleNameSize + 8, 'x');
  ASSERT_NE(GetAttrTextAnsi(kAttrDrawingStyle, &feature, name.data(), kStyleNameSize), nullptr);
  EXPECT_EQ(std::string(name.data()), std::string(kStyleNameSize - 1, 'n'));
  EXPECT_EQ(name[kStyleNameSize], 'x');  // nothing written beyond the buffer

  // The colour is stored as UTF-16, so here the cut applies to a converted text and not to a plain
  // copy.
  std::vector<char> colour(kAttrTextSize + 8, 'x');
  GetAttrTextAnsi(kAttrColour, &feature, colour.data(), kAttrTextSize);
  EXPECT_EQ(std::string(colour.data()), std::string(kAttrTextSize - 1, 'c'));
  EXPECT_EQ(colour[kAttrTextSize], 'x');

  char missing[8] = "junk";
  // A missing attribute gives a null result, yet the buffer is emptied, so a caller that ignores
  // the result does not see its old content.
  EXPECT_EQ(GetAttrTextAnsi(kAttrFontName, &feature, missing, sizeof missing), nullptr);
  EXPECT_STREQ(missing, "");
}

// The Hebrew text has no place in page 1252, so it survives only if UTF-16 is handed over without
// a detour through ANSI. The plain text does need the page: its byte E9 becomes U+00E9. In the two
// escaped forms the escape bytes must not appear in the text, and a missing value gives an empty
// one.
TEST_F(AnsiPage, WideTextsOfEveryForm) {
  const auto list = AttrListBuilder()
                        .wideText(kAttrLabelText, u"\u05E9\u05DC")
                        .text(kAttrTextInDisplayOrder, "caf\xE9")
                        .raw(kAttrDrawingStyle, 8, {27, 'e', 'x', 0})
                        .raw(kAttrFontName, 8, {27, 27, 5, 'k', 0, 0, 0})
                        .bytes();
  EXPECT_EQ(AttrWideText(FindAttr(asList(list), kAttrLabelText)), u"\u05E9\u05DC");
  EXPECT_EQ(AttrWideText(FindAttr(asList(list), kAttrTextInDisplayOrder)), u"caf\u00E9");
  EXPECT_EQ(AttrWideText(FindAttr(asList(list), kAttrDrawingStyle)), u"x");
  EXPECT_EQ(AttrWideText(FindAttr(asList(list), kAttrFontName)), u"k");
  EXPECT_EQ(AttrWideText(FindAttr(asList(list), kAttrColour)), u"");
}

}  // namespace
}  // namespace output
