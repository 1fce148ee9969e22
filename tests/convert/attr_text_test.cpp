// Attribute values read as text in a code page and as UTF-16.

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/attr_list.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/work_chart.h"
#include "tests/import/common/import_fixture.h"

namespace {

using import_test::ImportTest;
using import_test::WorkChartImportTest;

class AttrTextTest : public WorkChartImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    openWorkChart(47, 9, 47, 10000, 4, 0, 0, "text.dcf");
  }
  ChFeature* withName(const std::string& national) {
    ChFeature* object = ConvNewObject(m_chart->featureTable, 18000);
    EXPECT_EQ(ch_EditSetAttr(object, 17501, national.c_str(), m_dictionary, m_chart->featureTable, kChSetAppend), 0);
    return object;
  }
};

TEST_F(AttrTextTest, WideValueIntoASmallBufferKeepsThreeCharacters) {
  ChFeature* object = withName(ConvWideToNational(u"Łódź"));
  char small[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(GetObjAttrTextCP(1250, m_chart->featureTable, object, m_dictionary, 17501, small, sizeof small), small);
  EXPECT_EQ(std::string(small), "\xA3\xF3" "d");  // Łód in Windows-1250
  char full[16];
  GetObjAttrTextCP(65001, m_chart->featureTable, object, m_dictionary, 17501, full, sizeof full);
  EXPECT_EQ(std::string(full), "\xC5\x81\xC3\xB3" "d\xC5\xBA");
  EXPECT_EQ(GetObjAttrTextCP(1250, m_chart->featureTable, object, m_dictionary, 17502, full, sizeof full), nullptr);
}

// Whole, however long, in the code page asked for; nothing when absent.
TEST_F(AttrTextTest, ValuesReadWholeAsStrings) {
  const std::string longName(5000, 'n');
  ChFeature* plain = withName(longName);
  ChFeature* wide = withName(ConvWideToNational(u"\u0141\u00F3d\u017A"));
  EXPECT_EQ(ConvObjAttrText(1250, plain, m_dictionary, 17501), longName);
  EXPECT_EQ(ConvObjAttrText(65001, wide, m_dictionary, 17501), "\xC5\x81\xC3\xB3" "d\xC5\xBA");
  EXPECT_EQ(ConvObjAttrText(1250, wide, m_dictionary, 17502), std::nullopt);
  EXPECT_EQ(ConvObjAttrText(1250, nullptr, m_dictionary, 17501), std::nullopt);
}

TEST_F(AttrTextTest, PlainValuesAreCopiedAndCut) {
  ChFeature* object = withName("Vaduz");
  char buffer[4];
  EXPECT_EQ(std::string(GetObjAttrText(m_chart->featureTable, object, 17501, buffer, sizeof buffer)), "Vad");
}

TEST_F(AttrTextTest, ChartTextToWideCoversTheThreeForms) {
  char16_t wide[4];
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t codePage;
    std::u16string expected;
  };
  const Case cases[] = {
      {"plain text in its code page", "\xC0\xE1", 1251, u"Аб"},
      {"UTF-16 copied and cut", ConvWideToNational(u"Straße"), 1252, u"Str"},
      {"tagged UTF-8", std::string("\x1bu") + "\xC3\xA4" "b", 1252, u"äb"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ChartTextToWide(c.text.c_str(), 4, c.codePage, wide), wide) << c.name;
    EXPECT_EQ(std::u16string(wide), c.expected) << c.name;
  }
  EXPECT_EQ(ChartTextToWide(nullptr, 4, 1252, wide), nullptr);
}

// Stored UTF-16 reads back unit for unit, also units with one zero byte and
// names longer than a string keeps in place.
TEST(WideTextTest, StoredUtf16ReadsBackWhole) {
  const std::u16string texts[] = {u"", u"A", u"\u0100\u4100", u"Stra\u00DFe am langen Weg \u0141\u00F3d\u017A \u0100x"};
  for (const std::u16string& text : texts) {
    const std::string stored = ConvWideToNational(text);
    EXPECT_EQ(ConvNationalToUtf16(stored.c_str(), 1252), text) << text.size();
  }
}

// Numbers by their dictionary type: the width and form each type stores,
// little-endian (a list type as a list of one).
TEST(NumberEncodingTest, EachTypeStoresItsWidth) {
  const struct {
    int type;
    double value;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {1, 258, {2}},
      {252, -1, {0xFF}},
      {5, 0x1234, {0x34, 0x12}},
      {14, 70000, {0x70, 0x11}},
      {2, 7, {1, 7}},
      {22, 0x0102, {1, 0, 2, 1}},
      {3, 1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {21, 1.5, {0, 0, 0xC0, 0x3F}},
      {6, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
      {0, 0x01020304, {4, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    std::uint8_t out[kConvNumberBytes] = {};
    const std::size_t count = ConvEncodeNumberOfType(c.type, c.value, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + count), c.bytes) << "type " << c.type;
  }
}

}  // namespace
