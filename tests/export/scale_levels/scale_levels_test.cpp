// Export scale levels: the settings text, level numbers and scale attributes,
// thinned copies for coarser levels with their shared elements, thinning in
// place, the coarsest roads, the results of charts that cannot be separated,
// and the final clean-up of dead elements.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/scale_levels/scale_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "export/job/export_state.h"
#include "export/scale_levels/thin_copy.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/files.h"
#include "presentation/graphdict/graph_dict.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/runtime_test_files.h"

namespace {

namespace fs = std::filesystem;
using export_kit::ChartBuilder;

TEST(ScaleLevelSettingsText, ValuesAreReadInTheirOrder) {
  const struct {
    const char* name;
    std::string text;
    double r, f, g, u;
    std::vector<std::int32_t> scales;
  } cases[] = {
      {"empty file", "", 0.3, 5, 2, 1, {}},
      {"all values", "0.1\n20\n3\n2\n1000\n5000\n", 0.1, 20, 3, 2, {1000, 5000}},
      {"zero lines and comments", "#r\n0\nx\n0.2\n0\n7\n9\n0\n0\n3\n100\n0\n# scale\n200\n", 0.2, 9, 7, 3, {100, 200}},
      {"windows lines and blanks", "0.07\r\n 12\r\n+3\r\n1\r\n 50000\r\n", 0.07, 12, 3, 1, {50000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScaleLevelSettings settings;
    ASSERT_EQ(ParseScaleLevelSettings(c.text, settings, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(settings.ratio, c.r);
    EXPECT_DOUBLE_EQ(settings.longFactor, c.f);
    EXPECT_DOUBLE_EQ(settings.criticalFactor, c.g);
    EXPECT_DOUBLE_EQ(settings.unitFactor, c.u);
    EXPECT_EQ(settings.scales, c.scales);
  }
  // The built-in defaults apply without a file.
  EXPECT_EQ(ScaleLevelSettings{}.scales, (std::vector<std::int32_t>{100000, 500000, 1500000, 7000000, 30000000}));
}

TEST(ScaleLevelSettingsText, WrongScalesLimitsAndLongLines) {
  ScaleLevelSettings settings;
  std::int32_t wrong = 0, previous = 0;
  EXPECT_EQ(ParseScaleLevelSettings("0.05\n15\n4\n1\n200000\n100000\n", settings, &wrong, &previous), 2);
  EXPECT_EQ(wrong, 100000);
  EXPECT_EQ(previous, 200000);
  EXPECT_EQ(ParseScaleLevelSettings("1\n1\n1\n1\n-5\n", settings, &wrong, &previous), 2);
  EXPECT_EQ(wrong, -5);
  EXPECT_EQ(previous, 0);

  // At most 254 scales: what follows is not read, not even a wrong value.
  std::string many = "1\n1\n1\n1\n";
  for (int k = 1; k <= 300; ++k) many.append(std::to_string(k * 10)).append("\n");
  many.append("5\n");
  ASSERT_EQ(ParseScaleLevelSettings(many, settings, &wrong, &previous), 0);
  ASSERT_EQ(settings.scales.size(), 254u);
  EXPECT_EQ(settings.scales.back(), 2540);

  // A line longer than 254 characters goes on as the next line.
  std::string longLine = "1\n1\n1\n1\n";
  longLine.append(std::string(254, ' ')).append("700\n");
  ASSERT_EQ(ParseScaleLevelSettings(longLine, settings, &wrong, &previous), 0);
  EXPECT_EQ(settings.scales, (std::vector<std::int32_t>{700}));
}

class ScaleLevels : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    ResetExportState(m_job);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = runtime_test::scratchFolder() / ("levels_" + test);
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A library without its own level scales: level 3 is 1:7500, level 7 1:35000.
    std::ofstream(folder / "plain.shm") << "colors {\n  ink { ubyte rgb { 0 0 0 } }\n}\n";
    char message[512] = "";
    library = GraphDict_Open((folder / "plain.shm").string().c_str(), GRAPHDICT_POINT_SCALE, message);
    ASSERT_NE(library, nullptr) << message;
    ASSERT_EQ(GraphDict_GetLevelScale(library, 3), 7500);
    ASSERT_EQ(GraphDict_GetLevelScale(library, 7), 35000);
    chart = workChart(export_kit::kCityPlanId, (folder / "map").string());
    b = std::make_unique<ChartBuilder>(chart, cityPlan());
  }
  void TearDown() override {
    platform::win::setProgramFolderForTesting({});
    b.reset();
    GraphDict_Close(library);
    ExportKit::TearDown();
  }
  // A straight line of one two-vertex edge, width units wide.
  std::int32_t straight(std::uint16_t objectClass, std::int32_t y, std::int32_t width, int display) {
    const std::int32_t row = b->lineFeature(objectClass, b->line({b->edge(b->node(0, y), b->node(width, y))}));
    b->setInt(row, 1703, display);
    b->setText(row, 1655, "#r808080 w2");
    return row;
  }
  std::optional<std::int32_t> number(std::int32_t row, std::int16_t code) const {
    std::uint8_t type = 0;
    const std::uint8_t* data =
        ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(chart->featureTable, row)), code, &type);
    if (!data) return std::nullopt;
    return platform::bytes::loadI32le(data);
  }
  std::optional<std::string> text(std::int32_t row, std::int16_t code) const {
    std::uint8_t type = 0;
    const std::uint8_t* data =
        ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(chart->featureTable, row)), code, &type);
    if (!data) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data));
  }
  // The live objects of the class other than the given rows.
  std::vector<std::int32_t> copiesOf(std::uint16_t objectClass, const std::set<std::int32_t>& sources) const {
    std::vector<std::int32_t> rows;
    for (std::int32_t row = 0; row < chart->featureTable->rowCount; ++row) {
      const ChFeature* f = ch_FeatureAt(chart->featureTable, row);
      if ((f->flags & kChFeatureLive) && ch_GetFeatureCode(f) == objectClass && !sources.count(row))
        rows.push_back(row);
    }
    return rows;
  }
  ChElementRef geometry(std::int32_t row) const { return ch_FeatureAt(chart->featureTable, row)->geomRef; }
  const ChLineRecord& lineOf(std::int32_t row) const {
    return chart->topology.tables->lines.records[chRefIndex(geometry(row))];
  }

  fs::path folder;
  GraphDict_t* library = nullptr;
  _chart_* chart = nullptr;
  std::unique_ptr<ChartBuilder> b;
};

TEST_F(ScaleLevels, ObjectsGetTheirLevelsScalesAndCopiesForCoarserLevels) {
  // 1 unit is 1 cm at 1:10000: the tolerance of level j is Sj x 0.005 units.
  const std::int32_t detailed = straight(60450, 0, 200000, 3);
  const std::int32_t coarse = straight(60450, 1000, 200000, 7);
  const std::int32_t small = straight(60450, 2000, 400, 3);  // passes no coarser level
  ASSERT_EQ(QNMScaleLevels(m_job, chart, library, 0), 0);
  EXPECT_EQ(ExportErrorNumber(m_job), 0);

  EXPECT_EQ(number(detailed, 1703), 56);
  EXPECT_EQ(number(detailed, 128), 99970303);
  EXPECT_EQ(number(detailed, 132), 35000);
  EXPECT_EQ(number(detailed, 133), 100000);
  EXPECT_EQ(GetDisplayLevel(ch_FeatureAt(chart->featureTable, detailed), cityPlan()), 3);
  EXPECT_EQ(number(coarse, 1703), 56);
  EXPECT_EQ(number(coarse, 133), 35000);
  EXPECT_EQ(number(coarse, 132), 0);
  EXPECT_EQ(GetDisplayLevel(ch_FeatureAt(chart->featureTable, coarse), cityPlan()), 7);

  struct Expected {
    std::int32_t maxScale;
    std::optional<std::int32_t> minScale;
    const char* thinning;
  };
  const std::map<std::int32_t, Expected> expected = {
      {55, {100000, 500000, "longDist=15000 critDist=4000"}},
      {54, {500000, 1500000, "longDist=75000 critDist=20000"}},
      {53, {1500000, 7000000, "longDist=225000 critDist=60000"}},
      {52, {7000000, 30000000, "longDist=1050000 critDist=280000"}},
      {51, {30000000, std::nullopt, "longDist=4500000 critDist=1200000"}},
  };
  std::map<std::int32_t, std::int32_t> copyByLevel;
  for (std::int32_t row : copiesOf(60450, {detailed, coarse, small})) {
    const std::int32_t level = number(row, 1703).value_or(0);
    ASSERT_EQ(copyByLevel.count(level), 0u) << "one copy per level";
    copyByLevel[level] = row;
  }
  ASSERT_EQ(copyByLevel.size(), expected.size());
  for (const auto& [level, e] : expected) {
    SCOPED_TRACE(level);
    ASSERT_EQ(copyByLevel.count(level), 1u);
    const std::int32_t row = copyByLevel.at(level);
    EXPECT_EQ(number(row, 132), e.maxScale);
    EXPECT_EQ(number(row, 133), e.minScale);
    EXPECT_EQ(number(row, 128), std::nullopt);
    EXPECT_EQ(text(row, 148), std::string(e.thinning));
    EXPECT_EQ(text(row, 1655), std::string("#r808080 w2"));
    // A two-vertex edge is never duplicated: every level shares the line.
    EXPECT_EQ(geometry(row), geometry(detailed));
  }
  // The small line stays at its level and keeps its visibility there.
  EXPECT_EQ(number(small, 133), 100000);
}

TEST_F(ScaleLevels, CopiesShareCopiedEdgesAndDropSmallHoles) {
  // A zigzag edge shared by two lines: the copies of one level share its
  // thinned copy.
  std::vector<_xy_> zigzag;
  for (std::int32_t x = 100; x < 200000; x += 100) zigzag.push_back({x, (x / 100) % 2 ? 30 : 0});
  const std::int32_t shared = b->edge(b->node(0, 0), b->node(200000, 0), zigzag);
  const std::int32_t first = b->lineFeature(60450, b->line({shared}));
  const std::int32_t second = b->lineFeature(60100, b->line({shared}));
  for (std::int32_t row : {first, second}) {
    b->setInt(row, 1703, 3);
    b->setText(row, 1655, "#r808080 w2");
  }
  // An area of 2 km with a hole of 1 m.
  const std::int32_t outer = b->node(0, 50000);
  const std::int32_t inner = b->node(1000, 51000);
  const std::int32_t lake = b->areaFeature(
      60500, b->area({-b->edge(outer, outer, {{200000, 50000}, {200000, 250000}, {0, 250000}}),
                      -b->edge(inner, inner, {{1000, 51100}, {1100, 51100}, {1100, 51000}})}));
  b->setInt(lake, 1703, 3);
  b->setText(lake, 1655, "#r0000ff");
  const std::int32_t edgesBefore = chart->topology.tables->edges.count;
  ASSERT_EQ(QNMScaleLevels(m_job, chart, library, 0), 0);
  EXPECT_GT(chart->topology.tables->edges.count, edgesBefore);

  std::map<std::int32_t, std::int32_t> firstCopies, secondCopies;
  for (std::int32_t row : copiesOf(60450, {first})) firstCopies[number(row, 1703).value_or(0)] = row;
  for (std::int32_t row : copiesOf(60100, {second})) secondCopies[number(row, 1703).value_or(0)] = row;
  ASSERT_EQ(firstCopies.size(), 5u);
  ASSERT_EQ(secondCopies.size(), 5u);
  std::set<std::int32_t> copiedEdges;
  for (const auto& [level, row] : firstCopies) {
    SCOPED_TRACE(level);
    const ChLineRecord& a = lineOf(row);
    const ChLineRecord& c = lineOf(secondCopies.at(level));
    ASSERT_EQ(a.refCount, 1);
    ASSERT_EQ(c.refCount, 1);
    EXPECT_EQ(chRefIndex(a.refs[0]), chRefIndex(c.refs[0]));
    EXPECT_NE(chRefIndex(a.refs[0]), shared);
    const ChEdgeRecord& edge = chart->topology.tables->edges.records[chRefIndex(a.refs[0])];
    EXPECT_LT(edge.vertexCount, static_cast<std::int32_t>(zigzag.size()) + 2);
    copiedEdges.insert(chRefIndex(a.refs[0]));
  }
  EXPECT_EQ(copiedEdges.size(), 5u) << "one thinned edge per level";
  // The source keeps its own edge.
  EXPECT_EQ(chRefIndex(lineOf(first).refs[0]), shared);

  const auto rings = [&](std::int32_t row) {
    return chart->topology.tables->areas.records[chRefIndex(geometry(row))].refCount;
  };
  EXPECT_EQ(rings(lake), 2);
  const std::vector<std::int32_t> lakeCopies = copiesOf(60500, {lake});
  ASSERT_FALSE(lakeCopies.empty());
  for (std::int32_t row : lakeCopies) EXPECT_EQ(rings(row), 1) << row;
}

TEST_F(ScaleLevels, TheCoarsestRoadsNoPassagesAndThinningInPlace) {
  // Roads at display level 3, the highest of the roads; one shown from
  // 1:200000 on, so that its level is export level 1 (number 55).
  const std::int32_t road = straight(60160, 0, 200000, 3);
  b->setInt(road, 132, 200000);
  b->setInt(road, 133, 1000000);
  const std::int32_t bare = straight(60160, 500, 200000, 3);
  const std::int32_t passage = b->lineFeature(1666, b->line({b->edge(b->node(0, 700), b->node(10, 700))}));
  b->setInt(passage, 1703, 3);
  const std::int32_t other = straight(60450, 1000, 200000, 3);
  // A line of many vertices shown from 1:200000 on is thinned in place.
  std::vector<_xy_> zigzag;
  for (std::int32_t x = 100; x < 100000; x += 100) zigzag.push_back({x, 3000 + ((x / 100) % 2 ? 30 : 0)});
  const std::int32_t thinned =
      b->lineFeature(60450, b->line({b->edge(b->node(0, 3000), b->node(100000, 3000), zigzag)}));
  b->setInt(thinned, 1703, 3);
  b->setInt(thinned, 132, 200000);
  b->setText(thinned, 1655, "#r808080 w2");
  const ChElementRef thinnedBefore = geometry(thinned);
  const ChElementRef roadBefore = geometry(road);

  ASSERT_EQ(QNMScaleLevels(m_job, chart, library, 0), 0);
  EXPECT_EQ(number(road, 1703), 55);
  EXPECT_EQ(number(road, 1706), 1000000);
  EXPECT_EQ(number(road, 133), 500000);
  EXPECT_EQ(number(bare, 1706), std::nullopt);
  EXPECT_EQ(number(passage, 1703), 55) << "No Passage lines follow the coarsest roads";
  EXPECT_EQ(geometry(road), roadBefore) << "roads are never thinned in place";
  EXPECT_NE(geometry(thinned), thinnedBefore);
  EXPECT_LT(chart->topology.tables->edges.records[chRefIndex(lineOf(thinned).refs[0])].vertexCount,
            static_cast<std::int32_t>(zigzag.size()) + 2);

  // The road's copy drops 1706; line copies at the roads' level carry no 148.
  for (std::int32_t row : copiesOf(60160, {road, bare})) {
    EXPECT_EQ(number(row, 1706), std::nullopt);
    if (number(row, 1703) == 55) {
      EXPECT_EQ(text(row, 148), std::nullopt);
    }
  }
  bool sawRoadLevel = false;
  for (std::int32_t row : copiesOf(60450, {other, thinned})) {
    const std::int32_t level = number(row, 1703).value_or(0);
    if (level == 55) {
      sawRoadLevel = true;
      EXPECT_EQ(text(row, 148), std::nullopt);
    } else {
      EXPECT_TRUE(text(row, 148).has_value()) << level;
    }
  }
  EXPECT_TRUE(sawRoadLevel);
}

TEST_F(ScaleLevels, ChartsThatCannotBeSeparated) {
  // Only export level numbers: nothing to separate.
  straight(60450, 0, 1000, 51);
  EXPECT_EQ(QNMScaleLevels(m_job, chart, library, 0), 3);
  EXPECT_EQ(ExportErrorNumber(m_job), 27);
  EXPECT_TRUE(m_record.printed(
      "*** dataset does not contain proper objects for output (not hidden, with proper scale level, etc.)"));

  // More display levels than the list holds are refused.
  for (int level = 1; level <= 19; ++level) straight(60450, 100 * level, 1000, level);
  EXPECT_EQ(QNMScaleLevels(m_job, chart, library, 0), 1);
  EXPECT_TRUE(m_record.printed("***** QNMScaleLevels: more than 18 display levels in use"));
}

// The separation reports to the job it is given, not to another job (here
// the kit's).
TEST_F(ScaleLevels, TheSeparationReportsOnlyToTheJobItIsGiven) {
  std::vector<std::string> lines, captions;
  ConversionJob job = export_kit::RecordingJob(lines, captions);
  straight(60450, 0, 1000, 51);  // only an export level: nothing to separate
  EXPECT_EQ(QNMScaleLevels(job, chart, library, 0), 3);
  EXPECT_EQ(ExportErrorNumber(job), 27);
  EXPECT_EQ(lines, std::vector<std::string>{"*** dataset does not contain proper objects for output (not hidden, "
                                            "with proper scale level, etc.)"});
  straight(60450, 1000, 200000, 3);
  ASSERT_EQ(QNMScaleLevels(job, chart, library, 0x40), 0);
  EXPECT_NE(std::find(captions.begin(), captions.end(), "Optimizing dataset..."), captions.end());
  EXPECT_TRUE(m_record.lines.empty());
  EXPECT_TRUE(m_record.progressStarts.empty());
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
}

TEST_F(ScaleLevels, TheSettingsFileOfTheProgramFolderIsUsed) {
  platform::win::setProgramFolderForTesting(folder);
  std::ofstream(folder / "QNMScaleLevels.txt") << "# test\n0.05\n15\n4\n1\n200000\n100000\n";
  const std::int32_t row = straight(60450, 0, 200000, 3);
  EXPECT_EQ(QNMScaleLevels(m_job, chart, library, 0), 2);
  EXPECT_TRUE(m_record.printed("***** QNMScaleLevels: wrong scale value 100000 after 200000"));
  EXPECT_EQ(number(row, 1703), 3) << "nothing changed";

  // One scale: two export levels, numbered 52 and 51.
  std::ofstream(folder / "QNMScaleLevels.txt") << "0.05\n15\n4\n1\n50000\n";
  ASSERT_EQ(QNMScaleLevels(m_job, chart, library, 0), 0);
  EXPECT_EQ(number(row, 1703), 52);
  const std::vector<std::int32_t> copies = copiesOf(60450, {row});
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(number(copies[0], 1703), 51);
  EXPECT_EQ(number(copies[0], 132), 50000);
  EXPECT_EQ(number(copies[0], 133), std::nullopt);
}

TEST_F(ScaleLevels, TheFinalPassDeletesObjectsOnDeadElements) {
  // A line of one two-vertex edge from a node back to itself is dead, and so
  // is an area whose first ring is; buildings are left as they are.
  const std::int32_t n = b->node(500, 500);
  const std::int32_t loop = b->edge(n, n, {});
  const std::int32_t dead = b->lineFeature(60450, b->line({loop}));
  const std::int32_t kept = straight(60450, 0, 1000, 3);
  const std::int32_t corner = b->node(0, 5000);
  const std::int32_t building =
      b->areaFeature(60060, b->area({-b->edge(corner, corner, {{100, 5000}, {100, 5100}, {0, 5100}})}));
  FinalizeDataset(m_job, chart);
  EXPECT_FALSE(ch_FeatureAt(chart->featureTable, dead)->flags & kChFeatureLive);
  EXPECT_TRUE(ch_FeatureAt(chart->featureTable, kept)->flags & kChFeatureLive);
  EXPECT_TRUE(ch_FeatureAt(chart->featureTable, building)->flags & kChFeatureLive);
  ASSERT_FALSE(m_record.progressStarts.empty());
  EXPECT_EQ(m_record.progressStarts.back().first, "Optimizing dataset...");
}

}  // namespace
