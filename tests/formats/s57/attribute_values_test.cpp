/*
 * Checks how S57_ParseAttrValue turns attribute text into stored bytes, and when it refuses the
 * text or reports a delete. Date tests use small dictionaries compiled on the spot, because the
 * accepted forms depend on the dictionary's version; the other tests share the S-57 test
 * dictionary. The last test uses Dict_ParseValue with a full 4 KB buffer as the reference and
 * expects the same bytes from the parser under test.
 */
#include "formats/s57/attribute_values.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "support/dictionary/dict_values.h"
#include "tests/formats/s57/s57_dictionary.h"

namespace {

using formats::s57::S57_ParseAttrValue;
using formats::s57::ValueResult;
using formats::s57::ValueText;

std::int16_t item(const char* acronym) { return Dict_FindAttrByAcronym(acronym, s57_test::s57Dictionary()); }

// A dictionary with a date attribute (type 9), of the given version.
const DictHandle* dateDictionary(int version) {
  const std::string source = "int4 version " + std::to_string(version) +
                             ";\nidcode ListOfAllObjects { OBJECT };\nidcode ListOfAllAttributes { DATEAT };\n"
                             "OBJECT {\n  uint2 dx90code 1;\n  string title \"object\";\n}\n"
                             "DATEAT {\n  uint2 dx90code 900;\n  string title \"date\";\n  byte type 9;\n}\n";
  // Filled by the compiler when the text is wrong, and shown in the failure message below.
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(source.c_str(), error);
  EXPECT_TRUE(tree) << error;
  // The process id keeps test programs running at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("formats_dates_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::snprintf(tree->title, sizeof tree->title, "dates%d", version);
  // The folder needs its closing slash. Folder and title together must match the path opened
  // below, such as dates33 for version 33.
  std::snprintf(tree->folder, sizeof tree->folder, "%s/", folder.c_str());
  EXPECT_EQ(Dict_WriteDic(tree), 0);
  Dict_FreeTree(tree);
  int code = 0;
  const DictHandle* handle = Dict_OpenFile((folder / ("dates" + std::to_string(version))).c_str(), &code);
  EXPECT_TRUE(handle) << code;
  // The files are removed as soon as the dictionary is open; the tests go on using the handle
  // without them.
  std::filesystem::remove_all(folder);
  return handle;
}

// Reads up to four bytes, lowest first, and takes missing ones as zero: F4 01 gives 244 + 256 =
// 500, the stored form of --05. The cast comes before the shift because a byte of 128 or more
// moved up by 24 bits would not fit a signed int.
std::uint32_t storedNumber(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return value;
}

TEST(S57AttributeValues, DatesAreCompletedAndChecked) {
  struct Case {
    const char* text;
    ValueResult result;
    std::uint32_t stored;
  };
  // A date is stored as the number year * 10000 + month * 100 + day, with 0 for each part the text
  // leaves out. So 199505 becomes 19950500, and --0512, which has no year, becomes 512.
  const Case cases[] = {
      {"20240131", ValueResult::kStored, 20240131},
      {"1995", ValueResult::kStored, 19950000},
      {"199505", ValueResult::kStored, 19950500},
      {"--05", ValueResult::kStored, 500},
      {"--0512", ValueResult::kStored, 512},
      {"20251301", ValueResult::kRefused, 0},  // month 13
      {"20250132", ValueResult::kRefused, 0},  // day 32
      {"0900", ValueResult::kRefused, 0},      // year 900
      {"2025-01", ValueResult::kRefused, 0},
      {"12345", ValueResult::kRefused, 0},
      {"00000000", ValueResult::kRefused, 0},
  };
  static const DictHandle* dictionary = dateDictionary(33);
  ASSERT_TRUE(dictionary);
  const std::int16_t date = Dict_FindAttrByAcronym("DATEAT", dictionary);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(S57_ParseAttrValue(dictionary, date, ValueText{c.text}, out), c.result) << c.text;
    if (c.result == ValueResult::kStored) {
      EXPECT_EQ(storedNumber(out), c.stored) << c.text;
    }
  }
}

// With dictionary version 2 a question mark in the month or day is stored as 0, so 19950?01 gives
// month 00 and day 01. One in the year is refused, and so is --05, which version 33 accepts.
TEST(S57AttributeValues, Dx90DatesMayHaveUnknownDigits) {
  static const DictHandle* dictionary = dateDictionary(2);
  ASSERT_TRUE(dictionary);
  const std::int16_t date = Dict_FindAttrByAcronym("DATEAT", dictionary);
  struct Case {
    const char* text;
    ValueResult result;
    std::uint32_t stored;
  };
  for (const Case& c : {Case{"1995??", ValueResult::kStored, 19950000}, Case{"19950?01", ValueResult::kStored, 19950001},
                        Case{"199?", ValueResult::kRefused, 0}, Case{"--05", ValueResult::kRefused, 0}}) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(S57_ParseAttrValue(dictionary, date, ValueText{c.text}, out), c.result) << c.text;
    if (c.result == ValueResult::kStored) {
      EXPECT_EQ(storedNumber(out), c.stored) << c.text;
    }
  }
}

TEST(S57AttributeValues, EnumerationsDeleteMarksZerosAndHordat) {
  std::vector<std::uint8_t> out;
  const DictHandle* dictionary = s57_test::s57Dictionary();
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("CATCOA"), ValueText{"6"}, out), ValueResult::kStored);
  EXPECT_EQ(out, std::vector<std::uint8_t>{6});
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("CATCOA"), ValueText{"1,2"}, out), ValueResult::kRefused);
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("CATCOA"), ValueText{"1000"}, out), ValueResult::kRefused);
  // The lone 7F character means delete only when the last flag is set; the next two lines show it
  // refused without that flag, or with more text behind it.
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("CATCOA"), ValueText{"\x7f", false, true, true}, out), ValueResult::kDelete);
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("CATCOA"), ValueText{"\x7f", false, true, false}, out), ValueResult::kRefused);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the 1
  // would become part of the escape.
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("CATCOA"), ValueText{"\x7f" "1", false, true, true}, out), ValueResult::kRefused);
  // With the first flag set, each character takes two bytes, low byte first. The explicit lengths
  // are needed because a plain C string would end at the first zero byte.
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("OBJNAM"), ValueText{std::string("\x7f\0", 2), true, true, true}, out),
            ValueResult::kDelete);
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("OBJNAM"), ValueText{std::string("\x7f\0A\0", 4), true, true, true}, out),
            ValueResult::kRefused);
  bool zeros = false;
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("DRVAL1"), ValueText{"5.50"}, out, &zeros), ValueResult::kStored);
  EXPECT_TRUE(zeros);
  // The same variable is passed again to show that the flag is also cleared, not only set: 5.50
  // has a trailing zero, 5.5 has none.
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("DRVAL1"), ValueText{"5.5"}, out, &zeros), ValueResult::kStored);
  EXPECT_FALSE(zeros);
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("HORDAT"), ValueText{"02"}, out), ValueResult::kStored);
  EXPECT_EQ(out, std::vector<std::uint8_t>{115});
}

// The values that take the most bytes for their text: a list of empty
// elements (one element for each separator), a long text, and the empty
// elements of lists paired with another list.
TEST(S57AttributeValues, LongestValuesForTheirTextAreStoredWhole) {
  const DictHandle* dictionary = s57_test::s57Dictionary();
  std::vector<std::uint8_t> out;
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("COLOUR"), ValueText{",,,,"}, out), ValueResult::kStored);
  // The first byte is the number of elements, and an empty element is stored as 0. Four commas
  // separate five elements, so 4 characters grow to 6 bytes.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("COLOUR"), ValueText{"1,,3"}, out), ValueResult::kStored);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{3, 1, 0, 3}));
  const std::string text(3000, 'x');
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("OBJNAM"), ValueText{text}, out), ValueResult::kStored);
  EXPECT_EQ(std::string(out.begin(), out.end()), text + '\0');
  // The vector still holds the 3001 bytes of the long text; a short value must replace them all
  // and leave just 2.
  EXPECT_EQ(S57_ParseAttrValue(dictionary, item("OBJNAM"), ValueText{"a"}, out), ValueResult::kStored);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{'a', 0}));
}

// A value is parsed into only as much buffer as its text can fill: every
// text the dictionary stores with a whole 4 KB buffer must come out the same,
// for every attribute the reading hands to the dictionary (enumerations,
// dates and times and the horizontal datum's special form are read apart).
TEST(S57AttributeValues, TheBufferBoundRefusesNoValueAWholeBufferTakes) {
  const DictHandle* dictionary = s57_test::s57Dictionary();
  std::vector<std::string> texts = {"", "7", "1,2", "1;2;3", "/", "1/", "/1", "1/2", "1/2,3/4;5/6", "/,/,/,/",
                                    ",", ",,,,,,,,,,,,", ";;;;", "3.5", "-12", "65535", "4294967295", "12:30",
                                    "01.02.2024", "abc", DICT_EMPTY_VALUE_TEXT};
  // These lengths straddle a one-byte element count: 254 commas make 255 elements, 255 commas make
  // 256.
  for (const std::size_t length : {254u, 255u, 300u}) texts.emplace_back(length, ',');
  // The longest text, 4095 characters and its closing zero, fills the 4096-byte buffer exactly.
  for (const std::size_t length : {1019u, 1020u, 1021u, 1030u, 4090u, 4093u, 4094u, 4095u})
    texts.emplace_back(length, 'x');
  std::string pairs;
  // The comma after the last pair leaves an empty element at the end of the list.
  for (int k = 0; k < 120; ++k) pairs += "1/2,";
  texts.push_back(pairs);
  int compared = 0;
  for (int n = 0; n < Dict_GetAttrCount(dictionary); ++n) {
    const std::int16_t attribute = Dict_GetAttrItem(n, dictionary);
    const int type = Dict_GetAttrType(attribute, dictionary);
    if (type == 1 || type == 14 || type == 7 || type == 9 || Dict_GetItemCode(attribute, dictionary) == 400) continue;
    for (const std::string& text : texts) {
      std::vector<std::uint8_t> whole(4096, 0);
      // Text that the dictionary itself refuses gives no reference to compare with, so it is
      // passed over.
      if (Dict_ParseValue(text.c_str(), attribute, dictionary, whole.data(), whole.size()) != 0) continue;
      // Cut to the size of the value, so that the comparison below covers its length as well as
      // its bytes.
      whole.resize(Dict_ValueSize(attribute, dictionary, whole.data()));
      std::vector<std::uint8_t> out;
      ASSERT_EQ(S57_ParseAttrValue(dictionary, attribute, ValueText{text}, out), ValueResult::kStored)
          << "type " << type << ", text of " << text.size() << " bytes: " << text.substr(0, 40);
      EXPECT_EQ(out, whole) << "type " << type << ", text of " << text.size() << " bytes";
      ++compared;
    }
  }
  // The loops skip many combinations; without this check the test would also pass if it had
  // compared nothing.
  EXPECT_GT(compared, 100);
}

}  // namespace
