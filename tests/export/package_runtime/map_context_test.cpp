// The package run-time's map context: its catalogue reader, the coverage
// polygon, '*' entries, paths, zoom steps and the view's limits.

#include "export/package_runtime/map_context.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/export/package_runtime/router_package.h"
#include "tests/kwlib/test_support.h"

namespace {

namespace fs = std::filesystem;
using routerpackage::writePackage;

constexpr double kDegree = 3.14159265358979323846 / 180;

// Degrees to tenths of an arc second, the unit of the record's polygon and box: 47.5 gives
// 1710000. lround is needed because a product such as 47.4 * 36000 may fall just below the whole
// number, and a bare cast would then cut it down by one.
std::int32_t seconds10(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 36000)); }

class MapContext : public ::testing::Test {
 protected:
  // The name tells the packages of one test apart, since they share a folder. EXPECT is used
  // because ASSERT can't stand in a function that returns a value.
  std::string package(const kwtest::CatalogText& text, std::vector<std::pair<std::string, std::string>> members = {},
                      const char* name = "area.qnm") {
    const fs::path path = folder.path() / name;
    EXPECT_TRUE(writePackage(path, text, std::move(members)));
    return path.string();
  }

  // Each call adds a new map record and a new catalogue to the same context and moves the two
  // members on to them, so the checks after a read see the latest package.
  int read(const std::string& path, bool headerOnly = false) {
    record = context.AddMap();
    catalog = context.CreateCatalog(record);
    return catalog->Read(path.c_str(), record, headerOnly);
  }

  kwtest::TempFolder folder;
  AppContext context;
  MapInfoRecord* record = nullptr;
  jCatalog* catalog = nullptr;
};

TEST_F(MapContext, ReaderResults) {
  kwtest::CatalogText badExtent;
  badExtent.line("#title:x").line("2 47 9 46 10 0 0 1000");
  // The braces pass an empty cell list; without an argument, catalog() would add its router cell
  // line.
  kwtest::CatalogText sevenFields = routerpackage::catalog({});
  sevenFields.line("cell.qnm 47.1 9.1 47.0 9.2 1 2");
  struct Case {
    const char* name;
    std::string path;
    bool headerOnly;
    int result;
  } cases[] = {
      {"no package", (folder.path() / "none.qnm").string(), false, kCatalogNoPackage},
      {"no catalogue", "", false, kCatalogNoCatalog},
      {"extent line not beginning with 1", package(badExtent, {}, "bad.qnm"), false, kCatalogBadText},
      {"a cell line of seven fields", package(sevenFields, {}, "seven.qnm"), false, kCatalogBadText},
      {"only the header", package(sevenFields, {}, "seven.qnm"), true, kCatalogRead},
      {"a catalogue claiming 4 GiB", "", false, kCatalogNoCatalog},
  };
  // Cases 1 and 5 were listed with an empty path because their zips are made here, without
  // writePackage, which would put a full catalogue in front.
  ASSERT_TRUE(kwtest::makeZip((folder.path() / "empty.qnm").string(), {{"other", "x"}}));
  cases[1].path = (folder.path() / "empty.qnm").string();
  const fs::path claim = folder.path() / "claim.qnm";
  ASSERT_TRUE(kwtest::makeZip(claim.string(), {{"Catalog", "#title:x\r\n"}}));
  cases[5].path = folder.write("claim.qnm", kwtest::withClaimedSize(kwtest::readFile(claim), 0xFFFFFFFFu)).string();
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.path, c.headerOnly), c.result) << c.name;
    if (c.result != kCatalogRead) {
      EXPECT_EQ(catalog->zip(), nullptr) << c.name << ": the object is cleared";
    }
  }
  EXPECT_TRUE(catalog->cells().empty()) << "reading stopped at the first cell line";
}

TEST_F(MapContext, HeaderKeysLayersAndCells) {
  kwtest::CatalogText text;
  text.line("#title:" + std::string(40, 'T')).line("#copyright:" + std::string(70, 'c'));
  text.line("#font:Arial").line("#font:Times").line("#lefttraffic\r").line("#scamax:500000");
  text.extent(47.5, 9.0, 47.0, 10.0, 47.25, 9.5, 25000);
  text.line("#layer<Roads>").line("#areaheight:12").line("#junction");
  text.cell("a.qnm", 47.4, 9.1, 47.1, 9.9, {3, 0, 70000});
  // What #layer and #junction set holds for the cell lines that follow, until the next such key.
  // So a.qnm gets Roads and flag 1, while b.qnm gets the switched-off Water and flag 0.
  text.line("#layer<Water> off").line("#junction off");
  text.cell("&b.qnm", 47.4, 9.1, 47.1, 9.9);
  text.cell("c<Roads>.qnm", 47.4, 9.1, 47.1, 9.9);
  ASSERT_EQ(read(package(text)), kCatalogRead);
  EXPECT_EQ(catalog->title(), std::string(31, 'T'));
  EXPECT_EQ(catalog->copyright(), std::string(63, 'c'));
  EXPECT_EQ(catalog->font(), "Ari") << "the first font line's three characters";
  EXPECT_TRUE(catalog->leftTraffic());
  EXPECT_EQ(catalog->scaleMax(), 500000);
  EXPECT_NEAR(catalog->extent()[0], 47.5 * kDegree, 1e-12);
  EXPECT_EQ(catalog->extentInteger(), 25000);
  ASSERT_EQ(catalog->cells().size(), 3u);
  const CatalogCell& a = catalog->cells()[0];
  EXPECT_EQ(a.layer, 1);
  EXPECT_EQ(a.areaHeight, 12);
  EXPECT_EQ(a.flags, 1u);
  EXPECT_EQ(a.integers[1], INT32_MAX) << "a second integer of 0";
  EXPECT_EQ(a.integers[2], static_cast<std::int16_t>(70000));
  const CatalogCell& b = catalog->cells()[1];
  // An active layer is stored as its position plus one, a switched-off one as the complement of
  // the position. Water is at position 1, so it would be 2 when on and is ~1 = -2 when off; the
  // sign tells the two states apart.
  EXPECT_EQ(b.layer, ~1) << "\"off\": the complement of the layer's position";
  EXPECT_EQ(b.flags, 0u);
  EXPECT_EQ(b.chartName(), "b.qnm");
  EXPECT_EQ(catalog->cells()[2].layer, 1) << "a layer named on the cell line";
  EXPECT_EQ(catalog->layers(), (std::vector<std::string>{"Roads", "Water"}));
}

TEST_F(MapContext, TheLayerTableHoldsThirtyTwoNames) {
  kwtest::CatalogText text;
  text.extent(47.5, 9.0, 47.0, 10.0, 47.25, 9.5, 25000);
  // Each of the 40 layers gets its own cell, so cell k shows what became of layer k: L31 is number
  // 32 and fills the table, and L32 leaves its cell with 0.
  for (int k = 0; k < 40; ++k) text.line("#layer<L" + std::to_string(k) + ">").cell("c.qnm", 47.4, 9.1, 47.1, 9.9);
  ASSERT_EQ(read(package(text)), kCatalogRead);
  EXPECT_EQ(catalog->layers().size(), kCatalogLayerLimit);
  EXPECT_EQ(catalog->cells()[31].layer, 32);
  EXPECT_EQ(catalog->cells()[32].layer, 0) << "no room: no layer";
}

TEST_F(MapContext, StarEntriesAreReadFromTheirMembers) {
  kwtest::CatalogText text = routerpackage::catalog({});
  text.line("#*cafe.txt").line("#*missing.txt").line("#*wrong.txt").line("#*short.txt");
  // The four lines give two entries: a missing member and one that doesn't begin with 1 are passed
  // over without failing the read. In cafe.txt the number after the colon goes between the third
  // field and the last two, giving 3, 7, 4, 5.
  ASSERT_EQ(read(package(text, {{"cafe.txt", "1|Cafes|3|Coffee:7|4|5"}, {"wrong.txt", "2|x"},
                                {"short.txt", "1|Shops|9|Bread"}})),
            kCatalogRead);
  ASSERT_EQ(catalog->stars().size(), 2u);
  const CatalogStarEntry& cafe = catalog->stars()[0];
  EXPECT_EQ(cafe.line, "*cafe.txt");
  EXPECT_EQ(cafe.name, "Cafes");
  EXPECT_EQ(cafe.text, "Coffee");
  EXPECT_EQ(std::vector<std::uint16_t>(cafe.numbers, cafe.numbers + 4), (std::vector<std::uint16_t>{3, 7, 4, 5}));
  const CatalogStarEntry& shops = catalog->stars()[1];
  EXPECT_EQ(std::vector<std::uint16_t>(shops.numbers, shops.numbers + 4), (std::vector<std::uint16_t>{9, 14, 0, 0}))
      << "missing fields 0, no colon number 14";
}

TEST_F(MapContext, TheCoveragePolygon) {
  // Without coverage member and router cell: the extent line's rectangle.
  ASSERT_EQ(read(package(routerpackage::catalog({"plain.qnm"}), {}, "plain.qnm")), kCatalogRead);
  EXPECT_EQ(record->polygon.size(), 5u);
  // Points are latitude first: 47.5 and 9.0 degrees give 1710000 and 324000. Index 2 is the
  // opposite corner, so the two fix the rectangle, while the box has the least latitude first and
  // the greatest longitude last.
  EXPECT_EQ(record->polygon[0], (std::array<std::int32_t, 2>{seconds10(47.5), seconds10(9.0)}));
  EXPECT_EQ(record->polygon[2], (std::array<std::int32_t, 2>{seconds10(47.0), seconds10(10.0)}));
  EXPECT_EQ(record->box[0], seconds10(47.0));
  EXPECT_EQ(record->box[3], seconds10(10.0));
  EXPECT_EQ(record->scale, 25000);
  // With a router cell: the last router cell's rectangle (float angles).
  ASSERT_EQ(read(package(routerpackage::catalog({"@rt.qnm"}), {}, "routed.qnm")), kCatalogRead);
  // A float near 0.83 radians has a step of about 6e-8, roughly an eighth of a tenth of a second,
  // so rounding may land one unit off.
  EXPECT_NEAR(record->polygon[0][0], seconds10(47.4), 1);
  EXPECT_NEAR(record->polygon[1][1], seconds10(9.9), 1);
  // With a coverage member: feature 1's line, collinear points dropped.
  kwtest::KitCell coverage;
  // Edge 2 is the outline, with (0, 100) lying between (0, 0) and (0, 200); dropping it leaves
  // five of the six points. Edge 1 belongs to feature 0 and must not be taken for the polygon.
  coverage.edges = {{{{0, 0}, {10, 0}}, {}, false, {}},
                    {{{0, 0}, {0, 100}, {0, 200}, {100, 200}, {100, 0}, {0, 0}}, {}, false, {}}};
  coverage.lines = {{{2u << 8 | 2}, false}};
  coverage.features = {{1, 0, {}}, {2, 0, {}}};
  coverage.references = {{1, 1u << 8 | 2}, {2, 1u << 8 | 4}};
  kwtest::CatalogText text = routerpackage::catalog({});
  text.line("#coverage:cover.qnm");
  ASSERT_EQ(read(package(text, {{"cover.qnm", coverage.bytes()}}, "covered.qnm")), kCatalogRead);
  EXPECT_EQ(record->polygon.size(), 5u) << "four corners and the first again";
  EXPECT_EQ(record->polygon.front(), record->polygon.back());
  // A coverage chart of one feature is unusable.
  coverage.features.pop_back();
  // The reference goes with its feature, so the chart is refused for having one feature and not
  // for a reference past the feature list.
  coverage.references.pop_back();
  EXPECT_EQ(read(package(text, {{"cover.qnm", coverage.bytes()}}, "bad_cover.qnm")), kCatalogBadText);
}

TEST_F(MapContext, PathsOfTheRouterIndexAndTheUserUpdates) {
  MapInfoRecord* map = context.AddMap();
  context.SetCurrentMap(0);
  map->path = "F/sub/area.qnm";
  EXPECT_EQ(context.RouterIndexPath(), "F/sub/Router.qnm");
  EXPECT_EQ(context.UserUpdateFile(), "F/sub/area.user.upd");
  map->path = "F\\area.qnm";
  EXPECT_EQ(context.RouterIndexPath(), "F\\Router.qnm");
  map->path = "area.qnm";
  EXPECT_EQ(context.RouterIndexPath(), "area.qnm") << "no folder: the package's own name";
  jContext plain(1.0);
  EXPECT_EQ(plain.RouterIndexPath(), "");
}

TEST_F(MapContext, ZoomStepsFollowThePreferredScales) {
  // In the first rows, up to 1750, zooming in gives back the scale itself. 12000 steps like 10000,
  // but 13000 goes to 10000 and 20000. In the rows from 5e7 the steps halve and double, so 6e7
  // gives 3e7 and 1.2e8, while 2.5e7 still goes down to 1e7.
  struct Case {
    double scale, in, out;
  } cases[] = {
      {500, 500, 2500},        {999, 999, 2500},         {1000, 1000, 2500},       {1750, 1750, 2500},
      {2000, 1000, 2500},      {2500, 1000, 5000},       {10000, 7500, 15000},     {12000, 7500, 15000},
      {13000, 10000, 20000},   {5e7, 2.5e7, 1e8},        {6e7, 3e7, 1.2e8},        {2.5e7, 1e7, 5e7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContextZoomInScale(c.scale), c.in) << c.scale;
    EXPECT_EQ(ContextZoomOutScale(c.scale), c.out) << c.scale;
  }
}

TEST_F(MapContext, ViewsRefuseScalesAndLatitudesOutsideTheirLimits) {
  context.SetWindow(0, 0, 800, 600);
  context.EnableKeepPrevious(true);
  ASSERT_TRUE(context.SetView(ContextView{50000, 47 * kDegree, 9.5 * kDegree, 400, 300}));
  EXPECT_FALSE(context.SetScale(999));
  EXPECT_FALSE(context.SetScale(1.1e9));
  EXPECT_EQ(context.CurrentScale(), 50000);
  EXPECT_FALSE(context.CentreGeo(3.14159265358979323846 / 2, 0)) << "latitude 90 degrees";
  ASSERT_TRUE(context.ZoomIn());
  EXPECT_EQ(context.CurrentScale(), 30000);
  ASSERT_TRUE(context.UndoView());
  EXPECT_EQ(context.CurrentScale(), 50000);
  // A screen point keeps its geographic point when the scale changes there.
  double lat = 0, lon = 0;
  context.Projection().PixelToGeo(100, 100, &lat, &lon);
  ASSERT_TRUE(context.SetScaleAt(20000, 100, 100));
  double lat2 = 0, lon2 = 0;
  context.Projection().PixelToGeo(100, 100, &lat2, &lon2);
  EXPECT_NEAR(lat2, lat, 1e-9);
  EXPECT_NEAR(lon2, lon, 1e-9);
  ASSERT_TRUE(context.PanRight());
  EXPECT_GT(context.View().lon, lon) << "the window's right edge is the new centre";
  EXPECT_EQ(context.WindowPixels(), (std::array<std::int32_t, 4>{0, 0, 800, 600}));
}

TEST_F(MapContext, ChartsAttachOnceAndLeaveTheirContext) {
  jCtxChart chart;
  EXPECT_FALSE(chart.Detach());
  EXPECT_TRUE(chart.Attach(&context, nullptr));
  EXPECT_FALSE(chart.Attach(&context, nullptr));
  EXPECT_TRUE(context.ChartsChanged());
  EXPECT_EQ(context.Charts().size(), 1u);
  context.AddAnnotation(0, u"\n\n\nlabel", &chart);
  context.AddAnnotation(0, u"note", &chart);
  // A text that starts with three line breaks counts as an automatic label; the plain note stays,
  // so one of the two is left.
  context.RemoveAutomaticLabels(&chart);
  EXPECT_EQ(context.AnnotationCount(0), 1u);
  EXPECT_TRUE(chart.Detach());
  EXPECT_TRUE(context.Charts().empty());
}

}  // namespace
