// The fetch thread against a tile server on 127.0.0.1: tiles downloaded row
// by row and cached, taken back from the cache, the failures' states, a pass
// stopped by the command and a close during a stalled transfer.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/workspace/webmap_fixture.h"
#include "workspace/web_tile_grid.h"

namespace {

using webmap_test::RecordingDoc;
using webmap_test::TileServer;
using webmap_test::WebMapTest;
namespace fs = std::filesystem;

class TileFetchTest : public WebMapTest {
 protected:
  void SetUp() override {
    WebMapTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);  // 1:100000 at 60° N: level 13
    m_view.SetDocument(&m_document);
  }
  void TearDown() override {
    m_document.ShutdownContexts();
    m_view.SetDocument(nullptr);
    WebMapTest::TearDown();
  }
  // Every tile of the view in the state; false when they did not get there in time.
  bool AllTiles(int state) {
    return WaitFor([&] {
      const std::vector<int> states = States(m_document);
      return !states.empty() && std::all_of(states.begin(), states.end(), [state](int s) { return s == state; });
    });
  }
  std::pair<int, int> UpperLeftTile() {
    GeodGeoPoint corner;
    EXPECT_EQ(m_document.ViewToGeo({0, 0}, corner), 1);
    int column = 0, row = 0;
    EXPECT_TRUE(webmap::GeoToTile(corner, column, row, 1, 13));
    return {column, row};
  }
  std::string CacheFile(int column, int row) {
    return (CacheFolder() / ("1_13_" + std::to_string(column) + "_" + std::to_string(row) + ".png")).string();
  }

  TileServer m_server;
  RecordingDoc m_document;
  workspace_test::TestSheetView m_view;
};

TEST_F(TileFetchTest, TilesArriveRowByRowAreCachedAndComeBackFromTheCache) {
  SetHost(1, m_server.Host());
  m_document.WebMapCommand("osm");
  ASSERT_TRUE(AllTiles(WebTile::kLoaded));
  const std::size_t count = m_document.Tiles().size();
  ASSERT_GE(count, 4u);
  ASSERT_EQ(m_server.requests.size(), count);
  std::vector<std::pair<int, int>> order;
  for (const std::string& path : m_server.requests) {
    int column = 0, row = 0;
    ASSERT_TRUE(TileServer::ParsePath(path, column, row)) << path;
    EXPECT_TRUE(path.starts_with("/13/")) << path;
    order.emplace_back(row, column);
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.front(), std::make_pair(UpperLeftTile().second, UpperLeftTile().first));
  {
    std::lock_guard lock(m_document.TileLock());
    for (const auto& tile : m_document.Tiles()) {
      EXPECT_EQ(tile->picture.pixel(128, 128), TileServer::Colour(tile->column, tile->row));
      EXPECT_TRUE(fs::exists(CacheFile(tile->column, tile->row)));
    }
  }
  EXPECT_EQ(m_document.CachedTileNames().size(), count);

  // Freed, they come back from the cache without a request.
  {
    std::lock_guard lock(m_document.TileLock());
    while (!m_document.Tiles().empty()) m_document.UnlinkTile(m_document.Tiles().front()->id, false);
    m_document.RequestTiles();
  }
  ASSERT_TRUE(AllTiles(WebTile::kFromCache));
  EXPECT_EQ(m_document.Tiles().size(), count);
  EXPECT_EQ(m_server.requests.size(), count);
  std::lock_guard lock(m_document.TileLock());
  for (const auto& tile : m_document.Tiles())
    EXPECT_EQ(tile->picture.pixel(10, 10), TileServer::Colour(tile->column, tile->row));
}

TEST_F(TileFetchTest, JpegTilesArriveToo) {
  SetHost(12, m_server.Host());
  m_document.WebMapCommand("esri");
  ASSERT_TRUE(AllTiles(WebTile::kLoaded));
  ASSERT_FALSE(m_server.requests.empty());
  EXPECT_TRUE(m_server.requests.front().ends_with(".jpg"));
  std::lock_guard lock(m_document.TileLock());
  for (const auto& tile : m_document.Tiles()) {
    const QRgb expected = TileServer::Colour(tile->column, tile->row);
    const QRgb got = tile->picture.pixel(128, 128);
    EXPECT_NEAR(qRed(got), qRed(expected), 3);
    EXPECT_NEAR(qGreen(got), qGreen(expected), 3);
  }
}

TEST_F(TileFetchTest, FailuresGiveTheirStates) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const std::string refused = "127.0.0.1:" + std::to_string(closed.serverPort());
  closed.close();
  const struct {
    const char* name;
    std::string host;
    TileServer::Answer answer;
    int state;
  } cases[] = {
      {"refused port", refused, TileServer::Answer::Picture, WebTile::kConnectError},
      {"no host set", "", TileServer::Answer::Picture, WebTile::kConnectError},
      {"no picture", m_server.Host(), TileServer::Answer::NotPicture, WebTile::kLoadError},
      {"body past the limit", m_server.Host(), TileServer::Answer::Huge, WebTile::kLoadError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetHost(1, c.host);
    m_server.answer = [&c](const std::string&) { return c.answer; };
    m_document.WebMapCommand("osm");
    EXPECT_TRUE(AllTiles(c.state));
    m_document.WebMapCommand("osm");  // off
    std::lock_guard lock(m_document.TileLock());
    while (!m_document.Tiles().empty()) m_document.UnlinkTile(m_document.Tiles().front()->id, false);
  }
  EXPECT_TRUE(m_document.CachedTileNames().empty());
}

TEST_F(TileFetchTest, AnUndecodableCacheFileIsForgottenAndFetched) {
  SetHost(1, m_server.Host());
  const auto [column, row] = UpperLeftTile();
  fs::create_directories(CacheFolder());
  std::ofstream(CacheFile(column, row)) << "damaged";
  m_document.WebMapCommand("osm");
  ASSERT_TRUE(AllTiles(WebTile::kLoaded));
  const std::string path = "/13/" + std::to_string(column) + "/" + std::to_string(row) + ".png";
  EXPECT_EQ(std::count(m_server.requests.begin(), m_server.requests.end(), path), 1);
  EXPECT_FALSE(QImage(QString::fromStdString(CacheFile(column, row))).isNull());
}

TEST_F(TileFetchTest, ATileThatCannotBeCachedIsShownButNotListed) {
  SetHost(1, m_server.Host());
  const auto [column, row] = UpperLeftTile();
  fs::create_directories(CacheFile(column, row));  // a folder where the file would go
  m_document.WebMapCommand("osm");
  ASSERT_TRUE(AllTiles(WebTile::kLoaded));
  const std::vector<std::string>& names = m_document.CachedTileNames();
  EXPECT_EQ(names.size(), m_document.Tiles().size() - 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), fs::path(CacheFile(column, row)).filename().string()), 0);
}

TEST_F(TileFetchTest, TilesWithoutPictureAreFetchedAgainByTheNextPass) {
  m_document.WebMapCommand("osm");  // no host yet
  ASSERT_TRUE(AllTiles(WebTile::kConnectError));
  const std::size_t failed = m_document.Tiles().size();
  SetHost(1, m_server.Host());
  {
    std::lock_guard lock(m_document.TileLock());
    m_document.RequestTiles();
  }
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<int> states = States(m_document);
    return std::count(states.begin(), states.end(), WebTile::kLoaded) == static_cast<long>(failed);
  }));
  EXPECT_EQ(m_server.requests.size(), failed);
}

TEST_F(TileFetchTest, SwitchingOffDuringADownloadLeavesTheTileUnmarked) {
  SetHost(1, m_server.Host());
  m_server.answer = [](const std::string&) { return TileServer::Answer::Stall; };
  m_document.WebMapCommand("osm");
  ASSERT_TRUE(WaitFor([&] { return !m_server.requests.empty(); }));
  m_document.WebMapCommand("osm");
  EXPECT_EQ(m_document.TileState(), 0);
  Pump(300);
  const std::vector<int> states = States(m_document);
  ASSERT_FALSE(states.empty());
  EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](int s) { return s == WebTile::kLoading; }));
  EXPECT_EQ(m_server.requests.size(), 1u);
}

TEST_F(TileFetchTest, ClosingDuringAStalledDownloadJoinsTheThreadAtOnce) {
  SetHost(1, m_server.Host());
  m_server.answer = [](const std::string&) { return TileServer::Answer::Stall; };
  m_document.WebMapCommand("osm");
  ASSERT_TRUE(WaitFor([&] { return !m_server.requests.empty(); }));
  ASSERT_TRUE(m_document.HasTileThread());
  QElapsedTimer clock;
  clock.start();
  m_document.ShutdownContexts();
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_FALSE(m_document.HasTileThread());
  EXPECT_TRUE(m_document.Tiles().empty());
}

TEST_F(TileFetchTest, NothingIsLaidOutOrFetchedBelowLevelSixOrForTheDegreeGrid) {
  SetHost(1, m_server.Host());
  SetHost(2, m_server.Host());
  ASSERT_EQ(m_document.SetScaleAtCenter(2e7), 1);
  m_document.WebMapCommand("osm");
  Pump(300);
  EXPECT_TRUE(m_document.Tiles().empty());

  // The degree grid's provider is chosen before the scale reaches tile
  // levels: at 1:20000 with "osm" still chosen the scale change itself would
  // lay out and fetch that provider's tiles.
  m_document.WebMapCommand("yandex static");
  ASSERT_EQ(m_document.SetScaleAtCenter(20000), 1);
  ASSERT_TRUE(WaitFor([&] { return !m_document.Tiles().empty(); }));
  Pump(300);
  const std::vector<int> states = States(m_document);
  EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](int s) { return s == WebTile::kLoading; }));
  EXPECT_TRUE(m_server.requests.empty()) << m_server.requests.front();
}

}  // namespace
