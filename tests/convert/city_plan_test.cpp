// The built 'city_plan' dictionary: found in the program folder, version
// 64003, and the classes and attributes the converters rely on.

#include <gtest/gtest.h>

#include "support/dictionary/dict_compiler.h"
#include "tests/import/common/import_fixture.h"

namespace {

using import_test::ImportTest;

// Checks the dictionary the converters rely on from two sides: its source text compiles without a
// message, and the built copy in the program folder can be found, has the expected version and
// holds the expected attribute types and geometry kinds. The first test compiles the source itself
// and frees the tree it gets; the other two take a handle from cityPlan() and stop at once when it
// is null.
class CityPlanTest : public ImportTest {};

TEST_F(CityPlanTest, SourceCompilesWithoutAMessage) {
  // Zeroed, so that the comparison with an empty string below shows that a successful compile
  // wrote no message, not only that it returned a tree.
  char error[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileFile(
      (kwtest::testDataDir().parent_path().parent_path() / "data" / "city_plan" / "city_plan.shm").c_str(), error);
  ASSERT_NE(tree, nullptr) << error;
  EXPECT_STREQ(error, "");
  Dict_FreeTree(tree);
}

TEST_F(CityPlanTest, FoundInTheProgramFolderWithItsVersion) {
  const std::string path = ConvAppFilePath("city_plan");
  EXPECT_EQ(std::filesystem::path(path).parent_path(), kwtest::binaryDir() / "bin");
  DictHandle* dictionary = cityPlan();
  ASSERT_NE(dictionary, nullptr) << path;
  EXPECT_EQ(Dict_GetVersion(dictionary), 64003);
  // The lookup by number must give the very same handle, not a second loaded copy.
  EXPECT_EQ(ch_DictionaryById(64003), dictionary);
}

TEST_F(CityPlanTest, AttributesAndClassesOfFixedRoles) {
  DictHandle* dictionary = cityPlan();
  ASSERT_NE(dictionary, nullptr);
  const struct {
    int code;
    int type;
  } attributes[] = {{102, 8}, {129, 8}, {148, 8}, {1653, 6}, {1675, 4}, {1703, 6}, {60010, 8},
                    {60020, 8}, {60030, 8}, {17509, 2}, {20000, 22}, {61230, 6}};
  for (const auto& a : attributes) {
    const std::int16_t item = Dict_AttrItemByCode(a.code, dictionary);
    ASSERT_GE(item, 0) << a.code;
    // Only the low byte is compared as the type; higher bits in the result must not make the check
    // fail.
    EXPECT_EQ(Dict_GetAttrType(item, dictionary) & 0xFF, a.type) << a.code;
  }
  for (const char* acronym : {"NUMBER", "STRNAM", "DSTNAM", "TWNNAM", "TERNAM", "REGNAM", "rgbnam"})
    EXPECT_GE(Dict_FindAttrByAcronym(acronym, dictionary), 0) << acronym;
  const struct {
    int code;
    std::uint8_t kinds;  // OR of the allowed geometry kinds
  } classes[] = {{60160, 4}, {60020, 1}, {60870, 0}, {1666, 5}, {500, 8}, {501, 4}, {502, 1}};
  for (const auto& c : classes) {
    ASSERT_GE(Dict_ObjectItemByCode(c.code, dictionary), 0) << c.code;
    // The kinds are ORed over all geometry entries, so their order and repeats do not matter: 1666
    // must end with bits 4 and 1 set, which is 5.
    std::uint8_t kinds = 0;
    for (int i = 0; i < Dict_GetGeometryCount(c.code, dictionary); ++i) kinds |= Dict_GetGeometry(i, c.code, dictionary);
    EXPECT_EQ(kinds, c.kinds) << c.code;
  }
}

}  // namespace
