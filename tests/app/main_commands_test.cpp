// The main window's command table and what is built from it: every row
// states who handles it and, for the window's own handlers, the handler and
// the rule; every item of the menus, toolbars and the toolbar menu has its
// row, and the route takes each command to the link its row names.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <map>
#include <set>
#include <string>

#include "app/frame_ids.h"
#include "app/main_commands.h"
#include "tests/app/window_session_fixture.h"

namespace app {
namespace {

using Kind = MainCommand::Kind;

// Names a row in failure messages by its first id and its quoted text. A row without a text gives
// the number alone.
std::string Describe(const MainCommand& row) {
  return std::to_string(row.first) + (row.texts.text ? std::string(" \"") + row.texts.text + "\"" : std::string());
}

// Rows of these two kinds carry command ids. The tests skip the others, which only open, close or
// end menus.
bool HoldsCommands(const MainCommand& row) { return row.kind == Kind::kCommand || row.kind == Kind::kDocumentMenu; }

// Walks the table once and keeps the state a menu builder would need: whether a menu is open and
// how many sub-menus are.
TEST(MainCommandTable, EveryCommandNamesItsHandlerAndRuleOrLeavesBothToTheDocumentsClasses) {
  bool inMenus = false;
  int openSubMenus = 0;
  std::map<int, std::string> rowOf;  // every id the table covers
  for (const MainCommand& row : MainCommands()) {
    switch (row.kind) {
      case Kind::kMenu:
        EXPECT_EQ(openSubMenus, 0) << "a sub-menu left open before " << row.texts.text;
        EXPECT_TRUE(row.texts.text) << "a menu without a title";
        inMenus = true;
        continue;
      case Kind::kSubMenu: ++openSubMenus; continue;
      case Kind::kEndSubMenu:
        EXPECT_GT(openSubMenus, 0) << "a sub-menu closed that was not open";
        --openSubMenus;
        continue;
      case Kind::kOutsideMenus: inMenus = false; continue;
      default: break;
    }
    if (!HoldsCommands(row)) continue;
    // A row left to the document's classes must have neither handler nor rule; a row with another
    // link must have both. Comparing against one flag catches a missing pointer as well as a
    // surplus one.
    const bool ownHandler = row.link != CommandLink::kDocumentClasses;
    EXPECT_EQ(row.handler != nullptr, ownHandler) << Describe(row);
    EXPECT_EQ(row.rule != nullptr, ownHandler) << Describe(row) << ": a handler goes with its update rule";
    EXPECT_LE(row.first, row.last) << Describe(row);
    if (inMenus) {
      EXPECT_TRUE(row.texts.text) << Describe(row) << " stands in a menu without a text";
    }
    // A range row claims each id from first to last. When an id is already taken, emplace changes
    // nothing and returns the earlier entry, so the message can name both rows.
    for (int id = row.first; id <= row.last; ++id) {
      const auto [earlier, added] = rowOf.emplace(id, Describe(row));
      EXPECT_TRUE(added) << id << " is in two rows: " << earlier->second << " and " << Describe(row);
    }
  }
  EXPECT_EQ(openSubMenus, 0);
  // A menu row after the marker for the rows outside the menus would set the flag again, so false
  // here means that none follows.
  EXPECT_FALSE(inMenus) << "the rows outside the menus come last";

  for (const MainToolBar& bar : MainToolBars()) {
    for (const int id : bar.buttons) {
      // Separators and the scale box stand in a toolbar without needing a row or an image.
      if (id == kToolBarSeparator || id == ids::kCmdCustomScale) continue;
      const MainCommand* row = FindMainCommand(id);
      ASSERT_NE(row, nullptr) << bar.title << " has a button " << id << " without a row";
      EXPECT_NE(row->image.kind, ButtonImage::Kind::kNone) << bar.title << ": " << Describe(*row) << " has no image";
    }
  }
}

TEST(MainCommandTable, TextsOfRangesCountFromOneAndUnknownCommandsAreNamedByNumber) {
  EXPECT_EQ(FrameCommandText(ids::kCmdFirstUserToolBar), "<User Toolbar 1>");
  EXPECT_EQ(FrameCommandText(ids::kCmdLastUserToolBar), "<User Toolbar 10>");
  EXPECT_EQ(FrameCommandText(ids::kCmdFirstRecentFile + 3), "Recent File");
  EXPECT_EQ(FrameCommandText(ids::kCmdChartGrid), "Command 32781") << "a row without a text of its own";
  EXPECT_EQ(FrameCommandText(4), "Command 4");
  EXPECT_EQ(FrameCommandPrompt(4), "");
  // The list is expected in ascending order and without the scale box, ranges and rows that make
  // no sense as a plain button.
  const std::vector<int> offered = CustomizableCommands();
  EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
  for (const int id : {ids::kCmdCustomScale, ids::kCmdChartGrid, ids::kCmdFirstRecentFile, ids::kCmdFirstUserToolBar,
                       ids::kCmdExternalScripts})
    EXPECT_EQ(std::count(offered.begin(), offered.end(), id), 0) << id << " is not offered for a user toolbar";
  EXPECT_EQ(std::count(offered.begin(), offered.end(), ids::kCmdFileOpen), 1);
}

class MainCommandRoutes : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    // Boxes are answered with their default button, so that no test waits for a user.
    StartSession(
        [](const platform::ui::MessageBoxRequest& request) { return platform::ui::defaultAnswer(request.style); });
  }
  // Every action of the menu, its sub-menus' actions after their own.
  static void CollectItems(QMenu* menu, std::vector<QAction*>& items) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      items.push_back(action);
      // The item that opens a sub-menu is recorded before its contents. An empty sub-menu adds
      // only that item.
      if (action->menu() && !action->menu()->actions().isEmpty()) CollectItems(action->menu(), items);
    }
  }
};

// Words for a link in failure messages; an empty optional means that nobody handles the command.
const char* LinkName(std::optional<CommandLink> link) {
  if (!link) return "nobody";
  switch (*link) {
    case CommandLink::kView: return "the view";
    case CommandLink::kDocument: return "the window's document handlers";
    case CommandLink::kDocumentClasses: return "the document's classes";
    case CommandLink::kFrame: return "the frame";
    case CommandLink::kApplication: return "the application";
  }
  return "?";
}

TEST_F(MainCommandRoutes, EveryMenuAndToolbarItemHasItsRowAndReachesTheLinkItNames) {
  std::vector<QAction*> items;
  for (QAction* top : window().menuBar()->actions()) CollectItems(top->menu(), items);
  // Items below this index come from the menu bar, those after it from the toolbars and the
  // toolbar menu. The loop uses the index to tell them apart.
  const std::size_t menuItems = items.size();
  for (QToolBar* bar : window().findChildren<QToolBar*>()) {
    const QList<QAction*> buttons = bar->actions();
    items.insert(items.end(), buttons.begin(), buttons.end());
  }
  // createPopupMenu gives the menu to its caller, so the pointer here deletes it.
  std::unique_ptr<QMenu> toolbarMenu(window().createPopupMenu());
  CollectItems(toolbarMenu.get(), items);
  ASSERT_GT(menuItems, 100u) << "the menu bar is built from the table";

  std::set<int> inMenus;
  for (std::size_t i = 0; i < items.size(); ++i) {
    QAction* item = items[i];
    bool numbered = false;
    // An item's object name is its command id in decimal. A name that is no number leaves the flag
    // false, and the item is passed over.
    const int id = item->objectName().toInt(&numbered);
    if (item->isSeparator() || !numbered) continue;  // the scale box's place
    const MainCommand* row = FindMainCommand(id);
    if (item->menu() && !row) continue;  // a plain sub-menu ("Toolbars")
    ASSERT_NE(row, nullptr) << item->text().toStdString() << " (" << id << ") has no row";
    EXPECT_EQ(window().HandlingLink(id), row->link)
        << Describe(*row) << " is handled by " << LinkName(window().HandlingLink(id)) << ", not by "
        << LinkName(row->link);
    if (i < menuItems) inMenus.insert(id);
  }

  // Each row before the rows outside the menus stands in the menu bar, and
  // each row outside them reaches its link too (buttons, keys, other windows).
  bool outside = false;
  // The table is now read the other way round, from row to menu item, which finds rows that no
  // menu shows.
  for (const MainCommand& row : MainCommands()) {
    outside = outside || row.kind == Kind::kOutsideMenus;
    if (!HoldsCommands(row)) continue;
    if (!outside) {
      EXPECT_EQ(inMenus.count(row.first), 1u) << Describe(row) << " is missing from the menus";
    }
    // The last id of a range is asked about, so a route that knows only the first id of the range
    // fails here.
    EXPECT_EQ(window().HandlingLink(row.last), row.link) << Describe(row) << " is handled by "
                                                         << LinkName(window().HandlingLink(row.last));
  }
}

}  // namespace
}  // namespace app
