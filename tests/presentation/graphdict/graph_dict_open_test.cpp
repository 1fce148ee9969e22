// Opening graphic libraries by path kind, naming their trees, and the
// display-level and road-class scale tables.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "presentation/graphdict/graph_dict_keys.h"
#include "support/dictionary/dict_tree.h"
#include "tests/presentation/graphdict/graph_dict_fixture.h"

namespace graphdict::test {
namespace {

namespace fs = std::filesystem;

// Several constants are named differently from the word they hash: kNamedListsKey comes from
// "styles", kDashKey from "pattern", kCharsKey from "symbol" and kSizeKey from "scale". The table
// is the place to look up which word a source must use.
TEST(GraphDictKeys, NamedKeysAreTheDictionaryKeysOfTheirNames) {
  const struct {
    const char* name;
    std::uint32_t key;
  } cases[] = {
      {"symbols", kSymbolsKey}, {"lines", kLinesKey},       {"areas", kAreasKey},     {"colors", kColoursKey},
      {"fonts", kFontsKey},     {"styles", kNamedListsKey}, {"name", kFontFaceKey},   {"height", kFontHeightKey},
      {"rgb", kColourRgbKey},   {"cmyk", kColourCmykKey},   {"width", kWidthKey},     {"alignx", kAlignXKey},
      {"aligny", kAlignYKey},   {"scale", kSizeKey},        {"pattern", kDashKey},    {"symbol", kCharsKey},
      {"title", kEntryTitleKey}, {"font", kFontKey},        {"color", kColourKey},
  };
  for (const auto& c : cases) EXPECT_EQ(Dict_NameKey(c.name), c.key) << c.name;
  // Written-out values pin the hash itself. The loop above compares two results that could change
  // together; these literals would not.
  EXPECT_EQ(kSymbolsKey, 0x976BA55Bu);
  EXPECT_EQ(kLinesKey, 0xC44469E3u);
  EXPECT_EQ(kAreasKey, 0x7B0219FBu);
}

class GraphDictOpenTest : public ::testing::Test {
 protected:
  // The sample library compiled and written as <folder>/<fileName>.
  fs::path writeCompiledSample(const std::string& fileName) {
    char message[DICT_ERROR_TEXT_SIZE] = {};
    DictTree* tree = Dict_CompileFile(sampleLibraryPath().c_str(), message);
    EXPECT_NE(tree, nullptr) << message;
    // Dict_WriteDic is given no path: it takes the folder, which needs its closing slash here, and
    // the title from the tree, and so produces written.dic.
    std::snprintf(tree->folder, sizeof tree->folder, "%s/", m_folder.c_str());
    std::snprintf(tree->title, sizeof tree->title, "written");
    EXPECT_EQ(Dict_WriteDic(tree), 0);
    Dict_FreeTree(tree);
    // The rename gives the file exactly the requested spelling, such as the capitals of
    // SAMPLE.DIC, while the writer adds a lower-case extension.
    fs::rename(m_folder / "written.dic", m_folder / fileName);
    return m_folder / fileName;
  }

  // Declared before m_folder, whose initializer asks it for the path; members are initialized in
  // declaration order, so the two must not be swapped.
  ScratchFolder m_scratch{"graphdict_open"};
  const fs::path m_folder = m_scratch.path();
};

TEST_F(GraphDictOpenTest, CompiledFileIsLoadedAndNamedAfterThePath) {
  const fs::path path = writeCompiledSample("SAMPLE.DIC");
  // Filled beforehand to show that the compiled-file reader writes its code on success as well,
  // replacing the old text with "errorcode: 0".
  char message[DICT_ERROR_TEXT_SIZE] = "unchanged";
  GraphDictPtr dict(GraphDict_Open(path.c_str(), GRAPHDICT_POINT_SCALE, message));
  ASSERT_NE(dict, nullptr);
  EXPECT_STREQ(message, "errorcode: 0");
  // The tree was written under the title "written", so this name can only have come from the path
  // that was opened.
  EXPECT_STREQ(GraphDict_Tree(dict.get())->title, "SAMPLE.DIC");
  // Paths are compared element by element, so a trailing slash on one side alone would make them
  // differ.
  EXPECT_EQ(fs::path(GraphDict_Tree(dict.get())->folder), m_folder);
  EXPECT_NE(GraphDict_GetSymbol(Dict_NameKey("buoy"), dict.get()), nullptr);
}

// Only the very end of the path counts: ".dic" in the middle of library.dic.txt does not select
// the compiled-file reader.
TEST_F(GraphDictOpenTest, PathsNotEndingInDicAreCompiledAsSource) {
  fs::copy_file(sampleLibraryPath(), m_folder / "library.dic.txt");
  char message[DICT_ERROR_TEXT_SIZE] = {};
  GraphDictPtr dict(GraphDict_Open((m_folder / "library.dic.txt").c_str(), GRAPHDICT_POINT_SCALE, message));
  ASSERT_NE(dict, nullptr) << message;
  EXPECT_STREQ(GraphDict_Tree(dict.get())->title, "library.dic.txt");
  EXPECT_NE(GraphDict_GetLine(Dict_NameKey("road"), dict.get()), nullptr);
}

// What the message tells which reader was asked: the compiled-file reader
// writes its code, the compiler its own text.
TEST_F(GraphDictOpenTest, FailuresReportThroughTheReaderThePathChose) {
  const std::string missing = (m_folder / "missing").string();
  // A bare ".dic" with nothing before it goes to the compiler, while "missing.DiC" goes to the
  // compiled-file reader, so the case of the extension does not matter. The last two files exist
  // and fail while being read, each with its own code.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {".dic", "Cannot open file <.dic>"},
      {missing + ".dic.txt", "Cannot open file <" + missing + ".dic.txt>"},
      {missing + ".DiC", "errorcode: 2"},
      {(kwtest::testDataDir() / "dictionary" / "dic_bad_banner.dic").string(), "errorcode: -2"},
      {(kwtest::testDataDir() / "dictionary" / "dic_truncated.dic").string(), "errorcode: 1"},
  };
  for (const auto& c : cases) {
    char message[DICT_ERROR_TEXT_SIZE] = {};
    EXPECT_EQ(GraphDict_Open(c.path.c_str(), GRAPHDICT_POINT_SCALE, message), nullptr) << c.path;
    EXPECT_EQ(std::string(message), c.message) << c.path;
  }
  // A null path and a null message buffer are both accepted: the result is null and no text is
  // written.
  EXPECT_EQ(GraphDict_Open(nullptr, GRAPHDICT_POINT_SCALE, nullptr), nullptr);
  EXPECT_EQ(GraphDict_Open(missing.c_str(), GRAPHDICT_POINT_SCALE, nullptr), nullptr);
}

// Eight bytes hold seven characters and the terminator, so "Cannot open file <...>" is cut after
// the space that follows its first word.
TEST_F(GraphDictOpenTest, MessagesAreCutToTheBuffer) {
  char message[8] = {};
  const std::string path = (m_folder / "missing.shm").string();
  EXPECT_EQ(GraphDict_Open(path.c_str(), GRAPHDICT_POINT_SCALE, message, sizeof message), nullptr);
  EXPECT_STREQ(message, "Cannot ");
}

// Levels are numbered from 1 while the vector starts at 0, so element i holds level i + 1.
std::vector<std::int32_t> levelScales(const GraphDict_t* dict) {
  std::vector<std::int32_t> scales;
  for (int level = 1; level <= GRAPHDICT_LEVEL_COUNT; ++level) scales.push_back(GraphDict_GetLevelScale(dict, level));
  return scales;
}

// One scale for each of the 30 levels, rising from level 1 to level 30; element 0 is level 1.
const std::vector<std::int32_t> kDefaultLevels = {
    2500,    5000,    7500,     15000,    25000,    30000,    35000,    55000,    100000,   200000,
    325000,  550000,  800000,   1200000,  1600000,  2200000,  3000000,  3800000,  4800000,  6000000,
    7000000, 8500000, 10000000, 12000000, 14000000, 16000000, 19000000, 22000000, 25000000, 28000000};

// Levels 1 and 2 copy the first given value, 10000. Between level 3 and level 7 the scale climbs
// 40000 in four steps, giving 20000, 30000 and 40000. From level 8 on, the last given value,
// 50000, is held.
TEST(GraphDictScales, GivenLevelsFillTheTableBeforeBetweenAndAfter) {
  const auto dict = libraryFromText("+3285556504 { int4 level_3 10000; int4 level_7 50000; }");
  ASSERT_NE(dict, nullptr);
  std::vector<std::int32_t> expected(GRAPHDICT_LEVEL_COUNT, 50000);
  expected[0] = expected[1] = expected[2] = 10000;
  expected[3] = 20000;
  expected[4] = 30000;
  expected[5] = 40000;
  EXPECT_EQ(levelScales(dict.get()), expected);
}

// trunc(value + 0.5): halves round up, and negative values truncate toward 0.
TEST(GraphDictScales, InterpolatedLevelsAddAHalfAndTruncate) {
  // From 0 to 10 in three steps, level 2 is 3.33 + 0.5, cut to 3, and level 3 is 6.67 + 0.5, cut
  // to 7. On the way down to -10, level 6 is -3.33 + 0.5 = -2.83, cut to -2. Given values are
  // copied without the half: -10 stays -10, where -9.5 would have become -9.
  const auto dict = libraryFromText("+3285556504 { int4 level_1 0; int4 level_4 10; int4 level_7 -10; }");
  ASSERT_NE(dict, nullptr);
  const std::vector<std::int32_t> firstEight = {0, 3, 7, 10, 3, -2, -10, -10};
  const std::vector<std::int32_t> scales = levelScales(dict.get());
  EXPECT_EQ(std::vector<std::int32_t>(scales.begin(), scales.begin() + 8), firstEight);
}

// Each source fails for another reason: no section at all, numbers outside 1 to 30 or missing or
// under another name, types other than int4, and an int4 without a value. The whole default table
// must then appear, with nothing interpolated.
TEST(GraphDictScales, LibrariesWithoutUsableLevelEntriesGetTheDefaults) {
  const char* sources[] = {
      "string title \"no level section\";",
      "+3285556504 { int4 level_0 10; int4 level_31 20; int4 level_ 30; int4 other_5 40; }",
      "+3285556504 { string level_3 \"10000\"; real8 level_4 5; int2 level_5 7; }",
      "+3285556504 { int4 level_9; }",
  };
  for (const char* source : sources) {
    const auto dict = libraryFromText(source);
    ASSERT_NE(dict, nullptr) << source;
    EXPECT_EQ(levelScales(dict.get()), kDefaultLevels) << source;
  }
}

// A level below 1 reads as level 1 and one above 30 as level 30. Without a dictionary there is no
// table to clamp to, and the answer is 0.
TEST(GraphDictScales, LevelsOutsideTheTableClampToItsEnds) {
  const auto dict = libraryFromText("string title \"defaults\";");
  ASSERT_NE(dict, nullptr);
  for (const int level : {-5, 0, 1}) EXPECT_EQ(GraphDict_GetLevelScale(dict.get(), level), 2500) << level;
  for (const int level : {30, 31, 1000}) EXPECT_EQ(GraphDict_GetLevelScale(dict.get(), level), 28000000) << level;
  EXPECT_EQ(GraphDict_GetLevelScale(nullptr, 3), 0);
}

// Unlike levels, road classes are not interpolated. Once the section exists it replaces the whole
// table, so class 1 drops from its default 1000000 to 0, and class 3, given as a string, counts as
// not given.
TEST(GraphDictScales, RoadClassesComeFromTheirSectionOrTheDefaults) {
  const auto defaults = libraryFromText("string title \"defaults\";");
  const auto given = libraryFromText("+312506343 { int4 roacls2 70000; int4 roacls24 9; int4 roacls25 1; int4 roacls0 1; "
                                     "string roacls3 \"5\"; }");
  ASSERT_NE(defaults, nullptr);
  ASSERT_NE(given, nullptr);
  // Classes 19 to 24 are 0 by default, the same answer a class outside the table gets.
  const std::array<std::int32_t, GRAPHDICT_ROAD_CLASS_COUNT> expectedDefaults = {
      1000000, 500000, 500000, 50000, 50000, 50000, 50000, 500000, 5000000, 1000000, 1000000, 50000,
      50000,   50000,  50000,  500000, 500000, 50000, 0,     0,      0,       0,       0,       0};
  for (int roadClass = 1; roadClass <= GRAPHDICT_ROAD_CLASS_COUNT; ++roadClass) {
    EXPECT_EQ(GraphDict_GetRoadClassScale(defaults.get(), roadClass), expectedDefaults[roadClass - 1]) << roadClass;
    const std::int32_t expectedGiven = roadClass == 2 ? 70000 : roadClass == 24 ? 9 : 0;
    EXPECT_EQ(GraphDict_GetRoadClassScale(given.get(), roadClass), expectedGiven) << roadClass;
  }
  // Classes outside the table give 0 instead of clamping. The second library even defines roacls0
  // and roacls25 as 1, and neither value may show up.
  for (const int outside : {-1, 0, 25}) {
    EXPECT_EQ(GraphDict_GetRoadClassScale(defaults.get(), outside), 0) << outside;
    EXPECT_EQ(GraphDict_GetRoadClassScale(given.get(), outside), 0) << outside;
  }
}

}  // namespace
}  // namespace graphdict::test
