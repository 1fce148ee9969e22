// The main job on another region than the sample, as the README has a map
// maker copy it: data/scripts/main_job.d with the region's title, country,
// main town and code page changed, run on the middle of Malta. Its package
// tests sound, the quality checker reports only what the region's list
// names, and what the region brings that the sample never does comes out
// right: Maltese letters, councils without the country's boundary, a POI
// with sub-kinds, over-long POI texts, a road name in more places than one
// street of the search takes. A file that does not load fails the job as a
// failed load.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kwlib/workbench/map/map_set.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "kwlib/workbench/search/search_reader.h"
#include "platform/win/codepage.h"
#include "tests/app/app_fixture.h"
#include "tests/common/program_run.h"
#include "tests/common/quality_report.h"
#include "tests/export/package_runtime/zip_member_fixture.h"

namespace {

namespace fs = std::filesystem;
using app_test::readText;
using app_test::TempFolder;

// The one-line copy-and-change of the README: the main job with Malta's
// settings, beside the extract.
std::string maltaJob(const TempFolder& folder) {
  const std::string job = folder.file("malta_job.d");
  const std::string command =
      "sed -e 's/\"Liechtenstein\"/\"Malta\"/' -e 's/\"Vaduz\"/\"Valletta\"/' -e 's/codePage = 1252/codePage = 65001/' " +
      kwtest::shellQuote((kwtest::binaryDir() / "bin" / "main_job.d").string()) + " > " + kwtest::shellQuote(job);
  return kwtest::shellExitCode(command) == 0 ? job : std::string();
}

// A list of QNM_QC (UTF-16 with a byte-order mark) as UTF-8 lines.
std::vector<std::string> utf8Lines(const std::string& bytes) {
  std::u16string text;
  for (std::size_t k = 2; k + 1 < bytes.size(); k += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) |
                                         static_cast<unsigned char>(bytes[k + 1]) << 8));
  std::vector<std::string> lines;
  std::size_t at = 0;
  const std::string whole = platform::win::utf16ToUtf8(text);
  while (at < whole.size()) {
    const std::size_t end = std::min(whole.find('\n', at), whole.size());
    lines.push_back(whole.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The towns of the town list with their street counts.
std::map<std::string, int> townStreets(const std::string& listBytes) {
  std::map<std::string, int> towns;
  for (const std::string& line : utf8Lines(listBytes)) {
    const std::size_t open = line.find('\''), close = line.find("'  ");
    const std::size_t count = line.find("has '");
    if (open == std::string::npos || close == std::string::npos || count == std::string::npos) continue;
    towns[line.substr(open + 1, close - open - 1)] = std::atoi(line.c_str() + count + 5);
  }
  return towns;
}

// The main job as a user starts it from a shell without a display, with
// settings of the test's own, on an extract written into the folder: the
// program's result and the lines of its log.
struct MainJobRun {
  kwtest::ProgramResult run;
  std::string lines;
};
MainJobRun runMainJobOn(const TempFolder& folder, const std::string& osmName, const std::string& osmText) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
  const std::string osm = folder.file(osmName);
  std::ofstream(osm) << osmText;
  const std::string log = folder.file("main_job.log");
  MainJobRun result{kwtest::runProgram("Halvern", {"-script:main_job.d", "-srcpath:" + osm, "-log:" + log}), ""};
  unsetenv("XDG_CONFIG_HOME");
  result.lines = readText(log);
  return result;
}

TEST(MainJobOnAnotherRegion, TheMiddleOfMaltaBecomesACheckedPackage) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  TempFolder folder;
  setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
  const std::string osm = folder.file("malta.osm");
  ASSERT_EQ(kwtest::shellExitCode("bzip2 -dc " +
                  kwtest::shellQuote((kwtest::testDataDir() / "osm" / "malta-2018-08-27-centre.osm.bz2").string()) +
                  " > " + kwtest::shellQuote(osm)),
            0);
  const std::string job = maltaJob(folder);
  ASSERT_FALSE(job.empty());

  const auto started = std::chrono::steady_clock::now();
  const std::string log = folder.file("main_job.log");
  const auto run = kwtest::runProgram("Halvern", {"-script:" + job, "-srcpath:" + osm, "-log:" + log});
  unsetenv("XDG_CONFIG_HOME");
  const std::string lines = readText(log);
  EXPECT_EQ(run.exitCode, 0) << run.output << lines;
  EXPECT_EQ(lines.find("*** "), std::string::npos) << lines;
  const std::string package = folder.file("malta.qnm");
  ASSERT_TRUE(fs::exists(package)) << lines;
  EXPECT_FALSE(fs::exists(package + ".bad.zip"));
  EXPECT_EQ(kwtest::shellExitCode("unzip -tq " + kwtest::shellQuote(package) + " > /dev/null"), 0);
  const auto check = kwtest::runProgram("QNM_QC", {"MapFile=" + package});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 60.0) << "the main job and the check of the middle of Malta take a few seconds";

  // Every "Error!" line is one the region's list names, and every entry of
  // the list is still met.
  const std::string report = readText(folder.file("malta.log"));
  const std::vector<std::string> reported = kwtest::reportErrorLines(report);
  EXPECT_FALSE(kwtest::reportLines(report).empty()) << "the report was read";
  const std::vector<std::string> expected = kwtest::expectedErrorPatterns("malta");
  EXPECT_EQ(kwtest::linesOffTheList(reported, expected), std::vector<std::string>{});
  EXPECT_EQ(kwtest::patternsNoLongerMet(reported, expected), std::vector<std::string>{});

  std::map<std::string, std::string> members;
  for (auto& m : zipmembers::readArchive(package)) members[m.name] = std::move(m.content);
  const std::string& catalogue = members["Catalog"];
  // The unnamed laundry's class has a cell of its own, sub-kinds and all.
  EXPECT_TRUE(std::any_of(members.begin(), members.end(), [](const auto& m) {
    return m.first.size() > 10 && m.first.compare(m.first.size() - 10, 10, "P18032.qnm") == 0;
  }));
  // The councils' places are settlements although the country's boundary
  // is missing, and the hotel's long description stays on its line, cut.
  EXPECT_NE(catalogue.find("\n#*settlement.txt"), std::string::npos);
  const std::string& lodging = members["Lodging.txt"];
  const std::size_t soreda = lodging.find("Hotel Soreda^");
  ASSERT_NE(soreda, std::string::npos);
  const std::string hotel = lodging.substr(soreda, lodging.find("\r\n", soreda) - soreda);
  EXPECT_EQ(std::count(hotel.begin(), hotel.end(), '|'), 2) << hotel;
  EXPECT_LE(hotel.size(), 240u) << hotel;
  // The towns keep their Maltese letters, once each: in code page 1252 the
  // settlements' "Ħal Għargħur" came out as "?al G?arg?ur" beside it.
  const std::map<std::string, int> towns = townStreets(readText(folder.file("malta.ltown")));
  EXPECT_GT(towns.count("Ħal Għargħur") ? towns.at("Ħal Għargħur") : 0, 100);
  EXPECT_GT(towns.count("San Ġiljan") ? towns.at("San Ġiljan") : 0, 100);
  EXPECT_TRUE(towns.count("Buġibba")) << "a settlement without streets of its own";
  for (const auto& [town, streets] : towns) EXPECT_EQ(town.find('?'), std::string::npos) << town;
}

// A cut-out of named streets only: no house numbers, no point of interest,
// no road the main job leaves out of the router, and two pairs of
// junctions 1 m apart (a turn restriction at one of them). Its package
// passes its checker without an "Error!" line, and the street search is
// checked all the same.
std::string streetsOnly() {
  constexpr int kSide = 4;
  const auto id = [](int row, int column) { return 1 + row * kSide + column; };
  const auto at = [](double lat, double lon) {
    char text[64];
    std::snprintf(text, sizeof text, "lat='%.7f' lon='%.7f'", lat, lon);
    return std::string(text);
  };
  std::string nodes, ways;
  for (int row = 0; row < kSide; ++row)
    for (int column = 0; column < kSide; ++column)
      nodes += "<node id='" + std::to_string(id(row, column)) + "' " + at(47.1 + row * 0.001, 9.5 + column * 0.0015) + "/>\n";
  // Beside the junctions of row 1 and row 2, 1 m east: where a side street meets the row.
  nodes += "<node id='100' " + at(47.101, 9.5015 + 0.000013) + "/>\n<node id='101' " + at(47.1005, 9.5016) + "/>\n";
  nodes += "<node id='200' " + at(47.102, 9.503 + 0.000013) + "/>\n<node id='201' " + at(47.1025, 9.5031) + "/>\n";
  nodes += "<node id='300' " + at(47.1015, 9.502) + "><tag k='place' v='village'/><tag k='name' v='Gitterdorf'/></node>\n";
  const auto way = [](int wayId, const std::vector<int>& refs, const std::string& name) {
    std::string text = "<way id='" + std::to_string(wayId) + "'>";
    for (const int ref : refs) text += "<nd ref='" + std::to_string(ref) + "'/>";
    return text + "<tag k='highway' v='residential'/><tag k='name' v='" + name + "'/></way>\n";
  };
  for (int row = 0; row < kSide; ++row) {
    std::vector<int> refs;
    for (int column = 0; column < kSide; ++column) {
      refs.push_back(id(row, column));
      if (row == 1 && column == 1) refs.push_back(100);
      if (row == 2 && column == 2) refs.push_back(200);
    }
    ways += way(1000 + row, refs, "Row " + std::to_string(row));
  }
  for (int column = 0; column < kSide; ++column) {
    std::vector<int> refs;
    for (int row = 0; row < kSide; ++row) refs.push_back(id(row, column));
    ways += way(2000 + column, refs, "Column " + std::to_string(column));
  }
  ways += way(3000, {101, 100}, "Side Lane") + way(3001, {200, 201}, "Other Lane");
  const std::string restriction =
      "<relation id='4000'><member type='way' ref='3000' role='from'/><member type='node' ref='100' role='via'/>"
      "<member type='way' ref='1001' role='to'/><tag k='type' v='restriction'/>"
      "<tag k='restriction' v='no_left_turn'/></relation>\n";
  return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n" + nodes + ways + restriction + "</osm>\n";
}

// The length of the cut-out's streets, node to node, on a sphere.
double streetsOnlyKilometres() {
  constexpr double kEarthKm = 6371.0088, kRad = 3.14159265358979 / 180;
  const auto km = [&](double lat1, double lon1, double lat2, double lon2) {
    const double dLat = (lat2 - lat1) * kRad, dLon = (lon2 - lon1) * kRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthKm * std::asin(std::sqrt(a));
  };
  double total = 0;
  for (int k = 0; k < 4; ++k) {
    total += km(47.1 + k * 0.001, 9.5, 47.1 + k * 0.001, 9.5045);  // a row
    total += km(47.1, 9.5 + k * 0.0015, 47.103, 9.5 + k * 0.0015);  // a column
  }
  return total + km(47.1005, 9.5016, 47.101, 9.5015 + 0.000013) + km(47.102, 9.503 + 0.000013, 47.1025, 9.5031);
}

TEST(MainJobOnAnotherRegion, ACutOutOfStreetsOnlyPassesItsChecker) {
  TempFolder folder;
  const auto [run, lines] = runMainJobOn(folder, "streets.osm", streetsOnly());
  ASSERT_EQ(run.exitCode, 0) << run.output << lines;
  EXPECT_NE(lines.find("Router: 1 junctions closer than the point spacing merged, 1 moved apart"), std::string::npos)
      << lines;
  const std::string package = folder.file("streets.qnm");
  ASSERT_TRUE(fs::exists(package)) << lines;
  const auto check = kwtest::runProgram("QNM_QC", {"MapFile=" + package});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string report = readText(folder.file("streets.log"));
  EXPECT_EQ(kwtest::reportErrorLines(report), std::vector<std::string>{});
  const std::vector<std::string> reportLines = kwtest::reportLines(report);
  const auto has = [&](const std::string& text) {
    return std::any_of(reportLines.begin(), reportLines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has("'address' file has 0 streets with 0 building numbers"));
  EXPECT_TRUE(has("Map contains no POI search."));
  EXPECT_TRUE(has("Map has no Additional infrouter."));
  EXPECT_TRUE(has("Scanned 1 regions, 10 streets")) << "the street search is checked";
  // The same routes: the router is as long as the streets, node to node,
  // within the few metres the merge and the move take.
  EXPECT_NEAR(kwtest::mainRouterKilometres(report), streetsOnlyKilometres(), 0.004);
}

// One road name in two places far apart, without a town to tell them apart
// (an overview map's roads): two chains of 1300 ways, each way a road object
// of its own (the road types alternate, so no two are joined), more objects
// than one street of the address search takes.
std::string oneNameInTwoPlaces() {
  std::string nodes, ways;
  int node = 1, way = 1;
  for (const double lat : {47.05, 47.25}) {
    char text[96];
    for (int k = 0; k <= 1300; ++k) {
      std::snprintf(text, sizeof text, "<node id='%d' lat='%.7f' lon='%.7f'/>\n", node + k, lat, 9.45 + k * 0.0001);
      nodes += text;
    }
    for (int k = 0; k < 1300; ++k, ++way)
      ways += "<way id='" + std::to_string(way) + "'><nd ref='" + std::to_string(node + k) + "'/><nd ref='" +
              std::to_string(node + k + 1) + "'/><tag k='highway' v='" + (k % 2 ? "unclassified" : "residential") +
              "'/><tag k='name' v='Lang'/></way>\n";
    node += 1301;
  }
  return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n" + nodes + ways + "</osm>\n";
}

TEST(MainJobOnAnotherRegion, ARoadNameInMorePlacesThanAStreetTakesIsAStreetForEachPlace) {
  TempFolder folder;
  const auto [run, lines] = runMainJobOn(folder, "lang.osm", oneNameInTwoPlaces());
  ASSERT_EQ(run.exitCode, 0) << run.output << lines;
  EXPECT_EQ(lines.find("*** "), std::string::npos) << lines;
  const std::size_t warning = lines.find("* warning: address search: street \"Lang\" of ");
  ASSERT_NE(warning, std::string::npos) << lines;
  EXPECT_NE(lines.find(" road objects split into 2 streets", warning), std::string::npos) << lines;
  const std::string package = folder.file("lang.qnm");
  ASSERT_TRUE(fs::exists(package)) << lines;
  EXPECT_FALSE(fs::exists(package + ".bad.zip"));
  const auto check = kwtest::runProgram("QNM_QC", {"MapFile=" + package});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(kwtest::reportErrorLines(readText(folder.file("lang.log"))), std::vector<std::string>{});

  // The package's street search finds a "Lang" in each place.
  namespace wb = kwlib::workbench;
  wb::MapSet set;
  wb::MapSet_Init(&set);
  const std::int32_t index = wb::MapSet_AddMap(&set, package.c_str());
  wb::SearchReader reader;
  wb::SearchReader_Init(&reader);
  std::vector<double> latitudes;
  if (index >= 0 && wb::MapSet_OpenSearch(&set, index, wb::kSlotRoads, &reader, 1) == 1) {
    std::u16string letters;
    wb::SearchHit hit;
    if (wb::SearchReader_SetText(&reader, u"Lang", &letters) == 1)
      while (wb::SearchReader_Next(&reader, &hit) == 1)
        if (hit.name == u"Lang") latitudes.push_back(hit.latitude);
  }
  wb::SearchReader_Destroy(&reader);
  wb::MapSet_Destroy(&set);
  std::sort(latitudes.begin(), latitudes.end());
  ASSERT_EQ(latitudes.size(), 2u);
  EXPECT_NEAR(latitudes[0], 47.05, 0.001);
  EXPECT_NEAR(latitudes[1], 47.25, 0.001);
}

TEST(MainJobOnAnotherRegion, AnExtractThatDoesNotLoadFailsTheJobAsAFailedLoad) {
  TempFolder folder;
  const auto [run, lines] = runMainJobOn(folder, "twice.osm",
                                         "<?xml version='1.0'?>\n<osm version='0.6'>\n"
                                         "<node id='1' lat='35.90' lon='14.50'/>\n<node id='1' lat='35.91' lon='14.51'/>\n"
                                         "<node id='2' lat='35.92' lon='14.52'/>\n"
                                         "<way id='10'><nd ref='1'/><nd ref='2'/><tag k='highway' v='residential'/>"
                                         "<tag k='name' v='Triq il-Kbira'/></way>\n</osm>\n");
  EXPECT_EQ(run.exitCode, 1) << "1: the file does not load; " << run.output << lines;
  EXPECT_NE(lines.find("***** OSM parser error at ["), std::string::npos) << lines;
  EXPECT_NE(lines.find("]: duplicated nodes id=1"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("step load"), std::string::npos) << lines;
  EXPECT_FALSE(fs::exists(folder.file("twice.qnm")));
}

}  // namespace
