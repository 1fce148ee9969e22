// The map tool's own code page conversions (what both programs share is in
// tests/kwlib/forms).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kwlib/maptool/kwlib.h"

using kwlib::maptool::CodePageToWide;
using kwlib::maptool::cTextConv_ToNarrow;
using kwlib::maptool::WideTo1251;

namespace {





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
  cTextConv_Free(&converter);
}



}  // namespace
