/*
 * Checks the C text helpers by feeding them fixed inputs and comparing return values and edited
 * text. Helpers that edit in place get their text through small wrappers, which own a writable
 * copy and turn the returned pointer into a std::string before that copy dies. Related inputs sit
 * in case tables run by one loop, and null input is covered for most helpers with a direct call,
 * since the wrappers cannot carry a null text.
 */
#include "support/tool/text_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "support/tool/tool_heap.h"

namespace {

// Taking the text by value gives the function a writable buffer even when a test passes a literal,
// and the return value is built before the parameter is destroyed.
std::string trim(std::string text, int flags) {
  return Tool_TrimText(text.data(), flags);
}
std::string changeCase(std::string text, int mode) { return Tool_ChangeCase(text.data(), mode); }
std::string normalize(const char* number) {
  // The buffer starts non-empty so that a call which returns it untouched cannot pass where the
  // expected text is empty.
  char output[32] = "junk";
  return Tool_NormalizeNumberText(number, output);
}

TEST(TextUtils, TestsOfTexts) {
  struct Case {
    const char* text;
    int blank, digitsOrBlanks, decimal;
  };
  // A tab or line break counts as blank but fails the other two tests, while plain spaces pass all
  // three. A sign fails them all, and a lone point still counts as a decimal number.
  const Case cases[] = {
      {nullptr, 1, 1, 1},   {"", 1, 1, 1},       {" \t\r\n", 1, 0, 0}, {"  12.5", 0, 0, 1},
      {"12 34", 0, 1, 0},   {"1.2.3", 0, 0, 0},  {"-1", 0, 0, 0},      {"+1", 0, 0, 0},
      {"12 ", 0, 1, 0},     {".", 0, 0, 1},      {"  ", 1, 1, 1},      {"0x1", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string name = c.text ? c.text : "null";
    EXPECT_EQ(Tool_IsBlank(c.text), c.blank) << name;
    EXPECT_EQ(Tool_IsDigitsOrBlanks(c.text), c.digitsOrBlanks) << name;
    EXPECT_EQ(Tool_IsDecimalNumber(c.text), c.decimal) << name;
  }
}

TEST(TextUtils, ReplaceCountAndReverse) {
  std::string text = "a.b.c";
  EXPECT_EQ(Tool_StrReplaceChar(text.data(), '.', '/'), text.data());
  EXPECT_EQ(text, "a/b/c");
  EXPECT_EQ(Tool_StrReplaceChar(nullptr, 'a', 'b'), nullptr);
  EXPECT_EQ(Tool_CountChar("a/b/c", '/'), 2);
  EXPECT_EQ(Tool_CountChar("abc", 0), 0);
  EXPECT_EQ(Tool_CountChar(nullptr, 'a'), 0);
  // Five bytes with a count of four show the bound: the first four turn round and the 5 stays
  // last.
  char bytes[] = {1, 2, 3, 4, 5};
  Tool_ReverseBytes(bytes, 4);
  EXPECT_EQ(std::string(bytes, 5), std::string("\4\3\2\1\5"));
}

TEST(TextUtils, Trimming) {
  const std::string text = "  a b \n";
  EXPECT_EQ(trim(text, 1 | 2), "a b");
  EXPECT_EQ(trim(text, 4), " ab");
  EXPECT_EQ(trim(text, 1), "a b \n");
  EXPECT_EQ(trim(text, 2), "  a b");
  EXPECT_EQ(trim(" \r\n\t", 0), "");
  EXPECT_EQ(trim("\ta\r", 1 | 2), "a\r");  // CR is trimmed only from blank texts
  EXPECT_EQ(Tool_TrimText(nullptr, 7), nullptr);
}

TEST(TextUtils, ChangingCase) {
  EXPECT_EQ(changeCase("NEW-YORK st.paul", 4), "New-York St.Paul");
  // Mode 4 raises a letter after any non-letter seen here, digits included, so "3rd" becomes
  // "3Rd".
  EXPECT_EQ(changeCase("o'neil 3rd x;y`z", 4), "O'Neil 3Rd X;Y`Z");
  EXPECT_EQ(changeCase("MiXed 1", 1), "mixed 1");
  EXPECT_EQ(changeCase("MiXed 1", 2), "MIXED 1");
  EXPECT_EQ(changeCase("MiXed 1", 3), "mIxED 1");
  EXPECT_EQ(changeCase("MiXed", 7), "MiXed");
}

TEST(TextUtils, NumberZeros) {
  struct Case {
    const char* number;
    int zeros;
    const char* normal;
  };
  // A single 0 before the point is no surplus zero, so "0.500" reports 2 for its tail. "007.10"
  // has both kinds and reports 1, yet normalizing strips both ends. A null normal text skips the
  // second check.
  const Case cases[] = {
      {"007.10", 1, "7.1"}, {"0.500", 2, "0.5"}, {"5.000", 2, "5"}, {"000", 1, ""},
      {"12.", 0, "12."},    {"0.000", 2, "0"},   {"10", 0, "10"},  {"0", 0, ""},
      {"1.5", 0, "1.5"},    {"", 0, ""},         {"1-0", 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tool_CheckNumberZeros(c.number), c.zeros) << c.number;
    if (c.normal) {
      EXPECT_EQ(normalize(c.number), c.normal) << c.number;
    }
  }
  EXPECT_EQ(Tool_CheckNumberZeros(nullptr), 0);
  EXPECT_EQ(normalize(nullptr), "");
}

TEST(TextUtils, HexadecimalTexts) {
  // 0x1A2B is 4096 + 2560 + 32 + 11 = 6699. Parsing stops at the first character that is no hex
  // digit, so "ff z" still gives 255, while nine digits give -1.
  EXPECT_EQ(Tool_ParseHex("1A2b"), 6699);
  EXPECT_EQ(Tool_ParseHex("123456789"), -1);
  EXPECT_EQ(Tool_ParseHex("G1"), 0);
  EXPECT_EQ(Tool_ParseHex("ff z"), 255);
  EXPECT_EQ(Tool_ParseHex("7FFFFFFF"), 0x7FFFFFFF);
  EXPECT_EQ(Tool_ParseHex32Text("0x0000001F"), 31u);
  EXPECT_EQ(Tool_ParseHex32Text("0xDEADbeef"), 0xDEADBEEFu);
  // The strict form needs a lower-case "0x" and exactly eight digits; a shorter, longer or "0X"
  // text gives 0.
  EXPECT_EQ(Tool_ParseHex32Text("0x1F"), 0u);
  EXPECT_EQ(Tool_ParseHex32Text("0x0000001F0"), 0u);
  EXPECT_EQ(Tool_ParseHex32Text("0X0000001F"), 0u);
  char buffer[12];
  EXPECT_STREQ(Tool_FormatHex32(31, buffer), "0x0000001f");
  // With no buffer given, the text comes in a block of the process heap, which the caller has to
  // free there.
  char* block = Tool_FormatHex32(0xFFFFFFFFu, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "0xffffffff");
  EXPECT_EQ(Tool_ParseHex32Text(block), 0xFFFFFFFFu);
  Tool_HeapFree(Tool_ProcessHeap(), block);
}

}  // namespace
