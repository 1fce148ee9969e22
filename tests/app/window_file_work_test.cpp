// What the window does with files beyond opening them: its caption names the
// active chart, opened and saved charts join the recent-file list at once,
// File > Write S-57 Exchange Set, the shipped main job from the Scripts menu,
// and a missing chart file on the command line.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/console_view.h"
#include "app/frame_ids.h"
#include "appcore/shell/settings_store.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/load_library.h"
#include "formats/s57catalog/s57_catalog.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/program_run.h"
#include "workspace/resource.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

constexpr int kCmdUndo = 723;

fs::path SampleCell() { return kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000"; }

class WindowFileWork : public app_test::WindowSessionTest {
 protected:
  void TearDown() override {
    WindowSessionTest::TearDown();
    if (m_fakeBackends) SetBackends(std::move(*m_fakeBackends));
  }

  // The window as the user gets it; a box nobody expects fails the test.
  void Start() {
    StartSession([](const ui::MessageBoxRequest& request) {
      ADD_FAILURE() << "message box: " << request.text;
      return ui::defaultAnswer(request.style);
    });
    AnswerFileDialogsInOrder();
    window().show();
    QApplication::processEvents();
  }
  // The real readers and writer, for the work on real files.
  void UseRealBackends() { m_fakeBackends = std::make_unique<ConversionBackends>(SetBackends(RealBackends())); }

  bool MenuItemEnabled(int id) {
    window().UpdateCommandUi();
    QAction* item = menuItem(id);
    return item && item->isEnabled();
  }

  // What the test does once the next modal widget of the kind is up, while
  // the modal loop that shows it runs; fails when none comes in 20 seconds.
  template <typename Widget>
  void WhenUp(std::function<void(Widget*)> answer) {
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer = std::move(answer), deadline, poll] {
      auto* up = qobject_cast<Widget*>(QApplication::activeModalWidget());
      if (up && up->isVisible()) {
        answer(up);
        *poll = nullptr;
      } else if (deadline->elapsed() > 20000) {
        ADD_FAILURE() << "no dialog came up";
        *poll = nullptr;
      } else {
        QTimer::singleShot(20, [poll] { if (*poll) (*poll)(); });
      }
    };
    QTimer::singleShot(20, [poll] { if (*poll) (*poll)(); });
  }

  std::string ConsoleText() {
    auto* console = window().Pane(ids::kOutputPane)->findChild<ConsoleView*>("ConsoleView");
    return console ? console->toPlainText().toStdString() : std::string("(no console)");
  }

  // A chart file the window can open.
  std::string WriteChartFile(const std::string& name) {
    const std::string path = m_folder.file(name);
    _chart_* chart = app_test::makeCityPlanChart(path);
    EXPECT_EQ(Load_SaveChartDcf(chart, path.c_str()), 0);
    Load_CloseChart(chart);
    return path;
  }

  std::string Caption() { return window().windowTitle().toStdString(); }

  std::unique_ptr<ConversionBackends> m_fakeBackends;
};

TEST_F(WindowFileWork, TheCaptionNamesTheActiveChartsFileBeforeTheProgram) {
  Start();
  EXPECT_EQ(Caption(), "<no active chart> - Halvern 1.2");
  const std::string first = WriteChartFile("first.dcf");
  const std::string second = WriteChartFile("second.dcf");
  AnswerFileDialog(first);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
  EXPECT_EQ(Caption(), "first.dcf - Halvern 1.2");
  // An opened chart becomes active only when no chart is; the caption
  // follows the chart the user makes active.
  ASSERT_TRUE(m_session->OpenFile(second));
  EXPECT_EQ(Caption(), "first.dcf - Halvern 1.2");
  _chart_* secondChart = nullptr;
  for (_chart_* chart = document().GetNextChart(nullptr); chart; chart = document().GetNextChart(chart))
    if (chart != document().GetActiveChart()) secondChart = chart;
  ASSERT_NE(secondChart, nullptr);
  document().SetActiveChart(secondChart);
  EXPECT_EQ(Caption(), "second.dcf - Halvern 1.2");

  AnswerFileDialog(m_folder.file("renamed.dcf"));
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileSaveAs));
  EXPECT_EQ(Caption(), "renamed.dcf - Halvern 1.2") << "the chart is bound to its new file";

  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileClose));
  ASSERT_EQ(document().GetActiveChart(), nullptr);
  EXPECT_EQ(Caption(), "<no active chart> - Halvern 1.2");
}

// The list is read back from the settings file while the window is still
// open: an end that skips the shut-down keeps it.
TEST_F(WindowFileWork, OpenedAndSavedChartFilesAreListedAndStoredAtOnce) {
  UseRealBackends();
  Start();
  const auto stored = [this](int number) {
    return appcore::SettingsStore::openIniFile(m_folder.file("settings.ini"))
        ->readString("Recent File List", "File" + std::to_string(number), "");
  };
  const std::string cell = SampleCell().string();
  AnswerFileDialog(cell, 4);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
  ASSERT_NE(document().GetActiveChart(), nullptr);
  EXPECT_EQ(stored(1), cell);

  // An edit by a script can be undone until the chart is saved.
  const std::string rename = m_folder.file("move_node.d");
  std::ofstream(rename) << "global main() {\n  chart = NextDataset(0);\n  node = chNextNode(chart, 0);\n"
                           "  chGetNodeXY(chart, node, x, y);\n  chEdiNode(chart, node, x + 100, y + 100);\n"
                           "  return 1;\n}\n";
  AnswerFileDialog(rename);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdRunExternalScript));
  EXPECT_TRUE(MenuItemEnabled(kCmdUndo));

  const std::string saved = m_folder.file("harbour.dcf");
  AnswerFileDialog(saved, 1);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileSaveAs));
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(stored(1), saved);
  EXPECT_EQ(stored(2), cell);
  EXPECT_EQ(menuItem(ids::kCmdFirstRecentFile)->text().toStdString(), "&1 " + saved);
  EXPECT_EQ(menuItem(ids::kCmdFirstRecentFile + 1)->text().toStdString(), "&2 " + cell);
  // Saving empties the undo history: its snapshots hold states the file no longer has.
  EXPECT_FALSE(MenuItemEnabled(kCmdUndo));
}

TEST_F(WindowFileWork, FileMenuWritesTheS57CellsAsAnExchangeSet) {
  UseRealBackends();
  Start();
  EXPECT_FALSE(MenuItemEnabled(kCmdWriteExchangeSet)) << "no chart";
  ASSERT_TRUE(m_session->OpenFile(WriteChartFile("plan.dcf")));
  EXPECT_FALSE(MenuItemEnabled(kCmdWriteExchangeSet)) << "a chart that is no S-57 cell";
  // The cell opened second is made the active chart.
  ASSERT_TRUE(m_session->OpenFile(SampleCell().string()));
  for (_chart_* chart = document().GetNextChart(nullptr); chart; chart = document().GetNextChart(chart))
    if (chart != document().GetActiveChart()) document().SetActiveChart(chart);
  EXPECT_EQ(menuItem(kCmdWriteExchangeSet)->text(), "Write S-57 Exchange Set...");

  const fs::path set = m_folder.path() / "exchange";
  fs::create_directories(set);
  AnswerFileDialog((set / "CATALOG.030").string());
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(kCmdWriteExchangeSet));
  ASSERT_EQ(m_fileRequests.size(), 1u);
  EXPECT_EQ(m_fileRequests[0].fileName, "CATALOG.030");
  EXPECT_FALSE(m_fileRequests[0].open);
  ASSERT_TRUE(fs::exists(set / "US5WA22M.000"));
  EXPECT_EQ(fs::file_size(set / "US5WA22M.000"), fs::file_size(SampleCell()));
  // The catalogue beside the copied cell lists it.
  S57Catalog* catalog = S57Cat_Read((set / "US5WA22M.000").c_str());
  ASSERT_NE(catalog, nullptr);
  std::vector<std::string> listed;
  for (const S57CatalogEntry& entry : catalog->files) listed.push_back(entry.file);
  S57Cat_Free(catalog);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "US5WA22M.000"), listed.end()) << testing::PrintToString(listed);
}

TEST_F(WindowFileWork, TheMainJobRunsFromTheScriptsMenuOnTheExtractTheUserPicks) {
  UseRealBackends();
  Start();
  QAction* loaders = window().findChild<QAction*>(QString::number(ids::kCmdExternalLoaders));
  ASSERT_NE(loaders, nullptr);
  EXPECT_FALSE(loaders->isEnabled()) << "no loader script ships: the sub-menu is greyed";
  QAction* tools = window().findChild<QAction*>(QString::number(ids::kCmdExternalScripts));
  ASSERT_NE(tools, nullptr);
  ASSERT_TRUE(tools->isEnabled());
  Q_EMIT tools->menu()->aboutToShow();
  QAction* mainJob = nullptr;
  for (QAction* item : tools->menu()->actions())
    if (item->text() == "Main job") mainJob = item;
  ASSERT_NE(mainJob, nullptr) << "the shipped main job is listed";
  ASSERT_TRUE(mainJob->isEnabled());

  // Cancelled, the job says what it needs and does nothing.
  WhenUp<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  mainJob->trigger();
  EXPECT_NE(ConsoleText().find("no OpenStreetMap file"), std::string::npos) << ConsoleText();
  EXPECT_EQ(document().GetNextChart(nullptr), nullptr);

  const fs::path extract = m_folder.path() / "liechtenstein.osm";
  ASSERT_TRUE(app_test::UnpackSampleExtract(extract));
  QStringList filters;
  bool waitCursorOverDialog = true;
  WhenUp<QFileDialog>([&](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    // The run shows the wait cursor; the dialog waiting for the user does not.
    const QCursor* cursor = QApplication::overrideCursor();
    waitCursorOverDialog = cursor && cursor->shape() == Qt::WaitCursor;
    // The user types the file's path into the name field.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(extract.string()));
    static_cast<QDialog*>(dialog)->accept();
  });
  mainJob->trigger();
  EXPECT_FALSE(waitCursorOverDialog);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor went with the run";
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_TRUE(filters.front().contains("*.osm")) << filters.front().toStdString();
  const fs::path package = m_folder.path() / "liechtenstein.qnm";
  EXPECT_NE(ConsoleText().find("package " + package.string() + " written"), std::string::npos) << ConsoleText();
  ASSERT_TRUE(fs::exists(package));
  EXPECT_EQ(std::system(("unzip -tq " + kwtest::shellQuote(package.string()) + " > /dev/null").c_str()), 0);
  EXPECT_NE(document().GetNextChart(nullptr), nullptr) << "the loaded map stays in the window";
}

// The command line names a chart file that is not there: the message, then
// the start ends before the window shows, with exit code 0.
TEST_F(WindowFileWork, AMissingFileOnTheCommandLineIsReportedAndEndsTheStart) {
  appcore::CommandLineInfo commandLine;
  commandLine.fileToOpen = m_folder.file("missing.dcf");
  m_session = std::make_unique<WindowedSession>(commandLine);
  std::string shown;
  WhenUp<QMessageBox>([&shown](QMessageBox* box) {
    shown = box->text().toStdString();
    box->accept();
  });
  EXPECT_FALSE(m_session->Start());
  EXPECT_EQ(shown, "Cannot load " + m_folder.file("missing.dcf"));
  EXPECT_FALSE(window().isVisible());
}

}  // namespace
}  // namespace app
