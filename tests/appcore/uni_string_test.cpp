// The workbench's wide string: buffer growth, assignment and appending,
// code-page conversions and printf formatting.

#include "appcore/uni_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/codepage.h"

namespace uni_string_test {

// Restores the process's ANSI page when a test changed it.
class AnsiPage {
 public:
  // The initialiser reads the current page before the body replaces it. Objects in nested scopes
  // therefore restore in reverse order.
  explicit AnsiPage(std::uint32_t page) : m_previous(platform::win::ansiCodePage()) {
    platform::win::setAnsiCodePage(page);
  }
  ~AnsiPage() { platform::win::setAnsiCodePage(m_previous); }

 private:
  std::uint32_t m_previous;
};

// Length, capacity and terminator always agree.
void expectConsistent(const CUniString& s) {
  // Stops the helper before the buffer is read below; the calling test goes on.
  ASSERT_NE(s.GetBuffer(), nullptr);
  // A capacity of -1 means the string has no buffer of its own; its length is then 0 and
  // GetBuffer() still gives a terminated text.
  EXPECT_TRUE(s.Capacity() == -1 || s.Length() <= s.Capacity());
  EXPECT_EQ(s.GetBuffer()[s.Length()], 0);
  if (s.Capacity() == -1) {
    EXPECT_EQ(s.Length(), 0);
  }
}

// Each case acts on a fresh string and then checks capacity, text and consistency. Small needs are
// doubled, so "abc" needs 3 and gets 6, while 3000 gets 3000 + 2048 = 5048. The exact capacities
// are part of what is tested, so changing the growth rule means recomputing the table.
TEST(UniString, BufferModel) {
  struct Case {
    const char* what;
    std::function<void(CUniString&)> act;
    int capacity;
    std::u16string text;
  };
  const std::u16string thousand(1000, u'x');
  const Case cases[] = {
      {"default", [](CUniString&) {}, -1, u""},
      {"a small need doubles", [](CUniString& s) { s.Reserve(10, false); }, 20, u""},
      {"a need of 3000 adds 2048", [](CUniString& s) { s.Reserve(3000, false); }, 5048, u""},
      {"a need of 0 stays empty", [](CUniString& s) { s.Reserve(0, false); }, -1, u""},
      {"appending up to the capacity grows",
       [&](CUniString& s) {
         // Reserving 500 gives a capacity of 1000. The 1000 characters appended would exactly fill
         // it, yet the buffer grows to 2000: reaching the capacity already counts as too small.
         s.Reserve(500, false);
         s.Append(1000, thousand.data());
       },
       2000, thousand},
      {"growth keeps the text",
       [](CUniString& s) {
         s.AssignW(u"abc");
         s.Reserve(100, true);
       },
       200, u"abc"},
      {"growth without keeping empties",
       [](CUniString& s) {
         // Without the keep flag the text is dropped when the buffer grows; only the new capacity
         // of 200 remains.
         s.AssignW(u"abc");
         s.Reserve(100, false);
       },
       200, u""},
      {"an empty text frees the buffer",
       [](CUniString& s) {
         s.AssignW(u"abc");
         s.AssignW(u"");
       },
       -1, u""},
      {"a null text frees the buffer",
       [](CUniString& s) {
         s.AssignW(u"abc");
         s.AssignW(nullptr);
       },
       -1, u""},
      {"an empty string frees the buffer",
       [](CUniString& s) {
         s.AssignW(u"abc");
         s.Assign(CUniString());
       },
       -1, u""},
      {"release", [](CUniString& s) {
         s.AssignW(u"abc");
         s.Release();
       },
       -1, u""},
      {"trim a character only inside",
       [](CUniString& s) {
         s.AssignW(u"a.b");
         s.TrimRightChar(u'.');
       },
       6, u"a.b"},
      {"trim a run at the end",
       [](CUniString& s) {
         // Seven characters reserve 14. Trimming shortens the text to four and leaves the capacity
         // alone, and the dots between a and b stay.
         s.AssignW(u"a..b...");
         s.TrimRightChar(u'.');
       },
       14, u"a..b"},
      {"trim everything",
       [](CUniString& s) {
         // Trimming to nothing keeps the buffer of 6, unlike assigning an empty text, which frees
         // it and gives -1.
         s.AssignW(u"...");
         s.TrimRightChar(u'.');
       },
       6, u""},
      {"a terminator shortens",
       [](CUniString& s) {
         s.AssignW(u"abcdef");
         // Storing a zero inside the text moves the length to that index, here from 6 to 2; the
         // capacity of 12 is untouched.
         s.SetAt(2, 0);
       },
       12, u"ab"},
      {"a character is stored",
       [](CUniString& s) {
         s.AssignW(u"abc");
         s.SetAt(1, u'Ж');
       },
       6, u"aЖc"},
      {"a null %s reserves 6", [](CUniString& s) { s.Format(u"%s", static_cast<const char16_t*>(nullptr)); }, 12,
       u"(null)"},
      {"formatting keeps a larger buffer",
       [](CUniString& s) {
         s.Reserve(100, false);
         s.Format(u"%d", 7);
       },
       200, u"7"},
      {"append to itself",
       [](CUniString& s) {
         s.AssignW(u"abc");
         // The need of 3 + 3 reaches the capacity of 6, so the buffer is replaced while its own
         // text is the source. The old text has to stay readable until it is copied.
         s.AppendString(s);
       },
       12, u"abcabc"},
      {"append a null or empty text", [](CUniString& s) {
         // Appending nothing must not allocate: the string still has no buffer afterwards.
         s.AppendW(nullptr);
         s.AppendW(u"");
         s.AppendA("");
       },
       -1, u""},
      {"upper case", [](CUniString& s) {
         // Eleven characters reserve 22. The Cyrillic letters, ё among them, must change case as
         // well as the Latin ones.
         s.AssignW(u"buoy жёлтый");
         s.MakeUpper();
       },
       22, u"BUOY ЖЁЛТЫЙ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUniString s;
    c.act(s);
    EXPECT_EQ(s.Capacity(), c.capacity);
    EXPECT_EQ(s.Text(), c.text);
    expectConsistent(s);
  }
}

TEST(UniString, EmptyStringsShareOneTextAndOwnNothing) {
  CUniString a, b;
  // Equal pointers mean that strings without a buffer share one terminated empty text, which
  // therefore must not be written to or freed.
  EXPECT_EQ(a.GetBuffer(), b.GetBuffer());
  EXPECT_EQ(a.GetAt(0), 0);
  CUniString c = CUniString::CUniStringFromW(u"abc");
  c.Release();
  EXPECT_EQ(c.GetBuffer(), a.GetBuffer());
  // Copies and moves leave both sides whole.
  CUniString d = CUniString::CUniStringFromW(u"text");
  CUniString e(d);
  CUniString f(std::move(d));
  EXPECT_EQ(e.Text(), u"text");
  EXPECT_EQ(f.Text(), u"text");
  // The moved-from string only has to be consistent; what it holds is left open.
  expectConsistent(d);
  EXPECT_EQ(CUniString::Concat(e, f).Text(), u"texttext");
  EXPECT_EQ(CUniString::Concat(CUniString(), CUniString()).Capacity(), -1);
}

TEST(UniString, IndexChecksAreDebugAssertions) {
#ifdef NDEBUG
  // Must come first: in release builds EXPECT_DEBUG_DEATH simply executes its statement, which
  // would then use the bad index for real.
  GTEST_SKIP() << "the index is checked in debug builds only";
#endif
  CUniString s = CUniString::CUniStringFromW(u"abc");
  EXPECT_DEBUG_DEATH(s.GetAt(-1), "");
  EXPECT_DEBUG_DEATH(s.SetAt(s.Capacity() + 1, u'x'), "");
  CUniString empty;
  // Index 0 of an empty string may be read, giving the terminator, but not written, since that
  // text is shared.
  EXPECT_DEBUG_DEATH(empty.SetAt(0, u'x'), "");
}

TEST(UniString, CodePages) {
  // Fixes the page so that the fallback and the calls without a page argument give the same result
  // on any machine.
  AnsiPage ansi(1252);
  CUniString s;
  // A byte count of 0 or less takes the whole text.
  s.AssignCodePage("caf\xE9", 1252, 0);
  EXPECT_EQ(s.Text(), u"café");
  s.AssignCodePage("caf\xE9", 1252, -3);
  EXPECT_EQ(s.Text(), u"café");
  // Three bytes end just before \xE9, so the accented letter is cut off.
  s.AssignCodePage("caf\xE9", 1252, 3);
  EXPECT_EQ(s.Text(), u"caf");
  // An unknown page falls back to the ANSI page.
  s.AssignCodePage("caf\xE9", 4242, 0);
  EXPECT_EQ(s.Text(), u"café");
  s.AssignCodePage(nullptr, 1252, 4);
  EXPECT_EQ(s.Capacity(), -1);

  struct RoundTrip {
    std::uint32_t page;
    const char* bytes;
    std::u16string text;
  };
  // The same word in pages 1251 and 866 has different bytes, so a conversion that ignored its page
  // argument would fail one of the two.
  const RoundTrip trips[] = {
      {1251, "\xC1\xF3\xE9", u"Буй"},
      {1252, "Gr\xFC\xDF \xB0", u"Grüß °"},
      {866, "\x81\xE3\xA9", u"Буй"},
  };
  for (const RoundTrip& t : trips) {
    SCOPED_TRACE(t.page);
    s.AssignCodePage(t.bytes, t.page, 0);
    EXPECT_EQ(s.Text(), t.text);
    EXPECT_EQ(s.ToAnsi(t.page), t.bytes);
  }
  s.AssignA("na\xEFve");
  EXPECT_EQ(s.Text(), u"naïve");
  EXPECT_EQ(s.ToCString(), "na\xEFve");
  // The composite-character step: a decomposed letter narrows to its letter.
  EXPECT_EQ(CUniString::CUniStringFromW(u"septie\u0300me").ToCString(), "septi\xE8me");
  // The explicit length keeps the zero byte inside the std::string, and the wide string must take
  // it as an ordinary character. The two appends then add one each: 3 + 1 + 1 = 5.
  s.AssignCString(std::string("a\0b", 3));
  EXPECT_EQ(s.Length(), 3);
  s.AppendA("\xE9");
  s.AppendCString("!");
  EXPECT_EQ(s.Text(), std::u16string(u"a\0bé!", 5));
  EXPECT_EQ(CUniString::CUniStringFromA("\xE0").Text(), u"à");
  EXPECT_EQ(CUniStringEx("\xE0").Text(), u"à");
  // The derived class keeps the original bytes beside the converted text.
  EXPECT_EQ(CUniStringEx("\xE0").m_ansi, "\xE0");
  s.AssignAnsiPrecomposed("\xE8t\xE9", 0);
  EXPECT_EQ(s.Text(), u"èté");
  EXPECT_GE(s.Capacity(), 6);
}

TEST(UniString, SingleByteResultsThatDoNotFitLeaveTheTargetEmpty) {
  std::string target = "old";
  // An empty source also overwrites the target, so no old text survives.
  CUniString().GetAnsi(target, 1252);
  EXPECT_EQ(target, "");
  const CUniString e = CUniString::CUniStringFromW(u"é");
  {
    // UTF-8 needs two bytes for one character: it does not fit, and the
    // retry in the ANSI page (1252) gives one byte.
    AnsiPage ansi(1252);
    e.GetAnsi(target, platform::win::kCodePageUtf8);
    EXPECT_EQ(target, "\xE9");
  }
  {
    AnsiPage ansi(platform::win::kCodePageUtf8);
    target = "old";
    // Page 0 stands for the ANSI page, here UTF-8 itself, so a retry there meets the same lack of
    // room and the target ends up empty.
    e.GetAnsi(target, 0);
    EXPECT_EQ(target, "");
    // Two bytes a character are room enough here.
    EXPECT_EQ(e.ToCString(), "\xC3\xA9");
    // The euro sign takes three bytes in UTF-8, one more than the two allowed per character, so
    // the result is empty rather than cut.
    EXPECT_EQ(CUniString::CUniStringFromW(u"€").ToCString(), "");
  }
  // A character the page lacks becomes '?'.
  EXPECT_EQ(CUniString::CUniStringFromW(u"Ж").ToAnsi(1252), "?");
}

TEST(UniString, FormatConversions) {
  AnsiPage ansi(1252);
  struct Case {
    const char* what;
    std::function<void(CUniString&)> format;
    std::u16string expected;
  };
  // In a wide format %s takes UTF-16 text and %S single-byte text; in FormatAnsi %s takes
  // single-byte text. A length prefix overrides this, as in %ls and %hs. A conversion that is not
  // known is swallowed along with its letter, so "a%qb%" leaves "ab".
  const Case cases[] = {
      {"s and ls wide", [](CUniString& s) { s.Format(u"%s|%ls", u"Grüße", u"Ж"); }, u"Grüße|Ж"},
      {"S and hs single-byte", [](CUniString& s) { s.Format(u"%S|%hs|%hS", "Gr\xFC\xDF", "\xB0", "x"); }, u"Grüß|°|x"},
      {"c wide, C and hc single-byte", [](CUniString& s) { s.Format(u"%c%C%hc%lc", u'Ж', '\xE9', 'a', u'ё'); }, u"Жéaё"},
      {"I64", [](CUniString& s) { s.Format(u"%I64d %I64u", -1234567890123LL, 18446744073709551615ULL); },
       u"-1234567890123 18446744073709551615"},
      {"d i o u x X", [](CUniString& s) { s.Format(u"%d|%i|%o|%u|%x|%X", -5, 7, 8, 9u, 255u, 255u); }, u"-5|7|10|9|ff|FF"},
      {"flags", [](CUniString& s) { s.Format(u"[%-4d][%+d][%04d][% d][%#x]", 1, 2, 3, 4, 255u); },
       u"[1   ][+2][0003][ 4][0xff]"},
      {"p", [](CUniString& s) { s.Format(u"%p", reinterpret_cast<void*>(0x1234)); }, u"0x1234"},
      {"e f g G", [](CUniString& s) { s.Format(u"%e|%f|%g|%G|%.2f", 1234.5, 1234.5, 1234.5, 1e-10, 3.14159); },
       u"1.234500e+03|1234.500000|1234.5|1E-10|3.14"},
      {"* and .*", [](CUniString& s) { s.Format(u"[%*d][%.*f][%-*s][%.*s]", 5, 42, 2, 3.14159, 4, u"ab", 2, u"abc"); },
       u"[   42][3.14][ab  ][ab]"},
      {"a negative * width aligns left", [](CUniString& s) { s.Format(u"[%*d]", -3, 7); }, u"[7  ]"},
      {"percent", [](CUniString& s) { s.Format(u"100%%"); }, u"100%"},
      {"null strings", [](CUniString& s) { s.Format(u"%s %S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)); },
       u"(null) (null)"},
      {"ll and a lone ll", [](CUniString& s) { s.Format(u"%lld and %ll", 123LL); }, u"123 and "},
      {"unknown conversions print nothing", [](CUniString& s) { s.Format(u"a%qb%"); }, u"ab"},
      {"narrow format", [](CUniString& s) { s.FormatAnsi("%s %d \xB0", "caf\xE9", 3); }, u"café 3 °"},
      {"arguments from the string itself",
       [](CUniString& s) {
         s.AssignW(u"abc");
         // The argument points into the buffer being formatted, so it has to be read before that
         // buffer is overwritten or released.
         s.Format(u"<%s>", s.GetBuffer());
       },
       u"<abc>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUniString s;
    c.format(s);
    EXPECT_EQ(s.Text(), c.expected);
    expectConsistent(s);
  }
}

TEST(UniString, FormatAnsiPageForSingleByteArguments) {
  // Under 1251 the two bytes are Cyrillic letters; under 1252 they would read "Äà".
  AnsiPage ansi(1251);
  CUniString s;
  s.Format(u"%S", "\xC4\xE0");
  EXPECT_EQ(s.Text(), u"Да");
}

TEST(UniString, FormatNeverWritesPastTheBuffer) {
  CUniString s;
  // The width alone sets the length: 999 spaces and then the digit at index 999.
  s.Format(u"%1000d", 7);
  EXPECT_EQ(s.Length(), 1000);
  EXPECT_EQ(s.GetAt(999), u'7');
  expectConsistent(s);

  const std::u16string huge(100000, u'Ж');
  s.Format(u"[%s]", huge.c_str());
  EXPECT_EQ(s.Length(), 100002);
  EXPECT_EQ(s.Text().substr(1, huge.size()), huge);
  expectConsistent(s);

  // The estimate knows no "ll": a 64-bit number far longer than the room
  // reserved for it still fits.
  s.Release();
  s.Format(u"%lld%lld%lld", -9223372036854775807LL, -9223372036854775807LL, -9223372036854775807LL);
  // Each number is a sign and 19 digits, so three of them make 60 characters.
  EXPECT_EQ(s.Length(), 60);
  expectConsistent(s);
}

}  // namespace uni_string_test
