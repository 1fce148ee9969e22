// The "Coordinate Table" pane as a user works it: controls found by their
// numbers, rows shown for a selection with their kinds' colours and images,
// typed cells, keys and the context menu reaching their commands, anchors
// held as the pane grows, and the chart view following an edit.

#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>

#include "appcore/shell/settings_store.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "platform/ui/screen_metrics.h"
#include "support/geodesy/geographic_grid.h"
#include "support/tool/options.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "tests/workspace/geometry_sheet_fixture.h"
#include "workspace/widgets/ctx_sheet_view.h"
#include "workspace/widgets/geometry_sheet_view.h"

namespace {

using namespace velgrid;
using geometry_sheet_test::FakePort;

// Chart units per radian: the chart is in thousandths of a degree.
constexpr double kToUnits = 1000 * 180 / M_PI;

// The red byte is the lowest and the blue byte the highest of the three, so 0x00C08040 becomes red
// 0x40, green 0x80, blue 0xC0. The shift binds tighter than the mask, so no parentheses are
// needed.
QColor colourOf(std::uint32_t colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>(colorref >> 8 & 0xFF),
                static_cast<int>(colorref >> 16 & 0xFF));
}

// SetUp swaps process-wide state (settings store, screen metrics, tool options, libraries) and
// TearDown puts it back, so a new piece of global state needs a line in both. The tests place
// vertices by pixels of m_map, send an element to the pane through the document, then read the
// grid, the chart records or FakePort's counters.
class SheetPane : public ::testing::Test {
 protected:
  // The fixture holds widgets as plain members, and they are constructed before SetUp runs. Qt
  // needs the application object before any widget, so it is made here, once for the suite.
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_geometry_sheet_view");
  }
  void SetUp() override {
    // The panes read and write their settings in a store of the test's own.
    m_ini = std::filesystem::temp_directory_path() / "geometry_sheet_view_test.ini";
    // A run that stopped before TearDown can leave its file behind, and its stored settings would
    // then leak into this one.
    std::filesystem::remove(m_ini);
    m_previousStore = appcore::SetAppSettings(appcore::SettingsStore::openIniFile(m_ini.string()));
    // Fixed metrics keep the results independent of the display the tests run on. The previous
    // provider is kept for TearDown.
    m_previousScreen = platform::ui::setScreenMetricsProvider([] {
      platform::ui::ScreenMetrics screen;
      screen.widthPixels = 440;
      screen.heightPixels = 320;
      return screen;
    });
    // Each call hands back the earlier value, which TearDown sets again. Bit 0x400 is masked out
    // of the saved format, so it is not passed back in.
    m_format = Tool_SetOption(TOOL_OPT_COORD_FORMAT, 0x100) & ~0x400;
    m_decimals = Tool_SetOption(TOOL_OPT_COORD_DECIMALS, 6);
    // A failed ASSERT here skips the test body, but gtest still runs TearDown, which therefore has
    // to cope with a pane that was not created yet.
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    // The view gets its layout and counts as visible without a window appearing on the desktop.
    m_map.setAttribute(Qt::WA_DontShowOnScreen);
    // The pixel positions in the tests are chosen for this size: they lie inside 400 by 300, and
    // (200, 150) is the centre.
    m_map.resize(400, 300);
    m_map.SetDocument(&m_document);
    m_map.show();
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1000, 1, 1000, 1, 50000, 1, "W84", &projection);
    m_chart = Load_OpenChart("pane", &projection, 0, workspace_test::freesChartContentOnClose());
    ASSERT_EQ(ch_InitEmptyTopology(&m_chart->topology, 0, 0, 16, 16, 16, 16, kChHasCrossRefs), 0);
    ASSERT_EQ(m_document.AddChart(m_chart, nullptr), 1);
    m_document.SetActiveChart(m_chart);
    m_pane = std::make_unique<CGeometrySheetView>(&m_host);
    m_host.resize(520, 460);
    m_pane->setGeometry(0, 0, 520, 460);
    m_pane->Attach(&m_document, &m_port);
    m_host.show();
    // Qt gives keyboard focus to widgets of the active window, and several tests assert hasFocus.
    // Processing the events lets the showing and activation take effect before a test starts.
    QApplication::setActiveWindow(&m_host);
    QCoreApplication::processEvents();
  }
  // Order matters: the pane goes first because it is attached to the document and the port, then
  // the map view lets go of the document, and then the contexts shut down. The two libraries are
  // released in the reverse of their start order.
  void TearDown() override {
    m_pane.reset();
    m_map.SetDocument(nullptr);
    m_document.ShutdownContexts();
    Load_Exit();
    Tool_ReleaseLibrary();
    Tool_SetOption(TOOL_OPT_COORD_FORMAT, m_format);
    Tool_SetOption(TOOL_OPT_COORD_DECIMALS, m_decimals);
    platform::ui::setScreenMetricsProvider(m_previousScreen);
    // The call returns the test's own store as a temporary, which is destroyed at the end of this
    // statement, so the ini file is deleted after its store is gone.
    appcore::SetAppSettings(std::move(m_previousStore));
    std::filesystem::remove(m_ini);
  }

  // A node at the view pixel.
  std::int32_t NodeAt(QPoint pixel) {
    // The EXPECTs do not stop the test, so after a failed conversion or creation the caller goes
    // on with whatever number is in node, initially 0.
    GeodGeoPoint geo;
    EXPECT_EQ(m_document.ViewToGeo({pixel.x(), pixel.y()}, geo), 1);
    std::int32_t node = 0;
    EXPECT_EQ(ch_CreateNode(&m_chart->topology, &node, ChartPoint(pixel)), 0);
    return node;
  }
  // Converts radians to whole chart units, x from longitude and y from latitude. Half a degree is
  // about 0.0087266 radians, and times kToUnits that gives 500. lround goes to the nearest unit
  // for negative values too, where a plain cast would cut towards zero.
  _xy_ ChartPoint(QPoint pixel) {
    GeodGeoPoint geo;
    m_document.ViewToGeo({pixel.x(), pixel.y()}, geo);
    return {static_cast<std::int32_t>(std::lround(geo.lon * kToUnits)),
            static_cast<std::int32_t>(std::lround(geo.lat * kToUnits))};
  }
  // The way back from ChartPoint. The geographic point is filled latitude first, so y comes before
  // x in the initialiser.
  QPoint Pixel(const _xy_& point) {
    GeodGeoPoint geo{point.y / kToUnits, point.x / kToUnits};
    _xy_ view{};
    m_document.GeoToView(geo, view);
    return {view.x, view.y};
  }
  // An edge from node a to node b over the pixels.
  std::int32_t EdgeThrough(std::int32_t a, std::int32_t b, std::vector<QPoint> pixels) {
    // The pixels are inner vertices; the nodes supply both ends. One pixel between a and b gives
    // three vertices: index 0 at a, 1 at the pixel, 2 at b. Passing the same node twice closes the
    // edge into a ring.
    std::vector<_xy_> inner;
    for (const QPoint& p : pixels) inner.push_back(ChartPoint(p));
    std::int32_t edge = 0;
    EXPECT_EQ(ch_CreateEdge(&m_chart->topology, &edge, a, b, static_cast<std::int32_t>(inner.size()), inner.data(),
                            nullptr),
              0);
    return edge;
  }
  // The selection reaches the pane as an update hint, the same route other views use. The list is
  // a local passed by address, so it is valid just for the duration of this call.
  void Select(ChElementRef ref) {
    std::vector<ChElementRef> list{ref};
    m_document.UpdateAllViews(nullptr, kHintEditCoordinates, &list);
  }
  QTableWidget* Grid() { return m_pane->findChild<QTableWidget*>("1036"); }
  // RGB32 has no transparency, so pixels read back as opaque. QColor's comparison includes alpha,
  // and a translucent pixel would differ from colourOf's result.
  QImage GrabPane() { return m_pane->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // visualRect answers in viewport coordinates, while GrabPane's image starts at the pane's
  // corner, hence the mapping. Logical and image pixels match one to one at a device pixel ratio
  // of 1.
  QRect CellRect(int row, int column) {
    const QRect cell = Grid()->visualRect(Grid()->model()->index(row, column));
    return QRect(Grid()->viewport()->mapTo(m_pane.get(), cell.topLeft()), cell.size());
  }

  std::filesystem::path m_ini;
  std::unique_ptr<appcore::SettingsStore> m_previousStore;
  platform::ui::ScreenMetricsProvider m_previousScreen;
  int m_format = 0;
  int m_decimals = 0;
  // Declared before m_port, which is built from it, so it is also destroyed after it.
  CtxSheetDoc m_document;
  FakePort m_port{m_document};
  CtxSheetView m_map;
  // A plain pointer that SetUp hands to m_document; the fixture does not close it itself.
  _chart_* m_chart = nullptr;
  QWidget m_host;
  std::unique_ptr<CGeometrySheetView> m_pane;
};

TEST_F(SheetPane, ControlsByTheirNumbersAndTheLists) {
  for (const char* id : {"1031", "1032", "1033", "1037"}) EXPECT_NE(m_pane->findChild<QPushButton*>(id), nullptr) << id;
  auto* datum = m_pane->findChild<QComboBox*>("1034");
  auto* unit = m_pane->findChild<QComboBox*>("1035");
  ASSERT_TRUE(datum && unit && Grid());
  EXPECT_EQ(unit->count(), 5);
  EXPECT_EQ(unit->currentText(), "NM");
  EXPECT_EQ(unit->itemText(4), "points");
  // The display datum (W84) is selected.
  EXPECT_GT(datum->count(), 200);
  EXPECT_NE(datum->currentText().indexOf("WGS"), -1) << datum->currentText().toStdString();
  EXPECT_EQ(Grid()->columnCount(), 6);
  QStringList headers;
  // Column 0 is left out because its header names the selected element, as in "Area [00001]".
  for (int c = 1; c < 6; ++c) headers << Grid()->horizontalHeaderItem(c)->text();
  EXPECT_EQ(headers, QStringList({"Latitude", "Longitude", "Bearing", "Range", "Height"}));
}

TEST_F(SheetPane, TwoRingsShowRowKindsInTheirColoursAndImages) {
  const std::int32_t a = NodeAt({60, 60}), b = NodeAt({260, 200});
  // The closed outer edge has a, three corners and a again, five rows; the inner one has b, two
  // corners and b, four rows.
  const std::int32_t outer = EdgeThrough(a, a, {{260, 60}, {260, 240}, {60, 240}});
  const std::int32_t inner = EdgeThrough(b, b, {{200, 200}, {200, 120}});
  std::int32_t area = 0;
  const ChElementRef rings[] = {chMakeRef(outer, kChKindEdge), chMakeRef(inner, kChKindEdge)};
  ASSERT_EQ(ch_CreateArea(&m_chart->topology, &area, 2, rings), 0);
  Select(chMakeRef(area, kChKindArea));
  QCoreApplication::processEvents();

  EXPECT_EQ(Grid()->horizontalHeaderItem(0)->text(), "Area [00001]");
  // Rows 0 to 4 are the outer ring, 5 is a blank row, 6 to 9 are the inner ring and 10 is a blank
  // row, eleven in all.
  ASSERT_EQ(Grid()->rowCount(), 5 + 1 + 4 + 1);
  const QImage shot = GrabPane();
  shot.save(QString::fromStdString((kwtest::grabFolder("workspace") / "geometry_sheet_pane.png").string()));
  const GeometrySheetSettings& s = SheetSettings();
  const struct {
    int row;
    std::uint32_t colour;
  } rows[] = {{0, s.firstBkColor}, {4, s.endBkColor}, {5, kGridDefaultColour}, {6, s.firstBkColor},
              {9, s.endBkColor}, {10, kGridDefaultColour}};
  for (const auto& r : rows) {
    const QRect cell = CellRect(r.row, 3);
    // A pixel near the cell's right edge lies beyond its text.
    const QColor shown = shot.pixelColor(cell.right() - 3, cell.center().y());
    // This value marks a row with no colour of its own, so there is no exact colour to expect; the
    // check is that neither ring colour was used.
    if (r.colour == kGridDefaultColour) {
      EXPECT_NE(shown, colourOf(s.firstBkColor)) << r.row;
      EXPECT_NE(shown, colourOf(s.endBkColor)) << r.row;
    } else {
      EXPECT_EQ(shown, colourOf(r.colour)) << r.row;
    }
  }
  // Vertex rows keep the grid's own background; the first row's image is drawn in column 0.
  EXPECT_EQ(shot.pixelColor(CellRect(1, 3).right() - 3, CellRect(1, 3).center().y()),
            shot.pixelColor(CellRect(5, 3).right() - 3, CellRect(5, 3).center().y()));
  const QRect label = CellRect(0, 0);
  // Counts strongly red pixels in the 21 pixel columns at the left of the cell. A white background
  // fails the green limit, so it adds nothing.
  int inked = 0;
  for (int x = label.left() + 1; x < label.left() + 22; ++x)
    for (int y = label.top() + 1; y < label.bottom(); ++y) inked += shot.pixelColor(x, y).red() > 150 && shot.pixelColor(x, y).green() < 100;
  EXPECT_GT(inked, 5) << "the red first-node image";
  // Vertex rows carry their GeometryRow in the user role of column 0, while a blank row such as 5
  // carries nothing.
  EXPECT_EQ(Grid()->item(0, 0)->data(Qt::UserRole).value<GeometryRow>().Kind(), kRowRingFirst);
  EXPECT_FALSE(Grid()->item(5, 0)->data(Qt::UserRole).isValid());
  // Column 3 is the bearing: it is read-only in row 6, the first of the inner ring, and can be
  // edited in row 7, the second.
  EXPECT_FALSE(Grid()->item(6, 3)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(Grid()->item(7, 3)->flags() & Qt::ItemIsEditable);
}

TEST_F(SheetPane, ATypedLatitudeMovesTheVertexAndTheChartLineFollows) {
  const std::int32_t a = NodeAt({60, 150}), b = NodeAt({340, 150});
  const std::int32_t edge = EdgeThrough(a, b, {{200, 150}});
  Select(chMakeRef(edge, kChKindEdge));
  ASSERT_EQ(Grid()->rowCount(), 3);

  // Type the latitude of pixel row 80 into the vertex row.
  GeodGeoPoint target;
  // Just the latitude of this point is typed, so the vertex must keep its old x, which is checked
  // below.
  ASSERT_EQ(m_document.ViewToGeo({200, 80}, target), 1);
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", target.lat * 180 / M_PI);
  Grid()->setFocus();
  Grid()->setCurrentCell(1, 1);
  Grid()->editItem(Grid()->item(1, 1));
  auto* editor = Grid()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // With the old text selected, the first key replaces it instead of being added to it.
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  const _xy_ moved = m_chart->topology.tables->edges.records[edge].vertices[1];
  EXPECT_EQ(moved.x, ChartPoint({200, 150}).x);
  EXPECT_EQ(Pixel(moved), QPoint(200, 80));
  EXPECT_EQ(m_port.undoSteps, 1);
  // The expected text comes from the stored vertex, not from the typed one: the chart keeps
  // thousandths of a degree, so a stored y of 1234 must show as N1.234000 even if more decimals
  // were typed.
  EXPECT_TRUE(Grid()->item(1, 1)->text().startsWith(QString::asprintf("N%.6f", moved.y / 1000.0)))
      << Grid()->item(1, 1)->text().toStdString();

  // The edge drawn in the view passes through the vertex's new pixel, not its old one.
  m_document.AddSelection(kElemEdge, edge, 0, &m_chart->topology, m_chart);
  QCoreApplication::processEvents();
  const QImage map = m_map.grab().toImage().convertToFormat(QImage::Format_RGB32);
  map.save(QString::fromStdString((kwtest::grabFolder("workspace") / "geometry_sheet_map.png").string()));
  // The highlight inverts what lies under it; the view's corner shows the background.
  const QColor background = map.pixelColor(5, 5);
  // Looks at a 3 by 3 block, so a line drawn one pixel off still counts.
  const auto near = [&](QPoint at) {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (map.pixelColor(at + QPoint(dx, dy)) != background) return true;
    return false;
  };
  EXPECT_TRUE(near({200, 80}));
  EXPECT_TRUE(near({130, 115}));  // halfway along the first segment
  // The line now peaks at row 80 in this column, 70 pixels above, so the block around the old
  // position should hold background alone.
  EXPECT_FALSE(near({200, 150}));
}

TEST_F(SheetPane, ARefusedLatitudeBeepsAndKeepsTheCell) {
  const std::int32_t a = NodeAt({60, 150}), b = NodeAt({340, 150});
  const std::int32_t edge = EdgeThrough(a, b, {{200, 150}});
  Select(chMakeRef(edge, kChKindEdge));
  const QString before = Grid()->item(1, 1)->text();
  Grid()->setCurrentCell(1, 1);
  Grid()->editItem(Grid()->item(1, 1));
  auto* editor = Grid()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // setText places the word without key presses; Return then commits it as it would a typed value.
  editor->setText("somewhere");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(Grid()->item(1, 1)->text(), before);
  // A refused value must not reach the port either, so the counter stays at zero.
  EXPECT_EQ(m_port.pushes, 0);
}

TEST_F(SheetPane, KeysButtonsAndTheContextMenuReachTheirCommands) {
  const std::int32_t a = NodeAt({60, 150}), b = NodeAt({340, 150});
  const std::int32_t edge = EdgeThrough(a, b, {{200, 150}});
  Select(chMakeRef(edge, kChKindEdge));
  Grid()->setFocus();
  m_pane->SetCurrentRow(1);
  QCoreApplication::processEvents();
  // The keys below depend on the focus, so a missing focus is reported here and not as a wrong
  // vertex count.
  ASSERT_TRUE(Grid()->hasFocus());

  QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier);  // New vertex after the row
  EXPECT_EQ(m_chart->topology.tables->edges.records[edge].vertexCount, 4);
  // The current row moves from 1 to the new vertex at 2, so the Delete that follows removes that
  // vertex and the count returns to 3.
  EXPECT_EQ(m_pane->CurrentRow(), 2);
  QTest::keyClick(Grid(), Qt::Key_Delete);
  EXPECT_EQ(m_chart->topology.tables->edges.records[edge].vertexCount, 3);
  QTest::keyClick(Grid(), Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(Grid(), Qt::Key_Y, Qt::ControlModifier);
  // Undo and redo are judged by the port's counters. As a pair they leave the edge at three
  // vertices, which the button check below starts from.
  EXPECT_EQ(m_port.undos, 1);
  EXPECT_EQ(m_port.redos, 1);

  m_pane->SetCurrentRow(1);
  QTest::mouseClick(m_pane->findChild<QPushButton*>("1037"), Qt::LeftButton);
  EXPECT_EQ(m_chart->topology.tables->edges.records[edge].vertexCount, 4);
  // "Del" on an end row is disabled: nothing follows the row below.
  m_pane->SetCurrentRow(Grid()->rowCount() - 1);
  EXPECT_FALSE(m_pane->findChild<QPushButton*>("1033")->isEnabled());
  EXPECT_FALSE(m_pane->findChild<QPushButton*>("1037")->isEnabled());

  // The caller owns the returned menu.
  std::unique_ptr<QMenu> menu(m_pane->BuildContextMenu());
  EXPECT_EQ(menu->objectName(), "156");
  QAction* copy = menu->findChild<QAction*>("32902");
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  ASSERT_TRUE(m_port.copied.has_value());
  QAction* highlight = menu->findChild<QAction*>("32857");
  ASSERT_NE(highlight, nullptr);
  highlight->trigger();
  EXPECT_EQ(m_pane->Sheet().FollowMode(), 1);
  // Switching the mode on highlights the current row's point at once, without waiting for a focus
  // change.
  EXPECT_EQ(m_document.GetSelectionCount(), 1);
  // Check marks and enabled states are read from a newly built menu, after the mode has changed.
  std::unique_ptr<QMenu> again(m_pane->BuildContextMenu());
  EXPECT_TRUE(again->findChild<QAction*>("32857")->isChecked());
  EXPECT_FALSE(again->findChild<QAction*>("32903")->isEnabled()) << "nothing to paste";
  bool opened = false;
  // The handler belongs to the class, not to one pane, and refers to a local variable. It is
  // replaced by an empty one before that variable goes out of scope.
  CGeometrySheetView::SetOptionsHandler([&](CGeometrySheetView&) { opened = true; });
  again->findChild<QAction*>("32862")->trigger();
  CGeometrySheetView::SetOptionsHandler({});
  EXPECT_TRUE(opened);
}

TEST_F(SheetPane, AnchorsHoldAsThePaneGrows) {
  const auto place = [&](const char* id) { return m_pane->findChild<QWidget*>(id)->geometry(); };
  // These are copies taken before the resize, so they serve as the baseline for the shifts of 100
  // and 60.
  const QRect grid = place("1036"), datum = place("1034"), unit = place("1035"), tree = place("1031"),
              del = place("1033");
  m_pane->resize(m_pane->width() + 100, m_pane->height() + 60);
  QCoreApplication::processEvents();
  EXPECT_EQ(place("1036").size(), grid.size() + QSize(100, 60));
  EXPECT_EQ(place("1034").width(), datum.width() + 100);
  EXPECT_EQ(place("1035").topLeft(), unit.topLeft() + QPoint(100, 0));
  EXPECT_EQ(place("1033").topLeft(), del.topLeft() + QPoint(100, 0));
  EXPECT_EQ(place("1031"), tree);
}

TEST_F(SheetPane, AFocusChangeInHighlightModeHighlightsTheRowsPoint) {
  const std::int32_t a = NodeAt({60, 150}), b = NodeAt({340, 150});
  const std::int32_t edge = EdgeThrough(a, b, {{200, 150}});
  Select(chMakeRef(edge, kChKindEdge));
  m_pane->RunCommand(kCmdFollowHighlight);
  m_pane->SetCurrentRow(1);
  ASSERT_EQ(m_document.GetSelectionCount(), 1);
  EXPECT_EQ(m_document.GetSelection(0).type, kElemEdgeVertex);
  // Row 1 is an inner vertex, so the highlight is a vertex of the edge with its index in subIndex.
  EXPECT_EQ(m_document.GetSelection(0).subIndex, 1);
  m_pane->SetCurrentRow(2);
  ASSERT_EQ(m_document.GetSelectionCount(), 1);
  // The last row is the edge's end, which is highlighted as node b and not as vertex 2 of the
  // edge. The count of one shows that the new highlight replaced the old.
  EXPECT_EQ(m_document.GetSelection(0).type, kElemNode);
  EXPECT_EQ(m_document.GetSelection(0).index, b);
  // Overview brings the point into the middle of the view too.
  m_pane->RunCommand(kCmdFollowOverview);
  EXPECT_EQ(m_pane->Sheet().FollowMode(), 2);
  // Node b was placed at (340, 150); the view has shifted so that it lies at the centre of 400 by
  // 300.
  EXPECT_EQ(Pixel(m_chart->topology.tables->edges.records[edge].vertices[2]), QPoint(200, 150));
  ASSERT_EQ(m_document.GetSelectionCount(), 1);
  // The mode switched off again: moving the focus only clears the highlight.
  m_pane->RunCommand(kCmdFollowOverview);
  m_pane->SetCurrentRow(0);
  EXPECT_EQ(m_document.GetSelectionCount(), 0);
}

TEST_F(SheetPane, TheMenuListsItsItemsInOrderAndEveryKeyHasItsCommand) {
  std::unique_ptr<QMenu> menu(m_pane->BuildContextMenu());
  QStringList items;
  // Separators carry no number, so a dash stands for each and the grouping is compared along with
  // the order.
  for (QAction* action : menu->actions()) items << (action->isSeparator() ? "-" : action->objectName());
  EXPECT_EQ(items,
            QStringList({"32857", "32858", "-", "32866", "32867", "32860", "-", "32902", "32903", "-", "32862"}));
  EXPECT_TRUE(menu->findChild<QAction*>("32857")->isCheckable());
  EXPECT_FALSE(menu->findChild<QAction*>("32866")->isCheckable());
  // Accelerator table 157: undo has two keys; properties holds its key and does nothing.
  std::multimap<int, QKeySequence> keys;
  // The prefix is nine characters long, so mid(9) leaves the command number. A multimap is needed
  // because one command can have two keys.
  for (QAction* action : m_pane->actions())
    if (action->objectName().startsWith("accel157_"))
      keys.emplace(action->objectName().mid(9).toInt(), action->shortcut());
  EXPECT_EQ(keys.size(), 9u);
  EXPECT_EQ(keys.count(kCmdUndo), 2u);
  EXPECT_EQ(keys.find(kCmdInsertVertexAfter)->second, QKeySequence(Qt::CTRL | Qt::Key_A));
  EXPECT_EQ(keys.count(kCmdSheetProperties), 1u);
  EXPECT_FALSE(m_pane->IsCommandEnabled(kCmdSheetProperties));
  EXPECT_FALSE(m_pane->RunCommand(kCmdSheetProperties));
  EXPECT_FALSE(m_pane->RunCommand(4)) << "not a command of the pane";
}

TEST_F(SheetPane, ANewPaneFontSetsTheGridUpAgain) {
  m_port.fontFace = "Liberation Serif";
  m_port.fontPoints = 14;
  // The port's new font is read when this hint arrives, and the update is finished when the call
  // returns, so no event processing is needed.
  m_document.UpdateAllViews(nullptr, kHintInterfaceFont, nullptr);
  EXPECT_EQ(Grid()->font().family(), "Liberation Serif");
  EXPECT_EQ(Grid()->font().pointSize(), 14);
  // Setting the grid up again must not add a second set of columns.
  EXPECT_EQ(Grid()->columnCount(), 6);
}

TEST_F(SheetPane, OptionsOpensTheCoordinateTableAndFormatPages) {
  QStringList captions;
  // The command below runs the dialog modally and returns after it closes, so the timer has to be
  // set first; it fires inside the dialog's own event loop.
  QTimer::singleShot(0, [&captions] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* tabs = dialog->findChild<QTabWidget*>();
    for (int i = 0; tabs && i < tabs->count(); ++i) captions << tabs->tabText(i);
    // Without this the dialog would stay open and the command would not return. The captions are
    // collected before it.
    dialog->reject();
  });
  m_pane->RunCommand(kCmdSheetOptions);
  EXPECT_EQ(captions, QStringList({"Coordinate table", "Format"}));
}

TEST_F(SheetPane, TheKeyboardOpensTheMenuBesideTheFocusCell) {
  const std::int32_t a = NodeAt({60, 150}), b = NodeAt({340, 150});
  Select(chMakeRef(EdgeThrough(a, b, {{200, 150}}), kChKindEdge));
  Grid()->setFocus();
  m_pane->SetCurrentRow(1);
  QCoreApplication::processEvents();
  ASSERT_TRUE(Grid()->hasFocus());
  // The event carries no usable position, so the pane has to work out the place from the focus
  // cell.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
  // The menu opens as a popup without blocking, so control comes back here while it is still
  // showing.
  QApplication::sendEvent(m_pane.get(), &key);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), "156");
  const QRect cell = Grid()->visualRect(Grid()->model()->index(1, 1));
  EXPECT_EQ(menu->pos(), Grid()->viewport()->mapToGlobal(cell.topLeft() + QPoint(5, 5)));
  // An open popup would otherwise remain active into TearDown.
  menu->close();
}

}  // namespace
