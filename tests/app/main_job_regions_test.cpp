// The main job on another region than the sample, as the README has a map
// maker copy it: data/scripts/main_job.d with the region's title, country,
// main town and code page changed, run on the middle of Malta. Its package
// tests sound, the quality checker reports only what the region's list
// names, and what the region brings that the sample never does comes out
// right: Maltese letters, councils without the country's boundary, a POI
// with sub-kinds, over-long POI texts. A file that does not load fails the
// job as a failed load.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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
  ASSERT_FALSE(expected.empty());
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

TEST(MainJobOnAnotherRegion, AnExtractThatDoesNotLoadFailsTheJobAsAFailedLoad) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  TempFolder folder;
  setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
  const std::string osm = folder.file("twice.osm");
  std::ofstream(osm) << "<?xml version='1.0'?>\n<osm version='0.6'>\n"
                        "<node id='1' lat='35.90' lon='14.50'/>\n<node id='1' lat='35.91' lon='14.51'/>\n"
                        "<node id='2' lat='35.92' lon='14.52'/>\n"
                        "<way id='10'><nd ref='1'/><nd ref='2'/><tag k='highway' v='residential'/>"
                        "<tag k='name' v='Triq il-Kbira'/></way>\n</osm>\n";
  const std::string log = folder.file("main_job.log");
  const auto run = kwtest::runProgram("Halvern", {"-script:main_job.d", "-srcpath:" + osm, "-log:" + log});
  unsetenv("XDG_CONFIG_HOME");
  const std::string lines = readText(log);
  EXPECT_EQ(run.exitCode, 1) << "1: the file does not load; " << run.output << lines;
  EXPECT_NE(lines.find("***** OSM parser error at ["), std::string::npos) << lines;
  EXPECT_NE(lines.find("]: duplicated nodes id=1"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("step load"), std::string::npos) << lines;
  EXPECT_FALSE(fs::exists(folder.file("twice.qnm")));
}

}  // namespace
