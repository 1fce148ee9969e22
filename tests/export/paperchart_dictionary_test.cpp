// The paper-chart dictionary (1650) the build compiles into the program
// folder: found under both names, listed by identifier, and holding every
// class and attribute the export's writers and the run-time chart use.

#include <gtest/gtest.h>

#include <filesystem>

#include "chart/model/chart_dictionaries.h"
#include "convert/conv_text.h"
#include "support/dictionary/dict_handle.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"

namespace {

// Adds nothing to the kit; the tests take the opened dictionary from its paperChart().
class PaperChartDictionary : public export_kit::ExportKit {};

// Compares the two files by size, then opens PaperChart2.dic by its path. The handle opened here
// belongs to the test, which closes it again.
TEST_F(PaperChartDictionary, BothNamesHoldTheSameDictionary) {
  const auto bin = kwtest::binaryDir() / "bin";
  ASSERT_TRUE(std::filesystem::exists(bin / "paperchart.dic"));
  ASSERT_TRUE(std::filesystem::exists(bin / "PaperChart2.dic"));
  EXPECT_EQ(std::filesystem::file_size(bin / "paperchart.dic"), std::filesystem::file_size(bin / "PaperChart2.dic"));
  int error = 0;
  DictHandle* second = Dict_OpenFile((bin / "PaperChart2.dic").c_str(), &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(Dict_GetVersion(second), 1650);
  Dict_Close(second);
}

TEST_F(PaperChartDictionary, ListedItAnswersToItsIdentifier) {
  EXPECT_EQ(Dict_GetVersion(paperChart()), 1650);
  // Compares pointers: the lookup by identifier must return the very handle the kit holds, not a
  // second copy of the dictionary.
  EXPECT_EQ(ch_DictionaryById(1650), paperChart());
}

TEST_F(PaperChartDictionary, EveryCodeTheExportUses) {
  const DictHandle* d = paperChart();
  // EXPECT lets the loop run on, so one run reports every class that is absent.
  for (int code : {1651, 1652, 1653, 1654, 1655, 1656, 1657, 1658, 1659, 1660, 1661, 1662, 1663, 1664, 1665, 1669})
    EXPECT_GE(Dict_ObjectItemByCode(code, d), 0) << "class " << code;
  struct Attr {
    int code;
    int type;
  };
  // Pairs of attribute code and expected type number; {20000, 22} demands that attribute 20000
  // exists and has type 22. An attribute added to the dictionary is not checked until it gets a
  // pair here.
  const Attr attrs[] = {
      {18, 4},     {102, 8},    {117, 3},    {132, 6},    {133, 6},    {147, 6},    {148, 8},    {1651, 4},
      {1653, 6},   {1655, 8},   {1656, 8},   {1658, 3},   {1661, 3},   {1662, 3},   {1666, 4},   {1667, 4},
      {1668, 8},   {1669, 3},   {1670, 8},   {1671, 2},   {1672, 3},   {1673, 3},   {1674, 3},   {1675, 4},
      {1676, 2},   {1677, 3},   {1681, 6},   {1689, 8},   {1697, 4},   {1698, 4},   {1699, 6},   {1703, 6},
      {1704, 4},   {1706, 6},   {1709, 6},   {1713, 6},   {17501, 8},  {17508, 4},  {17509, 2},  {17511, 5},
      {17515, 5},  {17516, 5},  {17517, 6},  {17518, 8},  {17537, 2},  {17538, 6},  {17540, 3},  {17546, 6},
      {17550, 3},  {20000, 22}, {61068, 8},
  };
  for (const Attr& a : attrs) {
    // The type is asked for by item index, not by code, so a negative index has to stop the test
    // before the next call.
    const std::int16_t item = Dict_AttrItemByCode(a.code, d);
    ASSERT_GE(item, 0) << "attribute " << a.code;
    EXPECT_EQ(Dict_GetAttrType(item, d), a.type) << "attribute " << a.code;
  }
}

}  // namespace
