// The real S-57 object catalogue (made from the IHO tables, see
// tests/data/dictionary/README.md), compiled, written as .dic, read back and
// checked line by line against the facts taken straight from the tables.

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "chart/model/detail/element_rows.h"
#include "support/dictionary/detail/tree_text.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "tests/support/dictionary/dict_fixture.h"

namespace dictionary_test {
namespace {

class DictS57Catalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char error[DICT_ERROR_TEXT_SIZE] = "";
    Tree tree(Dict_CompileFile(kwtest::s57CatalogueSource().string().c_str(), error));
    ASSERT_TRUE(tree) << error;
    s_folder = fs::temp_directory_path() / ("dictionary_s57_" + std::to_string(::getpid()));
    fs::create_directories(s_folder);
    std::snprintf(tree->folder, sizeof tree->folder, "%s/", s_folder.c_str());
    ASSERT_EQ(Dict_WriteDic(tree.get()), 0);
    int code = 0;
    s_dict = Dict_OpenFile((s_folder / "S57_3Eng").c_str(), &code);
    ASSERT_TRUE(s_dict) << code;
  }
  static void TearDownTestSuite() {
    Dict_Close(s_dict);
    s_dict = nullptr;
    fs::remove_all(s_folder);
  }

  // Lines of the expected facts whose first word is kind, split into words
  // (the rest of a "value" line is the name).
  static std::vector<std::vector<std::string>> facts(const std::string& kind) {
    std::ifstream in(dataPath("S57_3Eng_expected.txt"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::vector<std::string> row;
      std::string word;
      words >> word;
      if (word != kind) continue;
      for (int i = 0; i < (kind == "value" ? 2 : 4) && words >> word; ++i) row.push_back(word);
      if (kind == "value") {
        std::string name;  // some names are empty in the tables
        std::getline(words >> std::ws, name);
        row.push_back(name);
      }
      rows.push_back(row);
    }
    return rows;
  }

  static inline DictHandle* s_dict = nullptr;
  static inline fs::path s_folder;
};

TEST_F(DictS57Catalogue, KnowsItsWellKnownClassesAndAttributes) {
  EXPECT_EQ(Dict_GetVersion(s_dict), 3);
  EXPECT_STREQ(Dict_GetFileTitle(s_dict), "S57_3Eng");
  EXPECT_STREQ(Dict_GetExchangeEdition(s_dict), "03.1");
  const std::int16_t depare = Dict_FindObjectByAcronym("DEPARE", s_dict);
  EXPECT_EQ(Dict_GetItemCode(depare, s_dict), 42);
  EXPECT_STREQ(Dict_GetItemTitle(depare, s_dict), "Depth area");
  EXPECT_EQ(Dict_ObjectItemByCode(43, s_dict), Dict_FindObjectByAcronym("depcnt", s_dict));
  const std::int16_t natsur = Dict_FindAttrByAcronym("NATSUR", s_dict);
  EXPECT_EQ(Dict_GetItemCode(natsur, s_dict), 113);
  EXPECT_EQ(Dict_GetAttrType(natsur, s_dict), 2);
  EXPECT_STREQ(Dict_GetValueName(3, natsur, s_dict), "sand");
  EXPECT_EQ(Dict_GetAttrType(Dict_FindAttrByAcronym("OBJNAM", s_dict), s_dict), 8);
  EXPECT_EQ(Dict_AttrItemByCode(116, s_dict), Dict_FindAttrByAcronym("OBJNAM", s_dict));
  // Spatial-record attributes.
  EXPECT_EQ(Dict_GetSpatialAttrCount(s_dict), 3);
  EXPECT_EQ(Dict_GetSpatialAttr(1, s_dict), Dict_FindAttrByAcronym("POSACC", s_dict));
}

// Source → tree → .dic → tree → text → tree: the same keys, types and values.
TEST_F(DictS57Catalogue, SurvivesTheRoundTripThroughFileAndText) {
  Tree compiled(Dict_CompileFile(kwtest::s57CatalogueSource().string().c_str(), nullptr));
  int error = 0;
  Tree loaded(Dict_LoadDic((s_folder / "S57_3Eng.dic").c_str(), &error));
  ASSERT_TRUE(compiled);
  ASSERT_TRUE(loaded) << error;
  expectSameNodes(compiled->root, loaded->root, "");
  char message[DICT_ERROR_TEXT_SIZE];
  const std::string text = dictionary::detail::treeToText(*loaded);
  Tree recompiled(Dict_CompileText(text.c_str(), message));
  ASSERT_TRUE(recompiled) << message;
  expectSameNodes(compiled->root, recompiled->root, "");
  // The text of the recompiled tree is the same text: a fixed point.
  EXPECT_EQ(dictionary::detail::treeToText(*recompiled), text);
}

TEST_F(DictS57Catalogue, EveryObjectClassByCodeAndAcronym) {
  const auto rows = facts("object");
  ASSERT_GT(rows.size(), 150u);
  EXPECT_EQ(Dict_GetObjectCount(s_dict), static_cast<int>(rows.size()));
  for (const auto& row : rows) {
    const int code = std::stoi(row[0]);
    const std::int16_t item = Dict_ObjectItemByCode(code, s_dict);
    ASSERT_GE(item, 0) << row[1];
    EXPECT_EQ(Dict_FindObjectByAcronym(row[1].c_str(), s_dict), item) << row[1];
    EXPECT_STREQ(Dict_GetItemAcronym(item, s_dict), row[1].c_str());
    EXPECT_EQ(Dict_GetItemCode(item, s_dict), code);
    int mask = 0;
    for (int n = 0; n < Dict_GetGeometryCount(code, s_dict); ++n) mask |= Dict_GetGeometry(n, code, s_dict);
    EXPECT_EQ(mask, std::stoi(row[2])) << row[1];
    const int attributes = Dict_GetObjectAttrCount(item, s_dict);
    EXPECT_EQ(attributes, std::stoi(row[3])) << row[1];
    for (int n = 0; n < attributes; ++n) EXPECT_GE(Dict_GetObjectAttr(n, item, s_dict), 0) << row[1] << " " << n;
  }
}

TEST_F(DictS57Catalogue, EveryAttributeAndEveryValueName) {
  const auto rows = facts("attribute");
  ASSERT_GT(rows.size(), 150u);
  EXPECT_EQ(Dict_GetAttrCount(s_dict), static_cast<int>(rows.size()));
  for (const auto& row : rows) {
    const std::int16_t item = Dict_AttrItemByCode(std::stoi(row[0]), s_dict);
    ASSERT_GE(item, 0) << row[1];
    EXPECT_EQ(Dict_FindAttrByAcronym(row[1].c_str(), s_dict), item) << row[1];
    EXPECT_EQ(Dict_GetAttrType(item, s_dict), std::stoi(row[2])) << row[1];
  }
  const auto values = facts("value");
  ASSERT_GT(values.size(), 900u);
  for (const auto& row : values) {
    const std::int16_t item = Dict_AttrItemByCode(std::stoi(row[0]), s_dict);
    const int number = std::stoi(row[1]);
    ASSERT_TRUE(Dict_GetValueName(number - 1, item, s_dict)) << row[0] << " " << number;
    EXPECT_STREQ(Dict_GetValueName(number - 1, item, s_dict), row[2].c_str()) << row[0] << " " << number;
    // The name reads back as a value of its number (the first of equal names).
    const int found = Dict_FindValueByName(row[2].c_str(), item, s_dict);
    EXPECT_STREQ(Dict_GetValueName(found - 1, item, s_dict), row[2].c_str());
    std::uint8_t value[4] = {};
    if (Dict_GetAttrType(item, s_dict) == 1) {
      ASSERT_EQ(Dict_ParseValue(row[2].c_str(), item, s_dict, value, sizeof value), 0) << row[2];
      EXPECT_EQ(value[0], found);
      char text[256];
      EXPECT_STREQ(Dict_FormatValue(text, item, s_dict, value, sizeof text), row[2].c_str());
    }
  }
}

TEST_F(DictS57Catalogue, EveryAgencyByLettersAndCode) {
  const auto rows = facts("agency");
  ASSERT_EQ(Dict_GetAgencyCount(s_dict), static_cast<int>(rows.size()));
  std::map<std::string, int> codes;
  for (int n = 0; n < Dict_GetAgencyCount(s_dict); ++n) {
    codes[Dict_GetAgency(n, s_dict)->name] = *static_cast<const std::uint16_t*>(Dict_GetAgencyField(DICT_KEY_CODE, n, s_dict));
  }
  for (const auto& row : rows) EXPECT_EQ(codes[row[1]], std::stoi(row[0])) << row[1];
}

TEST_F(DictS57Catalogue, NatureOfSurfaceListsTakeSlashPairs) {
  const std::int16_t natsur = Dict_FindAttrByAcronym("NATSUR", s_dict);
  std::uint8_t value[16] = {};
  ASSERT_EQ(Dict_ParseValue("4/5;1", natsur, s_dict, value, sizeof value), 0);
  EXPECT_EQ(value[0], 3);
  EXPECT_EQ(value[1], 4);
  EXPECT_EQ(value[2], 75);
  EXPECT_EQ(value[3], 1);
  char text[64];
  EXPECT_STREQ(Dict_FormatValue(text, natsur, s_dict, value, sizeof text), "4/5;1;");
  EXPECT_EQ(Dict_CheckValue(natsur, s_dict, value), 0);  // 75 lies beyond the 18 names
  // An ordinary list attribute refuses the slash.
  const std::int16_t catlit = Dict_FindAttrByAcronym("CATLIT", s_dict);
  EXPECT_EQ(Dict_ParseValue("4/5", catlit, s_dict, value, sizeof value), 1);
}

}  // namespace
}  // namespace dictionary_test
