// The README's main job as a user runs it, without a display: the sample
// OpenStreetMap extract becomes a packaged map through the sample script,
// drawn with the program's graphic library; the archive tests sound, its
// towns, streets and POIs can be searched, and the quality checker reports
// only the errors this input cannot avoid.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "kwlib/container/package_check.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "presentation/graphdict/graph_dict.h"
#include "tests/app/app_fixture.h"
#include "tests/common/program_run.h"
#include "tests/common/quality_report.h"
#include "tests/export/kit/package_cells.h"
#include "tests/export/package_runtime/zip_member_fixture.h"

namespace {

namespace fs = std::filesystem;
using app_test::catalogueValue;
using app_test::readText;
using app_test::TempFolder;

// The cells' class of texts, street names among them.
constexpr std::uint16_t kTextObjectClass = 1654;

// The places of the extract by name: its town, villages, hamlets and suburb.
const char* const kSamplePlaces[] = {"Vaduz",      "Balzers",      "Eschen",      "Gamprin",    "Gamprin-Bendern",
                                     "Malbun",     "Nendeln",      "Oberplanken", "Planken",    "Rotenboden",
                                     "Ruggell",    "Schaan",       "Schaanwald",  "Schellenberg", "Steg",
                                     "Triesen",    "Triesenberg"};
// Its municipalities, the regions of the street search.
const char* const kSampleMunicipalities[] = {"Balzers", "Eschen",       "Gamprin", "Mauren",      "Planken", "Ruggell",
                                             "Schaan",  "Schellenberg", "Triesen", "Triesenberg", "Vaduz"};
// Named amenity, shop and tourism nodes of the extract.
const char* const kSamplePois[] = {"Gasthof Adler", "Liechtensteinisches Landesmuseum Vaduz", "Coop",
                                   "Landesbibliothek", "Park-Hotel Sonnenhof", "Liechtensteinisches Landesspital",
                                   "TAKino", "McDonald's", "Kulturzentrum Gasometer", "Mittagspitze",
                                   "Schloss Vaduz", "Beck Frommelt"};

// What the finalisation, the map description and the POI categories give the
// package: named towns, a street search by town, POI lists and POI search.
void expectSearchable(const TempFolder& folder, const std::string& report, const std::string& catalogue) {
  const std::vector<std::string> towns = kwtest::reportLines(readText(folder.file("liechtenstein.ltown")));
  for (const char* place : kSamplePlaces) {
    const std::string entry = "'" + std::string(place) + " (Liechtenstein)'";
    EXPECT_TRUE(std::any_of(towns.begin(), towns.end(), [&](const std::string& line) { return line.rfind(entry, 0) == 0; }))
        << place;
  }

  EXPECT_EQ(catalogueValue(catalogue, "#overviewMap:"), "Overview.qnm");
  EXPECT_EQ(catalogueValue(catalogue, "#subversion:"), "1");
  EXPECT_EQ(catalogueValue(catalogue, "#mainTown:"), "Vaduz");
  for (const char* list : {"#*settlement.txt", "#*Food and drink.txt", "#*Shopping.txt", "#*Lodging.txt"})
    EXPECT_NE(catalogue.find(std::string("\n") + list + "\r\n"), std::string::npos) << list;

  // The street search: every municipality a region with streets, and at
  // least as many streets as the extract has residential street names.
  const std::vector<std::string> lines = kwtest::reportLines(report);
  const auto streets = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.rfind("Scanned ", 0) == 0 &&
                                                                         line.find(" streets, ") != std::string::npos; });
  ASSERT_NE(streets, lines.end()) << "the street section ran";
  std::size_t residential = 0;
  std::ifstream names(kwtest::testDataDir() / "qc" / "liechtenstein-residential-streets.txt");
  for (std::string name; std::getline(names, name);) residential += !name.empty();
  EXPECT_GE(std::atoi(streets->c_str() + streets->find(" regions, ") + 10), static_cast<int>(residential)) << *streets;
  for (const char* municipality : kSampleMunicipalities) {
    const std::string region = std::string(municipality) + " (Liechtenstein) ";
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& text) { return text.rfind(region, 0) == 0; });
    ASSERT_NE(line, lines.end()) << municipality;
    EXPECT_EQ(line->find(" has 0 streets"), std::string::npos) << *line;
  }

  const std::string pois = readText(folder.file("liechtenstein.lpoi"));
  std::string poiText;
  for (const std::string& line : kwtest::reportLines(pois)) poiText += line + "\n";
  for (const char* name : kSamplePois)
    EXPECT_NE(poiText.find(". " + std::string(name) + " "), std::string::npos) << name;
}

// Without "-srcpath:" the job would ask for the file, but an unattended run
// has nobody to ask: it says what is missing and ends with its own code.
TEST(MainJob, WithoutASourceFileTheUnattendedJobEndsWithCodeFive) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  TempFolder folder;
  setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
  const std::string log = folder.file("main_job.log");
  const auto run = kwtest::runProgram("Halvern", {"-script:main_job.d", "-log:" + log});
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(run.exitCode, 5) << run.output;
  EXPECT_NE(readText(log).find("no OpenStreetMap file chosen"), std::string::npos) << readText(log);
}

// An unattended run's environment (no display, the settings in the folder)
// and the sample extract unpacked into the folder; its path.
std::string unattendedSampleRun(const TempFolder& folder) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
  const std::string osm = folder.file("liechtenstein.osm");
  return app_test::UnpackSampleExtract(osm) ? osm : std::string();
}

TEST(MainJob, TheSampleExtractBecomesACheckedPackage) {
  TempFolder folder;
  const std::string osm = unattendedSampleRun(folder);
  ASSERT_FALSE(osm.empty());

  const std::string log = folder.file("main_job.log");
  const auto run = kwtest::runProgram("Halvern", {"-script:main_job.d", "-srcpath:" + osm, "-log:" + log});
  unsetenv("XDG_CONFIG_HOME");
  const std::string lines = readText(log);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(lines.find("\n*** "), std::string::npos) << lines;
  EXPECT_NE(lines.rfind("*** ", 0), 0u) << lines;

  const std::string package = folder.file("liechtenstein.qnm");
  ASSERT_TRUE(fs::exists(package));
  EXPECT_EQ(kwtest::shellExitCode("unzip -tq " + kwtest::shellQuote(package) + " > /dev/null"), 0);
  const auto check = kwtest::runProgram("QNM_QC", {"MapFile=" + package});
  EXPECT_EQ(check.exitCode, 0) << check.output;

  // The package holds what it held when the member list was made, member for
  // member (stored times left out, packed streams compared decoded): a
  // change meant to keep the export's output must keep this list. After a
  // change that alters the output on purpose, make the list anew with
  //   tools/compare_packages --digests build/demo/liechtenstein.qnm > tests/data/export/liechtenstein-members.txt
  const fs::path tools = kwtest::testDataDir().parent_path().parent_path() / "tools";
  const auto compared =
      kwtest::runProgramAt("python3", {(tools / "compare_packages").string(),
                                       (kwtest::testDataDir() / "export" / "liechtenstein-members.txt").string(), package});
  EXPECT_EQ(compared.exitCode, 0) << compared.output;

  // The report holds no error beyond the committed list, none about the
  // resource package, and every entry of the list is still met.
  const std::string report = readText(folder.file("liechtenstein.log"));
  const std::vector<std::string> reported = kwtest::reportErrorLines(report);
  EXPECT_FALSE(kwtest::reportLines(report).empty()) << "the report was read";
  const std::vector<std::string> expected = kwtest::sampleExpectedErrorPatterns();
  EXPECT_EQ(kwtest::linesOffTheList(reported, expected), std::vector<std::string>{});
  EXPECT_EQ(kwtest::patternsNoLongerMet(reported, expected), std::vector<std::string>{});
  for (const std::string& line : reported) EXPECT_EQ(line.find("Resources.rsr"), std::string::npos) << line;

  // The cells carry the graphic library's styles, and their scales come from its level table.
  std::map<std::string, std::string> members;
  for (auto& m : zipmembers::readArchive(package)) members[m.name] = std::move(m.content);
  ASSERT_TRUE(members.count("Catalog"));
  expectSearchable(folder, report, members["Catalog"]);
  GraphDict_t* library = GraphDict_Open((kwtest::binaryDir() / "bin" / "GraphLibCity.shm").c_str(),
                                        GRAPHDICT_POINT_SCALE, nullptr);
  ASSERT_NE(library, nullptr);
  std::set<std::int32_t> levelScales;
  for (int level = 1; level <= 30; ++level) levelScales.insert(GraphDict_GetLevelScale(library, level));
  GraphDict_Close(library);
  std::set<std::int32_t> usedScales;
  int styled = 0, coloured = 0, bare = 0, streetNames = 0;
  for (const auto& [file, rest] : export_kit::CatalogueCellLines(members["Catalog"])) {
    if (file[0] == '@' || file.size() < 4 || file.compare(file.size() - 4, 4, ".qnm") != 0) continue;
    std::istringstream fields(rest);
    double north = 0, west = 0, south = 0, east = 0;
    std::int32_t largest = 0, smallest = 0;
    ASSERT_TRUE(fields >> north >> west >> south >> east >> largest >> smallest) << file << " " << rest;
    for (const std::int32_t scale : {largest, smallest}) {
      if (scale == 0) continue;
      usedScales.insert(scale);
      EXPECT_TRUE(levelScales.count(scale)) << file << ": " << scale << " is no level scale of the library";
    }
    kwlib::workbench::CDataCell cell;
    const std::string& bytes = members[file];
    ASSERT_EQ(cell.OpenBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), 1) << file;
    std::vector<kwlib::cell::AttributeItem> items;
    for (std::int32_t r = 1; r <= cell.GetParameters().objectCount; ++r) {
      std::uint16_t classCode = 0;
      std::uint32_t count = 0;
      if (!cell.IsObject(static_cast<std::uint32_t>(r)) ||
          cell.GetAttributes(static_cast<std::uint32_t>(r), &classCode, &count, &items) != 1)
        continue;
      // A style string the library gave, or a colour value it resolved from
      // a colour name; a street name is a text drawn along its road.
      bool hasStyle = false, hasColour = false, hasLabel = false;
      for (std::uint32_t n = 0; n < count; ++n) {
        hasStyle = hasStyle || (items[n].code == 1655 && items[n].text && items[n].text[0] == u'#');
        hasColour = hasColour || items[n].code == 16560;
        hasLabel = hasLabel || items[n].code == 1668;
      }
      if (!hasStyle && !hasColour && classCode == kTextObjectClass && hasLabel) {
        ++streetNames;
        continue;
      }
      ++(hasStyle ? styled : hasColour ? coloured : bare);
      if (!hasStyle && !hasColour && bare == 1) ADD_FAILURE() << file << ": object " << r << " of class " << classCode;
    }
  }
  EXPECT_GT(usedScales.size(), 2u);
  EXPECT_GT(styled, 2000);
  EXPECT_GT(coloured, 0);
  EXPECT_GT(streetNames, 500);
  EXPECT_EQ(bare, 0) << styled << " styled, " << coloured << " coloured";
}

// Two main jobs on one source at once, as a user who starts the job twice:
// one export waits for the other's working folder, both finish, and the
// package under the final name is a sound archive whenever it is there.
TEST(MainJob, TwoJobsOnOneSourceAtOnceBothFinish) {
  TempFolder folder;
  const std::string osm = unattendedSampleRun(folder);
  ASSERT_FALSE(osm.empty());
  const std::string package = folder.file("liechtenstein.qnm");

  std::atomic<bool> running{true};
  std::vector<std::string> damaged;
  int looks = 0;
  std::thread watcher([&] {
    while (running) {
      if (fs::exists(package)) {
        ++looks;
        const std::string fault = kwlib::findDamagedMember(package.c_str());
        if (!fault.empty()) damaged.push_back(fault);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto job = [&](const char* log) {
    return kwtest::runProgram("Halvern", {"-script:main_job.d", "-srcpath:" + osm, "-log:" + folder.file(log)});
  };
  auto first = std::async(std::launch::async, job, "first.log");
  auto second = std::async(std::launch::async, job, "second.log");
  const kwtest::ProgramResult one = first.get(), two = second.get();
  running = false;
  watcher.join();
  unsetenv("XDG_CONFIG_HOME");

  EXPECT_EQ(one.exitCode, 0) << readText(folder.file("first.log"));
  EXPECT_EQ(two.exitCode, 0) << readText(folder.file("second.log"));
  EXPECT_EQ(kwtest::shellExitCode("unzip -tq " + kwtest::shellQuote(package) + " > /dev/null"), 0);
  EXPECT_TRUE(damaged.empty()) << damaged.front() << " (of " << looks << " looks)";
  EXPECT_FALSE(fs::exists(package + ".wrk"));
  for (const char* log : {"first.log", "second.log"}) {
    const std::string lines = readText(folder.file(log));
    EXPECT_EQ(lines.find("*** "), std::string::npos) << lines;
  }
}

}  // namespace
