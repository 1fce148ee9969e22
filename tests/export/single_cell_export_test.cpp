// The single-cell export of a chart in another dictionary: its names, its
// short catalogue, and each failing step with its number and message.

#include "export/single_cell_export.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "export/catalogue/catalogue_writer.h"
#include "export/catalogue/map_unique_id.h"
#include "export/job/export_state.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "tests/export/kit/export_kit.h"

namespace {

namespace fs = std::filesystem;

// Exports a three-object chart with SaveQNMEnc and judges the result from outside: the return
// value, the package on disk, the lines printed and the error number. The fixture pins the date,
// resets the export state and gives each test an empty folder; catalogueOf and hasMember then
// reopen the written package to look inside. The tests cover naming, the exact catalogue text, a
// table of failing steps, a blocked working folder and the use of a second job. This function
// supplies the fixed date that the catalogue test expects as 01.02.2027.
CatalogueDate singleCellDate() { return CatalogueDate{1, 2, 2027}; }

class SingleCellExport : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    // The date is set before the reset, and the catalogue test still reads it back, so
    // ResetExportState has to leave this callback in place.
    m_job.today = singleCellDate;
    ResetExportState(m_job);
    // The process id keeps test processes that run side by side apart. Clearing the path first
    // removes what an earlier process with the same id may have left.
    folder = fs::temp_directory_path() / ("single_cell_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    fs::remove_all(folder);
    ExportKit::TearDown();
  }

  // A small chart: a point, a line and an area.
  _chart_* smallChart() {
    _chart_* chart = workChart(export_kit::kPaperChartId, (folder / "harbour.dcf").string());
    export_kit::ChartBuilder b(chart, paperChart());
    // A rectangle of 40000 by 30000 units; the point object sits in its middle at (20000, 15000)
    // and the line runs along the side from a to c.
    const std::int32_t a = b.node(0, 0), c = b.node(40000, 0), d = b.node(40000, 30000), e = b.node(0, 30000);
    b.pointFeature(1651, b.node(20000, 15000));
    b.lineFeature(1652, b.line({b.edge(a, c)}));
    b.areaFeature(1653, b.area({b.line({b.edge(c, d), b.edge(d, e), b.edge(e, a)})}));
    // Must come after the last node, so that the bounds can take in all four corners.
    ConvUpdateChartBounds(chart);
    return chart;
  }

  fs::path folder;
};

// Gives an empty string both when the package does not open and when it has no Catalog member, so
// a caller's text comparison fails instead of crashing.
std::string catalogueOf(const std::string& package) {
  kwlib::workbench::QnmMap map;
  std::vector<std::uint8_t> bytes;
  if (map.OpenZip(package.c_str(), nullptr) != 1 || !map.ReadMemberBytes("Catalog", &bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

bool hasMember(const std::string& package, const char* name) {
  kwlib::workbench::QnmMap map;
  std::vector<std::uint8_t> bytes;
  return map.OpenZip(package.c_str(), nullptr) == 1 && map.ReadMemberBytes(name, &bytes);
}

TEST_F(SingleCellExport, NamesTheCellAndTitleAfterTheOutput) {
  struct Case {
    const char* file;
    const char* cell;
    const char* title;
  };
  // The stem loses ".000.qnm" as a whole but also a plain ".qnm", and the case of the extension
  // does not matter. The cell is the stem plus a lower-case ".qnm", even for an output ending in
  // ".QNM".
  const Case cases[] = {
      {"chart.000.qnm", "chart.qnm", "chart"},
      {"chart.000.QNM", "chart.qnm", "chart"},
      {"harbour.qnm", "harbour.qnm", "harbour"},
  };
  _chart_* chart = smallChart();
  for (const Case& c : cases) {
    const std::string output = (folder / c.file).string();
    ASSERT_EQ(SaveQNMEnc(m_job, output.c_str(), chart, 0), 1) << c.file;
    EXPECT_TRUE(hasMember(output, c.cell)) << c.file;
    const std::string catalogue = catalogueOf(output);
    const std::string t = c.title;
    // The line ends on both sides pin whole lines in this order, so a title left as "chart.000"
    // would not match.
    EXPECT_NE(catalogue.find("\r\n#title:" + t + "\r\n#loctitle:" + t + "\r\n#searchName:" + t + "\r\n"),
              std::string::npos)
        << c.file;
    EXPECT_NE(catalogue.find(std::string("\r\n") + c.cell + " "), std::string::npos) << c.file;
    // The id is expected as a signed 32-bit number: one with its top bit set appears with a minus
    // sign, for example 0xFFFFFFFF as -1.
    EXPECT_NE(catalogue.find("#uniqueid:" + std::to_string(static_cast<std::int32_t>(MapUniqueId(c.title))) + "\r\n"),
              std::string::npos)
        << c.file;
    // The first two outputs differ only in letter case. Where the file system ignores case they
    // are one path, and the second export would otherwise meet the first package.
    fs::remove(output);
  }
  EXPECT_TRUE(m_record.lines.empty());
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
}

TEST_F(SingleCellExport, ShortCatalogueWithTheCellLine) {
  _chart_* chart = smallChart();
  const std::string output = (folder / "chart.000.qnm").string();
  ASSERT_EQ(SaveQNMEnc(m_job, output.c_str(), chart, 0), 1);
  const std::string text = catalogueOf(output);
  const std::string head = "#codepage:65001\r\n#title:chart\r\n#loctitle:chart\r\n#searchName:chart\r\n"
                           "#copyright:S57 ENC\r\n#version:1\r\n#subversion:0\r\n#scale:10000\r\n"
                           "#issueDate:01.02.2027\r\n" +
                           CatalogueCreatedByLine(CatalogueProductVersion()) + "\r\n#scamax:500000\r\n#uniqueid:" +
                           std::to_string(static_cast<std::int32_t>(MapUniqueId("chart"))) +
                           "\r\n#roadClassified:0\r\n#country:\r\n#mainTown:\r\n\r\n";
  // Stops the test on a mismatch, because the scan below starts at head.size() and would read past
  // the end of a shorter text.
  ASSERT_EQ(text.substr(0, head.size()), head);
  double n = 0, w = 0, s = 0, e = 0, lat = 0, lon = 0;
  int scale = 0;
  // The leading 1 is matched as a literal and not counted, so a full match returns 7: north, west,
  // south, east, the centre's latitude and longitude, and the scale.
  ASSERT_EQ(std::sscanf(text.c_str() + head.size(), "1 %lf %lf %lf %lf %lf %lf %d", &n, &w, &s, &e, &lat, &lon,
                        &scale),
            7);
  EXPECT_EQ(scale, 250000);
  // With five decimals, as in the cell line, each number is off by up to 0.5e-5. The midpoint and
  // the printed centre can then differ by about 1e-5, which 2e-5 allows.
  EXPECT_NEAR(lat, (n + s) / 2, 2e-5);
  EXPECT_NEAR(lon, (w + e) / 2, 2e-5);
  EXPECT_NEAR(n, 47.0, 1e-3);
  EXPECT_NEAR(w, 9.5, 1e-3);
  EXPECT_GT(n, s);
  EXPECT_GT(e, w);
  // Rebuilt from the extent just read, so the single cell must cover the same rectangle as the
  // whole map. Comparing at the end of the text also shows that nothing follows it.
  const std::string cellLine = ConvFormat("\r\n\r\nchart.qnm %.5f %.5f %.5f %.5f 0 0 0\r\n", n, w, s, e);
  // Without this check the unsigned subtraction below could wrap and substr would throw.
  ASSERT_GE(text.size(), cellLine.size());
  EXPECT_EQ(text.substr(text.size() - cellLine.size()), cellLine);
  EXPECT_TRUE(fs::exists(folder / "chart.000.qnm.wrk" / "chart.dcf")) << "the copies stay in the working folder";
}

TEST_F(SingleCellExport, EachFailingStepSetsItsNumberAndIsNotMovedAside) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& output)> arrange;
    int error;
    std::string message;  // printed line, the working folder written as <w>
    bool package;         // a package is left at the output path
  };
  // Two cases use the job's fail-next flags. The other three put a folder with something in it
  // where a file has to go, which makes the real file operation fail.
  const std::vector<Case> cases = {
      {"working chart", [this](const fs::path&) { m_job.failNextSingleCellWorkChart = true; }, 15,
       "***** cannot create '<w>/chart.dcf'", false},
      {"cell file", [](const fs::path& out) { fs::create_directories(out.string() + ".wrk/chart.qnm/x"); }, 24,
       "***** cannot save <w>/chart.qnm", false},
      {"cell member",
       [](const fs::path& out) {
         fs::create_directories(out);
         std::ofstream(out / "keep") << "x";
       },
       66, "*** cannot add <w>/chart.qnm", false},
      {"catalogue file", [](const fs::path& out) { fs::create_directories(out.string() + ".wrk/Catalog/x"); }, 55,
       "***** cannot create Catalog", true},
      {"catalogue member", [this](const fs::path&) { m_job.failNextCatalogueAdd = true; }, 56, "*** cannot add Catalog",
       true},
  };
  _chart_* chart = smallChart();
  for (const Case& c : cases) {
    // A folder for each case keeps the obstacles planted in one ".wrk" folder away from the next
    // case.
    const fs::path output = folder / c.name / "chart.000.qnm";
    fs::create_directories(output.parent_path());
    c.arrange(output);
    // Runs after arrange, so the fail-next flags set there must outlive the reset for their cases
    // to fail.
    ResetExportState(m_job);
    m_record.lines.clear();
    EXPECT_EQ(SaveQNMEnc(m_job, output.string().c_str(), chart, 0), 0) << c.name;
    EXPECT_EQ(ExportErrorNumber(m_job), c.error) << c.name;
    std::string message = c.message;
    // The two Catalog messages hold no <w> and are compared as they stand.
    const std::size_t at = message.find("<w>");
    if (at != std::string::npos) message.replace(at, 3, output.string() + ".wrk");
    EXPECT_EQ(m_record.lines, std::vector<std::string>{message}) << c.name;
    // Asks for a regular file, since in the "cell member" case a folder occupies the output path.
    // A package remains only when the catalogue step fails, after the cell has been added.
    EXPECT_EQ(fs::is_regular_file(output), c.package) << c.name;
    EXPECT_FALSE(fs::exists(output.string() + ".bad.zip")) << c.name;
  }
}

TEST_F(SingleCellExport, AFileInPlaceOfTheWorkingFolderStopsIt) {
  _chart_* chart = smallChart();
  const fs::path output = folder / "blocked.qnm";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // export starts.
  std::ofstream(output.string() + ".wrk") << "a file in the way";
  EXPECT_EQ(SaveQNMEnc(m_job, output.string().c_str(), chart, 0), 0);
  EXPECT_EQ(m_record.lines, std::vector<std::string>{"***** cannot create working folder " + output.string() + ".wrk"});
  EXPECT_FALSE(fs::exists(output));
}

// The export takes its failing work chart, messages and error number from
// the job it is given, not from another job (the kit's).
TEST_F(SingleCellExport, TheExportWorksWithTheJobItIsGiven) {
  _chart_* chart = smallChart();
  std::vector<std::string> lines;
  ConversionJob job;
  // The lambda keeps a reference to lines, which is declared before the job and so outlives it.
  job.print = [&lines](const char* line) {
    lines.emplace_back(line);
    return 0;
  };
  job.failNextSingleCellWorkChart = true;
  const fs::path output = folder / "given.qnm";
  EXPECT_EQ(SaveQNMEnc(job, output.string().c_str(), chart, 0), 0);
  EXPECT_EQ(ExportErrorNumber(job), 15);
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which leaves the path after
  // the quote open.
  EXPECT_EQ(lines[0].rfind("***** cannot create '", 0), 0u) << lines[0];
  EXPECT_TRUE(m_record.lines.empty());
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
  // Then it runs through under the same job.
  EXPECT_EQ(SaveQNMEnc(job, output.string().c_str(), chart, 0), 1);
  // The successful run has to count its zip work on the job passed in, while the kit's counter
  // stays at 0.
  EXPECT_GT(job.zipReplaceCalls, 0u);
  EXPECT_EQ(m_job.zipReplaceCalls, 0u);
}

}  // namespace
