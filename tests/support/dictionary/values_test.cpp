// Attribute value types: sizes, null values, text forms both ways, checks,
// and formats taken from the dictionary.

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "support/dictionary/dict_values.h"
#include "tests/support/dictionary/dict_fixture.h"

namespace dictionary_test {
namespace {

const char* const kAttributes = R"(
idcode ListOfAllObjects { };
idcode ListOfAllAttributes { ENUM LIST NATSUR REAL ROUNDED SMALL LIMITED SHORT INT TIME TEXT DATE CODE
                             REAL1 WIDE PREFIX ENUM16 LIST16 UINT USHORT UBYTE UINT250 UNKNOWN SHIFTED
                             FORMATTED BADFORMAT TWOFORMATS HUGEFORMAT PERCENT SHORTFORMAT };
ENUM { byte type 1; string values { "one" "two" "three" "four" "five" "six" "seven" "eight" }; }
LIST { byte type 2; string values { "one" "two" "three" "four" "five" "six" "seven" "eight" }; }
NATSUR { uint2 dx90code 113; byte type 2; string values { "mud" "clay" "silt" "sand" "stone" "gravel" "pebbles" "cobbles" "rock" }; }
REAL { byte type 3; }
ROUNDED { byte type 3; int4 +1265386643 100; }
SMALL { byte type 4; }
LIMITED { byte type 4; real8 min -5; real8 max 10; }
SHORT { byte type 5; }
INT { byte type 6; }
TIME { byte type 7; }
TEXT { byte type 8; }
DATE { byte type 9; }
CODE { byte type 10; }
REAL1 { byte type 11; }
WIDE { byte type 12; }
PREFIX { byte type 13; }
ENUM16 { byte type 14; string values { "a" "b" "c" }; }
LIST16 { byte type 22; string values { "a" "b" "c" }; }
UINT { byte type -6; }
USHORT { byte type -5; }
UBYTE { byte type -4; real8 max 200; }
UINT250 { ubyte type 250; }
UNKNOWN { byte type 99; }
SHIFTED { byte type 1; int4 shift 10; string values { "x" "y" "z" }; }
FORMATTED { byte type 6; string format "%5ld m"; }
BADFORMAT { byte type 6; string format "%s%n"; }
TWOFORMATS { byte type 3; string format "%f %f"; }
HUGEFORMAT { byte type 6; string format "%99999ld"; }
PERCENT { byte type 251; string format "%lu%%"; }
SHORTFORMAT { byte type 6; string format "%hd"; }
)";

using Bytes = std::vector<std::uint8_t>;

class DictValues : public ::testing::Test {
 protected:
  void SetUp() override { m_dict = open(kAttributes); }
  std::int16_t attr(const char* name) const {
    const std::int16_t item = Dict_FindAttrByAcronym(name, m_dict.get());
    EXPECT_GE(item, 0) << name;
    return item;
  }
  std::string format(const char* name, const Bytes& value) const {
    char text[256];
    return Dict_FormatValue(text, attr(name), m_dict.get(), value.data(), sizeof text);
  }
  // The stored bytes of a parsed text, or nothing when refused.
  std::optional<Bytes> parse(const char* name, const char* text) const {
    Bytes value(64, 0xCC);
    if (Dict_ParseValue(text, attr(name), m_dict.get(), value.data(), value.size()) != 0) return std::nullopt;
    const std::size_t size = Dict_ValueSize(attr(name), m_dict.get(), value.data());
    value.resize(size);
    return value;
  }
  bool check(const char* name, const Bytes& value) const {
    return Dict_CheckValue(attr(name), m_dict.get(), value.data()) == 1;
  }
  Handle m_dict;
};

Bytes le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }
Bytes f64(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);  // the test host is little-endian, as the stored form is
  return b;
}

TEST(DictValueTypes, SizesAndDefaultFormats) {
  const struct {
    int type;
    std::size_t size;
    const char* format;
  } cases[] = {
      {1, 1, "%s"},   {2, 0, "%s"},    {3, 8, "%lf"},   {4, 1, "%ld"},   {5, 2, "%ld"},   {6, 4, "%ld"},
      {7, 4, "%lu"},  {8, 0, "%s"},    {9, 4, "%lu"},   {10, 2, "%2s"},  {11, 8, "%.1lf"}, {12, 0, "%s"},
      {13, 0, "%s"},  {14, 2, "%s"},   {22, 0, "%s"},   {250, 4, "%lu"}, {251, 2, "%lu"}, {252, 1, "%lu"},
      {-6, 4, "%lu"}, {-4, 1, "%lu"},  {99, 0, "unknown format"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dict_TypeSize(c.type), c.size) << c.type;
    EXPECT_STREQ(Dict_TypeFormat(c.type), c.format) << c.type;
  }
}

TEST_F(DictValues, MeasuresVariableValues) {
  const DictHandle* d = m_dict.get();
  const Bytes list16{3, 0, 1, 0, 2, 0, 3, 0};
  EXPECT_EQ(Dict_ValueSize(attr("LIST16"), d, list16.data()), 8u);
  const char16_t wide[] = u"abc";
  EXPECT_EQ(Dict_ValueSize(attr("WIDE"), d, wide), 8u);
  EXPECT_EQ(Dict_ValueSize(attr("LIST"), d, Bytes{2, 1, 2}.data()), 3u);
  EXPECT_EQ(Dict_ValueSize(attr("TEXT"), d, "abc"), 4u);
  EXPECT_EQ(Dict_ValueSize(attr("TEXT"), d, ""), 1u);
  const char tagged[] = "\x1b\x02" "a\0b\0\0";  // two UTF-16 units and the zero unit
  EXPECT_EQ(Dict_ValueSize(attr("TEXT"), d, tagged), 8u);
  EXPECT_EQ(Dict_ValueSize(attr("PREFIX"), d, "\1\2\3ab"), 6u);
  EXPECT_EQ(Dict_ValueSize(attr("INT"), d, nullptr), 4u);
  EXPECT_EQ(Dict_ValueSize(attr("UNKNOWN"), d, "x"), 0u);
}

TEST_F(DictValues, EveryTypesNullValueIsRecognisedWrittenAndParsed) {
  const struct {
    const char* attr;
    Bytes null;
  } cases[] = {
      {"ENUM", {0}},       {"LIST", {0}},          {"REAL", f64(DBL_MAX)},   {"SMALL", {127}},
      {"SHORT", {0xFF, 0x7F}}, {"INT", le32(0x7FFFFFFF)}, {"TIME", le32(0xFFFFFFFF)}, {"TEXT", {0}},
      {"DATE", le32(0xFFFFFFFF)}, {"CODE", {0}},      {"REAL1", f64(DBL_MAX)},  {"WIDE", {0, 0}},
      {"ENUM16", {0, 0}},  {"LIST16", {0, 0}},     {"UINT", le32(0xFFFFFFFF)}, {"USHORT", {0xFF, 0xFF}},
      {"UBYTE", {255}},    {"UINT250", le32(0xFFFFFFFF)},
  };
  for (const auto& c : cases) {
    Bytes written(8, 0xAA);
    Dict_SetNullValue(attr(c.attr), m_dict.get(), written.data());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<long>(c.null.size())), c.null) << c.attr;
    EXPECT_TRUE(Dict_IsNullValue(attr(c.attr), m_dict.get(), c.null.data())) << c.attr;
    EXPECT_EQ(format(c.attr, c.null), "<empty>") << c.attr;
    const Bytes parsed = parse(c.attr, "<empty>").value_or(Bytes{});
    EXPECT_EQ(Bytes(parsed.begin(), parsed.begin() + static_cast<long>(std::min(parsed.size(), c.null.size()))), c.null)
        << c.attr;
    EXPECT_TRUE(check(c.attr, c.null)) << c.attr;
  }
  // Any negative time is null; a prefixed text is null by its byte 3 alone.
  EXPECT_TRUE(Dict_IsNullValue(attr("TIME"), m_dict.get(), le32(static_cast<std::uint32_t>(-5)).data()));
  Bytes prefixed{1, 2, 3, 'x'};
  Dict_SetNullValue(attr("PREFIX"), m_dict.get(), prefixed.data());
  EXPECT_EQ(prefixed, (Bytes{1, 2, 3, 0}));
  // "<empty>" stores 127 for a small integer and 0xFFFF for an unsigned short.
  EXPECT_EQ(parse("SMALL", "<empty>"), Bytes{127});
  EXPECT_EQ(parse("USHORT", "<empty>"), (Bytes{0xFF, 0xFF}));
  EXPECT_TRUE(Dict_IsNullValue(attr("UNKNOWN"), m_dict.get(), Bytes{1, 2, 3, 4}.data()));
  EXPECT_TRUE(Dict_IsNullValue(attr("INT"), m_dict.get(), nullptr));
}

TEST_F(DictValues, EnumerationsFormatByName) {
  EXPECT_EQ(format("ENUM", {3}), "three");
  EXPECT_EQ(format("ENUM", {0}), "<empty>");
  EXPECT_EQ(format("ENUM", {9}), "Error: Code 9");
  EXPECT_EQ(format("ENUM16", {2, 0}), "b");
  // A list of count 1 reads as one value; 0 as empty.
  EXPECT_EQ(format("LIST", {1, 5}), "five");
  EXPECT_EQ(format("LIST", {1, 0}), "<empty>");
  // Longer lists give numbers, one ";" per element, nothing for 0.
  EXPECT_EQ(format("LIST", {2, 3, 0}), "3;;");
  EXPECT_EQ(format("LIST16", {3, 0, 1, 0, 0, 0, 9, 0}), "a;;Error: Code 9;");
  EXPECT_EQ(format("NATSUR", {3, 4, 75, 1}), "4/5;1;");
}

TEST_F(DictValues, EnumerationsParseByNameOrShownNumber) {
  EXPECT_EQ(parse("ENUM", "three"), Bytes{3});
  EXPECT_EQ(parse("ENUM", "3"), Bytes{3});
  EXPECT_EQ(parse("ENUM", "0"), std::nullopt);
  EXPECT_EQ(parse("ENUM", "9"), std::nullopt);
  EXPECT_EQ(parse("ENUM", "-1"), std::nullopt);
  EXPECT_EQ(parse("ENUM", "Three"), std::nullopt);  // names match exactly
  EXPECT_EQ(parse("SHIFTED", "12"), Bytes{2});
  EXPECT_EQ(parse("SHIFTED", "10"), std::nullopt);
  EXPECT_EQ(parse("SHIFTED", "14"), std::nullopt);
  EXPECT_EQ(parse("ENUM16", "c"), (Bytes{3, 0}));
  EXPECT_EQ(Dict_FindValueByName("two", attr("ENUM"), m_dict.get()), 2);
  EXPECT_EQ(Dict_FindValueByName("two", attr("INT"), m_dict.get()), -1);
}

TEST_F(DictValues, ListsParseWithTheirEmptyLastElement) {
  EXPECT_EQ(parse("LIST", "1;2"), (Bytes{2, 1, 2}));
  EXPECT_EQ(parse("LIST", "1;2;"), (Bytes{3, 1, 2, 0}));
  EXPECT_EQ(parse("LIST", "1, 2 ,3"), (Bytes{3, 1, 2, 3}));
  EXPECT_EQ(parse("LIST", "seven"), (Bytes{1, 7}));
  EXPECT_EQ(parse("LIST", "1;9"), std::nullopt);
  EXPECT_EQ(parse("LIST", "1;x"), std::nullopt);
  EXPECT_EQ(parse("LIST", "1/2"), std::nullopt);  // pairs only for attribute 113
  EXPECT_EQ(parse("LIST16", "1;3"), (Bytes{2, 0, 1, 0, 3, 0}));
  EXPECT_EQ(parse("NATSUR", "4/5;1"), (Bytes{3, 4, 75, 1}));
  EXPECT_EQ(parse("NATSUR", "4/"), (Bytes{2, 4, 70}));
  EXPECT_EQ(parse("NATSUR", "70"), std::nullopt);
  // Formatting ends every element with ";", so a parsed text comes back with
  // one more ";" (and parsed again, with one more empty element).
  for (const char* text : {"1;2", "4/5;1", "3;", "2;4/5"}) {
    const char* name = std::strchr(text, '/') ? "NATSUR" : "LIST";
    const auto value = parse(name, text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(format(name, *value), std::string(text) + ";");
  }
  std::string many;
  for (int i = 0; i < 256; ++i) many += "1;";
  EXPECT_EQ(parse("LIST", many.c_str()), std::nullopt);  // 257 elements do not fit a count byte
}

TEST_F(DictValues, NumbersFormatAndParse) {
  EXPECT_EQ(format("REAL1", f64(12.34)), "12.3");
  EXPECT_EQ(parse("REAL1", "12.34"), f64(12.34));
  EXPECT_EQ(format("ROUNDED", f64(1.239)), "1.230000");
  EXPECT_EQ(format("REAL", f64(-0.5)), "-0.500000");
  EXPECT_EQ(parse("REAL", "abc"), std::nullopt);
  EXPECT_EQ(format("SMALL", {0xFB}), "-5");
  EXPECT_EQ(parse("SMALL", "128"), std::nullopt);
  EXPECT_EQ(parse("SMALL", "-128"), Bytes{0x80});
  EXPECT_EQ(parse("LIMITED", "11"), std::nullopt);
  EXPECT_EQ(parse("LIMITED", "-6"), std::nullopt);
  EXPECT_EQ(parse("LIMITED", "10"), Bytes{10});
  EXPECT_EQ(parse("SHORT", "-32768"), (Bytes{0x00, 0x80}));
  EXPECT_EQ(parse("SHORT", "32768"), std::nullopt);
  EXPECT_EQ(parse("INT", "2147483648"), std::nullopt);
  EXPECT_EQ(format("INT", le32(static_cast<std::uint32_t>(-7))), "-7");
  EXPECT_EQ(format("UINT", le32(0xFFFFFFFE)), "4294967294");
  EXPECT_EQ(parse("UINT", "4294967294"), le32(0xFFFFFFFE));
  EXPECT_EQ(parse("UINT", "-1"), std::nullopt);
  EXPECT_EQ(parse("USHORT", "65536"), std::nullopt);
  EXPECT_EQ(parse("UBYTE", "201"), std::nullopt);  // over "max"
  EXPECT_EQ(parse("UBYTE", "200"), Bytes{200});
}

TEST_F(DictValues, TimesAndDates) {
  EXPECT_EQ(format("TIME", le32(3600)), "01:00");
  EXPECT_EQ(format("TIME", le32(86400)), "00:00 02.01.1970");
  EXPECT_EQ(parse("TIME", "12:30"), le32(45000));
  const std::int32_t leapDay = Dict_DateTimeToSeconds(2008, 2, 29, 10, 0, 0);
  EXPECT_EQ(parse("TIME", "10:00 29.02.2008"), le32(static_cast<std::uint32_t>(leapDay)));
  EXPECT_EQ(format("TIME", le32(static_cast<std::uint32_t>(leapDay))), "10:00 29.02.2008");
  EXPECT_EQ(parse("TIME", "25:00"), std::nullopt);
  EXPECT_EQ(parse("TIME", "10:00 29.02.2009"), std::nullopt);
  EXPECT_EQ(parse("TIME", "10"), std::nullopt);

  EXPECT_EQ(parse("DATE", "24.12.07"), le32(20071224));
  EXPECT_EQ(format("DATE", le32(20071224)), "24.12.2007");
  EXPECT_EQ(parse("DATE", "??.05.1999"), le32(19990500));
  EXPECT_EQ(format("DATE", le32(19990500)), "--.05.1999");
  EXPECT_EQ(format("DATE", le32(20070000)), "--.--.2007");
  EXPECT_EQ(parse("DATE", "1.1.50"), le32(19500101));
  EXPECT_EQ(parse("DATE", "32.1.2000"), std::nullopt);
  EXPECT_EQ(parse("DATE", "1.13.2000"), std::nullopt);
  EXPECT_EQ(parse("DATE", "1.1"), std::nullopt);
}

TEST(DictDateTime, ConvertsOnlyWithinItsLimits) {
  EXPECT_EQ(Dict_DateTimeToSeconds(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(Dict_DateTimeToSeconds(1970, 1, 2, 0, 0, 1), 86401);
  EXPECT_EQ(Dict_DateTimeToSeconds(2000, 3, 1, 0, 0, 0), 951868800);
  EXPECT_EQ(Dict_DateTimeToSeconds(2030, 12, 31, 23, 59, 59), 1924991999);
  EXPECT_EQ(Dict_DateTimeToSeconds(2008, 2, 29, 0, 0, 0), 1204243200);
  EXPECT_EQ(Dict_DateTimeToSeconds(2008, 3, 0, 0, 0, 0), 1204243200);  // day 0: the last of February
  const struct {
    int y, mo, d, h, mi, s;
  } refused[] = {{1969, 12, 31, 0, 0, 0}, {2031, 1, 1, 0, 0, 0}, {2000, 0, 1, 0, 0, 0}, {2000, 13, 1, 0, 0, 0},
                 {2009, 2, 29, 0, 0, 0},  {2000, 4, 31, 0, 0, 0}, {2000, 1, -1, 0, 0, 0}, {2000, 1, 1, 24, 0, 0},
                 {2000, 1, 1, 0, 60, 0},  {2000, 1, 1, 0, 0, 60}};
  for (const auto& r : refused) EXPECT_EQ(Dict_DateTimeToSeconds(r.y, r.mo, r.d, r.h, r.mi, r.s), -1) << r.y << "-" << r.mo << "-" << r.d;
}

TEST_F(DictValues, TextsAndCodes) {
  EXPECT_EQ(format("CODE", {'g', 'b'}), "GB");
  EXPECT_EQ(format("CODE", {'a', 0}), " A");
  EXPECT_EQ(parse("CODE", "ru"), (Bytes{'R', 'U'}));
  EXPECT_EQ(parse("CODE", "x"), (Bytes{'X', 0}));
  EXPECT_EQ(format("TEXT", {'a', 'b', 0}), "ab");
  EXPECT_EQ(parse("TEXT", "Wreck"), (Bytes{'W', 'r', 'e', 'c', 'k', 0}));
  EXPECT_EQ(format("PREFIX", {1, 2, 3, 'o', 'k', 0}), "ok");
  Bytes prefixed{9, 8, 7, 0, 0, 0, 0};
  ASSERT_EQ(Dict_ParseValue("hi", attr("PREFIX"), m_dict.get(), prefixed.data(), prefixed.size()), 0);
  EXPECT_EQ(prefixed, (Bytes{9, 8, 7, 'h', 'i', 0, 0}));
  // Wide texts are copied whole as UTF-16, the tag of a tagged text included.
  const char tagged[] = "\x1b\x02" "a\0b\0\0";
  char text[16];
  Dict_FormatValue(text, attr("TEXT"), m_dict.get(), tagged, sizeof text);
  EXPECT_EQ(std::memcmp(text, tagged, 8), 0);
  const char16_t wide[] = u"Öl";
  Dict_FormatValue(text, attr("WIDE"), m_dict.get(), wide, sizeof text);
  EXPECT_EQ(std::memcmp(text, wide, sizeof wide), 0);
  Bytes stored(16, 0xCC);
  ASSERT_EQ(Dict_ParseValue(reinterpret_cast<const char*>(wide), sizeof wide, attr("WIDE"), m_dict.get(), stored.data(),
                            stored.size()),
            0);
  EXPECT_EQ(std::memcmp(stored.data(), wide, sizeof wide), 0);
  const char16_t emptyMark[] = u"<empty>";
  ASSERT_EQ(Dict_ParseValue(reinterpret_cast<const char*>(emptyMark), sizeof emptyMark, attr("WIDE"), m_dict.get(),
                            stored.data(), stored.size()),
            0);
  EXPECT_EQ(stored[0] | stored[1], 0);
}

// A wide text is read only within the bytes the caller has: a text without
// a zero unit inside them (a byte text given for a wide attribute, a wide
// text cut short) is refused, and the output stays as it was.
TEST_F(DictValues, WideTextsEndWithinTheirSize) {
  const struct {
    const char* name;
    std::vector<char> text;  // exactly the caller's bytes, on the heap
  } cases[] = {
      {"byte text", {'a', 'b', 'c', 0}},
      {"odd byte text", {'a', 'b', 0}},
      {"wide text without its zero unit", {'a', 0, 'b', 0}},
      {"half a zero unit", {'a', 0, 0}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = std::make_unique<char[]>(c.text.size());
    std::copy(c.text.begin(), c.text.end(), text.get());
    Bytes stored(16, 0xCC);
    EXPECT_EQ(Dict_ParseValue(text.get(), c.text.size(), attr("WIDE"), m_dict.get(), stored.data(), stored.size()), 1);
    EXPECT_EQ(stored, Bytes(16, 0xCC));
  }
  // A byte text through the form that measures it: refused, read only to its end.
  const auto narrow = std::make_unique<char[]>(4);
  std::memcpy(narrow.get(), "abc", 4);
  Bytes stored(16, 0xCC);
  EXPECT_EQ(Dict_ParseValue(narrow.get(), attr("WIDE"), m_dict.get(), stored.data(), stored.size()), 1);
  // Within its size a wide text is taken up to its zero unit.
  const char wideBytes[] = {'o', 0, 'k', 0, 0, 0, 'x', 0};
  ASSERT_EQ(Dict_ParseValue(wideBytes, sizeof wideBytes, attr("WIDE"), m_dict.get(), stored.data(), stored.size()), 0);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 6), (Bytes{'o', 0, 'k', 0, 0, 0}));
}

TEST_F(DictValues, OutputsAreCutToTheirBuffers) {
  char small[6];
  Dict_FormatValue(small, attr("TEXT"), m_dict.get(), "a long text", sizeof small);
  EXPECT_STREQ(small, "a lon");
  Dict_FormatValue(small, attr("LIST"), m_dict.get(), Bytes{4, 1, 2, 3, 4}.data(), sizeof small);
  EXPECT_STREQ(small, "1;2;3");
  // A wide text keeps whole units and ends with a zero unit.
  const char16_t wide[] = u"abcdef";
  char out[7];
  std::memset(out, 0x55, sizeof out);
  Dict_FormatValue(out, attr("WIDE"), m_dict.get(), wide, sizeof out);
  EXPECT_EQ(std::memcmp(out, u"ab", 6), 0);
  // A value that does not fit the caller's buffer is refused, not cut.
  Bytes two(2, 0xCC);
  EXPECT_EQ(Dict_ParseValue("abc", attr("TEXT"), m_dict.get(), two.data(), two.size()), 1);
  EXPECT_EQ(two, (Bytes{0xCC, 0xCC}));
  EXPECT_EQ(Dict_ParseValue("12", attr("INT"), m_dict.get(), two.data(), two.size()), 1);
}

TEST_F(DictValues, DictionaryFormatsAreCheckedBeforeUse) {
  EXPECT_EQ(format("FORMATTED", le32(42)), "   42 m");
  // "%s" and "%n" would read or write through the number: the default "%ld" serves.
  EXPECT_EQ(format("BADFORMAT", le32(42)), "42");
  EXPECT_EQ(format("TWOFORMATS", f64(1.5)), "1.500000");
  EXPECT_EQ(format("HUGEFORMAT", le32(42)), "42");
  EXPECT_EQ(format("PERCENT", {50, 0}), "50%");
  EXPECT_EQ(format("SHORTFORMAT", le32(70000)), "4464");  // "h" prints 16 bits
  EXPECT_STREQ(Dict_GetValueFormat(attr("BADFORMAT"), m_dict.get()), "%s%n");
  EXPECT_STREQ(Dict_GetValueFormat(attr("INT"), m_dict.get()), "%ld");
}

TEST_F(DictValues, UnknownTypesAreRefused) {
  EXPECT_EQ(parse("UNKNOWN", "1"), std::nullopt);
  EXPECT_EQ(parse("UNKNOWN", "<empty>"), std::nullopt);
  EXPECT_FALSE(check("UNKNOWN", {1, 2, 3, 4}));
  EXPECT_EQ(format("UNKNOWN", {1}), "<empty>");
}

TEST_F(DictValues, ChecksAgainstLimitsAndEnumerations) {
  EXPECT_TRUE(check("ENUM", {8}));
  EXPECT_FALSE(check("ENUM", {9}));
  EXPECT_TRUE(check("LIST", {0}));
  EXPECT_TRUE(check("LIST", {2, 8, 0}));
  EXPECT_FALSE(check("LIST", {2, 1, 9}));
  EXPECT_FALSE(check("LIST16", {1, 0, 4, 0}));
  EXPECT_TRUE(check("LIMITED", {10}));
  EXPECT_FALSE(check("LIMITED", {11}));
  EXPECT_FALSE(check("LIMITED", {0xFA}));  // -6
  EXPECT_TRUE(check("TIME", le32(1)));
  EXPECT_FALSE(check("TIME", le32(0)));
  EXPECT_TRUE(check("DATE", le32(20071224)));
  EXPECT_FALSE(check("DATE", le32(20071232)));
  EXPECT_FALSE(check("DATE", le32(20071324)));
  EXPECT_TRUE(check("CODE", {'G', '1'}));
  EXPECT_FALSE(check("CODE", {'G', '-'}));
  const std::string longText(65535, 'x');
  EXPECT_FALSE(Dict_CheckValue(attr("TEXT"), m_dict.get(), longText.c_str()));
  EXPECT_TRUE(Dict_CheckValue(attr("TEXT"), m_dict.get(), longText.c_str() + 1));
}

}  // namespace
}  // namespace dictionary_test
