// Attribute values as the export writes them: the stored form the reader
// makes of a text goes back to that text (enumerations by value code,
// lists joined by ",", NATSUR's "/" qualifiers, dates and date-times),
// and the dictionary's date forms of codes 151 and 152 against the others.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/s57/attribute_values.h"
#include "formats/s57export/field_bytes.h"
#include "support/dictionary/dict_handle.h"
#include "tests/formats/s57/s57_dictionary.h"

namespace {

using formats::s57::ValueResult;
using formats::s57export::detail::featureValueText;

// The stored bytes of a text for the attribute (empty when refused) and its type.
std::vector<std::uint8_t> storedValue(const DictHandle* dictionary, std::int16_t item, const std::string& text) {
  formats::s57::ValueText value;
  value.bytes = text;
  std::vector<std::uint8_t> out;
  if (formats::s57::S57_ParseAttrValue(dictionary, item, value, out) != ValueResult::kStored) out.clear();
  return out;
}

TEST(S57ValueTexts, StoredValuesWriteBackAsTheirText) {
  const DictHandle* dictionary = s57_test::s57Dictionary();
  ASSERT_TRUE(dictionary);
  struct Case {
    const char* acronym;
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"WATLEV", "3", "3"},               // enumeration by value code
      {"COLOUR", "1,3,4", "1,3,4"},       // a list
      {"NATSUR", "4/1,5", "4/1,5"},       // qualifiers of the surface after "/"
      {"DRVAL1", "12.50", "12.5"},        // numbers normalised
      {"DRVAL1", "-3", "-3"},
      {"OBJNAM", "Tour Eiffel", "Tour Eiffel"},
      {"DATSTA", "20240115", "20240115"},
      {"PERSTA", "--0415", "--0415"},     // a date without year
      {"PEREND", "--04", "--04"},
      {"RESTRN", "2,6,24", "2,6,24"},     // a value the catalogue does not list
      {"WATLEV", "7", "7"},
      {"NATQUA", ",4", ",4"},             // empty elements keep their places
      {"NATQUA", "4,,5", "4,,5"},
      {"NATQUA", "4,", "4,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acronym + std::string(" ") + c.text);
    const std::int16_t item = Dict_FindAttrByAcronym(c.acronym, dictionary);
    ASSERT_GE(item, 0);
    const std::vector<std::uint8_t> stored = storedValue(dictionary, item, c.text);
    ASSERT_FALSE(stored.empty());
    const auto code = static_cast<std::int16_t>(Dict_GetItemCode(item, dictionary));
    const auto type = static_cast<std::uint8_t>(Dict_GetAttrType(item, dictionary));
    EXPECT_EQ(featureValueText(dictionary, code, type, stored.data()), c.written);
  }
}

TEST(S57ValueTexts, DatesOfCodes151And152EndAtTheirLastKnownField) {
  const DictHandle* dictionary = s57_test::s57Dictionary();
  ASSERT_TRUE(dictionary);
  constexpr std::uint8_t kDate = 9;
  const auto date = [](std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
  };
  const std::int16_t other = static_cast<std::int16_t>(Dict_GetItemCode(Dict_FindAttrByAcronym("DATSTA", dictionary), dictionary));
  struct Case {
    std::uint32_t stored;
    const char* short151;  // codes 151 and 152
    const char* other;     // every other date
  };
  const Case cases[] = {
      {20240115, "20240115", "20240115"},
      {20240300, "202403", "20240300"},
      {20240000, "2024", "20240000"},
      {20240007, "20240007", "20240007"},
      {415, "00000415", "--0415"},
      {400, "000004", "--04"},
  };
  for (std::int16_t code : {std::int16_t{151}, std::int16_t{152}}) {
    ASSERT_GE(Dict_AttrItemByCode(code, dictionary), 0) << code;
    for (const Case& c : cases) {
      const std::vector<std::uint8_t> stored = date(c.stored);
      EXPECT_EQ(featureValueText(dictionary, code, kDate, stored.data()), c.short151) << code << " " << c.stored;
    }
  }
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> stored = date(c.stored);
    EXPECT_EQ(featureValueText(dictionary, other, kDate, stored.data()), c.other) << c.stored;
  }
}

}  // namespace
