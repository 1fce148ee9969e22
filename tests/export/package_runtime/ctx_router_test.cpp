// The turn graph of a package's router cell and "Router.ndx" added to the
// package, read back through the route graph's reader.

#include "export/package_runtime/ctx_router.h"

#include <gtest/gtest.h>
#include <unzip.h>

#include <filesystem>
#include <fstream>

#include "convert/conversion_job.h"
#include "export/package_runtime/map_context.h"
#include "kwlib/stream/bin_stream.h"
#include "platform/bytes/byte_io.h"
#include "tests/export/package_runtime/router_package.h"
#include "tests/kwlib/test_support.h"

namespace {

namespace fs = std::filesystem;
using routerpackage::Road;

class RouterIndex : public ::testing::Test {
 protected:
  // Builds the graph of a router cell read back from its bytes.
  bool build(const kwtest::KitCell& cell, unsigned threads = 1) {
    const fs::path file = folder.path() / "cell.qnm";
    std::ofstream(file, std::ios::binary) << cell.bytes();
    chart.Free();
    EXPECT_EQ(chart.Load(file.string().c_str()), kChartLoadOk);
    return router.Build(chart, threads);
  }
  // The graph as stored.
  std::vector<std::uint8_t> stored() const {
    KwIo::CBinStreamUCharVec stream;
    EXPECT_TRUE(graph().save(&stream, RouteMapIdentity{}));
    return stream.bytes();
  }

  const jRgNdxDralt& graph() const { return router.Graph(); }
  std::uint32_t head(std::uint32_t directed) const { return graph().rangeWord(directed); }
  std::vector<std::uint32_t> list(std::uint32_t directed) const {
    std::vector<std::uint32_t> entries;
    const std::uint32_t h = head(directed);
    for (std::uint32_t k = 0; k < (h & 0xFF); ++k) entries.push_back(graph().turnWord((h >> 8) + k));
    return entries;
  }

  kwtest::TempFolder folder;
  jChart chart;
  jCtxRouter router;
};

TEST_F(RouterIndex, OneRoadEdgeHasOnlyItsTwoUTurns) {
  ASSERT_TRUE(build(routerpackage::routerCell({{{{0, 0}, {300, 400}}, 1, 5}})));
  const std::uint32_t e = graph().edgeCount();
  ASSERT_EQ(e, 2u);
  EXPECT_EQ(graph().turnCount(), 2u) << "two nodes of one end each";
  EXPECT_EQ(list(1), std::vector<std::uint32_t>{(e + 1) << 8 | 255});
  EXPECT_EQ(list(e + 1), std::vector<std::uint32_t>{1u << 8 | 255});
  EXPECT_EQ(head(0), 0u);
  EXPECT_EQ(graph().turnWord(3), e << 8 | 0x80000000u);
  EXPECT_EQ(graph().turnWord(4), e << 8);
  EXPECT_EQ(graph().edgeLength(1), 500u);
}

TEST_F(RouterIndex, EachArrivalAtAThreeWayNodeHasThreeEntries) {
  // Roads into node (0, 0): from the west, to the north, to the east (the
  // last two start there).
  ASSERT_TRUE(build(routerpackage::routerCell({{{{-100, 0}, {0, 0}}, 1, 5},
                                               {{{0, 0}, {0, 100}}, 1, 5},
                                               {{{0, 0}, {100, 0}}, 1, 5}},
                                              {{1, 3}})));
  const std::uint32_t e = graph().edgeCount();
  EXPECT_EQ(graph().turnCount(), 3u * 3 + 3 * 1) << "the sum of the squares of the node degrees";
  const std::vector<std::uint32_t> fromWest = list(1);
  ASSERT_EQ(fromWest.size(), 3u);
  EXPECT_EQ(fromWest[0], (e + 1) << 8 | 255) << "the U-turn first";
  // The node's list runs from the highest edge down: 3, then 2.
  EXPECT_EQ(fromWest[1], 3u << 8 | 1 | 0x80000000u) << "straight on to the east, forbidden";
  // A plane whose y grows upwards: the northern road is a left turn.
  EXPECT_EQ(fromWest[2] & 0xFF, 2u);
  EXPECT_EQ(fromWest[2] >> 8 & 0x7FFFFF, 2u);
  const std::vector<std::uint32_t> backFromNorth = list(e + 2);
  ASSERT_EQ(backFromNorth.size(), 3u);
  EXPECT_EQ(backFromNorth[0], 2u << 8 | 255);
}

TEST_F(RouterIndex, WordsFromDirectionAndClass) {
  struct Case {
    const char* name;
    std::int32_t direction;
    std::int32_t classNumber;
    std::uint32_t code;
    std::uint32_t forward, backward;
  } cases[] = {
      {"both ways", 1, 5, 3, 5 | 10000u << 8, 5 | 10000u << 8},
      {"along", 2, 5, 1, 5 | 10000u << 8, 5 | 10000u << 8 | 0x40000000u},
      {"against", 3, 5, 2, 5 | 10000u << 8 | 0x40000000u, 5 | 10000u << 8},
      {"class 0", 1, 0, 3, 0x3FFFFFu << 8, 0x3FFFFFu << 8},
      {"class 256 keeps its low byte", 1, 256, 3, 0x3FFFFFu << 8, 0x3FFFFFu << 8},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(build(routerpackage::routerCell({{{{0, 0}, {1000, 0}}, c.direction, c.classNumber}}))) << c.name;
    const std::uint32_t e = graph().edgeCount();
    KwIo::CBinStreamUCharVec stream;
    ASSERT_TRUE(graph().save(&stream, RouteMapIdentity{}));
    // The words as stored: after tag, three empty texts, 10 header bytes, E and T.
    const std::uint8_t* block = stream.bytes().data() + 2 + 6 + 10 + 8;
    EXPECT_EQ(platform::bytes::loadU32le(block + 4 * (e + 1)), c.forward) << c.name;
    EXPECT_EQ(platform::bytes::loadU32le(block + 4 * (2 * e + 1)), c.backward) << c.name;
    EXPECT_EQ(platform::bytes::loadU32le(block + 4 * (3 * e + 1)), 1000u << 8 | c.code) << c.name;
    EXPECT_EQ(platform::bytes::loadU32le(block + 4), 1u) << c.name << ": the reference";
  }
}

TEST_F(RouterIndex, AnEdgeOfTwoRoadsTakesTheLowerReference) {
  kwtest::KitCell cell = routerpackage::routerCell({{{{0, 0}, {100, 0}}, 2, 7}, {{{500, 0}, {600, 0}}, 1, 9}});
  cell.references[1].element = 1u << 8 | 2;  // the second road on edge 1 too
  ASSERT_TRUE(build(cell));
  const std::uint32_t e = graph().edgeCount();
  KwIo::CBinStreamUCharVec stream;
  ASSERT_TRUE(graph().save(&stream, RouteMapIdentity{}));
  const std::uint8_t* block = stream.bytes().data() + 26;
  EXPECT_EQ(platform::bytes::loadU32le(block + 4), 1u);
  EXPECT_EQ(platform::bytes::loadU32le(block + 4 * (e + 1)) & 0xFF, 7u);
  EXPECT_EQ(platform::bytes::loadU32le(block + 4 * (3 * e + 1)) & 0xFF, 1u) << "direction 2 of reference 1";
}

TEST_F(RouterIndex, ChartsThatDoNotFitTheLayoutAreRefused) {
  EXPECT_FALSE(build(routerpackage::routerCell({{{{0, 0}, {1 << 24, 0}}, 1, 5}}))) << "a length of 2^24 units";
  EXPECT_EQ(graph().edgeCount(), 0u);
  EXPECT_TRUE(build(routerpackage::routerCell({{{{0, 0}, {(1 << 24) - 1, 0}}, 1, 5}})));
  std::vector<Road> star;
  for (int k = 0; k < 256; ++k) star.push_back(Road{{{0, 0}, {1000, k}}, 1, 5});
  EXPECT_FALSE(build(routerpackage::routerCell(star))) << "256 road ends at one node";
  star.pop_back();
  EXPECT_TRUE(build(routerpackage::routerCell(star)));
}

// A street grid with one-way and closed roads, roads that are no roads,
// bends, repeated points, a loop and no-passage pairs: the graph built on
// four threads is the one built on one, byte for byte; and a chart one
// thread refuses, four refuse.
TEST_F(RouterIndex, FourThreadsBuildTheGraphOfOne) {
  std::vector<Road> roads;
  const int side = 24;
  for (int row = 0; row < side; ++row)
    for (int column = 0; column + 1 < side; ++column) {
      const std::int32_t x = column * 100, y = row * 100, kind = (row * 7 + column * 3) % 9;
      roads.push_back(Road{{{x, y}, {x + 50, y + kind}, {x + 50, y + kind}, {x + 100, y}}, kind % 4, 3 + kind});
      roads.push_back(Road{{{y, x}, {y, x + 100}}, 1 + kind % 3, kind == 4 ? 0 : 5});
    }
  roads.push_back(Road{{{0, 0}, {-50, -50}, {50, -50}, {0, 0}}, 1, 5});  // a loop
  std::vector<std::pair<std::int32_t, std::int32_t>> noPassages;
  for (std::int32_t k = 1; k + 3 < static_cast<std::int32_t>(roads.size()); k += 37) noPassages.push_back({k, -(k + 2)});
  const kwtest::KitCell grid = routerpackage::routerCell(roads, noPassages);
  ASSERT_TRUE(build(grid, 1));
  const std::vector<std::uint8_t> serial = stored();
  EXPECT_GT(graph().turnCount(), 4000u);
  ASSERT_TRUE(build(grid, 4));
  EXPECT_TRUE(stored() == serial) << "the graph differs on four threads";

  std::vector<Road> star;
  for (int k = 0; k < 256; ++k) star.push_back(Road{{{0, 0}, {1000, k}}, 1, 5});
  std::vector<Road> tooLong = roads;
  tooLong[roads.size() / 2].vertices.back().x = 1 << 24;
  for (const auto& refused : {star, tooLong}) {
    EXPECT_FALSE(build(routerpackage::routerCell(refused), 1));
    EXPECT_FALSE(build(routerpackage::routerCell(refused), 4));
    EXPECT_EQ(graph().edgeCount(), 0u);
  }
}

class RouterNdxPackage : public ::testing::Test {
 protected:
  std::string writePackage(const kwtest::CatalogText& text, const kwtest::KitCell& cell, const char* name = "area.qnm") {
    const fs::path path = folder.path() / name;
    EXPECT_TRUE(routerpackage::writePackage(path, text, {{"rt.qnm", cell.bytes()}}));
    return path.string();
  }
  std::string member(const std::string& path, const char* name) {
    unzFile zip = unzOpen64(path.c_str());
    std::string bytes;
    if (zip && unzLocateFile(zip, name, 2) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
      char buffer[4096];
      for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
      unzCloseCurrentFile(zip);
    }
    if (zip) unzClose(zip);
    return bytes;
  }
  kwtest::TempFolder folder;
  ConversionJob job;
};

TEST_F(RouterNdxPackage, TheGraphIsAddedAndReadsBack) {
  const kwtest::KitCell cell = routerpackage::routerCell(
      {{{{-100, 0}, {0, 0}}, 2, 5}, {{{0, 0}, {0, 100}}, 1, 6}, {{{0, 0}, {100, 0}}, 3, 7}});
  kwtest::CatalogText text = routerpackage::catalog();
  text.line("#title:" + std::string(40, 'a'));  // a later title line replaces the first
  const std::string path = writePackage(text, cell);
  ASSERT_EQ(AddRouterNdxToQNM(job, path.c_str()), kRouterNdxAdded);
  EXPECT_FALSE(fs::exists(folder.path() / "Router.ndx")) << "the loose file is deleted";
  const std::string bytes = member(path, "Router.ndx");
  ASSERT_FALSE(bytes.empty());
  platform::bytes::ByteReader in(std::as_bytes(std::span(bytes.data(), bytes.size())));
  EXPECT_EQ(in.u16le(), 3);
  for (const std::string& expected : {std::string(31, 'a'), std::string("Testlandia"), std::string("(c) the testers")}) {
    const std::uint16_t length = in.u16le();
    ASSERT_EQ(length, expected.size() + 1);
    const auto* at = in.bytes(length);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at)), expected);
  }
  EXPECT_EQ(in.u16le(), 7);
  EXPECT_EQ(in.u16le(), 2);
  EXPECT_EQ(in.u32le(), 25000u);
  EXPECT_EQ(in.u16le(), 1251);
  EXPECT_EQ(in.u32le(), 4u);
  KwIo::CBinStreamReadMemBuf stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  jRgNdxDralt graph;
  ASSERT_TRUE(graph.load(&stream, true, RouteMapIdentity{0, 7, 2, 4}));
  // Arriving from the west (a one-way along its line): U-turn, then east
  // (edge 3, straight) and north (edge 2, a left turn).
  ASSERT_TRUE(graph.turnsBegin(graph.toDirected(1), false, 0));
  EXPECT_EQ(graph.toSigned(graph.turnTarget()), 3);
  EXPECT_EQ(graph.turnType(), 0u);
  ASSERT_TRUE(graph.turnsNext());
  EXPECT_EQ(graph.toSigned(graph.turnTarget()), 2);
  EXPECT_EQ(graph.turnType(), 1u) << "code 2, a left turn";
  EXPECT_FALSE(graph.turnsNext());
}

TEST_F(RouterNdxPackage, ResultsOfTheBuild) {
  const kwtest::KitCell cell = routerpackage::routerCell({{{{0, 0}, {100, 0}}, 1, 5}});
  EXPECT_EQ(AddRouterNdxToQNM(job, (folder.path() / "none.qnm").string().c_str()), kRouterNdxNoCatalog);
  const std::string noRouter = writePackage(routerpackage::catalog({"rt.qnm"}), cell, "plain.qnm");
  EXPECT_EQ(AddRouterNdxToQNM(job, noRouter.c_str()), kRouterNdxNoRouterCell);
  EXPECT_FALSE(fs::exists(folder.path() / "Router.ndx"));
  EXPECT_TRUE(member(noRouter, "Router.ndx").empty());
  const std::string noChart = writePackage(routerpackage::catalog({"@other.qnm"}), cell, "nochart.qnm");
  EXPECT_EQ(AddRouterNdxToQNM(job, noChart.c_str()), kRouterNdxChartNotLoaded);
  // A router cell whose headers claim more data than it holds (the CRC-32 is
  // then never checked by the zip library) is no chart to index; the package
  // is refused before it is read for the index.
  const fs::path longer = folder.path() / "longer.qnm";
  ASSERT_TRUE(kwtest::makeZip(longer.string(), {{"rt.qnm", cell.bytes()}, {"Catalog", routerpackage::catalog().text()}}));
  const std::string claimed = kwtest::withClaimedSize(kwtest::readFile(longer), 2 * cell.bytes().size());
  std::ofstream(longer, std::ios::binary) << claimed;
  EXPECT_EQ(AddRouterNdxToQNM(job, longer.string().c_str()), kRouterNdxNoCatalog);
  // An old "Router.ndx" to replace beside a member whose name is too long for
  // the rewrite: nothing is added.
  const fs::path longName = folder.path() / "long.qnm";
  ASSERT_TRUE(routerpackage::writePackage(longName, routerpackage::catalog(),
                                          {{"rt.qnm", cell.bytes()}, {"Router.ndx", "old"}, {std::string(70, 'x'), "y"}}));
  EXPECT_EQ(AddRouterNdxToQNM(job, longName.string().c_str()), kRouterNdxNotAdded);
  EXPECT_FALSE(fs::exists(folder.path() / "Router.ndx")) << "the loose file goes also then";
}

// The package is rewritten with its members as stored: one whose CRC-32
// fails, the router cell or a member the index never reads, would go into a
// package that then tests sound. It is refused, naming the member, and the
// package stays as it was.
TEST_F(RouterNdxPackage, APackageWithADamagedMemberIsLeftAsItIs) {
  const kwtest::KitCell cell = routerpackage::routerCell({{{{0, 0}, {100, 0}}, 1, 5}});
  std::vector<std::string> lines;
  job.print = [&](const char* line) {
    lines.push_back(line);
    return 1;
  };
  for (const char* damagedMember : {"rt.qnm", "notes.txt"}) {
    SCOPED_TRACE(damagedMember);
    lines.clear();
    const fs::path path = folder.path() / "damaged.qnm";
    ASSERT_TRUE(routerpackage::writePackage(path, routerpackage::catalog(),
                                            {{"rt.qnm", cell.bytes()}, {"notes.txt", std::string(500, 'n')}}));
    const std::string damaged = kwtest::withWrongCrc(kwtest::readFile(path.string()), damagedMember);
    std::ofstream(path, std::ios::binary) << damaged;
    EXPECT_EQ(AddRouterNdxToQNM(job, path.string().c_str()), kRouterNdxNoCatalog);
    EXPECT_EQ(kwtest::readFile(path.string()), damaged);
    EXPECT_FALSE(fs::exists(folder.path() / "Router.ndx"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("*** cannot add Router.ndx to " + path.string() + ": ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(std::string(damagedMember) + ": checksum mismatch"), std::string::npos) << lines[0];
  }
}

TEST_F(RouterNdxPackage, APackageInTheWorkingFolderGivesItsOwnNameToTheIndex) {
  const kwtest::KitCell cell = routerpackage::routerCell({{{{0, 0}, {100, 0}}, 1, 5}});
  writePackage(routerpackage::catalog(), cell, "area.qnm");
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  const int result = AddRouterNdxToQNM(job, "area.qnm");
  fs::current_path(before);
  EXPECT_EQ(result, kRouterNdxAdded);
  EXPECT_FALSE(member((folder.path() / "area.qnm").string(), "area.ndx").empty());
}

}  // namespace
