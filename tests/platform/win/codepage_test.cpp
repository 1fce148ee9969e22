#include "platform/win/codepage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace platform::win {
namespace {

TEST(CodePage, Cp1251RoundTripsByteExact) {
  const std::string moscow1251 = "\xCC\xEE\xF1\xEA\xE2\xE0";
  const std::u16string utf16 = toUtf16(moscow1251, 1251);
  EXPECT_EQ(utf16, u"Москва");
  EXPECT_EQ(fromUtf16(utf16, 1251), moscow1251);
}

TEST(CodePage, EachSupportedPageDecodesItsOwnLetters) {
  struct Case {
    std::uint32_t page;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {866, "\x8C\xAE\xE1\xAA\xA2\xA0", u"Москва"},
      {850, "Z\x81rich", u"Zürich"},
      {1252, "Z\xFCrich \x80", u"Zürich €"},
      {1250, "\x8A" "koda", u"Škoda"},
      {65001, "Z\xC3\xBCrich", u"Zürich"},
      {1200, std::string("A\0\x16\x04", 4), u"AЖ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUtf16(c.bytes, c.page), c.text) << c.page;
    EXPECT_EQ(fromUtf16(c.text, c.page), c.bytes) << c.page;
  }
}

TEST(CodePage, UnknownPageIsAClearError) {
  EXPECT_FALSE(isCodePageSupported(4242));
  try {
    toUtf16("x", 4242);
    FAIL() << "no error";
  } catch (const CodePageError& error) {
    EXPECT_STREQ(error.what(), "unknown code page 4242");
  }
  EXPECT_THROW(setAnsiCodePage(4242), CodePageError);
  EXPECT_EQ(ansiCodePage(), 1252u);
}

TEST(CodePage, UnrepresentableCharactersAreReplacedOrRefused) {
  const std::u16string serbian = u"Ђак";  // DOS Cyrillic has no Serbian letters
  const EncodeResult encoded = encode(serbian, 866);
  EXPECT_TRUE(encoded.replaced);
  EXPECT_EQ(encoded.bytes, "?\xA0\xAA");
  EXPECT_THROW(encode(serbian, 866, {.strict = true}), CodePageError);
  EXPECT_FALSE(encode(u"Киев", 866).replaced);
  // A character outside the basic plane is one replacement, not two.
  EXPECT_EQ(fromUtf16(u"a\U0001F600b", 1252), "a?b");
}

// A letter written as its base and a combining mark takes the page's
// composed letter where the page has one; a page with marks of its own
// (1258) and the Unicode pages keep the text as it is, and a mark that
// composes to nothing of the page is replaced as before.
TEST(CodePage, DecomposedLettersTakeThePagesComposedLetter) {
  const struct {
    std::uint32_t page;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {1252, u"septie\u0300me", "septi\xE8me"},
      {1252, u"Cafe\u0301 Z\u00FCrich", "Caf\xE9 Z\xFCrich"},
      {1251, u"\u0438\u0306", "\xE9"},
      {1250, u"S\u030Ckoda", "\x8Akoda"},
      {1252, u"\u0117", "?"},
      {65001, u"e\u0300", "e\xCC\x80"},
      {1258, u"e\u0300", "e\xCC"},
  };
  for (const auto& c : cases) EXPECT_EQ(fromUtf16(c.text, c.page), c.bytes) << c.page;
}

TEST(CodePage, UndefinedSingleBytesCanSurviveARoundTrip) {
  const ConversionOptions controls{.undefinedBytesAsControls = true};
  struct Case {
    std::uint32_t page;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {1252, "\x81\x8D\x8F\x90\x9D\x80", u"\u0081\u008D\u008F\u0090\u009D\u20AC"},
      {1251, "\x98\xC0", u"\u0098\u0410"},
  };
  for (const Case& c : cases) {
    const DecodeResult decoded = decode(c.bytes, c.page, controls);
    EXPECT_EQ(decoded.text, c.text) << c.page;
    EXPECT_FALSE(decoded.replaced);
    EXPECT_EQ(encode(decoded.text, c.page, controls).bytes, c.bytes) << c.page;
  }
  // Without the option the bytes are lost; a control whose byte means another
  // character in the page is not written as that byte; UTF-8 keeps U+FFFD.
  EXPECT_EQ(toUtf16("\x81", 1252), u"\uFFFD");
  EXPECT_EQ(encode(u"\u0081", 1251, controls).bytes, "?");
  EXPECT_EQ(decode("\x81", kCodePageUtf8, controls).text, u"\uFFFD");
}

// UTF-8 texts, plain ASCII (read without a converter) or not, decode unit for
// unit; nothing in plain ASCII counts as replaced.
TEST(CodePage, Utf8TextsDecodeUnitForUnit) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    std::u16string text;
    bool replaced;
  } cases[] = {
      {"", u"", false},
      {"Vaduz 12", u"Vaduz 12", false},
      {"a\0b"s, u"a\0b"s, false},
      {"\x01\x1F\x7F", u"\x01\x1F\x7F", false},
      {"Z\xC3\xBCrich", u"Z\u00FCrich", false},
      {"ab\xFF", u"ab\uFFFD", true},
  };
  for (const auto& c : cases) {
    const DecodeResult decoded = decode(c.bytes, kCodePageUtf8);
    EXPECT_EQ(decoded.text, c.text) << c.bytes;
    EXPECT_EQ(decoded.replaced, c.replaced) << c.bytes;
    // Back to the same bytes, plain ASCII and not alike.
    if (!c.replaced) {
      EXPECT_EQ(encode(c.text, kCodePageUtf8).bytes, c.bytes) << c.bytes;
    }
  }
}

// Plain ASCII skips the converter in UTF-8 and the single-byte pages: what
// it gives must be what the converter gives there (a trailing letter sends
// the text through it), and the pages where ASCII bytes mean something else
// must still be converted.
TEST(CodePage, PlainAsciiConvertsAsTheConverterWould) {
  std::string ascii;
  for (int byte = 0; byte < 0x80; ++byte) ascii.push_back(static_cast<char>(byte));
  const std::u16string text(ascii.begin(), ascii.end());
  for (const std::uint32_t page : {437u, 850u, 852u, 855u, 866u, 874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u,
                                   1257u, 1258u, 20866u, 21866u, 28591u, 28592u, 28595u, 65001u}) {
    const std::u16string converted = toUtf16(ascii + "\xE9", page);
    ASSERT_GT(converted.size(), text.size()) << page;
    EXPECT_EQ(converted.substr(0, text.size()), text) << page;
    EXPECT_EQ(toUtf16(ascii, page), text) << page;
    EXPECT_EQ(fromUtf16(text + u"\u00E9", page).substr(0, ascii.size()), ascii) << page;
    EXPECT_EQ(fromUtf16(text, page), ascii) << page;
    EXPECT_EQ(toUtf8(ascii, page), ascii) << page;
  }
  using namespace std::string_literals;
  const struct {
    std::uint32_t page;
    std::string bytes, utf8;
  } converted[] = {
      {1200, "AB", "\xE4\x89\x81"},                 // U+4241
      {1201, "AB", "\xE4\x85\x82"},                 // U+4142
      {65000, "1+AKM-", "1\xC2\xA3"},                // UTF-7's pound sign
      {1251, "\xCC\xEE\xF1\xEA\xE2\xE0", "Москва"},  // not ASCII
  };
  for (const auto& c : converted) EXPECT_EQ(toUtf8(c.bytes, c.page), c.utf8) << c.page;
  EXPECT_THROW(toUtf8("plain", 4242), CodePageError);
}

TEST(CodePage, InvalidUtf8IsReplacedOrRefused) {
  const DecodeResult decoded = decode("ok\xC3(", kCodePageUtf8);
  EXPECT_TRUE(decoded.replaced);
  EXPECT_EQ(decoded.text, u"ok\uFFFD(");
  EXPECT_THROW(decode("ok\xC3(", kCodePageUtf8, {.strict = true}), CodePageError);
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("Zürich")), "Zürich");
}

// Each thread converts on descriptors of its own that it keeps between
// conversions: a conversion that stopped midway must not leave its shift
// state to the next one, nor may threads converting at once disturb each
// other.
TEST(CodePage, ConversionsStartAfreshOnEveryThread) {
  // UTF-7 keeps a shift state: "é" waits in base64 for the bits that
  // follow, and a refused lone surrogate stops the conversion before the
  // "-" that ends it is written.
  EXPECT_THROW(encode(u"\u00e9\xD800", 65000, {.strict = true}), CodePageError);
  EXPECT_EQ(fromUtf16(u"e", 65000), "e");
  EXPECT_EQ(fromUtf16(u"\u00e9", 65000), "+AOk-");

  struct Case {
    std::uint32_t page;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {{1251, "\xCC\xEE\xF1\xEA\xE2\xE0", u"Москва"},
                        {65001, "Z\xC3\xBCrich", u"Zürich"},
                        {850, "Z\x81rich", u"Zürich"},
                        {65000, "+AOk-x", u"\u00e9x"}};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cases, &wrong] {
      for (int round = 0; round < 500; ++round) {
        for (const Case& c : cases) {
          if (toUtf16(c.bytes, c.page) != c.text || fromUtf16(c.text, c.page) != c.bytes) ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace platform::win
