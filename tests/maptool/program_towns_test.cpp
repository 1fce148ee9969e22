// Runs "MapTowns" and "MapTownsNew" of the KWMapTool program on kit maps and
// reads what they write with the search data loaders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/streams.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_query.h"
#include "tests/maptool/program_runner.h"
#include "tests/maptool/towns/town_fixture.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;
using namespace townfixture;

// Region 0, "Main", gets no streets, and the searches below expect no town of that name. Alpha
// gets 20 streets and Beta 5, while Kappa is no region at all and comes in through the settlement
// list alone.
TownMap programMap() {
  TownMap map;
  map.regions = {u"Main", u"Alpha", u"Beta"};
  addStreets(&map, 1, 20, 55.0, 15.0, 0.0001);
  addStreets(&map, 2, 5, 56.0, 16.0, 0.0001);
  map.members.push_back({"settlement.txt", "1|Settlements|1251\r\nKappa|57|17|3\r\n"});
  return map;
}

// The stream is deleted here when the file cannot be opened. Once opened, it is handed to the
// loader and must not be deleted here, whether or not the load succeeds. The old and new layouts
// have separate loaders, so the caller has to say which one the program wrote.
bool loadFile(const std::filesystem::path& path, SearchData* data, bool oldTowns) {
  auto* stream = new KwStreamBinFile;
  if (!cStdFile_OpenRead(stream->file(), path.string().c_str())) {
    delete stream;
    return false;
  }
  return oldTowns ? SearchData_LoadTownsOld(data, stream) : SearchData_Load(0, data, stream, 64, 0, true);
}

TEST(MapToolTowns, MapTownsNewWritesTheTownSearchItsListAndItsLog) {
  kwtest::TempFolder folder;
  const std::string map = writeTownMap(folder, "m.qnm", programMap());
  const Result result = runMapTool({"Type=MapTownsNew", "InFile=" + map});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "");
  SearchData data;
  SearchData_Init(&data);
  ASSERT_TRUE(loadFile(folder.path() / "m.tnm", &data, false)) << "named by #mapTowns: in the map's folder";
  EXPECT_EQ(data.header.version, 10);
  EXPECT_EQ(data.header.kind, 2u);
  EXPECT_EQ(data.header.columns, 64);
  EXPECT_EQ(data.header.rows, 64);
  // One cell for each column and row: 64 * 64 = 4096.
  EXPECT_EQ(data.cells.count, 4096u);
  std::vector<std::u16string> names;
  // An empty key matches every name, so the walk below lists all the towns in the file, and an
  // extra or missing one shows up.
  data.query.text.clear();
  ASSERT_TRUE(SearchData_StartNameSearch(&data));
  SearchMatch match;
  while (SearchData_NextMatch(&data, &match)) names.push_back(match.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"Beta", u"Kappa"}));
  SearchData_Destroy(&data);
  const std::string mtown = kwtest::readFile(folder.path() / "m.mtown");
  EXPECT_EQ(mtown.rfind("1|\xC3\xEB\xE0\xE2\xED\xFB\xE5 ", 0), 0u);
  // The list is written anew, not copied: "57|17" from the map comes back with six decimals, while
  // the trailing 3 is unchanged.
  EXPECT_NE(mtown.find("|1251\r\nKappa|57.000000|17.000000|3\r\n"), std::string::npos);
  EXPECT_EQ(mtown.back(), '\0');
  const std::string log = kwtest::readFile(folder.path() / "m.tnm.log");
  EXPECT_EQ(log, "\xFF\xFE") << "an empty log with its byte-order mark";
}

TEST(MapToolTowns, MapTownsWritesTheOldLayoutAndEndsWithOne) {
  kwtest::TempFolder folder;
  const std::string map = writeTownMap(folder, "m.qnm", programMap());
  const Result result = runMapTool({"Type=MapTowns", "InFile=" + map});
  // This command ends with 1 even when it has written a file that loads, so the exit code cannot
  // tell success from failure; the load below does.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "");
  SearchData data;
  SearchData_Init(&data);
  ASSERT_TRUE(loadFile(folder.path() / "m.tnm", &data, true));
  EXPECT_EQ(data.header.version, 6);
  EXPECT_EQ(data.nameIndex.count, 3u);
  SearchData_Destroy(&data);
}

TEST(MapToolTowns, FailuresPrintTheirTexts) {
  kwtest::TempFolder folder;
  const std::string missing = (folder.path() / "none.qnm").string();
  for (const char* type : {"Type=MapTowns", "Type=MapTownsNew"}) {
    const Result result = runMapTool({type, "InFile=" + missing});
    EXPECT_EQ(result.exitCode, 1) << type;
    EXPECT_EQ(result.output, "Map " + missing + " is not loaded: No such file or directory\n") << type;
  }
  // More than 256 characters in the names: the new layout cannot be built.
  TownMap map = programMap();
  std::string latin = "1|Latin|1251\r\n", greek = "1|Greek|1253\r\n";
  // The letter between "T" and "x" differs in each line: c = 0x41 gives "TAx|55|11". '|' is left
  // out because it separates the fields.
  for (int c = 0x21; c <= 0xFF; ++c)
    if (c != '|' && c != '#' && c != 0x7F) latin += "T" + std::string(1, char(c)) + "x|5" + std::to_string(c % 10) + "|11\r\n";
  // The same byte values stand for other characters under code page 1253, so these names add Greek
  // letters to those of the 1251 list. Neither list alone could pass 256, as each has one byte per
  // letter.
  for (int c = 0xC1; c <= 0xFE; ++c) greek += std::string(1, char(c)) + "y|5" + std::to_string(c % 10) + "|12\r\n";
  map.members.push_back({"Town.txt", latin});
  map.members.push_back({"NP.txt", greek});
  const std::string path = writeTownMap(folder, "big.qnm", map);
  const Result result = runMapTool({"Type=MapTownsNew", "InFile=" + path});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Failure to create town file");
  const std::string log = kwtest::readFile(folder.path() / "big.tnm.log");
  // The log is UTF-16, two bytes to a character: 20 characters with the line feed make 40 bytes.
  // The length must be given, or the string would end at the first zero byte, after "F".
  const std::string tail = std::string("F\0i\0l\0e\0 \0i\0s\0 \0n\0o\0t\0 \0c\0r\0e\0a\0t\0e\0d\0\n\0", 40);
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

}  // namespace
