// The file commands driven through the windowed file dialog: File > Open
// with three files chosen in the dialog's list, the save dialog's filter for
// paper and other charts, and Ctrl+S on a chart read from a source file.
// The window is a plain main window holding the document's commands.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QMainWindow>
#include <QPushButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QShortcutEvent>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/work_chart.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/load_library.h"
#include "platform/ui/file_dialog_widget.h"
#include "tests/app/chart_files_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/common/test_paths.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Lets the event loop run for the time given.
void pump(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Pumps events until the condition holds or the time is up; whether it holds.
bool pumpUntil(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    pump(10);
  }
  return true;
}

constexpr int kCmdFileOpen = 57601;
constexpr int kCmdSaveActiveChart = 57603;

class FileCommandsGui : public app_test::ChartFilesTest {
 protected:
  void SetUp() override {
    ChartFilesTest::SetUp();
    platform::ui::installWidgetFileDialogs();
    window = std::make_unique<QMainWindow>();
    window->resize(900, 700);
    addCommand(kCmdFileOpen, QKeySequence::Open, [this] { document->OnFileOpen(); });
    addCommand(kCmdSaveActiveChart, QKeySequence::Save, [this] { document->OnSaveActiveChart(); });
    window->show();
    ASSERT_TRUE(pumpUntil([this] { return window->isVisible(); }, 5000));
  }
  void TearDown() override {
    window.reset();
    ChartFilesTest::TearDown();
  }
  void addCommand(int id, QKeySequence keys, std::function<void()> run) {
    auto* action = new QAction(window.get());
    action->setObjectName(QString::number(id));
    action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, window.get(), [run] { run(); });
    window->addAction(action);
  }
  void trigger(int id) { window->findChild<QAction*>(QString::number(id))->trigger(); }
  // Runs what the test does inside the modal file dialog once it is up.
  static void whenDialogOpens(std::function<void(QFileDialog*)> inside) {
    QTimer::singleShot(0, [inside] {
      QFileDialog* dialog = nullptr;
      pumpUntil([&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; },
                5000);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->objectName(), "FileDialog");
      inside(dialog);
    });
  }
  std::string writeDcf(const std::string& path) {
    _chart_* chart = app_test::makeCityPlanChart(path);
    EXPECT_EQ(Load_SaveChartDcf(chart, path.c_str()), 0);
    Load_CloseChart(chart);
    return path;
  }

  std::unique_ptr<QMainWindow> window;
};

TEST_F(FileCommandsGui, OpenWithThreeFilesChosenOpensThemInOrderAndRemembersTheFolder) {
  const fs::path folder = m_folder.path() / "charts";
  fs::create_directories(folder);
  const std::vector<std::string> names{"first.dcf", "second.dcf", "third.dcf"};
  for (const std::string& name : names) writeDcf((folder / name).string());
  writeDcf((folder / "other.dcf").string());
  document->Settings().recentFileOpenPath = folder.string();
  std::vector<std::string> opened;
  document->SetRecentFileSink([&](const std::string& path) { opened.push_back(path); });

  QImage grabbed;
  std::vector<QRect> selectedRows;
  QColor highlight;
  whenDialogOpens([&](QFileDialog* dialog) {
    auto* model = dialog->findChild<QFileSystemModel*>();
    // The files show in the list or in the detail view, whichever is up.
    QAbstractItemView* list = dialog->findChild<QAbstractItemView*>("treeView");
    if (!list || !list->isVisible()) list = dialog->findChild<QAbstractItemView*>("listView");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil(
        [&] { return model->index(QString::fromStdString((folder / "third.dcf").string())).isValid(); }, 5000));
    pump(50);
    list->setFocus();
    // The view may show the files through a sorting proxy.
    const auto shownIndex = [&](const std::string& name) {
      const QModelIndex source = model->index(QString::fromStdString((folder / name).string()));
      auto* proxy = qobject_cast<QAbstractProxyModel*>(list->model());
      return proxy ? proxy->mapFromSource(source) : source;
    };
    for (const std::string& name : names)
      list->selectionModel()->select(shownIndex(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pump(50);
    // The rows' places are read just before the grab: on a busy machine the
    // folder's model may still sort its rows while the selection is made.
    for (const std::string& name : names)
      selectedRows.push_back(list->visualRect(shownIndex(name)).translated(list->viewport()->mapTo(dialog, QPoint(0, 0))));
    highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    grabbed = dialog->grab().toImage();
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Open)->click();
  });
  trigger(kCmdFileOpen);

  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back((folder / name).string());
  EXPECT_EQ(opened, expected);
  EXPECT_EQ(document->Settings().recentFileOpenPath, folder.string());

  // Each chosen row shows the selection colour; the screenshot is kept to look at.
  ASSERT_FALSE(grabbed.isNull());
  grabbed.save(QString::fromStdString((kwtest::grabFolder("app") / "file_open_three_selected.png").string()));
  ASSERT_EQ(selectedRows.size(), 3u);
  const qreal scale = grabbed.devicePixelRatio();
  for (const QRect& row : selectedRows) {
    int matching = 0;
    for (int x = row.left(); x <= row.right(); ++x)
      for (int y = row.top(); y <= row.bottom(); ++y) {
        const QColor pixel = grabbed.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
        if (std::abs(pixel.red() - highlight.red()) + std::abs(pixel.green() - highlight.green()) +
                std::abs(pixel.blue() - highlight.blue()) < 24)
          ++matching;
      }
    EXPECT_GT(matching, row.width() * row.height() / 4) << "row at " << row.y();
  }
}

TEST_F(FileCommandsGui, SaveAsFiltersAndCtrlSOnAPolishChartAskForAName) {
  // A chart read from a source file is not bound to a chart file: Ctrl+S asks.
  _chart_* chart = addChart("roads.mp");
  document->SetActiveChart(chart);
  std::vector<QStringList> filters;
  std::string suggested;
  whenDialogOpens([&](QFileDialog* dialog) {
    filters.push_back(dialog->nameFilters());
    suggested = dialog->selectedFiles().value(0).toStdString();
    dialog->reject();
  });
  // The shortcut reaches the command as the shortcut map delivers it.
  QAction* save = window->findChild<QAction*>(QString::number(kCmdSaveActiveChart));
  ASSERT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
  QShortcutEvent shortcut(save->shortcut(), false);
  QApplication::sendEvent(save, &shortcut);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].join(";;").toStdString(),
            "Digital Chart Format (*.dcf);;Pellmark Map (*.qnm);;Polish Format (*.mp)")
      << "no raster entries for a chart that is not a paper chart";
  EXPECT_EQ(suggested, m_folder.file("roads.mp.dcf"));
  EXPECT_FALSE(fs::exists(m_folder.file("roads.mp.dcf")));

  _chart_* paper = app_test::makeWorkChart(m_folder.file("sheet.pc"));
  ASSERT_NE(paper, nullptr);
  ASSERT_EQ(document->AddChart(paper, nullptr), 1);
  whenDialogOpens([&](QFileDialog* dialog) {
    filters.push_back(dialog->nameFilters());
    dialog->reject();
  });
  EXPECT_EQ(document->SaveChartAs(paper, nullptr), 0);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[1].size(), 5);
  EXPECT_EQ(filters[1].value(4).toStdString(), "GeoTIFF files (*.tif *.tiff)");
}

}  // namespace
}  // namespace app
