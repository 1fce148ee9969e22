// The editor's object commands in the workbench window: Edit Object picks a
// symbol in the map view and its dialog writes a typed value, Spatial Layers
// sets the display word, Create Object offers the class dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>

#include "app/frame_ids.h"
#include "app/torvane_tree.h"
#include "appcore/shell/settings_store.h"
#include "app/torvane_view.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "convert/work_chart.h"
#include "editor/dialogs/obj_attributes.h"
#include "editor/editor_settings.h"
#include "platform/ui/message_box.h"
#include "tests/app/window_session_fixture.h"
#include "tests/export/kit/export_kit.h"

namespace app {
namespace {

namespace ui = platform::ui;

class ObjectEditWindowTest : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    StartSession([](const ui::MessageBoxRequest& request) { return ui::defaultAnswer(request.style); });
    QApplication::processEvents();
  }
  void TearDown() override {
    editor::Settings().showMode = 0;
    WindowSessionTest::TearDown();
  }
  // A paper chart with one symbol at (10000, 10000), shown at its own scale.
  _chart_* showChartWithSymbol(std::int32_t& row) {
    _chart_* chart = newPaperChart("objects.pc.dcf");
    if (!chart) return nullptr;
    export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
    build.node(0, 0);
    build.node(20000, 20000);
    row = build.pointFeature(1651, build.node(10000, 10000));
    ch_FitBorder(&chart->topology);
    EXPECT_EQ(ch_BuildIndexes(chart), 0);
    EXPECT_EQ(document().AddChart(chart, nullptr), 1);
    document().SetActiveChart(chart);
    EXPECT_TRUE(document().ZoomToChart(nullptr));
    QApplication::processEvents();
    return chart;
  }
  void whenDialogShows(std::function<void(QDialog&)> step) {
    QTimer::singleShot(0, [step = std::move(step)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      step(*dialog);
    });
  }
};

TEST_F(ObjectEditWindowTest, EditObjectPicksTheSymbolAndItsDialogWritesTheTypedValue) {
  std::int32_t row = -1;
  _chart_* chart = showChartWithSymbol(row);
  ASSERT_NE(chart, nullptr);
  window().UpdateCommandUi();
  QAction* item = menuItem(577);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  ASSERT_EQ(document().GetEditMode(), 577);

  bool shown = false;
  whenDialogShows([&](QDialog& dialog) {
    shown = true;
    EXPECT_EQ(dialog.objectName(), "501");
    EXPECT_TRUE(dialog.windowTitle().contains("Symbol")) << dialog.windowTitle().toStdString();
    auto* sheet = dialog.findChild<TVObjAttributes*>(QString::number(kObjAttributesSheetId));
    if (!sheet) {
      ADD_FAILURE() << "no sheet";
      dialog.reject();
      return;
    }
    const auto& codes = sheet->AttributeCodes();
    const int priority = static_cast<int>(std::find(codes.begin(), codes.end(), 1656) - codes.begin());
    if (priority >= static_cast<int>(codes.size())) {
      ADD_FAILURE() << "no colour row";
      dialog.reject();
      return;
    }
    sheet->SetCurrentCell(priority, 0);
    sheet->EnsureCellVisible(priority, 0);
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, sheet->CellRect(priority, 0).center());
    if (!sheet->RowEditor(priority)) {
      ADD_FAILURE() << "no editor";
      dialog.reject();
      return;
    }
    QTest::keyClicks(sheet->RowEditor(priority), "red");
    dialog.findChild<QPushButton*>("1")->click();
  });
  const _xy_ at = document().ChartPointToView({10000, 10000}, chart);
  TorvaneView* view = m_session->MapView();
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(at.x, at.y));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(at.x, at.y));
  QApplication::processEvents();
  ASSERT_TRUE(shown);
  const std::uint8_t* stored = ch_GetFeatureAttr(ch_FeatureAt(chart->featureTable, row), 1656,
                                                 ch_ChartDictionary(chart->featureTable, 0), nullptr, nullptr);
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(stored), "red");
  EXPECT_EQ(document().GetEditMode(), 577) << "the mode comes back for the next object";
  EXPECT_TRUE(document().IsModified());
}

TEST_F(ObjectEditWindowTest, SpatialLayersFromTheViewMenuSetsTheDisplayWord) {
  std::int32_t row = -1;
  ASSERT_NE(showChartWithSymbol(row), nullptr);
  window().UpdateCommandUi();
  QAction* item = menuItem(656);
  ASSERT_NE(item, nullptr);
  whenDialogShows([](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "951");
    EXPECT_EQ(dialog.windowTitle(), "Spatial layers");
    dialog.findChild<QPushButton*>("953")->click();
    dialog.findChild<QPushButton*>("1")->click();
  });
  item->trigger();
  EXPECT_EQ(document().GetShowMode(), 0x33u);
}

TEST_F(ObjectEditWindowTest, CreateObjectOffersTheChartsDictionary) {
  std::int32_t row = -1;
  ASSERT_NE(showChartWithSymbol(row), nullptr);
  window().UpdateCommandUi();
  QAction* item = menuItem(7011);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  QString dictionary;
  whenDialogShows([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "918");
    dictionary = dialog.findChild<QComboBox*>("919")->currentText();
    dialog.reject();
  });
  item->trigger();
  EXPECT_FALSE(dictionary.isEmpty());
}

TEST_F(ObjectEditWindowTest, TheAddObjectMenuOffersOneItemThatCreatesAnObject) {
  std::int32_t row = -1;
  ASSERT_NE(showChartWithSymbol(row), nullptr);
  QStringList items;
  QString dialogShown;
  QTimer::singleShot(0, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    for (QAction* action : popup->actions()) items << action->text();
    whenDialogShows([&](QDialog& dialog) {
      dialogShown = dialog.objectName();
      dialog.reject();
    });
    QAction* item = popup->actions().front();
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(item).center());
  });
  document().ShowAddObjectMenu(&window());
  EXPECT_EQ(items, QStringList{"Add Object"});
  EXPECT_EQ(dialogShown, "918") << "the item runs Create Object";
}

TEST_F(ObjectEditWindowTest, AClosedAddObjectMenuRunsNothing) {
  std::int32_t row = -1;
  ASSERT_NE(showChartWithSymbol(row), nullptr);
  QTimer::singleShot(0, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  document().ShowAddObjectMenu(&window());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(document().GetEditMode(), 0);
}

TEST_F(ObjectEditWindowTest, CreateObjectLeavesTheTreesPaperChartGroupToBeFilledAgain) {
  std::int32_t row = -1;
  ASSERT_NE(showChartWithSymbol(row), nullptr);
  TorvaneTree& tree = *m_session->ActiveChartTree();
  const QModelIndex group = tree.FindItemByData(ctx_tree::Data(ctx_tree::kFeatureObjects, 1));
  ASSERT_TRUE(group.isValid());
  tree.ExpandItem(group);
  ASSERT_GT(tree.Model().rowCount(group), 0);
  window().UpdateCommandUi();
  QStringList shown;
  whenDialogShows([&](QDialog& chooser) {
    shown << chooser.objectName();
    // The object dialog follows the class chooser; it is closed unanswered.
    QTimer::singleShot(0, [&] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        shown << dialog->objectName();
        dialog->close();
      }
    });
    chooser.findChild<QPushButton*>("1")->click();
  });
  menuItem(7011)->trigger();
  EXPECT_EQ(shown, (QStringList{"918", "501"}));
  EXPECT_EQ(tree.Model().rowCount(tree.FindItemByData(ctx_tree::Data(ctx_tree::kFeatureObjects, 1))), 0)
      << "collapsed, filled again when opened";
}

TEST_F(ObjectEditWindowTest, TheAddressToolStaysOpenBesideTheWindowUntilAnotherChartIsActive) {
  std::int32_t row = -1;
  ASSERT_NE(showChartWithSymbol(row), nullptr);
  document().OpenAddressTool(row);
  QApplication::processEvents();
  ASSERT_NE(document().AddressTool(), nullptr);
  EXPECT_EQ(document().AddressTool()->objectName(), "727");
  EXPECT_TRUE(document().AddressTool()->isVisible());
  EXPECT_FALSE(document().AddressTool()->isModal());
  // The window goes on working: a menu command runs while the tool is open.
  window().UpdateCommandUi();
  menuItem(577)->trigger();
  EXPECT_EQ(document().GetEditMode(), 577);
  EXPECT_TRUE(document().AddressTool()->isVisible());
  menuItem(577)->trigger();
  // Opening it again replaces it; a new active chart closes it.
  document().OpenAddressTool(row);
  QApplication::processEvents();
  ASSERT_NE(document().AddressTool(), nullptr);
  document().SetActiveChart(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(document().AddressTool(), nullptr);
  // Its place and options went to the settings as it closed.
  EXPECT_TRUE(appcore::AppSettings().findInt("Settings", "AddrToolXY").has_value());
  EXPECT_EQ(appcore::AppSettings().findInt("Settings", "AddrToolOpts"), 2) << "500 m, no auto-ignore";
}

TEST_F(ObjectEditWindowTest, TheAddressToolTakesItsOptionsFromTheSettings) {
  std::int32_t row = -1;
  ASSERT_NE(showChartWithSymbol(row), nullptr);
  appcore::AppSettings().writeInt("Settings", "AddrToolOpts", 2 * 3 + 1);
  document().OpenAddressTool(row);
  QApplication::processEvents();
  ASSERT_NE(document().AddressTool(), nullptr);
  EXPECT_EQ(document().AddressTool()->findChild<QComboBox*>("733")->currentText(), "10 000 m");
  EXPECT_TRUE(document().AddressTool()->findChild<QCheckBox*>("732")->isChecked());
  document().CloseAddressTool();
  appcore::AppSettings().writeInt("Settings", "AddrToolOpts", 2);
  document().OpenAddressTool(row);
  QApplication::processEvents();
  EXPECT_EQ(document().AddressTool()->findChild<QComboBox*>("733")->currentText(), "500 m");
  document().CloseAddressTool();
}

}  // namespace
}  // namespace app
