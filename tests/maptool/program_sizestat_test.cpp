// Runs "SizeStat" of the KWMapTool program on a kit map and reads the report.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/maptool/program_runner.h"

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;

std::string sizeMap(const kwtest::TempFolder& folder) {
  kwtest::CatalogText catalog;
  catalog.key("#uniqueid:", "9").key("#codepage:", "1251").key("#roads:", "m.ist").key("#mapPoi:", "m.poi");
  catalog.key("#coverage:", "cov.bin").extent(60, 10, 50, 20, 55, 15, 0).cell("c.qnm", 60, 10, 50, 20);
  const std::string path = (folder.path() / "m.qnm").string();
  kwtest::makeZip(path, {{"Catalog", catalog.text()},
                         {"m.ist", std::string(300, 's')},
                         {"m.poi", std::string(100, 'p')},
                         {"cov.bin", std::string(50, 'c')},
                         {"c.qnm", std::string(550, 'x')},
                         {"readme.txt", "other"}});
  return path;
}

TEST(MapToolSizeStat, TheReportListsMembersGroupsAndTheTotal) {
  kwtest::TempFolder folder;
  const std::string map = sizeMap(folder);
  Result result = runMapTool({"Type=SizeStat", "InFile=" + map});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "");
  const std::string report = kwtest::readFile(folder.path() / "m.memstat.txt");
  // The member list at the end: every member with its size; the total above it.
  std::istringstream lines(report);
  std::string line;
  std::uint32_t listed = 0, total = 0;
  bool inList = false;
  while (std::getline(lines, line)) {
    if (line.rfind("Cells size=", 0) == 0) {
      total = static_cast<std::uint32_t>(std::stoul(line.substr(11)));
      inList = true;
      continue;
    }
    if (inList && line.rfind("objs=", 0) != 0) listed += static_cast<std::uint32_t>(std::stoul(line.substr(36)));
  }
  EXPECT_EQ(listed, total);
  EXPECT_GT(total, 1000u);
  char expected[128];
  std::snprintf(expected, sizeof expected, "Streets Search              length=%08d(%.2f%%)\r\n", 300, 300.0 / total * 100);
  EXPECT_NE(report.find(expected), std::string::npos) << report;
  std::snprintf(expected, sizeof expected, "POI Search                  length=%08d(%.2f%%)\r\n", 100, 100.0 / total * 100);
  EXPECT_NE(report.find(expected), std::string::npos) << report;
  std::snprintf(expected, sizeof expected, "Coverage                    length=%08d(%.2f%%)\r\n", 50, 50.0 / total * 100);
  EXPECT_NE(report.find(expected), std::string::npos) << report;
  std::snprintf(expected, sizeof expected, "\r\nMap cells=550(%.2f%%)  Router=0(0.00%%)  Search=400(%.2f%%)", 550.0 / total * 100,
                400.0 / total * 100);
  EXPECT_NE(report.find(expected), std::string::npos) << report;
  EXPECT_NE(report.find("                         readme.txt 5\r\n"), std::string::npos) << report;
  const std::string last = "objs=0.00 chains=0.00 edges=0.00 nodes=0.00 coords=0.00 attrs=0.00 zCoords=0.00 strs=0.00\r\n";
  ASSERT_GT(report.size(), last.size());
  EXPECT_EQ(report.substr(report.size() - last.size()), last);

  // Into an output folder; the folder's binary XML caches are released. A
  // file beside the map under a member's name is no copy of this run's: it
  // stays.
  std::filesystem::create_directories(folder.path() / "out");
  folder.write("m.ist", "loose");
  folder.write("out/old.bxml", "cache");
  folder.write("out/keep.xml", "xml");
  result = runMapTool({"Type=SizeStat", "InFile=" + map, "OutFolder=" + (folder.path() / "out").string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(kwtest::readFile(folder.path() / "out/m.memstat.txt"), report);
  EXPECT_EQ(kwtest::readFile(folder.path() / "m.ist"), "loose");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "out/old.bxml"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "out/keep.xml"));
}

TEST(MapToolSizeStat, FailuresPrintTheirLine) {
  kwtest::TempFolder folder;
  const std::string missing = (folder.path() / "none.qnm").string();
  Result result = runMapTool({"Type=SizeStat", "InFile=" + missing});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "\tError! Map '" + missing + "' is not loaded: No such file or directory.\n");
  const std::string map = sizeMap(folder);
  result = runMapTool({"Type=SizeStat", "InFile=" + map, "OutFolder=" + (folder.path() / "no/such").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "\tError! Output file '" + (folder.path() / "no/such/m.memstat.txt").string() + "' is not created.\n");
  EXPECT_EQ(runMapTool({"Type=SizeStat"}).output, "No 'InFile=' keyword in command line\r\n");
}

}  // namespace
