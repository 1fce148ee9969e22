// The dataset tree's window beside a chart view of the same document: a
// clicked node is highlighted in the view (and centred with "Overview then
// Highlight"), "Previous Object" goes back, and a locate sent from the view
// selects the item; the grabbed tree and view show it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "platform/ui/screen_metrics.h"
#include "support/geodesy/geographic_grid.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/widgets/ctx_sheet_view.h"
#include "workspace/widgets/ctx_tree_pane.h"

namespace {

using namespace ctx_tree;

constexpr double kToUnits = 1000 * 180 / 3.141592653589793;

class TreeAndMap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_tree_map");
  }
  void SetUp() override {
    m_previousScreen = platform::ui::setScreenMetricsProvider([] {
      platform::ui::ScreenMetrics screen;
      screen.widthPixels = 440;
      screen.heightPixels = 320;
      return screen;
    });
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    m_map.setAttribute(Qt::WA_DontShowOnScreen);
    m_map.resize(400, 300);
    m_map.SetDocument(&m_document);
    m_map.show();
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1000, 1, 1000, 1, 50000, 1, "W84", &projection);
    m_chart = Load_OpenChart("tree and map", &projection, 0, workspace_test::freesChartContentOnClose());
    ASSERT_EQ(ch_InitEmptyTopology(&m_chart->topology, 0, 0, 4, 4, 4, 4, kChHasCrossRefs), 0);
    ASSERT_EQ(m_document.AddChart(m_chart, nullptr), 1);
    m_document.SetActiveChart(m_chart);
    m_chart->featureTable = ch_CreateFeatureTable();
    for (const QPoint pixel : {QPoint(100, 100), QPoint(260, 150), QPoint(300, 220)}) {
      GeodGeoPoint geo;
      ASSERT_EQ(m_document.ViewToGeo({pixel.x(), pixel.y()}, geo), 1);
      std::int32_t node = 0;
      ASSERT_EQ(ch_CreateNode(&m_chart->topology, &node,
                              {static_cast<std::int32_t>(std::lround(geo.lon * kToUnits)),
                               static_cast<std::int32_t>(std::lround(geo.lat * kToUnits))}), 0);
    }
    m_tree.SetDocument(&m_document);
    m_pane = std::make_unique<CtxTreePane>(m_tree, &m_host);
    m_host.resize(300, 300);
    m_pane->setGeometry(0, 0, 300, 300);
    m_tree.OnInitialUpdate();
    m_host.show();
    QCoreApplication::processEvents();
    m_tree.ExpandItem(m_tree.FindNodesGroup());
  }
  void TearDown() override {
    m_pane.reset();
    m_tree.SetDocument(nullptr);
    m_map.SetDocument(nullptr);
    ch_DestroyFeatureTable(m_chart->featureTable);
    m_chart->featureTable = nullptr;
    m_document.ShutdownContexts();
    Load_Exit();
    Tool_ReleaseLibrary();
    platform::ui::setScreenMetricsProvider(m_previousScreen);
  }

  QModelIndex nodeItem(int n) { return m_tree.FindNodeItem(n); }
  void click(const QModelIndex& item) {
    const QPoint at = m_pane->visualRect(item).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, m_pane->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(m_pane->viewport(), &event);
    }
  }
  QImage grabMap() { return m_map.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // Where a node shows in the map view now.
  QPoint nodePixel(int n) {
    const ChNodeRecord& node = m_chart->topology.tables->nodes.records[n];
    GeodGeoPoint geo{node.y / kToUnits, node.x / kToUnits};
    _xy_ view{};
    m_document.GeoToView(geo, view);
    return {view.x, view.y};
  }

  platform::ui::ScreenMetricsProvider m_previousScreen;
  CtxSheetDoc m_document;
  CtxSheetView m_map;
  _chart_* m_chart = nullptr;
  CtxTreeView m_tree;
  QWidget m_host;
  std::unique_ptr<CtxTreePane> m_pane;
};

TEST_F(TreeAndMap, AClickedNodeIsHighlightedAroundItsPixel) {
  const QImage before = grabMap();
  click(nodeItem(2));
  EXPECT_EQ(m_pane->currentIndex(), nodeItem(2));
  ASSERT_EQ(m_document.GetSelectionCount(), 1);
  const QImage after = grabMap();
  after.save(QString::fromStdString((kwtest::grabFolder("workspace") / "ctx_tree_map.png").string()));
  const QPoint centre = nodePixel(2);
  int near = 0, far = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      if (after.pixel(x, y) == before.pixel(x, y)) continue;
      (std::hypot(x - centre.x(), y - centre.y()) <= 16 ? near : far) += 1;
    }
  EXPECT_GT(near, 0);
  EXPECT_EQ(far, 0);
  // The tree shows the selected row in the selection colour.
  const QImage tree = m_pane->viewport()->grab().toImage();
  const QRect row = m_pane->visualRect(nodeItem(2));
  // The style shades the selection colour slightly; the window may be inactive offscreen.
  const QColor active = m_pane->palette().color(QPalette::Active, QPalette::Highlight);
  const QColor inactive = m_pane->palette().color(QPalette::Inactive, QPalette::Highlight);
  int selected = 0;
  for (int x = row.left(); x <= row.right(); ++x) {
    const QColor pixel = tree.pixelColor(x, row.top() + 1);
    const auto near = [&](const QColor& c) {
      return std::abs(pixel.red() - c.red()) + std::abs(pixel.green() - c.green()) + std::abs(pixel.blue() - c.blue()) < 24;
    };
    if (near(active) || near(inactive)) ++selected;
  }
  EXPECT_GT(selected, row.width() / 2);
}

TEST_F(TreeAndMap, OverviewThenHighlightCentresOnceAndPreviousObjectGoesBack) {
  click(nodeItem(3));
  EXPECT_GT((nodePixel(3) - QPoint(200, 150)).manhattanLength(), 10);
  m_tree.OnCommand(kCmdTreeOverviewThenHighlight);
  EXPECT_LE((nodePixel(3) - QPoint(200, 150)).manhattanLength(), 2);  // centred
  const QPoint first = nodePixel(1);
  click(nodeItem(1));
  EXPECT_EQ(nodePixel(1), first);  // afterwards only highlighted
  m_tree.OnCommand(kCmdTreePreviousObject);
  EXPECT_EQ(m_pane->currentIndex(), nodeItem(3));
}

TEST_F(TreeAndMap, ALocateFromTheViewSelectsTheItem) {
  CtxTreeObjector objector{chMakeRef(3, kChKindNode), -1, m_chart};
  m_document.UpdateAllViews(&m_map, kHintTreeLocate, &objector);
  EXPECT_EQ(m_pane->currentIndex(), nodeItem(3));
  EXPECT_TRUE(m_pane->viewport()->rect().intersects(m_pane->visualRect(nodeItem(3))));
  EXPECT_EQ(m_document.GetSelectionCount(), 1);
}

}  // namespace
