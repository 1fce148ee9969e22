// The backdrop in a chart view grabbed into images: served tiles at their
// places, the placeholders with their state texts, the tiles beside the view
// left out, and the degree grid's tiles all loading.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "presentation/draw/views.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/workspace/webmap_fixture.h"
#include "workspace/web_tile_grid.h"
#include "workspace/widgets/ctx_sheet_view.h"

namespace {

namespace gdi = platform::gdi;
using webmap_test::RecordingDoc;
using webmap_test::TileServer;
using webmap_test::WebMapTest;

constexpr QRgb kGrey = 0xFFA0A0A0;
constexpr QRgb kTextGrey = 0xFFC0C0C0;
constexpr QRgb kWhite = 0xFFFFFFFF;

class TileViewTest : public WebMapTest {
 protected:
  static void SetUpTestSuite() {
    if (QApplication::instance()) return;
    kwtest::ensureWidgetApplication("test_workspace_webmap_view");
    for (const auto& entry : std::filesystem::directory_iterator(kwtest::testDataDir() / "fonts"))
      if (entry.path().extension() == ".ttf")
        QFontDatabase::addApplicationFont(QString::fromStdString(entry.path().string()));
  }
  void SetUp() override {
    WebMapTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    m_view.setAttribute(Qt::WA_DontShowOnScreen);
    m_view.resize(400, 300);
    m_view.SetDocument(&m_document);
    m_view.show();
  }
  void TearDown() override {
    m_document.ShutdownContexts();
    m_view.SetDocument(nullptr);
    WebMapTest::TearDown();
  }
  QImage Grab() { return m_view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // A tile of the document's provider and level over the view pixels (corners included).
  WebTile TileOver(int left, int top, int right, int bottom, int state) {
    WebTile tile;
    EXPECT_EQ(m_document.ViewToGeo({left, top}, tile.northWest), 1);
    EXPECT_EQ(m_document.ViewToGeo({right, bottom}, tile.southEast), 1);
    tile.provider = m_document.GetTileProvider();
    tile.zoom = m_document.GetTileZoom();
    tile.state = state;
    return tile;
  }
  bool SettleTiles(int state) {
    const bool settled = WaitFor([&] {
      const std::vector<int> states = States(m_document);
      return !states.empty() && std::all_of(states.begin(), states.end(), [state](int s) { return s == state; });
    });
    Pump(200);  // the last messages reach the view
    return settled;
  }

  TileServer m_server;
  RecordingDoc m_document;
  CtxSheetView m_view;
};

TEST_F(TileViewTest, ServedTilesAppearAtTheirPlaces) {
  SetHost(1, m_server.Host());
  m_document.WebMapCommand("osm");
  ASSERT_TRUE(SettleTiles(WebTile::kLoaded));
  const QImage image = Grab();
  // Each sampled pixel shows the colour of the tile its point lies in.
  const auto tileAt = [&](int x, int y) {
    GeodGeoPoint point;
    EXPECT_EQ(m_document.ViewToGeo({x, y}, point), 1);
    int column = 0, row = 0;
    EXPECT_TRUE(webmap::GeoToTile(point, column, row, 1, m_document.GetTileZoom()));
    return std::make_pair(column, row);
  };
  int sampled = 0;
  for (int y = 1; y < 300; y += 23)
    for (int x = 1; x < 400; x += 29) {
      const auto tile = tileAt(x, y);
      // Pixels on a tile's edge may round either way.
      if (tileAt(x - 2, y - 2) != tile || tileAt(x + 2, y + 2) != tile) continue;
      ++sampled;
      EXPECT_EQ(image.pixel(x, y), TileServer::Colour(tile.first, tile.second) | 0xFF000000) << x << "," << y;
    }
  EXPECT_GT(sampled, 150);
}

TEST_F(TileViewTest, TilesWithoutPictureShowTheirState) {
  m_document.WebMapCommand("osm");  // no host: every tile fails to connect
  ASSERT_TRUE(SettleTiles(WebTile::kConnectError));
  const QImage view = Grab();
  EXPECT_EQ(view.pixel(1, 1), kGrey);
  EXPECT_EQ(view.pixel(398, 298), kGrey);

  QImage image(200, 400, QImage::Format_RGB32);
  image.fill(kWhite);
  gdi::HDC dc = gdi::createImageDC(image);
  const int states[] = {WebTile::kLoading, WebTile::kConnectError, WebTile::kLoadError, 6};
  for (int i = 0; i < 4; ++i) {
    WebTile tile = TileOver(0, 0, 198, 98, states[i]);
    gdi::SetViewportOrgEx(dc, 0, 100 * i, nullptr);
    m_view.DrawTile(dc, &tile, 400, 300);
  }
  gdi::DeleteDC(dc);
  EXPECT_EQ(image.pixel(2, 2), kGrey);
  EXPECT_EQ(image.pixel(197, 397), kGrey);
  EXPECT_GT(std::count(reinterpret_cast<const QRgb*>(image.constBits()),
                       reinterpret_cast<const QRgb*>(image.constBits()) + image.width() * image.height(), kTextGrey),
            100);
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(image, "workspace", "webmap_placeholders", {8, 0.01}));
}

TEST_F(TileViewTest, ATileBesideTheViewIsNotDrawn) {
  m_document.WebMapCommand("osm");
  const struct {
    const char* name;
    int left, top, right, bottom;
    QPoint grey;  // null: nothing drawn
  } cases[] = {
      {"north-west corner just right of the view", 401, 10, 450, 60, QPoint()},
      {"north-west corner just below the view", 10, 301, 60, 350, QPoint()},
      {"south-east corner left of the view", -60, 10, -2, 60, QPoint()},
      {"last column of the view", 399, 10, 450, 60, QPoint(399, 30)},
      {"first row of the view", 10, -60, 60, 0, QPoint(30, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(kWhite);
    gdi::HDC dc = gdi::createImageDC(image);
    WebTile tile = TileOver(c.left, c.top, c.right, c.bottom, WebTile::kLoading);
    m_view.DrawTile(dc, &tile, 400, 300);
    gdi::DeleteDC(dc);
    const auto pixels = reinterpret_cast<const QRgb*>(image.constBits());
    const bool untouched = std::all_of(pixels, pixels + 400 * 300, [](QRgb p) { return p == kWhite; });
    if (c.grey.isNull()) {
      EXPECT_TRUE(untouched);
    } else {
      EXPECT_EQ(image.pixel(c.grey), kGrey);
    }
  }
}

TEST_F(TileViewTest, TheDegreeGridShowsEveryTileLoadingWithoutAConnection) {
  SetHost(2, m_server.Host());
  m_document.SetScaleAtCenter(20000);
  m_document.WebMapCommand("yandex static");
  ASSERT_TRUE(SettleTiles(WebTile::kLoading));
  Pump(200);
  const QImage image = Grab();
  EXPECT_EQ(image.pixel(1, 1), kGrey);
  EXPECT_EQ(image.pixel(200, 10), kGrey);
  EXPECT_TRUE(m_server.requests.empty());
  EXPECT_TRUE(m_document.lines.empty());
}

}  // namespace
