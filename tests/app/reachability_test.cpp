// Every command and edit mode of tests/data/reachability/commands.tsv is
// reached where the table puts it, in the real main window: its menus, its
// toolbars and their context menu, its keys and its panes' keys, the panes'
// context menus for every kind of item they list, and the commands offered
// for user toolbars.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolBar>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/found_list_pane.h"
#include "app/frame_ids.h"
#include "app/main_commands.h"
#include "app/torvane_tree.h"
#include "app/visual_tables.h"
#include "chart/model/detail/element_rows.h"
#include "editor/editor_tree.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/ctx_tree_pane.h"
#include "workspace/widgets/geometry_sheet_view.h"
#include "workspace/widgets/view_docking_bar.h"

namespace app {
namespace {

namespace ui = platform::ui;

struct Row {
  int first = 0;
  int last = 0;
  std::string carrier;
  std::string text;
  int line = 0;
};

// The table's rows, comments and blank lines left out.
std::vector<Row> ReadTable() {
  const std::filesystem::path path = kwtest::testDataDir() / "reachability" / "commands.tsv";
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<Row> rows;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    EXPECT_EQ(fields.size(), 4u) << "line " << number << ": " << line;
    if (fields.size() != 4) continue;
    Row row;
    row.line = number;
    const std::size_t dash = fields[0].find('-');
    row.first = std::stoi(fields[0].substr(0, dash));
    row.last = dash == std::string::npos ? row.first : std::stoi(fields[0].substr(dash + 1));
    EXPECT_LE(row.first, row.last) << "line " << number;
    row.carrier = fields[1];
    row.text = fields[3];
    rows.push_back(row);
  }
  return rows;
}

// The command number an item stands for: its objectName, or the command of
// an accelerator of a pane ("accel157_32866"); 0 for none.
int CommandOf(const QAction* action) {
  bool numbered = false;
  const int id = action->objectName().toInt(&numbered);
  if (numbered) return id;
  static const QRegularExpression accelerator("^accel\\d+_(\\d+)$");
  const QRegularExpressionMatch match = accelerator.match(action->objectName());
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString Title(const QString& text) { return QString(text).remove('&'); }

class WindowReachability : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    StartSession([](const ui::MessageBoxRequest& request) { return ui::defaultAnswer(request.style); });
  }

  // What the window offers, by carrier as the table writes it.
  std::map<std::string, std::set<int>> reached;

  void Reach(const std::string& carrier, const QAction* action) {
    if (const int id = CommandOf(action)) reached[carrier].insert(id);
  }
  void Reach(const std::string& carrier, const QMenu* menu) {
    if (!menu) return;
    for (const QAction* action : menu->actions()) Reach(carrier, action);
  }

  // The menu bar: each item under "menu", its top menu and each sub-menu on
  // its way.
  void WalkMenus(QMenu* menu, const std::vector<std::string>& carriers) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      for (const std::string& carrier : carriers) Reach(carrier, action);
      if (QMenu* sub = action->menu()) {
        std::vector<std::string> inner = carriers;
        inner.push_back(carriers.back() + ">" + Title(sub->title()).toStdString());
        WalkMenus(sub, inner);
      }
    }
  }
  void WalkMenuBar() {
    for (QAction* top : window().menuBar()->actions())
      if (top->menu()) WalkMenus(top->menu(), {"menu", "menu:" + Title(top->text()).toStdString()});
  }

  void WalkToolBars() {
    for (const QToolBar* bar : window().findChildren<QToolBar*>()) {
      const std::string carrier = "toolbar:" + bar->windowTitle().toStdString();
      for (const QAction* button : bar->actions()) {
        Reach(carrier, button);
        if (button->objectName() == "ScaleBoxItem") reached[carrier].insert(ids::kCmdCustomScale);
      }
    }
  }

  // Every action of the window and its panes that a key runs.
  void WalkKeys() {
    for (const QAction* action : window().findChildren<QAction*>())
      for (const QKeySequence& keys : action->shortcuts())
        Reach("key:" + keys.toString(QKeySequence::PortableText).toStdString(), action);
  }

  void WalkUserToolBarChoices() {
    for (const int id : CustomizableCommands()) reached["user toolbar"].insert(id);
  }

  // The floating bar exists in full-screen mode only.
  void WalkFullScreenBar() {
    ASSERT_TRUE(window().ExecuteCommand(ids::kCmdToggleFullScreen));
    WalkToolBars();
    ASSERT_TRUE(window().ExecuteCommand(ids::kCmdToggleFullScreen));
  }

  void WalkToolBarMenu() {
    std::unique_ptr<QMenu> menu(window().createPopupMenu());
    Reach("popup:toolbars", menu.get());
  }

  // --- The panes' menus over charts that hold every kind of item -----------------------

  // A paper chart: a square area and its ring, a node feature, a source-chart
  // zone; a city plan with a stop and a visual table for its dictionary.
  struct World {
    _chart_* paper = nullptr;
    _chart_* plan = nullptr;
    std::int32_t area = -1;
    std::int32_t zone = -1;
    std::int32_t stop = -1;
  };
  World MakeWorld() {
    World world;
    world.plan = app_test::makeBuildableChart(m_folder.file("plan.dcf"), app_test::kCityPlan);
    export_kit::ChartBuilder plan(world.plan, ch_ChartDictionary(world.plan->featureTable, 0));
    plan.node(0, 0);
    plan.node(20000, 20000);
    world.stop = plan.pointFeature(502, plan.node(10000, 10000));
    ch_FitBorder(&world.plan->topology);
    EXPECT_EQ(document().AddChart(world.plan, nullptr), 1);
    document().SetActiveChart(world.plan);  // the new table's dictionary is the plan's
    EXPECT_NE(document().CreateVisualTable(), nullptr);

    world.paper = newPaperChart("paper.pc.dcf");
    export_kit::ChartBuilder paper(world.paper, ch_ChartDictionary(world.paper->featureTable, 0));
    paper.node(0, 0);
    paper.node(20000, 20000);
    const std::int32_t a = paper.node(5000, 5000), b = paper.node(15000, 5000);
    const std::int32_t c = paper.node(15000, 15000), d = paper.node(5000, 15000);
    const std::int32_t ring = paper.line({paper.edge(a, b), paper.edge(b, c), paper.edge(c, d), paper.edge(d, a)});
    world.area = paper.areaFeature(1653, paper.area({ring}));
    world.zone = paper.feature(1660, 0);
    ch_FitBorder(&world.paper->topology);
    EXPECT_EQ(document().AddChart(world.paper, nullptr), 1);
    return world;
  }

  CtxTreePane* TreePane() { return dynamic_cast<CtxTreePane*>(window().PaneView(ids::kActiveChartTreePane)); }

  // The chart tree's menu for a feature, each element kind, a queried set,
  // a source-chart zone and a branch.
  void WalkTreeMenus(const World& world) {
    TorvaneTree& tree = *m_session->ActiveChartTree();
    CtxTreePane* pane = TreePane();
    ASSERT_NE(pane, nullptr);
    const auto menuOf = [&](const QModelIndex& item) {
      tree.SelectItem(item);
      std::unique_ptr<QMenu> menu(pane->BuildContextMenu());
      Reach("popup:chart tree", menu.get());
    };
    const auto leaf = [&](std::uint32_t tag, std::int32_t index) {
      return tree.InsertLeafItem(u"item", {}, ctx_tree::Data(tag, static_cast<std::uint32_t>(index)), 0, -1);
    };
    document().SetActiveChart(world.plan);
    menuOf(leaf(ctx_tree::kFeature, world.stop));  // a visual table is held for its dictionary
    document().SetActiveChart(world.paper);
    const QModelIndex area = leaf(ctx_tree::kFeature, world.area);
    tree.SelectItem(area);
    ASSERT_TRUE(tree.OnCommand(707));  // into a queried set: the set's group has its menu
    for (const QModelIndex& item : {area, leaf(ctx_tree::kFeature, world.zone), leaf(ctx_tree::kNodes, 1),
                                    leaf(ctx_tree::kEdges, 1), leaf(ctx_tree::kContours, 1), leaf(ctx_tree::kAreas, 1)})
      menuOf(item);
    const int set = document().FindFreeQuerySet(false);
    ASSERT_GE(set, 0);
    QModelIndex group = tree.FindQueriedGroup(set);
    if (!group.isValid()) group = leaf(kTreeQueriedGroup, set + 1);
    menuOf(group);
    const QModelIndex nodes = tree.FindNodesGroup();
    tree.ExpandItem(nodes);
    menuOf(nodes);
  }

  // The found list's menus for the click's coordinate, an object of the
  // active chart and one of another chart.
  void WalkFoundListMenus(const World& world) {
    CFoundList& found = *m_session->FoundListPane();
    const auto walk = [&](_chart_* clicked) {
      GeodGeoPoint geo{};
      ASSERT_EQ(document().ChartToGeo(_xy_{10000, 10000}, geo, clicked), 0);
      document().OnMapClick(geo);
      ui::UniTreeModel& items = *found.GetTreeView()->Model();
      for (int row = 0; row < items.rowCount(); ++row) {
        const QModelIndex top = items.index(row, 0);
        std::unique_ptr<QMenu> menu(found.BuildContextMenu(top));
        Reach("popup:found list", menu.get());
        for (int child = 0; child < items.rowCount(top); ++child) {
          std::unique_ptr<QMenu> inner(found.BuildContextMenu(items.index(child, 0, top)));
          Reach("popup:found list", inner.get());
        }
      }
    };
    document().SetActiveChart(world.plan);
    walk(world.plan);
    walk(world.paper);  // another chart's objects
  }

  void WalkListMenus() {
    for (ChartListPane* list : std::initializer_list<ChartListPane*>{m_session->ChartListView(),
                                                                     m_session->VisualTableView()}) {
      ASSERT_NE(list, nullptr);
      const std::string carrier = list == m_session->ChartListView() ? "popup:chart list" : "popup:visual tables";
      ASSERT_GT(list->rowCount(), 0) << carrier;
      for (int row = 0; row < list->rowCount(); ++row) {
        list->setCurrentCell(row, 0);
        std::unique_ptr<QMenu> menu(list->BuildContextMenu());
        Reach(carrier, menu.get());
      }
    }
  }

  void WalkCoordinateTableMenu() {
    auto* bar = dynamic_cast<CViewDockingControlBar*>(window().Pane(ids::kCoordinateTablePane));
    ASSERT_NE(bar, nullptr);
    auto* table = dynamic_cast<velgrid::CGeometrySheetView*>(bar->View());
    ASSERT_NE(table, nullptr);
    std::unique_ptr<QMenu> menu(table->BuildContextMenu());
    Reach("popup:coordinate table", menu.get());
  }

  void WalkEverything() {
    const World world = MakeWorld();
    QApplication::processEvents();
    WalkMenuBar();
    WalkToolBars();
    WalkToolBarMenu();
    WalkKeys();
    WalkUserToolBarChoices();
    ASSERT_NO_FATAL_FAILURE(WalkFullScreenBar());
    ASSERT_NO_FATAL_FAILURE(WalkTreeMenus(world));
    ASSERT_NO_FATAL_FAILURE(WalkFoundListMenus(world));
    ASSERT_NO_FATAL_FAILURE(WalkListMenus());
    ASSERT_NO_FATAL_FAILURE(WalkCoordinateTableMenu());
  }
};

TEST_F(WindowReachability, EveryCommandAndModeIsReachableWhereTheTablePutsIt) {
  const std::vector<Row> rows = ReadTable();
  ASSERT_GT(rows.size(), 250u);
  ASSERT_NO_FATAL_FAILURE(WalkEverything());
  int checked = 0;
  for (const Row& row : rows) {
    if (row.carrier == "none") continue;
    EXPECT_TRUE(reached.count(row.carrier)) << "line " << row.line << ": the window has no " << row.carrier;
    const std::set<int>& offered = reached[row.carrier];
    for (int id = row.first; id <= row.last; ++id) {
      ++checked;
      EXPECT_TRUE(offered.count(id)) << "line " << row.line << ": " << id << " \"" << row.text
                                     << "\" is not reached through " << row.carrier;
    }
  }
  EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace app
