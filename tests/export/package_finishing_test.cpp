// The finishing step of an export: route index, address and town search
// added to a finished package only when a router was written, search
// warnings that leave the error number alone, and the loose search files of
// the POI step removed whatever the letter case of the extension; the
// builders on one thread or several alike.

#include "export/package_finishing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>

#include "convert/conv_callbacks.h"
#include "export/job/export_state.h"
#include "export/router/router_writer.h"
#include "export/package_runtime/zip_members.h"
#include "kwlib/container/zip_append_writer.h"
#include "kwlib/files/time_stamps.h"
#include "tests/export/package_runtime/zip_member_fixture.h"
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

// Warnings of the address search: a street of no word, and a name of more
// road objects than a street takes.
TEST_F(PackageFinishing, AddressSearchWarningsAddItsFileAndSetNoError) {
  Package p;
  p.roads = {{u"Lindenweg", {{{0, 0}, {1000, 0}}}}, {u"X", {{{7000, 0}, {7100, 0}}}}};
  for (std::int32_t k = 0; k < 2561; ++k) p.roads.push_back(Road(u"Lang", {{{k, 9000}, {k + 1, 9000}}}));
  const std::string package = p.write((folder.path() / "m.qnm").string());
  FinishPackage(m_job, package, kRouterWritten | kRouterHasStreets, true);
  const std::string ist = (folder.path() / "m.ist").string();
  EXPECT_TRUE(printed("* warning: address search: street \"Lang\" of 2561 road objects split into 2 streets"));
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

// What finishing left: the lines, the error number, the members in order
// (name and content) and the files beside the package.
struct Finished {
  std::vector<std::string> lines;
  int errorNumber = 0;
  std::vector<std::pair<std::string, std::string>> members;
  std::set<std::string> files;
  bool operator==(const Finished&) const = default;
};

// The route index and the two searches are built at once and their files
// added afterwards: with one thread and with four the same members in the
// same order, the same lines and the same error number, failures included.
TEST_F(PackageFinishing, OneThreadOrFourGiveTheSamePackageLinesAndErrors) {
  kwlib::setClockForTesting([] { return std::time_t{1700000000}; });  // the searches' stamps
  Package streets;
  streets.roads = {{u"Lindenweg", {{{0, 0}, {1000, 0}}}}, {u"Ahornweg (Dorf)", {{{0, 0}, {0, 1000}}}}};
  streets.routeIndexed = true;
  streets.withAddress = true;
  streets.houses = {{1, {{55.5f, 37.5f, "1"}, {55.6f, 37.5f, "3a"}}}};
  streets.extraMembers = {{"Towns.txt", "1|list|1252\r\nVaduz|47.14|9.52\r\n"}};
  Package broken = streets;
  broken.routerMember = "missing.qnm";  // no router cell: neither index nor address search
  struct Case {
    const char* name;
    Package package;
    bool townBlocked;  // "m.tnm" a folder: the town search cannot write
    std::vector<std::string> failures;  // the lines of a failing case, in order
  };
  const std::vector<Case> cases = {
      {"all written", streets, false, {}},
      {"every builder fails", broken, true,
       {"*** cannot create Router.ndx",
        "*** address search corrupted: InfRouter loading error. Possibly the chart is encrypted",
        "*** town search corrupted: cannot create "}},
  };
  for (const Case& c : cases) {
    std::vector<Finished> outcomes;
    const fs::path at = folder.path() / "run";
    // Added straight into the package, or through the export's writer,
    // which holds the route index back while the searches read.
    for (const auto& [threads, staged] : {std::pair{1u, false}, {4u, false}, {1u, true}, {4u, true}}) {
      fs::remove_all(at);
      fs::create_directories(at);
      const std::string package = c.package.write((at / "m.qnm").string());
      ASSERT_FALSE(package.empty());
      sideFiles((at / "m").string());
      std::ofstream(at / "m.ist") << "left over";  // a stale address search goes whatever the result
      if (c.townBlocked) fs::create_directory(at / "m.tnm");
      lines.clear();
      m_job = ConversionJob{};
      m_job.print = recordFinishingLine;
      m_job.exportThreads = threads;
      if (staged) {
        m_job.stagedPackage = package;
        m_job.stagedPackageWriter = std::make_shared<kwlib::ZipAppendWriter>(package, 2);  // as an export has it
      }
      FinishPackage(m_job, package, kRouterWritten | kRouterHasStreets, false);
      std::string failure;
      EXPECT_TRUE(FinishStagedPackage(m_job, &failure)) << failure;
      Finished done{lines, ExportErrorNumber(m_job), {}, {}};
      for (const auto& m : zipmembers::readArchive(package)) done.members.emplace_back(m.name, m.content);
      for (const auto& entry : fs::directory_iterator(at)) done.files.insert(entry.path().filename().string());
      outcomes.push_back(done);
    }
    const Finished& serial = outcomes[0];
    for (std::size_t k = 1; k < outcomes.size(); ++k) EXPECT_EQ(serial, outcomes[k]) << c.name << ", run " << k;
    EXPECT_EQ(serial.files, (std::set<std::string>{"m.qnm", c.townBlocked ? "m.tnm" : "m.qnm"})) << c.name;
    if (c.failures.empty()) {
      std::vector<std::string> names;
      for (const auto& [name, content] : serial.members) names.push_back(name);
      const std::vector<std::string> added(names.end() - 3, names.end());
      EXPECT_EQ(added, (std::vector<std::string>{"Router.ndx", "m.ist", "m.tnm"})) << c.name;
      EXPECT_EQ(serial.errorNumber, 0) << c.name;
      // The town search read the address search written beside it.
      searchkit::LoadedSearch towns(serial.members.back().second);
      ASSERT_TRUE(towns.loaded);
      EXPECT_EQ(towns.names(u""), (std::vector<std::u16string>{u"Dorf", u"Stadt", u"Vaduz"}));
      continue;
    }
    ASSERT_EQ(serial.lines.size(), c.failures.size()) << c.name;
    for (std::size_t k = 0; k < c.failures.size(); ++k)
      EXPECT_EQ(serial.lines[k].rfind(c.failures[k], 0), 0u) << c.name << ": " << serial.lines[k];
    EXPECT_EQ(serial.errorNumber, 60) << c.name << ": the town search's, the last to fail";
  }
  kwlib::setClockForTesting({});
}

// The route index made ahead (from the router cell's file, with the header
// the catalogue is expected to give) goes in only when it is the index the
// finishing would build: the same header, the same cell bytes; the address
// search then reads the router cell from that file. Otherwise the finishing
// builds the index as ever. Either way the package, the lines and the files
// left are those of finishing without it.
TEST_F(PackageFinishing, ARouteIndexMadeAheadStandsInOnlyWhenItFits) {
  kwlib::setClockForTesting([] { return std::time_t{1700000000}; });  // the searches' stamps
  Package streets;
  streets.roads = {{u"Lindenweg", {{{0, 0}, {1000, 0}}}},
                   {u"Ahornweg", {{{0, 0}, {0, 1000}}, {{0, 1000}, {400, 1300}}}}};
  streets.routeIndexed = true;
  streets.withAddress = true;
  streets.houses = {{0, {{55.5f, 37.5f, "1"}, {55.6f, 37.5f, "3a"}}}};
  Package otherRoads = streets;
  otherRoads.roads.pop_back();
  const RouterNdxHeader header{"", "", "", 0, 1251, 7, 3};  // as the kit's catalogue gives it
  RouterNdxHeader otherTitle = header;
  otherTitle.title = "Elsewhere";
  struct Case {
    const char* name;
    const Package* cellOf;  // whose router cell the index is made from (null: none told)
    RouterNdxHeader header;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"fits", &streets, header, true},
      {"another title", &streets, otherTitle, false},
      {"another cell", &otherRoads, header, false},
      {"no cell told", nullptr, header, false},
  };
  const fs::path at = folder.path() / "run";
  const auto finish = [&](RouteIndexAhead* ahead, const std::string& package) {
    FinishPackage(m_job, package, kRouterWritten | kRouterHasStreets, false, ahead);
    std::string failure;
    EXPECT_TRUE(FinishStagedPackage(m_job, &failure)) << failure;
    Finished done{lines, ExportErrorNumber(m_job), {}, {}};
    for (const auto& m : zipmembers::readArchive(package)) done.members.emplace_back(m.name, m.content);
    for (const auto& entry : fs::directory_iterator(at)) done.files.insert(entry.path().filename().string());
    return done;
  };
  const auto fresh = [&](unsigned threads) {
    fs::remove_all(at);
    fs::create_directories(at);
    lines.clear();
    m_job = ConversionJob{};
    m_job.print = recordFinishingLine;
    m_job.exportThreads = threads;
    return streets.write((at / "m.qnm").string());
  };
  const Finished plain = finish(nullptr, fresh(1));
  ASSERT_EQ(plain.errorNumber, 0);
  ASSERT_GE(plain.members.size(), 5u);
  ASSERT_EQ(plain.members[3].first, "Router.ndx");
  ASSERT_EQ(plain.members[4].first, "m.ist");
  for (const Case& c : cases) {
    const std::string package = fresh(4);
    m_job.stagedPackage = package;
    m_job.stagedPackageWriter = std::make_shared<kwlib::ZipAppendWriter>(package, 2);  // as an export has it
    RouteIndexAhead ahead(package, c.header, StagedPackageWriter(m_job), 4);
    if (c.cellOf) {
      // The router cell's file as the router writes it, before the package takes it.
      const std::string cell = (at / "InfRouter.qnm").string();
      std::ofstream(cell, std::ios::binary) << searchkit::routerCell(c.cellOf->roads).bytes();
      ahead.cellWritten(cell);
      fs::remove(cell);
      ahead.start();
    }
    EXPECT_EQ(finish(&ahead, package), plain) << c.name;
    EXPECT_EQ(ahead.taken(), c.taken) << c.name;
  }
  kwlib::setClockForTesting({});
}

TEST(PackagePaths, AFinalQnmInAnyCaseIsCut) {
  EXPECT_EQ(PathWithoutQnm("a/Map.QNM"), "a/Map");
  EXPECT_EQ(PathWithoutQnm("a/Map.qnm"), "a/Map");
  EXPECT_EQ(PathWithoutQnm("a/Map.zip"), "a/Map.zip");
  EXPECT_EQ(PathWithoutQnm("qnm"), "qnm");
}

}  // namespace
