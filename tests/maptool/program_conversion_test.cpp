// The map conversions "CrtKWMap", "CrtKWNet" and "CrtKWWeb" run as a user
// runs them, on a kit map with a routing cell, a route cache and a route
// graph, and a resource catalogue beside the program.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kwlib/files/time_stamps.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/route/ndx_cache.h"
#include "kwlib/route/ndx_graph.h"
#include "kwlib/route/ndx_turn_data.h"
#include "kwlib/search/search_header.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "maptool/conversion_context.h"
#include "maptool/poi/poi_builder.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"
#include "platform/win/file_lock.h"
#include "tests/common/disk_faults.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/maptool/relief/relief_map_fixture.h"
#include "tests/kwlib/route/route_chain.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/maptool/container_member.h"
#include "tests/maptool/program_runner.h"
#include "tests/maptool/resources_fixture.h"

namespace {

namespace fs = std::filesystem;
using maptooltest::memberOf;
using maptooltest::runMapToolFrom;

std::string text(const routefixture::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

kwtest::KitCell kitCell(bool grid) {
  kwtest::KitCell kit;
  kit.window[2] = kit.window[3] = 50000;
  kit.grid = grid;
  const std::int32_t values[6] = {4, 4, 0, 0, 50000, 50000};
  std::copy(std::begin(values), std::end(values), kit.gridValues);
  return kit;
}

// A road cell: two roads (class 1652) over three edges; the first road
// starts on the west edge of the coverage, the second is of a type that
// never leaves the map.
std::string roadCell(bool grid = false) {
  kwtest::KitCell kit = kitCell(grid);
  kit.texts = std::u16string(u"Elm road\0", 9);
  kwtest::KitEdge a, b, c;
  a.vertices = {{0, 21000}, {2001, 21000}, {4003, 24007}};
  b.vertices = {{4003, 24007}, {9001, 29001}};
  c.vertices = {{0, 100}, {300, 500}};
  kit.edges = {a, b, c};
  kit.lines = {{{1u << 8, 2u << 8}, false}, {{3u << 8}, false}};
  kit.features = {{1652, 0, {{17508, 6, 3}, {20, 8, 0}}}, {1652, 0, {{17508, 6, 7}}}};
  kit.references = {{1, 1u << 8 | 4}, {2, 2u << 8 | 4}};
  return kit.bytes();
}

std::string plainCell(bool grid = false) {
  kwtest::KitCell kit = kitCell(grid);
  kit.nodes = {{1001, 2003}};
  kit.features = {{10, 0, {{132, 6, 3}}}};
  kit.references = {{1, 1u << 8 | 1}};
  return kit.bytes();
}

// The coverage: one line along the cells' edge.
std::string coverageCell(bool grid) {
  kwtest::KitCell kit = kitCell(grid);
  kwtest::KitEdge edge;
  edge.vertices = {{0, 0}, {50000, 0}, {50000, 50000}, {0, 50000}, {0, 0}};
  kit.edges = {edge};
  kit.features = {{1, 0, {{132, 6, 1}}}};
  kit.references = {{1, 1u << 8 | 2}};
  return kit.bytes();
}


// An old-layout search header: a street search (version 5) the navigation
// containers build anew, or a town search (version 6).
std::string oldSearch(std::uint32_t kind, std::uint16_t version, std::uint32_t flags = 0) {
  SearchHeader header;
  header.version = version;
  header.kind = kind;
  header.flags = flags;
  std::string search(kSearchHeaderBytes, '\0');
  SearchHeader_Write(header, reinterpret_cast<std::uint8_t*>(search.data()), kSearchHeaderBytes);
  return search;
}

struct KitMap {
  std::vector<std::string> extraKeys;
  std::vector<std::pair<std::string, std::string>> extraMembers;
  std::vector<std::string> cellsWithoutMembers;  // cell lines naming no member
  std::string plainCellBytes;                    // "a.qnm" other than a plain cell
  bool identity = true;
  bool grid = false;        // cells stored by the squares of their grid (web maps)
  bool routerGrid = false;  // the routing cell alone gridded, as the workbench exports
  bool coverage = false;    // a coverage cell, for the entry and exit points
  bool relief = false;

  std::string write(const fs::path& folder, const std::string& name = "m.qnm") const {
    kwtest::CatalogText catalog;
    catalog.key("#title:", "Kit").key("#scamax:", "1000000");
    if (identity) catalog.key("#uniqueid:", "4660").key("#version:", "3").key("#subversion:", "1");
    catalog.key("#residentRouter:", "m.nch");
    if (coverage) catalog.key("#coverage:", "Coverage.qnm");
    for (const std::string& line : extraKeys) catalog.line(line);
    // The routing cell is named by its cell line, as packages name it.
    catalog.extent(56, 37, 55, 38, 55.5, 37.5, 50000).cell("@*&InfRouter.qnm", 56, 37, 55, 38);
    catalog.cell("a.qnm", 56, 37, 55, 38);
    for (const std::string& cell : cellsWithoutMembers) catalog.cell(cell, 56, 37, 55, 38);
    if (relief) catalog.cell("rel.qnm", 56, 37, 55, 38, {0, 0, 0, 0x100});
    std::vector<std::pair<std::string, std::string>> members = {
        {"Catalog", catalog.text()},
        {"InfRouter.qnm", roadCell(grid || routerGrid)},
        {"a.qnm", plainCellBytes.empty() ? plainCell(grid) : plainCellBytes},
        {"m.nch", text(routefixture::StoredCache().write())},
        {"Router.ndx", text(routefixture::chainGraph().write())}};
    if (coverage) members.push_back({"Coverage.qnm", coverageCell(grid)});
    if (relief) {
      kwtest::KitCell cell = relieffixture::reliefCell();
      cell.grid = grid;
      members.push_back({"rel.qnm", cell.bytes()});
    }
    members.insert(members.end(), extraMembers.begin(), extraMembers.end());
    const std::string path = (folder / name).string();
    EXPECT_TRUE(kwtest::makeZip(path, members));
    return path;
  }
};

class MapToolConversion : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(maptooltest::writeResources(program.path(), u"Q", true)); }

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

const std::uint8_t* bytesOf(const std::string& bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }
std::uint32_t u32At(const std::string& bytes, std::size_t at) {
  return at + 4 <= bytes.size() ? platform::bytes::loadU32le(bytesOf(bytes) + at) : 0;
}
std::uint16_t u16At(const std::string& bytes, std::size_t at) {
  return at + 2 <= bytes.size() ? platform::bytes::loadU16le(bytesOf(bytes) + at) : 0;
}

// The catalogue value of a container's value table (descriptor at 72).
std::int32_t storedValue(const std::string& bytes, std::uint32_t field) {
  return static_cast<std::int32_t>(u32At(bytes, u32At(bytes, 72) + 4 * field));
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
  // A street search already made for version-5 readers.
  KitMap version5;
  version5.extraKeys = {"#roads:m.ist"};
  version5.extraMembers = {{"m.ist", oldSearch(kSearchKindStreet, 5, kSearchFlagConverted)}};
  // A written navigation container whose atlas town search (not converted
  // by this command) is still in the old layout.
  // Gridded for its router only (as every export is): not prepared for online use.
  KitMap exported;
  exported.routerGrid = exported.coverage = true;
  exported.extraKeys = {"#roads:m.ist"};
  exported.extraMembers = {{"m.ist", oldSearch(kSearchKindStreet, 5)}};
  KitMap oldAtlas;
  oldAtlas.coverage = true;
  oldAtlas.extraKeys = {"#roads:m.ist", "#codepage:1251", "#searchGlobalTowns:m.sdt"};
  oldAtlas.extraMembers = {{"m.ist", oldSearch(kSearchKindStreet, 5)}, {"m.sdt", oldSearch(kSearchKindTown, 6)}};
  const Case cases[] = {
      {"identity", withoutIdentity, "CrtKWMap", "\tError! Map '%s' is not prepared for convertion in KWMap format.\n"},
      {"version 5", version5, "CrtKWMap",
       "\tError! Map '%s' processed for ver.5. Can't be converted in kwmap format.\n"},
      // Web cells need the cell grid of the online form.
      {"no grid", KitMap(), "CrtKWWeb", "\tError!. Map '%s' does not contain squares to convert in kwweb format.\n"},
      {"router grid only", exported, "CrtKWWeb", "\tError!. Map '%s' is not prepared to use in online mode.\n"},
      // Written, then refused: the entry and exit points need the coverage.
      {"no coverage", KitMap(), "CrtKWNet", "\tError! Map '%s' false in MakeEntryExits.\n"},
      {"old atlas towns", oldAtlas, "CrtKWNet", "\tError! Map '%s' has old 'sdt' atlas town search file.\n"},
  };
  for (const Case& c : cases) {
    kwtest::TempFolder folder, target;
    const std::string map = c.map.write(folder.path());
    const auto result = convert(c.type, map, target.path());
    std::string message = c.message;
    message.replace(message.find("%s"), 2, map);
    EXPECT_EQ(result.exitCode, 1) << c.name;
    const char* kind = c.type == "CrtKWWeb" ? "kwweb" : c.type == "CrtKWNet" ? "kwnet" : "kwmap";
    EXPECT_EQ(result.output, opening(map, kind) + message) << c.name;
    EXPECT_TRUE(fs::is_empty(target.path())) << c.name << ": nothing written, not even a search log";
  }

  // Maps that do not load say why, and a program without its resources.
  maps.write("noise.qnm", kwtest::noiseBytes(2000));
  for (const auto& [file, cause] : {std::pair<std::string, std::string>{"none.qnm", "No such file or directory"},
                                    {"noise.qnm", "not a zip archive"}}) {
    const std::string path = (maps.path() / file).string();
    const auto result = convert("CrtKWNet", path, out.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, opening(path, "kwnet") + "\tError!. Map '" + path + "' is not loaded: " + cause + ".\n");
  }
  kwtest::TempFolder bare;
  const std::string map = KitMap().write(maps.path());
  const auto result = runMapToolFrom(bare.path(), {"Type=CrtKWMap", "InFile=" + map});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("\tError! Cannot initialize '"), std::string::npos) << result.output;
}

// A member that fails its CRC-32 fails the conversion, whichever member it
// is (also one that no step of the conversion reads); an older output stays
// as it was and no new one takes its name.
TEST_F(MapToolConversion, DamagedMembersFailTheConversionAndKeepTheOlderOutput) {
  const struct {
    const char* type;
    const char* member;
    const char* output;
  } cases[] = {
      {"CrtKWMap", "a.qnm", "m.kwmap"},
      {"CrtKWNet", "a.qnm", "m.kwnet"},
      {"CrtKWNet", "m.nch", "m.kwnet"},
      {"CrtKWMap", "Readme.txt", "m.kwmap"},
      {"CrtKWNet", "Readme.txt", "m.kwnet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.member);
    kwtest::TempFolder folder, target;
    KitMap kit;
    kit.coverage = true;
    kit.extraMembers = {{"Readme.txt", "a member no conversion reads"}};
    const std::string map = kit.write(folder.path());
    folder.write("m.qnm", kwtest::withWrongCrc(kwtest::readFile(map), c.member));
    target.write(c.output, "older output");
    const auto result = convert(c.type, map, target.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("\tError! Map '" + map + "' is damaged: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(std::string(c.member) + ": checksum mismatch"), std::string::npos) << result.output;
    EXPECT_EQ(kwtest::readFile(target.path() / c.output), "older output");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(target.path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{c.output});
  }
}

// The container kind a conversion command writes, and its file for "m.qnm".
struct Output {
  std::string kind, file;
};
Output outputOf(const std::string& type) {
  const std::string kind = type == "CrtKWMap" ? "kwmap" : type == "CrtKWNet" ? "kwnet" : "kwweb";
  return {kind, "m." + kind};
}

// After a failed conversion: the older output as it was and nothing else.
void expectOnlyTheOlderOutput(const fs::path& folder, const std::string& file) {
  EXPECT_EQ(kwtest::readFile(folder / file), "older output");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{file});
}

// A member the catalogue names and the container needs, missing or not what
// the catalogue says it is, fails both conversions before anything is
// written; a cell that does not convert fails them when written. The older
// output stays, and no new one takes its name.
TEST_F(MapToolConversion, AMissingOrUnreadableMemberFailsTheConversion) {
  struct Case {
    const char* name;
    KitMap map;
    std::string message;
  };
  const std::string noise = kwtest::noiseBytes(600);
  std::vector<Case> cases;
  const auto add = [&](const char* name, std::vector<std::string> keys,
                       std::vector<std::pair<std::string, std::string>> members, std::string message) {
    KitMap map;
    map.coverage = true;
    map.extraKeys = std::move(keys);
    map.extraMembers = std::move(members);
    cases.push_back({name, map, std::move(message)});
  };
  const std::string missing = "\tError! In map '%s' the member '%m' that the catalogue names is missing.\n";
  add("street search deleted", {"#roads:m.ist"}, {}, missing);
  add("street search of noise", {"#roads:m.ist"}, {{"m.ist", noise}},
      "\tError! In map '%s' the member '%m' is not a readable street search.\n");
  // Its header places the records beyond the end of the member.
  SearchHeader cutHeader;
  cutHeader.version = 5;
  cutHeader.kind = kSearchKindStreet;
  cutHeader.recordArea = {kSearchHeaderBytes, 4000};
  std::string cut(kSearchHeaderBytes + 100, '\0');
  SearchHeader_Write(cutHeader, reinterpret_cast<std::uint8_t*>(cut.data()), kSearchHeaderBytes);
  add("street search cut short", {"#roads:m.ist"}, {{"m.ist", cut}},
      "\tError! In map '%s' the member '%m' is not a readable street search.\n");
  add("town search named but absent", {"#mapTowns:q.tnm"}, {{"m.tnm", oldSearch(kSearchKindTown, 6)}}, missing);
  add("town search of another kind", {"#mapTowns:m.tnm"}, {{"m.tnm", oldSearch(kSearchKindStreet, 5)}},
      "\tError! In map '%s' the member '%m' is not a readable town search.\n");
  add("POI search deleted", {"#mapPoi:m.poi"}, {}, missing);
  cases.back().map.extraKeys.push_back("#roads:m.ist");
  cases.back().map.extraMembers.push_back({"m.ist", oldSearch(kSearchKindStreet, 5)});
  KitMap cellLine;
  cellLine.coverage = true;
  cellLine.cellsWithoutMembers = {"gone.qnm"};
  cases.push_back({"a cell line for an absent member", cellLine, missing});
  // A cell of noise is read and refused by the cell conversion.
  KitMap noiseCell;
  noiseCell.coverage = true;
  noiseCell.plainCellBytes = noise;
  cases.push_back({"a cell of noise", noiseCell,
                   "\tWarning!. Cell 'a.qnm' is not loaded from qnm. Probably has too big objects.\n"
                   "\tWarning! In map '%s' not all the cells have been converted in KWMap format.\n"
                   "\tError! Map '%s' is not converted in %k format: no container is written.\n"});
  const char* members[] = {"m.ist", "m.ist", "m.ist", "q.tnm", "m.tnm", "m.poi", "gone.qnm", ""};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    for (const char* type : {"CrtKWMap", "CrtKWNet"}) {
      SCOPED_TRACE(std::string(cases[k].name) + " " + type);
      kwtest::TempFolder folder, target;
      const std::string map = cases[k].map.write(folder.path());
      const Output output = outputOf(type);
      target.write(output.file, "older output");
      const auto result = convert(type, map, target.path());
      std::string message = cases[k].message;
      for (const auto& [mark, text] : {std::pair<std::string, std::string>{"%s", map}, {"%m", members[k]},
                                       {"%k", output.kind}})
        for (std::size_t at; (at = message.find(mark)) != std::string::npos;) message.replace(at, 2, text);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.output, opening(map, output.kind.c_str()) + message);
      expectOnlyTheOlderOutput(target.path(), output.file);
    }
  }
}

// The output folder full or read-only: the message names the map, the file
// and the cause, in the container's own format, and the older output stays.
TEST_F(MapToolConversion, AFullOrReadOnlyOutputFolderIsNamedWithItsCause) {
  KitMap kit;
  kit.coverage = true;
  const std::string map = kit.write(maps.path());
  const struct {
    kwtest::DiskFault fault;
    const char* type;
    const char* file;
    const char* what;
  } cases[] = {{kwtest::DiskFault::kFull, "CrtKWMap", "m._kwmap", "cannot be written: No space left on device"},
               {kwtest::DiskFault::kFull, "CrtKWNet", "m._kwnet", "cannot be written: No space left on device"},
               {kwtest::DiskFault::kReadOnly, "CrtKWNet", "m.kwnet", "cannot be created: Permission denied"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.what);
    kwtest::TempFolder target;
    const Output output = outputOf(c.type);
    target.write(output.file, "older output");
    const auto result = runMapToolFrom(program.path(), {"Type=" + std::string(c.type), "InFile=" + map,
                                                        "OutFolder=" + target.path().string()},
                                       kwtest::diskFaultEnvironment(c.fault, target.path()));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, opening(map, output.kind.c_str()) + "\tError! Map '" + map + "' is not converted in " +
                                 output.kind + " format: '" + (target.path() / c.file).string() + "' " + c.what +
                                 ".\n");
    expectOnlyTheOlderOutput(target.path(), output.file);
  }
}

// The temporary container of an interrupted conversion is written anew, said
// in a note that leaves the run a success; one that another conversion is
// writing (it holds its lock) is left to it.
TEST_F(MapToolConversion, ATemporaryContainerIsTakenOverOnlyWhenNobodyWritesIt) {
  KitMap kit;
  kit.coverage = true;
  const std::string map = kit.write(maps.path());
  const fs::path temporary = out.path() / "m._kwnet";
  out.write("m._kwnet", "left by a killed run");
  auto result = convert("CrtKWNet", map, out.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, opening(map, "kwnet") + "\tNote: '" + temporary.string() +
                               "', left by a conversion that did not end, is written anew.\n");
  EXPECT_EQ(kwtest::readFile(out.path() / "m.kwnet").substr(0, 4), "PMWK");
  EXPECT_FALSE(fs::exists(temporary));

  out.write("m._kwnet", "being written");
  const platform::win::LockedFile other = platform::win::openLocked(temporary, false);
  ASSERT_GE(other.fd, 0);
  const std::string before = kwtest::readFile(out.path() / "m.kwnet");
  result = convert("CrtKWNet", map, out.path());
  ::close(other.fd);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, opening(map, "kwnet") + "\tError! Map '" + map + "' is not converted in kwnet format: '" +
                               (out.path() / "m.kwnet").string() +
                               "' cannot be created: another conversion is writing it.\n");
  EXPECT_EQ(kwtest::readFile(temporary), "being written");
  EXPECT_EQ(kwtest::readFile(out.path() / "m.kwnet"), before);
}

// A navigation container is made whole under its temporary name (its entry
// and exit points added and its searches checked there): a later step that
// fails leaves the older output as it was.
TEST_F(MapToolConversion, ANavigationContainerFailingItsChecksKeepsTheOlderOutput) {
  KitMap oldAtlas;
  oldAtlas.coverage = true;
  oldAtlas.extraKeys = {"#roads:m.ist", "#codepage:1251", "#searchGlobalTowns:m.sdt"};
  oldAtlas.extraMembers = {{"m.ist", oldSearch(kSearchKindStreet, 5)}, {"m.sdt", oldSearch(kSearchKindTown, 6)}};
  KitMap passing = oldAtlas;
  passing.extraKeys.pop_back();
  passing.extraMembers.pop_back();
  const struct {
    const char* name;
    KitMap map;
    int exitCode;
  } cases[] = {{"fails the search check", oldAtlas, 1},
               {"fails the entry and exit points", KitMap(), 1},
               {"passes", passing, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kwtest::TempFolder folder, target;
    const std::string map = c.map.write(folder.path());
    target.write("m.kwnet", "older output");
    const auto result = convert("CrtKWNet", map, target.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    const std::string left = kwtest::readFile(target.path() / "m.kwnet");
    if (c.exitCode != 0) EXPECT_EQ(left, "older output");
    else EXPECT_EQ(left.substr(0, 4), "PMWK");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"m.kwnet"});
  }
}

constexpr std::uint32_t kStreetsKind = 56, kEntriesKind = 107;

TEST_F(MapToolConversion, KwnetCarriesEntryExitPointsAndTheRebuiltStreetSearch) {
  KitMap kit;
  kit.coverage = true;
  kit.extraKeys = {"#roads:m.ist", "#codepage:1251", "#country:RU"};
  kit.extraMembers = {{"m.ist", oldSearch(kSearchKindStreet, 5)}};
  const std::string map = kit.write(maps.path());
  const auto result = convert("CrtKWNet", map, out.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, opening(map, "kwnet"));
  const fs::path written = out.path() / "m.kwnet";
  const auto check = maptooltest::runMapTool({"Type=KwMapTest", "InFile=" + written.string()});
  EXPECT_NE(check.output.find("has correct crc."), std::string::npos) << check.output;

  // One road starts on the coverage's west edge: one start record; the road
  // of type 7 on the same edge gives none.
  const std::string entries = memberOf(written, kEntriesKind);
  ASSERT_EQ(entries.size(), 28u + 32u);
  EXPECT_EQ(entries.substr(0, 4), "PMWK");
  EXPECT_EQ(u16At(entries, 4), 1);
  EXPECT_EQ(u32At(entries, 20), 28u);
  EXPECT_EQ(u32At(entries, 24), 1u);
  EXPECT_GT(static_cast<std::int32_t>(u32At(entries, 28 + 8)), 0) << "the part's start";
  EXPECT_EQ(u32At(entries, 28 + 12), 0u) << "position 0.0";
  EXPECT_EQ(u16At(entries, 28 + 16), 3);
  EXPECT_EQ(u16At(entries, 28 + 24), 0);
  EXPECT_NEAR(u16At(entries, 28 + 26), 90, 1) << "eastwards, one end on the boundary";

  // The street search was built anew in the new layout, in Russian.
  const std::string streets = memberOf(written, kStreetsKind);
  ASSERT_GE(streets.size(), kSearchHeaderBytes);
  EXPECT_EQ(u16At(streets, 4), 7);
  EXPECT_EQ(u16At(streets, 12), 'r' | 'u' << 8);

  // "ru" in lower case is no language code.
  kwtest::TempFolder other, target;
  kit.extraKeys = {"#roads:m.ist", "#codepage:1251", "#country:ru"};
  const std::string lower = kit.write(other.path());
  ASSERT_EQ(convert("CrtKWNet", lower, target.path()).exitCode, 0);
  EXPECT_EQ(u16At(memberOf(target.path() / "m.kwnet", kStreetsKind), 12), 0);
}

// A POI search of version 10 as the "Poi" command makes it, stamped with a
// creation hour.
std::string oldPoiSearch(const fs::path& folder, std::uint16_t* hourStamp) {
  PoiSearchBuilder builder;
  PoiSearch_Reset(&builder);
  PoiSearch_AddCategory(u"Food", &builder);
  constexpr std::int32_t kDegree = 11930464;
  PoiSearch_AddPoi(&builder, 0, 18000, u"Cafe", 55 * kDegree + 100, 37 * kDegree + 100);
  PoiSearch_AddPoi(&builder, 0, 18000, u"Bar", 55 * kDegree + 900, 37 * kDegree + 900);
  const fs::path path = folder / "source.poi";
  if (!PoiSearch_Write(path.string().c_str(), &builder)) return "";
  std::string bytes = kwtest::readFile(path);
  fs::remove(path);
  *hourStamp = u16At(bytes, 6);
  return bytes;
}

TEST_F(MapToolConversion, KwnetConvertsThePoiSearchWithTheMapsLanguageAndTime) {
  kwtest::TempFolder source;
  std::uint16_t hour = 0;
  KitMap kit;
  kit.coverage = true;
  kit.extraKeys = {"#mapPoi:m.poi", "#country:RU"};
  kit.extraMembers = {{"m.poi", oldPoiSearch(source.path(), &hour)}};
  ASSERT_NE(hour, 0);
  const std::string map = kit.write(maps.path());
  const auto result = convert("CrtKWNet", map, out.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const fs::path written = out.path() / "m.kwnet";
  const std::string poi = memberOf(written, 66);
  ASSERT_GE(poi.size(), kSearchHeaderBytes);
  EXPECT_EQ(u16At(poi, 4), 13);
  EXPECT_EQ(u16At(poi, 12), 'r' | 'u' << 8);
  EXPECT_EQ(u16At(poi, 6), hour) << "the source's creation time";
  EXPECT_EQ(storedValue(kwtest::readFile(written), 68), hour);
}

TEST_F(MapToolConversion, KwwebPacksItsMemberTableAndWritesTheElevationFile) {
  KitMap kit;
  kit.grid = kit.coverage = kit.relief = true;
  kit.extraKeys = {"#loadableRouter:m.nxi"};
  kit.extraMembers = {{"m.nxi", routefixture::chainTurnData(RouteMapIdentity{4660, 3, 1, 0})}};
  const std::string map = kit.write(maps.path());
  const auto result = convert("CrtKWWeb", map, out.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, opening(map, "kwweb"));
  EXPECT_TRUE(fs::exists(maps.path() / "m.elv"));
  const fs::path written = out.path() / "m.kwweb";
  const auto check = maptooltest::runMapTool({"Type=KwMapTest", "InFile=" + written.string()});
  EXPECT_NE(check.output.find("has correct crc."), std::string::npos) << check.output;
  const std::string bytes = kwtest::readFile(written);
  EXPECT_EQ(u32At(bytes, 88) & 0x40C, 0x40Cu) << "packed member table, relief";
  EXPECT_EQ(u32At(bytes, 40), 0xFFFFFFFFu);
  // The entry/exit data moved behind the packed table is the member's data.
  const std::string entries = memberOf(written, kEntriesKind);
  ASSERT_GE(entries.size(), 28u);
  EXPECT_EQ(u32At(bytes, 124), entries.size());
  EXPECT_EQ(bytes.substr(u32At(bytes, 120), entries.size()), entries);
  // The map's own turn data is taken as it is.
  EXPECT_EQ(memberOf(written, 48), routefixture::chainTurnData(RouteMapIdentity{4660, 3, 1, 0}));
}

// The names of a folder's entries, sorted.
std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Files of the user's in the map's folder under names the catalogue gives
// its members are no copies of a run's: every conversion, failed or not,
// leaves them as they were, and the run's own copies leave no trace.
TEST_F(MapToolConversion, FilesOfTheUsersNamedByTheCatalogueSurviveEveryConversion) {
  const struct {
    const char* type;
    bool streets;
    bool absentCameras;  // a speed-camera search the catalogue names and the archive lacks: the run fails
    int exitCode;
  } cases[] = {{"CrtKWMap", false, false, 0},
               {"CrtKWNet", true, false, 0},
               {"CrtKWMap", false, true, 1},
               {"CrtKWNet", true, true, 1}};
  const std::vector<std::string> users = {"keep_inside.scm", "m.ist", "m.nch"};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.absentCameras ? " failing" : ""));
    kwtest::TempFolder folder, target;
    KitMap kit;
    kit.coverage = true;
    if (c.streets) {
      kit.extraKeys.push_back("#roads:m.ist");
      kit.extraKeys.push_back("#codepage:1251");
      kit.extraMembers.push_back({"m.ist", oldSearch(kSearchKindStreet, 5)});
    }
    if (c.absentCameras) kit.extraKeys.push_back("#speedCams:keep_inside.scm");
    const std::string map = kit.write(folder.path());
    for (const std::string& name : users) folder.write(name, "the user's " + name);
    const auto result = convert(c.type, map, target.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    for (const std::string& name : users) EXPECT_EQ(kwtest::readFile(folder.path() / name), "the user's " + name);
    std::vector<std::string> expected = users;
    expected.push_back("m.qnm");
    EXPECT_EQ(entriesOf(folder.path()), expected);
    const std::vector<std::string> written =
        c.exitCode ? std::vector<std::string>{} : std::vector<std::string>{outputOf(c.type).file};
    EXPECT_EQ(entriesOf(target.path()), written);
  }
}

// Conversions of one package running at once, each into a folder of its
// own, all succeed: no run reads, overwrites or deletes the member copies of
// another.
TEST_F(MapToolConversion, ConversionsOfOnePackageAtOnceAllSucceed) {
  KitMap kit;
  kit.coverage = true;
  kit.extraKeys = {"#roads:m.ist", "#codepage:1251"};
  kit.extraMembers = {{"m.ist", oldSearch(kSearchKindStreet, 5)}};
  const std::string map = kit.write(maps.path());
  constexpr int kRuns = 4, kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<kwtest::TempFolder>> targets;
    std::vector<kwtest::ProgramResult> results(kRuns);
    // Every target exists before a run starts: a later push would move the
    // list under the runs reading it.
    for (int k = 0; k < kRuns; ++k) targets.push_back(std::make_unique<kwtest::TempFolder>());
    std::vector<std::thread> runs;
    for (int k = 0; k < kRuns; ++k)
      runs.emplace_back([&, k] { results[k] = convert("CrtKWNet", map, targets[k]->path()); });
    for (std::thread& run : runs) run.join();
    for (int k = 0; k < kRuns; ++k) {
      EXPECT_EQ(results[k].exitCode, 0) << results[k].output;
      EXPECT_EQ(entriesOf(targets[k]->path()), std::vector<std::string>{"m.kwnet"});
    }
    EXPECT_EQ(entriesOf(maps.path()), std::vector<std::string>{"m.qnm"});
  }
}

TEST(MapToolConversionRun, WebWithoutNetIsRefusedBeforeAnything) {
  maptool::ConversionContext context;
  EXPECT_FALSE(maptool::ConvertMap("", &context, false, true, true, "m.qnm", nullptr, {}));
  EXPECT_EQ(context.message, "\tError!. Wrong flags.\n");
}

}  // namespace
