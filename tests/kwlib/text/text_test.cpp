// Text functions both programs share.

#include "kwlib/text/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/codepage.h"

namespace {

// Small letters lie at different distances above their capitals in this code page, so one
// subtraction would not do: 0xE9 folds by 0x20 to 0xC9, 0x90 by 0x10 to 0x80, 0xB4 by 0x0F to 0xA5
// and 0xBE by 1 to 0xBD. The bytes 0x40, 0x5F and 0x7B lie beside or between the Latin letter
// ranges and must stay as they are.
TEST(Text, FoldCaseMapsCodePage1251LettersToCapitals) {
  struct Case {
    unsigned char byte, folded;
  } cases[] = {{0xE9, 0xC9}, {0x40, 0x40}, {0xB4, 0xA5}, {'a', 'A'}, {'Z', 'Z'}, {0x5F, 0x5F}, {0x7B, 0x7B},
               {0x90, 0x80}, {0x83, 0x81}, {0x9F, 0x8F}, {0xBE, 0xBD}, {0xBC, 0xA3}, {0xB8, 0xA8}, {0xFF, 0xDF},
               {0x82, 0x82}, {0xA0, 0xA0}, {0xC5, 0xC5}};
  // The cast to int makes a failure print the byte as a hex number; an unsigned char would be
  // printed as a character.
  for (const Case& c : cases) EXPECT_EQ(char_FoldCase(c.byte), c.folded) << std::hex << int(c.byte);
}

// The result is the sign of the first text against the second. The index is the place of the first
// difference, or the length of the shorter text when the longer one begins with it: ab against abc
// gives -1 and 2. With exact set, a (0x61) is greater than A (0x41) at index 0.
TEST(Text, CompareReportsOrderAndFirstDifference) {
  struct Case {
    const char *first, *second;
    bool exact;
    int result;
    std::uint32_t index;
  } cases[] = {{"abc", "ABD", false, -1, 2},
               {"ab", "abc", false, -1, 2},
               {"abc", "ab", false, 1, 2},
               {"abc", "ABC", false, 0, 3},
               {"abc", "ABC", true, 1, 0},
               {"\xEC\xEE\xF1\xEA\xE2\xE0", "\xCC\xCE\xD1\xCA\xC2\xC0", false, 0, 6},  // москва / МОСКВА
               {"\xE0", "b", false, 1, 0},  // bytes compare as unsigned
               {nullptr, "", false, 0, 0}};
  for (const Case& c : cases) {
    // Starts at a value that none of the cases expects, so a call that leaves the index unset
    // fails, also for the null text.
    std::uint32_t index = 99;
    EXPECT_EQ(str_Compare(c.first, c.second, c.exact, &index), c.result) << (c.first ? c.first : "null");
    EXPECT_EQ(index, c.index) << (c.first ? c.first : "null");
  }
  // Either character of the set ends either text, so name before the bar equals NAME before the
  // angle bracket.
  EXPECT_EQ(str_CompareUpTo("name|x", "NAME>y", false, "|>"), 0);
  EXPECT_EQ(str_CompareUpTo("nam|x", "NAME>y", false, "|>"), -1);
  EXPECT_EQ(str_CompareField("Town\tx", "TOWN,y", "\t,"), 0);
}

TEST(Text, WideComparisons) {
  int whole = -1;
  // The second text need only begin the first for a result of 0, and the hyphen matches the space;
  // whole then tells whether the first text ends there too.
  EXPECT_EQ(wstr_CompareWord(u"Saint-Petersburg", u"SAINT PETER", &whole), 0);
  EXPECT_EQ(whole, 0);
  EXPECT_EQ(wstr_CompareWord(u"SAINT PETER", u"SAINT PETER", &whole), 0);
  EXPECT_EQ(whole, 1);
  EXPECT_EQ(wstr_CompareWord(u"SAIN", u"SAINT", &whole), -1);
  EXPECT_EQ(wstr_CompareWord(u"SAIZ", u"SAINT", &whole), 1);

  // The tab ends the first line as the carriage return ends the second, so abc meets abc.
  EXPECT_EQ(wstr_CompareLine(u"abc\tx", u"abc\r\n"), 0);
  EXPECT_EQ(wstr_CompareLine(u"ab\tx", u"abc"), -1);

  std::uint32_t index = 0;
  EXPECT_EQ(wstr_CompareSkipping(u"a-b c", u"ABC", u"- ", &index), 0);
  EXPECT_EQ(wstr_CompareSkipping(u"ab", u"ABC", u"-", &index), -1);
  // The texts agree for two characters, and the first ends where the second still has its C.
  EXPECT_EQ(index, 2u);

  // The part from the slash up to the space is an alternative that may be passed over, which
  // leaves Main St on both sides.
  EXPECT_EQ(wstr_CompareSkippingAlternates(u"Main/Old St", u"Main St"), 0);
  EXPECT_EQ(wstr_CompareSkippingAlternates(u"/a", u"/b"), 1);  // sign of second minus first
  // Alternatives after a shared beginning, on either side, and plain texts.
  EXPECT_EQ(wstr_CompareSkippingAlternates(u"Main St/Old", u"Main St"), 0);
  EXPECT_EQ(wstr_CompareSkippingAlternates(u"Main St", u"Main St/Old (X)"), 1);
  // With x passed over, c meets d, and second minus first is positive; the swapped call below
  // gives the opposite sign.
  EXPECT_EQ(wstr_CompareSkippingAlternates(u"Ab/x c", u"Ab d"), 1);
  EXPECT_EQ(wstr_CompareSkippingAlternates(u"Ab d", u"Ab/x c"), -1);
  EXPECT_EQ(wstr_CompareSkippingAlternates(u"/a/b", u"/a/c"), 1);
  EXPECT_EQ(wstr_CompareSkippingAlternates(u"Abc", u"Abc"), 0);
  EXPECT_EQ(wstr_CompareSkippingAlternates(u"Abc", u"Ab"), -1);
  EXPECT_TRUE(wstr_HasPrefixNoCase(u"Straße", u"STRA"));
  // Null is not treated alike on both sides: a null text counts as having the prefix, a null
  // prefix as not matching.
  EXPECT_TRUE(str_HasPrefixNoCase(nullptr, "x"));
  EXPECT_FALSE(str_HasPrefixNoCase("ab", nullptr));
  // The last argument asks for exact case despite the function's name, so the same search gives
  // null when it is true.
  EXPECT_STREQ(str_FindNoCase("Catalog.TXT", ".txt", false), ".TXT");
  EXPECT_EQ(str_FindNoCase("Catalog.TXT", ".txt", true), nullptr);
}

TEST(Text, OwnCaseTables) {
  struct Case {
    char16_t in, upper;
  } upper[] = {{u'a', u'A'},      {u'ß', 0x1E9E},   {u'ё', u'Е'},     {u'Ё', u'Е'},     {u'ÿ', u'ß'},
               {0x00F7, 0x00D7},  {u'ж', u'Ж'},     {0x0450, 0x0400}, {0x0101, 0x0100}, {0x013A, 0x0139},
               {0x1EF9, 0x1EF8},  {0x0259, 0x018F}, {0x04E9, 0x04E8}, {u'A', u'A'},     {0x0100, 0x0100}};
  // Which code of a pair is the capital depends on the range: 0x0101 goes down to the even 0x0100,
  // but 0x013A to the odd 0x0139.
  for (const Case& c : upper) EXPECT_EQ(wchar_ToUpper(c.in), c.upper) << std::hex << int(c.in);
  struct LowerCase {
    char16_t in, lower;
  } lower[] = {{u'A', u'a'}, {0x1E9E, u'ß'}, {u'Ж', u'ж'}, {0x0401, 0x0451}, {0x00D7, 0x00F7},
               {0x1E96, 0x1E97}, {0x018F, 0x01DD}, {0x0139, 0x013A}, {u'a', u'a'}};
  // Lowering does not undo raising: 0x0259 rises to 0x018F, which lowers to 0x01DD.
  for (const LowerCase& c : lower) EXPECT_EQ(wchar_ToLower(c.in), c.lower) << std::hex << int(c.in);
  char16_t text[] = u"straße";
  wstr_ToUpperInPlace(text);
  // The escape takes exactly four hex digits, so the literal ends in the capital sharp s followed
  // by a plain E.
  EXPECT_EQ(std::u16string(text), u"STRA\u1E9EE");
}

TEST(Text, SystemCaseMapping) {
  EXPECT_EQ(wchar_ToUpperSys(u'ё'), u'Ё');  // the system keeps Ё apart from Е
  EXPECT_EQ(wchar_ToUpperSys(u'ß'), u'ß');
  // Half of a surrogate pair has no case of its own and comes back unchanged.
  EXPECT_EQ(wchar_ToUpperSys(0xD800), 0xD800);
  char16_t text[] = u"abc\u0436";
  EXPECT_EQ(std::u16string(wstr_ToUpperSys(text)), u"ABC\u0416");
  EXPECT_EQ(char_ToLowerSys('Q'), 'q');
  // The code page is set before each of the two calls because it decides what byte 0xC0 means:
  // Cyrillic А under 1251, À under 1252.
  platform::win::setAnsiCodePage(1251);
  EXPECT_EQ(static_cast<unsigned char>(char_ToLowerSys('\xC0')), 0xE0);
  platform::win::setAnsiCodePage(1252);
  EXPECT_EQ(static_cast<unsigned char>(char_ToLowerSys('\xC0')), 0xE0);  // À to à
}

TEST(Text, Finders) {
  std::uint32_t index = 99;
  const char* delimiter = nullptr;
  const char* set = ":/\\";
  // The colon and the backslash form one run that is skipped whole, while index and delimiter keep
  // the place where the run began.
  EXPECT_STREQ(str_AfterDelims(set, "C:\\maps\\x.kwmap", &index, &delimiter), "maps\\x.kwmap");
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(*delimiter, ':');
  EXPECT_EQ(str_AfterDelims(set, "abc", &index, nullptr), nullptr);
  EXPECT_EQ(index, 3u);
  // Nothing follows the run, so the result is null and the index is the full length 4, not the
  // run's start at 2.
  EXPECT_EQ(str_AfterDelims(set, "ab::", &index, nullptr), nullptr);
  EXPECT_EQ(index, 4u);
  std::uint32_t wideIndex = 0;
  EXPECT_EQ(std::u16string(wstr_AfterDelims(u" \t", u"a \tb", &wideIndex, nullptr)), u"b");
  EXPECT_EQ(wideIndex, 1u);

  EXPECT_STREQ(str_FindNameSeparator("Name(old)"), "(old)");
  EXPECT_STREQ(str_SkipUtf8Bom("\xEF\xBB\xBFkey"), "key");
  EXPECT_EQ(std::u16string(wstr_FindSpeedKey(u"MaxSpeed=5")), u"Speed=5");
  // The search for the key stays within the line, so a Speed after the newline is not found.
  EXPECT_EQ(wstr_FindSpeedKey(u"Max\nSpeed"), nullptr);
  EXPECT_EQ(wstr_FindAnyOf(u"", u"a"), nullptr);
  // The earliest match in the text wins, whatever the order of the set: y comes before z.
  EXPECT_EQ(std::u16string(wstr_FindAnyOf(u"xyz", u"zy")), u"yz");
  EXPECT_EQ(std::u16string(wstr_FindLastChar(u"a/b/c", u'/')), u"/c");
  EXPECT_STREQ(str_Find("abcabc", "ca"), "cabc");
  EXPECT_EQ(str_Len(nullptr), 0u);
}

TEST(Text, InPlaceEdits) {
  char16_t text[] = u"^a/b^c";
  EXPECT_EQ(std::u16string(wstr_StripCaretSlash(text)), u"abc");
  char16_t padded[] = u"ab \t ";
  // The returned pointer marks the new end, so its distance from the start is the trimmed length.
  EXPECT_EQ(wstr_TrimRight(padded, 5) - padded, 2);
  char16_t blanks[] = u"   ";
  EXPECT_EQ(wstr_TrimRight(blanks, 3) - blanks, 1);  // the first character stays
  char16_t copy[8];
  wstr_CopyN(u"abcdef", copy, 3);
  EXPECT_EQ(std::u16string(copy), u"abc");
  std::string longName(300, 'x');
  char path[300];
  // The copy is cut to 260 characters, so the target needs room for 261 with the terminator.
  str_CopyPath(longName.c_str(), path);
  EXPECT_EQ(std::string(path).size(), 260u);
}

TEST(Text, IntegerReaders) {
  struct Case {
    const char* text;
    std::int32_t value;
    char endsAt;
  } cases[] = {{"  -42x", -42, 'x'}, {"0 7", 7, 0}, {"12-3", 12, '-'}, {"7 8", 7, ' '}, {"abc", 0, 'a'}, {"-", 0, 0}};
  // A zero followed by a space is passed over, so "0 7" reads 7, whereas "7 8" stops at the space.
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(str_ToInt(c.text, &end), c.value) << c.text;
    EXPECT_EQ(*end, c.endsAt) << c.text;
  }
  const char16_t* end = nullptr;
  EXPECT_EQ(wstr_ToInt(u"0 7", &end), 0);  // the wide form ends after any digit
  EXPECT_EQ(wstr_ToInt(u" -15;", &end), -15);
  EXPECT_EQ(*end, u';');
  EXPECT_EQ(wstr_ParseHex(u"0x1F"), 31u);
  EXPECT_EQ(wstr_ParseHex(u" 1F"), 31u);
  // After a leading zero the hex reader needs an x, so the A is not read; without the zero, as in
  // 1F, no prefix is needed.
  EXPECT_EQ(wstr_ParseHex(u"0A"), 0u);
  EXPECT_EQ(wstr_ParseBinary(u"0b101"), 5u);
  // Binary digits count only after 0b.
  EXPECT_EQ(wstr_ParseBinary(u"101"), 0u);
}

TEST(Text, NumberWriters) {
  struct Case {
    double value;
    const char16_t* text;
  } cases[] = {{-1.5, u"-1.5"}, {100, u"100."}, {0.000001, u"0.000001"}, {2.5, u"2.5"},
               {0.125, u"0.125"}, {3.0, u"3."}, {0.1234567, u"0.123456"}};
  // Decimals are cut after six places, not rounded, and trailing zeros go while the point stays:
  // 0.1234567 gives 0.123456 and 100 gives "100." with its point.
  for (const Case& c : cases) {
    char16_t buffer[40];
    std::uint32_t length = 0;
    EXPECT_EQ(wstr_FromDouble(c.value, &length, buffer), length);
    EXPECT_EQ(std::u16string(buffer), c.text) << c.value;
  }
  char16_t digits[40];
  std::uint32_t count = 0;
  EXPECT_EQ(std::u16string(wstr_FromUIntBase(4294967295u, 10, digits, &count)), u"4294967295");
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(std::u16string(wstr_FromUIntBase(255, 16, digits, &count)), u"FF");
  // Base 1 has no usable digits and yields an empty text.
  EXPECT_EQ(std::u16string(wstr_FromUIntBase(5, 1, digits, &count)), u"");
  EXPECT_EQ(wstr_FromUInt(0, digits, nullptr), 1u);
}

TEST(Text, WidePrintfUsesWideStringsAndNeverOverruns) {
  char16_t buffer[64];
  // Here %s takes wide text and %S bytes. The value 2.25 is exact in binary, so one decimal rounds
  // the tie to the even digit, 2.2, and width 5 pads it to 002.2.
  const std::uint32_t length =
      wstr_Printf(buffer, 64, u"%s=%d %S %c %05.1f %x%%", u"Город", -3, "bytes", u'Ж', 2.25, 255u);
  EXPECT_EQ(std::u16string(buffer), u"Город=-3 bytes Ж 002.2 ff%");
  EXPECT_EQ(length, std::u16string(buffer).size());
  char16_t small[5];
  // The return value counts the characters stored, not those needed: room for 5 holds 4 digits and
  // the terminator.
  EXPECT_EQ(wstr_Printf(small, 5, u"%d", 123456), 4u);
  EXPECT_EQ(std::u16string(small), u"1234");
  EXPECT_EQ(wstr_Printf(buffer, 64, u"[%-4s][%4s]", u"ab", u"cd"), 12u);
  EXPECT_EQ(std::u16string(buffer), u"[ab  ][  cd]");
}

}  // namespace
