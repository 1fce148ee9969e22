// Runs "AtlasTowns" and "CountryTownsKwmap" of the KWMapTool program on kit
// folders of maps and reads the town searches back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/streams.h"
#include "maptool/search/search_data.h"
#include "tests/maptool/program_runner.h"
#include "tests/maptool/resources_fixture.h"
#include "tests/maptool/towns/town_fixture.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;
using maptooltest::runMapToolFrom;
using namespace townfixture;

// Builds folders of small kit maps, runs the map tool's two town jobs on them and checks the exit
// code, the console text, the Towns.log and the written town search. The maps differ only in their
// catalogue keys and latitude: the keys decide which map is the overview or atlas and which maps
// belong to it. Each map carries the same two towns, so expected counts follow from the number of
// maps taken in. Results are loaded back through SearchData, which is initialised before each load
// and destroyed after its checks.
TownMap atlasMap(const std::string& keys, double latitude) {
  TownMap map;
  map.regions = {u"Main", u"Alpha"};
  addStreets(&map, 1, 3, latitude, 15.0, 0.0001);
  map.extraKeys = keys;
  // The map's own town search (old layout), which the country search reads.
  const searchfixture::Bytes towns = searchfixture::oldTownFile(6, {u"Nord", u"Sued"}).write();
  // The member is binary, so the string is built from the iterator pair; a zero byte inside does
  // not cut it short.
  map.members.push_back({"m.tnm", std::string(towns.begin(), towns.end())});
  return map;
}

// The UTF-16 log after its byte-order mark, as UTF-8.
std::string townsLog(const std::filesystem::path& path) {
  const std::string bytes = kwtest::readFile(path);
  std::u16string text;
  // Starts behind the two mark bytes and joins each pair low byte first, so 41 00 becomes 0x0041.
  // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the other
  // half. An odd last byte is dropped by the i + 1 bound.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  // EXPECT is used because ASSERT cannot return from a function with a result. An empty log fails
  // here without an exception, as substr(0, 2) of an empty string is allowed.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  return std::string(text.begin(), text.end());
}

TEST(MapToolAtlas, AtlasTownsWritesOneRegionAMapIntoTheOverviewMapsMember) {
  kwtest::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "d");
  // The key of the overview map names the output, atlas.tnm, which is opened from the same folder
  // below; the other two maps point back to this one.
  writeTownMap(folder, "d/ov.qnm", atlasMap("#searchGlobalTowns:atlas.tnm", 55));
  writeTownMap(folder, "d/a.qnm", atlasMap("#overviewMap:ov.qnm", 56));
  writeTownMap(folder, "d/b.qnm", atlasMap("#overviewMap:OV.QNM", 57));  // letter case does not matter
  const std::string in = (folder.path() / "d").string();
  const Result result = runMapTool({"Type=AtlasTowns", "InFolder=" + in});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // A successful run prints nothing on the console; its progress goes to the log alone.
  EXPECT_EQ(result.output, "");
  const std::string log = townsLog(folder.path() / "d/Towns.log");
  // Searching backwards from position 0 can match only at the very start, so this also proves that
  // a.qnm is the first map logged, ahead of the overview map.
  EXPECT_EQ(log.rfind("Map 'a.qnm' is processing.\n\tCreated ", 0), 0u) << log;
  EXPECT_NE(log.find("Map 'ov.qnm' is processing.\n"), std::string::npos);
  auto* stream = new KwStreamBinFile;
  ASSERT_TRUE(cStdFile_OpenRead(stream->file(), (folder.path() / "d/atlas.tnm").string().c_str()));
  SearchData data;
  SearchData_Init(&data);
  ASSERT_TRUE(SearchData_LoadTownsOld(&data, stream));
  EXPECT_EQ(data.header.kind, 2u);
  EXPECT_EQ(data.header.version, 6);
  // The overview map counts too: ov, a and b give three.
  EXPECT_EQ(data.regions.count, 3u) << "one region a map";
  EXPECT_GT(data.header.classCodes.offset, 0u) << "the atlas list at 80";
  SearchData_Destroy(&data);
}

TEST(MapToolAtlas, AtlasTownsFailuresAreLogged) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> maps;  // file, catalogue keys
    std::string line;                                       // <d> stands for the folder
  } cases[] = {
      {"no maps", {}, "Folder '<d>' does not contain qnm files.\n"},
      {"two overview maps",
       {{"a.qnm", "#searchGlobalTowns:x.tnm"}, {"b.qnm", "#searchGlobalTowns:y.tnm"}},
       "Map 'b.qnm' is second overview map detected in '<d>' folder.\n"},
      {"no overview map", {{"a.qnm", "#overviewMap:a.qnm"}}, "Folder '<d>' does not contain overview maps.\n"},
      {"no reference",
       {{"a.qnm", "#searchGlobalTowns:x.tnm"}, {"b.qnm", "#title2:x"}},
       "Map 'b.qnm' does not contain the reference to overview map.\n"},
      {"a wrong reference",
       {{"a.qnm", "#searchGlobalTowns:x.tnm"}, {"b.qnm", "#overviewMap:c.qnm"}},
       "Map 'b.qnm' has wrong reference to overview map.\n"},
  };
  // Each case gets a fresh folder, so no map or log of an earlier case can satisfy a later one.
  // The folder "d" exists even when the case lists no maps.
  for (const Case& c : cases) {
    kwtest::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "d");
    for (const auto& [file, keys] : c.maps) writeTownMap(folder, "d/" + file, atlasMap(keys, 55));
    const std::string in = (folder.path() / "d").string();
    const Result result = runMapTool({"Type=AtlasTowns", "InFolder=" + in});
    EXPECT_EQ(result.exitCode, 1) << c.what;
    // The console shows the same general message for each case; only the log line tells the causes
    // apart.
    EXPECT_EQ(result.output, "Failure to create town file") << c.what;
    std::string line = c.line;
    if (const auto at = line.find("<d>"); at != std::string::npos) line.replace(at, 3, in);
    const std::string log = townsLog(folder.path() / "d/Towns.log");
    EXPECT_NE(log.find(line), std::string::npos) << c.what << ": " << log;
    // The closing line is 19 characters and a newline, hence 20; comparing the tail proves nothing
    // is logged after it.
    EXPECT_EQ(log.substr(log.size() - 20), "File is not created\n") << c.what;
  }
  // Without a folder argument there is no place to look for a log, so the complaint is checked on
  // the console.
  EXPECT_EQ(runMapTool({"Type=AtlasTowns"}).output, "No 'InFolder=' keyword in command line\r\n");
}

TEST(MapToolAtlas, CountryTownsWritesTheSdtBesideTheAtlasEvenWithoutAChild) {
  kwtest::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "d");
  ASSERT_TRUE(maptooltest::writeResources(folder.path()));
  // The atlas names two children but only a.qnm is written, so the first run meets one child it
  // can load and one it cannot.
  writeTownMap(folder, "d/atlas.qnm", atlasMap("#$a.qnm;#$missing.qnm", 55));
  writeTownMap(folder, "d/a.qnm", atlasMap("", 56));
  const std::string in = (folder.path() / "d").string();
  Result result = runMapToolFrom(folder.path(), {"Type=CountryTownsKwmap", "InFolder=" + in});
  EXPECT_EQ(result.exitCode, 1) << "a child map is missing: " << result.output << townsLog(folder.path() / "d/Towns.log");
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "d/atlas.sdt")) << townsLog(folder.path() / "d/Towns.log");
  std::string log = townsLog(folder.path() / "d/Towns.log");
  EXPECT_NE(log.find("\tMap '" + in + "/atlas.qnm' is processing as atlas.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tWarning! Child map 'missing.qnm' is not loaded.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tMap 'a.qnm' is processing.\n"), std::string::npos) << log;

  // Supplying the absent child and running again in the same folder isolates the cause of the exit
  // code: nothing else has changed.
  writeTownMap(folder, "d/missing.qnm", atlasMap("", 57));
  result = runMapToolFrom(folder.path(), {"Type=CountryTownsKwmap", "InFolder=" + in});
  EXPECT_EQ(result.exitCode, 0) << "every child loaded: " << result.output;
  auto* stream = new KwStreamBinFile;
  ASSERT_TRUE(cStdFile_OpenRead(stream->file(), (folder.path() / "d/atlas.sdt").string().c_str()));
  SearchData data;
  SearchData_Init(&data);
  ASSERT_TRUE(SearchData_LoadTownsOld(&data, stream));
  EXPECT_EQ(data.regions.count, 2u) << "one region a child map";
  // Nord and Sued occur in both children and are counted per map, not merged by name: 2 maps with
  // 2 towns give 4.
  EXPECT_EQ(data.nameIndex.count, 4u) << "the towns of both town searches";
  SearchData_Destroy(&data);

  // An atlas whose catalogue says it carries towns of its own adds them as a region first.
  writeTownMap(folder, "d/atlas.qnm", atlasMap("#regionMap:1;#$a.qnm;#$missing.qnm", 55));
  result = runMapToolFrom(folder.path(), {"Type=CountryTownsKwmap", "InFolder=" + in});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  stream = new KwStreamBinFile;
  ASSERT_TRUE(cStdFile_OpenRead(stream->file(), (folder.path() / "d/atlas.sdt").string().c_str()));
  SearchData_Init(&data);
  ASSERT_TRUE(SearchData_LoadTownsOld(&data, stream));
  EXPECT_EQ(data.regions.count, 3u) << "the atlas and its two child maps";
  // The atlas adds its own two towns to the four of the children. The higher counts also show that
  // this run replaced the atlas.sdt of the run before.
  EXPECT_EQ(data.nameIndex.count, 6u);
  SearchData_Destroy(&data);

  const std::string child = (folder.path() / "d/a.qnm").string();
  // The child's catalogue names no maps of its own, so asking for it as the input file must fail
  // even though the folder holds a valid atlas.
  result = runMapToolFrom(folder.path(), {"Type=CountryTownsKwmap", "InFolder=" + in, "InFile=" + child});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Failure to create town file");
  log = townsLog(folder.path() / "d/Towns.log");
  EXPECT_NE(log.find("\tMap '" + child + "' is not an atlas.\n"), std::string::npos) << log;
}

}  // namespace
