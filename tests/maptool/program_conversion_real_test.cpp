// The sample extract exported by the main job as a user runs it, then
// converted by KWMapTool: the containers pass the checksum test, the
// workbench reads every coded cell and the converted POI search holds the
// package's POIs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "kwlib/map/map_records.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "kwlib/maptool/streams.h"
#include "kwlib/workbench/search/search_reader.h"
#include "kwlib/workbench/streams.h"
#include "maptool/search/search_data.h"
#include "platform/bytes/byte_io.h"
#include "tests/common/program_run.h"
#include "tests/common/quality_report.h"
#include "tests/common/test_paths.h"
#include "tests/kwlib/test_support.h"
#include "tests/maptool/container_member.h"
#include "tests/maptool/poi/packed_pois.h"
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
  // A copy of the package in a folder of its own, beside an empty "out".
  static fs::path packageCopy(const std::string& place) {
    const fs::path copy = folder->path() / place / "liechtenstein.qnm";
    fs::create_directories(copy.parent_path() / "out");
    fs::copy_file(package, copy);
    return copy;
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

// Latitude, longitude and name of every POI of the package's own search (the
// attribute form, records descrambled by the workbench's reader).
using PoiPlace = std::tuple<std::int32_t, std::int32_t, std::u16string>;

std::vector<PoiPlace> exportedPois(const std::string& member) {
  std::vector<PoiPlace> pois;
  cArray array;
  cArray_Init(&array, 1, 4);
  cArray_Assign(&array, static_cast<std::uint32_t>(member.size()), member.data());
  kwlib::workbench::SearchReader reader;
  kwlib::workbench::SearchReader_Init(&reader);
  EXPECT_EQ(kwlib::workbench::SearchReader_LoadStreets(&reader, new kwlib::workbench::KwStreamMemory(&array), 0, 0, 1), 1);
  const std::vector<std::uint8_t>& records = reader.records;
  for (std::size_t at = 0, length = 0; at + 12 <= records.size(); at += length) {
    length = platform::bytes::loadU16le(records.data() + at + 8);
    const std::uint16_t units = platform::bytes::loadU16le(records.data() + at + 10);
    if (length == 0 || units == 0 || at + 12 + 2 * units > records.size()) break;
    std::u16string name;
    for (std::uint16_t i = 0; i + 1 < units; ++i)
      name.push_back(static_cast<char16_t>(platform::bytes::loadU16le(records.data() + at + 12 + 2 * i)));
    pois.emplace_back(static_cast<std::int32_t>(platform::bytes::loadU32le(records.data() + at)),
                      static_cast<std::int32_t>(platform::bytes::loadU32le(records.data() + at + 4)), name);
  }
  kwlib::workbench::SearchReader_Destroy(&reader);
  cArray_Free(&array);
  std::sort(pois.begin(), pois.end());
  return pois;
}

// The same of a converted search, loaded by the map tool's search data.
std::vector<PoiPlace> convertedPois(const std::string& member) {
  std::vector<PoiPlace> pois;
  cArray array;
  cArray_Init(&array, 1, 4);
  cArray_Assign(&array, static_cast<std::uint32_t>(member.size()), member.data());
  SearchData data;
  SearchData_Init(&data);
  EXPECT_TRUE(SearchData_Load(0, &data, new kwlib::maptool::KwStreamMemory(&array), kSearchKindObject, 0, true));
  for (const auto& [name, latitude, longitude, category] : poitest::packedPois(&data))
    pois.emplace_back(latitude, longitude, name);
  SearchData_Destroy(&data);
  cArray_Free(&array);
  std::sort(pois.begin(), pois.end());
  return pois;
}

constexpr std::uint32_t kPoiKind = 66, kTrafficSignKind = 70, kEntriesKind = 107;

// The navigation container of the same package, its POI and traffic-sign
// searches converted.
TEST_F(MapToolConversionRealData, TheSamplePackageBecomesAKwnetWithItsSearchesAndEntryAndExitPoints) {
  ASSERT_TRUE(fs::exists(package));
  const fs::path copy = packageCopy("nav");
  const fs::path out = copy.parent_path() / "out";

  const auto converted = mapTool({"Type=CrtKWNet", "InFile=" + copy.string(), "OutFolder=" + out.string()});
  EXPECT_EQ(converted.exitCode, 0) << converted.output;
  EXPECT_EQ(converted.output, "'" + copy.string() + "' is converting in kwnet format. BN=70.\n");
  const fs::path container = out / "liechtenstein.kwnet";
  const auto check = kwtest::runProgram("KWMapTool", {"Type=KwMapTest", "InFile=" + container.string()});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_NE(check.output.find("has correct crc."), std::string::npos) << check.output;

  // The streets are linked to the towns around them: the street search's log
  // lists only the few main roads that lie in no municipality.
  const std::vector<std::string> log = kwtest::reportLines(kwtest::readFile(out / "liechtenstein.slog"));
  const auto unlinked = std::find(log.begin(), log.end(), "Streets not linked to towns towns");
  if (unlinked != log.end()) {
    const auto listed = std::count_if(unlinked + 1, log.end(), [](const std::string& line) { return !line.empty(); });
    EXPECT_LE(listed, 5) << "streets with a town are listed";
  }

  // The POI search holds every POI of the package's with its name; the
  // traffic signs, which have no names, are converted as well.
  const std::vector<PoiPlace> exported = exportedPois(maptooltest::unzipMember(copy.string(), "liechtenstein.poi"));
  EXPECT_GT(exported.size(), 10u);
  const std::string poi = maptooltest::memberOf(container, kPoiKind);
  ASSERT_GE(poi.size(), kSearchHeaderBytes);
  EXPECT_EQ(platform::bytes::loadU16le(reinterpret_cast<const std::uint8_t*>(poi.data()) + 4), 13);
  EXPECT_EQ(convertedPois(poi), exported);
  ASSERT_FALSE(maptooltest::unzipMember(copy.string(), "liechtenstein.tsn").empty());
  const std::string signs = maptooltest::memberOf(container, kTrafficSignKind);
  ASSERT_GE(signs.size(), kSearchHeaderBytes);
  EXPECT_EQ(platform::bytes::loadU16le(reinterpret_cast<const std::uint8_t*>(signs.data()) + 4), 13);

  // The entry/exit member is written (the sample's coverage is its bounding
  // rectangle, which the extract's roads, cut at the border, do not reach).
  const std::string entries = maptooltest::memberOf(container, kEntriesKind);
  ASSERT_GE(entries.size(), 28u);
  const auto count = platform::bytes::loadU32le(reinterpret_cast<const std::uint8_t*>(entries.data()) + 24);
  EXPECT_EQ(entries.substr(0, 4), "PMWK");
  EXPECT_EQ(entries.size(), 28u + 32u * count);
}

// The package is not prepared for online use: only its routing cell carries
// a cell grid, the one every export makes for the router. The web conversion
// says so before it builds anything: no container and no street search log.
TEST_F(MapToolConversionRealData, TheSamplePackageIsNotConvertedForTheWeb) {
  ASSERT_TRUE(fs::exists(package));
  const fs::path copy = packageCopy("web");
  const fs::path out = copy.parent_path() / "out";
  fs::create_directories(out);

  const auto converted = mapTool({"Type=CrtKWWeb", "InFile=" + copy.string(), "OutFolder=" + out.string()});
  EXPECT_EQ(converted.exitCode, 1);
  EXPECT_EQ(converted.output, "'" + copy.string() + "' is converting in kwweb format. BN=70.\n\tError!. Map '" +
                                  copy.string() + "' is not prepared to use in online mode.\n");
  EXPECT_TRUE(fs::is_empty(out)) << "no container, no search log";
}

}  // namespace
