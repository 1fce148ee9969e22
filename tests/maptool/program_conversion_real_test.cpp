// The sample extract exported by the main job as a user runs it, then
// converted by KWMapTool: the container passes the checksum test and the
// workbench reads every coded cell of it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kwlib/map/map_records.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/bytes/byte_io.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "tests/kwlib/test_support.h"
#include "tests/maptool/program_runner.h"

namespace {

namespace fs = std::filesystem;

int shellRun(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The package of the sample extract, made by the main job.
std::string exportSample(const fs::path& folder) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  const fs::path sample = kwtest::testDataDir().parent_path().parent_path() / "data/sample/liechtenstein-2013-08-03.osm.bz2";
  const fs::path osm = folder / "liechtenstein.osm";
  EXPECT_EQ(shellRun("bzip2 -dc " + kwtest::shellQuote(sample.string()) + " > " + kwtest::shellQuote(osm.string())), 0);
  const auto run = kwtest::runProgram(
      "Halvern", {"-script:main_job.d", "-srcpath:" + osm.string(), "-log:" + (folder / "main_job.log").string()});
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return (folder / "liechtenstein.qnm").string();
}

// The package made once for the tests of this file.
class MapToolConversionRealData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new kwtest::TempFolder;
    package = exportSample(folder->path());
    // The program runs from a folder of its own, beside the resource
    // catalogue the build makes: the caches a conversion removes are its own.
    fs::create_directories(folder->path() / "program");
    fs::copy_file(kwtest::binaryDir() / "bin" / "Resources.rsr", folder->path() / "program" / "Resources.rsr");
  }
  static kwtest::ProgramResult mapTool(const std::vector<std::string>& arguments) {
    return maptooltest::runMapToolFrom(folder->path() / "program", arguments);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  static kwtest::TempFolder* folder;
  static std::string package;
};
kwtest::TempFolder* MapToolConversionRealData::folder = nullptr;
std::string MapToolConversionRealData::package;

TEST_F(MapToolConversionRealData, TheSamplePackageBecomesAKwmap) {
  ASSERT_TRUE(fs::exists(package));
  const fs::path out = folder->path() / "out";
  fs::create_directories(out);

  const auto converted = mapTool({"Type=CrtKWMap", "InFile=" + package, "OutFolder=" + out.string()});
  EXPECT_EQ(converted.exitCode, 0) << converted.output;
  EXPECT_EQ(converted.output, "'" + package + "' is converting in kwmap format. BN=70.\n");
  const fs::path container = out / "liechtenstein.kwmap";
  const auto check = kwtest::runProgram("KWMapTool", {"Type=KwMapTest", "InFile=" + container.string()});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_NE(check.output.find("has correct crc."), std::string::npos) << check.output;

  // Every member of the container that is a coded cell loads in the workbench.
  kwlib::workbench::QnmMap map;
  int kind = 0;
  kwlib::workbench::QnmExtent extent;
  ASSERT_EQ(map.Open(container.string().c_str(), &kind, &extent), 1);
  const auto& tables = map.tables();
  int cells = 0;
  for (std::uint32_t i = 0; i < tables.cells.count; ++i) {
    kwlib::catalog::QnmCell record;
    if (!kwlib::catalog::readCell(tables.cells, i, &record) || record.name == kwlib::catalog::kNoText) continue;
    const std::string name = kwlib::catalog::textAt(tables, record.name);
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bcm") != 0 || record.memberSize == 0) continue;
    kwlib::workbench::KwDataCell* cell = nullptr;
    EXPECT_GE(map.CellCache().GetCell(name.c_str(), &cell), 0) << name;
    if (cell && cell->GetParameters().objectCount > 0) ++cells;
  }
  EXPECT_GT(cells, 20);
  // The loose copies and caches the conversion made are gone again.
  for (const auto& entry : fs::directory_iterator(folder->path())) {
    const std::string extension = entry.path().extension().string();
    EXPECT_TRUE(extension != ".ist" && extension != ".nch" && extension != ".bxml") << entry.path();
  }
}

// The navigation container of the same package. Its POI searches are left
// out: their records are not in the layout the POI search converter reads.
TEST_F(MapToolConversionRealData, TheSamplePackageBecomesAKwnetWithEntryAndExitPoints) {
  ASSERT_TRUE(fs::exists(package));
  const fs::path copy = folder->path() / "nav" / "liechtenstein.qnm";
  fs::create_directories(copy.parent_path());
  fs::copy_file(package, copy);
  ASSERT_EQ(shellRun("zip -qd " + kwtest::shellQuote(copy.string()) + " liechtenstein.poi liechtenstein.tsn"), 0);
  const fs::path out = folder->path() / "nav" / "out";
  fs::create_directories(out);

  const auto converted = mapTool({"Type=CrtKWNet", "InFile=" + copy.string(), "OutFolder=" + out.string()});
  EXPECT_EQ(converted.exitCode, 0) << converted.output;
  EXPECT_EQ(converted.output, "'" + copy.string() + "' is converting in kwnet format. BN=70.\n");
  const fs::path container = out / "liechtenstein.kwnet";
  const auto check = kwtest::runProgram("KWMapTool", {"Type=KwMapTest", "InFile=" + container.string()});
  EXPECT_NE(check.output.find("has correct crc."), std::string::npos) << check.output;

  // The entry/exit member is written (the sample's coverage is its bounding
  // rectangle, which the extract's roads, cut at the border, do not reach).
  kwlib::maptool::QnmMap map;
  int kind = 0;
  ASSERT_TRUE(map.Open(container.string().c_str(), nullptr, nullptr, &kind));
  kwlib::maptool::MemberLocation location;
  ASSERT_TRUE(map.FindMemberByKind(&location, 107, nullptr));
  const std::string bytes = kwtest::readFile(container);
  ASSERT_LE(std::uint64_t(location.offset) + location.size, bytes.size());
  const std::string entries = bytes.substr(location.offset, location.size);
  ASSERT_GE(entries.size(), 28u);
  const auto count = platform::bytes::loadU32le(reinterpret_cast<const std::uint8_t*>(entries.data()) + 24);
  EXPECT_EQ(entries.substr(0, 4), "PMWK");
  EXPECT_EQ(entries.size(), 28u + 32u * count);
}

}  // namespace
