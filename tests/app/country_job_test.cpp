// The country job (data/scripts/country_job) as a map maker runs it: the
// sample cut into three regions becomes an atlas of three checked maps and
// an overview map that names them, with one town search over all of them;
// a region whose job fails is named and the others are kept; the cut by
// administrative boundaries and the cut of a region too large for one map;
// one map's job as the cut writes it and as typed by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kwlib/workbench/map/map_set.h"
#include "kwlib/workbench/search/search_reader.h"
#include "tests/app/app_fixture.h"
#include "tests/common/program_run.h"
#include "tests/common/quality_report.h"
#include "tests/export/package_runtime/zip_member_fixture.h"

namespace {

namespace fs = std::filesystem;
using app_test::catalogueValue;
using app_test::readText;
using app_test::TempFolder;

// The catalogue slot of the atlas town search ("#searchGlobalTowns:").
constexpr std::uint32_t kGlobalTownsSlot = 52;

std::string catalogueOf(const fs::path& package) {
  for (auto& member : zipmembers::readArchive(package.string()))
    if (member.name == "Catalog") return member.content;
  return {};
}

// Runs the country job of the program folder with an unattended workbench.
kwtest::ProgramResult runCountryJob(const TempFolder& folder, const std::vector<std::string>& arguments) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
  const kwtest::ProgramResult run = kwtest::runProgram("country_job", arguments);
  unsetenv("XDG_CONFIG_HOME");
  return run;
}

// The main job with a line that stops the regions whose title holds the
// text with the code 7, as a job that fails on one region's data would.
std::string jobFailingOn(const TempFolder& folder, const std::string& title) {
  const std::string job = folder.file("failing_job.d");
  std::ifstream in(kwtest::binaryDir() / "bin" / "main_job.d");
  std::ofstream out(job);
  for (std::string line; std::getline(in, line);) {
    if (line.find("// \"-srcpath:\" names the file") != std::string::npos)
      out << "  if (StrFind(title, \"" << title << "\") != 0) {\n    puts(\"*** this region stops\");\n"
          << "    return 7;\n  }\n";
    out << line << "\n";
  }
  return job;
}

// The maps (the search's regions) in which the atlas town search of the
// overview map finds a town of that name.
std::vector<std::string> regionsOfTown(const fs::path& overview, const std::u16string& town) {
  namespace wb = kwlib::workbench;
  wb::MapSet set;
  wb::MapSet_Init(&set);
  std::vector<std::string> regions;
  const std::int32_t index = wb::MapSet_AddMap(&set, overview.string().c_str());
  wb::SearchReader reader;
  wb::SearchReader_Init(&reader);
  if (index >= 0 && wb::MapSet_OpenSearch(&set, index, kGlobalTownsSlot, &reader, 1) == 1) {
    wb::SearchReader_EnableTowns(&reader, true);  // every map of the atlas
    std::u16string letters;
    wb::SearchHit hit;
    if (wb::SearchReader_SetText(&reader, town.c_str(), &letters) == 1) {
      while (wb::SearchReader_Next(&reader, &hit) == 1) {
        // A town's entry is its name and its country's: "Vaduz (Liechtenstein)".
        if (hit.name != town && hit.name.rfind(town + u" (", 0) != 0) continue;
        const char16_t* region = wb::SearchReader_TownName(&reader, hit.town);
        regions.emplace_back(region ? std::string(region, region + std::char_traits<char16_t>::length(region)) : "");
      }
    }
  }
  wb::SearchReader_Destroy(&reader);
  wb::MapSet_Destroy(&set);
  return regions;
}

// QNM_QC on a map of the atlas: exit code 0 and no "Error!" line, the
// overview map's included.
void expectChecked(const fs::path& map) {
  const auto check = kwtest::runProgram("QNM_QC", {"MapFile=" + map.string()});
  EXPECT_EQ(check.exitCode, 0) << map << check.output;
  const std::string report = readText(fs::path(map).replace_extension(".log").string());
  ASSERT_FALSE(kwtest::reportLines(report).empty()) << map;
  EXPECT_EQ(kwtest::reportErrorLines(report), std::vector<std::string>{}) << map;
}

TEST(CountryJob, TheSampleInThreeRegionsBecomesAnAtlasOfCheckedMaps) {
  TempFolder folder;
  const std::string osm = folder.file("liechtenstein.osm");
  ASSERT_TRUE(app_test::UnpackSampleExtract(osm));
  const fs::path atlas = folder.path() / "atlas";
  const auto run = runCountryJob(folder, {"--grid", "1x3", "--jobs", "4", osm, atlas.string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;

  // Three maps from north to south and the overview map; the extracts of
  // the regions go once their maps are made.
  const std::vector<std::string> regions = {"Liechtenstein_A1", "Liechtenstein_A2", "Liechtenstein_A3"};
  const fs::path overview = atlas / "Overview.qnm";
  ASSERT_TRUE(fs::exists(overview)) << run.output;
  const std::string overviewCatalogue = catalogueOf(overview);
  EXPECT_EQ(catalogueValue(overviewCatalogue, "#overviewMap:"), "<absent>");
  EXPECT_EQ(catalogueValue(overviewCatalogue, "#searchGlobalTowns:"), "Overview.sdt");
  for (const std::string& region : regions) {
    const fs::path map = atlas / (region + ".qnm");
    ASSERT_TRUE(fs::exists(map)) << region << "\n" << run.output;
    EXPECT_FALSE(fs::exists(atlas / "work" / (region + ".osm"))) << region;
    EXPECT_NE(overviewCatalogue.find("\n#$" + region + ".qnm\r\n"), std::string::npos) << region;
    const std::string catalogue = catalogueOf(map);
    EXPECT_EQ(catalogueValue(catalogue, "#overviewMap:"), "Overview.qnm") << region;
    EXPECT_EQ(catalogueValue(catalogue, "#title:"), "Liechtenstein A" + region.substr(region.size() - 1));
    // The region's main town, its largest place, is found in the atlas's
    // town search within that map.
    const std::string mainTown = catalogueValue(catalogue, "#mainTown:");
    ASSERT_FALSE(mainTown.empty()) << region;
    const std::vector<std::string> found = regionsOfTown(overview, std::u16string(mainTown.begin(), mainTown.end()));
    EXPECT_NE(std::find(found.begin(), found.end(), region + ".qnm"), found.end())
        << mainTown << " in " << region << ": found in " << found.size() << " regions";
    expectChecked(map);
  }
  expectChecked(overview);
  EXPECT_NE(run.output.find("town search: 4 maps in Overview.qnm"), std::string::npos) << run.output;
}

// Three villages 5 km apart in a row across their country, each with a main
// road, a street and a house: a grid of three columns makes one region of
// each, the middle one away from the country's boundary.
void writeThreeVillages(const std::string& path) {
  std::ofstream osm(path);
  osm << "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n"
         " <bounds minlat='47.05' minlon='9.45' maxlat='47.15' maxlon='9.66'/>\n";
  const double corners[][2] = {{47.06, 9.46}, {47.06, 9.65}, {47.14, 9.65}, {47.14, 9.46}};
  for (int k = 0; k < 4; ++k)
    osm << " <node id='" << 901 + k << "' lat='" << corners[k][0] << "' lon='" << corners[k][1] << "'/>\n";
  const char* const names[] = {"Westdorf", "Mittedorf", "Ostdorf"};
  for (int v = 0; v < 3; ++v) {
    const double lon = 9.485 + 0.07 * v;
    const int id = 100 * (v + 1);
    osm << " <node id='" << id << "' lat='47.1000' lon='" << lon << "'><tag k='place' v='village'/>"
        << "<tag k='name' v='" << names[v] << "'/></node>\n";
    for (int k = 1; k <= 4; ++k)
      osm << " <node id='" << id + k << "' lat='" << 47.098 + 0.001 * k << "' lon='" << lon - 0.002 + 0.001 * (k % 2)
          << "'/>\n";
    osm << " <node id='" << id + 5 << "' lat='47.0995' lon='" << lon + 0.0003 << "'><tag k='addr:housenumber' v='1'/>"
        << "<tag k='addr:street' v='Dorfstrasse'/></node>\n";
  }
  for (int v = 0; v < 3; ++v) {
    const int id = 100 * (v + 1);
    osm << " <way id='" << id << "'><nd ref='" << id + 1 << "'/><nd ref='" << id + 2 << "'/><nd ref='" << id + 3
        << "'/><tag k='highway' v='primary'/><tag k='name' v='Landstrasse'/></way>\n"
        << " <way id='" << id + 1 << "'><nd ref='" << id + 3 << "'/><nd ref='" << id + 4
        << "'/><tag k='highway' v='residential'/><tag k='name' v='Dorfstrasse'/></way>\n";
  }
  osm << " <way id='901'><nd ref='901'/><nd ref='902'/><nd ref='903'/><nd ref='904'/><nd ref='901'/></way>\n"
         " <relation id='1'><member type='way' ref='901' role='outer'/><tag k='type' v='boundary'/>"
         "<tag k='boundary' v='administrative'/><tag k='admin_level' v='2'/><tag k='name' v='Liechtenstein'/>"
         "</relation>\n</osm>\n";
}

TEST(CountryJob, ARegionWhoseJobFailsIsNamedAndTheOthersAreKept) {
  TempFolder folder;
  const std::string osm = folder.file("villages.osm");
  writeThreeVillages(osm);
  const fs::path atlas = folder.path() / "atlas";
  const auto run = runCountryJob(folder, {"--grid", "3x1", "--job", jobFailingOn(folder, "C1"), osm, atlas.string()});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // The failure names the region, the job's code, its last error and its log.
  EXPECT_NE(run.output.find("Liechtenstein_C1: FAILED, the main job ended with 7"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("region Liechtenstein C1 (Liechtenstein_C1) has no map: *** this region stops (log: " +
                            (atlas / "work" / "Liechtenstein_C1.job.log").string() + ")"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::exists(atlas / "work" / "Liechtenstein_C1.osm")) << "kept to run again";
  EXPECT_FALSE(fs::exists(atlas / "Liechtenstein_C1.qnm"));
  // The other regions and the overview map are made, searched and checked;
  // the middle region's village is its country's although the cut gave it
  // no part of the country's boundary.
  ASSERT_TRUE(fs::exists(atlas / "Overview.qnm")) << run.output;
  for (const char* map : {"Liechtenstein_A1", "Liechtenstein_B1"}) {
    ASSERT_TRUE(fs::exists(atlas / (std::string(map) + ".qnm"))) << map << "\n" << run.output;
    EXPECT_NE(run.output.find(std::string(map) + ".qnm: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("QNM_QC: 0 \"Error!\" lines (" + std::string(map) + ".log)"), std::string::npos)
        << run.output;
  }
  EXPECT_EQ(regionsOfTown(atlas / "Overview.qnm", u"Westdorf"), std::vector<std::string>{"Liechtenstein_A1.qnm"});
  EXPECT_EQ(regionsOfTown(atlas / "Overview.qnm", u"Mittedorf"), std::vector<std::string>{"Liechtenstein_B1.qnm"});
  EXPECT_TRUE(regionsOfTown(atlas / "Overview.qnm", u"Ostdorf").empty());
  EXPECT_EQ(run.output.find("QNM_QC FAILED"), std::string::npos) << run.output;
}

// The lines of the cut's list of regions: file, title and main town.
std::vector<std::string> cutRegions(const fs::path& atlas) {
  std::vector<std::string> lines;
  std::ifstream list(atlas / "work" / "regions.txt");
  for (std::string line; std::getline(list, line);) lines.push_back(line);
  return lines;
}

TEST(CountryJob, TheCutByBoundariesAndTheCutOfARegionTooLargeForAMap) {
  TempFolder folder;
  const std::string osm = folder.file("liechtenstein.osm");
  ASSERT_TRUE(app_test::UnpackSampleExtract(osm));
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> regions;  // file, title and main town
  } cases[] = {
      // The two electoral districts are the boundaries of level 6 that close.
      {{"--level", "6"},
       {"Wahlkreis_Unterland\tWahlkreis Unterland\tNendeln", "Wahlkreis_Oberland\tWahlkreis Oberland\tVaduz"}},
      // About 5500 router edges estimated in the country, 3000 allowed: its
      // four quarters, north-west, north-east, south-west and south-east.
      {{"--max-edges", "3000"},
       {"Liechtenstein_1\tLiechtenstein 1\tEschen", "Liechtenstein_2\tLiechtenstein 2\tPlanken",
        "Liechtenstein_3\tLiechtenstein 3\tVaduz", "Liechtenstein_4\tLiechtenstein 4\tTriesenberg"}},
      // One job: one pass of osmium writes all three regions and one read
      // of their extracts gives each its own largest place.
      {{"--grid", "1x3", "--jobs", "1"},
       {"Liechtenstein_A1\tLiechtenstein A1\tNendeln", "Liechtenstein_A2\tLiechtenstein A2\tVaduz",
        "Liechtenstein_A3\tLiechtenstein A3\tTriesen"}},
      // Twelve jobs: three passes of osmium writing two regions each,
      // each settled when its pass ends; the atlas keeps the grid's order,
      // rows first.
      {{"--grid", "2x3", "--jobs", "12"},
       {"Liechtenstein_A1\tLiechtenstein A1\tNendeln", "Liechtenstein_B1\tLiechtenstein B1\tSchaanwald",
        "Liechtenstein_A2\tLiechtenstein A2\tVaduz", "Liechtenstein_B2\tLiechtenstein B2\t",
        "Liechtenstein_A3\tLiechtenstein A3\tTriesen", "Liechtenstein_B3\tLiechtenstein B3\t"}},
  };
  for (const Case& c : cases) {
    const fs::path atlas = folder.path() / ("atlas" + std::to_string(&c - cases));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--cut-only", osm, atlas.string()});
    const auto run = runCountryJob(folder, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> regions = cutRegions(atlas);
    EXPECT_EQ(regions, c.regions) << run.output;
    // One command a map, the overview map's last; each region's extract and
    // its copy of the main job lie in the work folder.
    std::ifstream commands(atlas / "work" / "jobs.txt");
    std::vector<std::string> jobs;
    for (std::string line; std::getline(commands, line);) jobs.push_back(line);
    ASSERT_EQ(jobs.size(), regions.size() + 1);
    EXPECT_NE(jobs.back().find("--region Overview "), std::string::npos) << jobs.back();
    for (const std::string& region : regions) {
      const std::string file = region.substr(0, region.find('\t'));
      // The extract holds the region's elements without their versions,
      // times and authors, which no map reads.
      const std::string extract = readText((atlas / "work" / (file + ".osm")).string());
      EXPECT_NE(extract.find("<node id=\""), std::string::npos) << file;
      for (const char* attribute : {" timestamp=\"", " user=\"", " changeset=\""})
        EXPECT_EQ(extract.find(attribute), std::string::npos) << file << ": " << attribute;
      const std::string job = readText((atlas / "work" / (file + ".d")).string());
      const std::string title = region.substr(file.size() + 1, region.rfind('\t') - file.size() - 1);
      EXPECT_NE(job.find("  title = \"" + title + "\";\n"), std::string::npos) << file;
      EXPECT_NE(job.find("  overviewMap = \"Overview.qnm\";\n"), std::string::npos) << file;
    }
    EXPECT_NE(readText((atlas / "work" / "Overview.d").string()).find("  isOverviewMap = 1;\n"), std::string::npos);
  }
}

// A large XML source is turned into the binary form the cut reads in slices,
// each by an osmium of its own, joined afterwards: the regions' extracts are
// those of the copy made in one piece, byte for byte, and no slice stays.
TEST(CountryJob, AnXmlSourceCopiedInSlicesIsCutAsTheWholeCopy) {
  TempFolder folder;
  const std::string osm = folder.file("liechtenstein.osm");
  ASSERT_TRUE(app_test::UnpackSampleExtract(osm));
  const std::vector<std::string> runs[] = {
      {"--jobs", "1"},
      {"--jobs", "4"},
  };
  std::vector<std::vector<std::string>> cuts;
  for (const auto& options : runs) {
    const fs::path atlas = folder.path() / ("atlas" + std::to_string(&options - runs));
    std::vector<std::string> arguments = {"--grid", "2x2"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"--cut-only", osm, atlas.string()});
    const auto run = runCountryJob(folder, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> cut = cutRegions(atlas);
    ASSERT_EQ(cut.size(), 4u) << run.output;
    for (const std::string& region : cutRegions(atlas))
      cut.push_back(readText((atlas / "work" / (region.substr(0, region.find('\t')) + ".osm")).string()));
    for (const auto& entry : fs::directory_iterator(atlas / "work"))
      EXPECT_EQ(entry.path().filename().string().find("slice"), std::string::npos) << entry.path();
    cuts.push_back(std::move(cut));
  }
  EXPECT_TRUE(cuts[0] == cuts[1]) << "the extracts of the sliced copy differ from those of the whole one";
}

// A cut stopped while the binary copy is written in slices stops the
// slices' osmiums with it and leaves none of their files behind.
TEST(CountryJob, ACutStoppedWhileTheCopyIsWrittenLeavesNoSlice) {
  TempFolder folder;
  const std::string osm = folder.file("liechtenstein.osm");
  ASSERT_TRUE(app_test::UnpackSampleExtract(osm));
  const fs::path atlas = folder.path() / "atlas";
  // Stopped as soon as a slice's file shows (within 20 s).
  const std::string script =
      "\"$1\" --grid 2x2 --jobs 4 --cut-only \"$2\" \"$3\" & job=$!; k=0\n"
      "until ls \"$3/work\" 2>/dev/null | grep -q slice || [ $k -ge 2000 ]; do sleep 0.01; k=$((k + 1)); done\n"
      "kill $job; wait $job; echo \"exit $?\"\n";
  const auto run = kwtest::runProgramAt(
      "/bin/sh", {"-c", script, "sh", (kwtest::binaryDir() / "bin" / "country_job").string(), osm, atlas.string()});
  EXPECT_NE(run.output.find("exit 2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("country_job: stopped"), std::string::npos) << run.output;
  for (const auto& entry : fs::directory_iterator(atlas / "work"))
    EXPECT_EQ(entry.path().filename().string().find("slice"), std::string::npos) << entry.path();
  // No process of the cut runs on: each names the atlas on its command line.
  for (const auto& process : fs::directory_iterator("/proc")) {
    std::string commandLine;
    // A process that ends while its line is read reads as a failed read
    // (no such process): it runs on no more.
    try {
      commandLine = readText((process.path() / "cmdline").string());
    } catch (const std::ios_base::failure&) {
      continue;
    }
    std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
    EXPECT_EQ(commandLine.find(atlas.string() + "/work/source"), std::string::npos) << commandLine;
  }
}

// Extracts come in other orders too (relations before ways, as some tools
// write them): the cut sorts such a file first.
TEST(CountryJob, AnExtractInAnotherOrderIsCutAsTheSortedOne) {
  TempFolder folder;
  const std::string sorted = folder.file("villages.osm");
  writeThreeVillages(sorted);
  std::string text = readText(sorted);
  const std::size_t ways = text.find(" <way "), relation = text.find(" <relation "), end = text.find("</osm>");
  const std::string unsorted = folder.file("unsorted.osm");
  std::ofstream(unsorted) << text.substr(0, ways) << text.substr(relation, end - relation)
                          << text.substr(ways, relation - ways) << text.substr(end);
  const fs::path atlas = folder.path() / "atlas";
  const auto run = runCountryJob(folder, {"--grid", "3x1", "--cut-only", unsorted, atlas.string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("sorting " + unsorted), std::string::npos) << run.output;
  EXPECT_EQ(cutRegions(atlas), (std::vector<std::string>{"Liechtenstein_A1\tLiechtenstein A1\tWestdorf",
                                                         "Liechtenstein_B1\tLiechtenstein B1\tMittedorf",
                                                         "Liechtenstein_C1\tLiechtenstein C1\tOstdorf"}));
}

// Stand-ins for a map's programs: the workbench writes the map beside its
// extract, the checker the map's report beside the map.
std::string writeStandInPrograms(const TempFolder& folder) {
  const fs::path programs = folder.path() / "programs";
  fs::create_directories(programs);
  const std::pair<const char*, const char*> stubs[] = {
      {"Halvern", "for a; do case $a in -srcpath:*) s=${a#-srcpath:};; esac; done\necho map > \"${s%.osm}.qnm\"\n"},
      {"QNM_QC", "m=${1#MapFile=}; echo report > \"${m%.qnm}.log\"\n"},
      {"KWMapTool", "exit 0\n"},
  };
  for (const auto& [name, body] : stubs) {
    std::ofstream(programs / name) << "#!/bin/sh\n" << body;
    fs::permissions(programs / name, fs::perms::owner_all, fs::perm_options::add);
  }
  return programs.string();
}

// One map's job as the cut writes it (absolute paths: it runs before the
// shell reads the rest of the script) and as typed by hand (a relative atlas
// folder) does the same: the map moves into the atlas and is checked there,
// the extract goes; a missing program ends either form with code 2.
TEST(CountryJob, OneMapsJobAsTheCutWroteItAndAsTypedDoTheSame) {
  TempFolder folder;
  const std::string programs = writeStandInPrograms(folder);
  const std::string countryJob = (kwtest::binaryDir() / "bin" / "country_job").string();
  for (const bool asWritten : {true, false}) {
    const std::string name = asWritten ? "written" : "typed";
    const fs::path atlas = folder.path() / name;
    fs::create_directories(atlas / "work");
    std::ofstream(atlas / "work" / "Region.osm") << "<osm/>\n";
    const auto runJob = [&] {
      // From the folder that holds the atlas, so that its bare name finds it.
      return kwtest::runProgramAt("/bin/sh", {"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", folder.path().string(),
                                              countryJob, "--programs", programs, "--region", "Region",
                                              asWritten ? atlas.string() : name});
    };
    const auto run = runJob();
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output;
    EXPECT_NE(run.output.find("Region: map made in"), std::string::npos) << name << ": " << run.output;
    EXPECT_EQ(readText((atlas / "Region.qnm").string()), "map\n") << name;
    EXPECT_EQ(readText((atlas / "Region.log").string()), "report\n") << name;
    EXPECT_FALSE(fs::exists(atlas / "work" / "Region.osm")) << name;
    EXPECT_FALSE(fs::exists(atlas / "work" / "Region.qnm")) << name;

    fs::rename(fs::path(programs) / "QNM_QC", folder.path() / "QNM_QC");
    const auto missing = runJob();
    fs::rename(folder.path() / "QNM_QC", fs::path(programs) / "QNM_QC");
    EXPECT_EQ(missing.exitCode, 2) << name << ": " << missing.output;
    EXPECT_NE(missing.output.find("QNM_QC is missing"), std::string::npos) << name << ": " << missing.output;
  }
}

TEST(CountryJob, WrongCommandLinesAreRefusedWithCodeTwo) {
  TempFolder folder;
  const std::string osm = folder.file("villages.osm");
  writeThreeVillages(osm);
  const std::string atlas = folder.file("atlas");
  std::ofstream(folder.file("old_job.d")) << "global main() {\n  title = \"x\";\n  return 0;\n}\n";
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--grid", "3", osm, atlas}, "--grid wants columns x rows"},
      {{"--level", "6", "--grid", "2x2", osm, atlas}, "--level and --grid exclude each other"},
      {{folder.file("none.osm"), atlas}, "none.osm does not exist"},
      {{"--level", "4", osm, atlas}, "has no administrative boundary of level 4 that closes"},
      {{"--job", folder.file("old_job.d"), osm, atlas}, "has no setting 'mainTown'"},
      {{"--finish", folder.file("empty")}, "holds no cut country"},
  };
  for (const auto& c : cases) {
    const auto run = runCountryJob(folder, c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.message << ": " << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

}  // namespace
