// The Objects toolbar and the edge input popup in the real main window: a
// paper-chart parameter mode entered by its button, a circle drawn after its
// popup item, each edit written by mouse clicks on the map and taken back by
// Undo.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <set>

#include "app/frame_ids.h"
#include "app/torvane_view.h"
#include "chart/model/attr_list.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_view.h"
#include "editor/attr_numbers.h"
#include "editor/edit_modes.h"
#include "editor/editor_settings.h"
#include "support/dictionary/dict_handle.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "workspace/resource.h"

namespace app {
namespace {

namespace ui = platform::ui;

constexpr std::int16_t kShiftX = 1658;
constexpr std::int16_t kShiftY = 1659;

class ObjectsToolbarWindow : public app_test::WindowSessionTest {
 protected:
  void Start() {
    StartSession([](const ui::MessageBoxRequest& request) { return ui::defaultAnswer(request.style); });
    window().resize(1000, 760);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  }
  void TearDown() override {
    editor::ResetSettings();
    WindowSessionTest::TearDown();
  }

  // A 20 × 20 mm paper chart with a buoy symbol in its middle, active and in view.
  void paperChartWithSymbol() {
    chart = newPaperChart("symbol.pc.dcf");
    ASSERT_NE(chart, nullptr);
    export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
    build.node(0, 0);
    build.node(20000, 20000);
    symbol = build.pointFeature(1651, build.node(10000, 10000));
    ch_FitBorder(&chart->topology);
    ASSERT_EQ(document().AddChart(chart, nullptr), 1);
    document().SetActiveChart(chart);
    ASSERT_TRUE(document().ZoomToChart(nullptr));
    QApplication::processEvents();
  }
  QPoint viewOf(std::int32_t x, std::int32_t y) { return ViewPointOf(chart, x, y); }
  _xy_ chartOf(QPoint pixel) {
    _xy_ point{};
    document().PushChartTransform(chart);
    EXPECT_EQ(document().UnprojectPointInt({pixel.x(), pixel.y()}, point), 1);
    document().PopChartTransform();
    return point;
  }
  void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* view = m_session->MapView();
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, button, Qt::NoModifier, at);
    QApplication::processEvents();
  }
  // The button of the command on the toolbar, pressed as the user presses it.
  void pressButton(int toolBar, int command) {
    window().UpdateCommandUi();
    QToolBar* bar = window().ToolBar(toolBar);
    ASSERT_NE(bar, nullptr);
    QAction* action = bar->findChild<QAction*>(QString::number(command));
    if (!action)
      for (QAction* candidate : bar->actions())
        if (candidate->objectName() == QString::number(command)) action = candidate;
    ASSERT_NE(action, nullptr) << command << " is not on " << bar->windowTitle().toStdString();
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << command << " is greyed";
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The value of a number attribute of the symbol; NaN when absent.
  double shift(std::int16_t code) {
    const ChFeature* record = ch_FeatureAt(chart->featureTable, symbol);
    std::uint8_t type = 0;
    const std::uint8_t* value = record->block ? ch_FindAttrValue(record->block->list, code, &type) : nullptr;
    return value ? editor::DecodeAttrNumber(value, type) : std::nan("");
  }
  int liveEdges(_chart_* of) { return chart::model::Elements(&of->topology).edges().live(); }

  _chart_* chart = nullptr;
  std::int32_t symbol = -1;
};

TEST_F(ObjectsToolbarWindow, EditShiftsFromItsButtonMovesTheSymbolsLabelAndUndoTakesItBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(paperChartWithSymbol());
  editor::Settings().wysiwyg = true;  // shifts in chart units: the clicks' distance
  ASSERT_NO_FATAL_FAILURE(pressButton(ids::kObjectsToolBar, editor::kModeEditShifts));
  ASSERT_EQ(document().GetEditMode(), editor::kModeEditShifts);
  EXPECT_EQ(document().GetPrompt(), "L - Select object to edit;  R - Cancel;");

  const QPoint on = viewOf(10000, 10000), to = on + QPoint(40, -25);
  click(on);  // picks the symbol
  ASSERT_NE(document().GetDragChart(), nullptr) << "the symbol was not picked";
  QTest::mouseMove(m_session->MapView(), to);
  QApplication::processEvents();
  click(to);  // accepts the shifts
  EXPECT_EQ(document().GetDragChart(), nullptr);
  const _xy_ from = chartOf(on), at = chartOf(to);
  EXPECT_NEAR(shift(kShiftX), at.x - from.x, 1.0);
  EXPECT_NEAR(shift(kShiftY), at.y - from.y, 1.0);
  EXPECT_GT(std::abs(shift(kShiftX)), 100.0);

  click(on, Qt::RightButton);  // nothing picked: the mode ends
  ASSERT_EQ(document().GetEditMode(), 0);
  ASSERT_NO_FATAL_FAILURE(pressButton(ids::kObjectsToolBar, kCmdUndo));
  EXPECT_TRUE(std::isnan(shift(kShiftX))) << shift(kShiftX);
  EXPECT_TRUE(std::isnan(shift(kShiftY))) << shift(kShiftY);
}

// The circle drawn on the bundled S-57 cell, which is editable with "EditAll".
TEST_F(ObjectsToolbarWindow, CircleFromTheEdgeInputPopupDrawsAClosedEdgeThatUndoRemoves) {
  settings().writeInt("Settings", "EditAll", 1);
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  ASSERT_TRUE(m_session->OpenFile(cell.string()));
  chart = document().GetActiveChart();
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(document().DoViewCommand(kCmdOriginalScale, nullptr), 1);
  QApplication::processEvents();
  const int edges = liveEdges(chart);

  ChooseMenuItem(editor::kModeCreateEdge);
  ASSERT_EQ(document().GetEditMode(), editor::kModeCreateEdge);
  QMenu* edit = window().TopMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QMenu* popup = nullptr;
  for (QAction* item : edit->actions())
    if (item->menu() && item->text() == "Edge Input Mode") popup = item->menu();
  ASSERT_NE(popup, nullptr) << "no Edge Input Mode popup in the Edit menu";
  Q_EMIT popup->aboutToShow();
  QAction* circle = popup->findChild<QAction*>(QString::number(editor::kCmdEdgeCircle));
  if (!circle)
    for (QAction* item : popup->actions())
      if (item->objectName() == QString::number(editor::kCmdEdgeCircle)) circle = item;
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->text(), "Circle");
  ASSERT_TRUE(circle->isEnabled());
  circle->trigger();
  QApplication::processEvents();
  window().UpdateCommandUi();
  EXPECT_TRUE(circle->isChecked());

  // Open water in the middle of the view: nothing to snap to within 8 pixels.
  const QRect area = m_session->MapView()->rect();
  const QPoint centre = area.center(), rim = centre + QPoint(30, 0);
  const auto edgeTable = [&] { return chart::model::Elements(&chart->topology).edges(); };
  std::set<std::int32_t> before;
  for (const std::int32_t edge : edgeTable().liveIndices()) before.insert(edge);
  click(centre);  // the centre: the start node
  click(rim);     // the circle through the rim
  ASSERT_EQ(liveEdges(chart), edges + 1);
  // The new edge closes on its one node and runs round in degree steps.
  std::int32_t added = 0;
  for (const std::int32_t edge : edgeTable().liveIndices())
    if (!before.count(edge)) added = edge;
  ASSERT_GT(added, 0);
  EXPECT_EQ(edgeTable()[added].beginNode(), edgeTable()[added].endNode());
  EXPECT_GT(edgeTable()[added].vertexCount(), 30);
  click(rim, Qt::RightButton);  // drops the start node
  click(rim, Qt::RightButton);  // leaves the mode
  ASSERT_EQ(document().GetEditMode(), 0);
  EXPECT_EQ(liveEdges(chart), edges + 1);

  ChooseMenuItem(kCmdUndo);
  EXPECT_EQ(liveEdges(chart), edges) << "the circle is gone";
}

}  // namespace
}  // namespace app
