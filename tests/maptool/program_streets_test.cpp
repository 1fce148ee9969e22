// Runs "StreetSearchNew" and "StreetSearch" of the KWMapTool program on a kit
// map whose routing cell carries named road edges, and reads the files back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/streams.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_query.h"
#include "platform/bytes/byte_io.h"
#include "tests/common/disk_faults.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/maptool/program_runner.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;

// A text of the cell's pool: its offset.
std::uint32_t poolText(kwtest::KitCell* cell, const std::u16string& text) {
  const auto at = static_cast<std::uint32_t>(cell->texts.size());
  cell->texts += text;
  cell->texts.push_back(0);
  return at;
}

kwtest::KitFeature road(kwtest::KitCell* cell, const std::u16string& name, bool isRoad = true) {
  kwtest::KitFeature feature{1652, 0, {{102, 8, poolText(cell, name)}, {17508, 6, 2}}};
  if (isRoad) feature.attributes.push_back({148, 8, poolText(cell, u"#road")});
  return feature;
}

// Edges 1 and 2 are "Lindenweg", edge 3 "Ahornweg (Dorf)" starting at the
// vertex the first two share, edge 4 a brook without the road attribute.
kwtest::KitEdge edge(std::vector<kwtest::KitPoint> vertices) {
  kwtest::KitEdge e;
  e.vertices = std::move(vertices);
  return e;
}

kwtest::KitCell routingCell() {
  kwtest::KitCell cell;
  cell.edges = {edge({{100, 100}, {200, 100}}), edge({{200, 100}, {300, 100}}), edge({{200, 100}, {200, 300}}),
                edge({{400, 400}, {500, 500}})};
  cell.features = {road(&cell, u"Lindenweg"), road(&cell, u"Ahornweg (Dorf)"), road(&cell, u"Bach", false)};
  cell.references = {{1, 1u << 8 | 2}, {1, 2u << 8 | 2}, {2, 3u << 8 | 2}, {3, 4u << 8 | 2}};
  return cell;
}

std::string addressMember() {
  std::string bytes = std::string("\x70\x03", 2) + std::string(4, '\0');
  platform::bytes::storeU32le(bytes.data() + 2, 2);
  std::string data, entries;
  auto entry = [&](std::uint32_t item, const std::vector<std::string>& houses) {
    const auto offset = static_cast<std::uint32_t>(data.size());
    for (const std::string& house : houses) {
      const float lat = 0.96f, lon = 0.65f;
      data.append(reinterpret_cast<const char*>(&lat), 4).append(reinterpret_cast<const char*>(&lon), 4);
      data += house;
      data.push_back('\0');
    }
    std::string e(12, '\0');
    platform::bytes::storeU32le(e.data(), item);
    platform::bytes::storeU32le(e.data() + 4, offset);
    platform::bytes::storeU32le(e.data() + 8, static_cast<std::uint32_t>(data.size()) - offset);
    entries += e;
  };
  entry(1, {"3", "1"});
  entry(3, {"2->6", "6"});
  return bytes + entries + data;
}

std::string writeMap(const kwtest::TempFolder& folder, bool withAddress) {
  kwtest::CatalogText catalog;
  catalog.key("#uniqueid:", "4").key("#codepage:", "1251").key("#mainTown:", "Stadt").key("#version:", "7");
  catalog.extent(56, 37, 55, 38, 55.5, 37.5, 0).cell("@*&r.qnm", 56, 37, 55, 38);
  const std::string cell = routingCell().bytes();
  // The routing cell is the member named by the cell line after "@*&".
  std::vector<std::pair<std::string, std::string>> members = {{"Catalog", catalog.text()}, {"r.qnm", cell}};
  if (withAddress) members.push_back({"address", addressMember()});
  const std::string path = (folder.path() / "m.qnm").string();
  EXPECT_TRUE(kwtest::makeZip(path, members));
  return path;
}

struct Loaded {
  SearchData data;
  Loaded() { SearchData_Init(&data); }
  ~Loaded() { SearchData_Destroy(&data); }
  bool load(const std::filesystem::path& path) {
    auto* stream = new KwStreamBinFile;
    if (!cStdFile_OpenRead(stream->file(), path.string().c_str())) {
      delete stream;
      return false;
    }
    return SearchData_Load(0, &data, stream, 56, 0, true);
  }
  std::vector<std::u16string> houses(std::uint32_t record) {
    std::vector<std::u16string> out;
    double lat = 0, lon = 0;
    std::u16string number;
    if (SearchData_StartHouses(&data, record))
      while (SearchData_NextHouse(&data, &lat, &lon, &number)) out.push_back(number);
    return out;
  }
};

TEST(MapToolStreets, StreetSearchNewWritesTheNewLayout) {
  kwtest::TempFolder folder;
  const std::string map = writeMap(folder, true);
  const Result result = runMapTool({"Type=StreetSearchNew", "InFile=" + map});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "");
  Loaded file;
  ASSERT_TRUE(file.load(folder.path() / "m.ist"));
  EXPECT_EQ(file.data.header.version, 7);
  EXPECT_EQ(file.data.header.mapVersion, 7);
  EXPECT_EQ(file.data.header.mapSubVersion, 0xFFFF) << "no #subversion:";
  SearchData& data = file.data;
  data.query.text.clear();
  ASSERT_TRUE(SearchData_StartNameSearch(&data));
  std::vector<SearchMatch> matches;
  SearchMatch match;
  while (SearchData_NextMatch(&data, &match)) matches.push_back(match);
  ASSERT_EQ(matches.size(), 2u) << "two streets; the brook is no road";
  EXPECT_EQ(matches[0].name, u"Ahornweg (Dorf)");
  EXPECT_EQ(matches[1].name, u"Lindenweg");
  // A street's data opens with a range, so no street's houses are sorted.
  EXPECT_EQ(file.houses(matches[1].recordOffset), (std::vector<std::u16string>{u"3", u"1"}));
  EXPECT_TRUE(file.houses(matches[0].recordOffset).empty()) << "a range opens the data: ends the walk";
  // The box of both Lindenweg edges holds its reference point.
  double south = 0, west = 0, north = 0, east = 0;
  std::uint32_t count = 0;
  ASSERT_TRUE(SearchData_StreetBox(&data, matches[1].recordOffset, &south, &west, &north, &east, &count));
  EXPECT_LT(west, east);
  EXPECT_GE(matches[1].longitude, west - 1e-5);
  EXPECT_LE(matches[1].longitude, east + 1e-5);
  EXPECT_GT(matches[1].latitude, 50);
  EXPECT_LT(matches[1].latitude, 60);
}

TEST(MapToolStreets, StreetSearchWritesHouseBlocksWithJunctions) {
  kwtest::TempFolder folder;
  const std::string map = writeMap(folder, true);
  const std::string out = (folder.path() / "old.ist").string();
  const Result result = runMapTool({"Type=StreetSearch", "InFile=" + map, "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  Loaded file;
  ASSERT_TRUE(file.load(out));
  EXPECT_EQ(file.data.header.version, 5);
  const std::string bytes = kwtest::readFile(out);
  const auto* image = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::uint8_t* blocks = image + platform::bytes::loadU32le(image + 144);
  // Both streets meet at the shared vertex: one junction each.
  EXPECT_EQ(platform::bytes::loadU16le(blocks + 16), 0x8001);
  EXPECT_EQ(SearchData_RecordName(&file.data, platform::bytes::loadU32le(blocks + 20)), u"Lindenweg");
  // Ahornweg's range is expanded.
  EXPECT_EQ(file.houses(0), (std::vector<std::u16string>{u"2", u"4", u"6"}));
}

TEST(MapToolStreets, StatusesPrintTheirTexts) {
  kwtest::TempFolder folder;
  const std::string map = writeMap(folder, false);
  Result result = runMapTool({"Type=StreetSearchNew", "InFile=" + map});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Failure to create file " + (folder.path() / "m.ist").string()) << "no address member";
  Loaded file;
  EXPECT_TRUE(file.load(folder.path() / "m.ist")) << "the file is still written";
  const std::string missing = (folder.path() / "none.qnm").string();
  result = runMapTool({"Type=StreetSearch", "InFile=" + missing});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Map " + missing + " is not loaded: No such file or directory\n");
}

// A name of more edges than a street of either layout takes (2048 old, 2560
// new): Lang's two chains, their edges alternating in the cell, are one
// street each, and the log says so.
TEST(MapToolStreets, ANameOverTheLimitIsAStreetForEachConnectedGroup) {
  kwtest::TempFolder folder;
  kwtest::KitCell cell;
  cell.window[2] = cell.window[3] = 2000;
  for (std::int32_t k = 0; k < 1300; ++k) {
    cell.edges.push_back(edge({{k, 100}, {k + 1, 100}}));
    cell.edges.push_back(edge({{k, 900}, {k + 1, 900}}));
  }
  for (std::uint32_t e = 1; e <= cell.edges.size(); ++e) {
    cell.features.push_back(road(&cell, u"Lang"));
    cell.references.push_back({static_cast<std::int32_t>(e), e << 8 | 2});
  }
  kwtest::CatalogText catalog;
  catalog.key("#uniqueid:", "4").key("#codepage:", "1251").key("#mainTown:", "Stadt").key("#version:", "7");
  catalog.extent(56, 37, 55, 38, 55.5, 37.5, 0).cell("@*&r.qnm", 56, 37, 55, 38);
  const std::string noHouses = std::string("\x70\x03", 2) + std::string(4, '\0');
  const std::string map = (folder.path() / "m.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(map, {{"Catalog", catalog.text()}, {"r.qnm", cell.bytes()}, {"address", noHouses}}));
  std::string line;
  for (const char c : std::string("The street 'Lang' of 2600 edges is split into 2 streets.\r\n")) line += {c, '\0'};
  for (const char* type : {"Type=StreetSearchNew", "Type=StreetSearch"}) {
    SCOPED_TRACE(type);
    const Result result = runMapTool({type, "InFile=" + map});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(kwtest::readFile(folder.path() / "m.slog").find(line), std::string::npos);
    Loaded file;
    ASSERT_TRUE(file.load(folder.path() / "m.ist"));
    EXPECT_EQ(file.data.header.streetPositions.count, 2u);
    if (!SearchData_IsNewLayout(&file.data)) continue;  // the map tool searches the new layout only
    file.data.query.text = u"lang";
    ASSERT_TRUE(SearchData_StartNameSearch(&file.data));
    std::vector<double> souths, norths;
    SearchMatch match;
    while (SearchData_NextMatch(&file.data, &match)) {
      EXPECT_EQ(match.name, u"Lang");
      double south = 0, west = 0, north = 0, east = 0;
      std::uint32_t houses = 0;
      ASSERT_TRUE(SearchData_StreetBox(&file.data, match.recordOffset, &south, &west, &north, &east, &houses));
      souths.push_back(south);
      norths.push_back(north);
    }
    ASSERT_EQ(souths.size(), 2u);
    EXPECT_TRUE(norths[0] < souths[1] || norths[1] < souths[0]) << "one chain in each street's box";
  }
}

// A disk that fills up while a search is written: the older search stays
// byte for byte and no partial file is left beside it.
TEST(MapToolStreets, ADiskFillingUpKeepsTheOlderSearch) {
  const auto entries = [](const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const char* type : {"Type=StreetSearchNew", "Type=StreetSearch"}) {
    SCOPED_TRACE(type);
    kwtest::TempFolder folder;
    const std::string map = writeMap(folder, true);
    ASSERT_EQ(runMapTool({type, "InFile=" + map}).exitCode, 0);
    const std::filesystem::path search = folder.path() / "m.ist";
    const std::string older = kwtest::readFile(search);
    const std::vector<std::string> before = entries(folder.path());
    std::vector<std::string> environment = kwtest::diskFaultEnvironment(kwtest::DiskFault::kFull, folder.path());
    environment.push_back("DISK_FAULT_FULL_AFTER=" + std::to_string(older.size() / 2));
    const Result result =
        kwtest::runProgramAt((kwtest::binaryDir() / "bin/KWMapTool").string(), {type, "InFile=" + map}, environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "Failure to create file " + search.string());
    EXPECT_EQ(kwtest::readFile(search), older);
    EXPECT_EQ(entries(folder.path()), before) << "no partial file beside it";
  }
}

}  // namespace
