// Real data: the NOAA cell loaded by the S-57 import, saved as a DCF chart
// file and imported into the run-time chart, then written as a cell.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "export/package_runtime/run_chart.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/load_library.h"
#include "formats/s57/cell_loader.h"
#include "platform/win/files.h"
#include "support/geodesy/mercator.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/noaa_dictionary.h"
#include "tests/export/package_runtime/cell_counter.h"
#include "tests/export/package_runtime/data_cell_check.h"
#include "tests/export/package_runtime/runtime_test_files.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

class NoaaChartImport : public ::testing::Test {
 protected:
  // The cell asks for the edition 3.1 catalogue, the dictionary of version 33.
  static void SetUpTestSuite() {
    s_folder = runtime_test::scratchFolder() / "noaa";
    std::filesystem::create_directories(s_folder);
    export_kit::writeNoaaDictionary(s_folder);
    platform::win::setProgramFolderForTesting(s_folder);
  }
  static void TearDownTestSuite() {
    // The program folder is reset before the folder it points to is removed.
    platform::win::setProgramFolderForTesting({});
    std::filesystem::remove_all(s_folder);
  }
  // The tool library comes first, then the loaders, then the dictionary the cell needs; TearDown
  // releases the two libraries in the reverse order.
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_TRUE(ch_LoadDictionary((s_folder / "S57_3Eng.dic").c_str()));
  }
  void TearDown() override {
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // The caller owns the chart and gives it back through closeLoaded. A null projection is passed
  // for the source, which ends up with the geographic projection of its cell.
  static _chart_* emptyChart(const std::string& name, const GeodProjection* projection) {
    _chart_* chart = Load_OpenChart(name.c_str(), projection, 0, nullptr);
    EXPECT_TRUE(chart);
    EXPECT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
    return chart;
  }
  // The feature table and the topology are released before the chart that holds them, and the
  // table pointer is cleared so that closing the chart can't meet a freed table.
  static void closeLoaded(_chart_* chart) {
    if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = nullptr;
    ch_FreeTopology(&chart->topology);
    Load_CloseChart(chart);
  }
  static std::string file(const std::string& name) { return (s_folder / name).string(); }

  static inline std::filesystem::path s_folder;
};


// The cell runs through a whole chain: S-57 import, copy into a Mercator chart, DCF file, run-time
// chart, and cell bytes that several readers take back. The checks compare with target, not
// source, because the copy is what was saved.
TEST_F(NoaaChartImport, TheCellImportsThroughAMercatorChart) {
  const std::string cell = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* source = emptyChart(cell, nullptr);
  ASSERT_EQ(S57_LoadCellFile(cell.c_str(), &source, nullptr), 0);

  // In its own geographic projection the chart is not for the run-time.
  ASSERT_EQ(Load_SaveChartDcf(source, file("noaa_sd.dcf").c_str()), 0);
  jChart geographic;
  EXPECT_EQ(geographic.Load(file("noaa_sd.dcf").c_str()), kChartLoadUnsupported);
  geographic.Free();

  GeodProjection mercator{};
  // 47.3 degrees and 20000 are checked again below on the imported chart, which shows that the
  // projection survives the DCF file.
  ASSERT_EQ(Geod_InitMercator(47.3 * kDeg, -122.5 * kDeg, 47.3 * kDeg, 20000, 10, "W84", 6378137.0, 298.257223563,
                              &mercator),
            0);
  _chart_* target = emptyChart(file("noaa_mercator"), &mercator);
  // emptyChart prepares the topology but no feature table, so the copy's target gets one here.
  target->featureTable = ch_CreateFeatureTable();
  ASSERT_EQ(ch_CopyChart(target, source, 0, nullptr), 0);
  const std::string dcf = file("noaa_mercator.dcf");
  ASSERT_EQ(Load_SaveChartDcf(target, dcf.c_str()), 0);

  jChart chart;
  ASSERT_EQ(chart.Load(dcf.c_str()), 0);
  EXPECT_EQ(chart.State(), ChartState::kImported);
  EXPECT_EQ(chart.DictionaryCode(0), 3u);
  ASSERT_TRUE(chart.Projection());
  EXPECT_NEAR(chart.Projection()->MainLat(), 47.3 * kDeg, 1e-12);
  EXPECT_EQ(chart.Projection()->Scale(), 20000);

  // Every edge keeps its slot and its vertices.
  const ChElementTables& t = *target->topology.tables;
  ASSERT_EQ(chart.EdgeCount(), static_cast<std::uint32_t>(t.edges.count));
  std::uint32_t live = 0;
  // Slot 0 is not an edge, so the walk starts at 1. A slot that isn't live must still exist, with
  // no vertices, since later edges would otherwise move and the element numbers of lines and
  // references would name the wrong ones.
  for (std::int32_t e = 1; e < t.edges.count; ++e) {
    const ChEdgeRecord& edge = t.edges.records[e];
    if (!(edge.flags & kChElemLive)) {
      EXPECT_EQ(chart.EdgeVertexCount(static_cast<std::uint32_t>(e)), 0u) << e;
      continue;
    }
    ++live;
    ASSERT_EQ(chart.EdgeVertexCount(static_cast<std::uint32_t>(e)), static_cast<std::uint32_t>(edge.vertexCount)) << e;
    for (std::int32_t v = 0; v < edge.vertexCount; ++v) {
      const ChartPoint p = chart.EdgeVertex(static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(v));
      ASSERT_EQ(p.x, edge.vertices[v].x) << e << " " << v;
      ASSERT_EQ(p.y, edge.vertices[v].y) << e << " " << v;
    }
    EXPECT_EQ(chart.EdgeHasHeights(static_cast<std::uint32_t>(e)), (edge.flags & kChEdge3D) != 0) << e;
  }
  // Without this the loop above could pass on a nearly empty chart.
  EXPECT_GT(live, 1000u);

  // One reference per live feature.
  std::uint32_t references = 0;
  // featurePlusOne is 0 for a reference without a feature; the comparison adds 1 for each of the
  // others.
  for (std::uint32_t r = 1; r < chart.ReferenceCount(); ++r) references += chart.Reference(r).featurePlusOne > 0;
  EXPECT_EQ(references, static_cast<std::uint32_t>(ch_FeatureCount(target->featureTable)));
  EXPECT_EQ(chart.FeatureCount(), static_cast<std::uint32_t>(target->featureTable->rowCount));

  // Areas of one element collapsed onto it (kinds 8 with 2 or 4).
  std::uint32_t collapsed = 0;
  for (std::uint32_t r = 1; r < chart.ReferenceCount(); ++r) {
    // The low four bits hold the kind and the element number starts at bit 8; the mask keeps out
    // bit 0x10. 0x0A is 8 | 2, an area made of one edge, and 0x0C is 8 | 4, an area made of one
    // line.
    const std::uint32_t kind = chart.Reference(r).element & 0x0F;
    collapsed += kind == 0x0A || kind == 0x0C;
  }
  EXPECT_GT(collapsed, 0u);
  // The cell reader of packaged maps reads one object per reference.
  const std::string bytes = runtime_test::savedBytes(chart, kSaveAllReferences);
  runtime_test::CellCounter counter;
  kwlib::StreamFault fault;
  ASSERT_TRUE(kwlib::cell::readCellFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, counter,
                                        &fault))
      << static_cast<int>(fault.kind) << " at " << fault.offset;
  EXPECT_EQ(counter.referenceCount, chart.ReferenceCount());
  EXPECT_EQ(counter.featureCount, chart.FeatureCount());
  // loadBytes without a third argument takes the one-block reader, and with true the editable one,
  // so the saved bytes pass through both here.
  jChart read;
  ASSERT_EQ(runtime_test::loadBytes(read, bytes), 0);
  EXPECT_EQ(read.EdgeCount(), chart.EdgeCount());
  // The workbench's plain cell reads the same objects, points and attributes.
  jChart written;
  ASSERT_EQ(runtime_test::loadBytes(written, bytes, true), 0);
  runtime_test::expectCellReadsChart(bytes, written);

  closeLoaded(target);
  closeLoaded(source);
}

}  // namespace
