// The map conversions "CrtKWMap", "CrtKWNet" and "CrtKWWeb" run as a user
// runs them, on a kit map with a routing cell, a route cache and a route
// graph, and a resource catalogue beside the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kwlib/files/time_stamps.h"
#include "kwlib/route/ndx_cache.h"
#include "kwlib/search/search_header.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "maptool/conversion_context.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/route/route_chain.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/maptool/program_runner.h"
#include "tests/maptool/resources_fixture.h"

namespace {

namespace fs = std::filesystem;
using maptooltest::runMapToolFrom;

std::string text(const routefixture::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A road cell: two roads (class 1652) over three edges.
std::string roadCell() {
  kwtest::KitCell kit;
  kit.window[2] = kit.window[3] = 50000;
  kit.texts = std::u16string(u"Elm road\0", 9);
  kwtest::KitEdge a, b, c;
  a.vertices = {{10, 21}, {2001, 3005}, {4003, 4007}};
  b.vertices = {{4003, 4007}, {9001, 9001}};
  c.vertices = {{100, 100}, {300, 500}};
  kit.edges = {a, b, c};
  kit.lines = {{{1u << 8, 2u << 8}, false}, {{3u << 8}, false}};
  kit.features = {{1652, 0, {{17508, 6, 3}, {20, 8, 0}}}, {1652, 0, {{17508, 6, 9}}}};
  kit.references = {{1, 1u << 8 | 4}, {2, 2u << 8 | 4}};
  return kit.bytes();
}

std::string plainCell() {
  kwtest::KitCell kit;
  kit.window[2] = kit.window[3] = 50000;
  kit.nodes = {{1001, 2003}};
  kit.features = {{10, 0, {{132, 6, 3}}}};
  kit.references = {{1, 1u << 8 | 1}};
  return kit.bytes();
}

struct KitMap {
  std::vector<std::string> extraKeys;
  std::vector<std::pair<std::string, std::string>> extraMembers;
  bool identity = true;

  std::string write(const fs::path& folder, const std::string& name = "m.qnm") const {
    kwtest::CatalogText catalog;
    catalog.key("#title:", "Kit").key("#scamax:", "1000000");
    if (identity) catalog.key("#uniqueid:", "4660").key("#version:", "3").key("#subversion:", "1");
    catalog.key("#infRouter:", "InfRouter.qnm").key("#residentRouter:", "m.nch");
    for (const std::string& line : extraKeys) catalog.line(line);
    catalog.extent(56, 37, 55, 38, 55.5, 37.5, 50000).cell("a.qnm", 56, 37, 55, 38);
    std::vector<std::pair<std::string, std::string>> members = {
        {"Catalog", catalog.text()},
        {"InfRouter.qnm", roadCell()},
        {"a.qnm", plainCell()},
        {"m.nch", text(routefixture::StoredCache().write())},
        {"Router.ndx", text(routefixture::chainGraph().write())}};
    members.insert(members.end(), extraMembers.begin(), extraMembers.end());
    const std::string path = (folder / name).string();
    EXPECT_TRUE(kwtest::makeZip(path, members));
    return path;
  }
};

class MapToolConversion : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(maptooltest::writeResources(program.path())); }

  kwtest::ProgramResult convert(const std::string& type, const std::string& map, const fs::path& out,
                                std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"Type=" + type, "InFile=" + map, "OutFolder=" + out.string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runMapToolFrom(program.path(), arguments);
  }

  kwtest::TempFolder program, maps, out;
};

std::string opening(const std::string& map, const char* kind) {
  return "'" + map + "' is converting in " + kind + " format. BN=70.\n";
}

// The catalogue value of a container's value table (descriptor at 72).
std::int32_t storedValue(const std::string& bytes, std::uint32_t field) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return static_cast<std::int32_t>(platform::bytes::loadU32le(data + platform::bytes::loadU32le(data + 72) + 4 * field));
}

TEST_F(MapToolConversion, KwmapHoldsTheCellsAndTheRenumberedRouteCache) {
  const std::string map = KitMap().write(maps.path());
  const auto result = convert("CrtKWMap", map, out.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, opening(map, "kwmap"));
  const fs::path written = out.path() / "m.kwmap";
  ASSERT_TRUE(fs::exists(written));
  const auto check = maptooltest::runMapTool({"Type=KwMapTest", "InFile=" + written.string()});
  EXPECT_NE(check.output.find("has correct crc."), std::string::npos) << check.output;

  // The workbench opens it: the map cell became a coded cell, the route
  // cache is the source cache renumbered, with the map's identity.
  kwlib::workbench::QnmMap opened;
  int kind = 0;
  kwlib::workbench::QnmExtent extent;
  ASSERT_EQ(opened.Open(written.string().c_str(), &kind, &extent), 1);
  const fs::path cell = out.path() / "a.out";
  EXPECT_EQ(opened.ExtractMember("a.bcm", platform::win::utf8ToUtf16(cell.string()).c_str()), 1);
  const fs::path cache = out.path() / "cache.out";
  ASSERT_EQ(opened.ExtractMember("m.nch", platform::win::utf8ToUtf16(cache.string()).c_str()), 1);
  const std::string bytes = kwtest::readFile(cache);
  KwIo::CBinStreamReadMemBuf stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  const auto loaded = jRgNdxCache::load(&stream, RouteMapIdentity{4660, 3, 1, 0});
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->edgeCount, 6u);
  EXPECT_EQ(kwtest::readFile(written).substr(0, 4), "PMWK");
  // Nothing is left beside the source map.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(maps.path())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"m.qnm"});
}

TEST_F(MapToolConversion, TwoRunsDifferOnlyInTheirTimes) {
  const std::string map = KitMap().write(maps.path());
  const fs::path first = out.path() / "1", second = out.path() / "2";
  fs::create_directories(first);
  fs::create_directories(second);
  kwlib::setClockForTesting({});
  ASSERT_EQ(convert("CrtKWMap", map, first).exitCode, 0);
  ASSERT_EQ(convert("CrtKWMap", map, second).exitCode, 0);
  std::string a = kwtest::readFile(first / "m.kwmap"), b = kwtest::readFile(second / "m.kwmap");
  ASSERT_EQ(a.size(), b.size());
  const auto blank = [](std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::uint32_t values = platform::bytes::loadU32le(data + 72);
    for (std::size_t at : {std::size_t(6), std::size_t(7), std::size_t(16), std::size_t(17), std::size_t(18),
                           std::size_t(19), std::size_t(104), std::size_t(105), std::size_t(106), std::size_t(107)})
      bytes[at] = 0;
    for (std::uint32_t field = 78; field <= 82; ++field) bytes.replace(values + 4 * field, 4, 4, '\0');
  };
  EXPECT_GE(storedValue(a, 78), 2024);
  blank(a);
  blank(b);
  EXPECT_TRUE(a == b);
}

TEST_F(MapToolConversion, FailuresNameTheMapAndLeaveNoOutput) {
  struct Case {
    const char* name;
    KitMap map;
    std::string type;
    std::string message;
  };
  KitMap withoutIdentity;
  withoutIdentity.identity = false;
  KitMap withoutCache;
  withoutCache.extraKeys = {};
  // A street search already made for version-5 readers.
  SearchHeader header;
  header.version = 5;
  header.kind = kSearchKindStreet;
  header.flags = kSearchFlagConverted;
  std::string search(kSearchHeaderBytes, '\0');
  SearchHeader_Write(header, reinterpret_cast<std::uint8_t*>(search.data()), kSearchHeaderBytes);
  KitMap version5;
  version5.extraKeys = {"#roads:m.ist"};
  version5.extraMembers = {{"m.ist", search}};
  const Case cases[] = {
      {"identity", withoutIdentity, "CrtKWMap", "\tError! Map '%s' is not prepared for convertion in KWMap format.\n"},
      {"version 5", version5, "CrtKWMap", "\tError! Map '%s' processed for ver.5. Can't be converted in kwmap format.\n"},
      // Web cells need the cell grid of the online form.
      {"no grid", KitMap(), "CrtKWWeb", "\tError!. Map '%s' does not contain squares to convert in kwweb format.\n"},
  };
  for (const Case& c : cases) {
    kwtest::TempFolder folder, target;
    const std::string map = c.map.write(folder.path());
    const auto result = convert(c.type, map, target.path());
    std::string message = c.message;
    message.replace(message.find("%s"), 2, map);
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_EQ(result.output, opening(map, c.type == "CrtKWWeb" ? "kwweb" : "kwmap") + message) << c.name;
    EXPECT_TRUE(fs::is_empty(target.path())) << c.name;
  }

  // A map that is not there, and a program without its resources.
  auto result = convert("CrtKWNet", (maps.path() / "none.qnm").string(), out.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("\tError!. Map '"), std::string::npos) << result.output;
  kwtest::TempFolder bare;
  const std::string map = KitMap().write(maps.path());
  result = runMapToolFrom(bare.path(), {"Type=CrtKWMap", "InFile=" + map});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("\tError! Cannot initialize '"), std::string::npos) << result.output;
}

TEST(MapToolConversionRun, WebWithoutNetIsRefusedBeforeAnything) {
  maptool::ConversionContext context;
  EXPECT_FALSE(maptool::ConvertMap("", &context, false, true, true, "m.qnm", nullptr, {}));
  EXPECT_EQ(context.message, "\tError!. Wrong flags.\n");
}

}  // namespace
