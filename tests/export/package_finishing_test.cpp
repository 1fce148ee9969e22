// The finishing step of an export: route index, address and town search
// added to a finished package only when a router was written, search
// warnings that leave the error number alone, and the loose search files of
// the POI step removed whatever the letter case of the extension.

#include "export/package_finishing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>

#include "convert/conv_callbacks.h"
#include "convert/export_state.h"
#include "export/router_writer.h"
#include "tests/export/runtime/zip_member_fixture.h"
#include "tests/export/search_package_kit.h"
#include "tests/kwlib/test_support.h"

namespace {

namespace fs = std::filesystem;
using searchkit::Package;
using searchkit::Road;

std::vector<std::string>* g_finishingLines = nullptr;
int recordFinishingLine(const char* line) {
  g_finishingLines->push_back(line);
  return 1;
}

class PackageFinishing : public ::testing::Test {
 protected:
  void SetUp() override {
    g_finishingLines = &lines;
    m_job.print = recordFinishingLine;
  }
  void TearDown() override { g_finishingLines = nullptr; }
  // Handed to the finishing steps; no job is bound to the thread.
  ConversionJob m_job;
  void sideFiles(const std::string& base) {
    for (const char* extension : {".poi", ".scm", ".tsn"}) std::ofstream(base + extension) << "x";
  }
  std::set<std::string> members(const std::string& package) {
    std::set<std::string> names;
    for (const auto& m : zipmembers::readArchive(package)) names.insert(m.name);
    return names;
  }
  bool printed(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

  kwtest::TempFolder folder;
  std::vector<std::string> lines;
};

TEST_F(PackageFinishing, WithoutARouterNothingIsAddedOrRemoved) {
  const std::string package = Package{}.write((folder.path() / "m.qnm").string());
  sideFiles((folder.path() / "m").string());
  const std::set<std::string> before = members(package);
  FinishPackage(m_job, package, 0, false);
  EXPECT_EQ(members(package), before);
  for (const char* extension : {".poi", ".scm", ".tsn"}) EXPECT_TRUE(fs::exists(folder.path() / ("m" + std::string(extension))));
  EXPECT_TRUE(lines.empty());
}

TEST_F(PackageFinishing, AnAddressSearchWarningAddsItsFileAndSetsNoError) {
  Package p;
  p.roads = {{u"Lindenweg", {{{0, 0}, {1000, 0}}}}, {u"X", {{{7000, 0}, {7100, 0}}}}};
  const std::string package = p.write((folder.path() / "m.qnm").string());
  FinishPackage(m_job, package, kRouterWritten | kRouterHasStreets, true);
  const std::string ist = (folder.path() / "m.ist").string();
  EXPECT_TRUE(printed("* warning: address search: " + ist + " file created, but address file has empty names"));
  EXPECT_TRUE(members(package).count("m.ist"));
  EXPECT_FALSE(fs::exists(ist));
  EXPECT_NE(ExportErrorNumber(m_job), 58);
  EXPECT_NE(ExportErrorNumber(m_job), 59);
}

TEST_F(PackageFinishing, SideFilesGoAlsoBesideAnUpperCaseExtension) {
  const std::string package = (folder.path() / "Map.QNM").string();
  std::ofstream(package) << "not a package";
  sideFiles((folder.path() / "Map").string());
  FinishPackage(m_job, package, kRouterWritten, true);
  for (const char* extension : {".poi", ".scm", ".tsn"})
    EXPECT_FALSE(fs::exists(folder.path() / ("Map" + std::string(extension)))) << extension;
  EXPECT_TRUE(printed("*** cannot create Router.ndx"));
  EXPECT_FALSE(printed("*** cannot add IST file")) << "no address search was asked for";
}

TEST(PackagePaths, AFinalQnmInAnyCaseIsCut) {
  EXPECT_EQ(PathWithoutQnm("a/Map.QNM"), "a/Map");
  EXPECT_EQ(PathWithoutQnm("a/Map.qnm"), "a/Map");
  EXPECT_EQ(PathWithoutQnm("a/Map.zip"), "a/Map.zip");
  EXPECT_EQ(PathWithoutQnm("qnm"), "qnm");
}

}  // namespace
