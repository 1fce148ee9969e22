// The graphic library shipped in data/graphlib: it compiles, keeps the
// built-in scales, and every name it uses resolves.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "presentation/graphdict/graph_dict_keys.h"
#include "tests/presentation/graphdict/graph_dict_fixture.h"

namespace graphdict::test {
namespace {

// Climbs two folders from the test data folder, tests/data, to the root of the source tree, and
// goes down into data/graphlib from there.
std::filesystem::path shippedLibraryPath() {
  return kwtest::testDataDir().parent_path().parent_path() / "data" / "graphlib" / "GraphLibCity.shm";
}

class ShippedLibraryTest : public ::testing::Test {
 protected:
  // Both faces are registered before the library is opened, because its fonts are measured while
  // it is being built.
  void SetUp() override {
    m_measurer.addSystemFace("Arial");
    m_measurer.addSystemFace("DX90-1");
    char message[DICT_ERROR_TEXT_SIZE] = {};
    m_dict.reset(GraphDict_Open(shippedLibraryPath().c_str(), GRAPHDICT_POINT_SCALE, message));
    ASSERT_NE(m_dict, nullptr) << message;
  }

  // Every part of every element named in an order list has a colour, and
  // character parts a measured font.
  void expectOrderResolves(int count, std::uint32_t (*keyAt)(int, const GraphDict_t*),
                           const DictNode* (*element)(std::uint32_t, const GraphDict_t*), const char* what) {
    // An empty order list would pass the loop without checking a single style.
    EXPECT_GT(count, 0) << what;
    for (int i = 0; i < count; ++i) {
      // The key is resolved with the lookup of its own kind, so a symbol order entry naming a line
      // fails here.
      const DictNode* style = element(keyAt(i, m_dict.get()), m_dict.get());
      ASSERT_NE(style, nullptr) << what << " " << i;
      for (int p = 0; p < GraphDict_GetPartCount(style, m_dict.get()); ++p) {
        const DictNode* part = GraphDict_GetPart(p, style, m_dict.get());
        ASSERT_NE(part, nullptr) << style->name << " part " << p;
        GraphColour colour;
        EXPECT_EQ(GraphDict_GetElemColor(part, m_dict.get(), &colour), 1) << style->name << " part " << p;
        // A nonzero result marks a part that has a font; parts without one are not expected to
        // have a font record.
        if (GraphDict_GetFont(part, m_dict.get(), nullptr, 0, nullptr, nullptr)) {
          const GraphDictFontRecord* record = GraphDict_GetFontRecord(part, m_dict.get());
          ASSERT_NE(record, nullptr) << style->name;
          EXPECT_GT(record->height, 0) << style->name;
        }
      }
    }
  }

  // The order of these members matters: the scope points at the measurer and so comes after it.
  // Destruction runs backwards, which closes the dictionary while the measurer is still installed.
  FakeFontMeasurer m_measurer;
  ScopedFontMeasurer m_scope{&m_measurer};
  GraphDictPtr m_dict;
};

// Compares with a library that has no scale sections, so the default tables need not be repeated
// here.
TEST_F(ShippedLibraryTest, KeepsTheBuiltInScales) {
  const auto defaults = libraryFromText("string title \"no scales\";");
  ASSERT_NE(defaults, nullptr);
  for (int level = 1; level <= GRAPHDICT_LEVEL_COUNT; ++level)
    EXPECT_EQ(GraphDict_GetLevelScale(m_dict.get(), level), GraphDict_GetLevelScale(defaults.get(), level)) << level;
  for (int roadClass = 1; roadClass <= GRAPHDICT_ROAD_CLASS_COUNT; ++roadClass)
    EXPECT_EQ(GraphDict_GetRoadClassScale(m_dict.get(), roadClass), GraphDict_GetRoadClassScale(defaults.get(), roadClass))
        << roadClass;
}

TEST_F(ShippedLibraryTest, EveryOrderedStyleResolves) {
  // A failed ASSERT leaves only the helper it stands in, so trouble among the symbols does not
  // keep the lines and areas from being checked.
  expectOrderResolves(GraphDict_GetSymbolOrderCount(m_dict.get()), GraphDict_GetSymbolOrderKey, GraphDict_GetSymbol,
                      "symbols");
  expectOrderResolves(GraphDict_GetLineOrderCount(m_dict.get()), GraphDict_GetLineOrderKey, GraphDict_GetLine, "lines");
  expectOrderResolves(GraphDict_GetAreaOrderCount(m_dict.get()), GraphDict_GetAreaOrderKey, GraphDict_GetRegion,
                      "areas");
  // Goes over the font records themselves, which includes fonts that no ordered style uses.
  for (int i = 0; i < GraphDict_FontCount(m_dict.get()); ++i)
    EXPECT_GT(GraphDict_FontRecord(i, m_dict.get())->height, 0) << i;
}

}  // namespace
}  // namespace graphdict::test
