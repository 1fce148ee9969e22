// Style embedding over the sample region as the OpenStreetMap import loads
// it: with the program's graphic library every style-taking object gets its
// style string and every colour name its value.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/conv_text.h"
#include "export/styles/graphic_styles.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_handle.h"
#include "tests/export/kit/export_kit.h"
#include "tests/import/common/sample_data.h"

namespace {

// Dictionary key that tells the classes taking part: an object whose class item lacks it is left
// out of the tallies.
constexpr std::uint32_t kStyleClassMark = 0x89760929;

class StyleEmbeddingRealData : public export_kit::ExportKit {
 protected:
  void TearDown() override {
    if (chart) Load_CloseChart(chart);
    if (library) GraphDict_Close(library);
    ExportKit::TearDown();
  }
  // Returns a copy, because the text found may lie in the local buffer. A missing attribute gives
  // an empty string, so callers need no null test.
  std::string text(ChFeature* f, int code) {
    char buffer[2048] = "";
    const char* found = GetObjAttrText(chart->featureTable, f, code, buffer, sizeof buffer);
    return found ? found : "";
  }
  // Tests presence only, whatever the value; the code is narrowed to 16 bits, so it must not
  // exceed 32767.
  bool has(ChFeature* f, int code) {
    return ch_GetFeatureAttr(f, static_cast<std::int16_t>(code), cityPlan(), nullptr, nullptr) != nullptr;
  }

  _chart_* chart = nullptr;
  GraphDict_t* library = nullptr;
};

TEST_F(StyleEmbeddingRealData, EveryStyleTakingObjectOfTheSampleRegionGetsItsStyle) {
  const auto& path = import_test::sampleOsm();
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(LoadOSM(m_job, path.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0), 1);
  char message[DICT_ERROR_TEXT_SIZE] = "";
  library = GraphDict_Open(ConvAppFilePath("GraphLibCity.shm").c_str(), GRAPHDICT_POINT_SCALE, message);
  ASSERT_NE(library, nullptr) << message;
  ASSERT_EQ(EmbedGraphicStyles(m_job, library, chart, 0), 1);

  // Tallies by class acronym, or by colour name for the third, so that a failure names what went
  // wrong and how often. A class can appear in both styled and unstyled when its objects differ.
  std::map<std::string, int> styled, unstyled, unresolvedColours;
  ChFeatureTable* table = chart->featureTable;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    const std::int16_t item = Dict_ObjectItemByCode(ch_GetFeatureCode(f), cityPlan());
    // The negative item is tested first, since the later calls take the item as an index into the
    // dictionary.
    if (item < 0 || !Dict_ItemHasKey(kStyleClassMark, item, cityPlan()) || !ch_FeatureHasGeometry(f)) continue;
    const std::string acronym = Dict_GetItemAcronym(item, cityPlan());
    // A colour text that starts with # counts as resolved, an empty one as absent, and anything
    // else as a name left without its value. This comes before the skip below, so objects that
    // keep their own colour are checked here too.
    for (int code : {1656, 17518, 17547}) {
      const std::string colour = text(f, code);
      if (!colour.empty() && colour[0] != '#') ++unresolvedColours[colour];
    }
    // A line or area that brings its own colour keeps it instead of a style.
    if ((f->geomRef & 0x0F) != kChKindNode && has(f, 1656)) continue;
    (text(f, 1655).rfind('#', 0) == 0 ? styled : unstyled)[acronym]++;
  }
  EXPECT_GT(styled["ROADS"], 1000);
  EXPECT_GT(styled["BUILDG"], 1000);
  EXPECT_GT(styled.size(), 20u);
  // The message is built only when the expectation fails, which is when the map has a first entry
  // to show.
  EXPECT_TRUE(unstyled.empty()) << unstyled.begin()->first << " x" << unstyled.begin()->second;
  // Each leftover name is reported as its own failure, so one run lists them all.
  for (const auto& [name, count] : unresolvedColours) ADD_FAILURE() << "colour name " << name << " x" << count;
}

}  // namespace
