// Removing objects with a round trip of the chart through the working
// folder, and the height-mark cell.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/layers/chart_reduction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"
#include "convert/conv_callbacks.h"
#include "export/job/export_state.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/bytes/byte_io.h"
#include "support/tool/tool_heap.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/kit/package_cells.h"
#include "tests/export/package_runtime/runtime_test_files.h"

namespace {

namespace fs = std::filesystem;
using export_kit::ChartBuilder;

// Runs chart reductions on a city-plan chart in a folder of the test's own. The kit owns the chart
// until the first reload hands it over; from then on this fixture closes whichever chart came
// back.
class ChartReduction : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    ResetExportState(m_job);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The folder carries the test's name and is emptied first, so files of an earlier run cannot
    // sway the checks for files that exist or are gone.
    folder = runtime_test::scratchFolder() / ("reduction_" + test);
    fs::remove_all(folder);
    fs::create_directories(folder);
    chart = workChart(export_kit::kCityPlanId, (folder / "map").string());
    b = std::make_unique<ChartBuilder>(chart, cityPlan());
    heap = Tool_HeapCreate(0, 0);
  }
  void TearDown() override {
    b.reset();
    m_job.failingExportStep = ExportFaultStep::kNone;
    // While `handedOver` is false the chart is still on the kit's list, and closing it here would
    // close it twice. After a failed reload the pointer is null and there is nothing to close.
    if (chart && handedOver) Load_CloseChart(chart);
    Tool_HeapDestroy(heap);
    ExportKit::TearDown();
  }
  _chart_* reload(const std::vector<std::int32_t>& rows, std::uint32_t flags = 0) {
    // Only the first call hands over, because a reopened chart was never on the kit's list. The
    // builder is dropped as well, since it holds the pointer of the chart about to be closed.
    if (!handedOver) handOver(chart);
    handedOver = true;
    b.reset();
    chart = RemoveFeaturesAndReload(m_job, chart, folder.string().c_str(), heap, static_cast<std::int32_t>(rows.size()),
                                    rows.data(), flags, "Clearing ...");
    return chart;
  }
  // Reads four little-endian bytes without looking at the stored type, so it suits only attributes
  // set with setInt. A missing attribute gives nothing, which a test can tell from a stored 0.
  static std::optional<std::int32_t> integer(_chart_* c, std::int32_t row, std::int16_t code) {
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(c->featureTable, row)), code, &type);
    if (!data) return std::nullopt;
    return platform::bytes::loadI32le(data);
  }

  fs::path folder;
  _chart_* chart = nullptr;
  // True once the first chart has left the kit's list, even when the reload then gave no chart
  // back.
  bool handedOver = false;
  std::unique_ptr<ChartBuilder> b;
  ToolHeap* heap = nullptr;
};

// The twelve objects carry 1000 to 1011 in attribute 133, so a row that had moved would show a
// neighbour's number. Deleting three of them leaves 12 - 3 = 9.
TEST_F(ChartReduction, DeletedRowsStayDeletedAndTheOthersKeepTheirNumbers) {
  std::vector<std::int32_t> rows;
  for (int k = 0; k < 12; ++k) {
    rows.push_back(b->pointFeature(18004, b->node(100 * k, 0)));
    b->setInt(rows.back(), 133, 1000 + k);
  }
  const std::string name = chart->name;
  const std::uint32_t counterBefore = chart::model::idGeneratorCounter();
  ASSERT_NE(reload({rows[2], rows[7], rows[11]}), nullptr);
  EXPECT_EQ(std::string(chart->name), name);
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 9);
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    const bool deleted = k == 2 || k == 7 || k == 11;
    // A deleted row still has its record and has only lost the live flag. The rows after it
    // therefore need not move up, and row numbers held by a caller stay good.
    const ChFeature* record = ch_FeatureAt(chart->featureTable, rows[k]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((record->flags & kChFeatureLive) != 0, !deleted);
    if (!deleted) {
      EXPECT_EQ(integer(chart, rows[k], 133), 1000 + k);
    }
  }
  EXPECT_EQ(m_job.workChartCloses, 1) << "one round trip";
  EXPECT_FALSE(fs::exists(folder / "____~~~src.dcf"));
  // The working chart goes on without element identifiers, and none were
  // generated for it on the way.
  EXPECT_EQ(chart->topology.tables->presence & kChHasIdAttrs, 0u);
  EXPECT_EQ(chart::model::idGeneratorCounter(), counterBefore);
  ASSERT_FALSE(m_record.progressStarts.empty());
  // Three deleted rows announce a total of 4: one step for each row and one more.
  EXPECT_EQ(m_record.progressStarts.back(), (std::pair<std::string, std::int32_t>{"Clearing ...", 4}));
  // The reopened chart goes through the next round trip as the first one did.
  ASSERT_NE(reload({rows[0]}), nullptr);
  // The job is not reset between the reloads, so its closes add up to 2, while the object count
  // falls from 9 to 8.
  EXPECT_EQ(m_job.workChartCloses, 2);
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 8);
  EXPECT_EQ(integer(chart, rows[1], 133), 1001);
}

// The chart is lost in two ways: first the saved copy does not open again, then the copy cannot be
// saved at all. In both cases the chart passed in is closed and the caller gets null.
TEST_F(ChartReduction, FailuresEndWithoutAChart) {
  const std::int32_t row = b->pointFeature(18004, b->node(0, 0));
  b->pointFeature(18004, b->node(10, 0));
  m_job.failingExportStep = ExportFaultStep::kWorkChartReopen;
  EXPECT_EQ(reload({row}), nullptr);
  EXPECT_TRUE(m_record.printed("***** cannot restore " + (folder / "____~~~src.dcf").string()));
  EXPECT_EQ(m_job.workChartCloses, 1) << "the chart was closed before the copy would not open";

  // A backup that cannot be written is not reopened stale.
  ResetExportState(m_job);
  chart = workChart(export_kit::kCityPlanId, (folder / "again").string());
  // The second chart starts out on the kit's list, so the flag goes back too. Otherwise reload()
  // would skip handOver and the kit would close a chart that is already closed.
  handedOver = false;
  b = std::make_unique<ChartBuilder>(chart, cityPlan());
  const std::int32_t other = b->pointFeature(18004, b->node(0, 0));
  fs::remove_all(folder / "____~~~src.dcf");
  // A directory takes the backup's name, so no file can be opened for writing there. The child
  // inside keeps a plain removal from clearing it away.
  fs::create_directories(folder / "____~~~src.dcf" / "busy");
  EXPECT_EQ(reload({other}), nullptr);
  EXPECT_TRUE(m_record.printedPrefix("***** errorcode="));
  EXPECT_TRUE(m_record.lines.back().ends_with(" saving " + folder.string() + "/____~~~src.dcf: Is a directory")) << m_record.lines.back();
  EXPECT_EQ(m_job.workChartCloses, 1) << "closed, not kept half-saved";
}

// The reload counts its close, and shows progress, in the job it is given,
// not in another job (the kit's).
TEST_F(ChartReduction, TheReloadGoesThroughTheJobItIsGiven) {
  const std::int32_t row = b->pointFeature(18004, b->node(0, 0));
  b->pointFeature(18004, b->node(100, 0));
  ConversionJob job;
  std::vector<std::string> captions;
  job.progressStart = [&captions](const char* caption, std::int32_t) {
    captions.emplace_back(caption);
    return 0;
  };
  int steps = 0;
  job.progressStep = [&steps] { return ++steps; };
  // The fixture's reload() passes m_job, so its hand-over steps are repeated here around a direct
  // call with the other job.
  handOver(chart);
  handedOver = true;
  b.reset();
  chart = RemoveFeaturesAndReload(job, chart, folder.string().c_str(), heap, 1, &row, 0, "Clearing ...");
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 1);
  EXPECT_EQ(job.workChartCloses, 1);
  EXPECT_EQ(m_job.workChartCloses, 0);
  EXPECT_EQ(captions, std::vector<std::string>{"Clearing ..."});
  EXPECT_EQ(steps, 2) << "one for the counts, one for the deleted row";
  EXPECT_TRUE(m_record.progressStarts.empty());
  EXPECT_EQ(m_record.steps, 0);
}

// Saves height marks from the reduction fixture's chart. No reload takes place, so the chart stays
// on the kit's list and the kit closes it.
class HeightMarks : public ChartReduction {
 protected:
  int save(const std::vector<std::int32_t>& rows, std::uint32_t flags) {
    return SaveHeightMarks(m_job, package.c_str(), chart, catalogue, rows.data(),
                           static_cast<std::int32_t>(rows.size()), folder.string().c_str(), flags);
  }
  std::int32_t mark(std::int32_t x, std::int32_t y) {
    const std::int32_t row = b->pointFeature(1669, b->node(x, y));
    b->setDouble(row, 17550, 412.5);
    return row;
  }
  // Both tests replace this path with one under their own folder before they save.
  std::string package = (runtime_test::scratchFolder() / "heightmarks.qnm").string();
  std::string catalogue;
};

TEST_F(HeightMarks, MarksAtOnePointGetASmallBoxAndTheMemberReadsBack) {
  package = (folder / "map.qnm").string();
  const std::vector<std::int32_t> rows = {mark(500, 500), mark(500, 500), mark(500, 500)};
  // The run with 0 goes first, because a HEIMRK.dcf kept by the run with 4 could upset its check
  // that no such file exists. The second run writes into the same package and must still read back
  // 3 objects, not 6.
  for (const std::uint32_t flags : {0u, 4u}) {
    SCOPED_TRACE(flags);
    catalogue.clear();
    ASSERT_EQ(save(rows, flags), 1);
    const std::regex block(
        R"(\n#heightmarks on\nHEIMRK\.qnm (-?\d+\.\d{5}) (-?\d+\.\d{5}) (-?\d+\.\d{5}) (-?\d+\.\d{5}) 0 0 0\n#heightmarks off\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(catalogue, m, block)) << catalogue;
    const double north = std::stod(m[1]), west = std::stod(m[2]), south = std::stod(m[3]), east = std::stod(m[4]);
    // The marks span nothing, yet the box has a size. Five decimals move in steps of 0.00001, so a
    // difference of 0.00001 to 0.00003 passes, with a little room for binary rounding.
    EXPECT_NEAR(north - south, 0.00002, 0.0000101);
    EXPECT_NEAR(east - west, 0.00002, 0.0000101);
    // 500 units are 5 m, about 0.00005 degrees from the origin at 47, well inside the tolerance.
    EXPECT_NEAR((north + south) / 2, 47.0, 0.001);
    EXPECT_EQ(fs::exists(folder / "HEIMRK.dcf"), flags == 4);
    EXPECT_FALSE(fs::exists(folder / "HEIMRK.qnm"));
    kwlib::workbench::QnmMap map;
    const auto objects = export_kit::PackageCellObjects(package, catalogue, folder / "read", map);
    ASSERT_EQ(objects.count("HEIMRK.qnm"), 1u);
    EXPECT_EQ(objects.at("HEIMRK.qnm"), 3u);
  }
}

TEST_F(HeightMarks, NothingToCopyOrAddGivesZero) {
  package = (folder / "map.qnm").string();
  EXPECT_EQ(save({}, 0), 0);
  EXPECT_EQ(catalogue, "");
  // The package cannot be written: the block is there, the result 0.
  package = (folder / "missing" / "map.qnm").string();
  // The folder "missing" was never made, so the member has nowhere to go. A result of 0 therefore
  // does not mean that the catalogue is unchanged.
  EXPECT_EQ(save({mark(0, 0)}, 0), 0);
  EXPECT_NE(catalogue.find("#heightmarks on"), std::string::npos);
}

}  // namespace
