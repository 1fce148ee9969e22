// The workbench's own code page conversions (what both programs share is in
// tests/kwlib/forms).

#include <gtest/gtest.h>

#include <string>

#include "kwlib/workbench/kwlib.h"

using kwlib::workbench::CodePageToWide;
using kwlib::workbench::CodePageToWideZ;
using kwlib::workbench::cTextConv_PassThrough;

namespace {





// Converts short byte texts to UTF-16 and checks both the result and what is left untouched in the
// output buffer. The buffer starts full of 'x', so a missing or unwanted terminator shows up.
// Texts that do not fit, unknown pages and invalid bytes all end as an empty string. The second
// test covers texts that are stored as UTF-16 already and need no conversion.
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

TEST(WorkbenchCodePage, PassThroughCopiesStoredWideTexts) {
  cTextConv converter;
  cTextConv_Init(&converter);
  const char16_t stored[] = u"Путь";
  // Length 0 means the whole text up to its terminator.
  EXPECT_EQ(std::u16string(cTextConv_PassThrough(&converter, 0, reinterpret_cast<const char*>(stored), 0)),
            u"Путь");
  const kwlib::workbench::cTextConvFunction choose = cTextConv_PassThrough;
  // The length counts 16-bit units, not bytes: 2 gives two letters. Calling through the pointer
  // also pins the function to the converter signature.
  EXPECT_EQ(std::u16string(choose(&converter, 0, reinterpret_cast<const char*>(stored), 2)), u"Пу");
  cTextConv_Free(&converter);
}



}  // namespace
