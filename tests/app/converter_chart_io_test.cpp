// The export closes its chart and opens a file again through the converter's
// chart hooks: the document's chart list ends as it began, the closed chart
// keeps nothing attached, and the redraw flag travels with the token.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/chart_attachments.h"
#include "convert/conv_callbacks.h"
#include "formats/dcf/dcf_file.h"
#include "tests/app/app_fixture.h"
#include "tests/common/test_paths.h"

namespace app {
namespace {

class ConverterChartIoTest : public app_test::AppTest {
 protected:
  // Walks the list from null until null comes back, and keeps file names only, since the folder is
  // the test's own.
  static std::vector<std::string> chartNames(TorvaneDoc& document) {
    std::vector<std::string> names;
    for (_chart_* chart = document.GetNextChart(nullptr); chart; chart = document.GetNextChart(chart))
      names.emplace_back(std::filesystem::path(chart->name).filename().string());
    return names;
  }
};

TEST_F(ConverterChartIoTest, CloseAndReopenLeaveTheChartListAsBefore) {
  // Set before the charts are loaded, because the test needs the first chart to have an output
  // object whose release it can check.
  settings().writeString("Scripts", "GraphLibName",
                         (kwtest::testDataDir().parent_path().parent_path() / "data/graphlib/GraphLibCity.shm").string());
  TorvaneDoc document;
  ASSERT_EQ(document.OnNewDocument(), 1);
  ScriptDocument::OsmRequest request;
  request.path = m_folder.file("a.osm");
  _chart_* a = document.LoadOSMFile(request);
  ASSERT_NE(a, nullptr);
  request.path = m_folder.file("b.osm");
  ASSERT_NE(document.LoadOSMFile(request), nullptr);
  ASSERT_NE(GetChartOutputObject(a), nullptr);
  const std::string saved = m_folder.file("a.dcf");
  // Saved while the chart is still open, as this file is what the converter opens again later.
  ASSERT_EQ(Load_SaveChartDcf(a, saved.c_str()), 0);
  EXPECT_EQ(chartNames(document), (std::vector<std::string>{"a.osm", "b.osm"}));

  ConversionJob job = ExportConverterJob(&document);
  // Closing returns the redraw flag as a token and turns the flag off. Opening with that token
  // turns it on again, so the token must be kept between the two calls.
  const std::uint32_t token = ConvCloseChart(job, a);
  EXPECT_EQ(token, 1u) << "the redraw flag as it was";
  EXPECT_FALSE(document.RedrawFlag());
  EXPECT_EQ(chartNames(document), std::vector<std::string>{"b.osm"});
  EXPECT_EQ(GetChartOutputObject(a), nullptr) << "the closed chart's library was released";
  EXPECT_EQ(GetChartScript(a), nullptr);

  _chart_* again = ConvOpenChart(job, saved.c_str(), token);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(document.RedrawFlag());
  std::vector<std::string> names = chartNames(document);
  // Sorted so that the check does not depend on where the reopened chart stands in the list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.dcf", "b.osm"}));
  // The path is already open in the document, so the hook returns null and the list must still
  // hold two charts.
  EXPECT_EQ(ConvOpenChart(job, saved.c_str(), token), nullptr) << "no second copy of an open file";
  EXPECT_EQ(chartNames(document).size(), 2u);
}

}  // namespace
}  // namespace app
