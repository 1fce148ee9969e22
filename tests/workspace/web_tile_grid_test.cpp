// Tile numbering on the three grids and the tile addresses of the providers.

#include "workspace/web_tile_grid.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "support/geodesy/mercator.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

bool holds(const webmap::TileFootprint& tile, const GeodGeoPoint& point) {
  return point.lat <= tile.northWest.lat && point.lat >= tile.southEast.lat && point.lon >= tile.northWest.lon &&
         point.lon <= tile.southEast.lon;
}

GeodProjection mercatorDisplay() {
  GeodProjection projection{};
  EXPECT_EQ(Geod_InitMercator(0, 0, 0, 100000, 4, "W84", 0, 0, &projection), 0);
  return projection;
}

TEST(WebTileGridTest, TheTileOfAPointHoldsItOnEveryGridAndLevel) {
  const GeodProjection display = mercatorDisplay();
  const GeodGeoPoint points[] = {{-80 * kDeg, -170 * kDeg}, {-45.3 * kDeg, -3.5 * kDeg}, {0.01 * kDeg, 0.01 * kDeg},
                                 {30 * kDeg, 37.6 * kDeg},   {59.95 * kDeg, 30.3 * kDeg}, {80 * kDeg, 179 * kDeg}};
  for (const int provider : {1, 3, 2}) {
    for (int zoom = 6; zoom <= 19; ++zoom) {
      for (const GeodGeoPoint& point : points) {
        SCOPED_TRACE(testing::Message() << "provider " << provider << " zoom " << zoom << " at " << point.lat / kDeg
                                        << ", " << point.lon / kDeg);
        int column = 0;
        int row = 0;
        ASSERT_TRUE(webmap::GeoToTile(point, column, row, provider, zoom));
        webmap::TileFootprint tile;
        ASSERT_TRUE(webmap::TileToGeo(column, row, display, tile, provider, zoom, webmap::TileScaleTable()[zoom]));
        // The degree grid's tiles are centred on rounded grid points: their edges may hold the point.
        EXPECT_TRUE(holds(tile, point));
        EXPECT_GT(tile.width, 0);
        EXPECT_GT(tile.height, 0);
      }
    }
  }
}

TEST(WebTileGridTest, MercatorTilesAre256PixelsAndTheTwoGridsDifferInRows) {
  int sphericalColumn = 0, sphericalRow = 0, ellipsoidalColumn = 0, ellipsoidalRow = 0;
  const GeodGeoPoint moscow{55.75 * kDeg, 37.62 * kDeg};
  ASSERT_TRUE(webmap::GeoToTile(moscow, sphericalColumn, sphericalRow, 1, 10));
  ASSERT_TRUE(webmap::GeoToTile(moscow, ellipsoidalColumn, ellipsoidalRow, 4, 10));
  EXPECT_EQ(sphericalColumn, 619);
  EXPECT_EQ(sphericalColumn, ellipsoidalColumn);
  EXPECT_EQ(sphericalRow, 320);
  EXPECT_EQ(ellipsoidalRow, 321);
  webmap::TileFootprint tile;
  ASSERT_TRUE(webmap::TileToGeo(0, 0, mercatorDisplay(), tile, 1, 1, 0));
  EXPECT_EQ(tile.width, 256);
  EXPECT_EQ(tile.height, 256);
  EXPECT_NEAR(tile.northWest.lat / kDeg, 85.0511, 1e-4);
  EXPECT_NEAR(tile.northWest.lon / kDeg, -180, 1e-9);
  EXPECT_NEAR(tile.southEast.lat, 0, 1e-12);
  EXPECT_NEAR(tile.southEast.lon, 0, 1e-12);
}

TEST(WebTileGridTest, TheDegreeGridHasFiveBandsAndCountsNegativeSouthAndWest) {
  const webmap::StaticGridSteps grid = webmap::StaticGrid(18);
  EXPECT_DOUBLE_EQ(grid.longitudeStepArcSec, 10);
  const struct {
    double lower, upper, step;
    int rows;
  } expected[] = {{0, 39 * 3600, 6, 23400}, {39 * 3600, 58 * 3600, 4, 17100}, {58 * 3600, 67 * 3600, 3, 10800},
                  {67 * 3600, 74 * 3600, 2, 12600}, {74 * 3600, 82 * 3600, 1, 28800}};
  for (std::size_t i = 0; i < grid.bands.size(); ++i) {
    EXPECT_DOUBLE_EQ(grid.bands[i].lowerArcSec, expected[i].lower) << i;
    EXPECT_DOUBLE_EQ(grid.bands[i].upperArcSec, expected[i].upper) << i;
    EXPECT_DOUBLE_EQ(grid.bands[i].stepArcSec, expected[i].step) << i;
    EXPECT_EQ(grid.bands[i].rows, expected[i].rows) << i;
  }
  // Coarser levels double the steps; a band's top moves down to its last whole row.
  const webmap::StaticGridSteps coarse = webmap::StaticGrid(7);
  EXPECT_DOUBLE_EQ(coarse.bands[4].stepArcSec, 2048);
  EXPECT_EQ(coarse.bands[0].rows, 11);
  EXPECT_DOUBLE_EQ(coarse.bands[0].upperArcSec, 11 * 12288.0);
  EXPECT_DOUBLE_EQ(coarse.bands[1].lowerArcSec, 11 * 12288.0);

  int column = 0;
  int row = 0;
  EXPECT_FALSE(webmap::GeoToTile({82.5 * kDeg, 10 * kDeg}, column, row, 2, 18));
  EXPECT_FALSE(webmap::GeoToTile({-82.5 * kDeg, 10 * kDeg}, column, row, 2, 18));
  ASSERT_TRUE(webmap::GeoToTile({-1 * kDeg, -1 * kDeg}, column, row, 2, 18));
  EXPECT_EQ(row, -600);
  EXPECT_EQ(column, -360);
  ASSERT_TRUE(webmap::GeoToTile({40 * kDeg, 1 * kDeg}, column, row, 2, 18));
  EXPECT_EQ(row, 23400 + 900);
  EXPECT_EQ(column, 360);
  webmap::TileFootprint tile;
  EXPECT_FALSE(webmap::TileToGeo(0, 23400 + 17100 + 10800 + 12600 + 28800 + 1, mercatorDisplay(), tile, 2, 18,
                                 webmap::TileScaleTable()[18]));
}

TEST(WebTileGridTest, ScalesHalveFromLevelZeroToTwenty) {
  const auto& scales = webmap::TileScaleTable();
  EXPECT_DOUBLE_EQ(scales[0], 589824000);
  EXPECT_DOUBLE_EQ(scales[13], 72000);
  EXPECT_DOUBLE_EQ(scales[19], 1125);
  EXPECT_DOUBLE_EQ(scales[20], 562);
}

TEST(WebTileGridTest, ProvidersByNameAndNumber) {
  EXPECT_EQ(webmap::ProviderNumber("osm"), 1);
  EXPECT_EQ(webmap::ProviderNumber("yandex static"), 2);
  EXPECT_EQ(webmap::ProviderNumber("here"), 13);
  EXPECT_EQ(webmap::ProviderNumber("OSM"), 0);
  EXPECT_EQ(webmap::ProviderNumber("osm "), 0);
  EXPECT_EQ(webmap::ProviderName(12), "esri");
  EXPECT_EQ(webmap::ProviderName(0), "");
  EXPECT_EQ(webmap::ProviderName(14), "");
  EXPECT_EQ(webmap::ProviderByNumber(1)->deepestZoom, 19);
  EXPECT_EQ(webmap::ProviderByNumber(12)->deepestZoom, 18);
}

webmap::TileServers testServers() {
  webmap::TileServers servers = webmap::DefaultTileServers();
  for (std::size_t i = 0; i < servers.hosts.size(); ++i) servers.hosts[i] = "p" + std::to_string(i + 1) + "h%d.test";
  servers.hosts[0] = "tiles.test:8080";
  servers.hereToken = "TOKEN";
  servers.hereAppId = "APP";
  return servers;
}

TEST(WebTileGridTest, EveryProviderHasItsAddress) {
  const webmap::TileServers servers = testServers();
  const struct {
    int provider, zoom, column, row;
    const char* address;  // null: no address at all
  } cases[] = {
      {1, 10, 600, 300, "http://tiles.test:8080/10/600/300.png"},
      {2, 10, 600, 300, nullptr},
      {3, 10, 5, 2, "http://p3h3.test/tiles?l=map&x=5&y=2&z=10"},
      {3, 10, 4, 3, "http://p3h2.test/tiles?l=map&x=4&y=3&z=10"},
      {4, 10, 5, 3, "http://p4h4.test/tiles?l=sat&x=5&y=3&z=10"},
      {4, 10, 4, 2, "http://p4h1.test/tiles?l=sat&x=4&y=2&z=10"},
      {5, 11, 7, 8, "https://p5h%d.test/?l=mpskl&x=7&y=8&z=11"},
      {6, 14, 3, 9999, "http://p6h1.test/vt/lyrs=s&hl=ru&x=3&y=9999&z=14"},
      {6, 17, 4, 10000, "http://p6h0.test/vt/lyrs=s&hl=ru&x=4&s=&y=10000&z=17"},
      {6, 17, 4, 99999, "http://p6h0.test/vt/lyrs=s&hl=ru&x=4&s=&y=99999&z=17"},
      {6, 18, 4, 100000, "http://p6h0.test/vt/lyrs=s&hl=ru&x=4&y=100000&z=18"},
      {7, 12, 5, 6, "http://p7h9.test/?lng=1&x=5&y=6&zoom=12"},
      {7, 12, 15, 15, "http://p7h15.test/?lng=1&x=15&y=15&zoom=12"},
      {7, 12, 0, 0, "http://p7h0.test/?lng=1&x=0&y=0&zoom=12"},
      {8, 12, 3, 4, "http://p8h2.test/tiles?v=1112&x=3&y=4&z=12"},
      {8, 12, 5, 5, "http://p8h0.test/tiles?v=1112&x=5&y=5&z=12"},
      {9, 1, 0, 0,
       "http://p9h%d.test/arcgis/rest/services/Cadastre/Cadastre/MapServer/export?dpi=96&format=png32"
       "&bbox=-2.00375e+07,0,0,2.00375e+07&bboxSR=102100&imageSR=102100&size=256,256&f=image"},
      {10, 15, 100, 200, "http://p10h%d.test/arcgis/rest/services/BaseMaps/BaseMap/MapServer/tile/15/200/100"},
      {11, 15, 100, 200, "http://p11h%d.test/arcgis/rest/services/BaseMaps/Anno/MapServer/tile/15/200/100"},
      {12, 15, 100, 200, "http://p12h%d.test/ArcGIS/rest/services/World_Imagery/MapServer/tile/15/200/100.jpg"},
      {13, 15, 100, 200,
       "http://p13h%d.test/maptiler/v2/maptile/newest/satellite.day/15/100/200/256/png8?lg=RUS&token=TOKEN&appId=APP"},
      {0, 15, 100, 200, nullptr},
      {14, 15, 100, 200, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "provider " << c.provider << " " << c.column << ":" << c.row);
    const std::optional<std::string> address = webmap::TileAddress(servers, c.provider, c.zoom, c.column, c.row);
    if (!c.address) {
      EXPECT_FALSE(address.has_value());
      continue;
    }
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(*address, c.address);
  }
}

TEST(WebTileGridTest, AProviderWithoutHostHasAnEmptyAddressAndTheServiceKeysHaveDefaults) {
  const webmap::TileServers defaults = webmap::DefaultTileServers();
  for (int provider = 1; provider <= webmap::kProviderCount; ++provider) {
    if (provider == webmap::kYandexStatic) continue;
    const std::optional<std::string> address = webmap::TileAddress(defaults, provider, 10, 1, 1);
    ASSERT_TRUE(address.has_value()) << provider;
    EXPECT_TRUE(address->empty()) << provider;
  }
  EXPECT_EQ(defaults.schemes[4], "https");
  EXPECT_EQ(defaults.schemes[0], "http");
  // Compared, never printed.
  EXPECT_TRUE(defaults.hereToken == "3b7c0d914e6a5f28c1d09e7b4a6f3d21");
  EXPECT_TRUE(defaults.hereAppId == "plumbTrek");
}

}  // namespace
