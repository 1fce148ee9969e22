// The text functions, code pages, checksum and packed hours of both programs
// side by side: one table per behaviour, with each program's expected result
// where the two differ by design.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kwlib/files/time_stamps.h"
#include "kwlib/maptool/checksum.h"
#include "kwlib/maptool/text/codepage.h"
#include "kwlib/maptool/text/text.h"
#include "kwlib/workbench/checksum.h"
#include "kwlib/workbench/codepage.h"
#include "kwlib/workbench/text.h"

namespace {

namespace wb = kwlib::workbench;
namespace mt = kwlib::maptool;

// The workbench's reader knows no "," and skips blanks only while nothing was
// read; the map tool's takes "," as the separator and ends at a blank after
// the number has begun. Neither knows "+" or an exponent.
TEST(TextForms, DecimalReaders) {
  struct Side {
    double value;
    char endsAt;
  };
  const struct {
    const char* text;
    Side workbench, maptool;
  } cases[] = {
      {"-1.25", {-1.25, 0}, {-1.25, 0}},     {"3,5", {3, ','}, {3.5, 0}},
      {"2e3", {2, 'e'}, {2, 'e'}},           {"+3", {0, '+'}, {0, '+'}},
      {"1-2", {-12, 0}, {-12, 0}},           {"0 7", {7, 0}, {0, ' '}},
      {" - 5", {-5, 0}, {0, ' '}},           {"1.2.3", {1.23, 0}, {1.23, 0}},
      {" 12,5", {12, ','}, {12.5, 0}},       {"3.14abc", {3.14, 'a'}, {3.14, 'a'}},
      {"1.2,3", {1.2, ','}, {1.23, 0}},      {"\xC0" "1", {0, '\xC0'}, {0, '\xC0'}},
  };
  for (const auto& c : cases) {
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(wb::str_ToDouble(c.text, &end), c.workbench.value) << "workbench " << c.text;
    EXPECT_EQ(*end, c.workbench.endsAt) << "workbench " << c.text;
    EXPECT_DOUBLE_EQ(mt::str_ToDouble(c.text, &end), c.maptool.value) << "map tool " << c.text;
    EXPECT_EQ(*end, c.maptool.endsAt) << "map tool " << c.text;
  }
  EXPECT_DOUBLE_EQ(mt::wstr_ToDouble(u"-7,5"), -7.5);
}

// Degrees to 32-bit angles (2^32 units = 360 degrees), truncated: the same
// numbers in both programs.
TEST(TextForms, DegreesToAngles) {
  const struct {
    const char* text;
    std::int32_t angle;
  } cases[] = {{"1", 11930464}, {"-0.5", -5965232}, {"90", 1073741824}, {"-45", -536870912}};
  for (const auto& c : cases) {
    EXPECT_EQ(wb::str_ToCoord(c.text, nullptr), c.angle) << c.text;
    EXPECT_EQ(mt::str_ToAngle(c.text), c.angle) << c.text;
  }
  EXPECT_EQ(mt::wstr_ToAngle(u"1"), 11930464);
}

// The same copies and searches under each program's argument order.
TEST(TextForms, CopiesAndFindersAgree) {
  struct Forms {
    const char* program;
    void (*copyMax)(char* destination, const char* source, std::uint32_t size);
    void (*wideCopyMax)(char16_t* destination, const char16_t* source, std::uint32_t sizeBytes);
    char* (*findLast)(const char* text, int character);
    char16_t* (*skipAnyOf)(const char16_t* set, const char16_t* text);
    char16_t* (*insert)(char16_t* text, std::uint32_t index, char16_t character);
    void (*copy)(void* destination, const void* source, std::uint32_t n);
  };
  const Forms forms[] = {
      {"workbench", [](char* d, const char* s, std::uint32_t n) { wb::str_CopyMax(d, s, n); },
       [](char16_t* d, const char16_t* s, std::uint32_t n) { wb::wstr_CopyMax(d, s, n); },
       [](const char* t, int c) { return wb::str_FindLastChar(t, c); },
       [](const char16_t* set, const char16_t* t) { return wb::wstr_SkipAnyOf(set, t); },
       [](char16_t* t, std::uint32_t i, char16_t c) { return wb::wstr_InsertChar(t, i, c); },
       [](void* d, const void* s, std::uint32_t n) { wb::mem_Copy(d, s, n); }},
      {"map tool", [](char* d, const char* s, std::uint32_t n) { mt::str_CopyMax(s, d, n); },
       [](char16_t* d, const char16_t* s, std::uint32_t n) { mt::wstr_CopyMax(s, n, d); },
       [](const char* t, int c) { return mt::str_FindLastChar(c, t); },
       [](const char16_t* set, const char16_t* t) { return mt::wstr_SkipAnyOf(t, set); },
       [](char16_t* t, std::uint32_t i, char16_t c) { return mt::wstr_InsertChar(i, t, c); },
       [](void* d, const void* s, std::uint32_t n) { mt::mem_Copy(s, n, d); }},
  };
  for (const Forms& f : forms) {
    char small[4];
    f.copyMax(small, "abcdef", sizeof small);
    EXPECT_STREQ(small, "abc") << f.program;
    char16_t wide[3];
    f.wideCopyMax(wide, u"abcdef", sizeof wide);
    EXPECT_EQ(std::u16string(wide), u"ab") << f.program;
    EXPECT_STREQ(f.findLast("a.b.c", '.'), ".c") << f.program;
    EXPECT_EQ(f.findLast("abc", '.'), nullptr) << f.program;
    EXPECT_EQ(std::u16string(f.skipAnyOf(u" \t", u" \t x")), u"x") << f.program;
    char16_t text[8] = u"ac";
    EXPECT_EQ(std::u16string(f.insert(text, 1, u'b')), u"abc") << f.program;
    EXPECT_EQ(std::u16string(f.insert(text, 9, u'z')), u"abc") << f.program;  // beyond the end: nothing
    unsigned char bytes[4] = {};
    f.copy(bytes, "wxyz", 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "wxyz") << f.program;
  }
  char small[4];
  EXPECT_STREQ(mt::str_CopyMax("abcdef", small, sizeof small), "def");  // the map tool returns the rest
}

// Prefix tests differ in what an empty or missing prefix means and in what
// the out length reports.
TEST(TextForms, Prefixes) {
  std::uint32_t length = 0;
  EXPECT_TRUE(wb::str_HasPrefix("abcdef", "abc", &length));
  EXPECT_EQ(length, 3u);
  EXPECT_FALSE(wb::str_HasPrefix("abxdef", "abc", &length));
  EXPECT_EQ(length, 3u);  // mismatch at 2
  EXPECT_FALSE(wb::str_HasPrefix("ab", "abc", &length));
  EXPECT_EQ(length, 2u);  // the text ended first
  EXPECT_FALSE(wb::str_HasPrefix(nullptr, "a", &length));
  EXPECT_TRUE(mt::str_HasPrefix("abc", &length, "abcdef"));
  EXPECT_EQ(length, 3u);
  EXPECT_TRUE(mt::str_HasPrefix(nullptr, nullptr, "x"));
  EXPECT_FALSE(mt::str_HasPrefix("a", nullptr, nullptr));

  EXPECT_TRUE(wb::wstr_HasPrefix(u"Ёлка", u"ёл", false));
  EXPECT_FALSE(wb::wstr_HasPrefix(u"Ёлка", u"ёл", true));
  EXPECT_FALSE(wb::wstr_HasPrefix(u"abc", u"", false));  // the prefix must not be empty
  EXPECT_FALSE(mt::wstr_HasPrefix(u"ab", &length, u"AB"));  // always case-sensitive
}

// Both fold letter case without caseSensitive; the workbench with the
// system's upper-casing (Ё stays apart from Е, ß has no capital), the map
// tool with its own table (Ё and ё fold to Е, ß to ẞ).
TEST(TextForms, WideCompare) {
  const struct {
    const char16_t *first, *second;
    bool caseSensitive;
    int workbench, maptool;
  } cases[] = {
      {u"ёлка", u"ЁЛКА", false, 0, 0},     {u"ёлка", u"ЕЛКА", false, -1, 0},
      {u"straße", u"STRAẞE", false, -1, 0}, {u"abc", u"abd", false, -1, -1},
      {u"ab", u"AB", true, 1, 1},
  };
  for (const auto& c : cases) {
    std::uint32_t index = 99;
    EXPECT_EQ(wb::wstr_Compare(c.first, c.second, c.caseSensitive, &index), c.workbench)
        << "workbench case " << &c - cases;
    EXPECT_EQ(mt::wstr_Compare(c.first, c.second, c.caseSensitive), c.maptool) << "map tool case " << &c - cases;
  }
  std::uint32_t index = 99;
  wb::wstr_Compare(u"ёлка", u"ЕЛКА", false, &index);
  EXPECT_EQ(index, 0u);  // the first difference
}

// Code page 1251 through each program's own table: Cyrillic letters alike;
// the workbench sign-extends the other bytes from 0x80, the map tool keeps
// their values. Other pages go through the system in both.
TEST(TextForms, CodePage1251Tables) {
  const struct {
    const char* bytes;
    std::u16string workbench, maptool;
  } cases[] = {
      {"\xC0\xE0\xA8\xB8\x41", u"\u0410\u0430\u0401\u0451A", u"\u0410\u0430\u0401\u0451A"},
      {"\x96\x80\xBF", std::u16string({0xFF96, 0xFF80, 0x0457}), std::u16string({0x96, 0x80, 0x0457})},
      {"\xE9t\xE9", u"\u0439t\u0439", u"\u0439t\u0439"},
  };
  for (const auto& c : cases) {
    char16_t wide[8];
    wb::CodePageToWide(1251, 0, c.bytes, -1, wide, 8);
    EXPECT_EQ(std::u16string(wide), c.workbench) << c.bytes;
    mt::CodePageToWide(1251, 8, wide, c.bytes);
    EXPECT_EQ(std::u16string(wide), c.maptool) << c.bytes;
  }
  // Both stop one short of the room they were given.
  char16_t wide[8];
  wb::CodePageToWide(1251, 0, "\xC0\xC1\xC2", -1, wide, 3);
  EXPECT_EQ(std::u16string(wide), u"АБ");
  mt::CodePageToWide(1251, 3, wide, "\xC0\xC1\xC2\xC3\xC4");
  EXPECT_EQ(std::u16string(wide), u"АБ");
  mt::CodePageToWide(1252, 8, wide, "\xE9t\xE9");
  EXPECT_EQ(std::u16string(wide), u"été");
  mt::CodePageToWide(4242, 8, wide, "x");
  EXPECT_EQ(wide[0], 0);
}

// One converter body serves both programs; only the 1251 table differs.
TEST(TextForms, ConverterKeepsTheLastTexts) {
  using ToWide = const char16_t* (*)(cTextConv*, std::uint32_t, const char*, std::uint32_t);
  const struct {
    const char* program;
    ToWide toWide;
    char16_t unit96;  // what the byte 0x96 becomes
  } forms[] = {{"workbench", wb::cTextConv_ToWide, 0xFF96}, {"map tool", mt::cTextConv_ToWide, 0x96}};
  for (const auto& f : forms) {
    cTextConv converter;
    cTextConv_Init(&converter);
    EXPECT_EQ(std::u16string(f.toWide(&converter, 1251, "\xCC\xE8\xF0", 0)), u"Мир") << f.program;
    EXPECT_EQ(std::string(static_cast<const char*>(converter.narrow.items)), "\xCC\xE8\xF0") << f.program;
    EXPECT_EQ(std::u16string(f.toWide(&converter, 1251, "\xC3\xEE\xF0\xEE\xE4", 3)), u"Гор") << f.program;
    EXPECT_EQ(std::u16string(f.toWide(&converter, 65001, "\xD0\x96\xD0\x96", 4)), u"ЖЖ") << f.program;
    EXPECT_EQ(std::u16string(f.toWide(&converter, 1251, nullptr, 0)), u"") << f.program;
    EXPECT_EQ(f.toWide(&converter, 1251, "\x96", 1)[0], f.unit96) << f.program;
    cTextConv_Free(&converter);
  }
}

// The library's checksum (not the common CRC-32) under each program's
// argument order, whole and continued.
TEST(TextForms, ChecksumsAgree) {
  const struct {
    const char* text;
    std::uint32_t sum;
  } cases[] = {{nullptr, 0u}, {"", 0u}, {"abc", 0x5AEB2AAEu}};
  for (const auto& c : cases) {
    const auto n = static_cast<std::uint32_t>(c.text ? std::strlen(c.text) : 0);
    const std::string name = c.text ? c.text : "<null>";
    EXPECT_EQ(wb::Crc32_Calc(c.text, n), c.sum) << name;
    std::uint32_t out = 0;
    EXPECT_EQ(mt::Crc32_Calc(n, &out, c.text), c.sum) << name;
    EXPECT_EQ(out, c.sum) << name;
  }
  std::uint32_t workbench = 0, maptool = 0;
  wb::Crc32_Update(&workbench, "a", 1);
  mt::Crc32_Update(1, &maptool, "a");
  EXPECT_EQ(wb::Crc32_Update(&workbench, "bc", 2), 0x5AEB2AAEu);
  EXPECT_EQ(mt::Crc32_Update(2, &maptool, "bc"), 0x5AEB2AAEu);
  EXPECT_EQ(wb::Crc32_Update(&workbench, "x", 0), 0x5AEB2AAEu);
  EXPECT_EQ(mt::Crc32_Update(0, &maptool, nullptr), 0x5AEB2AAEu);
  EXPECT_EQ(workbench, maptool);
}

// The workbench stores packed hours in 16-bit fields; the map tool keeps 32 bits.
TEST(TextForms, PackedHoursNow) {
  const struct {
    int year, month, day, hour;
  } moments[] = {{2014, 2, 21, 10}, {2020, 12, 31, 23}};
  for (const auto& m : moments) {
    const std::time_t moment = LocalPartsToTime(m.year, m.month, m.day, m.hour, 30, 0);
    kwlib::setClockForTesting([moment] { return moment; });
    const std::uint32_t full = kwlib::packHours(m.year, m.month, m.day, m.hour);
    EXPECT_EQ(wb::PackedHoursNow(), full & 0xFFFF) << m.year;
    EXPECT_EQ(mt::PackedHoursNow(), full) << m.year;
  }
  kwlib::setClockForTesting({});
  EXPECT_EQ(kwlib::packHours(2014, 2, 21, 10), 28786u);
  EXPECT_GT(kwlib::packHours(2020, 12, 31, 23), 0xFFFFu);
}

}  // namespace
