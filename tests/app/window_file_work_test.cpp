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
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/console_view.h"
#include "app/frame_ids.h"
#include "app/torvane_tree.h"
#include "appcore/shell/settings_store.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57catalog/s57_catalog.h"
#include "support/tool/path_utils.h"
#include "tests/app/walkthrough_support.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/program_run.h"
#include "workspace/resource.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

constexpr int kCmdUndo = 723;

fs::path SampleCell() { return kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000"; }

std::string readTextFile(const fs::path& path) { return app_test::readText(path.string()); }

class WindowFileWork : public app_test::WindowSessionTest {
 protected:
  void TearDown() override {
    WindowSessionTest::TearDown();
    if (m_fakeBackends) SetBackends(std::move(*m_fakeBackends));
  }

  // The window as the user gets it; a box nobody expects fails the test,
  // the boxes a test expects are answered with their default and kept in
  // asked.
  void Start(bool boxesExpected = false) {
    StartSession([boxesExpected](const ui::MessageBoxRequest& request) {
      if (!boxesExpected) ADD_FAILURE() << "message box: " << request.text;
      return ui::defaultAnswer(request.style);
    });
    AnswerFileDialogsInOrder();
    window().show();
    QApplication::processEvents();
  }

  // Opens the sample cell through File > Open and renames its buoy
  // (classes 14 to 19; its light bears the same name) as the object
  // dialog does: the chart now differs from its file.
  void OpenAndEditTheCell() {
    AnswerFileDialog(SampleCell().string(), 4);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
    _chart_* chart = document().GetActiveChart();
    ASSERT_NE(chart, nullptr);
    const std::int32_t row = app_test::FindBuoy(chart, kBuoy);
    ASSERT_GE(row, 0);
    ChFeature* buoy = ch_FeatureAt(chart->featureTable, row);
    DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(buoy));
    const std::string name = kRenamedBuoy;
    std::vector<std::uint8_t> value(name.begin(), name.end());
    value.push_back(0);
    ASSERT_EQ(ch_EditSetAttr(buoy, 116, value.data(), dictionary, chart->featureTable, kChSetReplace), 0);
    document().SetModifiedFlag(true);
    ASSERT_GE(app_test::FindBuoy(chart, kRenamedBuoy), 0);
  }

  // The named buoy's place in degrees (latitude, longitude), NaN without it.
  static std::pair<double, double> BuoyPlace(_chart_* chart, const std::string& name) {
    const std::int32_t row = app_test::FindBuoy(chart, name);
    const double none = std::nan("");
    if (row < 0) return {none, none};
    const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(chart->featureTable, row));
    if (!ref) return {none, none};
    const ChNodeRecord& node = chart->topology.tables->nodes.records[chRefIndex(*ref)];
    double lat = 0, lon = 0;
    if (S57_ChartToGeo(chart, {node.x, node.y}, &lat, &lon) != 0) return {none, none};
    return {lat * 180 / M_PI, lon * 180 / M_PI};
  }

  // The exchange-set catalogue found from a cell of the set lists the file.
  static void ExpectTheCatalogueBesideToList(const fs::path& cell, const std::string& file) {
    S57Catalog* catalog = S57Cat_Read(cell.c_str());
    ASSERT_NE(catalog, nullptr);
    std::vector<std::string> listed;
    for (const S57CatalogEntry& entry : catalog->files) listed.push_back(entry.file);
    S57Cat_Free(catalog);
    EXPECT_NE(std::find(listed.begin(), listed.end(), file), listed.end()) << testing::PrintToString(listed);
  }

  // The cell file read back by the project's S-57 reader holds the renamed
  // buoy where the document's chart has it.
  void ExpectTheEditIn(const fs::path& cell) {
    const std::pair<double, double> moved = BuoyPlace(document().GetActiveChart(), kRenamedBuoy);
    _chart_* written = Load_OpenChartFile(cell.string().c_str());
    ASSERT_NE(written, nullptr) << cell;
    const std::pair<double, double> read = BuoyPlace(written, kRenamedBuoy);
    Load_CloseChart(written);
    // The cell's coordinate factor keeps seven decimals of a degree.
    EXPECT_NEAR(read.first, moved.first, 2e-7) << cell;
    EXPECT_NEAR(read.second, moved.second, 2e-7) << cell;
  }

  static constexpr const char* kBuoy = "Commencement Bay Shoal Lighted Buoy A";
  static constexpr const char* kRenamedBuoy = "Shoal Buoy Alpha";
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

  // The middle of the chart's extent lies in the map view.
  bool InView(_chart_* chart) {
    const ChTopology& extent = chart->topology;
    const _xy_ middle{static_cast<std::int32_t>((std::int64_t{extent.xmin} + extent.xmax) / 2),
                      static_cast<std::int32_t>((std::int64_t{extent.ymin} + extent.ymax) / 2)};
    const _xy_ pixel = document().ChartPointToView(middle, chart);
    return m_session->MapView()->rect().contains(pixel.x, pixel.y);
  }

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

  // Closed, the active chart hands over to the one that remains; with the
  // last one closed no chart is active.
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileClose));
  ASSERT_NE(document().GetActiveChart(), nullptr);
  EXPECT_EQ(Caption(), "first.dcf - Halvern 1.2");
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
  Start(true);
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
  ExpectTheCatalogueBesideToList(set / "US5WA22M.000", "US5WA22M.000");
  // The command ends saying what it wrote: the unchanged cell is its file's copy.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Exchange set written: " + (set / "CATALOG.030").string()), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find("US5WA22M.000: copied from " + SampleCell().string()), std::string::npos) << asked[0];
  EXPECT_NE(readTextFile(set / "README.TXT").find("US5WA22M.000"), std::string::npos) << "the README lists the set";
}

// A buoy moved and renamed, then the exchange set written: the cell in the
// set is written from the chart, so it holds the edit, and the command says so.
TEST_F(WindowFileWork, AnEditedCellReachesTheExchangeSetWithItsEdits) {
  UseRealBackends();
  Start(true);
  ASSERT_NO_FATAL_FAILURE(OpenAndEditTheCell());
  const fs::path set = m_folder.path() / "edited-set";
  fs::create_directories(set);
  AnswerFileDialog((set / "CATALOG.030").string());
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(kCmdWriteExchangeSet));
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked.back().find("US5WA22M.000: written from the chart with its changes"), std::string::npos)
      << asked.back();
  EXPECT_NE(fs::file_size(set / "US5WA22M.000"), fs::file_size(SampleCell())) << "not the original's copy";
  EXPECT_FALSE(fs::exists(set / "US5WA22M.001")) << "the chart's updates are in the written cell";
  ExpectTheEditIn(set / "US5WA22M.000");
  ExpectTheCatalogueBesideToList(set / "US5WA22M.000", "US5WA22M.000");
  EXPECT_TRUE(document().IsModified()) << "the chart's own file still lacks the edit";
}

// Save As with a name typed with ".000" writes the edited chart as an S-57
// cell; the chart stays an S-57 chart, bound to its new file.
TEST_F(WindowFileWork, SaveAsWithTheCellEndingWritesAnS57Cell) {
  UseRealBackends();
  Start(true);
  ASSERT_NO_FATAL_FAILURE(OpenAndEditTheCell());
  const fs::path cell = m_folder.path() / "US5WA22N.000";
  AnswerFileDialog(cell.string(), 1);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileSaveAs));
  EXPECT_EQ(asked, std::vector<std::string>{}) << "written and read back without a word";
  ASSERT_TRUE(fs::exists(cell));
  EXPECT_FALSE(fs::exists(cell.string() + ".dcf"));
  ExpectTheEditIn(cell);
  _chart_* chart = document().GetActiveChart();
  EXPECT_EQ(chart->featureTable->flags & kChFormatTypeMask, 3u) << "still an S-57 chart";
  EXPECT_EQ(Caption(), "US5WA22N.000 - Halvern 1.2");
  EXPECT_FALSE(document().IsModified());
  EXPECT_TRUE(MenuItemEnabled(kCmdWriteExchangeSet)) << "the S-57 commands go on working on it";
}

// A cell carries no cartographic objects while option 12 is off. Saved
// under a new name, the cell says in the output how many it left out; saved
// over an existing cell, the user is asked first: No keeps the file, Yes
// replaces it.
TEST_F(WindowFileWork, ACellLeavingOutCartographicObjectsSaysSoAndAsksBeforeReplacing) {
  UseRealBackends();
  std::deque<int> answers;
  StartSession([&answers](const ui::MessageBoxRequest& request) {
    if (answers.empty()) return ui::defaultAnswer(request.style);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  });
  AnswerFileDialogsInOrder();
  window().show();
  QApplication::processEvents();
  ASSERT_NO_FATAL_FAILURE(OpenAndEditTheCell());
  // A cartographic symbol ($CSYMB) on the renamed buoy's node.
  const std::string symbol = m_folder.file("add_symbol.d");
  std::ofstream(symbol) << "global main() {\n  for (chart = NextDataset(0); chart != 0; chart = NextDataset(chart))\n"
                           "  for (f = chNextFeature(chart, 0); f != 0; f = chNextFeature(chart, f)) {\n"
                           "    if (!chGetAttrText(chart, f, 116, name) || name != \"" << kRenamedBuoy << "\") continue;\n"
                           "    chGetFeatureNode(chart, f, n);\n    s = chCrtFeature(chart, 502);\n"
                           "    return chSetFeatureNode(chart, s, n);\n  }\n  return 0;\n}\n";
  AnswerFileDialog(symbol);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdRunExternalScript));

  const fs::path cell = m_folder.path() / "US5WA22N.000";
  AnswerFileDialog(cell.string(), 1);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileSaveAs));
  ASSERT_TRUE(fs::exists(cell));
  EXPECT_NE(ConsoleText().find("1 cartographic object not written: option 12"), std::string::npos) << ConsoleText();
  const std::string written = readTextFile(cell);

  struct Case {
    int answer;
    bool replaced;
  };
  for (const Case& c : {Case{ui::kIdNo, false}, Case{ui::kIdYes, true}}) {
    SCOPED_TRACE(c.answer);
    // A change, so that a written cell differs from the one on disk.
    const std::string rename = m_folder.file("rename_again.d");
    std::ofstream(rename) << "global main() {\n  for (chart = NextDataset(0); chart != 0; chart = NextDataset(chart))\n"
                             "  for (f = chNextFeature(chart, 0); f != 0; f = chNextFeature(chart, f))\n"
                             "    if (chGetAttrText(chart, f, 116, name) && name == \"" << kRenamedBuoy << "\")\n"
                             "      return chSetAttrText(chart, f, 116, \"" << kRenamedBuoy << "\" + \" \");\n  return 0;\n}\n";
    AnswerFileDialog(rename);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdRunExternalScript));
    asked.clear();
    answers = {ui::kIdYes, c.answer};  // the overwrite question, then the one about the objects
    AnswerFileDialog(cell.string(), 1);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileSaveAs));
    ASSERT_EQ(asked.size(), 2u) << testing::PrintToString(asked);
    EXPECT_NE(asked[1].find("the chart's 1 cartographic object would not be written"), std::string::npos) << asked[1];
    EXPECT_EQ(readTextFile(cell) != written, c.replaced);
    EXPECT_EQ(document().IsModified(), !c.replaced);
    EXPECT_FALSE(fs::exists(m_folder.path() / ".~new~US5WA22N.000")) << "nothing left beside the cell";
  }
}

// A second chart, far from the first, opened beside it: the first stays
// active and in view, and the title, the tree and Save name it; closed, it
// hands over to the second, which the view then shows.
TEST_F(WindowFileWork, TheViewTheTitleAndTheCommandsNameTheSameChart) {
  UseRealBackends();
  Start(true);
  // The texts of the Active Chart Tree's description of its chart.
  const auto treeDescription = [this] {
    TorvaneTree* tree = m_session->ActiveChartTree();
    const QModelIndex description =
        tree ? tree->FindItemByData(ctx_tree::Data(ctx_tree::kDescription, 0), {}) : QModelIndex();
    if (!description.isValid() || tree->ExpandItem(description) != 1) return std::string("(no description)");
    std::string text;
    for (int row = 0; row < tree->Model().rowCount(description); ++row)
      text += QString::fromStdU16String(tree->ItemText(tree->Model().index(row, 0, description))).toStdString() + "\n";
    return text;
  };
  AnswerFileDialog(SampleCell().string(), 4);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
  _chart_* cell = document().GetActiveChart();
  ASSERT_NE(cell, nullptr);
  const std::string plan = WriteChartFile("plan.dcf");
  AnswerFileDialog(plan);
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
  _chart_* planChart = document().GetNextChart(cell) ? document().GetNextChart(cell) : document().GetNextChart(nullptr);
  ASSERT_NE(planChart, cell);

  EXPECT_EQ(document().GetActiveChart(), cell) << "the chart opened first stays active";
  EXPECT_EQ(Caption(), "US5WA22M.000 - Halvern 1.2");
  EXPECT_TRUE(InView(cell)) << "the view stays on the active chart";
  EXPECT_FALSE(InView(planChart));
  EXPECT_NE(ConsoleText().find("plan.dcf is open beside the active chart US5WA22M.000"), std::string::npos)
      << ConsoleText();
  // The tree describes the cell (its scale and datum), not the plan.
  const std::string described = treeDescription();
  EXPECT_NE(described.find("Scale: 1 : 15000"), std::string::npos) << described;
  // Save As offers the chart in view (an S-57 chart is saved under a name the user gives).
  m_fileAnswers.push_back({});
  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileSaveAs));
  ASSERT_FALSE(m_fileRequests.empty());
  EXPECT_EQ(m_fileRequests.back().fileName, SampleCell().string() + ".dcf");

  ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileClose));
  EXPECT_EQ(document().GetActiveChart(), planChart) << "the chart that remains is active";
  EXPECT_EQ(Caption(), "plan.dcf - Halvern 1.2");
  EXPECT_TRUE(InView(planChart)) << "and in view";
  EXPECT_NE(treeDescription(), described) << "the tree describes the chart that remains";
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
  // A chart of the user's is open while the job runs.
  ASSERT_TRUE(m_session->OpenFile(WriteChartFile("plan.dcf")));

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
  // Whichever chart is active now, the title names it and the view shows it.
  _chart_* active = document().GetActiveChart();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(Caption(), std::string(Tool_FileNamePart(active->name)) + " - Halvern 1.2");
  EXPECT_TRUE(InView(active)) << Caption();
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
