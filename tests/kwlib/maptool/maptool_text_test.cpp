// The map tool's forms of the text functions, code pages and checksum.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kwlib/maptool/file_listing.h"
#include "kwlib/maptool/kwlib.h"

namespace {

TEST(MapToolText, DecimalReaderTakesCommaButNoExponent) {
  struct Case {
    const char* text;
    double value;
    char endsAt;
  } cases[] = {{" 12,5", 12.5, 0},  {"-0.25", -0.25, 0}, {"3.14abc", 3.14, 'a'}, {"1e3", 1, 'e'},
               {"+3", 0, '+'},      {"0 7", 0, ' '},     {"1.2,3", 1.23, 0},     {"- 5", 0, ' '},
               {"\xC0" "1", 0, '\xC0'}};
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(str_ToDouble(c.text, &end), c.value) << c.text;
    EXPECT_EQ(*end, c.endsAt) << c.text;
  }
  EXPECT_DOUBLE_EQ(wstr_ToDouble(u"-7,5"), -7.5);
  EXPECT_EQ(str_ToAngle("90"), 1073741824);
  EXPECT_EQ(str_ToAngle("-45"), -536870912);
  EXPECT_EQ(wstr_ToAngle(u"1"), 11930464);
}

TEST(MapToolText, ArgumentOrdersOfThisBuild) {
  char small[4];
  EXPECT_STREQ(str_CopyMax("abcdef", small, sizeof small), "def");  // the rest of the source
  EXPECT_STREQ(small, "abc");
  char16_t wide[3];
  wstr_CopyMax(u"abcdef", sizeof wide, wide);
  EXPECT_EQ(std::u16string(wide), u"ab");
  EXPECT_STREQ(str_FindLastChar('.', "a.b.c"), ".c");
  EXPECT_EQ(std::u16string(wstr_SkipAnyOf(u"  x", u" ")), u"x");
  char16_t text[8] = u"ac";
  EXPECT_EQ(std::u16string(wstr_InsertChar(1, text, u'b')), u"abc");
  std::uint32_t length = 99;
  EXPECT_TRUE(str_HasPrefix("Type=", &length, "Type=Poi"));
  EXPECT_EQ(length, 5u);
  EXPECT_TRUE(str_HasPrefix(nullptr, nullptr, "x"));
  EXPECT_FALSE(str_HasPrefix("a", nullptr, nullptr));
  EXPECT_FALSE(wstr_HasPrefix(u"ab", &length, u"AB"));  // case-sensitive
  unsigned char bytes[4] = {};
  mem_Copy("wxyz", 4, bytes);
  EXPECT_EQ(bytes[3], 'z');
}

TEST(MapToolText, WideCompareUsesTheOwnTable) {
  EXPECT_EQ(wstr_Compare(u"ёлка", u"ЕЛКА", false), 0);  // Ё and ё fold to Е
  EXPECT_EQ(wstr_Compare(u"straße", u"STRAẞE", false), 0);
  EXPECT_EQ(wstr_Compare(u"abc", u"abd", false), -1);
  EXPECT_EQ(wstr_Compare(u"a", u"A", true), 1);
}

TEST(MapToolCodePage, OwnTableFor1251KeepsOtherBytes) {
  char16_t wide[8];
  CodePageToWide(1251, 8, wide, "\xC0\xE0\xA8\xB8");
  EXPECT_EQ(std::u16string(wide), u"АаЁё");
  CodePageToWide(1251, 8, wide, "\x41\x96\x80");
  EXPECT_EQ(std::u16string(wide), std::u16string({0x41, 0x96, 0x80}));
  CodePageToWide(1251, 3, wide, "\xC0\xC1\xC2\xC3\xC4");
  EXPECT_EQ(std::u16string(wide), u"АБ");
  CodePageToWide(1252, 8, wide, "\xE9t\xE9");
  EXPECT_EQ(std::u16string(wide), u"été");
  CodePageToWide(4242, 8, wide, "x");
  EXPECT_EQ(wide[0], 0);
}

TEST(MapToolCodePage, ConvertsInPlace) {
  // A buffer that starts with the narrow text receives the wide one.
  char16_t buffer[8];
  char* narrow = reinterpret_cast<char*>(buffer);
  std::memcpy(narrow, "\xCC\xE8\xF0", 4);
  CodePageToWide(1251, 8, buffer, narrow);
  EXPECT_EQ(std::u16string(buffer), u"Мир");
}

TEST(MapToolCodePage, WideTo1251) {
  char narrow[8];
  EXPECT_EQ(WideTo1251(8, narrow, u"Ёж"), 2u);
  EXPECT_EQ(std::string(narrow), "\xA8\xE6");
  EXPECT_EQ(WideTo1251(8, narrow, u"№—é€"), 4u);
  EXPECT_EQ(std::string(narrow), "\xB9\x97\xE9\x88");
  EXPECT_EQ(WideTo1251(3, narrow, u"ẞxyz"), 2u);  // no such letter in the page
  EXPECT_EQ(std::string(narrow), "?x");

  cTextConv converter;
  cTextConv_Init(&converter);
  EXPECT_STREQ(cTextConv_ToNarrow(&converter, u"Город", 0), "\xC3\xEE\xF0\xEE\xE4");
  EXPECT_STREQ(cTextConv_ToNarrow(&converter, u"Город", 2), "\xC3\xEE");
  EXPECT_EQ(std::u16string(cTextConv_ToWide(&converter, 1251, "\xC3\xEE\xF0\xEE\xE4", 3)), u"Гор");
  EXPECT_EQ(std::u16string(cTextConv_ToWide(&converter, 1251, nullptr, 0)), u"");
  cTextConv_Free(&converter);
}

TEST(MapToolChecksum, ValuesAndRunningValue) {
  std::uint32_t out = 0;
  EXPECT_EQ(Crc32_Calc(3, &out, "abc"), 0x5AEB2AAEu);
  EXPECT_EQ(out, 0x5AEB2AAEu);
  EXPECT_EQ(Crc32_Calc(0, nullptr, nullptr), 0u);
  std::uint32_t running = 0;
  Crc32_Update(1, &running, "a");
  EXPECT_EQ(Crc32_Update(2, &running, "bc"), 0x5AEB2AAEu);
  EXPECT_EQ(Crc32_Update(0, &running, nullptr), 0x5AEB2AAEu);
}

TEST(MapToolTimeStamps, PackedHoursKeepThirtyTwoBits) {
  const std::time_t moment = LocalPartsToTime(2020, 12, 31, 23, 0, 0);
  kwlib::setClockForTesting([moment] { return moment; });
  EXPECT_EQ(PackedHoursNow(), kwlib::packHours(2020, 12, 31, 23));
  EXPECT_GT(PackedHoursNow(), 0xFFFFu);
  kwlib::setClockForTesting({});
}

}  // namespace
