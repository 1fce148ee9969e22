// The "Coordinate Table" pane and the "Options" sheet in the workbench's own
// window: the pane hosted in its docking bar over the main document, an edge
// of the NOAA cell listed and edited there with the editor's undo, and the
// sheet of the "&Options..." command storing what a new document reads back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app/frame_ids.h"
#include "app/windowed_session.h"
#include "support/tool/options.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"
#include "workspace/resource.h"
#include "workspace/widgets/geometry_sheet_view.h"
#include "workspace/widgets/options_sheet.h"
#include "workspace/widgets/view_docking_bar.h"

namespace app {
namespace {

namespace ui = platform::ui;

class CoordinateTableWindow : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    StartSession([](const ui::MessageBoxRequest&) { return ui::kIdOk; });
    QApplication::processEvents();
  }
  velgrid::CGeometrySheetView* Pane() {
    auto* bar = dynamic_cast<CViewDockingControlBar*>(window().Pane(ids::kCoordinateTablePane));
    return bar ? dynamic_cast<velgrid::CGeometrySheetView*>(bar->View()) : nullptr;
  }
  // Runs the step once the modal dialog is up.
  void whenDialogShows(std::function<void(QDialog&)> step) {
    QTimer::singleShot(0, [step = std::move(step)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      step(*dialog);
    });
  }
};

TEST_F(CoordinateTableWindow, ThePaneIsADockingViewBarOverTheDocument) {
  QDockWidget* pane = window().Pane(ids::kCoordinateTablePane);
  ASSERT_NE(dynamic_cast<CViewDockingControlBar*>(pane), nullptr);
  EXPECT_EQ(pane->objectName(), QString::number(ids::kCoordinateTablePane));
  EXPECT_EQ(pane->windowTitle(), "Coordinate Table");
  ASSERT_NE(Pane(), nullptr);
  EXPECT_EQ(Pane()->GetDocument(), &document());
  // The toggle command still shows and hides it.
  const bool shown = pane->isVisible();
  window().TogglePane(ids::kCoordinateTablePane);
  EXPECT_NE(pane->isVisible(), shown);
}

TEST_F(CoordinateTableWindow, AnEdgeOfTheCellIsEditedInThePaneAndUndoneInOneStep) {
  const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  document().Settings().editAll = true;
  ASSERT_TRUE(m_session->OpenFile(cell.string()));
  _chart_* chart = document().GetActiveChart();
  ASSERT_NE(chart, nullptr);
  const int format = Tool_SetOption(TOOL_OPT_COORD_FORMAT, 0x100) & ~0x400;
  const int decimals = Tool_SetOption(TOOL_OPT_COORD_DECIMALS, 6);
  // The first connected edge with an inner vertex (the cell's soundings are
  // point sets), sent as the editor tree's "edit coordinates" sends it.
  const ChEdgeRecord* edges = chart->topology.tables->edges.records;
  std::int32_t edge = 1;
  while (!(edges[edge].flags & kChEdgeConnected) || edges[edge].vertexCount < 3) ++edge;
  std::vector<ChElementRef> selected{chMakeRef(edge, kChKindEdge)};
  document().UpdateAllViews(nullptr, kHintEditCoordinates, &selected);
  QTableWidget* grid = Pane()->Grid();
  ASSERT_GE(grid->rowCount(), 3);
  // The pane was made with the frame, before the document's display projection: it chose the datum since.
  EXPECT_NE(Pane()->DatumCombo()->currentText().indexOf("WGS"), -1) << Pane()->DatumCombo()->currentText().toStdString();
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QString::asprintf("Edge [%05d]", edge));
  window().Pane(ids::kCoordinateTablePane)->raise();
  QApplication::processEvents();
  window().grab().save(QString::fromStdString((kwtest::binaryDir() / "coordinate_table_cell.png").string()));

  const ChEdgeRecord& record = chart->topology.tables->edges.records[edge];
  const std::vector<_xy_> loaded(record.vertices, record.vertices + record.vertexCount);
  const _xy_ vertex = record.vertices[1];
  EXPECT_EQ(Pane()->EndCellEdit(1, 1, "N47.300000"), velgrid::EditOutcome::kAccepted);
  EXPECT_NE(chart->topology.tables->edges.records[edge].vertices[1].y, vertex.y);
  EXPECT_EQ(chart->topology.tables->edges.records[edge].vertices[1].x, vertex.x);
  const std::int32_t edited = chart->topology.tables->edges.records[edge].vertices[1].y;
  EXPECT_TRUE(grid->item(1, 1)->text().startsWith("N47.300")) << grid->item(1, 1)->text().toStdString();
  EXPECT_EQ(document().UndoCount(), 1u);
  EXPECT_TRUE(document().IsModified());
  // Ctrl+Z in the pane runs the document's undo.
  Pane()->RunCommand(kCmdUndo);
  // The edge's points as loaded; Redo brings the edit back.
  const auto points = [&] {
    const ChEdgeRecord& e = chart->topology.tables->edges.records[edge];
    return std::vector<_xy_>(e.vertices, e.vertices + e.vertexCount);
  };
  EXPECT_EQ(points(), loaded);
  EXPECT_EQ(document().UndoCount(), 0u);
  ASSERT_EQ(document().RedoCount(), 1u);
  document().Redo();
  EXPECT_EQ(chart->topology.tables->edges.records[edge].vertices[1].y, edited);
  Tool_SetOption(TOOL_OPT_COORD_FORMAT, format);
  Tool_SetOption(TOOL_OPT_COORD_DECIMALS, decimals);
}

TEST_F(CoordinateTableWindow, OptionsStoreWhatANewDocumentReadsBack) {
  window().UpdateCommandUi();
  QAction* item = menuItem(velgrid::kCmdSheetOptions);
  ASSERT_NE(item, nullptr);
  const bool wheel = document().Settings().reversedWheel;
  QStringList captions;
  whenDialogShows([&](QDialog& dialog) {
    auto* tabs = dialog.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
    QWidget* misc = dialog.findChild<QWidget*>("29014");
    tabs->setCurrentWidget(misc);
    misc->findChild<QCheckBox*>("1075")->setChecked(!wheel);
    misc->findChild<QLineEdit*>("1258")->setText("9");
    dialog.findChild<QPushButton*>("1")->click();
  });
  item->trigger();
  EXPECT_EQ(captions, QStringList({"Draw", "External resources", "Coordinate table", "Format", "User Edit", "Misc."}));
  EXPECT_EQ(document().Settings().reversedWheel, !wheel);
  EXPECT_EQ(document().Settings().backupMaxNum, 9);

  document().OnCloseDocument();
  TorvaneDoc next;
  ASSERT_EQ(next.OnNewDocument(), 1);
  EXPECT_EQ(next.Settings().reversedWheel, !wheel);
  EXPECT_EQ(next.Settings().backupMaxNum, 9);
  next.OnCloseDocument();
}

TEST_F(CoordinateTableWindow, AUserEditWithoutAScriptAsksUntilCancelled) {
  document().Settings().userEdiObj1.clear();
  std::vector<QStringList> shown;
  const auto record = [&](QDialog& dialog) {
    QStringList captions;
    auto* tabs = dialog.findChild<QTabWidget*>();
    for (int i = 0; tabs && i < tabs->count(); ++i) captions << tabs->tabText(i);
    shown.push_back(captions);
  };
  // OK without a script chosen shows the sheet again; Cancel then gives up.
  whenDialogShows([&](QDialog& first) {
    record(first);
    whenDialogShows([&](QDialog& second) {
      record(second);
      second.findChild<QPushButton*>("2")->click();
    });
    first.findChild<QPushButton*>("1")->click();
  });
  document().SetEditMode(594);
  EXPECT_EQ(shown, (std::vector<QStringList>{{"User Edit"}, {"User Edit"}}));
  EXPECT_EQ(document().GetEditMode(), 0) << "cancelled: the edit does not start";
}

}  // namespace
}  // namespace app
