// The document lends its chart to the export, which owns it while it runs
// (it may close it and go on with a smaller copy of its own), and takes back
// the chart the export ended with: the lent chart to its place, a copy as a
// newly opened chart, nothing when the export lost it. The export's rules
// script reaches the lent chart by its handle meanwhile, though the document
// does not list it: an open chart is a dataset.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "convert/conv_callbacks.h"
#include "export/layers/chart_reduction.h"
#include "formats/dcf/dcf_file.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

class ExportChartLoanTest : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    std::ofstream(m_folder.file("lib.shm")) << "colors { red { ubyte rgb { 255 0 0 } } }\n";
    // The script reads its dataset by the handle the hook passes.
    std::ofstream(m_folder.file("lib.d"))
        << "global style(ds, row, zero) { UseDataset(ds); name = \"\"; GetDatasetName(name); return \"#\" + name; }\n";
    settings().writeString("Scripts", "GraphLibName", m_folder.file("lib.shm"));
    std::ofstream(m_folder.file("rules.shm")) << "int4 version 1;\n";
    m_document = std::make_unique<TorvaneDoc>();
    ASSERT_EQ(m_document->OnNewDocument(), 1);
    ScriptDocument::OsmRequest request;
    request.path = m_folder.file("a.osm");
    m_a = m_document->LoadOSMFile(request);
    request.path = m_folder.file("b.osm");
    m_b = m_document->LoadOSMFile(request);
    ASSERT_TRUE(m_a && m_b);
    ASSERT_EQ(m_document->GetActiveChart(), m_a);
    m_handle = DatasetHandleOf(m_a);
  }

  std::vector<std::string> chartNames() {
    std::vector<std::string> names;
    for (_chart_* chart = m_document->GetNextChart(nullptr); chart; chart = m_document->GetNextChart(chart))
      names.emplace_back(std::filesystem::path(chart->name).filename().string());
    return names;
  }
  // The export of chart a with the writer given.
  int exportA(std::function<int(ConversionJob&, PackageWrite&)> writer) {
    ConversionBackends backends = app_test::fakeBackends();
    backends.saveQnm = std::move(writer);
    SetBackends(std::move(backends));
    PackageExportRequest request;
    request.chart = m_a;
    request.destination = m_folder.file("a.qnm");
    request.rulesPath = m_folder.file("rules.shm");
    request.language = "EN";
    return m_document->ExportQNM(request);
  }
  _chart_* chartNamed(const std::string& name) {
    for (_chart_* chart = m_document->GetNextChart(nullptr); chart; chart = m_document->GetNextChart(chart))
      if (std::filesystem::path(chart->name).filename() == name) return chart;
    return nullptr;
  }

  void TearDown() override {
    m_document.reset();
    AppTest::TearDown();
  }

  std::unique_ptr<TorvaneDoc> m_document;
  _chart_* m_a = nullptr;
  _chart_* m_b = nullptr;
  std::uint32_t m_handle = 0;
};

TEST_F(ExportChartLoanTest, AChartTheExportKeepsComesBackToItsPlace) {
  const std::int32_t priorityA = m_document->GetChartPriority(m_a);
  std::vector<std::string> namesDuring;
  std::string hookText;
  const int result = exportA([&](ConversionJob& job, PackageWrite& request) {
    namesDuring = chartNames();
    EXPECT_NE(m_document->GetActiveChart(), m_a);
    char text[512] = "x";
    EXPECT_EQ(ConvRunScriptHook(job, "style", request.chart, 0, 1, text, sizeof text), 1);
    hookText = text;
    // The document does not list the lent chart.
    EXPECT_EQ(m_document->NextChart(nullptr), m_b);
    EXPECT_EQ(m_document->NextChart(m_b), nullptr);
    return 1;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(namesDuring, std::vector<std::string>{"b.osm"}) << "the views hold no chart the export may close";
  EXPECT_EQ(hookText, "#" + m_folder.file("a.osm"));
  EXPECT_EQ(chartNames(), (std::vector<std::string>{"a.osm", "b.osm"}));
  EXPECT_EQ(m_document->GetActiveChart(), m_a);
  EXPECT_GT(m_document->GetChartPriority(m_a), m_document->GetChartPriority(m_b));
  EXPECT_EQ(m_document->GetChartPriority(m_a), priorityA);
  EXPECT_EQ(ChartOfDatasetHandle(m_handle), m_a) << "scripts keep their handle";
  EXPECT_NE(GetChartScript(m_a), nullptr);
}

// What the export does when it reloads: saves the chart, closes it and opens
// the copy under the chart's name.
int reloadingWriter(ConversionJob& job, PackageWrite& request, const std::string& copy, bool copyOpens) {
  const std::string name = request.chart->name;
  EXPECT_EQ(Load_SaveChartDcf(request.chart, copy.c_str()), 0);
  CloseWorkChart(job, request.chart);
  if (!copyOpens) job.failingExportStep = ExportFaultStep::kWorkChartReopen;
  request.chart = ReopenWorkChart(job, copy, name);
  return request.chart ? 1 : 0;
}

TEST_F(ExportChartLoanTest, TheCopyTheExportEndsWithIsTakenAsANewChart) {
  const int result = exportA([this](ConversionJob& job, PackageWrite& request) {
    return reloadingWriter(job, request, m_folder.file("copy.dcf"), true);
  });
  EXPECT_EQ(result, 1);
  std::vector<std::string> names = chartNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.osm", "b.osm"}));
  _chart_* copy = chartNamed("a.osm");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(m_document->GetActiveChart(), copy);
  EXPECT_EQ(ChartOfDatasetHandle(m_handle), copy) << "a script's handle follows the copy the export gives back";
  EXPECT_NE(GetChartOutputObject(copy), nullptr) << "the copy gets its drawing library as an opened chart does";
  EXPECT_LT(m_document->GetChartPriority(copy), m_document->GetChartPriority(m_b));
}

TEST_F(ExportChartLoanTest, AChartTheExportLostLeavesNothingBehind) {
  const int result = exportA([this](ConversionJob& job, PackageWrite& request) {
    return reloadingWriter(job, request, m_folder.file("copy.dcf"), false);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(chartNames(), std::vector<std::string>{"b.osm"});
  EXPECT_EQ(m_document->GetActiveChart(), nullptr);
  EXPECT_EQ(ChartOfDatasetHandle(m_handle), nullptr);
}

}  // namespace
}  // namespace app
