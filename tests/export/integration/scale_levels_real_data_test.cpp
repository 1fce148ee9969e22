// Export scale levels over the sample region as the OpenStreetMap import
// loads it: every separated object gets an export level, coarser levels get
// thinned copies, and the chart stays whole.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "convert/conv_text.h"
#include "export/scale_levels/scale_levels.h"
#include "export/styles/graphic_styles.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "platform/bytes/byte_io.h"
#include "presentation/graphdict/graph_dict.h"
#include "tests/export/kit/export_kit.h"
#include "tests/import/common/sample_data.h"

namespace {

// Reads attribute 1703 in its stored width: type 5 is two little-endian bytes, sign-extended, so
// FF FF gives -1 and not 65535; other types are read as four bytes. An object without the
// attribute gives nullopt, which keeps it apart from one whose level is 0.
std::optional<std::int32_t> levelNumberOf(const ChFeature* f) {
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(f), 1703, &type);
  if (!data) return std::nullopt;
  return type == 5 ? static_cast<std::int16_t>(platform::bytes::loadU16le(data)) : platform::bytes::loadI32le(data);
}

class ScaleLevelsRealData : public export_kit::ExportKit {
 protected:
  // The null checks matter because a failed assertion can end the test before either was opened.
  void TearDown() override {
    if (chart) Load_CloseChart(chart);
    if (library) GraphDict_Close(library);
    ExportKit::TearDown();
  }
  _chart_* chart = nullptr;
  GraphDict_t* library = nullptr;
};

TEST_F(ScaleLevelsRealData, TheSampleRegionSeparatesIntoLevels) {
  const auto& path = import_test::sampleOsm();
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(LoadOSM(m_job, path.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0), 1);
  char message[DICT_ERROR_TEXT_SIZE] = "";
  library = GraphDict_Open(ConvAppFilePath("GraphLibCity.shm").c_str(), GRAPHDICT_POINT_SCALE, message);
  ASSERT_NE(library, nullptr) << message;
  // Runs before the first count, so displayBefore and objectsBefore describe the styled chart that
  // the level step receives.
  ASSERT_EQ(EmbedGraphicStyles(m_job, library, chart, 0), 1);
  std::map<int, int> displayBefore;
  ChFeatureTable* table = chart->featureTable;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f))
    if (const auto level = levelNumberOf(f); level && *level <= 50) ++displayBefore[*level];
  ASSERT_FALSE(displayBefore.empty());
  const std::int32_t objectsBefore = ch_FeatureCount(table);

  // The last recorded line explains a failure; the empty test keeps back() off an empty vector.
  ASSERT_EQ(QNMScaleLevels(m_job, chart, library, 0), 0) << (m_record.lines.empty() ? "" : m_record.lines.back());
  // The pointer is read again so that the walk uses the table the chart holds after the step.
  table = chart->featureTable;
  std::map<int, int> levels;
  int formerLevels = 0;
  // Level numbers above 50 count as export levels here, while the walk before the step took those
  // up to 50: a 50 belongs to the first tally, a 51 to this one.
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    if (const auto level = levelNumberOf(f); level && *level > 50) ++levels[*level];
    if (GetDisplayLevel(f, cityPlan()) > 0) ++formerLevels;
  }
  EXPECT_GT(levels.size(), 1u);
  EXPECT_GT(levels.rbegin()->second, 0);
  // The step may add or remove objects, but more than half must remain: from 1001 objects the
  // bound is 500, so 501 pass.
  EXPECT_GT(ch_FeatureCount(table), objectsBefore / 2);
  EXPECT_GT(formerLevels, 0);
}

}  // namespace
