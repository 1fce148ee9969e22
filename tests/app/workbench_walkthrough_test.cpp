// The workbench as a cartographer works with it, from an empty window to a
// packaged map and back: each step drives the real main window through its
// menus, toolbars, keys and mouse, answers the file and message dialogs as a
// user would, and looks at what the window draws. Every step saves the
// window's grab as "<n>-<name>.png" under build/grabs/walkthrough (or the
// folder WALKTHROUGH_GRABS names), so a failure can be looked at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/console_view.h"
#include "app/conversion_backends.h"
#include "app/found_list_pane.h"
#include "app/frame_ids.h"
#include "app/import_dialogs.h"
#include "app/main_status_bar.h"
#include "app/torvane_tree.h"
#include "appcore/shell/settings_store.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "editor/dialogs/add_object_dialog.h"
#include "editor/dialogs/obj_attributes.h"
#include "editor/edit_modes.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/print_dialog.h"
#include "presentation/pres/chart_presentation.h"
#include "support/geodesy/projection_ops.h"
#include "tests/app/walkthrough_support.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "workspace/resource.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/unicode_list.h"

// Texts in failure messages read as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr int kCmdZoomIn = 1609;
constexpr int kCmdStepBack = 1605;
constexpr int kCmdUndo = 723;
constexpr int kCmdRedo = 724;
constexpr int kCmdCreateObject = 7011;
constexpr int kModeAddEdge = 542;

namespace ui = platform::ui;
using namespace app_test;


fs::path GrabFolder() {
  const char* chosen = std::getenv("WALKTHROUGH_GRABS");
  const fs::path folder = chosen && *chosen ? fs::path(chosen) : kwtest::binaryDir() / "grabs" / "walkthrough";
  fs::create_directories(folder);
  return folder;
}

fs::path ChartCell() { return kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000"; }


// The chart's features that are not deleted.
std::int32_t LiveFeatures(_chart_* chart) {
  std::int32_t count = 0;
  for (ChFeature* f = ch_NextFeature(chart->featureTable, nullptr); f; f = ch_NextFeature(chart->featureTable, f)) ++count;
  return count;
}

// How many colours the grab shows, counted on a 4-pixel grid.
int DistinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

// The share of pixels where two grabs of the same size differ.
double ChangedShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1;
  int changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
  return double(changed) / std::max(1, a.width() * a.height());
}

class WorkbenchWalkthrough : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    // The real readers and writer: the walk-through makes a real package.
    m_fakeBackends = SetBackends(RealBackends());
  }
  void TearDown() override {
    WindowSessionTest::TearDown();
    SetBackends(std::move(m_fakeBackends));
  }

  // The window as the program starts it, with the chart the command line
  // names (none: empty).
  void Start(const fs::path& commandLineFile = {}) {
    appcore::CommandLineInfo commandLine;
    commandLine.fileToOpen = commandLineFile.string();
    // A box nobody expects fails the step and takes its default answer.
    StartSession([this](const ui::MessageBoxRequest& request) {
      if (m_boxAnswers.empty() || request.text.find(m_boxAnswers.front().first) == std::string::npos) {
        ADD_FAILURE() << "message box: " << request.text;
        return ui::defaultAnswer(request.style);
      }
      const int answer = m_boxAnswers.front().second;
      m_boxAnswers.pop_front();
      // The box shown over the window, for its picture; the test answers it.
      if (answer == kShowTheBox && m_windowBoxes) return m_windowBoxes(request);
      return answer;
    }, commandLine);
    AnswerFileDialogsInOrder();
    // Without a window manager nobody maximises the window: it takes the
    // screen itself, as the user would see it.
    if (QGuiApplication::platformName() == "xcb" && window().screen())
      window().setGeometry(window().screen()->availableGeometry());
    window().show();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QApplication::processEvents();
  }

  // The toolbar's button of the command is clicked with the mouse.
  void ClickToolButton(int barId, int commandId) {
    window().UpdateCommandUi();
    QToolBar* bar = window().ToolBar(barId);
    ASSERT_NE(bar, nullptr);
    QWidget* button = nullptr;
    for (QAction* action : bar->actions())
      if (action->objectName() == QString::number(commandId)) button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr) << "no button " << commandId;
    ASSERT_TRUE(button->isEnabled()) << "button " << commandId << " is greyed";
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }

  QAction* ToolBarAction(int barId, int commandId) {
    for (QAction* action : window().ToolBar(barId)->actions())
      if (action->objectName() == QString::number(commandId)) return action;
    return nullptr;
  }

  // The tabbed pane is brought to the front by a click on its tab.
  void ClickPaneTab(const QString& title) {
    for (QTabBar* tabs : window().findChildren<QTabBar*>())
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == title) {
          QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
          QApplication::processEvents();
          return;
        }
    FAIL() << "no tab " << title.toStdString();
  }

  // What the test does once the next modal dialog or popup menu is up: the
  // dialog is answered while the window's modal loop runs. Fails the step when
  // none comes within ten seconds.
  void WhenPopupOpens(std::function<void(QWidget*)> answer) {
    WhenUp([] { return QApplication::activePopupWidget(); }, std::move(answer));
  }
  void WhenDialogOpens(std::function<void(QDialog*)> answer) {
    WhenUp([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); },
           [answer = std::move(answer)](QWidget* up) { answer(static_cast<QDialog*>(up)); });
  }
  // Only the dialog of that object name.
  void WhenDialogOpens(const QString& name, std::function<void(QDialog*)> answer) {
    WhenUp(
        [name]() -> QWidget* {
          QWidget* up = QApplication::activeModalWidget();
          return up && up->objectName() == name ? up : nullptr;
        },
        [answer = std::move(answer)](QWidget* up) { answer(static_cast<QDialog*>(up)); });
  }
  void WhenUp(std::function<QWidget*()> which, std::function<void(QWidget*)> answer) {
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, which = std::move(which), answer = std::move(answer), deadline, poll] {
      QWidget* up = which();
      if (up && up->isVisible()) {
        answer(up);
        *poll = nullptr;
        return;
      }
      if (deadline->elapsed() > 10000) {
        ADD_FAILURE() << "no dialog came up";
        *poll = nullptr;
        return;
      }
      QTimer::singleShot(20, qApp, [poll] { if (*poll) (*poll)(); });
    };
    // Not tied to the window: a dialog may come while the session starts.
    QTimer::singleShot(20, qApp, [poll] { if (*poll) (*poll)(); });
  }

  static void ClickOk(QDialog* dialog) {
    auto* ok = dialog->findChild<QAbstractButton*>(QString::number(ids::kIdOk));
    if (!ok) {
      ADD_FAILURE() << "no OK button in " << dialog->windowTitle().toStdString();
      dialog->reject();
      return;
    }
    QTest::mouseClick(ok, Qt::LeftButton);
  }

  // The item of the chart's context menu in the chart list is chosen.
  void ChooseChartListItem(_chart_* chart, int id) {
    CChartListView* list = m_session->ChartListView();
    const int row = list->FindChartRow(chart);
    ASSERT_GE(row, 0);
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    WhenPopupOpens([id](QWidget* popup) { ChoosePopupItem(popup, id); });
    QContextMenuEvent click(QContextMenuEvent::Mouse, cell.center(), list->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(list->viewport(), &click);
    QApplication::processEvents();
  }

  // The item of the popup menu is chosen.
  static void ChoosePopupItem(QWidget* popup, int id) {
    auto* menu = qobject_cast<QMenu*>(popup);
    ASSERT_NE(menu, nullptr) << "a menu was expected";
    for (QAction* item : menu->actions())
      if (item->objectName() == QString::number(id)) {
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString() << " is greyed";
        menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
    menu->close();
    ADD_FAILURE() << "no popup item " << id;
  }

  // The chart point is dragged to the middle of the view with the middle
  // button when it lies outside (always with centre); its pixel.
  QPoint BringPointIntoView(_chart_* chart, _xy_ point, bool centre = false) {
    TorvaneView* map = m_session->MapView();
    const QRect inner = map->rect().adjusted(60, 60, -60, -60);
    _xy_ at = document().ChartPointToView(point, chart);
    if (centre || !inner.contains(at.x, at.y)) {
      const QPoint middle = map->rect().center();
      const QPoint grip = middle + (QPoint(at.x, at.y) - middle) / 2;
      const QPoint drop = middle + (middle - QPoint(at.x, at.y)) / 2;
      QTest::mousePress(map, Qt::MiddleButton, {}, grip);
      for (int step = 1; step <= 4; ++step) QTest::mouseMove(map, grip + (drop - grip) * step / 4);
      QTest::mouseRelease(map, Qt::MiddleButton, {}, drop);
      QApplication::processEvents();
      at = document().ChartPointToView(point, chart);
    }
    EXPECT_TRUE(inner.contains(at.x, at.y)) << at.x << "," << at.y;
    return {at.x, at.y};
  }
  // The same for a point feature's node.
  QPoint BringIntoView(_chart_* chart, std::int32_t row, bool centre = false) {
    const ChFeature* feature = ch_FeatureAt(chart->featureTable, row);
    const ChNodeRecord& node = chart->topology.tables->nodes.records[feature->geomRef >> 8];
    return BringPointIntoView(chart, {node.x, node.y}, centre);
  }

  // The found list's item whose text holds the text, searched depth first.
  static QModelIndex FoundItem(CFoundList& pane, const QString& text) {
    auto& model = *pane.GetTreeView()->Model();
    std::function<QModelIndex(const QModelIndex&)> search = [&](const QModelIndex& parent) -> QModelIndex {
      for (int i = 0; i < model.rowCount(parent); ++i) {
        const QModelIndex item = model.index(i, 0, parent);
        if (QString::fromStdU16String(model.ItemText(item)).contains(text)) return item;
        pane.GetTreeView()->expand(item);
        if (const QModelIndex inside = search(item); inside.isValid()) return inside;
      }
      return {};
    };
    return search({});
  }


  // The value the found list's attribute list shows in the named row.
  static std::string ShownAttribute(CFoundList& pane, const std::string& name) {
    QApplication::processEvents();
    auto& rows = pane.GetAttributeList()->GetListCtrl();
    for (int i = 0; i < rows.GetItemCount(); ++i)
      if (rows.GetItemText(i, 0).rfind(name, 0) == 0) return rows.CellText(rows.model()->index(i, 1)).toStdString();
    return "(no row " + name + ")";
  }

  // The map view as it is drawn now.
  QImage ViewGrab() {
    QApplication::processEvents();
    return m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The window as the user sees it, saved for the step.
  void SaveStepGrab(const char* name) {
    // The status bar and toolbars as the idle update leaves them.
    window().UpdateCommandUi();
    QApplication::processEvents();
    QImage image;
    // On a real display the screen shows open dialogs over the window too.
    if (QGuiApplication::platformName() == "xcb" && window().screen())
      image = window().screen()->grabWindow(0).toImage();
    else
      image = window().grab().toImage();
    image.save(QString::fromStdString((GrabFolder() / (std::string(name) + ".png")).string()));
  }

  _chart_* ActiveChart() { return document().GetActiveChart(); }

  // Grabs hold device pixels: at 144 dpi one view pixel is 1.5 of them.
  double GrabPixelsPerViewPixel() { return m_session->MapView()->devicePixelRatioF(); }
  QPoint InGrab(const _xy_& view) {
    const double ratio = GrabPixelsPerViewPixel();
    return QPoint(static_cast<int>(std::lround(view.x * ratio)), static_cast<int>(std::lround(view.y * ratio)));
  }
  // The grab's pixel of the middle of the chart's extent.
  QPoint ExtentMiddle(_chart_* chart) {
    const ChTopology& extent = chart->topology;
    const _xy_ middle{static_cast<std::int32_t>((std::int64_t{extent.xmin} + extent.xmax) / 2),
                      static_cast<std::int32_t>((std::int64_t{extent.ymin} + extent.ymax) / 2)};
    return InGrab(document().ChartPointToView(middle, chart));
  }
  // The grab's rectangle of the chart's extent.
  QRect ExtentInView(_chart_* chart) {
    const ChTopology& extent = chart->topology;
    const QPoint a = InGrab(document().ChartPointToView({extent.xmin, extent.ymin}, chart));
    const QPoint b = InGrab(document().ChartPointToView({extent.xmax - 1, extent.ymax - 1}, chart));
    return QRect(a, b).normalized();
  }
  static double ChartShare(const QImage& image, const QRect& rect) {
    const ColourShares shares = SharesOf(image, rect);
    return shares.water + shares.land;
  }
  // The chart's colours over most of the view, the chart's middle in the
  // view's. (A corner of the cell's extent holds no data and stays white;
  // the cell's shape leaves strips of the view beside it.)
  void ExpectCellInView(_chart_* chart, const char* how) {
    const QImage view = ViewGrab();
    EXPECT_GT(ChartShare(view, view.rect()), 0.5) << how << ": the cell's colours over most of the view";
    EXPECT_GT(ChartShare(view, ExtentInView(chart)), 0.7) << how << ": the cell drawn over its extent";
    const QPoint middle = ExtentMiddle(chart);
    EXPECT_NEAR(middle.x(), view.width() / 2, 3) << how;
    EXPECT_NEAR(middle.y(), view.height() / 2, 3) << how;
  }

  ConversionBackends m_fakeBackends;
  // The boxes the step expects, in order: a part of the text and the answer
  // (kShowTheBox: the window shows it and the test answers it there).
  std::deque<std::pair<std::string, int>> m_boxAnswers;
  static constexpr int kShowTheBox = -1;
};


TEST_F(WorkbenchWalkthrough, ACartographersDayInTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  SaveStepGrab("0-empty");
  {
    SCOPED_TRACE("step 1: open the cell");
    AnswerFileDialog(ChartCell().string());
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
    _chart_* chart = ActiveChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(m_session->ChartListView()->FindChartRow(chart), 0) << "the chart list shows it";
    EXPECT_EQ(m_session->ActiveChartTree()->GetChart(), chart) << "the main tree shows it";
    EXPECT_GT(m_session->ActiveChartTree()->Model().rowCount(), 2);
    SaveStepGrab("1-open");
    ExpectCellInView(chart, "opened");
    // The chart list's "Original Scale" shows it at its own scale.
    ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Chart List"));
    ASSERT_NO_FATAL_FAILURE(ChooseChartListItem(chart, kCmdChartOriginalScale));
    EXPECT_DOUBLE_EQ(window().MapScale(), Geod_GetScale(*chart->projection));
    // The middle button drags the harbour's shoal buoy, between the shore and
    // the bay, into the middle.
    const std::int32_t buoy = FindBuoy(chart, "Commencement Bay Shoal Lighted Buoy A");
    ASSERT_GE(buoy, 0) << "the cell's buoy";
    BringIntoView(chart, buoy, true);
    const QImage view = ViewGrab();
    SaveStepGrab("1-original-scale");
    const ColourShares shares = SharesOf(view, view.rect());
    EXPECT_GT(shares.water, 0.3) << "sea drawn";
    EXPECT_GT(shares.land, 0.08) << "land drawn";
    window().UpdateCommandUi();
    EXPECT_EQ(window().ScaleBox()->currentText(), "1 : 15 000") << "the scale box follows the view";

    TorvaneView* map = m_session->MapView();
    QTest::mouseMove(map, QPoint(map->width() / 2, map->height() / 2));
    window().UpdateCommandUi();
    const std::string position = window().StatusBar()->Pane(3)->text().toStdString();
    EXPECT_NE(position.find("N47"), std::string::npos) << position;
    EXPECT_NE(position.find("W122"), std::string::npos) << position;
  }
  {
    SCOPED_TRACE("step 2: zoom, type a scale, step back");
    const QImage before = ViewGrab();
    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kMainToolBar, kCmdZoomIn));
    EXPECT_NEAR(window().MapScale(), 15000 / 2.0, 1) << "one zoom step";
    const QImage zoomed = ViewGrab();
    SaveStepGrab("2-zoomed-in");
    EXPECT_GT(ChangedShare(before, zoomed), 0.2);

    QLineEdit* box = window().ScaleBox()->lineEdit();
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClicks(box, "1 : 10 000");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(window().MapScale(), 10000);
    const QImage typed = ViewGrab();
    SaveStepGrab("2-typed-scale");
    EXPECT_GT(ChangedShare(zoomed, typed), 0.2);
    const ColourShares shares = SharesOf(typed, typed.rect());
    EXPECT_GT(shares.water, 0.3);
    EXPECT_GT(shares.land, 0.05);

    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kMainToolBar, kCmdStepBack));
    EXPECT_NEAR(window().MapScale(), 15000 / 2.0, 1) << "back to the zoomed view";
    // Dashed lines start their pattern where the drawing starts, so the
    // same view drawn again differs along them: in a small view (144 dpi on
    // a small screen) by up to a few percent. The typed scale's picture
    // differs by more than 20.
    EXPECT_LT(ChangedShare(ViewGrab(), zoomed), 0.1) << "the picture from before the typed scale";
    SaveStepGrab("2-stepped-back");
    m_session->MapView()->setFocus();
    window().UpdateCommandUi();
    EXPECT_EQ(window().ScaleBox()->currentText(), "1 : 7 500");
  }
  {
    SCOPED_TRACE("step 2: the chart printed to a PDF file");
    // The user picks a PDF printer in the print dialog ("Print to File").
    const fs::path pdf = m_folder.path() / "harbour.pdf";
    ui::PrintPresenter session = ui::setPrintPresenter([&pdf](const ui::PrintRequest&, const ui::PrintPainter& paint) {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf.string()));
      paint(printer);
      return true;
    });
    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kMainToolBar, ids::kCmdFilePrint));
    ui::setPrintPresenter(std::move(session));
    ASSERT_TRUE(fs::exists(pdf));
    const QImage page = RenderFirstPage(pdf, GrabFolder() / "2-printed-page.png", 60);
    ASSERT_FALSE(page.isNull());
    const ColourShares shares = SharesOf(page, page.rect());
    EXPECT_GT(shares.water, 0.02) << "the bay printed";
    EXPECT_GT(shares.land, 0.05) << "the shore printed";
  }
  {
    SCOPED_TRACE("step 3: a buoy's name through its object dialog, undone and redone");
    _chart_* chart = ActiveChart();
    const std::int32_t row = FindBuoy(chart, "Commencement Bay Shoal Lighted Buoy A");
    ASSERT_GE(row, 0) << "the cell's buoy";
    const QPoint buoy = BringIntoView(chart, row);
    QTest::mouseClick(m_session->MapView(), Qt::LeftButton, {}, buoy);
    QApplication::processEvents();
    // The found list names the buoy under the clicked chart.
    ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Found List"));
    const QImage before = ViewGrab();
    SaveStepGrab("3-buoy-clicked");
    CFoundList& found = *m_session->FoundListPane();
    const QModelIndex item = FoundItem(found, QString("[%1] Buoy").arg(row + 1, 5, 10, QChar('0')));
    ASSERT_TRUE(item.isValid()) << "the found list lists the buoy";

    // Its context menu's "Edit attributes" opens the object dialog.
    bool dialogSeen = false;
    WhenPopupOpens([](QWidget* popup) { ChoosePopupItem(popup, CFoundList::kCmdEditAttributes); });
    WhenDialogOpens([&dialogSeen](QDialog* dialog) {
      dialogSeen = true;
      EXPECT_EQ(dialog->objectName(), "501");
      TypeAttribute(dialog, kObjnam, "Shoal Buoy Alpha");
      auto* ok = dialog->findChild<QAbstractButton*>("1");
      ASSERT_NE(ok, nullptr);
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    CtxFoundTreeView* tree = found.GetTreeView();
    tree->scrollTo(item);
    const QRect itemRect = tree->visualRect(item);
    QContextMenuEvent click(QContextMenuEvent::Mouse, itemRect.center(), tree->viewport()->mapToGlobal(itemRect.center()));
    QApplication::sendEvent(tree->viewport(), &click);
    QApplication::processEvents();
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(BuoyName(chart, row), "Shoal Buoy Alpha");
    const QImage renamed = ViewGrab();
    SaveStepGrab("3-buoy-renamed");
    EXPECT_LT(ChangedShare(before, renamed), 0.02) << "the chart stays drawn";
    EXPECT_EQ(ShownAttribute(found, "Object name"), "Shoal Buoy Alpha") << "the found list shows the new name";

    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kMainToolBar, kCmdUndo));
    EXPECT_EQ(BuoyName(chart, row), "Commencement Bay Shoal Lighted Buoy A");
    EXPECT_LT(ChangedShare(ViewGrab(), before), 0.02) << "the chart stays drawn";
    EXPECT_EQ(ShownAttribute(found, "Object name"), "Commencement Bay Shoal Lighted Buoy A");
    SaveStepGrab("3-undone");
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(kCmdRedo));
    EXPECT_EQ(BuoyName(chart, row), "Shoal Buoy Alpha");
    EXPECT_LT(ChangedShare(ViewGrab(), renamed), 0.02) << "the chart stays drawn";
    EXPECT_EQ(ShownAttribute(found, "Object name"), "Shoal Buoy Alpha");
    SaveStepGrab("3-redone");
  }
  {
    SCOPED_TRACE("step 4: a new dumping ground drawn with the editor and given its class and name");
    _chart_* chart = ActiveChart();
    // What the geometry test finds in the cell as it came.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdTestTopology));
    const std::size_t findings = document().GetTestList()->messages.size();
    const std::int32_t before = LiveFeatures(chart);

    // Edit > Create Object: the class, then the object dialog with its area
    // geometry and name; the program offers to draw the area.
    bool classAsked = false, objectAsked = false;
    WhenDialogOpens("918", [&classAsked](QDialog* dialog) {
      classAsked = true;
      auto* add = dynamic_cast<DraskAddObjectDlg*>(dialog);
      ASSERT_NE(add, nullptr);
      const int sea = add->Classes()->findText("Dumping ground", Qt::MatchStartsWith);
      ASSERT_GE(sea, 0) << "no dumping ground class";
      add->Classes()->setCurrentIndex(sea);
      ClickOk(dialog);
    });
    WhenDialogOpens("501", [&objectAsked](QDialog* dialog) {
      objectAsked = true;
      auto* area = dialog->findChild<QAbstractButton*>("929");
      ASSERT_NE(area, nullptr);
      QTest::mouseClick(area, Qt::LeftButton);
      TypeAttribute(dialog, kObjnam, "Walk-through Bay");
      ClickOk(dialog);
    });
    m_boxAnswers = {{"Create new Area geometry", ui::kIdYes}};
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(kCmdCreateObject));
    ASSERT_TRUE(classAsked);
    ASSERT_TRUE(objectAsked);
    EXPECT_TRUE(m_boxAnswers.empty()) << testing::PrintToString(asked);
    m_boxAnswers.clear();
    EXPECT_EQ(document().GetEditMode(), kModeAddEdge) << "the area is drawn edge by edge";

    // A square of open water north-west of the shoal buoy, clear of the
    // chart's lines and soundings (chart units: 1e-7 degree).
    const std::int32_t buoy = FindBuoy(chart, "Shoal Buoy Alpha");
    ASSERT_GE(buoy, 0);
    const ChNodeRecord& anchor = chart->topology.tables->nodes.records[ch_FeatureAt(chart->featureTable, buoy)->geomRef >> 8];
    const auto pixel = [&](std::int32_t dx, std::int32_t dy) {
      const _xy_ at = document().ChartPointToView({anchor.x + dx, anchor.y + dy}, chart);
      return QPoint(at.x, at.y);
    };
    TorvaneView* map = m_session->MapView();
    BringPointIntoView(chart, {anchor.x - 22600, anchor.y + 27000}, true);
    const QPoint corners[] = {pixel(-30600, 32400), pixel(-14600, 32400), pixel(-14600, 21600), pixel(-30600, 21600),
                              pixel(-30600, 32400)};
    for (const QPoint& corner : corners) ASSERT_TRUE(map->rect().contains(corner));
    const QImage open = ViewGrab();
    // Clicks at the corners, the last on the first closes the ring; the
    // right button accepts the area.
    QPoint cursor = corners[0] + QPoint(30, 30);
    for (const QPoint& at : corners) {
      for (int step = 1; step <= 4; ++step) QTest::mouseMove(map, cursor + (at - cursor) * step / 4);
      cursor = at;
      QTest::mouseClick(map, Qt::LeftButton, {}, at);
    }
    const QPoint inside = (corners[0] + corners[2]) / 2;
    QTest::mouseMove(map, inside);
    QTest::mouseClick(map, Qt::RightButton, {}, inside);
    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kEditToolBar, kModeAddEdge));
    EXPECT_EQ(document().GetEditMode(), 0) << "the Edit toolbar's button leaves the mode";

    EXPECT_EQ(LiveFeatures(chart), before + 1);
    std::int32_t bay = -1;
    for (std::int32_t row = 0; row < ch_FeatureCount(chart->featureTable); ++row)
      if (BuoyName(chart, row) == "Walk-through Bay") bay = row;
    ASSERT_GE(bay, 0);
    const ChFeature* feature = ch_FeatureAt(chart->featureTable, bay);
    EXPECT_EQ(feature->geomRef & 0x0F, std::uint32_t{8}) << "its geometry is an area";
    const QImage drawn = ViewGrab();
    SaveStepGrab("4-area-drawn");
    const QRect square = QRect(corners[0], corners[2]).normalized();
    EXPECT_GT(ChangedShare(open.copy(square), drawn.copy(square)), 0.01) << "the new area is drawn";

    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdTestTopology));
    const auto& after = document().GetTestList()->messages;
    EXPECT_EQ(after.size(), findings) << "no new finding";
    for (const CtxResultMessager& finding : after)
      EXPECT_NE(std::uint32_t(finding.index), feature->geomRef >> 8) << finding.text;
    SaveStepGrab("4-tested");
  }
  {
    SCOPED_TRACE("step 5: a script from the Scripts menu counts the features");
    ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Output"));
    AnswerFileDialog((kwtest::testDataDir() / "app" / "count_features.d").string());
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdRunExternalScript));
    const std::string expected = "features " + std::to_string(ch_FeatureCount(ActiveChart()->featureTable));
    auto* console = window().Pane(ids::kOutputPane)->findChild<ConsoleView*>("ConsoleView");
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->toPlainText().contains(QString::fromStdString(expected)))
        << "the output pane shows \"" << expected << "\"";
    SaveStepGrab("5-script-counted");
  }
  {
    SCOPED_TRACE("step 6: the sample extract imported, finalised and exported as a packaged map");
    _chart_* cell = ActiveChart();
    const fs::path extract = m_folder.path() / "liechtenstein.osm";
    ASSERT_TRUE(UnpackSampleExtract(extract));
    AnswerFileDialog(extract.string(), 3);
    bool loadAsked = false;
    WhenDialogOpens([&loadAsked](QDialog* dialog) {
      loadAsked = true;
      EXPECT_EQ(dialog->windowTitle(), "Load OSM");
      ClickOk(dialog);
    });
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
    ASSERT_TRUE(loadAsked);
    CChartListView* list = m_session->ChartListView();
    ASSERT_EQ(list->rowCount(), 2) << "the cell stays listed beside the new chart";
    EXPECT_GE(list->FindChartRow(cell), 0);
    EXPECT_EQ(ActiveChart(), cell) << "the cell stays active";

    // A double click in the chart list makes the imported chart active.
    _chart_* osm = nullptr;
    for (int row = 0; row < list->rowCount(); ++row)
      if (list->ChartOfRow(row) != cell) osm = list->ChartOfRow(row);
    ASSERT_NE(osm, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Chart List"));
    const QRect osmRow = list->visualRect(list->model()->index(list->FindChartRow(osm), 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, osmRow.center());
    ASSERT_EQ(ActiveChart(), osm);
    const std::int32_t imported = ch_FeatureCount(osm->featureTable);
    EXPECT_GT(imported, 5000);
    ASSERT_NO_FATAL_FAILURE(ChooseChartListItem(osm, kCmdChartOriginalScale));
    // Ctrl+M sets the marker on Vaduz and the view goes there.
    bool markerAsked = false;
    WhenDialogOpens([&markerAsked](QDialog* dialog) {
      markerAsked = true;
      auto* field = dialog->findChild<QLineEdit*>("992");
      ASSERT_NE(field, nullptr);
      field->selectAll();
      QTest::keyClicks(field, "47.141 9.5215");
      ClickOk(dialog);
    });
    QApplication::setActiveWindow(&window());
    m_session->MapView()->setFocus();
    QTest::keyClick(m_session->MapView(), Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(markerAsked);
    const QImage drawn = ViewGrab();
    EXPECT_GT(DistinctColours(drawn), 8) << "the imported map is drawn";
    SaveStepGrab("6-imported");

    // The finalisation asks for the administrative levels: the user picks the country.
    ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Output"));
    AnswerFileDialog((kwtest::testDataDir() / "app" / "finalise_osm.d").string());
    bool levelsAsked = false;
    WhenDialogOpens([&levelsAsked](QDialog* dialog) {
      levelsAsked = true;
      EXPECT_EQ(dialog->windowTitle(), "Finalize OSM");
      auto* countries = dialog->findChild<QComboBox*>(QString::number(import_ids::kCountryList));
      ASSERT_NE(countries, nullptr);
      const int liechtenstein = countries->findText("Liechtenstein");
      ASSERT_GE(liechtenstein, 0);
      countries->setCurrentIndex(liechtenstein);
      Q_EMIT countries->activated(liechtenstein);
      ClickOk(dialog);
    });
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdRunExternalScript));
    ASSERT_TRUE(levelsAsked);
    auto* console = window().Pane(ids::kOutputPane)->findChild<ConsoleView*>("ConsoleView");
    EXPECT_TRUE(console->toPlainText().contains("finalised 0")) << console->toPlainText().right(400).toStdString();
    EXPECT_GT(ch_FeatureCount(osm->featureTable), imported) << "settlement points and labels added";
    SaveStepGrab("6-finalised");

    // Save As in the packaged-map format asks for the export's settings.
    const std::string package = (m_folder.path() / "liechtenstein.qnm").string();
    AnswerFileDialog(package, 2);
    // The imported chart is not saved. After the export the chart is read
    // again from its file for a fresh drawing; when no file gives it back it
    // is kept as it is, with its graphic library back.
    m_boxAnswers = {{"changes will be lost", ui::kIdOk}, {"Multilevels", ui::kIdOk}};
    bool exportAsked = false;
    WhenDialogOpens([&exportAsked](QDialog* dialog) {
      exportAsked = true;
      EXPECT_EQ(dialog->windowTitle(), "Save to mobile format");
      auto* rules = dialog->findChild<QLineEdit*>(QString::number(import_ids::kRulesEdit));
      ASSERT_NE(rules, nullptr);
      rules->setText(QString::fromStdString((kwtest::binaryDir() / "bin" / "POICategories.shm").string()));
      ClickOk(dialog);
    });
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileSaveAs));
    ASSERT_TRUE(exportAsked) << "asked: " << testing::PrintToString(asked);
    EXPECT_LE(m_boxAnswers.size(), 1u) << "asked: " << testing::PrintToString(asked);
    m_boxAnswers.clear();
    ASSERT_NE(ActiveChart(), nullptr);
    EXPECT_NE(std::string(ActiveChart()->name).find("liechtenstein"), std::string::npos)
        << "the imported chart stays active";
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_GT(DistinctColours(ViewGrab()), 8) << "the map is drawn again after the export";
    ASSERT_TRUE(fs::exists(package));
    EXPECT_GT(fs::file_size(package), 100000u);
    EXPECT_EQ(std::system(("unzip -tq " + kwtest::shellQuote(package) + " > /dev/null").c_str()), 0);
    const kwtest::ProgramResult check = kwtest::runProgram("QNM_QC", {"MapFile=" + package});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    SaveStepGrab("6-exported");

    // The imported chart closes without being saved; the cell becomes active again.
    m_boxAnswers = {{"", ui::kIdNo}};
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileClose));
    m_boxAnswers.clear();
    EXPECT_EQ(list->rowCount(), 1);
    if (ActiveChart() != cell) {
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 1)).center());
    }
    ASSERT_EQ(ActiveChart(), cell);
  }
  const std::string savedChart = m_folder.file("harbour.dcf");
  {
    SCOPED_TRACE("step 7: saved as DCF, closed and opened again");
    _chart_* chart = ActiveChart();
    const std::int32_t features = ch_FeatureCount(chart->featureTable);
    const std::int32_t buoyRow = FindBuoy(chart, "Shoal Buoy Alpha");
    ASSERT_GE(buoyRow, 0);
    AnswerFileDialog(savedChart, 1);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileSaveAs));
    ASSERT_TRUE(fs::exists(savedChart));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileClose));
    EXPECT_EQ(ActiveChart(), nullptr);
    EXPECT_EQ(m_session->ChartListView()->rowCount(), 0) << "the chart list is empty";
    SaveStepGrab("7-closed");

    AnswerFileDialog(savedChart, 1);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
    chart = ActiveChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(ch_FeatureCount(chart->featureTable), features);
    EXPECT_EQ(BuoyName(chart, buoyRow), "Shoal Buoy Alpha") << "the edited name is kept";
    EXPECT_EQ(m_session->ChartListView()->FindChartRow(chart), 0);
    SaveStepGrab("7-reopened");
  }
  {
    SCOPED_TRACE("step 8: the window closes and comes back with its panes as they were left");
    // The user hides the coordinate table and floats the chart list.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdToggleCoordinateTable));
    ASSERT_FALSE(window().Pane(ids::kCoordinateTablePane)->isVisible());
    window().Pane(ids::kChartListPane)->setFloating(true);
    asked.clear();
    QTimer::singleShot(0, &window(), [this] { ChooseMenuItem(ids::kCmdAppExit); });
    EXPECT_EQ(m_session->Run(), 0);
    EXPECT_TRUE(asked.empty()) << "nothing to save, nothing asked";
    m_session.reset();
    const std::string written = app_test::readText(m_folder.file("settings.ini"));
    EXPECT_NE(written.find(std::string("[") + appcore::kWorkspaceSection + "]"), std::string::npos)
        << "the window settings are written";

    ASSERT_NO_FATAL_FAILURE(Start());
    SaveStepGrab("8-second-start");
    EXPECT_FALSE(window().Pane(ids::kCoordinateTablePane)->toggleViewAction()->isChecked());
    EXPECT_TRUE(window().Pane(ids::kChartListPane)->isFloating());
    EXPECT_TRUE(window().Pane(ids::kOutputPane)->toggleViewAction()->isChecked());
  }
}

// The cell handed on as an S-57 exchange set from the File menu, and the
// README's main job run from the Scripts menu on the extract the user picks.
TEST_F(WorkbenchWalkthrough, AnExchangeSetAndTheMainJobFromTheMenus) {
  ASSERT_NO_FATAL_FAILURE(Start());
  {
    SCOPED_TRACE("File > Write S-57 Exchange Set on the opened cell, its buoy renamed");
    AnswerFileDialog(ChartCell().string(), 4);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
    ASSERT_NE(ActiveChart(), nullptr);
    // The buoy renamed as the object dialog does it.
    {
      _chart_* chart = ActiveChart();
      const std::int32_t row = FindBuoy(chart, "Commencement Bay Shoal Lighted Buoy A");
      ASSERT_GE(row, 0);
      ChFeature* buoy = ch_FeatureAt(chart->featureTable, row);
      const std::string name = "Shoal Buoy Alpha";
      std::vector<std::uint8_t> value(name.begin(), name.end());
      value.push_back(0);
      ASSERT_EQ(ch_EditSetAttr(buoy, 116, value.data(),
                               ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(buoy)),
                               chart->featureTable, kChSetReplace),
                0);
      document().SetModifiedFlag(true);
    }
    ASSERT_GE(FindBuoy(ActiveChart(), "Shoal Buoy Alpha"), 0);
    const fs::path set = m_folder.path() / "exchange-set";
    fs::create_directories(set);
    AnswerFileDialog((set / "CATALOG.030").string());
    // The File menu is clicked open and its item chosen with the keyboard.
    QMenu* file = window().TopMenu("File");
    ASSERT_NE(file, nullptr);
    QMenuBar* bar = window().menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 5000));
    QAction* write = menuItem(kCmdWriteExchangeSet);
    ASSERT_NE(write, nullptr);
    ASSERT_TRUE(write->isEnabled()) << "the active chart is an S-57 cell";
    file->setActiveAction(write);
    SaveStepGrab("20-file-menu");
    // The command ends saying what it wrote; the box is shown and pictured.
    m_boxAnswers.push_back({"Exchange set written", kShowTheBox});
    std::string said;
    WhenDialogOpens([&](QDialog* box) {
      if (auto* message = qobject_cast<QMessageBox*>(box)) said = message->text().toStdString();
      SaveStepGrab("20-exchange-set-result");
      box->accept();
    });
    QTest::keyClick(file, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(m_fileRequests.size(), 2u);
    EXPECT_EQ(m_fileRequests.back().fileName, "CATALOG.030") << "the save dialog offers the catalogue's name";
    EXPECT_NE(said.find("US5WA22M.000: written from the chart with its changes"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(set / "CATALOG.030"));
    ASSERT_TRUE(fs::exists(set / "US5WA22M.000"));
    // The set's cell opens beside the original, the buoy renamed in it.
    AnswerFileDialog((set / "US5WA22M.000").string(), 4);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
    EXPECT_EQ(m_session->ChartListView()->rowCount(), 2);
    for (_chart_* chart = document().GetNextChart(nullptr); chart; chart = document().GetNextChart(chart)) {
      if (chart != ActiveChart()) {
        EXPECT_GE(FindBuoy(chart, "Shoal Buoy Alpha"), 0) << "the set's cell holds the edit";
      }
    }
    ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Chart List"));
    SaveStepGrab("20-exchange-set-written");
  }
  {
    SCOPED_TRACE("Scripts > External Scripts > Main job on the sample extract");
    ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Output"));
    const fs::path extract = m_folder.path() / "liechtenstein.osm";
    ASSERT_TRUE(UnpackSampleExtract(extract));
    // The menu bar's Scripts menu is clicked open, then its External Scripts.
    QMenu* scripts = window().TopMenu("Scripts");
    ASSERT_NE(scripts, nullptr);
    QMenuBar* bar = window().menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(scripts->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripts->isVisible(); }, 5000));
    QAction* external = window().findChild<QAction*>(QString::number(ids::kCmdExternalScripts));
    ASSERT_NE(external, nullptr);
    QMenu* tools = external->menu();
    scripts->setActiveAction(external);
    QTest::keyClick(scripts, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tools->isVisible(); }, 5000));
    QAction* mainJob = nullptr;
    for (QAction* item : tools->actions())
      if (item->text() == "Main job") mainJob = item;
    ASSERT_NE(mainJob, nullptr);
    tools->setActiveAction(mainJob);
    SaveStepGrab("21-scripts-menu");
    bool asked = false;
    WhenDialogOpens([&](QDialog* dialog) {
      asked = true;
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr) << "the script's file dialog";
      name->setText(QString::fromStdString(extract.string()));
      SaveStepGrab("21-main-job-asks");
      dialog->accept();
    });
    QTest::keyClick(tools, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(asked);
    const fs::path package = m_folder.path() / "liechtenstein.qnm";
    auto* console = window().Pane(ids::kOutputPane)->findChild<ConsoleView*>("ConsoleView");
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->toPlainText().contains(QString::fromStdString("package " + package.string() + " written")))
        << console->toPlainText().right(400).toStdString();
    ASSERT_TRUE(fs::exists(package));
    EXPECT_EQ(std::system(("unzip -tq " + kwtest::shellQuote(package.string()) + " > /dev/null").c_str()), 0);
    EXPECT_EQ(m_session->ChartListView()->rowCount(), 3) << "the loaded map joins the window's charts";
    SaveStepGrab("21-main-job-done");
  }
  {
    SCOPED_TRACE("Tools > Make Planar Graph on the imported extract");
    _chart_* map = nullptr;
    for (_chart_* chart = document().GetNextChart(nullptr); chart; chart = document().GetNextChart(chart))
      if (chart->name && std::string(chart->name).find("liechtenstein") != std::string::npos) map = chart;
    ASSERT_NE(map, nullptr);
    if (ActiveChart() != map) document().SetActiveChart(map);
    document().ZoomToChart(map);
    const std::int32_t before = map->topology.tables->edges.live;
    m_boxAnswers.push_back({"This process may take a lot of time", ui::kIdYes});
    m_boxAnswers.push_back({"Compact chart right now?", ui::kIdNo});
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdMakePlanarGraph));
    EXPECT_TRUE(m_boxAnswers.empty()) << "asked before and told the time after";
    const std::int32_t after = map->topology.tables->edges.live;
    EXPECT_GT(after, before) << "crossings became nodes";
    EXPECT_LE(after, 2 * before);
    EXPECT_GT(DistinctColours(ViewGrab()), 8) << "the map is drawn";
    SaveStepGrab("22-planar-graph");
  }
}

// A chart opens in view whichever way it is opened: fitted whole into the
// middle of the window, and drawn.
TEST_F(WorkbenchWalkthrough, ChartsOpenInTheMiddleOfTheView) {
  const fs::path extract = m_folder.path() / "liechtenstein.osm";
  ASSERT_TRUE(UnpackSampleExtract(extract));
  enum How { kCommandLine, kFileOpen, kRecentFile };
  struct Case {
    const char* name;
    fs::path file;
    How how;
    int filter;  // of the File Open dialog
  };
  const Case cases[] = {{"cell-command-line", ChartCell(), kCommandLine, 0},
                        {"cell-file-open", ChartCell(), kFileOpen, 4},
                        {"cell-recent-file", ChartCell(), kRecentFile, 0},
                        {"osm-command-line", extract, kCommandLine, 0},
                        {"osm-file-open", extract, kFileOpen, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool osm = c.file == extract;
    bool loadAsked = false;
    if (osm) WhenDialogOpens([&loadAsked](QDialog* dialog) {
        loadAsked = true;
        ClickOk(dialog);
      });
    if (c.how == kCommandLine) {
      ASSERT_NO_FATAL_FAILURE(Start(c.file));
    } else if (c.how == kFileOpen) {
      ASSERT_NO_FATAL_FAILURE(Start());
      AnswerFileDialog(c.file.string(), c.filter);
      ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
    } else {
      settings().writeString("Recent File List", "File1", c.file.string());
      ASSERT_NO_FATAL_FAILURE(Start());
      ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFirstRecentFile));
    }
    EXPECT_EQ(loadAsked, osm);
    _chart_* chart = ActiveChart();
    ASSERT_NE(chart, nullptr);
    SaveStepGrab((std::string("open-") + c.name).c_str());
    if (osm) {
      // The sample's extent is three times as tall as its streets: the
      // middle of the view shows them.
      const QImage view = ViewGrab();
      const QPoint middle = ExtentMiddle(chart);
      EXPECT_NEAR(middle.x(), view.width() / 2, 3);
      EXPECT_NEAR(middle.y(), view.height() / 2, 3);
      const QRect centre(view.width() / 2 - 40, view.height() / 2 - 40, 80, 80);
      EXPECT_GT(DistinctColours(view.copy(centre)), 5) << "the imported map is drawn";
    } else {
      ExpectCellInView(chart, c.name);
    }
    m_session.reset();
  }
}

// The chart list's "Overview" and "Original Scale" bring a chart back into
// view from wherever the view went: the whole chart, or the chart at its own
// scale about its middle.
TEST_F(WorkbenchWalkthrough, TheChartListShowsAChartFromAnywhere) {
  ASSERT_NO_FATAL_FAILURE(Start(ChartCell()));
  _chart_* chart = ActiveChart();
  ASSERT_NE(chart, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Chart List"));
  const GeodGeoPoint elsewhere{47.6 * M_PI / 180, -122.9 * M_PI / 180};  // 40 km north-west
  ASSERT_TRUE(document().CentreOnGeoPoint(elsewhere));
  document().UpdateViews(0);
  EXPECT_LT(ChartShare(ViewGrab(), ViewGrab().rect()), 0.01) << "the view went off the cell";

  ASSERT_NO_FATAL_FAILURE(ChooseChartListItem(chart, kCmdChartOverview));
  ExpectCellInView(chart, "Overview");
  SaveStepGrab("list-overview");

  ASSERT_TRUE(document().CentreOnGeoPoint(elsewhere));
  ASSERT_NO_FATAL_FAILURE(ChooseChartListItem(chart, kCmdChartOriginalScale));
  EXPECT_DOUBLE_EQ(window().MapScale(), Geod_GetScale(*chart->projection));
  const QImage original = ViewGrab();
  EXPECT_GT(ChartShare(original, original.rect()), 0.9) << "the cell at its own scale fills the view";
  SaveStepGrab("list-original-scale");
  // From a view on the chart the view's middle stays.
  const platform::ui::Rect rect = document().GetViewRect();
  const QPoint middle((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  GeodGeoPoint before;
  ASSERT_TRUE(document().ViewToGeo({middle.x() + 100, middle.y()}, before));
  ASSERT_TRUE(document().CentreOnGeoPoint(before));
  ASSERT_TRUE(document().SetScaleAtCenter(30000));
  ASSERT_NO_FATAL_FAILURE(ChooseChartListItem(chart, kCmdChartOriginalScale));
  GeodGeoPoint after;
  ASSERT_TRUE(document().ViewToGeo({middle.x(), middle.y()}, after));
  EXPECT_NEAR(after.lat, before.lat, 1e-6);
  EXPECT_NEAR(after.lon, before.lon, 1e-6);
}

// Zoomed out far beyond its own scale the cell still shows its areas; a
// chart the view does not draw shows its border, and "Show Chart Border"
// draws the border round a drawn one.
TEST_F(WorkbenchWalkthrough, ZoomedOutACellShowsItsAreasAndAHiddenChartItsBorder) {
  ASSERT_NO_FATAL_FAILURE(Start(ChartCell()));
  _chart_* chart = ActiveChart();
  ASSERT_NE(chart, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kMainToolBar, 1610));  // Zoom Out
  ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kMainToolBar, 1610));
  EXPECT_GT(window().MapScale(), 15000 * 10);
  ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Chart List"));
  const QRect cell = ExtentInView(chart);
  ASSERT_GT(cell.width(), 40);
  const QRect inside = cell.adjusted(3, 3, -3, -3);
  const QImage zoomedOut = ViewGrab();
  SaveStepGrab("zoomed-out");
  EXPECT_GT(ChartShare(zoomedOut, inside), 0.6) << "the cell's areas are drawn at 1:" << window().MapScale();
  // The share of the side from one corner to the next (give or take a
  // pixel) drawn in the border's grey.
  const auto grey = [](const QImage& image, QPoint from, QPoint to) {
    int count = 0;
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    for (int i = 0; i <= steps; ++i) {
      const QPoint at = from + (to - from) * i / std::max(steps, 1);
      bool found = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          found |= image.valid(at + QPoint(dx, dy)) && (image.pixel(at + QPoint(dx, dy)) & 0xFFFFFF) == 0x7F7F7F;
      count += found;
    }
    return double(count) / (steps + 1);
  };
  EXPECT_LT(grey(zoomedOut, cell.topLeft(), cell.topRight()), 0.2) << "no border without the setting";

  // The chart list's "Visibility" hides it: its border shows where it is.
  ASSERT_NO_FATAL_FAILURE(ChooseChartListItem(chart, kCmdChartVisibility));
  const QImage hidden = ViewGrab();
  SaveStepGrab("hidden-chart-border");
  EXPECT_LT(ChartShare(hidden, inside), 0.01) << "nothing of the hidden chart is drawn";
  for (const auto& [from, to] : {std::pair{cell.topLeft(), cell.topRight()}, std::pair{cell.topRight(), cell.bottomRight()},
                                 std::pair{cell.bottomRight(), cell.bottomLeft()}, std::pair{cell.bottomLeft(), cell.topLeft()}})
    EXPECT_GT(grey(hidden, from, to), 0.8) << "a border side from " << from.x() << "," << from.y();
  ASSERT_NO_FATAL_FAILURE(ChooseChartListItem(chart, kCmdChartVisibility));

  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdChartBorder));
  const QImage bordered = ViewGrab();
  SaveStepGrab("chart-border");
  EXPECT_GT(ChartShare(bordered, inside), 0.6);
  EXPECT_GT(grey(bordered, cell.topLeft(), cell.topRight()), 0.5) << "the border over the drawn chart";
}

// A buoy's symbol stands on its position, at every scale, and a click on
// the drawn symbol finds the buoy.
TEST_F(WorkbenchWalkthrough, ABuoyIsDrawnOnItsPositionAndAClickOnItsSymbolFindsIt) {
  ASSERT_NO_FATAL_FAILURE(Start(ChartCell()));
  _chart_* chart = ActiveChart();
  ASSERT_NE(chart, nullptr);
  const std::int32_t buoy = FindBuoy(chart, "Commencement Bay Shoal Lighted Buoy A");
  ASSERT_GE(buoy, 0);
  const ChNodeRecord& node = chart->topology.tables->nodes.records[ch_FeatureAt(chart->featureTable, buoy)->geomRef >> 8];
  // The cell's picture with its buoys or without them.
  const auto drawn = [this, chart](bool buoys) {
    if (!buoys) DisabledAcronyms::add("BOYCAR;BOYINB;BOYISD;BOYLAT;BOYSAW;BOYSPP");
    document().ResetPresentation(chart);
    const QImage image = grabView();
    DisabledAcronyms::clear();
    document().ResetPresentation(chart);
    return image;
  };
  for (const double scale : {15000.0, 5000.0}) {
    SCOPED_TRACE(scale);
    ASSERT_TRUE(document().SetScaleAtCenter(scale));
    ASSERT_TRUE(document().CentreOnChartPoint({node.x, node.y}, chart));
    const QPoint at = InGrab(document().ChartPointToView({node.x, node.y}, chart));
    const double pixel = GrabPixelsPerViewPixel();
    // The buoy's ink: what the buoys add to the picture near the node.
    const QImage without = drawn(false), with = drawn(true);
    QRect ink;
    for (int y = at.y() - 60; y <= at.y() + 60; ++y)
      for (int x = at.x() - 60; x <= at.x() + 60; ++x)
        if (with.pixel(x, y) != without.pixel(x, y)) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty()) << "the buoy is drawn";
    // It stands on the node: its waterline and position circle are centred
    // on it, its body rises above.
    EXPECT_NEAR(ink.left() + (ink.width() - 1) / 2.0, at.x(), pixel) << "ink " << ink.left() << ".." << ink.right();
    EXPECT_GE(ink.bottom(), at.y());
    EXPECT_LE(ink.bottom(), at.y() + 3 * pixel);
    EXPECT_LT(ink.top(), at.y() - 4 * pixel) << "the body stands above the node";
    SaveStepGrab(("buoy-at-" + std::to_string(static_cast<int>(scale))).c_str());

    // A click on the middle of the drawn body finds it.
    const QPoint body(static_cast<int>(at.x() / pixel), static_cast<int>((ink.top() + at.y()) / 2 / pixel));
    ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Found List"));
    QTest::mouseClick(m_session->MapView(), Qt::LeftButton, {}, body);
    QApplication::processEvents();
    CFoundList& found = *m_session->FoundListPane();
    EXPECT_TRUE(FoundItem(found, QString("[%1] Buoy").arg(buoy + 1, 5, 10, QChar('0'))).isValid())
        << "the click at " << body.x() << "," << body.y() << " finds the buoy";
  }
}

// The Edit and Objects toolbars over an editable cell while Create Edge
// runs: every button shows, each with its own picture, the mode and its
// edge input sub-mode checked.
TEST_F(WorkbenchWalkthrough, TheEditAndObjectsToolbarsShowEveryButton) {
  settings().writeInt("Settings", "EditAll", 1);
  ASSERT_NO_FATAL_FAILURE(Start(ChartCell()));
  ASSERT_NE(ActiveChart(), nullptr);
  // A window as wide as a usual screen holds both bars in their row.
  if (window().width() < 1400) {
    window().setWindowState(Qt::WindowNoState);
    window().resize(1400, 900);
  }
  QApplication::processEvents();
  ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kEditToolBar, editor::kModeCreateEdge));
  ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kEditToolBar, editor::kCmdEdgeCircle));
  const struct {
    int bar;
    int buttons;
    const char* grab;
  } bars[] = {{ids::kEditToolBar, 25, "toolbar-edit"}, {ids::kObjectsToolBar, 22, "toolbar-objects"}};
  for (const auto& expected : bars) {
    QToolBar* bar = window().ToolBar(expected.bar);
    ASSERT_NE(bar, nullptr);
    SCOPED_TRACE(bar->windowTitle().toStdString());
    std::set<QByteArray> pictures;
    int buttons = 0;
    for (QAction* action : bar->actions()) {
      if (action->isSeparator()) continue;
      ++buttons;
      const QWidget* button = bar->widgetForAction(action);
      ASSERT_NE(button, nullptr) << action->objectName().toStdString();
      EXPECT_TRUE(button->isVisible()) << action->text().toStdString() << " is hidden past the bar's end";
      const QImage picture = action->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_FALSE(picture.isNull()) << action->text().toStdString();
      pictures.insert(QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()));
    }
    EXPECT_EQ(buttons, expected.buttons);
    EXPECT_EQ(static_cast<int>(pictures.size()), buttons) << "two buttons look alike";
    bar->grab().save(QString::fromStdString((GrabFolder() / (std::string(expected.grab) + ".png")).string()));
  }
  window().UpdateCommandUi();
  EXPECT_TRUE(ToolBarAction(ids::kEditToolBar, editor::kModeCreateEdge)->isChecked());
  EXPECT_TRUE(ToolBarAction(ids::kEditToolBar, editor::kCmdEdgeCircle)->isChecked());
  SaveStepGrab("toolbars-while-drawing");

  // The same sub-mode in the Edit menu's popup, opened with the mouse.
  QMenu* edit = window().TopMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QMenuBar* menuBar = window().menuBar();
  QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(edit->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isVisible(); }, 5000));
  QAction* popup = nullptr;
  for (QAction* item : edit->actions())
    if (item->menu() && item->text() == "Edge Input Mode") popup = item;
  ASSERT_NE(popup, nullptr);
  edit->setActiveAction(popup);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->menu()->isVisible(); }, 5000));
  bool circleChecked = false;
  for (QAction* item : popup->menu()->actions())
    if (item->objectName() == QString::number(editor::kCmdEdgeCircle)) circleChecked = item->isChecked();
  EXPECT_TRUE(circleChecked);
  SaveStepGrab("edit-menu-edge-input");
  popup->menu()->close();
  edit->close();
}

}  // namespace
}  // namespace app
