// The cell, route index, InfRouter, coverage and jam sections on kit maps
// whose cells are written with the packaged-map test kit.

#include <gtest/gtest.h>

#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "qc/cursor_cell.h"
#include "qc/sections.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/qc/qc_fixture.h"

namespace {

using kwtest::KitCell;
using kwtest::KitEdge;
using kwtest::KitPoint;
using qctest::check;
using qctest::edge;
using qctest::edgeCell;
using qctest::routeIndex;
using qctest::KitMap;
using qctest::section;

const char kCellWalkSection[] = "Qnm loading and content iteration testing";
const char kRouteSection[] = "Router.ndx file testing";
const char kStatisticsSection[] = "Infrouters statistics";

// The kit map with its cells as given (the InfRouter "router.qnm" and "cell1.qnm").
KitMap mapWithCells(const KitCell& router, const KitCell& cell) {
  return KitMap().member("router.qnm", router.bytes()).member("cell1.qnm", cell.bytes());
}

std::string cellLines(const KitMap& map) {
  kwtest::TempFolder folder;
  const auto result = check(map.write(folder.path()));
  return result.produced ? section(result.report, kCellWalkSection) : "<no report>";
}

TEST(QcCells, CleanCellsGiveNoLines) {
  EXPECT_EQ(cellLines(mapWithCells(edgeCell(3), edgeCell(4))), "");
}

TEST(QcCells, WidowEdgesAreListedTenToALine) {
  EXPECT_EQ(cellLines(mapWithCells(edgeCell(2), edgeCell(6, {5}))),
            "\r\n\t\twarning! File 'cell1.qnm' has widow edges. Indexes:\r\n\t\t00005, \r\n\r\n");
  std::vector<int> all;
  for (int i = 1; i <= 12; ++i) all.push_back(i);
  EXPECT_EQ(cellLines(mapWithCells(edgeCell(2), edgeCell(12, all))),
            "\r\n\t\twarning! File 'cell1.qnm' has widow edges. Indexes:\r\n"
            "\t\t00001, 00002, 00003, 00004, 00005, 00006, 00007, 00008, 00009, 00010, \r\n\t\t00011, 00012, \r\n\r\n");
}

TEST(QcCells, AreaRingsMustRunCounterClockwiseOutside) {
  const std::vector<KitPoint> counterClockwise = {{1000, 1000}, {5000, 1000}, {5000, 5000}, {1000, 5000}, {1000, 1000}};
  std::vector<KitPoint> clockwise(counterClockwise.rbegin(), counterClockwise.rend());
  for (const bool good : {true, false}) {
    KitCell kit = edgeCell(0);
    kit.edges = {edge(good ? counterClockwise : clockwise)};
    kit.lines = {{{1u << 8 | 2}, false}};
    kit.areas = {{1u << 8}};
    kit.references = {{1, 1u << 8 | 8}};
    const std::string lines = cellLines(mapWithCells(edgeCell(2), kit));
    if (good) {
      EXPECT_EQ(lines, "");
    } else {
      EXPECT_NE(lines.find("\t\tError! In file 'cell1.qnm' the path number=0 in object=1 has wrong direction. "
                           "Edges number=1. First endge index=1. Points number=5."),
                std::string::npos)
          << lines;
    }
  }
}

TEST(QcCells, EdgeOutsideTheFrameAndShortEdges) {
  KitCell kit = edgeCell(2);
  kit.edges.push_back(edge({{100, 100}, {250000, 100}}));
  kit.references.push_back({1, 3u << 8 | 2});
  const std::string lines = cellLines(mapWithCells(edgeCell(2), kit));
  EXPECT_NE(lines.find("\t\tWarning! In file 'cell1.qnm' the edges 3 has has wrong frame\r\n"), std::string::npos)
      << lines;
}

// The InfRouter's point tests: consecutive points at least 3 m apart, a unit
// being scale over 1000 x the integer dots per metre. The kit's cells keep
// coordinates halved (shift 1), and their size with them: 2 m to a unit here.
TEST(QcCells, InfRouterPointsMustBeApart) {
  const struct {
    const char* name;
    std::vector<KitPoint> points;
    std::string line;
  } cases[] = {
      {"equal points", {{1000, 1000}, {1000, 1000}, {2000, 1000}},
       "\t\tError! In file 'router.qnm' the object 1 has the edges 1 (index 1) with too equal points (point index 1)\r\n"},
      {"one unit (2 m) apart", {{1000, 1000}, {1002, 1000}, {2000, 1000}}, "too close points (point index 1)"},
      {"three units (6 m) apart", {{1000, 1000}, {1006, 1000}, {2000, 1000}}, ""},
  };
  for (const auto& c : cases) {
    KitCell router = edgeCell(0);
    router.scale = 50000;
    router.pixelSize = 50.5;  // 1000 x 50 = 50000, halved: 2 m to a unit
    router.edges = {edge(c.points)};
    router.references = {{1, 1u << 8 | 2}};
    const std::string lines = cellLines(mapWithCells(router, edgeCell(2)));
    if (c.line.empty()) {
      EXPECT_EQ(lines, "") << c.name;
    } else {
      EXPECT_NE(lines.find(c.line), std::string::npos) << c.name << ": " << lines;
    }
  }
}

// A cell is loaded through the map's cell cache and let go when its test
// ends; a member that is no cell is told apart from a missing one.
TEST(QcCells, CursorCellLoadsThroughTheCacheAndLetsGo) {
  kwtest::TempFolder folder;
  const auto path = mapWithCells(edgeCell(2), edgeCell(3)).member("bad.qnm", "not a cell").write(folder.path());
  qc::QnmMap map;
  ASSERT_TRUE(map.Open(path.string().c_str(), nullptr, nullptr));
  {
    qc::CursorCell cell(&map);
    ASSERT_EQ(cell.load("cell1.qnm"), qc::CursorCell::Result::kLoaded);
    EXPECT_EQ(cell.params().edgeCount, 4);
    EXPECT_EQ(map.CellCache().Count(), 1u);
    EXPECT_EQ(cell.load("bad.qnm"), qc::CursorCell::Result::kWrongStructure);
    EXPECT_EQ(cell.load("gone.qnm"), qc::CursorCell::Result::kNotLoaded);
  }
  EXPECT_EQ(map.CellCache().Count(), 0u);
}

// In the InfRouter an edge of a line needs 2 points, an edge of an area 4.
TEST(QcCells, InfRouterAreaEdgesNeedFourPoints) {
  const std::vector<KitPoint> three = {{1000, 1000}, {9000, 1000}, {9000, 9000}};
  const std::vector<KitPoint> closed = {{1000, 1000}, {9000, 1000}, {9000, 9000}, {1000, 1000}};
  const struct {
    const char* name;
    bool area;
    std::vector<KitPoint> points;
    std::string line;
  } cases[] = {
      {"line edge of 3 points", false, three, ""},
      {"area edge of 3 points", true, three, "\t\tError! In file 'router.qnm' the edges 1 in 1 object has 3 points\r\n"},
      {"area edge of 4 points", true, closed, ""},
  };
  for (const auto& c : cases) {
    KitCell router = edgeCell(0);
    router.edges = {edge(c.points)};
    if (c.area) {
      router.lines = {{{1u << 8 | 2}, false}};
      router.areas = {{1u << 8}};
      router.references = {{1, 1u << 8 | 8}};
    } else {
      router.references = {{1, 1u << 8 | 2}};
    }
    EXPECT_EQ(cellLines(mapWithCells(router, edgeCell(2))), c.line) << c.name;
  }
}

TEST(QcCells, CellThatDoesNotLoadIsReportedAndTheNextFollows) {
  KitMap map = mapWithCells(edgeCell(2), edgeCell(6, {5}));
  map.dropMember("router.qnm");
  map.dropKey("#infRouter:");
  map.clearBody().cell("gone.qnm").cell("cell1.qnm", {0, 100000, 2}).member("bad.qnm", "not a cell").cell("bad.qnm");
  const std::string lines = cellLines(map);
  EXPECT_EQ(lines.find("\t\tError! File 'gone.qnm' is not loaded\r\n"), 0u) << lines;
  EXPECT_NE(lines.find("'cell1.qnm' has widow edges"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\t\tError! File 'bad.qnm' has wrong structure.\r\n"), std::string::npos) << lines;
}

// A whole run walks the cells the member reads hand over beside each other
// and works the InfRouter statistics out beside the walk, on the walk's own
// cell; the sections run alone (no member reads) load every cell through the
// map's reader in its turn. Both give the same lines, findings and failed
// loads included, also when the catalogue does not mark the InfRouter's cell
// (walked as an ordinary cell, its statistics worked out in their section).
TEST(QcCells, WalkedBesideOrInTurnTheLinesAreTheSame) {
  KitCell router = edgeCell(0);
  router.scale = 50000;
  router.pixelSize = 50.5;
  router.edges = {edge({{1000, 1000}, {1000, 1000}, {2000, 1000}}), edge({{1000, 1000}, {9000, 1000}, {9000, 9000}}),
                  edge({{3000, 3000}, {250000, 3000}}), edge({{5000, 5000}, {5001, 5000}})};
  router.lines = {{{2u << 8 | 2}, false}};
  router.areas = {{1u << 8}};
  router.references = {{1, 1u << 8 | 2}, {1, 1u << 8 | 8}, {1, 3u << 8 | 2}};
  const auto planted = [&](bool routerMarked = true) {
    KitMap map = mapWithCells(router, edgeCell(12, {3, 5, 11}));
    if (!routerMarked) map.clearBody().cell("router.qnm").cell("cell1.qnm", {0, 100000, 2}).cell("sub.qnm");
    return map.member("bad.qnm", "not a cell")
        .member("cell2.qnm", edgeCell(4, {1}).bytes())
        .cell("bad.qnm")
        .cell("cell2.qnm", {0, 100000, 2})
        .cell("gone.qnm");
  };
  const struct {
    const char* name;
    KitMap map;
    const char* damagedMember;
  } cases[] = {
      {"findings, a member that is no cell, a missing one", planted(), nullptr},
      {"a cell that fails its CRC-32", planted(), "cell2.qnm"},
      {"an InfRouter that fails its CRC-32", planted(), "router.qnm"},
      {"the InfRouter not marked as the InfRouter cell", planted(false), nullptr},
  };
  const std::vector<std::string> titles = {kCellWalkSection, kStatisticsSection};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kwtest::TempFolder folder;
    const auto path = c.map.write(folder.path());
    if (c.damagedMember) folder.write(path.filename().string(), kwtest::withWrongCrc(kwtest::readFile(path), c.damagedMember));
    const auto whole = check(path);
    ASSERT_TRUE(whole.produced) << whole.report;
    qctest::OpenedMap alone(path);
    qc::TestContext& context = alone.context();
    const char* name = nullptr;
    for (bool more = context.map()->reader()->GetFirstName(&name); more; more = context.map()->reader()->GetNextName(&name))
      context.addMember(name);
    context.sortMembers();
    ASSERT_EQ(context.memberReads, nullptr);
    context.openSection(u"Qnm loading and content iteration testing");
    ASSERT_TRUE(qc::TestCells(context, &context.routerObjects, &context.routerEdges));
    context.closeSection();
    context.openSection(u"Infrouters statistics");
    qc::TestInfRouters(context);
    context.closeSection();
    for (const std::string& title : titles) {
      const std::string lines = section(whole.report, title);
      EXPECT_EQ(lines, section(alone.report(), title)) << title;
      EXPECT_NE(lines, "") << title;
    }
  }
}

// The road length: each segment's plane length in metres of ground, weighed
// by the cosine of its end latitude (through the view's inverse projection)
// against the standard parallel's. A coordinate unit measures the cell's
// scale over its size (1000 x the integer dots per metre); the kit's cells
// keep coordinates halved, which halves the size too. The kit's default cell
// (scale 50000, 1 dot per metre) has origin and standard parallel at 55.0039
// degrees, 100 m of ground to a stored unit and y growing southwards: 2000
// units south lie at 53.1667 degrees on the ellipsoid, where
// cos 53.1667 / cos 55.0039 = 1.04528.
TEST(QcInfRouter, RoadLengthInKilometres) {
  const struct {
    const char* name;
    double scale, dotsPerMetre;
    std::vector<KitPoint> points;
    const char* length;
  } cases[] = {
      {"1000 units of 100 m along the standard parallel", 50000, 1, {{2000, 0}, {4000, 0}}, "'100.00' km"},
      {"9000 units along the standard parallel", 50000, 1, {{2000, 0}, {20000, 0}}, "'900.00' km"},
      {"along a parallel 2000 units south", 50000, 1, {{2000, 4000}, {20000, 4000}}, "'940.75' km"},
      {"south, then along", 50000, 1, {{2000, 0}, {2000, 4000}, {20000, 4000}}, "'1149.81' km"},
      {"1000 units of a metre", 50000, 100, {{2000, 0}, {4000, 0}}, "'1.00' km"},
      // The unit of packaged maps made from OpenStreetMap data: 0.1 m.
      {"10000 units of 0.2 m", 100000, 1000, {{2000, 0}, {22000, 0}}, "'2.00' km"},
  };
  for (const auto& c : cases) {
    KitCell router = edgeCell(0);
    router.scale = c.scale;
    router.pixelSize = c.dotsPerMetre;
    router.edges = {edge(c.points)};
    router.references = {{1, 1u << 8 | 2}};
    kwtest::TempFolder folder;
    const auto result = check(mapWithCells(router, edgeCell(2)).dropKey("#subRouter:").write(folder.path()));
    ASSERT_TRUE(result.produced);
    EXPECT_EQ(section(result.report, kStatisticsSection),
              std::string("\t\tMain infrouter has 2 edge with total length ") + c.length +
                  ".\r\n\t\tMap has no Additional infrouter.\r\n")
        << c.name;
  }
}

}  // namespace

namespace {

TEST(QcRouteIndex, HeaderMustFitTheMapAndItsInfRouter) {
  const std::string good = routeIndex("Kit", 7, 3);
  const struct {
    const char* name;
    KitMap map;
    std::string lines;
  } cases[] = {
      {"fits", mapWithCells(edgeCell(2), edgeCell(2)).member("Router.ndx", good), ""},
      {"another map version", mapWithCells(edgeCell(2), edgeCell(2)).member("Router.ndx", routeIndex("Kit", 8, 3)),
       "\t\tError! Router.ndx file is unsituable for the map\r\n"},
      {"title in other letters", mapWithCells(edgeCell(2), edgeCell(2)).member("Router.ndx", routeIndex("KIT", 7, 3)),
       "\t\tError! Router.ndx file is unsituable for the map\r\n"},
      {"other local title", mapWithCells(edgeCell(2), edgeCell(2)).member("Router.ndx", routeIndex("Kit", 7, 3, "X")),
       "\t\tError! Router.ndx file is unsituable for the map\r\n"},
      {"other edge count", mapWithCells(edgeCell(3), edgeCell(2)).member("Router.ndx", good),
       "\t\tError! Router.ndx file is unsituable for the map\r\n"},
      {"InfRouter not loaded", KitMap().dropMember("router.qnm"),
       "\t\tError! Router.ndx file is unsituable for the map\r\n"},
      {"cut short", mapWithCells(edgeCell(2), edgeCell(2)).member("Router.ndx", good.substr(0, 30)),
       "\t\tError! Router.ndx file is corrupted\r\n"},
      {"graph a byte short", mapWithCells(edgeCell(2), edgeCell(2)).member("Router.ndx", good.substr(0, good.size() - 1)),
       "\t\tError! Router.ndx file is corrupted\r\n"},
      {"graph a byte long", mapWithCells(edgeCell(2), edgeCell(2)).member("Router.ndx", good + '\0'),
       "\t\tError! Router.ndx file is corrupted\r\n"},
      {"text longer than its buffer",
       mapWithCells(edgeCell(2), edgeCell(2)).member("Router.ndx", routeIndex(std::string(300, 'K'), 7, 3)),
       "\t\tError! Router.ndx file is corrupted\r\n"},
      {"missing", mapWithCells(edgeCell(2), edgeCell(2)).dropMember("Router.ndx"),
       "\t\tError! 'Router.ndx' file is not loaded\r\n"},
  };
  for (const auto& c : cases) {
    kwtest::TempFolder folder;
    const auto result = check(c.map.write(folder.path()));
    ASSERT_TRUE(result.produced) << c.name;
    EXPECT_EQ(section(result.report, kRouteSection), c.lines) << c.name;
  }
}

TEST(QcCoverage, CountsGrowObjectByObject) {
  kwtest::TempFolder folder;
  const auto result = check(mapWithCells(edgeCell(2), edgeCell(2)).member("cover.qnm", edgeCell(3).bytes()).write(folder.path()));
  ASSERT_TRUE(result.produced);
  EXPECT_EQ(section(result.report, "Coverage file testing"),
            "\t\tCoverage 'cover.qnm' has 2 points in 1 objects.\r\n"
            "\t\tCoverage 'cover.qnm' has 4 points in 2 objects.\r\n"
            "\t\tCoverage 'cover.qnm' has 6 points in 3 objects.\r\n");
  const auto missing = check(KitMap().dropKey("#coverage:").write(folder.path() / "none"));
  EXPECT_EQ(section(missing.report, "Coverage file testing"), "\t\tError! Coverage file is not loaded\r\n");
}

TEST(QcJamStatistics, MemberOrFileBesideTheMap) {
  kwtest::TempFolder folder;
  EXPECT_EQ(section(check(KitMap().write(folder.path() / "a")).report, "Stat jam file testing"), "");
  const std::string missing = "\t\tError! Statistics jams file cannot be retrieved.\r\n";
  EXPECT_EQ(section(check(KitMap().dropMember("Kit.jam").write(folder.path() / "b")).report, "Stat jam file testing"),
            missing);
  const auto beside = KitMap().dropMember("Kit.jam").write(folder.path() / "c");
  folder.write("c/Kit.jam", "jams");
  EXPECT_EQ(section(check(beside).report, "Stat jam file testing"), "");
  // A map made without recorded traffic names no jam statistics: nothing is missing.
  EXPECT_EQ(section(check(KitMap().dropKey("#jamStatData:").write(folder.path() / "d")).report, "Stat jam file testing"),
            "");
}

TEST(QcInfRouter, AdditionalInfRouter) {
  kwtest::TempFolder folder;
  const auto result = check(KitMap().member("sub.qnm", edgeCell(4).bytes()).write(folder.path() / "a"));
  EXPECT_NE(result.report.find("\t\tAdditional infrouter has 5 edge with total length"), std::string::npos)
      << result.report;
  // A region without excluded roads has no additional router, and that is no error.
  const auto none = check(KitMap().dropKey("#subRouter:").write(folder.path() / "b"));
  EXPECT_NE(none.report.find("\t\tMap has no Additional infrouter.\r\n"), std::string::npos) << none.report;
  EXPECT_EQ(none.report.find("Error! Map does not contain Additional"), std::string::npos) << none.report;
}

}  // namespace
