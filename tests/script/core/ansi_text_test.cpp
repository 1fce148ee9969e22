/*
 * Checks the conversion between UTF-16 text and the UTF-8 bytes that scripts hold: whole strings
 * both ways, damaged input, a buffer of fixed size, and source text in an older code page. The
 * code page is a setting shared by later calls, so the test that sets it puts it back to 0.
 */
#include "script/core/ansi_text.h"

#include <gtest/gtest.h>

#include "platform/win/codepage.h"

namespace {

TEST(AnsiText, UsesUtf8BothWays) {
  EXPECT_EQ(script::ansiFromWide(u"Zürich €"), "Zürich €");
  EXPECT_EQ(script::wideFromAnsi("Zürich €"), u"Zürich €");
  EXPECT_EQ(script::ansiFromWide(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(script::wideFromAnsi("\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(AnsiText, DamagedInputIsReplaced) {
  // The closing 0 is needed because the array is passed without a length.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(script::ansiFromWide(lone), "a?b");
  EXPECT_EQ(script::wideFromAnsi("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(script::wideFromAnsi("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong '/'
  EXPECT_EQ(script::wideFromAnsi("\xE2\x82"), u"\uFFFD\uFFFD");   // cut short
  EXPECT_FALSE(script::isValidAnsi("\xED\xA0\x80"));              // a surrogate
  EXPECT_TRUE(script::isValidAnsi("plain"));
}

TEST(AnsiText, BufferFormCutsBetweenCharacters) {
  // Five bytes hold "a" (1), "€" (3) and the terminator, so "b" is dropped.
  char buffer[5];
  EXPECT_EQ(script::ansiFromWide(u"a€b", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "a€");
  // Three bytes remain before the terminator and "a€" needs four, so the whole "€" goes.
  EXPECT_EQ(script::ansiFromWide(u"a€b", buffer, 4), 1u);
  EXPECT_STREQ(buffer, "a");
}

TEST(AnsiText, LegacySourcePageReadsOldFilesOnly) {
  EXPECT_EQ(script::legacySourceCodePage(), 0u);
  EXPECT_EQ(script::sourceTextToAnsi("Z\xFCrich"), "Z\xFCrich");  // no page: unchanged
  script::setLegacySourceCodePage(1252);
  EXPECT_EQ(script::sourceTextToAnsi("Z\xFCrich \x80"), "Zürich €");
  EXPECT_EQ(script::sourceTextToAnsi("Zürich"), "Zürich");  // already UTF-8
  EXPECT_THROW(script::setLegacySourceCodePage(4242), platform::win::CodePageError);
  // A refused page leaves the earlier setting in force.
  EXPECT_EQ(script::legacySourceCodePage(), 1252u);
  script::setLegacySourceCodePage(0);
}

}  // namespace
