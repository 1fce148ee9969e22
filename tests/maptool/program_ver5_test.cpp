// Runs "ToVer5" of the KWMapTool program on kit maps whose town and street
// searches carry the house bits, and reads the archive back with unzip.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/bytes/byte_io.h"
#include "tests/common/disk_faults.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/maptool/container_member.h"
#include "tests/maptool/program_runner.h"
#include "tests/maptool/resources_fixture.h"
#include "tests/maptool/search/search_fixture.h"

namespace {

using maptooltest::Result;
using maptooltest::runMapToolFrom;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

// The region words of a file's 9-byte index entries, in order.
std::vector<std::uint16_t> indexWords(const std::string& file) {
  std::vector<std::uint16_t> words;
  const auto* b = reinterpret_cast<const std::uint8_t*>(file.data());
  const std::uint32_t offset = loadU32le(b + 112), count = loadU32le(b + 116);
  for (std::uint32_t i = 0; i < count; ++i) words.push_back(loadU16le(b + offset + 9 * i + 4));
  return words;
}

// Every index word set to its house bits and a region, the last using all 14 bits.
searchfixture::Bytes withHouseBits(searchfixture::Bytes file) {
  const std::uint32_t offset = loadU32le(file.data() + 112), count = loadU32le(file.data() + 116);
  for (std::uint32_t i = 0; i < count; ++i)
    searchfixture::set16(&file, offset + 9 * i + 4, (i % 2 ? 0x8000u : 0x4000u) | (i + 1 == count ? 0x3FFFu : i));
  return file;
}

using maptooltest::unzipMember;

struct Ver5Map {
  kwtest::TempFolder root;
  // Two levels below the temporary folder, so that a name that escapes
  // lands where the test can see it.
  std::filesystem::path mapFolder = root.path() / "a" / "b";
  std::string path = (mapFolder / "m.qnm").string();
  searchfixture::Bytes towns, streets;

  explicit Ver5Map(bool withTowns = true, std::uint16_t streetVersion = 5, const std::string& townMember = "m.tnm",
                   const std::string& poiMember = "") {
    std::filesystem::create_directories(mapFolder);
    EXPECT_TRUE(maptooltest::writeResources(mapFolder));
    towns = withHouseBits(searchfixture::oldTownFile(6, {u"Alpha", u"Beta", u"Gamma"}).write());
    const searchfixture::OldStreetLayout layout({{u"Ringweg", 10, 20, 0, 0, {}}, {u"Bahnhofstr", 11, 21, 1, 0, {}}});
    streets = streetVersion == 5 ? withHouseBits(layout.file(5).write())
                                 : searchfixture::plainNewFile(searchfixture::NewLayout({}), 3, streetVersion, {u"R"})
                                       .write();
    kwtest::CatalogText catalog;
    catalog.key("#uniqueid:", "9").key("#codepage:", "1251").key("#title:", "Testland").key("#roads:", "m.ist");
    if (withTowns) catalog.key("#mapTowns:", townMember);
    if (!poiMember.empty()) catalog.key("#mapPoi:", poiMember);
    catalog.extent(60, 10, 50, 20, 55, 15, 0).cell("c.qnm", 60, 10, 50, 20);
    std::vector<std::pair<std::string, std::string>> members = {
        {"Catalog", catalog.text()}, {"m.ist", std::string(streets.begin(), streets.end())}, {"c.qnm", "cell"}};
    if (withTowns) members.push_back({townMember, std::string(towns.begin(), towns.end())});
    EXPECT_TRUE(kwtest::makeZip(path, members));
  }
  Result run() { return runMapToolFrom(mapFolder, {"Type=ToVer5", "InFile=" + path}); }
};

TEST(MapToolVer5, ToVer5ClearsTheHouseBitsOfBothSearches) {
  Ver5Map map;
  const std::string catalogBefore = unzipMember(map.path, "Catalog");
  Result result = map.run();
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(std::system(("unzip -tq " + kwtest::shellQuote(map.path) + " > /dev/null").c_str()), 0);
  for (const char* member : {"m.tnm", "m.ist"}) {
    const std::string bytes = unzipMember(map.path, member);
    ASSERT_GT(bytes.size(), 368u) << member;
    const std::vector<std::uint16_t> words = indexWords(bytes);
    ASSERT_FALSE(words.empty());
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i] & 0xC000, 0) << member << " " << i;
      EXPECT_EQ(words[i], i + 1 == words.size() ? 0x3FFF : i) << "the region stays";
    }
    EXPECT_EQ(loadU32le(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 68) & 2, 2u) << member;
    EXPECT_FALSE(std::filesystem::exists(map.mapFolder / member)) << "no loose copy left";
  }
  EXPECT_EQ(unzipMember(map.path, "Catalog"), catalogBefore);
  EXPECT_EQ(unzipMember(map.path, "c.qnm"), "cell");

  // Twice gives the same files.
  const std::string towns = unzipMember(map.path, "m.tnm"), streets = unzipMember(map.path, "m.ist");
  result = map.run();
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(unzipMember(map.path, "m.tnm"), towns);
  EXPECT_EQ(unzipMember(map.path, "m.ist"), streets);
}

TEST(MapToolVer5, FailuresLeaveTheArchiveAndLogToAnExistingToVer5File) {
  struct Case {
    const char* what;
    bool withTowns;
    std::uint16_t streetVersion;
    const char* message;
  } cases[] = {
      {"no town search", false, 5, "Map town search in map '%s' is not initialized\r\n"},
      {"a street search in byte planes", true, 7, "Search in map '%s' is not processed\r\n"},
  };
  for (const Case& c : cases) {
    Ver5Map map(c.withTowns, c.streetVersion);
    const std::string before = kwtest::readFile(map.path);
    map.root.write("a/b/m.toVer5", "log\r\n");
    const Result result = map.run();
    EXPECT_EQ(result.exitCode, 1) << c.what;
    char line[512];
    std::snprintf(line, sizeof line, c.message, map.path.c_str());
    EXPECT_EQ(result.output, line + ("Failure to convert file " + map.path + "\n")) << c.what;
    EXPECT_EQ(kwtest::readFile(map.mapFolder / "m.toVer5"), std::string("log\r\n") + line) << c.what;
    EXPECT_EQ(kwtest::readFile(map.path), before) << c.what;
    EXPECT_FALSE(std::filesystem::exists(map.mapFolder / "m.tnm")) << c.what;
  }
  // Without a ".toVer5" file nothing is written; without "InFile=" the run goes on and fails.
  Ver5Map map(false);
  EXPECT_EQ(map.run().exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(map.mapFolder / "m.toVer5"));
  const Result missing = runMapToolFrom(map.mapFolder, {"Type=ToVer5"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.output,
            "No 'InFile=' keyword in command line\r\n"
            "Map '' is not loaded: no file named\r\nFailure to convert file \n");
}

// On a full disk the loose copy beside the map cannot be written: the run
// says which file and why, and leaves neither a copy (an empty "m.tnm" would
// stand for the member) nor its temporary file, and the archive as it was.
TEST(MapToolVer5, AFullDiskLeavesNoCopyBesideTheMap) {
  Ver5Map map;
  const std::string before = kwtest::readFile(map.path);
  const Result result = runMapToolFrom(map.mapFolder, {"Type=ToVer5", "InFile=" + map.path},
                                       kwtest::diskFaultEnvironment(kwtest::DiskFault::kFull, map.mapFolder));
  EXPECT_EQ(result.exitCode, 1);
  const std::string copy = (map.mapFolder / "m.tnm").string();
  EXPECT_EQ(result.output, "Search in map '" + map.path + "' is not processed: '" + copy +
                               "' cannot be written: No space left on device\r\nFailure to convert file " + map.path +
                               "\n");
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(std::filesystem::exists(map.mapFolder / "m._tnm"));
  EXPECT_EQ(kwtest::readFile(map.path), before);
}

// Member names come from the package's catalogue: one that leaves the map's
// folder is never written, and a failed run deletes no file the catalogue
// names.
TEST(MapToolVer5, CatalogueNamesNeverLeaveTheFolderNorDeleteOnFailure) {
  for (const char* escaping : {"../evil.tnm", "../../evil.tnm", "..\\evil.tnm"}) {
    Ver5Map map(true, 5, escaping);
    const std::string before = kwtest::readFile(map.path);
    const Result result = map.run();
    EXPECT_EQ(result.exitCode, 1) << escaping;
    EXPECT_EQ(kwtest::readFile(map.path), before) << escaping;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(map.root.path()))
      EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << escaping << ": " << entry.path();
  }
  // A street search that cannot be converted fails the run after the town
  // search was read: the loose file named by "#mapPoi:" stays.
  Ver5Map failing(true, 7, "m.tnm", "keep.poi");
  failing.root.write("a/b/keep.poi", "mine");
  EXPECT_EQ(failing.run().exitCode, 1);
  EXPECT_EQ(kwtest::readFile(failing.mapFolder / "keep.poi"), "mine");
  // Once the conversion succeeded, the loose copy goes as before.
  Ver5Map succeeding(true, 5, "m.tnm", "keep.poi");
  succeeding.root.write("a/b/keep.poi", "stale");
  ASSERT_EQ(succeeding.run().exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(succeeding.mapFolder / "keep.poi"));
}

// The archive is rewritten with every other member as it is: a damaged one
// (a cell, a router, a POI search) would be carried into it unseen. Each
// fails the run with the member named, and the archive stays as it was.
TEST(MapToolVer5, ADamagedMemberOfAnyKindFailsTheRun) {
  for (const char* member : {"c.qnm", "r.nch", "m.poi", "m.tnm"}) {
    SCOPED_TRACE(member);
    Ver5Map map(true, 5, "m.tnm", "m.poi");
    std::vector<std::pair<std::string, std::string>> members;
    for (const char* name : {"Catalog", "m.ist", "c.qnm", "m.tnm"}) members.push_back({name, unzipMember(map.path, name)});
    members.push_back({"r.nch", "router"});
    members.push_back({"m.poi", "poi search"});
    ASSERT_TRUE(kwtest::makeZip(map.path, members));
    const std::string damaged = kwtest::withWrongCrc(kwtest::readFile(map.path), member);
    map.root.write("a/b/m.qnm", damaged);
    const Result result = map.run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output.rfind("Map '" + map.path + "' is damaged: " + map.path + ":" + member + ": checksum mismatch", 0),
              0u)
        << result.output;
    EXPECT_EQ(kwtest::readFile(map.path), damaged);
  }
}

}  // namespace
