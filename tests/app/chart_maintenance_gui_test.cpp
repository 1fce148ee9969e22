// The chart maintenance commands in the real main window: greyed by their
// rules, run from the menus with the questions answered by a presenter, and
// what the map view shows after a repair.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <deque>
#include <filesystem>
#include <string>

#include "app/frame_ids.h"
#include "app/torvane_view.h"
#include "app/windowed_session.h"
#include "chart/model/chart_dictionaries.h"
#include "convert/work_chart.h"
#include "platform/ui/message_box.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"
#include "presentation/draw/draw_codes.h"
#include "tests/export/kit/export_kit.h"
#include "workspace/resource.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Drives the chart maintenance commands as a user would: a chart is put into a live window
// session, a menu action or key is triggered, and the grabbed map view is compared by pixel colour
// along with the questions asked and the undo and modified state. Questions draw their replies
// from a queue that a test fills before it triggers a command, so a question nobody planned for
// fails the test. Menu states are refreshed by hand before they are read, because the tests do not
// wait for the window to do it.
constexpr QRgb kAreaColour = 0x4080C0;

class MaintenanceWindowTest : public app_test::WindowSessionTest {
 protected:
  // The setting is written before the session starts, so the session begins with EditAll off, and
  // the paper chart built below is still writable in that state.
  void SetUp() override {
    WindowSessionTest::SetUp();
    settings().writeInt("Settings", "EditAll", 0);
    StartSession([this](const ui::MessageBoxRequest& request) {
      // An empty queue records a failure but still returns the default answer, so the command
      // under test can finish instead of hanging or reading from an empty deque.
      if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << request.text;
        return ui::defaultAnswer(request.style);
      }
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
    // A fixed window size keeps the pixel counts of one test comparable, and pending events are
    // handled before the first picture is taken.
    window().resize(900, 700);
    QApplication::processEvents();
  }
  // Refreshes the command states first, since an action otherwise keeps the state of the last
  // update. An id without a menu item records a failure and returns false, so an expectation of
  // "greyed" cannot pass unnoticed on a wrong id.
  bool enabled(int id) {
    window().UpdateCommandUi();
    QAction* item = menuItem(id);
    EXPECT_NE(item, nullptr) << id;
    return item && item->isEnabled();
  }

  // A paper chart 20 × 20 mm with one area over its middle whose ring lists
  // its edges out of order: the ring does not close and nothing is filled.
  _chart_* paperChartWithBrokenArea(bool broken = true) {
    _chart_* chart = newPaperChart("broken.pc.dcf");
    if (!chart) return nullptr;
    export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
    // The two corner nodes stretch the chart to 20000 units a side, 1000 units to the millimetre.
    // The square from 5000 to 15000 thus covers the middle 10 mm.
    build.node(0, 0);
    build.node(20000, 20000);
    const std::int32_t a = build.node(5000, 5000), b = build.node(15000, 5000);
    const std::int32_t c = build.node(15000, 15000), d = build.node(5000, 15000);
    const std::int32_t ab = build.edge(a, b), bc = build.edge(b, c), cd = build.edge(c, d), da = build.edge(d, a);
    // In the broken order ab ends at (15000, 5000) while the next edge, cd, starts at (15000,
    // 15000), so the chain has a gap although all four edges are present.
    const std::int32_t ring = broken ? build.line({ab, cd, bc, da}) : build.line({ab, bc, cd, da});
    // The text is kAreaColour written out, which ties the area on the chart to the pixels the
    // tests look for. Change both together.
    build.setText(build.areaFeature(1653, build.area({ring})), 1656, "#4080C0");
    ch_FitBorder(&chart->topology);
    EXPECT_EQ(document().AddChart(chart, nullptr), 1);
    // The counters and flags are reset after building and adding, so that what a test later reads
    // as modified comes from the command it ran.
    chart->featureTable->changeCounter = 0;
    document().SetActiveChart(chart);
    document().NoteChartSaved();
    document().SetModifiedFlag(false);
    return chart;
  }

  // The mask drops the alpha byte that QImage::pixel returns: an opaque 0xFF4080C0 becomes
  // 0x4080C0 and matches.
  static int pixelsOf(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == colour) ++count;
    return count;
  }

  // Replies in the order the questions come. Each question removes one from the front.
  std::deque<int> answers;
};

// These five share one rule. Close All and Clear All are checked apart, as a read-only chart does
// not grey Close All.
constexpr int kRepairCommands[] = {ids::kCmdTestTopology, editor::kCmdReassembleAll, ids::kCmdFindCrossedEdges,
                                   ids::kCmdCompactChart, ids::kCmdMakePlanarGraph};

// Walks one document through four states: no chart, a writable chart, a read-only one and an edit
// mode. Each block is undone before the next, so a greyed command can be put down to one cause.
TEST_F(MaintenanceWindowTest, TheCommandsAreGreyedByTheirRules) {
  for (const int id : kRepairCommands) EXPECT_FALSE(enabled(id)) << id << " without a chart";
  EXPECT_FALSE(enabled(ids::kCmdCloseAll));
  EXPECT_FALSE(enabled(ids::kCmdClearAll));

  paperChartWithBrokenArea();
  for (const int id : kRepairCommands) EXPECT_TRUE(enabled(id)) << id;
  EXPECT_TRUE(enabled(ids::kCmdCloseAll));
  EXPECT_TRUE(enabled(ids::kCmdClearAll));

  document().SetActiveChartReadOnly(true);
  for (const int id : kRepairCommands) EXPECT_FALSE(enabled(id)) << id << " on a read-only chart";
  EXPECT_TRUE(enabled(ids::kCmdCloseAll)) << "closing is no change of the chart";
  document().SetActiveChartReadOnly(false);

  // Any mode other than 0 would do for the rule as tested here in spirit; 588 also greys Close All
  // and Clear All, which the read-only state did not show.
  document().SetEditMode(588);
  for (const int id : kRepairCommands) EXPECT_FALSE(enabled(id)) << id << " in an edit mode";
  EXPECT_FALSE(enabled(ids::kCmdCloseAll));
  EXPECT_FALSE(enabled(ids::kCmdClearAll));
  document().SetEditMode(0);
  EXPECT_TRUE(enabled(editor::kCmdReassembleAll));
}

TEST_F(MaintenanceWindowTest, ReassembleFromTheMenuFillsTheBrokenArea) {
  _chart_* chart = paperChartWithBrokenArea();
  // Shown at its own scale, the square fills much of the view.
  ASSERT_TRUE(document().ZoomToChart(nullptr));
  ASSERT_EQ(document().DoViewCommand(kCmdOriginalScale, nullptr), 1);
  // The middles of the square's left and right sides, a little inside: the
  // ring drawn in the order its edges are listed leaves them out.
  std::vector<_xy_> sides;
  // Each point goes from chart units to geographic coordinates and on to a view pixel. Note the
  // two conventions: ChartToGeo reports success as 0, GeoToView as 1. The points lie 2000 units
  // inside the sides at x = 5000 and x = 15000, clear of any outline.
  for (const _xy_ at : {_xy_{7000, 10000}, _xy_{13000, 10000}}) {
    GeodGeoPoint geo{};
    _xy_ pixel{};
    ASSERT_EQ(document().ChartToGeo(at, geo, chart), 0);
    ASSERT_EQ(document().GeoToView(geo, pixel), 1);
    sides.push_back(pixel);
  }
  const QImage before = grabView();
  // The pictures are kept for a person to look at after a failure; no check reads them.
  before.save(QString::fromStdString((kwtest::binaryDir() / "reassemble_before.png").string()));
  for (const _xy_& side : sides)
    EXPECT_NE(before.pixel(side.x, side.y) & 0xFFFFFF, kAreaColour) << side.x << "," << side.y;

  ASSERT_TRUE(enabled(editor::kCmdReassembleAll));
  answers = {ui::kIdYes};
  menuItem(editor::kCmdReassembleAll)->trigger();
  EXPECT_EQ(asked, std::vector<std::string>{"This process may take a lot of time. Continue?"});
  const QImage after = grabView();
  after.save(QString::fromStdString((kwtest::binaryDir() / "reassemble_after.png").string()));
  for (const _xy_& side : sides)
    EXPECT_EQ(after.pixel(side.x, side.y) & 0xFFFFFF, kAreaColour) << side.x << "," << side.y;
  // With the triangles at both sides left out, about half of the square is filled, so the repair
  // should nearly double the count. Asking for more than one and a half times leaves room for
  // outlines.
  EXPECT_GT(pixelsOf(after, kAreaColour), pixelsOf(before, kAreaColour) * 3 / 2) << "the whole square is filled";
  // A pixel in the corner of the view must stay clear, or a fill that floods the whole view would
  // pass the checks above.
  EXPECT_NE(after.pixel(2, 2) & 0xFFFFFF, kAreaColour);
  EXPECT_TRUE(document().IsModified());
}

// A repair is one undo step: Undo in the Edit menu (or Ctrl+Z in the map
// view) brings the broken area back, Redo (Ctrl+Y) the filled one.
TEST_F(MaintenanceWindowTest, UndoAndRedoFromTheMenuAndTheKeysTakeTheRepairBackAndAgain) {
  paperChartWithBrokenArea();
  ASSERT_TRUE(document().ZoomToChart(nullptr));
  ASSERT_EQ(document().DoViewCommand(kCmdOriginalScale, nullptr), 1);
  // Taken before the repair, because undo is later held to exactly this count, not to a rough
  // threshold.
  const int brokenFill = pixelsOf(grabView(), kAreaColour);
  EXPECT_FALSE(enabled(723)) << "nothing to undo yet";
  EXPECT_FALSE(enabled(724));

  answers = {ui::kIdYes};
  menuItem(editor::kCmdReassembleAll)->trigger();
  const int repairedFill = pixelsOf(grabView(), kAreaColour);
  ASSERT_GT(repairedFill, brokenFill * 3 / 2);
  ASSERT_EQ(document().UndoCount(), 1u);

  ASSERT_TRUE(enabled(723));
  EXPECT_TRUE(menuItem(723)->text().startsWith("&Undo"));
  EXPECT_EQ(menuItem(723)->shortcut(), QKeySequence("Ctrl+Z"));
  menuItem(723)->trigger();
  EXPECT_EQ(pixelsOf(grabView(), kAreaColour), brokenFill);
  EXPECT_EQ(document().UndoCount(), 0u);
  ASSERT_TRUE(enabled(724));
  menuItem(724)->trigger();
  EXPECT_EQ(pixelsOf(grabView(), kAreaColour), repairedFill);

  // Key presses need an exposed window and a focused view. The menu round has ended on the
  // repaired chart with one step to undo, so the keys start from the same state as the menu did.
  window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  QWidget* view = m_session->MapView();
  view->setFocus();
  QApplication::processEvents();
  window().UpdateCommandUi();
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(pixelsOf(grabView(), kAreaColour), brokenFill) << "Ctrl+Z";
  // Qt ignores the shortcut of a disabled action, and Redo becomes available only after the undo,
  // so the states must be refreshed between the two keys.
  window().UpdateCommandUi();
  QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(pixelsOf(grabView(), kAreaColour), repairedFill) << "Ctrl+Y";
}

TEST_F(MaintenanceWindowTest, ClearAllAndFindCrossedEdgesFromTheMenus) {
  paperChartWithBrokenArea();
  window().UpdateCommandUi();
  // The total is itself a message box and uses up one answer. The area's edges meet at shared
  // nodes, which does not count as crossing.
  answers = {ui::kIdOk};
  menuItem(ids::kCmdFindCrossedEdges)->trigger();
  EXPECT_EQ(asked, std::vector<std::string>{"Total crosses: 0"});

  // The answer queue is empty by now, so a question from Clear All would fail in the presenter as
  // well as in the check below.
  asked.clear();
  window().UpdateCommandUi();
  menuItem(ids::kCmdClearAll)->trigger();
  EXPECT_TRUE(asked.empty()) << "nothing changed, nothing asked";
  EXPECT_EQ(document().GetActiveChart(), nullptr);
  EXPECT_FALSE(enabled(ids::kCmdClearAll));
}

TEST_F(MaintenanceWindowTest, AnS57CellStaysDrawnAfterTheTopologyTest) {
  const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  // Set on the running document because the fixture started the session with EditAll off;
  // otherwise the command would be greyed.
  document().Settings().editAll = true;  // a cell is writable only then
  ASSERT_TRUE(m_session->OpenFile(cell.string()));  // the whole cell in view
  ASSERT_EQ(document().DoViewCommand(kCmdOriginalScale, nullptr), 1);
  const QImage before = grabView();
  ASSERT_TRUE(enabled(ids::kCmdTestTopology));
  menuItem(ids::kCmdTestTopology)->trigger();
  const QImage after = grabView();
  after.save(QString::fromStdString((kwtest::binaryDir() / "topology_after.png").string()));
  // The checks leave the cell's findings as its loading left them, or
  // its drawing is rebuilt: the picture stays.
  EXPECT_EQ(after, before);
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace app
