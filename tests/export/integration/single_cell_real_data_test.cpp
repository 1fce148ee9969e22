// Real data: the NOAA cell loaded by the S-57 import and exported as a
// single-cell package; unzip, the workbench's map reader and its plain cell
// reader take it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "convert/conv_text.h"
#include "export/catalogue/catalogue_writer.h"
#include "export/catalogue/map_unique_id.h"
#include "export/job/export_state.h"
#include "export/single_cell_export.h"
#include "formats/registry/chart_border.h"
#include "formats/registry/load_library.h"
#include "formats/s57/cell_loader.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/win/files.h"
#include "support/tool/tool_library.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/noaa_dictionary.h"

namespace {

namespace fs = std::filesystem;

// Brings up the libraries itself, on a private program folder that holds only what the test writes
// there. The chart is a member so that TearDown can release it after an assertion has ended the
// test early.
class SingleCellRealData : public ::testing::Test {
 protected:
  // The cell asks for the edition 3.1 catalogue, the dictionary of version 33.
  void SetUp() override {
    // The process number keeps test processes running side by side out of each other's folder; a
    // leftover with the same number is removed before use.
    folder = fs::temp_directory_path() / ("single_cell_noaa_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    export_kit::writeNoaaDictionary(folder);
    // Set after the dictionary is written and before the libraries start, so they and the export
    // run with this folder as the program folder.
    platform::win::setProgramFolderForTesting(folder);
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_TRUE(ch_LoadDictionary((folder / "S57_3Eng.dic").c_str()));
  }
  void TearDown() override {
    if (chart) {
      // The feature table and topology are released by hand before the chart is closed. Clearing
      // the pointer keeps the closing call from seeing a table that is already destroyed.
      if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
      chart->featureTable = nullptr;
      ch_FreeTopology(&chart->topology);
      Load_CloseChart(chart);
    }
    // The dictionaries go only after the chart whose objects were built with them, then the two
    // libraries in the reverse of their starting order.
    ch_UnloadAllDictionaries(nullptr);
    Load_Exit();
    Tool_ReleaseLibrary();
    platform::win::setProgramFolderForTesting({});
    fs::remove_all(folder);
  }

  fs::path folder;
  _chart_* chart = nullptr;
};

TEST_F(SingleCellRealData, NoaaCellBecomesAReadablePackage) {
  const std::string cell = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  chart = Load_OpenChart(cell.c_str(), nullptr, 0, nullptr);
  ASSERT_TRUE(chart);
  // The opened chart gets an empty topology, with cross references and id attributes switched on,
  // before the cell loader runs on it.
  ASSERT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
  // The loader takes the address of the member, so TearDown closes whatever chart the pointer
  // holds afterwards.
  ASSERT_EQ(S57_LoadCellFile(cell.c_str(), &chart, nullptr), 0);
  std::int32_t versions[4] = {};
  ASSERT_EQ(ch_UsedDictionaryIds(chart->featureTable, versions), 1);
  // Only the last digit is compared: version 33 leaves 3.
  EXPECT_EQ(versions[0] % 10, 3) << "a dictionary whose version ends in 3";
  double border[4] = {};
  ASSERT_EQ(Load_GetChartGeoBorder(chart, border), 0);
  // The border comes in radians while the catalogue prints degrees: a quarter of pi becomes 45.
  constexpr double kDegrees = 180 / std::numbers::pi;

  // The output name keeps the cell's .000, yet the title, unique id and member name expected below
  // all use the bare US5WA22M.
  const std::string output = (folder / "US5WA22M.000.qnm").string();
  ConversionJob job;
  ASSERT_EQ(SaveQNMEnc(job, output.c_str(), chart, 0), 1);
  EXPECT_EQ(ExportErrorNumber(job), 0);
  EXPECT_EQ(std::system(("unzip -tq " + kwtest::shellQuote(output) + " > /dev/null").c_str()), 0);

  kwlib::workbench::QnmMap map;
  ASSERT_EQ(map.OpenZip(output.c_str(), nullptr), 1);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(map.ReadMemberBytes("Catalog", &bytes));
  const std::string catalogue(bytes.begin(), bytes.end());
  EXPECT_EQ(catalogue.rfind("#codepage:65001\r\n#title:US5WA22M\r\n", 0), 0u);
  EXPECT_NE(catalogue.find("\r\n#copyright:S57 ENC\r\n"), std::string::npos);
  // The id is expected as a signed 32-bit number, so one with its top bit set, such as 0xFFFFFFFF,
  // reads -1.
  EXPECT_NE(catalogue.find("\r\n#uniqueid:" + std::to_string(static_cast<std::int32_t>(MapUniqueId("US5WA22M"))) +
                           "\r\n"),
            std::string::npos);
  const std::string bounds = ConvFormat("%.5f %.5f %.5f %.5f", border[0] * kDegrees, border[1] * kDegrees,
                                        border[2] * kDegrees, border[3] * kDegrees);
  // The two line ends in front require an empty line before the record, which ties the match to
  // the start of a block instead of the middle of another line.
  EXPECT_NE(catalogue.find("\r\n\r\n1 " + bounds + " "), std::string::npos) << catalogue;
  EXPECT_NE(catalogue.find("\r\n\r\nUS5WA22M.qnm " + bounds + " 0 0 0\r\n"), std::string::npos) << catalogue;

  // The buffer is used again here; the catalogue text was copied out of it above.
  ASSERT_TRUE(map.ReadMemberBytes("US5WA22M.qnm", &bytes));
  kwlib::workbench::CDataCell dataCell;
  ASSERT_EQ(dataCell.OpenBytes(bytes), 1);
  std::uint32_t objects = 0;
  // Object numbers may have gaps, so a range is probed instead of stopping at the first miss. The
  // second condition ends the loop early once 100000 objects have been counted.
  for (std::uint32_t object = 1; object < 200000 && objects < 100000; ++object) objects += dataCell.IsObject(object);
  EXPECT_GT(objects, 1000u);
}

}  // namespace
