// A package made of the export's POI container and catalogue, checked by the
// built QNM_QC beside the built resource package: the checker finds the POI
// dictionary, lists every POI with its entries and knows every code.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "export/catalogue/catalogue_writer.h"
#include "export/job/export_state.h"
#include "export/pois/poi_export.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/kit/poi_step.h"

namespace {

namespace fs = std::filesystem;

int levelZero(const ChFeature*, const DictHandle*) { return 0; }

// A UTF-16LE file narrowed to its ASCII characters.
std::string narrowFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
  return text;
}

class CheckerPoi : public export_kit::ExportKit {
 protected:
  void TearDown() override {
    fs::remove_all(folder);
    ExportKit::TearDown();
  }
  fs::path folder = fs::temp_directory_path() / ("checker_poi_" + std::to_string(::getpid()));
};

TEST_F(CheckerPoi, ExportedContainerPassesTheChecksPoiSection) {
  fs::create_directories(folder / "Kit.qnm.wrk");
  _chart_* chart = workChart(export_kit::kCityPlanId, (folder / "kit.dcf").string());
  export_kit::ChartBuilder b(chart, cityPlan());
  const std::int32_t cafe = b.pointFeature(18004, b.node(1000, 1000));
  b.setText(cafe, 17501, "Cafe Central");
  b.setText(cafe, 61063, "Vaduz");
  b.setText(cafe, 17502, "+423 1234");
  b.setShorts(cafe, 20000, {3, 5});
  b.setText(b.pointFeature(18005, b.node(3000, 2000)), 17501, "Adler");
  b.setText(b.pointFeature(18033, b.node(5000, 4000)), 17501, "Apotheke");
  ConvUpdateChartBounds(chart);

  const std::string package = (folder / "Kit.qnm").string();
  CatalogueInputs catalogue;
  const std::optional<std::string> poiLines =
      export_kit::runProgramPoiStep(m_job, chart, package, levelZero, "Kit", "");
  ASSERT_TRUE(poiLines);
  catalogue.poiLines = *poiLines;
  catalogue.description.title = "Kit";
  catalogue.codePage = 1252;
  CatalogueChartValues(chart, catalogue);
  // The map readers want a line after the extent line: a cell line as the
  // layer writers append it (the cell itself is not needed here).
  catalogue.writerLines = ConvFormat("\nKit_0|%.5f %.5f %.5f %.5f\n", catalogue.north, catalogue.west,
                                     catalogue.south, catalogue.east);
  SaveCatalogue(m_job, catalogue, package, ExportWorkFolder(package));
  ASSERT_EQ(ExportErrorNumber(m_job), 0);

  const kwtest::ProgramResult result = kwtest::runProgram("QNM_QC", {"MapFile=" + package});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const std::string report = narrowFile(folder / "Kit.log");
  EXPECT_EQ(report.find("Resources.rsr"), std::string::npos) << report;
  EXPECT_NE(report.find("Scanned 1 regions, 3 pois."), std::string::npos) << report;
  const std::string pois = narrowFile(folder / "Kit.lpoi");
  for (const char* line : {"POI:18004. Cafe Central", "POI:18005. Adler", "POI:18033. Apotheke"})
    EXPECT_NE(pois.find(line), std::string::npos) << line << "\n" << pois;
  EXPECT_EQ(pois.find("Unknown POI object code"), std::string::npos) << pois;
  // The cafe's entries as the checker reads them back.
  for (const char* entry : {"Attr:20000. '3','5',", "Attr:61063. 'Vaduz'", "Attr:17502. '+423 1234'"})
    EXPECT_NE(pois.find(entry), std::string::npos) << entry << "\n" << pois;
}

}  // namespace
