// The program data the export draws on: the default graphic library in the
// program folder (every element builds a style string, the scales rise,
// every style-taking class of 'city_plan' has its element) and the marks in
// 'city_plan' that tell which classes take styles and which attributes hold
// colours.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/conv_text.h"
#include "export/styles/graphic_styles.h"
#include "presentation/graphdict/graph_dict.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "tests/export/kit/export_kit.h"

namespace {

using export_kit::ChartBuilder;

// The test for a mark is whether the key is present on the item. No value behind it is read.
constexpr std::uint32_t kStyleClassMark = 0x89760929;
constexpr std::uint32_t kColourAttrMark = 0xB5EDBE75;

struct Section {
  std::uint32_t key;
  StyleList list;
  std::uint8_t geometry;
  const char* name;
};
// The geometry numbers 1, 4 and 8 are compared with what Dict_GetGeometry returns, so each row
// ties a section of the library to the style list and the geometry it serves. A geometry with
// another number matches no row and is passed over.
constexpr Section kSections[] = {{graphdict::kSymbolsKey, StyleList::kSymbols, 1, "symbols"},
                                 {graphdict::kLinesKey, StyleList::kLines, 4, "lines"},
                                 {graphdict::kAreasKey, StyleList::kAreas, 8, "areas"}};

class ProgramData : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    char message[DICT_ERROR_TEXT_SIZE] = "";
    // The message buffer starts as an empty string, so the assertion below can print it whatever
    // the call leaves there.
    library = GraphDict_Open(ConvAppFilePath("GraphLibCity.shm").c_str(), GRAPHDICT_POINT_SCALE, message);
    ASSERT_NE(library, nullptr) << "the build copies GraphLibCity.shm into bin/: " << message;
  }
  void TearDown() override {
    // gtest runs TearDown even when an assertion in SetUp has failed, so the library can still be
    // null here. It is closed before the base fixture goes, in the reverse order of SetUp.
    if (library) GraphDict_Close(library);
    ExportKit::TearDown();
  }
  // A missing key gives null, so callers assert on the result before they read its count. The node
  // is borrowed from the open library's tree and is not freed here.
  const DictNode* section(std::uint32_t key) const {
    const DictTree* tree = GraphDict_Tree(library);
    const int index = Dict_FindKey(key, &tree->root);
    return index < 0 ? nullptr : static_cast<const DictNode*>(Dict_NodeItem(index, &tree->root));
  }
  // The classes of 'city_plan' whose entry carries the style mark.
  std::set<std::string> styleTakingClasses() const {
    std::set<std::string> acronyms;
    for (int n = 0; n < Dict_GetObjectCount(cityPlan()); ++n) {
      const std::int16_t item = Dict_GetObjectItem(n, cityPlan());
      if (Dict_ItemHasKey(kStyleClassMark, item, cityPlan())) acronyms.insert(Dict_GetItemAcronym(item, cityPlan()));
    }
    return acronyms;
  }

  GraphDict_t* library = nullptr;
};

TEST_F(ProgramData, EveryElementOfTheGraphicLibraryBuildsAStyleString) {
  for (const Section& s : kSections) {
    const DictNode* elements = section(s.key);
    ASSERT_NE(elements, nullptr) << s.name;
    ASSERT_GT(elements->count, 0) << s.name;
    for (int i = 0; i < elements->count; ++i) {
      const auto* element = static_cast<const DictNode*>(Dict_NodeItem(i, elements));
      std::string style;
      // A negative result is the failure; zero passes. EXPECT rather than ASSERT lets the loop go
      // on and name each failing element in one run.
      EXPECT_GE(BuildStyleString(m_job, element, library, style, 0, nullptr, 0), 0) << s.name << " " << element->name;
      // With the start position 0, rfind looks at the first character alone. An empty string gives
      // npos, so it fails here too.
      EXPECT_EQ(style.rfind('#', 0), 0u) << s.name << " " << element->name << ": " << style;
    }
  }
}

TEST_F(ProgramData, TheLibraryScalesRise) {
  // Levels count from 1, so the comparison with the level before starts at 2. Equal neighbours
  // fail as well as falling ones.
  for (int level = 2; level <= GRAPHDICT_LEVEL_COUNT; ++level)
    EXPECT_GT(GraphDict_GetLevelScale(library, level), GraphDict_GetLevelScale(library, level - 1)) << level;
  // Road classes 1 to 18 only need a positive scale; no order among them is asked for.
  for (int roadClass = 1; roadClass <= 18; ++roadClass)
    EXPECT_GT(GraphDict_GetRoadClassScale(library, roadClass), 0) << roadClass;
}

TEST_F(ProgramData, EveryStyleTakingClassHasItsElements) {
  const std::set<std::string> styled = styleTakingClasses();
  // Drawn content takes styles; labels, hidden objects and the descriptor do not.
  for (const char* acronym : {"ROADS", "BUILDG", "BLDPRT", "FOREST", "RIVERS", "P18004", "SPDCMR"})
    EXPECT_EQ(styled.count(acronym), 1u) << acronym;
  for (const char* acronym : {"MAPDSC", "UNKARE", "UNKPNT", "PLCLAB", "STRLAB", "ADDRPT", "RESTRC"})
    EXPECT_EQ(styled.count(acronym), 0u) << acronym;
  for (const std::string& acronym : styled) {
    // The geometry calls take the class code and not the dictionary item, so the acronym is
    // resolved in two steps.
    const std::int16_t item = Dict_FindObjectByAcronym(acronym.c_str(), cityPlan());
    const int code = Dict_GetItemCode(item, cityPlan());
    // Without this a marked class with no geometry would pass unchecked, as the loop below would
    // not run.
    ASSERT_GT(Dict_GetGeometryCount(code, cityPlan()), 0) << acronym;
    for (int g = 0; g < Dict_GetGeometryCount(code, cityPlan()); ++g) {
      const std::uint8_t geometry = Dict_GetGeometry(g, code, cityPlan());
      for (const Section& s : kSections) {
        // A class is looked up once for each geometry it allows: one that allows both 1 and 8
        // needs an entry among the symbols and another among the areas.
        if (s.geometry != geometry) continue;
        std::string style;
        EXPECT_GE(BuildNamedStyle(m_job, acronym.c_str(), s.list, library, style, 0, nullptr, 0), 0)
            << acronym << " " << s.name;
      }
    }
  }
}

TEST_F(ProgramData, ColourAttributesCarryTheColourMark) {
  const struct {
    int code;
    bool marked;
  } cases[] = {{1656, true}, {17518, true}, {17547, true}, {60010, false}, {1655, false}};
  // 1655 is the attribute in which the embedding test below finds the finished style strings. It
  // holds no plain colour, so it must stay unmarked.
  for (const auto& k : cases) {
    const std::int16_t item = Dict_AttrItemByCode(k.code, cityPlan());
    // A negative item means the attribute was not found, and it must not reach the key lookup.
    ASSERT_GE(item, 0) << k.code;
    EXPECT_EQ(Dict_ItemHasKey(kColourAttrMark, item, cityPlan()), k.marked) << k.code;
  }
}

// The library and the marks together: colour names become values, and each
// style-taking object its style string.
TEST_F(ProgramData, EmbeddingOverCityPlanObjectsResolvesTheirNames) {
  _chart_* chart = workChart(export_kit::kCityPlanId, "embedding.dcf");
  ChartBuilder b(chart, cityPlan());
  // One edge that starts and ends at the same node closes the ring, with the three other corners
  // as its inner points. The minus sign enters that edge reversed. For x = 200 the corners are
  // (200,0), (300,0), (300,100) and (200,100).
  const auto square = [&](std::int32_t x) {
    const std::int32_t n = b.node(x, 0);
    return b.area({-b.edge(n, n, {{x + 100, 0}, {x + 100, 100}, {x, 100}})});
  };
  const std::int32_t building = b.areaFeature(60060, square(0));
  b.setText(building, 17518, "lightgray");
  const std::int32_t part = b.areaFeature(60063, square(200));
  b.setText(part, 17547, "roads");
  b.setText(part, 17518, "#f0f0f0");
  const std::int32_t road = b.lineFeature(60160, b.line({b.edge(b.node(0, 500), b.node(900, 500))}));
  const std::int32_t cafe = b.pointFeature(18004, b.node(300, 300));
  const std::int32_t unmapped = b.pointFeature(502, b.node(400, 300));
  ASSERT_EQ(EmbedGraphicStyles(m_job, library, chart, 0), 1);

  // Absent text and empty text both come back as "". The result is copied into a string before the
  // local buffer goes out of scope.
  const auto text = [&](std::int32_t row, int code) {
    char buffer[512] = "";
    const char* found = GetObjAttrText(chart->featureTable, ch_FeatureAt(chart->featureTable, row), code, buffer,
                                       sizeof buffer);
    return std::string(found ? found : "");
  };
  // Two kinds of name are resolved: "lightgray" is a common colour name, while "roads" gets its
  // value through the library. A text that is already a value, such as #f0f0f0, stays as it was.
  EXPECT_EQ(text(building, 17518), "#d3d3d3");
  EXPECT_EQ(text(part, 17547), "#e8e4dc");
  EXPECT_EQ(text(part, 17518), "#f0f0f0");
  EXPECT_EQ(text(building, 1655), "#rd9d0c9");
  // Only the start of the road and point styles is fixed, so what follows the prefix may change
  // without breaking the test.
  EXPECT_EQ(text(road, 1655).rfind("##r787878 w70#", 0), 0u) << text(road, 1655);
  EXPECT_EQ(text(cafe, 1655).rfind("#fDX90-1:9 rc77400", 0), 0u) << text(cafe, 1655);
  EXPECT_EQ(text(unmapped, 1655), "");
}

}  // namespace
