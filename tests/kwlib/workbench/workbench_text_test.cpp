// The workbench's forms of the text functions and code page conversions.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/maptool/file_listing.h"
#include "kwlib/workbench/kwlib.h"

namespace {

TEST(WorkbenchText, DecimalReaderKnowsNoCommaAndNoExponent) {
  struct Case {
    const char* text;
    double value;
    char endsAt;
  } cases[] = {{"-1.25", -1.25, 0}, {"3,5", 3, ','}, {"2e3", 2, 'e'}, {"1-2", -12, 0},
               {" - 5", -5, 0},     {"0 7", 7, 0},   {"1.2.3", 1.23, 0}, {"+3", 0, '+'}};
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(str_ToDouble(c.text, &end), c.value) << c.text;
    EXPECT_EQ(*end, c.endsAt) << c.text;
  }
  EXPECT_EQ(str_ToCoord("1", nullptr), 11930464);
  EXPECT_EQ(str_ToCoord("-0.5", nullptr), -5965232);
}

TEST(WorkbenchText, PrefixesCopiesAndFinders) {
  std::uint32_t length = 0;
  EXPECT_TRUE(str_HasPrefix("abcdef", "abc", &length));
  EXPECT_EQ(length, 3u);
  EXPECT_FALSE(str_HasPrefix("abxdef", "abc", &length));
  EXPECT_EQ(length, 3u);  // mismatch at 2
  EXPECT_FALSE(str_HasPrefix("ab", "abc", &length));
  EXPECT_EQ(length, 2u);  // the text ended first
  EXPECT_FALSE(str_HasPrefix(nullptr, "a", &length));

  EXPECT_TRUE(wstr_HasPrefix(u"Ёлка", u"ёл", false));
  EXPECT_FALSE(wstr_HasPrefix(u"Ёлка", u"ёл", true));
  EXPECT_FALSE(wstr_HasPrefix(u"abc", u"", false));  // the prefix must not be empty

  char small[4];
  str_CopyMax(small, "abcdef", sizeof small);
  EXPECT_STREQ(small, "abc");
  char16_t wide[3];
  wstr_CopyMax(wide, u"abcdef", sizeof wide);
  EXPECT_EQ(std::u16string(wide), u"ab");
  EXPECT_STREQ(str_FindLastChar("a.b.c", '.'), ".c");
  EXPECT_EQ(std::u16string(wstr_SkipAnyOf(u" \t", u" \t x")), u"x");
  char16_t text[8] = u"ac";
  EXPECT_EQ(std::u16string(wstr_InsertChar(text, 1, u'b')), u"abc");
  EXPECT_EQ(std::u16string(wstr_InsertChar(text, 9, u'z')), u"abc");
  unsigned char bytes[3] = {};
  mem_Copy(bytes, "xyz", 3);
  EXPECT_EQ(bytes[2], 'z');
}

TEST(WorkbenchText, WideCompareUsesTheSystemsUpperCasing) {
  std::uint32_t index = 0;
  EXPECT_EQ(wstr_Compare(u"ёлка", u"ЁЛКА", false, &index), 0);
  // The system keeps Ё apart from Е, unlike the map tool's own table.
  EXPECT_NE(wstr_Compare(u"ёлка", u"ЕЛКА", false, &index), 0);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(wstr_Compare(u"ab", u"AB", true, &index), 1);
}

TEST(WorkbenchCodePage, OwnTableFor1251SignExtendsTheRest) {
  const char bytes[] = "\xC0\xE0\xA8\xB8\x41";
  char16_t wide[8];
  CodePageToWide(1251, 0, bytes, -1, wide, 8);
  EXPECT_EQ(std::u16string(wide), u"\u0410\u0430\u0401\u0451A");
  CodePageToWideSimple(1251, "\x96\x80\xBF", 3, wide, 8);
  EXPECT_EQ(std::u16string(wide), std::u16string({0xFF96, 0xFF80, 0x0457}));
  CodePageToWide(1251, 0, bytes, -1, wide, 3);  // at most size - 1 bytes
  EXPECT_EQ(std::u16string(wide), u"\u0410\u0430");
}

TEST(WorkbenchCodePage, OtherPagesGoThroughTheSystem) {
  char16_t wide[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  CodePageToWide(65001, 0, "\xD0\x96z", 3, wide, 8);  // an explicit length writes no NUL
  EXPECT_EQ(wide[0], u'Ж');
  EXPECT_EQ(wide[1], u'z');
  EXPECT_EQ(wide[2], u'x');
  EXPECT_EQ(std::u16string(CodePageToWideZ(1252, "\xE9t\xE9", wide, 8)), u"été");
  CodePageToWideZ(1252, "too long for this", wide, 8);  // does not fit: ""
  EXPECT_EQ(wide[0], 0);
  CodePageToWideZ(99999, "x", wide, 8);  // unknown page
  EXPECT_EQ(wide[0], 0);
  CodePageToWide(65001, kwlib::workbench::kErrorInvalidChars, "\xFF", -1, wide, 8);
  EXPECT_EQ(wide[0], 0);
}

TEST(WorkbenchCodePage, ConverterKeepsTheLastTexts) {
  cTextConv converter;
  cTextConv_Init(&converter);
  EXPECT_EQ(std::u16string(cTextConv_ToWide(&converter, 1251, "\xCC\xE8\xF0", 0)), u"Мир");
  EXPECT_EQ(std::string(static_cast<const char*>(converter.narrow.items)), "\xCC\xE8\xF0");
  EXPECT_EQ(std::u16string(cTextConv_ToWide(&converter, 65001, "\xD0\x96\xD0\x96", 4)), u"ЖЖ");
  EXPECT_EQ(std::u16string(cTextConv_ToWide(&converter, 1251, nullptr, 0)), u"");
  const char16_t stored[] = u"Путь";
  EXPECT_EQ(std::u16string(cTextConv_PassThrough(&converter, 0, reinterpret_cast<const char*>(stored), 0)),
            u"Путь");
  const kwlib::workbench::cTextConvFunction choose = cTextConv_PassThrough;
  EXPECT_EQ(std::u16string(choose(&converter, 0, reinterpret_cast<const char*>(stored), 2)), u"Пу");
  cTextConv_Free(&converter);
}

TEST(WorkbenchChecksum, ValuesAndState) {
  EXPECT_EQ(Crc32_Calc("abc", 3), 0x5AEB2AAEu);
  EXPECT_EQ(Crc32_Calc(nullptr, 0), 0u);
  std::uint32_t state = 0;
  Crc32_Update(&state, "a", 1);
  EXPECT_EQ(Crc32_Update(&state, "bc", 2), 0x5AEB2AAEu);
  EXPECT_EQ(state, 0x5AEB2AAEu);
  EXPECT_EQ(Crc32_Update(&state, "x", 0), 0x5AEB2AAEu);
}

TEST(WorkbenchTimeStamps, PackedHoursFitSixteenBits) {
  const std::time_t moment = LocalPartsToTime(2014, 2, 21, 10, 30, 0);
  kwlib::setClockForTesting([moment] { return moment; });
  EXPECT_EQ(PackedHoursNow(), 28786);
  const std::time_t later = LocalPartsToTime(2020, 12, 31, 23, 0, 0);
  kwlib::setClockForTesting([later] { return later; });
  const std::uint16_t reduced = PackedHoursNow();
  EXPECT_EQ(reduced, kwlib::packHours(2020, 12, 31, 23) & 0xFFFF);
  kwlib::setClockForTesting({});
}

}  // namespace
