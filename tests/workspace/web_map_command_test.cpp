// The backdrop's document side without a network: the WebMap command, the
// cache's clearing, the zoom level a scale asks for and the pixel budget.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/workspace/webmap_fixture.h"
#include "workspace/web_tile_grid.h"

namespace {

using webmap_test::RecordingDoc;
using webmap_test::WebMapTest;
namespace fs = std::filesystem;

class WebMapCommandTest : public WebMapTest {
 protected:
  void SetUp() override {
    WebMapTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    m_view.SetDocument(&m_document);
  }
  void TearDown() override {
    m_document.ShutdownContexts();
    m_view.SetDocument(nullptr);
    WebMapTest::TearDown();
  }
  void WriteCache(const std::vector<std::string>& names) {
    fs::create_directories(CacheFolder());
    for (const std::string& name : names) std::ofstream(CacheFolder() / name) << "x";
  }
  std::set<std::string> CacheFiles() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(CacheFolder())) names.insert(entry.path().filename().string());
    return names;
  }
  std::unique_ptr<WebTile> Tile(int provider, int zoom, int column, int row) {
    auto tile = std::make_unique<WebTile>();
    tile->provider = provider;
    tile->zoom = zoom;
    tile->column = column;
    tile->row = row;
    tile->width = tile->height = 256;
    tile->state = WebTile::kLoaded;
    return tile;
  }

  RecordingDoc m_document;
  workspace_test::TestSheetView m_view;
};

TEST_F(WebMapCommandTest, EachCommandReturnsTheProviderSelectedBefore) {
  const struct {
    const char* command;
    const char* returned;
    int provider;
  } steps[] = {
      {"getstate", "", 0},  {"osm", "", 1},          {"osm", "osm", 0},         {"esri", "", 12},
      {"osm", "esri", 1},   {"getstate", "osm", 1},  {"debug output", "osm", 1}, {"OSM", "osm", 0},
      {"here", "", 13},     {"clear", "here", 13},   {"osm clear", "here", 13},  {"yandex sat", "here", 4},
      {"nonsense", "yandex sat", 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(m_document.WebMapCommand(step.command), step.returned);
    EXPECT_EQ(m_document.GetTileProvider(), step.provider);
  }
  EXPECT_TRUE(CtxSheetDoc::GetTileDiagnostics());
  m_document.WebMapCommand("debug output");
  EXPECT_FALSE(CtxSheetDoc::GetTileDiagnostics());
  // An empty cache asks nothing.
  EXPECT_TRUE(questions.empty());
}

TEST_F(WebMapCommandTest, ClearingAsksFirstAndTakesOnlyTheProvidersNames) {
  WriteCache({"1_12_5_6.png", "1_13_10_12.png", "10_12_5_6.png", "12_12_5_6.png", "13_12_5_6.png", "4_9_1_1.png"});
  answer = platform::ui::kIdCancel;
  m_document.WebMapCommand("clear");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text, "Cached images will be removed. Continue?");
  EXPECT_EQ(questions[0].style & platform::ui::kIconMask, platform::ui::kIconWarning);
  EXPECT_EQ(CacheFiles().size(), 6u);
  EXPECT_EQ(m_document.CachedTileNames().size(), 6u);

  answer = platform::ui::kIdOk;
  m_document.WebMapCommand("osm clear");
  EXPECT_EQ(CacheFiles(), (std::set<std::string>{"10_12_5_6.png", "12_12_5_6.png", "13_12_5_6.png", "4_9_1_1.png"}));
  m_document.WebMapCommand("yandex sat clear");
  EXPECT_EQ(CacheFiles().size(), 3u);
  m_document.WebMapCommand("clear");
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_TRUE(m_document.CachedTileNames().empty());
  EXPECT_EQ(questions.size(), 4u);
  // None of it chose a provider.
  EXPECT_EQ(m_document.GetTileProvider(), 0);
}

TEST_F(WebMapCommandTest, TheZoomLevelFollowsTheScaleUpToTheProvidersDeepest) {
  const struct {
    const char* provider;
    double scale;
    int zoom;
  } cases[] = {{"osm", 100000, 13}, {"osm", 5e6, 7}, {"osm", 2e7, 5}, {"osm", 500, 19}, {"esri", 500, 18},
               {"esri", 80000, 13}, {"esri", 54001, 13}, {"esri", 53999, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.provider << " at 1:" << c.scale);
    if (webmap::ProviderName(m_document.GetTileProvider()) != c.provider) m_document.WebMapCommand(c.provider);
    m_document.SetScaleAtCenter(c.scale);
    ASSERT_NEAR(m_document.GetScale(), c.scale, 1e-6);
    EXPECT_EQ(m_document.GetTileZoom(), c.zoom);
    CtxSheetDoc::TileRequest request;
    EXPECT_EQ(m_document.SnapshotTileRequest(request), c.zoom < 6 ? 1 : 0);
    if (c.zoom >= 6) {
      EXPECT_EQ(request.zoom, c.zoom);
      EXPECT_DOUBLE_EQ(request.scale, webmap::TileScaleTable()[static_cast<std::size_t>(c.zoom)]);
      EXPECT_EQ(request.width, 400);
      EXPECT_EQ(request.height, 300);
    }
  }
}

TEST_F(WebMapCommandTest, FreeingDropsOtherLevelsThenTheOldestBeyondFourScreens) {
  screen.widthPixels = 512;
  screen.heightPixels = 256;  // four screens: eight tiles
  // Level 5: the thread lays out nothing, so the list holds only these tiles.
  ASSERT_EQ(m_document.SetScaleAtCenter(2e7), 1);
  m_document.WebMapCommand("osm");
  ASSERT_EQ(m_document.GetTileZoom(), 5);
  std::vector<int> ids;
  const std::uint32_t times[] = {1005, 1001, 1009, 1000, 1007, 1002, 1008, 1003, 1006, 1004};
  for (int i = 0; i < 10; ++i) {
    ids.push_back(m_document.AddTile(Tile(1, 5, i, 7)));
    if (i == 4) m_document.AddTile(Tile(1, 6, 40, 41));
  }
  const int otherLevel = ids[4] + 1;
  const int otherProvider = m_document.AddTile(Tile(12, 5, 3, 3));
  for (int i = 0; i < 10; ++i) m_document.FindTileById(ids[static_cast<std::size_t>(i)])->time = times[i];
  CtxSheetDoc::SetTileDiagnostics(true);
  {
    std::lock_guard lock(m_document.TileLock());
    m_document.FreeTiles();
  }
  const auto line = [](const char* kind, int id, int zoom, int column, int row) {
    return "webmap[" + std::to_string(id) + "]: " + kind + std::to_string(zoom) + " " + std::to_string(column) + ":" +
           std::to_string(row);
  };
  EXPECT_EQ(m_document.lines, (std::vector<std::string>{line("free ", otherProvider, 5, 3, 3),
                                                        line("lvl=", otherLevel, 6, 40, 41),
                                                        line("free ", ids[3], 5, 3, 7),
                                                        line("free ", ids[1], 5, 1, 7)}));
  EXPECT_EQ(m_document.Tiles().size(), 8u);
  EXPECT_EQ(m_document.FindTileById(ids[3]), nullptr);
  EXPECT_NE(m_document.FindTileById(ids[5]), nullptr);
}

TEST_F(WebMapCommandTest, AFinishedTileIsTouchedAndATileWithoutPictureIsPending) {
  auto loading = Tile(1, 14, 5, 5);
  loading->state = WebTile::kLoading;
  const int pending = m_document.AddTile(std::move(loading));
  const int done = m_document.AddTile(Tile(1, 14, 6, 5));
  m_document.FindTileById(done)->time = 5;
  EXPECT_EQ(m_document.TouchTile(1, 14, 5, 5), 0);
  EXPECT_EQ(m_document.TouchTile(1, 14, 6, 5), 1);
  EXPECT_EQ(m_document.FindTileById(done)->state, WebTile::kLoaded | WebTile::kWanted);
  EXPECT_GT(m_document.FindTileById(done)->time, 5u);
  std::lock_guard lock(m_document.TileLock());
  EXPECT_EQ(m_document.FindPendingTile(1, 14, 5, 5)->id, pending);
  EXPECT_EQ(m_document.FindPendingTile(1, 14, 6, 5), nullptr);
  EXPECT_NE(m_document.UnlinkTile(pending, false), nullptr);
  EXPECT_EQ(m_document.UnlinkTile(pending, false), nullptr);
}

}  // namespace
