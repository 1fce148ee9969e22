// Writing a built router into a package: its cell and catalogue line, the
// kept router files beside the package, the route-index members that load
// back with the package's identity, the sub-router of the excluded roads,
// and the grid and size rules.

#include "export/router/router_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "appcore/export_options.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "convert/conv_callbacks.h"
#include "convert/work_chart.h"
#include "export/cells/cell_zones.h"
#include "export/job/export_state.h"
#include "export/route_index/feature_attrs.h"
#include "export/router/router_saving.h"
#include "export/package_runtime/zip_members.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "kwlib/route/ndx_cache.h"
#include "kwlib/route/ndx_turn_data.h"
#include "kwlib/stream/bin_stream.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "support/tool/tool_heap.h"
#include "tests/export/kit/city_generator.h"
#include "tests/export/route_index/router_chart_kit.h"
#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/export/package_runtime/zip_member_fixture.h"
#include "tests/kwlib/kit/map_kit.h"

namespace {

namespace fs = std::filesystem;
using export_kit::ChartBuilder;
using router_kit::RoadAttrs;

// The identity the fixture gives the job. The first test builds the same triple again, plus the
// edge count, to load the route-index members back.
constexpr std::uint32_t kUniqueId = 4711;
constexpr std::uint16_t kVersion = 3, kSubVersion = 2;

// Gives each test its own folder, heap, source chart and save job. A test fills a chart from
// newRouter(), sets options in job and calls save(). It then reads the results from three places:
// the package's members, the catalogue string and the router files kept in the folder. The chart
// itself is out of reach by then, because the save has closed it.
class RouterWriter : public router_kit::RouterKit {
 protected:
  void SetUp() override {
    RouterKit::SetUp();
    ResetExportState(m_job);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name keeps the folders apart. Clearing the folder first matters because several
    // tests check that a file does not exist, and a leftover from an earlier run would spoil that.
    folder = runtime_test::scratchFolder() / (std::string("router_writer_") + info->name());
    fs::remove_all(folder);
    // Makes the test folder and the work folder in one call. The package map.qnm is not created
    // here, so a test can tell whether the save made it.
    fs::create_directories(folder / "map.qnm.wrk");
    heap = Tool_HeapCreate(0, 0);
    source = workChart(export_kit::kCityPlanId, (folder / "source.dcf").string());
    job.packagePath = (folder / "map.qnm").string();
    job.workFolder = (folder / "map.qnm.wrk").string();
    job.heap = heap;
    job.source = source;
    job.codePage = 1252;
    job.uniqueId = kUniqueId;
    job.version = kVersion;
    job.subVersion = kSubVersion;
    // The job holds only a pointer, so the text a save adds can be read from the fixture's own
    // string.
    job.catalogue = &catalogue;
  }
  // The folder stays on disk after the test for inspection; the next run's SetUp removes it.
  void TearDown() override {
    Tool_HeapDestroy(heap);
    RouterKit::TearDown();
  }

  // A router chart at the path the saver expects; the saver closes it.
  _chart_* newRouter() {
    _chart_* chart = routerChart(47.0, 47.0, RouterChartPath(job.workFolder).c_str());
    handOver(chart);
    return chart;
  }
  // Returns the result bits of the save. Tests compare the whole value when the absence of a bit
  // matters, and mask it when only one bit does.
  int save(_chart_* router) { return SaveBuiltRouter(m_job, router, job); }

  // Reads the package anew on each call, so it shows the state after the latest save. It follows
  // job.packagePath, which a test may change between saves.
  std::set<std::string> members() const {
    std::set<std::string> names;
    for (const auto& member : zipmembers::readArchive(job.packagePath)) names.insert(member.name);
    return names;
  }
  // A missing member and an empty one both give an empty string, so callers that compare contents
  // also check that they are not empty.
  std::string member(const std::string& name) const {
    for (const auto& m : zipmembers::readArchive(job.packagePath))
      if (m.name == name) return m.content;
    return {};
  }
  // Road types (17508) of the roads of a kept router file.
  std::multiset<std::int64_t> roadTypes(const std::string& path) {
    // A multiset keeps repeats, so losing one of two roads of the same type changes the result.
    std::multiset<std::int64_t> types;
    _chart_* chart = Load_OpenChartFile(path.c_str());
    EXPECT_NE(chart, nullptr) << path;
    // EXPECT_NE lets the test run on, so a chart that failed to open has to be stopped here before
    // its feature table is used.
    if (chart == nullptr) return types;
    // Walks every row and leaves out the No Passage lines. A row without a road type counts as -1,
    // so it shows up in the comparison instead of vanishing.
    for (ChFeature* r = ch_NextFeature(chart->featureTable, nullptr); r; r = ch_NextFeature(chart->featureTable, r))
      if (export_route::FeatureAttrIntOr(r, export_route::kRouterDirection, 0) != export_route::kDirectionNoPassage)
        types.insert(export_route::FeatureAttrIntOr(r, export_route::kRouterRoadType, -1));
    Load_CloseChart(chart);
    return types;
  }

  // A small town: a main road a-b-c, a named one-way street c-d, an
  // excluded service road b-e (type 14) and one c-f whose edge a No Passage
  // line shares with the main road (a yard passage).
  void town(_chart_* router) {
    const std::int32_t a = node(router, 0, 0), b = node(router, 10000, 0), c = node(router, 20000, 0),
                       d = node(router, 20000, 10000), e = node(router, 10000, 10000), f = node(router, 30000, -5000);
    const std::int32_t ab = edge(router, a, b), bc = edge(router, b, c), cd = edge(router, c, d),
                       be = edge(router, b, e), cf = edge(router, c, f);
    // One road row over two edges, so the main road gives a single 3 in roadTypes().
    road(router, {ab, bc}, RoadAttrs().type(3).cls(5));
    const std::int32_t street = road(router, {cd}, RoadAttrs().dir(2).type(10).cls(4));
    builder(router).setText(street, 148, "#");
    builder(router).setText(street, 102, "Main");
    road(router, {be}, RoadAttrs().type(14).cls(1));
    road(router, {cf}, RoadAttrs().type(14).cls(1));
    // This line is all that sets c-f apart from b-e, as both are type 14 with the same class. With
    // type 14 excluded, b-e leaves the router while c-f stays in it.
    noPassage(router, cf, bc);
  }
  // The town's service roads (type 14) go to a sub-router of their own.
  void excludeServiceRoads() {
    // The job keeps the address of a fixture member, which outlives the save. The list is needed
    // along with the two options: with the options alone nothing is separated.
    job.excluded = &serviceRoads;
    job.options = export_options::kExcludeRoadClasses | export_options::kSecondaryRouter;
  }

  fs::path folder;
  ToolHeap* heap = nullptr;
  _chart_* source = nullptr;
  std::string catalogue;
  RouterSaveJob job;
  // Type 14 is what town() gives to b-e and c-f, and to no other road.
  const std::vector<std::int32_t> serviceRoads = {14};
};

TEST_F(RouterWriter, ARouterWithASubRouterOfItsExcludedRoads) {
  _chart_* router = newRouter();
  town(router);
  excludeServiceRoads();
  // A grid size of 1 asks for no grid, so the roads are not cut by grid lines.
  job.gridSize = 1;
  EXPECT_EQ(save(router), kRouterWritten | kSubRouterWritten | kRouterHasStreets);
  EXPECT_EQ(ExportErrorNumber(m_job), 0);

  const std::set<std::string> names = members();
  for (const char* name : {"InfRouter.qnm", "SubRouter.qnm", "map.nxi", "map.nch", "map.nxy"})
    EXPECT_TRUE(names.count(name)) << name;
  // rfind with position 0 can match only at the start, so this is a "begins with" check. The entry
  // opens with a line break, which the city test has to skip when it takes the line out.
  EXPECT_EQ(catalogue.rfind("\n@*&InfRouter.qnm ", 0), 0u) << catalogue;
  // The sub-router is a member of the package, but the catalogue must not list it.
  EXPECT_EQ(catalogue.find("SubRouter"), std::string::npos) << catalogue;
  // The index files end up as members only; no loose copies may stay beside the package.
  for (const char* gone : {"map.nxi", "map.nch", "map.nxy"}) EXPECT_FALSE(fs::exists(folder / gone)) << gone;
  EXPECT_FALSE(fs::exists(folder / "map.qnm.wrk" / "___InfRouterFull.dcf"));

  // The router keeps the yard passage c-f, the sub-router holds both
  // excluded roads.
  EXPECT_EQ(roadTypes((folder / "map--InfRouter.dcf").string()), (std::multiset<std::int64_t>{3, 10, 14}));
  EXPECT_EQ(roadTypes((folder / "map--SubRouter.dcf").string()), (std::multiset<std::int64_t>{14}));

  // The route index loads with the package's identity and the router's edge count.
  _chart_* written = Load_OpenChartFile((folder / "map--InfRouter.dcf").string().c_str());
  ASSERT_NE(written, nullptr);
  // The edge count is part of the identity, so it is read from the kept router file, and before
  // that chart is closed.
  const RouteMapIdentity identity{kUniqueId, kVersion, kSubVersion,
                                  static_cast<std::uint32_t>(chart::model::Elements(&written->topology).edges().count())};
  Load_CloseChart(written);
  const std::string nch = member("map.nch"), nxi = member("map.nxi");
  KwIo::CBinStreamReadMemBuf nchStream(nch.data(), static_cast<std::uint32_t>(nch.size()));
  const std::unique_ptr<jRgNdxCache> cache = jRgNdxCache::load(&nchStream, identity);
  ASSERT_NE(cache, nullptr);
  // The turn data is built on the loaded cache, so map.nch has to be read before map.nxi.
  jRgNdxDataXi turns(cache.get());
  KwIo::CBinStreamReadMemBuf nxiStream(nxi.data(), static_cast<std::uint32_t>(nxi.size()));
  EXPECT_TRUE(turns.load(&nxiStream, true, identity));
  KwIo::CBinStreamReadMemBuf otherMap(nch.data(), static_cast<std::uint32_t>(nch.size()));
  // Only the unique id differs here, 4712 instead of 4711, and that alone must make the load
  // return null. A fresh stream is used because the first one has already been read.
  EXPECT_EQ(jRgNdxCache::load(&otherMap, RouteMapIdentity{kUniqueId + 1, kVersion, kSubVersion, identity.edgeCount}),
            nullptr);
}

// The route index is made ahead from the router cell's file: the listener
// hears of the router's cell (not the sub-router's) while the file still
// holds what the package's member gets.
TEST_F(RouterWriter, TheRouterCellIsToldBeforeItGoesIntoThePackage) {
  _chart_* router = newRouter();
  town(router);
  excludeServiceRoads();
  std::vector<std::string> told;
  std::string toldBytes;
  // The bytes are taken inside the callback, since the claim is about what the file holds at that
  // moment, not after the save.
  job.routerCellWritten = [&](const std::string& cellFile) {
    told.push_back(fs::path(cellFile).filename().string());
    toldBytes = runtime_test::readFile(cellFile);
  };
  ASSERT_EQ(save(router) & kRouterWritten, kRouterWritten);
  // One entry proves two things: the router cell is told once, and the sub-router's cell is not
  // told although a sub-router is asked for.
  EXPECT_EQ(told, std::vector<std::string>{"InfRouter.qnm"});
  // Without this check a missing member, which member() gives as an empty string, would equal an
  // empty read.
  EXPECT_FALSE(toldBytes.empty());
  EXPECT_EQ(toldBytes, member("InfRouter.qnm"));
}

TEST_F(RouterWriter, WithoutAnExcludedListNothingIsSeparatedAndTypesComeFromTheirTexts) {
  _chart_* router = newRouter();
  town(router);
  const std::int32_t a = node(router, 0, 20000), b = node(router, 5000, 20000);
  const std::int32_t typed = road(router, {edge(router, a, b)}, RoadAttrs().type(8).cls(1));
  // Both extra roads start as type 8. The text "mwl" turns this one into type 3, while "xx" below
  // is not known and leaves its road at 8.
  builder(router).setText(typed, 300, "mwl");
  const std::int32_t unknown = road(router, {edge(router, b, node(router, 9000, 20000))}, RoadAttrs().type(8).cls(1));
  builder(router).setText(unknown, 300, "xx");
  // The options ask for a sub-router, but job.excluded stays unset, and that is what the test is
  // about.
  job.options = export_options::kExcludeRoadClasses | export_options::kSecondaryRouter;
  job.gridSize = 1;
  EXPECT_EQ(save(router), kRouterWritten | kRouterHasStreets);
  EXPECT_FALSE(members().count("SubRouter.qnm"));
  EXPECT_FALSE(members().count("map.nxy"));
  EXPECT_FALSE(fs::exists(folder / "map--SubRouter.dcf"));
  // The first 3 is the main road and the second the "mwl" road, 8 is the "xx" road, 10 the street,
  // and both type 14 roads are still here.
  EXPECT_EQ(roadTypes((folder / "map--InfRouter.dcf").string()), (std::multiset<std::int64_t>{3, 3, 8, 10, 14, 14}));
}

TEST_F(RouterWriter, AGriddedRouterCarriesNoCellMarksAndClearsTheDescriptor) {
  _chart_* router = newRouter();
  town(router);
  // The router copy fits the extent to the roads before the grid is laid.
  ConvUpdateChartBounds(router);
  job.gridSize = 8;
  EXPECT_EQ(save(router), kRouterWritten | kRouterHasStreets);
  EXPECT_EQ(RouterGridDescriptor(m_job)[0], 0);
  _chart_* written = Load_OpenChartFile((folder / "map--InfRouter.dcf").string().c_str());
  ASSERT_NE(written, nullptr);
  // Counts the rows that carry attribute 1677; the default -1 stands for a row without it.
  std::int32_t withCell = 0;
  for (ChFeature* r = ch_NextFeature(written->featureTable, nullptr); r; r = ch_NextFeature(written->featureTable, r))
    withCell += export_route::FeatureAttrIntOr(r, 1677, -1) != -1;
  EXPECT_EQ(withCell, 0);
  // town() makes five edges, so a count above seven shows that laying the grid added some.
  EXPECT_GT(chart::model::Elements(&written->topology).edges().count(), 7) << "the grid lines cut the roads";
  Load_CloseChart(written);
}

// The route index and the yard graph are made from the router as its file
// holds it, reopened without element identifiers and attributes: a router
// whose nodes and edges carry them gives the same index members as one
// without, and the router file kept beside the package still holds them.
TEST_F(RouterWriter, ElementIdentifiersLeaveTheIndexAloneAndStayInTheKeptRouter) {
  excludeServiceRoads();
  const char* const indexMembers[] = {".nxi", ".nch", ".nxy"};
  _chart_* plain = newRouter();
  town(plain);
  ASSERT_EQ(save(plain) & kRouterWritten, kRouterWritten);
  std::map<std::string, std::string> plainIndex;
  // The plain index is read now because member() looks in job.packagePath, which changes before
  // the second save.
  for (const char* extension : indexMembers) plainIndex[extension] = member(std::string("map") + extension);

  // A second package name keeps both results apart: the members become marked.nxi and so on, and
  // the kept file marked--InfRouter.dcf. The work folder is shared, which works because the first
  // save has closed its chart.
  job.packagePath = (folder / "marked.qnm").string();
  _chart_* marked = newRouter();
  town(marked);
  ASSERT_EQ(ch_LoadElementAttrs(&marked->topology, nullptr, 0), CH_OK);  // an identifier on every node and edge
  // The length 5 is the four letters of "Pier" and the closing zero.
  ASSERT_EQ(ch_SetElementAttr(&marked->topology, kChKindEdge, 1, 116, "Pier", 5), CH_OK);
  std::array<std::uint8_t, kChElementIdSize> firstNode{};
  // The identifier must be copied before the save, as the chart is closed afterwards.
  ASSERT_EQ(ch_GetElementId(&marked->topology, kChKindNode, 1, firstNode.data()), CH_OK);
  ASSERT_EQ(save(marked) & kRouterWritten, kRouterWritten);
  for (const char* extension : indexMembers) {
    const std::string index = member(std::string("marked") + extension);
    // Guards the comparison below, which would also pass if both packages lacked the member.
    EXPECT_FALSE(index.empty()) << extension;
    EXPECT_EQ(index, plainIndex[extension]) << extension;
  }

  _chart_* kept = Load_OpenChartFile((folder / "marked--InfRouter.dcf").string().c_str());
  ASSERT_NE(kept, nullptr);
  // Any number but 0 means the node was found; it need not be node 1 any more.
  EXPECT_NE(ch_FindNodeById(&kept->topology, firstNode.data()), 0);
  Load_CloseChart(kept);
}

TEST_F(RouterWriter, AnEmptyRouterWritesNothing) {
  EXPECT_EQ(save(newRouter()), 0);
  EXPECT_TRUE(m_record.printed("* warning: no router data"));
  EXPECT_FALSE(fs::exists(job.packagePath));
  EXPECT_TRUE(catalogue.empty());
}

// Unlike the tests above, this one starts from the source chart through SaveRouter, which builds
// the router itself. It then opens the package with the map reader to see that the router cell can
// be found and read.
TEST_F(RouterWriter, TheKitCityWithASubRouterReadsBackThroughTheMapReader) {
  const export_kit::GeneratedCity city = export_kit::GenerateCity(source, cityPlan(), export_kit::CitySize::kSmall, 7);
  ChartBuilder b(source, cityPlan());
  for (const std::int32_t row : city.roads) {
    // The value matches job.level below; the No Passage rows get it too.
    b.setInt(row, 1703, 12);
    b.setInt(row, 60407, 4);
  }
  for (const std::int32_t row : city.noPassages) b.setInt(row, 1703, 12);
  const std::vector<std::int32_t> excluded = {5};
  job.excluded = &excluded;
  job.level = 12;
  job.options = export_options::kExcludeRoadClasses | export_options::kSecondaryRouter;
  job.gridSize = 1;
  EXPECT_EQ(SaveRouter(m_job, job), kRouterWritten | kSubRouterWritten | kRouterHasStreets);
  for (const char* name : {"InfRouter.qnm", "SubRouter.qnm", "map.nxi", "map.nch", "map.nxy"})
    EXPECT_TRUE(members().count(name)) << name;
  EXPECT_TRUE(fs::exists(folder / "map--InfRouter.dcf"));
  EXPECT_TRUE(fs::exists(folder / "map--SubRouter.dcf"));
  // Only the type-3 streets stay in the router.
  const std::multiset<std::int64_t> types = roadTypes((folder / "map--InfRouter.dcf").string());
  // An empty router would also hold no type 5 road, so the next check means something only if
  // roads are left.
  EXPECT_FALSE(types.empty());
  EXPECT_EQ(types.count(5), 0u);
  // The catalogue line names the router's special cell; the map finds it
  // under its member name and reads its objects.
  const std::string routerLine = catalogue.substr(1, catalogue.find('\n', 1) - 1);
  kwtest::CatalogText text(true);
  text.key("#title:", "Router").extent(47.01, 9.49, 46.99, 9.51, 47.0, 9.5, 10000).line(routerLine);
  const fs::path catalog = folder / "catalogue" / "Catalog";
  fs::create_directories(catalog.parent_path());
  // The stream is a temporary, so it is closed at the end of this statement and the file is
  // complete before it is added to the package.
  std::ofstream(catalog, std::ios::binary) << text.text();
  const std::string catalogPath = catalog.string();
  const char* paths[] = {catalogPath.c_str()};
  ASSERT_EQ(ZipReplaceFiles(m_job, job.packagePath.c_str(), 1, paths), 1);
  kwlib::workbench::QnmMap map;
  ASSERT_EQ(map.Open(job.packagePath.c_str(), nullptr, nullptr), 1);
  kwlib::workbench::QnmValue value;
  ASSERT_TRUE(map.GetValue(42, &value));
  EXPECT_EQ(std::string(value.text), "InfRouter.qnm");
  kwlib::workbench::KwDataCell* cell = nullptr;
  ASSERT_GE(map.CellCache().GetCell("InfRouter.qnm", &cell), 0);
  // The object count is reached through CDataCell's store, not through the base cell pointer.
  auto* data = dynamic_cast<kwlib::workbench::CDataCell*>(cell);
  ASSERT_NE(data, nullptr);
  std::uint32_t objects = 0;
  // Object numbers start at 1, so the loop includes objectCount itself. IsObject picks out the
  // numbers that hold an object, and the total must equal the rows of the kept router file.
  for (std::uint32_t r = 1; r < data->store().objectCount() + 1; ++r) objects += cell->IsObject(r) ? 1 : 0;
  _chart_* kept = Load_OpenChartFile((folder / "map--InfRouter.dcf").string().c_str());
  ASSERT_NE(kept, nullptr);
  std::uint32_t keptObjects = 0;
  for (ChFeature* r = ch_NextFeature(kept->featureTable, nullptr); r; r = ch_NextFeature(kept->featureTable, r))
    ++keptObjects;
  Load_CloseChart(kept);
  EXPECT_EQ(objects, keptObjects);
}

// In these cases sources under 10000 edges get 8 whatever was asked, those at 10000 and 30000 get
// 16, and from 50000 on the asked size is used. The pair 9999 and 10000 sits on both sides of one
// step. Sizes 1 and 0 both give 0, no grid.
TEST(RouterGridSizes, SmallSourcesGetAFinerGridAndOneMeansNone) {
  struct Case {
    std::int32_t sourceEdges, gridSize, expected;
  } cases[] = {{60000, 8, 8}, {30000, 8, 16}, {5000, 32, 8}, {9999, 2, 8}, {10000, 2, 16},
               {50000, 2, 2}, {60000, 1, 0}, {60000, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(RouterGridSize(c.sourceEdges, c.gridSize), c.expected) << c.sourceEdges << " edges, grid " << c.gridSize;
}

// The cases sit on both sides of each limit: 400000 edges print nothing, 400001 to 550000 give a
// warning, and 550001 is an error unless the job is unlimited, when it stays a warning.
TEST(RouterEdgeLimits, WarningsAndTheErrorAboveTheLimit) {
  struct Case {
    std::int32_t edges;
    bool unlimited;
    int error;
    const char* printedPrefix;
  } cases[] = {{400000, false, 0, nullptr},
               {400001, false, 0, "* warning: InfRouter contains 400001 edges"},
               {550000, false, 0, "* warning: InfRouter contains 550000 edges"},
               {550001, false, 68, "*** InfRouter contains 550001 edges"},
               {550001, true, 0, "* warning: InfRouter contains 550001 edges"}};
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    // A new job for each case, so an error number set by one case cannot show up in the next.
    ConversionJob job;
    // Each line is copied into a string, and the comma expression then makes the callback return
    // 1.
    job.print = [&lines](const char* line) { return lines.push_back(line), 1; };
    // The last argument is the error number to record; it must appear in the job only when the
    // limit is broken.
    CheckRouterEdges(job, "InfRouter", c.edges, c.unlimited, 68);
    EXPECT_EQ(ExportErrorNumber(job), c.error) << c.edges;
    if (c.error != 0) {
      // Over the limit, the line after says what to do.
      ASSERT_EQ(lines.size(), 2u) << c.edges;
      // Despite the field's name the whole line is compared, so any text after the count would
      // fail the test.
      EXPECT_EQ(lines[0], c.printedPrefix);
      EXPECT_EQ(lines[1], "*** 550001 edges are more than the 550000 a map's InfRouter holds: cut the region into an "
                          "atlas of smaller maps with the country job (country_job, beside main_job.d)");
    } else if (c.printedPrefix) {
      ASSERT_EQ(lines.size(), 1u) << c.edges;
      EXPECT_EQ(lines[0], c.printedPrefix);
    } else {
      EXPECT_TRUE(lines.empty()) << c.edges;
    }
  }
}

}  // namespace
