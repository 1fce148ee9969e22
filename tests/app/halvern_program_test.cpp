// Halvern run as a user runs it, without a display: the script mode's exit
// codes and log, the conversion mode's log, and start-up with the program's
// data files present, missing and damaged, from a copy of the program folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"
#include "tests/common/program_run.h"
#include "tests/formats/s57/damaged_cells.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57export/ogr_summary.h"

namespace {

namespace fs = std::filesystem;
using app_test::readText;
using app_test::TempFolder;

class HalvernProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    // The program's own settings stay in the test's folder.
    setenv("XDG_CONFIG_HOME", m_folder.file("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_folder.path().c_str(), 1);
    fs::permissions(m_folder.path(), fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  std::string script(const std::string& name, const std::string& text) {
    std::ofstream(m_folder.file(name)) << text;
    return m_folder.file(name);
  }
  kwtest::ProgramResult halvern(const std::vector<std::string>& arguments) {
    return kwtest::runProgram("Halvern", arguments);
  }
  // Runs a copy of the program in a folder of its own.
  kwtest::ProgramResult copiedHalvern(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::string command = kwtest::shellQuote((folder / "Halvern").string());
    for (const std::string& argument : arguments) command += " " + kwtest::shellQuote(argument);
    command += " </dev/null 2>&1";
    kwtest::ProgramResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
  fs::path copyProgramFolder() {
    const fs::path folder = m_folder.path() / "program";
    fs::create_directories(folder);
    const fs::path bin = kwtest::binaryDir() / "bin";
    for (const char* name : {"Halvern", "paperchart.dic", "city_plan.dic", "PolishConverter.shm"})
      fs::copy_file(bin / name, folder / name);
    return folder;
  }
  void writeSetting(const std::string& line) {
    fs::create_directories(m_folder.path() / "config" / "HalvernWorks");
    std::ofstream(m_folder.path() / "config" / "HalvernWorks" / "Halvern.conf") << "[Settings]\n" << line << "\n";
  }

  TempFolder m_folder;
};

TEST_F(HalvernProgram, ScriptModeExitCodesAndLog) {
  struct Case {
    const char* name;
    std::string file;
    std::string text;  // empty: no file is written
    int exitCode;
    std::string logHolds;
  };
  const Case cases[] = {
      {"main's result", "seven.d", "global main() { puts(\"src \" + SrcPath); return 7; }\n", 7,
       "src " + m_folder.file("in.osm")},
      {"compiled script unreadable", "missing.da", "", 255, "cannot read file " + m_folder.file("missing.da")},
      {"compile error", "bad.d", "global main() { return 1 +; }\n", -1, "bad.d[1]"},
      {"two '$' functions and no main", "ab.d", "global $a() { return 1; }\nglobal $b() { return 2; }\n", 254, ""},
      {"one '$' function", "a.d", "global $a() { return 5; }\n", 5, ""},
      {"neither .d nor .da", "x.txt", "text", 253, "x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.text.empty() ? m_folder.file(c.file) : script(c.file, c.text);
    const std::string log = m_folder.file(std::string(c.name).append(".log"));
    const auto result = halvern({"-script:" + path, "-log:" + log, "-srcpath:" + m_folder.file("in.osm")});
    if (c.exitCode >= 0) {
      EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    } else {
      EXPECT_NE(result.exitCode, 0) << result.output;
    }
    EXPECT_NE(readText(log).find(c.logHolds), std::string::npos) << readText(log);
  }
}

// Unattended, a built-in that would ask the user in the window answers
// "cancelled" at once: nothing waits for a dialog nobody sees.
TEST_F(HalvernProgram, AScriptRunAsksNoDialogAndEnds) {
  const std::string osm = m_folder.file("sample.osm");
  ASSERT_TRUE(app_test::UnpackSampleExtract(osm));
  const std::string job = script("finalise.d",
                                 "global main() {\n"
                                 "  chart = LoadOSM(SrcPath, 0, \"\", 0, 0, 0, 0, 15872, 0);\n"
                                 "  if (chart == 0) return 1;\n"
                                 "  puts(\"finalised \" + FinalizeOSM());\n"
                                 "  return 5;\n"
                                 "}\n");
  const std::string log = m_folder.file("finalise.log");
  const std::string program = (kwtest::binaryDir() / "bin" / "Halvern").string();
  const auto result = kwtest::runProgramAt("timeout", {"60", program, "-script:" + job, "-log:" + log, "-srcpath:" + osm});
  ASSERT_EQ(result.exitCode, 5) << result.output << readText(log);
  EXPECT_NE(readText(log).find("finalised -2"), std::string::npos) << readText(log);
}

TEST_F(HalvernProgram, ScriptNamesFromTheProgramFolderOrAsGiven) {
  const fs::path program = copyProgramFolder();
  std::ofstream(program / "job.d") << "global main() { return 11; }\n";
  script("job.d", "global main() { return 12; }\n");
  EXPECT_EQ(copiedHalvern(program, {"-script:job.d"}).exitCode, 11);
  const std::string here = fs::current_path().string();
  fs::current_path(m_folder.path());
  EXPECT_EQ(copiedHalvern(program, {"-script:./job.d"}).exitCode, 12);
  fs::current_path(here);
}

// A log named without a folder is written to the current folder, not beside
// the program: the script's messages and a start-up failure alike.
TEST_F(HalvernProgram, ARelativeLogNameIsTakenFromTheCurrentFolder) {
  const fs::path program = copyProgramFolder();
  std::ofstream(program / "job.d") << "global main() { puts(\"logged here\"); return 4; }\n";
  const fs::path work = m_folder.path() / "work";
  fs::create_directories(work / "logs");
  const std::string here = fs::current_path().string();
  fs::current_path(work);
  const auto result = copiedHalvern(program, {"-script:job.d", "-log:run.log"});
  const auto nested = copiedHalvern(program, {"-script:job.d", "-log:logs\\nested.log"});
  writeSetting("Dictionary=Missing.dic");
  const auto failed = copiedHalvern(program, {"-script:job.d", "-log:start.log"});
  fs::current_path(here);
  EXPECT_EQ(result.exitCode, 4) << result.output;
  EXPECT_NE(readText((work / "run.log").string()).find("logged here"), std::string::npos);
  EXPECT_NE(readText((work / "logs" / "nested.log").string()).find("logged here"), std::string::npos);
  EXPECT_EQ(failed.exitCode, 3) << failed.output;
  EXPECT_NE(readText((work / "start.log").string()).find("Cannot load dictionary Missing.dic"), std::string::npos);
  for (const char* name : {"run.log", "nested.log", "start.log"}) EXPECT_FALSE(fs::exists(program / name)) << name;
}

TEST_F(HalvernProgram, ProgramDataPresentMissingAndDamaged) {
  const fs::path program = copyProgramFolder();
  const std::string job = script("job.d", "global main() { return 7; }\n");
  EXPECT_EQ(copiedHalvern(program, {"-script:" + job}).exitCode, 7);

  std::ofstream(program / "Agencies.shm") << "this is { not a dictionary";
  auto result = copiedHalvern(program, {"-script:" + job});
  EXPECT_EQ(result.exitCode, 7);  // a damaged agency list only warns
  EXPECT_NE(result.output.find("Cannot parse file <" + (program / "Agencies.shm").string() + ">"), std::string::npos)
      << result.output;
  fs::remove(program / "Agencies.shm");

  fs::remove(program / "paperchart.dic");
  EXPECT_EQ(copiedHalvern(program, {"-script:" + job}).exitCode, 7);  // the compiled-in dictionary
  std::ofstream(program / "paperchart.dic") << "damaged";
  EXPECT_EQ(copiedHalvern(program, {"-script:" + job}).exitCode, 7);

  // A failed start-up ends every mode with 3 and says why, without a box.
  writeSetting("Dictionary=Missing.dic");
  const std::string log = m_folder.file("start.log");
  result = copiedHalvern(program, {"-script:" + job, "-log:" + log});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.output.find("Cannot load dictionary Missing.dic"), std::string::npos) << result.output;
  EXPECT_NE(readText(log).find("Cannot load dictionary Missing.dic"), std::string::npos);
}

// An edition 3.1 S-57 cell loads through the dataset built-ins with the
// object catalogue the build puts into the program folder; the cell asks for
// the dictionary of version 33, so the catalogue of version 3 alone does not do.
TEST_F(HalvernProgram, ScriptLoadsAnS57CellWithTheShippedCatalogue) {
  const std::string job = script("cell.d",
                                 "global main() {\n"
                                 "  chart = LoadDataset(SrcPath);\n"
                                 "  if (chart == 0) return 1;\n"
                                 "  puts(\"features \" + chFeatureNum(chart));\n"
                                 "  CloseDataset(chart);\n"
                                 "  return 0;\n"
                                 "}\n");
  const std::string cell = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  const std::string log = m_folder.file("cell.log");
  const auto result = halvern({"-script:" + job, "-log:" + log, "-srcpath:" + cell});
  ASSERT_EQ(result.exitCode, 0) << result.output << readText(log);
  const std::string text = readText(log);
  const std::size_t at = text.find("features ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_GT(std::atoi(text.c_str() + at + 9), 1000) << text;

  const fs::path program = copyProgramFolder();
  EXPECT_EQ(copiedHalvern(program, {"-script:" + job, "-srcpath:" + cell}).exitCode, 1) << "no S-57 catalogue";
  fs::copy_file(kwtest::binaryDir() / "bin" / "S57_3Eng.dic", program / "S57_3Eng.dic");
  const auto versionThree = copiedHalvern(program, {"-script:" + job, "-srcpath:" + cell});
  EXPECT_EQ(versionThree.exitCode, 1) << "version 3 only";
  EXPECT_NE(versionThree.output.find("No dictionary of version 33 is loaded for the data set's product (PRSP ENC"),
            std::string::npos)
      << versionThree.output;
  fs::copy_file(kwtest::binaryDir() / "bin" / "S57_3Eng1.dic", program / "S57_3Eng1.dic");
  const auto loaded = copiedHalvern(program, {"-script:" + job, "-srcpath:" + cell});
  EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
}

// Script lines that load SrcPath as `chart` (the script ends with 1 when it
// does not load) and print "class <acronym>" for each of its features.
constexpr const char* kLoadAndListClasses =
    "  chart = LoadDataset(SrcPath);\n"
    "  if (chart == 0) return 1;\n"
    "  f = chNextFeature(chart, 0);\n"
    "  dict = chGetFeatureDictionary(chart, f);\n"
    "  while (f != 0) {\n"
    "    acronym = \"\";\n"
    "    dsObjAcroByCode(dict, chGetFeatureCode(chart, f), acronym);\n"
    "    puts(\"class \" + acronym);\n"
    "    f = chNextFeature(chart, f);\n"
    "  }\n";

// The features per class of those lines.
std::map<std::string, int> classLines(const std::string& text) {
  std::map<std::string, int> counts;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("class ", 0) == 0) ++counts[line.substr(6)];
  return counts;
}

// A script's load of a base cell applies its update files as the window's
// open does, with and without an exchange-set catalogue listing them: the
// classes GDAL counts with the updates applied, one feature's changed
// attribute, one inserted and one deleted feature.
TEST_F(HalvernProgram, ScriptLoadsAnS57CellWithItsUpdates) {
  const std::string job = script("updated.d",
                                 std::string("global main() {\n") + kLoadAndListClasses +
                                 "  text = \"\";\n"
                                 "  chGetAttrText(chart, chGetFeatureByS57ID(chart, 550, 106482, 1),\n"
                                 "                dsAttrCodeByAcro(dict, \"INFORM\"), text);\n"
                                 "  puts(\"modified \" + text);\n"
                                 "  puts(\"inserted \" + (chGetFeatureByS57ID(chart, 550, 885149507, 7299) != 0));\n"
                                 "  puts(\"deleted \" + (chGetFeatureByS57ID(chart, 550, 114822701, 7299) != 0));\n"
                                 "  return 0;\n"
                                 "}\n");
  for (const bool catalogue : {false, true}) {
    SCOPED_TRACE(catalogue ? "with a catalogue" : "without a catalogue");
    iso8211_test::TempFolder cell;
    noaa_test::copyCell(cell, catalogue ? 4 : -1);
    const std::string log = m_folder.file("updated.log");
    const auto result = halvern({"-script:" + job, "-log:" + log, "-srcpath:" + cell.file("US5WA22M.000")});
    const std::string text = readText(log);
    ASSERT_EQ(result.exitCode, 0) << result.output << text;
    EXPECT_EQ(classLines(text), noaa_test::classCounts("applied_counts.txt"));
    EXPECT_NE(text.find("modified On floating breakwater\n"), std::string::npos) << text;
    EXPECT_NE(text.find("inserted 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("deleted 0\n"), std::string::npos) << text;
    std::filesystem::remove(log);
  }
}

// A hand-made update set (update 2 with a record that does not fit the
// chart, update 3 missing) gives the classes GDAL reads from it: the bad
// record is passed over and the rest of update 2 applied, and nothing after
// the missing file. The log names the record and the files not applied, and
// the chart does not replace its own cell.
TEST_F(HalvernProgram, ScriptAppliesTheUpdatesItCanAndNamesTheOthers) {
  const std::string job = script("partial.d",
                                 std::string("global main() {\n") + kLoadAndListClasses +
                                 "  puts(\"saved \" + SaveDataset(chart, \"\", 0, 0));\n"
                                 "  return 0;\n"
                                 "}\n");
  iso8211_test::TempFolder cell;
  noaa_test::copyCell(cell, -1);
  std::string second = readText(cell.file("US5WA22M.002"));
  const auto secondRecords = noaa_test::dataRecords(second);
  const noaa_test::FileRecord& modify = noaa_test::nthWith(secondRecords, "FRID", 0);
  second[modify.at(*modify.field("FRID"), 9)] = 5;  // RVER: not the version the feature has
  std::ofstream(cell.file("US5WA22M.002"), std::ios::binary | std::ios::trunc) << second;
  fs::remove(cell.file("US5WA22M.003"));
  const std::string base = readText(cell.file("US5WA22M.000"));

  const std::string log = m_folder.file("partial.log");
  const auto result = halvern({"-script:" + job, "-log:" + log, "-srcpath:" + cell.file("US5WA22M.000")});
  const std::string text = readText(log);
  ASSERT_EQ(result.exitCode, 0) << result.output << text;
  EXPECT_NE(text.find("Error: incorrect object version: 5 (2 expected)"), std::string::npos) << text;
  EXPECT_NE(text.find("1 record(s) of this update not applied"), std::string::npos) << text;
  EXPECT_NE(text.find("Update file US5WA22M.003 is missing: US5WA22M.004 is not applied"), std::string::npos) << text;
  EXPECT_NE(text.find("saved 0\n"), std::string::npos) << text;
  EXPECT_EQ(readText(cell.file("US5WA22M.000")), base);

  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  std::map<std::string, int> peer = s57export_test::layerCounts(kwtest::commandOutput(
      "OGR_S57_OPTIONS=UPDATES=APPLY ogrinfo -ro -so -al '" + cell.file("US5WA22M.000") + "' 2>/dev/null"));
  peer.erase("DSID");
  std::erase_if(peer, [](const auto& layer) { return layer.second == 0; });
  EXPECT_EQ(classLines(text), peer);
}

// A damaged cell is no dataset for the script, and the log says why: the
// file, the offset of the record where reading stopped and the reason.
TEST_F(HalvernProgram, ADamagedS57CellFailsToLoadWithItsReasonInTheLog) {
  const std::string job = script("damaged.d",
                                 "global main() {\n"
                                 "  puts(\"dataset \" + LoadDataset(SrcPath));\n"
                                 "  return 0;\n"
                                 "}\n");
  const std::string whole = readText((kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string());
  // The second data record: after the leading record (its length in the
  // first five bytes) and the dataset's first data record.
  const std::size_t first = std::stoul(whole.substr(0, 5));
  const std::size_t second = first + std::stoul(whole.substr(first, 5));
  std::string leader = whole;
  leader[second] = 'x';
  char at[16];
  std::snprintf(at, sizeof at, "hex%08zX", second);
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"cut at 10 %", whole.substr(0, whole.size() / 10), ", DR starting at hex"},
      {"cut at 50 %", whole.substr(0, whole.size() / 2), ": ERROR LL0002: Error reading data file"},
      {"cut at 90 %", whole.substr(0, whole.size() * 9 / 10), ": ERROR LL0002: Error reading data file"},
      {"a record length that is no number", leader,
       "US5WA22M.000, DR starting at " + std::string(at) + " : ERROR LL0030: Illegal Leader Format of DR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    iso8211_test::TempFolder cell;
    std::ofstream(cell.file("US5WA22M.000"), std::ios::binary) << c.bytes;
    const std::string log = m_folder.file("damaged.log");
    const auto result = halvern({"-script:" + job, "-log:" + log, "-srcpath:" + cell.file("US5WA22M.000")});
    const std::string text = readText(log);
    EXPECT_EQ(result.exitCode, 0) << result.output << text;
    EXPECT_NE(text.find("dataset 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("US5WA22M.000, DR starting at hex"), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    std::filesystem::remove(log);
  }
}

TEST_F(HalvernProgram, ScriptModeFinalizesAnImportAndPacksFiles) {
  const std::string osm = m_folder.file("town.osm");
  std::ofstream(osm) << "<?xml version='1.0'?>\n<osm version='0.6'>\n"
                        "<node id='1' lat='47.10' lon='9.50'/>\n<node id='2' lat='47.11' lon='9.51'/>\n"
                        "<node id='3' lat='47.105' lon='9.505'><tag k='addr:street' v='Hauptstrasse'/>"
                        "<tag k='addr:housenumber' v='4'/></node>\n"
                        "<way id='10'><nd ref='1'/><nd ref='2'/><tag k='highway' v='residential'/>"
                        "<tag k='name' v='Hauptstrasse'/></way>\n</osm>\n";
  const std::string job = script("pack.d",
                                 "global main() {\n"
                                 "  chart = LoadOSM(SrcPath, 0, \"\", 0, 0, 0, 0, 15872, 0);\n"
                                 "  if (chart == 0) return 1;\n"
                                 "  if (FinalizeOSM(chart, 8, 0, 0, 0, 4, 6, 0) != 0) return 2;\n"
                                 "  copy = SrcPath + \".txt\";\n"
                                 "  if (ReformatOSM(SrcPath, copy) != 0) return 3;\n"
                                 "  files = ArCreate(0); ArAdd(files, copy);\n"
                                 "  if (AddToZip(SrcPath + \".zip\", files, 1) != 1) return 4;\n"
                                 "  text = UnZipText(SrcPath + \".zip\", \"town.osm.txt\");\n"
                                 "  puts(\"packed \" + GetAppVersionString() + \" \" + StrLen(text));\n"
                                 "  if (StrFind(text, \"Hauptstrasse\") == 0) return 5;\n"
                                 "  return 0;\n"
                                 "}\n");
  const std::string log = m_folder.file("pack.log");
  const auto result = halvern({"-script:" + job, "-log:" + log, "-srcpath:" + osm});
  EXPECT_EQ(result.exitCode, 0) << result.output << readText(log);
  EXPECT_NE(readText(log).find("packed "), std::string::npos) << readText(log);
  EXPECT_FALSE(fs::exists(osm + ".txt")) << "the packed file was deleted";
  EXPECT_TRUE(fs::exists(osm + ".zip"));
}

TEST_F(HalvernProgram, ConversionModeRunsHeadlessWithItsLog) {
  const std::string town = m_folder.file("town.mp");
  std::ofstream(town) << "[IMG ID]\nName=Town\n[END]\n";
  const auto result = halvern({"-mp:" + town, "-loadrule:" + m_folder.file("none.shm")});
  EXPECT_EQ(result.exitCode, 1) << result.output;  // the load rules do not compile
  const std::string log = readText(m_folder.file("town.log.txt"));
  EXPECT_EQ(log.rfind("Processing " + town + "\n", 0), 0u) << log;
  EXPECT_NE(log.find("none.shm"), std::string::npos) << log;
}

// A script that runs out of memory or recurses without end ends with an
// error code and a short log: memory running out while the error was being
// dumped aborted the program, and the call stack grew until memory did.
// The dump shows a long text cut and the innermost calls only.
TEST_F(HalvernProgram, AScriptOutOfMemoryOrRecursingForEverEndsWithItsError) {
  const struct {
    const char* name;
    std::string text;
    bool limitMemory;
    std::vector<std::string> messages;  // the log holds one of them
  } cases[] = {
      {"a text doubled until memory runs out", "global main() {\n  s = \"x\";\n  while (1) s = s + s;\n  return 0;\n}\n",
       true, {"out of memory", "cannot push value of 's'"}},
      {"a recursion a million calls deep",
       "global f(n) {\n  if (n == 0) return 0;\n  return f(n - 1) + 1;\n}\n"
       "global main() {\n  puts(\"deep \" + f(1000000));\n  return 0;\n}\n",
       false, {"too deep recursion: more than 200000 nested calls"}},
  };
  constexpr std::uintmax_t kLogLimit = 1u << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef __SANITIZE_ADDRESS__
    // A limit on the address space leaves no room for the sanitizer's shadow.
    if (c.limitMemory) continue;
#endif
    const std::string path = script("runaway.d", c.text);
    const std::string log = m_folder.file("runaway.log");
    const std::string program = (kwtest::binaryDir() / "bin" / "Halvern").string();
    // 700 MB of address space: the program starts, the text cannot double
    // past a few hundred megabytes.
    const std::string limit = c.limitMemory ? "ulimit -v 700000; " : "";
    const auto result = kwtest::runProgramAt(
        "sh", {"-c", limit + "exec timeout 120 " + kwtest::shellQuote(program) + " -script:" + kwtest::shellQuote(path) +
                         " -log:" + kwtest::shellQuote(log)});
    EXPECT_EQ(result.exitCode, 254) << result.output.substr(0, 2000);
    const std::string written = readText(log);
    EXPECT_LT(fs::file_size(log), kLogLimit);
    bool named = false;
    for (const std::string& message : c.messages) named = named || written.find(message) != std::string::npos;
    EXPECT_TRUE(named) << written.substr(written.size() > 2000 ? written.size() - 2000 : 0);
  }
}

// Without a runtime folder (a run outside a login session) the program
// neither warns about it nor leaves one behind in the temporary folder.
TEST_F(HalvernProgram, AHeadlessRunWithoutARuntimeFolderLeavesNoneBehind) {
  const fs::path temporary = m_folder.path() / "tmp";
  fs::create_directories(temporary);
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", temporary.c_str(), 1);
  const auto result = halvern({"-script:" + script("seven.d", "global main() { return 7; }\n")});
  unsetenv("TMPDIR");
  EXPECT_EQ(result.exitCode, 7) << result.output;
  EXPECT_EQ(result.output.find("XDG_RUNTIME_DIR"), std::string::npos) << result.output;
  EXPECT_TRUE(fs::is_empty(temporary));
}

}  // namespace
