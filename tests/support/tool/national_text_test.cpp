/*
 * Checks texts whose first bytes tell how the rest is encoded: 27 and a code byte, or no tag at
 * all. Wide strings are converted to the stored form and back, then the byte-level helpers for
 * size, copying, appending, searching and line breaks are run on the same forms. Small builders
 * make the expected bytes, with the terminator where it is compared. Results made without a
 * caller's buffer come from the process heap and are held by HeapText, which frees them there.
 */
#include "chart/model/detail/element_rows.h"
#include "support/tool/national_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "support/tool/detail/national_tables.h"
#include "support/tool/tool_heap.h"

namespace {

namespace win = platform::win;

// Blocks go back to the heap they came from; plain delete would be wrong for them. unique_ptr does
// not call this for a null pointer.
struct ProcessHeapFree {
  void operator()(void* block) const { Tool_HeapFree(Tool_ProcessHeap(), block); }
};
template <typename T>
using HeapText = std::unique_ptr<T, ProcessHeapFree>;

// The stored bytes of a national text, terminator included.
std::string stored(const char* text) { return std::string(text, Tool_NationalTextSize(text)); }

// Adds no terminator: callers append one where the stored bytes are compared, and otherwise
// c_str() supplies it.
std::string tagged(char code, const std::string& body) { return std::string{'\x1b', code} + body; }

// 27, 2, the units little-endian, a zero unit.
std::string wideForm(std::u16string_view units) {
  std::string bytes = "\x1b\x02";
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  // The zero unit takes two bytes, and the string's own hidden terminator would supply just one.
  bytes.append(2, '\0');
  return bytes;
}

std::u16string toWide(const std::string& national, int untaggedIsDos = 0) {
  HeapText<char16_t> wide(Tool_NationalToWide(national.c_str(), nullptr, untaggedIsDos));
  // A visible marker keeps a refused text apart from an empty one in the comparisons.
  if (!wide) return u"<null>";
  return std::u16string(wide.get());
}

std::string toNational(const std::u16string& text, int allowCode10 = 0) {
  HeapText<char> national(Tool_WideToNational(text.c_str(), nullptr, allowCode10));
  return national ? stored(national.get()) : "<null>";
}

TEST(NationalText, StoresEachTextInItsCodeAndReadsItBack) {
  struct Case {
    const char* name;
    std::u16string text;
    int allowCode10;
    std::string national;  // terminator included
  };
  // Both Cyrillic codes use the same bytes for this word, so the two Russian cases differ in the
  // tag alone.
  const std::string moscow = "\x8C\xAE\xE1\xAA\xA2\xA0";
  const Case cases[] = {
      {"Russian as DOS Cyrillic", u"Москва", 0, tagged('r', moscow) + '\0'},
      {"Russian as Cyrillic-Baltic", u"Москва", 1, tagged('\x0a', moscow) + '\0'},
      {"Western", u"Zürich", 0, tagged('e', "Z\x81rich") + '\0'},
      {"Western and Russian mixed", u"Zürich Ж", 0, wideForm(u"Zürich Ж")},
      {"Latin extended", u"Łódź", 0, wideForm(u"Łódź")},
      {"ASCII only", u"Chart 12|b", 0, std::string("Chart 12|b") + '\0'},
      {"signs below U+00C0 stay plain", u"12\u00B0 \u00A9", 0, std::string("12\xB0 \xA9") + '\0'},
      {"empty", u"", 0, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toNational(c.text, c.allowCode10), c.national);
    EXPECT_EQ(toWide(c.national), c.text);
  }
}

TEST(NationalText, UkrainianOrSerbianAloneIsStoredWideAndReadsBack) {
  // Letters outside the Russian alphabet, for which the wide form is chosen even when code 10 is
  // allowed.
  for (const std::u16string text : {u"Ї Є", u"ґ-1", u"\u0409\u045A", u"Ї\u0402"}) {
    EXPECT_EQ(Tool_ChooseNationalCode(text.c_str()), TOOL_NATIONAL_UTF16);
    const std::string national = toNational(text);
    EXPECT_EQ(national, wideForm(text));
    EXPECT_EQ(toWide(national), text);
    EXPECT_EQ(toNational(text, 1), wideForm(text));
  }
}

TEST(NationalText, ChoosesTheCodeByCharacterClasses) {
  struct Case {
    std::u16string text;
    int code;
  };
  // Nothing from U+00C0 up gives 0, Russian alone 'r', Western alone 'e', and a mixture or another
  // letter gives 2, the wide form.
  const Case cases[] = {
      {u"", 0},           {u"abc \u00BF", 0},     {u"ёЁ", 'r'}, {u"Šiš Žž", 'e'},
      {u"Ā", 2},          {u"ЖÖ", 2},            {u"€", 2},    {u"中", 2},
  };
  // Printed as a number, since codes such as 2 have no visible character.
  for (const Case& c : cases) EXPECT_EQ(Tool_ChooseNationalCode(c.text.c_str()), c.code) << int(c.code);
  EXPECT_EQ(Tool_ChooseNationalCode(nullptr), 0);
}

TEST(NationalText, CharactersWithoutAByteBecomeADot) {
  // U+00A4 is neither a Russian letter nor in the Western table's reach for 'r'.
  EXPECT_EQ(toNational(u"Я\u00A4"), tagged('r', "\x9F.") + '\0');
  // Signs below U+00C0 do not affect the choice of code, so they can end up in one that lacks
  // them. Here the micro sign has byte E6, but the no-break space has none and becomes a dot.
  EXPECT_EQ(toNational(u"é\u00B5\u00A0x"), tagged('e', "\x82\xE6.x") + '\0');
}

TEST(NationalText, Utf8AndWideFormsRoundTrip) {
  // The last character lies beyond U+FFFF and takes two units, so a conversion that handles units
  // one by one would break it in UTF-8.
  const std::u16string text = u"Zürich Москва \U0001F30D";
  EXPECT_EQ(toWide(tagged('u', win::utf16ToUtf8(text)) + '\0'), text);
  EXPECT_EQ(toWide(wideForm(text)), text);
  EXPECT_EQ(toNational(text), wideForm(text));
}

TEST(NationalText, BadUtf8GivesNullForNewAndCallerBuffers) {
  // A lead byte with nothing after it, a byte that UTF-8 never uses, and an encoded surrogate. The
  // literal is split before "b" because the hex escape would otherwise take it in as another
  // digit.
  for (const std::string body : {"\xC3", "a\xFF" "b", "\xED\xA0\x80"}) {
    const std::string text = tagged('u', body) + '\0';
    EXPECT_EQ(Tool_NationalToWide(text.c_str(), nullptr, 0), nullptr);
    char16_t buffer[16];
    EXPECT_EQ(Tool_NationalToWide(text.c_str(), buffer, 0), nullptr);
  }
  EXPECT_EQ(Tool_NationalToWide(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(Tool_WideToNational(nullptr, nullptr, 0), nullptr);
}

TEST(NationalText, ReadingRulesOfSingleBytes) {
  struct Case {
    const char* name;
    std::string national;
    int untaggedIsDos;
    std::u16string text;
  };
  // The same byte changes meaning with the tag: F0 is Ё under 'r' or as plain DOS text, but Ē
  // under 'l'. The flag for untagged text is 1 just in the DOS cases.
  const Case cases[] = {
      {"plain F0 F1 as DOS", "\xF0\xF1", 1, u"Ёё"},
      {"plain DOS gap reads as blank", "\xB0", 1, u" "},
      {"plain as Windows-1252", "\x80\xE9", 0, u"€é"},
      {"plain 1252 gap keeps its value", "\x81", 0, u"\u0081"},
      {"'l' Russian letter", tagged('l', "\xE0"), 0, u"р"},
      {"'l' Latvian letters", tagged('l', "\xB5\xF0\xFD"), 0, u"ĀĒš"},
      {"'R' like 'r'", tagged('R', "\x8C\xF0"), 0, u"МЁ"},
      {"code 10", tagged('\x0a', "\xC1\xB4\xFE"), 0, u"äҐЁ"},
      {"'s' like 'e'", tagged('s', "\x9F\xE7"), 0, u"fž"},
      {"unknown code reads Latin-1", tagged('x', "\xE9\x80"), 0, u"é\u0080"},
      {"lone escape is no tag", "\x1b", 0, u"\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toWide(c.national, c.untaggedIsDos), c.text);
  }
}

TEST(NationalText, TablesAgreeWithTheSystemCodePagesOutsideTheirChanges) {
  // Positions where the Western table is not compared with code page 850.
  const std::vector<int> westernChanges = {0x9F, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB9, 0xBA, 0xBB, 0xBC, 0xBF,
                                           0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC,
                                           0xCD, 0xCE, 0xD0, 0xD1, 0xD5, 0xD9, 0xDA, 0xDB, 0xDC, 0xDF, 0xE7,
                                           0xE8, 0xF2, 0xFE, 0xFF};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    // The table starts at byte 80, so byte 80 is entry 0 and FF is entry 127.
    const char16_t western = tool::detail::westernTable()[byte - 0x80];
    const bool changed = std::find(westernChanges.begin(), westernChanges.end(), byte) != westernChanges.end();
    if (!changed) {
      EXPECT_EQ(western, win::toUtf16(one, 850)[0]) << std::hex << byte;
    }
    // Covers 80 to AF and E0 to F1, the letters of code page 866. The range between them is left
    // out, as B0 reads as a blank here and not as the system's character.
    const bool dosLetter = (byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xF1);
    if (dosLetter) {
      EXPECT_EQ(toWide(one, 1), win::toUtf16(one, 866)) << std::hex << byte;
      // F0 and F1 are left out because the ANSI conversion keeps F0 as it is, and in 1251 that
      // byte is another letter.
      if (byte != 0xF0 && byte != 0xF1) {
        char ansi[2];
        EXPECT_EQ(win::toUtf16(Tool_NationalToAnsi(one.c_str(), ansi), 1251), win::toUtf16(one, 866));
      }
    }
  }
}

TEST(NationalText, ToAnsiConvertsEachCodeToWindowsBytes) {
  struct Case {
    const char* name;
    std::string national;
    std::string ansi;
  };
  // Under 'e' the bytes are mapped by character, so 81 becomes FC, the ü of 1252. Under 'r' the
  // letters move to their 1251 places, while B0 to DF stay as they are.
  const Case cases[] = {
      {"plain is DOS Cyrillic", "\x8C\xAE\xE1 \xF0", "\xCC\xEE\xF1 \xF0"},
      {"'r' letters", tagged('r', "\x8C\xAE\xE1\xAA\xA2\xA0"), "\xCC\xEE\xF1\xEA\xE2\xE0"},
      {"'r' B0-DF unchanged", tagged('r', "\xB0\xC5\xDF"), "\xB0\xC5\xDF"},
      {"'e' Western to 1252", tagged('e', "Z\x81rich \x9C\xD0\xD1"), "Z\xFCrich \xA3\x9A\x8A"},
      {"'e' look-alike bytes", tagged('e', "\x9F\xC4\xEF\xF0\xE7\xE8"), "\x83\x97\x92\x96\x9E\x8E"},
      {"'s' like 'e'", tagged('s', "\x82"), "\xE9"},
      {"UTF-8 copied", tagged('u', "Z\xC3\xBC"), "Z\xC3\xBC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char output[32];
    EXPECT_EQ(Tool_NationalToAnsi(c.national.c_str(), output), output);
    EXPECT_EQ(std::string(output), c.ansi);
  }
  // Every non-blank Western position converts to the same character in 1252.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    // These four give a look-alike instead of the table's character: 9F reads as a plain f but
    // converts to 83, the florin sign of 1252.
    if (byte == 0x9F || byte == 0xC4 || byte == 0xEF || byte == 0xF0) continue;
    const std::string national = tagged('e', std::string(1, static_cast<char>(byte))) + '\0';
    char output[4];
    Tool_NationalToAnsi(national.c_str(), output);
    EXPECT_EQ(win::toUtf16(output, 1252), std::u16string(1, tool::detail::westernTable()[byte - 0x80]))
        << std::hex << byte;
  }
  const std::string wide = wideForm(u"x");
  // Filled beforehand, so the empty string below proves that a refused wide text still clears the
  // caller's buffer.
  char output[4] = "zz";
  EXPECT_EQ(Tool_NationalToAnsi(wide.c_str(), output), nullptr);
  EXPECT_STREQ(output, "");
}

TEST(NationalText, LengthsSizesAndWalkingAList) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t length;
    std::size_t size;
  };
  // Length counts the prefix but not the terminator, and size adds one byte, or two for wide
  // texts. Three units give 2 + 6 = 8 and 10. The double escape has a three-byte prefix followed
  // by units: 3 + 4 = 7 and 9.
  const Case cases[] = {
      {"empty", std::string(1, '\0'), 0, 1},
      {"plain", std::string("abc") + '\0', 3, 4},
      {"tagged", tagged('r', "\x8C") + '\0', 3, 4},
      {"wide of three units", wideForm(u"a\u0100b"), 8, 10},
      {"wide empty", wideForm(u""), 2, 4},
      {"double escape", std::string("\x1b\x1bX" "a\0b\0\0\0", 9), 7, 9},
  };
  std::string list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tool_NationalTextLength(c.text.data()), c.length);
    EXPECT_EQ(Tool_NationalTextSize(c.text.data()), c.size);
    // Stored texts are laid end to end with their terminators, which is the layout the walk below
    // steps through.
    list += c.text;
  }
  const char* walk = list.data();
  for (const Case& c : cases) {
    EXPECT_EQ(std::memcmp(walk, c.text.data(), c.size), 0) << c.name;
    walk = Tool_NextNationalText(walk);
  }
  // Landing exactly on the end shows that no step was a byte too short or too long, even after
  // wide texts.
  EXPECT_EQ(walk, list.data() + list.size());
  EXPECT_EQ(Tool_NationalTextLength(nullptr), 0u);
  EXPECT_EQ(Tool_NationalTextSize(nullptr), 0u);
  EXPECT_EQ(Tool_NextNationalText(nullptr), nullptr);

  const char16_t strings[] = u"ab\0\0c";
  const char16_t* next = Tool_NextWideString(strings);
  // Skips "ab" and its zero to reach the empty string at 3; the next step passes one zero and
  // reaches "c" at 4.
  EXPECT_EQ(next, strings + 3);
  EXPECT_EQ(Tool_NextWideString(next), strings + 4);
}

TEST(NationalText, CopyDupAndAppendKeepTheDestinationsForm) {
  char buffer[64];
  const std::string wide = wideForm(u"Жa");
  EXPECT_EQ(stored(Tool_CopyNationalText(buffer, wide.c_str())), wide);
  HeapText<char> dup(Tool_NationalTextDup(wide.c_str()));
  EXPECT_EQ(stored(dup.get()), wide);
  EXPECT_EQ(Tool_NationalTextDup(nullptr), nullptr);

  struct Case {
    const char* name;
    std::string destination;
    std::string source;
    std::string result;
  };
  // The destination decides the form. A wide one converts what is added, while a tagged one takes
  // the bytes as they are. With unlike tags the second prefix therefore stays in the middle, as
  // 27, 'r', 8C, 27, 'e', 81.
  const Case cases[] = {
      {"wide + wide", wideForm(u"Ж"), wideForm(u"ÿ1"), wideForm(u"Жÿ1")},
      {"wide + tagged converts the characters", wideForm(u"Ж"), tagged('r', "\x8C") + '\0', wideForm(u"ЖМ")},
      {"wide + plain 1252", wideForm(u"Ж"), std::string("\x80z") + '\0', wideForm(u"Ж€z")},
      {"same prefix is dropped", tagged('r', "\x8C") + '\0', tagged('r', "\xAE") + '\0',
       tagged('r', "\x8C\xAE") + '\0'},
      {"other prefix stays", tagged('r', "\x8C") + '\0', tagged('e', "\x81") + '\0',
       tagged('r', "\x8C") + tagged('e', "\x81") + '\0'},
      {"plain + plain", std::string("ab") + '\0', std::string("cd") + '\0', std::string("abcd") + '\0'},
      {"empty + wide is a copy", std::string(1, '\0'), wideForm(u"Ж"), wideForm(u"Ж")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fills the rest with a nonzero byte, so a missing terminator is not hidden by zeros left from
    // the case before.
    std::memset(buffer, 0x55, sizeof buffer);
    std::memcpy(buffer, c.destination.data(), c.destination.size());
    EXPECT_EQ(Tool_AppendNationalText(buffer, c.source.c_str()), buffer);
    EXPECT_EQ(stored(buffer), c.result);
  }
}

TEST(NationalText, FindsPatternsInBytesOrUnits) {
  const std::string text = tagged('r', "abcab") + '\0';  // length 7
  const std::string wide = wideForm(u"xЖyЖ");            // 5 units with the prefix
  // Uses raw pointers because some cases pass null, so the strings behind them must stay alive
  // until the loop is done.
  struct Case {
    const char* name;
    const char* text;
    const char* pattern;
    std::size_t position;
  };
  const std::string taggedPattern = tagged('r', "ca") + '\0';
  const std::string widePattern = wideForm(u"Жy");
  const std::string wideMissing = wideForm(u"Жx");
  // No match gives the length plus one: 7 gives 8, 2 gives 3, a null text gives 1, and the 5 units
  // of the wide text give 6. In wide texts the prefix is unit 0 and x is unit 1, so Ж is found at
  // 2.
  const Case cases[] = {
      {"first match counts the prefix", text.c_str(), "ab", 2},
      {"pattern loses its prefix", text.c_str(), taggedPattern.c_str(), 4},
      {"no match", text.c_str(), "abd", 8},
      {"pattern longer than text", "ab", "abc", 3},
      {"empty pattern", "ab", "", 0},
      {"null pattern", "ab", nullptr, 3},
      {"null text", nullptr, "a", 1},
      {"wide in units", wide.c_str(), widePattern.c_str(), 2},
      {"wide no match", wide.c_str(), wideMissing.c_str(), 6},
      {"byte pattern in wide text", wide.c_str(), "x", 6},
  };
  for (const Case& c : cases) EXPECT_EQ(Tool_FindNationalText(c.text, c.pattern), c.position) << c.name;
}

// Tab, line feed and printable ASCII count as plain, but a carriage return does not. A tag is
// skipped and the body judged by itself, so a tagged or wide text with ASCII content is plain too.
TEST(NationalText, PlainTextTest) {
  EXPECT_EQ(Tool_IsPlainText("Tab\tand\nline ~"), 1);
  EXPECT_EQ(Tool_IsPlainText("cr\r"), 0);
  EXPECT_EQ(Tool_IsPlainText("\xE9"), 0);
  EXPECT_EQ(Tool_IsPlainText((tagged('r', "abc") + '\0').c_str()), 1);
  EXPECT_EQ(Tool_IsPlainText((tagged('r', "\x8C") + '\0').c_str()), 0);
  EXPECT_EQ(Tool_IsPlainText(wideForm(u"abc").c_str()), 1);
  EXPECT_EQ(Tool_IsPlainText(wideForm(u"aЖ").c_str()), 0);
  EXPECT_EQ(Tool_IsPlainText("\x1b"), 0);  // not a tag: nothing is skipped past the end
}

TEST(NationalText, LineBreaksAndBars) {
  struct Case {
    const char* name;
    std::string barred;      // as stored
    std::string withBreaks;  // after Tool_BarsToLineBreaks
    std::string backToBars;  // after Tool_LineBreaksToBars of withBreaks
  };
  // A return and a line feed next to each other are one break in either order, so "\n\r" becomes
  // one "\r\n" and later one bar. Two bars in a row stay two breaks.
  const Case cases[] = {
      {"bars", std::string("a|b||c") + '\0', std::string("a\r\nb\r\n\r\nc") + '\0', std::string("a|b||c") + '\0'},
      {"mixed breaks", std::string("a\rb\nc\n\rd\r\n") + '\0', std::string("a\r\nb\r\nc\r\nd\r\n") + '\0',
       std::string("a|b|c|d|") + '\0'},
      {"code 10 prefix is no line feed", tagged('\x0a', "a|b") + '\0', tagged('\x0a', "a\r\nb") + '\0',
       tagged('\x0a', "a|b") + '\0'},
      {"wide", wideForm(u"Ж|ж\n"), wideForm(u"Ж\r\nж\r\n"), wideForm(u"Ж|ж|")},
      {"empty", std::string(1, '\0'), std::string(1, '\0'), std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeapText<char> breaks(Tool_BarsToLineBreaks(c.barred.c_str(), nullptr));
    ASSERT_NE(breaks, nullptr);
    EXPECT_EQ(stored(breaks.get()), c.withBreaks);
    // Works on the result of the first call, so mixed breaks come back as bars and not as they
    // were.
    HeapText<char> bars(Tool_LineBreaksToBars(breaks.get(), nullptr));
    EXPECT_EQ(stored(bars.get()), c.backToBars);
    // A bar grows from one byte to two, so a caller's buffer must be larger than the source; 64 is
    // ample for these cases.
    char buffer[64];
    EXPECT_EQ(stored(Tool_BarsToLineBreaks(c.barred.c_str(), buffer)), c.withBreaks);
  }
  EXPECT_EQ(Tool_BarsToLineBreaks(nullptr, nullptr), nullptr);
  EXPECT_EQ(Tool_LineBreaksToBars(nullptr, nullptr), nullptr);
}

}  // namespace
