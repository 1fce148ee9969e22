// The "Found List" pane of the workbench: filled by a click on the map,
// with its coordinate item, the chart's objects, their menus and commands.

#include <gtest/gtest.h>

#include "tests/common/test_paths.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "app/found_list_pane.h"
#include "platform/ui/file_dialog.h"
#include "platform/win/files.h"
#include "app/torvane_tree.h"
#include "app/frame_ids.h"
#include "app/torvane_view.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "convert/work_chart.h"
#include "support/dictionary/dict_handle.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "tests/app/window_session_fixture.h"
#include "tests/export/kit/export_kit.h"
#include "workspace/resource.h"
#include "workspace/widgets/unicode_list.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Flattens the top level of a menu to its command ids, in order. Children of submenus are not
// visited, and an entry without a command gives 0, so the expected lists below contain zeros that
// also fix its position.
std::vector<int> Ids(const std::vector<FoundMenuItem>& items) {
  std::vector<int> ids;
  for (const FoundMenuItem& item : items) ids.push_back(item.id);
  return ids;
}

// Every test here starts with a running session and adds its charts itself, through PaperChart or
// ActivePaperChart. The tests reach the pane and its tree model through Pane() and Tree(), and
// m_row links the chart that was built to the checks on its area feature.
class FoundPaneTest : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    // Message boxes are answered at once with the default of their style, because a modal box
    // would otherwise wait for a user and stall the run.
    StartSession([](const ui::MessageBoxRequest& request) { return ui::defaultAnswer(request.style); });
    // A fixed size, followed by a round of event handling, gives the tests that measure pixels a
    // known layout to start from.
    window().resize(1100, 760);
    QApplication::processEvents();
  }
  // A paper chart with one area feature (a text attribute) over its middle.
  _chart_* PaperChart(const std::string& name) {
    // If no chart can be made, the caller gets null and m_row keeps its former value.
    _chart_* chart = newPaperChart(name.c_str());
    if (!chart) return nullptr;
    export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
    // These two nodes belong to no edge. They lie 5000 outside the square on either side, so
    // (10000, 10000) is the middle both of the whole extent and of the area.
    build.node(0, 0);
    build.node(20000, 20000);
    const std::int32_t a = build.node(5000, 5000), b = build.node(15000, 5000);
    const std::int32_t c = build.node(15000, 15000), d = build.node(5000, 15000);
    // The edges must run head to tail to close the ring: a to b, b to c, c to d, and d back to a.
    const std::int32_t ring = build.line({build.edge(a, b), build.edge(b, c), build.edge(c, d), build.edge(d, a)});
    // Each call overwrites m_row, so in a test with two charts it holds the row from the chart
    // built last.
    m_row = build.areaFeature(1653, build.area({ring}));
    build.setText(m_row, 1656, "#4080C0");
    ch_FitBorder(&chart->topology);
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a pointer.
    EXPECT_EQ(document().AddChart(chart, nullptr), 1);
    return chart;
  }
  // The same chart made the document's active one.
  _chart_* ActivePaperChart(const std::string& name) {
    _chart_* chart = PaperChart(name);
    document().SetActiveChart(chart);
    return chart;
  }
  // PaperChart gives its charts the same coordinates, so the middle of one is also the middle of
  // another. Tests with two charts rely on this to hit both with a single click.
  GeodGeoPoint Middle(_chart_* chart) {
    GeodGeoPoint geo{};
    EXPECT_EQ(document().ChartToGeo(_xy_{10000, 10000}, geo, chart), 0);
    return geo;
  }
  // Dereferences the session's pointer unchecked. The first test asserts that the pane exists.
  CFoundList& Pane() { return *m_session->FoundListPane(); }
  ui::UniTreeModel& Tree() { return *Pane().GetTreeView()->Model(); }

  // Row of the area feature in the table of the chart built last, or -1 before any chart is built.
  // Rows count from 0, while the numbers that scripts see are one higher.
  std::int32_t m_row = -1;
};

// Follows one click through the pane: the items it creates, their menus, the selection that
// spreads to the document and the attribute list, a command run on the selected object, and
// finally the emptying of the pane.
TEST_F(FoundPaneTest, AClickListsTheCoordinateThenTheChartAndItsObjects) {
  ASSERT_NE(m_session->FoundListPane(), nullptr);
  EXPECT_EQ(window().Pane(ids::kFoundListPane)->widget(), &Pane());
  _chart_* chart = ActivePaperChart("found.pc.dcf");
  document().OnMapClick(Middle(chart));
  ASSERT_EQ(Tree().rowCount(), 2);
  const std::u16string coordinates = Tree().ItemText(Tree().index(0, 0));
  EXPECT_NE(coordinates.find(u" : "), std::u16string::npos);
  const QModelIndex chartItem = Tree().index(1, 0);
  // The chart's file name in capitals, without the folder of its path.
  EXPECT_EQ(QString::fromStdU16String(Tree().ItemText(chartItem)), "FOUND.PC.DCF");
  // The index of the first child is taken further down, so the chart item must have at least one.
  ASSERT_GE(Tree().rowCount(chartItem), 1);

  // The coordinate item offers exactly "Overview It" and "Copy Coordinate".
  EXPECT_EQ(Ids(Pane().ContextMenuItems(Tree().index(0, 0))), (std::vector<int>{1631, 0, 32902}));
  // An object of the active chart: the editing items, then the scripts.
  const QModelIndex feature = Tree().index(0, 0, chartItem);
  const std::vector<FoundMenuItem> menu = Pane().ContextMenuItems(feature);
  const std::vector<int> ids = Ids(menu);
  // Guards the iterator arithmetic that follows. The first five ids are fixed in order, but the
  // part after them varies with the scripts, so there only the last id and the presence of 707 are
  // checked.
  ASSERT_GE(ids.size(), 7u);
  EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 5), (std::vector<int>{1631, 935, 933, 934, 995}));
  EXPECT_TRUE(menu[0].isDefault);
  EXPECT_EQ(ids.back(), 29400);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 707), ids.end());

  // Selecting the object highlights it and tells the views once.
  Pane().GetTreeView()->setCurrentIndex(feature);
  // An ASSERT, because GetSelection(0) on the next line needs an entry to read.
  ASSERT_EQ(document().GetSelectionCount(), 1);
  EXPECT_EQ(document().GetSelection(0).index, m_row);
  CUnicodeListCtrl& rows = Pane().GetAttributeList()->GetListCtrl();
  EXPECT_GE(rows.GetItemCount(), 1);

  // "Add to Queried Objects" puts the row into the current set; the menu then offers removal.
  Pane().OnFoundCommand(CFoundList::kCmdQueried);
  // The set asked for here must be the one the command has just filled, since its rows are
  // compared with the object's row. A negative answer would not be a usable set number.
  const int set = document().FindFreeQuerySet(false);
  ASSERT_GE(set, 0);
  EXPECT_EQ(document().QueriedRows(set), std::vector<std::int32_t>{m_row});
  // Command 707 keeps its id and changes only its text with the state of the object. Starting from
  // false also makes the check fail if the entry is missing altogether.
  bool removal = false;
  for (const FoundMenuItem& item : Pane().ContextMenuItems(feature))
    if (item.id == 707) removal = item.text == "Remove from Queried Objects";
  EXPECT_TRUE(removal);

  // Hint 6 empties the pane.
  document().UpdateAllViews(nullptr, 6, nullptr);
  EXPECT_EQ(Tree().rowCount(), 0);
}

// Clicks the same point twice with the full topology setting off and then on, and compares the
// kinds listed. It then checks the label of the feature and the attribute rows of the two item
// types.
TEST_F(FoundPaneTest, ContoursAndAreasAreListedOnlyWithFullTopologyAndThePaperChartItemHasNoAttributes) {
  _chart_* chart = ActivePaperChart("found.pc.dcf");
  editor::EditorSettings& settings = editor::Settings();
  // The settings object is shared by the whole program, so the old value is kept here and put back
  // before the first assertion that could leave the test early.
  const bool fullTopology = settings.fullTopology;
  // The kinds of the chart item's entries after a click in the middle.
  const auto listedKinds = [&](bool full) {
    // The setting has to change before the click, because the click is what fills the list.
    settings.fullTopology = full;
    document().OnMapClick(Middle(chart));
    // The kind of an entry is the low byte of its data word, and the mask drops the rest. A word
    // of 0x340, for example, gives 0x40, which is 64, the feature kind expected below.
    std::vector<std::uint32_t> kinds;
    const QModelIndex chartItem = Tree().index(1, 0);
    for (int row = 0; row < Tree().rowCount(chartItem); ++row)
      kinds.push_back(Tree().index(row, 0, chartItem).data(ui::UniTreeModel::DataWordRole).toUInt() & 0xFF);
    return kinds;
  };
  const std::vector<std::uint32_t> plain = listedKinds(false);
  const std::vector<std::uint32_t> full = listedKinds(true);
  settings.fullTopology = fullTopology;
  const auto lists = [](const std::vector<std::uint32_t>& kinds, std::uint32_t kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  // front() on an empty vector is undefined, so the test stops here if nothing was listed.
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front(), 64u) << "the area feature first";
  EXPECT_FALSE(lists(plain, 4) || lists(plain, 8)) << "no contour or area without full topology";
  EXPECT_TRUE(lists(full, 8)) << "the area with it";
  std::u16string label;
  // The expected text is built with the editor's own formatter, using the current label flags plus
  // the title flag. The check therefore holds whatever the flags are set to, as long as the pane
  // and the editor agree.
  editor::FormatObjectLabel(label, chart, m_row, settings.objectLabelFlags | editor::kLabelTitle);
  EXPECT_EQ(Tree().ItemText(Tree().index(0, 0, Tree().index(1, 0))), label) << "the editor's label";

  const QModelIndex chartItem = Tree().index(1, 0);
  Pane().GetTreeView()->setCurrentIndex(Tree().index(0, 0, chartItem));
  CUnicodeListCtrl& rows = Pane().GetAttributeList()->GetListCtrl();
  // The feature is selected first so that the attribute list has rows. Without that, the zero
  // expected for the chart item could simply mean that the list had never been filled.
  EXPECT_GE(rows.GetItemCount(), 1);
  Pane().GetTreeView()->setCurrentIndex(chartItem);
  EXPECT_EQ(rows.GetItemCount(), 0) << "a paper chart's own item shows no attributes";
}

// Clicks a point that lies in two charts while the second is active, and looks at an object of the
// first. Its one command is run twice, without and then with the script it needs.
TEST_F(FoundPaneTest, ObjectsOfAnotherChartOfferOnlyConversionWhichNeedsItsScript) {
  _chart_* other = PaperChart("other.pc.dcf");
  _chart_* active = PaperChart("active.pc.dcf");
  document().SetActiveChart(active);
  std::vector<std::string> console;
  // The lambda refers to the local vector, which collects the lines the document writes to its
  // console.
  document().SetConsole([&console](const std::string& line) { console.push_back(line); });
  document().OnMapClick(Middle(other));
  QModelIndex otherItem;
  // Row 0 is the coordinate, so the search begins at 1. The chart is found by its text because the
  // order of the two charts is not part of what is tested.
  for (int row = 1; row < Tree().rowCount(); ++row)
    if (QString::fromStdU16String(Tree().ItemText(Tree().index(row, 0))).contains("OTHER.PC.DCF"))
      otherItem = Tree().index(row, 0);
  ASSERT_TRUE(otherItem.isValid());
  const QModelIndex feature = Tree().index(0, 0, otherItem);
  EXPECT_EQ(Ids(Pane().ContextMenuItems(feature)), std::vector<int>{708});
  // The number of features before the command is the evidence that a conversion without its script
  // leaves the chart as it was.
  const std::int32_t features = ch_FeatureCount(other->featureTable);
  Pane().GetTreeView()->setCurrentIndex(feature);
  Pane().OnFoundCommand(CFoundList::kCmdConvertToPC);
  // No "Obj2PC.d" in the program folder: the console says so and nothing changes.
  EXPECT_FALSE(console.empty());
  EXPECT_EQ(ch_FeatureCount(other->featureTable), features);

  // The conversion script gets the folder of the object's chart, its class and its identity.
  platform::win::setProgramFolderForTesting(m_folder.path());
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the script before the command reads it. The script prints its argument, and that makes
  // the argument visible on the console.
  std::ofstream(m_folder.file("Obj2PC.d")) << "global main() { puts(Argument); return 1; }\n";
  // Drops the message of the failed first attempt, so that only output of the second one can
  // satisfy the check.
  console.clear();
  Pane().OnFoundCommand(CFoundList::kCmdConvertToPC);
  // The program folder is a process-wide override, so it is taken back before the assertions.
  platform::win::setProgramFolderForTesting({});
  // Only the beginning of the line is compared: rfind with position 0 matches nowhere but at the
  // start. What follows the # differs by object and is left open.
  const std::string expected = "convert " + m_folder.path().string() + "/#";
  EXPECT_TRUE(std::any_of(console.begin(), console.end(),
                          [&](const std::string& line) { return line.rfind(expected, 0) == 0; }))
      << testing::PrintToString(console);
}

// Gathers the menus of the item kinds and compares them with HandlesCommand, so that a menu entry
// which the pane would not accept as a command shows up here.
TEST_F(FoundPaneTest, EveryItemOfEachKindOfItemsMenuIsACommandOfThePane) {
  PaperChart("other.pc.dcf");
  _chart_* active = ActivePaperChart("active.pc.dcf");
  document().OnMapClick(Middle(active));
  ASSERT_EQ(Tree().rowCount(), 3);
  // With two charts this makes five items: the coordinate, and for both charts the item itself and
  // its first object.
  std::vector<QModelIndex> items{Tree().index(0, 0)};
  for (int row = 1; row < Tree().rowCount(); ++row)
    items.insert(items.end(), {Tree().index(row, 0), Tree().index(0, 0, Tree().index(row, 0))});
  std::set<int> offered;
  // A lambda cannot name itself through auto, so the recursion goes through a std::function
  // captured by reference.
  const std::function<void(const std::vector<FoundMenuItem>&)> walk = [&](const std::vector<FoundMenuItem>& menu) {
    for (const FoundMenuItem& item : menu) {
      // The children come before the test for 0, because an entry that opens a submenu may have no
      // command of its own and would otherwise hide the commands below it.
      walk(item.children);
      if (item.id == 0) continue;
      EXPECT_TRUE(CFoundList::HandlesCommand(item.id)) << item.text;
      offered.insert(item.id);
    }
  };
  for (const QModelIndex& item : items) walk(Pane().ContextMenuItems(item));
  // The coordinate's, the active chart's object's and the other chart's object's commands together.
  for (const int id : {1631, 32902, 708, 935, 933, 934, 995, 707, 29400}) EXPECT_EQ(offered.count(id), 1u) << id;
  // The counter-check: an id outside the pane's commands must be refused, or a HandlesCommand that
  // accepted everything would pass the loop above.
  EXPECT_FALSE(CFoundList::HandlesCommand(4));
}

// The other tests call OnMapClick directly. This one sends a mouse click through the map view and
// then inspects a picture of the pane, so it covers both the event path and the drawing.
TEST_F(FoundPaneTest, AClickOnTheMapFillsThePaneWhichShowsItsRows) {
  _chart_* chart = ActivePaperChart("shown.pc.dcf");
  // The middle of the chart has to be on screen, since the click is aimed at the pixel it projects
  // to.
  document().ZoomToChart(chart);
  document().UpdateViews(1);
  QApplication::processEvents();
  TorvaneView* view = m_session->MapView();
  _xy_ pixel{};
  // The point is given in the chart's own coordinates, so that chart's transform must be in force
  // while it is projected. The pop restores the transform that was there before.
  document().PushChartTransform(chart);
  ASSERT_EQ(document().ProjectPointInt(_xy_{10000, 10000}, pixel), 1);
  document().PopChartTransform();
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(pixel.x, pixel.y));
  QApplication::processEvents();
  ASSERT_GE(Tree().rowCount(), 2);
  // Enter on the tree shows the caret item.
  Pane().GetTreeView()->setCurrentIndex(Tree().index(0, 0, Tree().index(1, 0)));
  // The tree takes the focus before the key press is sent to it.
  Pane().GetTreeView()->setFocus();
  QTest::keyClick(Pane().GetTreeView(), Qt::Key_Return);

  window().Pane(ids::kFoundListPane)->show();
  window().Pane(ids::kFoundListPane)->raise();
  Pane().resize(520, 220);
  QApplication::processEvents();
  const QImage picture = Pane().grab().toImage();
  picture.save(QString::fromStdString(m_folder.file("found_pane.png")));
  picture.save(QString::fromStdString((kwtest::binaryDir() / "found_pane.png").string()));
  // Counts the pixels that differ from the one in the bottom right corner, which stands for the
  // background. An evenly coloured rectangle gives 0, and drawn text gives more. Positions outside
  // the picture are skipped, so a row that is partly hidden does no harm.
  const auto ink = [&picture](const QRect& rect) {
    const QRgb background = picture.pixel(rect.right(), rect.bottom());
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        if (picture.rect().contains(x, y) && picture.pixel(x, y) != background) ++count;
    return count;
  };
  auto* tree = Pane().GetTreeView();
  // visualRect is relative to the viewport of the tree, while the picture shows the whole pane, so
  // the rectangle is moved by the viewport's offset within the pane. The attribute cell below
  // needs the same step.
  const QRect chartRow = tree->visualRect(Tree().index(1, 0)).translated(tree->viewport()->mapTo(&Pane(), QPoint(0, 0)));
  EXPECT_GT(ink(chartRow), 10);
  CUnicodeListCtrl& rows = Pane().GetAttributeList()->GetListCtrl();
  ASSERT_GE(rows.GetItemCount(), 1);
  const QRect cell = rows.visualRect(rows.model()->index(0, 1)).translated(rows.viewport()->mapTo(&Pane(), QPoint(0, 0)));
  // Cutting off the last column and row of pixels keeps the sampled corner away from a line drawn
  // along the cell's edge, which would otherwise be taken for the background.
  EXPECT_GT(ink(cell.adjusted(0, 0, -1, -1)), 5);
}

// The counterpart of Ids for the chart tree's menu items, whose id is held in command. Zeros again
// mark entries without a command.
std::vector<int> Commands(const std::vector<CtxMenuItem>& items) {
  std::vector<int> ids;
  for (const CtxMenuItem& item : items) ids.push_back(item.command);
  return ids;
}

// A view that counts the selection hints.
struct SelectionHints : platform::ui::View {
  platform::ui::Rect GetClientRect() const override { return {}; }
  // Hints of other kinds reach the view as well and are passed over, so unrelated updates do not
  // disturb the count.
  void OnUpdate(platform::ui::View*, std::int64_t hint, void*) override {
    if (hint == kHintSelectionChanged) ++count;
  }
  int count = 0;
};

// Selects items of different kinds in turn and reads the menu for each, since ContextMenuItems
// works on the selected item and takes no argument.
TEST_F(FoundPaneTest, TheTreeMenuFollowsTheCaretItemsKind) {
  _chart_* chart = ActivePaperChart("tree.pc.dcf");
  TorvaneTree& tree = *m_session->ActiveChartTree();
  ASSERT_EQ(tree.GetChart(), chart);
  const std::vector<int> actions{1667, 1642, 1643, 0, 1644, 0, 1645};
  // Test items that carry the data words the tree gives its elements.
  const QModelIndex feature = tree.InsertLeafItem(u"feature", {}, ctx_tree::Data(ctx_tree::kFeature, m_row), 0, -1);
  const QModelIndex area = tree.InsertLeafItem(u"area", {}, ctx_tree::Data(ctx_tree::kAreas, 1), 0, -1);
  // The builder made a single area, so element 99 lies beyond the table although the item itself
  // is well formed.
  const QModelIndex gone = tree.InsertLeafItem(u"gone", {}, ctx_tree::Data(ctx_tree::kAreas, 99), 0, -1);
  tree.SelectItem(feature);
  std::vector<int> ids = Commands(tree.ContextMenuItems());
  // Seven common actions and six feature entries are compared by position, and at least one more
  // must follow them, which makes 14.
  ASSERT_GE(ids.size(), 14u);
  EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 7), actions);
  EXPECT_EQ(std::vector<int>(ids.begin() + 7, ids.begin() + 13), (std::vector<int>{0, 702, 703, 996, 706, 0}));
  EXPECT_NE(std::find(ids.begin(), ids.end(), 29400), ids.end());
  tree.SelectItem(area);
  ids = Commands(tree.ContextMenuItems());
  // The menu of an area is checked from its end, because what comes before may vary in length. The
  // third entry from the end is not compared.
  EXPECT_EQ(ids.back(), 705);
  EXPECT_EQ(*(ids.end() - 2), 704);
  EXPECT_EQ(*(ids.end() - 4), 701);
  // An element beyond its table gives no menu; a deleted feature neither.
  tree.SelectItem(gone);
  EXPECT_TRUE(tree.ContextMenuItems().empty());
  // The tree item stays and keeps its data word. What changes is the row it refers to, so an empty
  // menu shows that the table is consulted when the menu is built.
  ASSERT_EQ(ch_DeleteFeature(chart, m_row), 0);
  tree.SelectItem(feature);
  EXPECT_TRUE(tree.ContextMenuItems().empty());
}

// Calls the selection handler directly with the same index two times. The second call must send no
// hint, or the views would do their work again for nothing new.
TEST_F(FoundPaneTest, SelectingTheSameTreeItemTwiceTellsTheViewsOnce) {
  ActivePaperChart("hint.pc.dcf");
  TorvaneTree& tree = *m_session->ActiveChartTree();
  SelectionHints hints;
  hints.SetDocument(&document());
  const QModelIndex area = tree.InsertLeafItem(u"area", {}, ctx_tree::Data(ctx_tree::kAreas, 1), 0, -1);
  tree.OnSelectionChanged(area);
  tree.OnSelectionChanged(area);
  EXPECT_EQ(hints.count, 1);
  // The view is a local variable, so it is detached from the document before it goes out of scope.
  hints.SetDocument(nullptr);
}

// Runs small scripts against the tree and then sends an update through the document, checking the
// script's result, the selected item and the hint that reaches the views.
TEST_F(FoundPaneTest, ScriptsSelectElementsInTheTreeAndRelabelThem) {
  ActivePaperChart("script.pc.dcf");
  TorvaneTree& tree = *m_session->ActiveChartTree();
  const std::string path = m_folder.file("tree.d");
  // Scripts count features from 1 and the table counts from 0, so row 0 is passed as feature 1.
  std::ofstream(path) << "global main() { return ShowFeatureInTree(" << m_row + 1 << "); }\n";
  kwxVariant result;
  ASSERT_EQ(document().RunScriptFile(path, &result, "main"), 1) << document().ScriptHost().Message();
  EXPECT_EQ(result.ToDouble(), 1);
  EXPECT_EQ(tree.ItemData(tree.GetSelectedItem()), ctx_tree::Data(ctx_tree::kFeature, m_row));
  // A feature the chart lacks selects nothing.
  std::ofstream(path) << "global main() { return ShowFeatureInTree(9999); }\n";
  // The run itself still succeeds with 1. That the feature does not exist is reported by the
  // script's result, which is 0.
  ASSERT_EQ(document().RunScriptFile(path, &result, "main"), 1);
  EXPECT_EQ(result.ToDouble(), 0);
  // "chUpdateFeature*2" goes through the tree, which tells the panes (hint 2).
  struct ChangeHints : platform::ui::View {
    platform::ui::Rect GetClientRect() const override { return {}; }
    void OnUpdate(platform::ui::View*, std::int64_t hint, void*) override {
      if (hint == kHintElementsChanged) ++count;
    }
    int count = 0;
  } changes;
  changes.SetDocument(&document());
  // 64 is the feature kind, the same value the found list showed for the area feature.
  EXPECT_TRUE(document().UpdateInTree(64, m_row));
  EXPECT_EQ(changes.count, 1);
  changes.SetDocument(nullptr);
}

// Refreshes the paper chart group in three situations: opened, deleted, and next to another open
// group with the setting editAll on and off.
TEST_F(FoundPaneTest, ThePaperChartGroupIsCollapsedOrPutBackAfterTheEarlierDictionaries) {
  ActivePaperChart("group.pc.dcf");
  TorvaneTree& tree = *m_session->ActiveChartTree();
  const QModelIndex group = tree.FindItemByData(ctx_tree::Data(ctx_tree::kFeatureObjects, 1));
  ASSERT_TRUE(group.isValid());
  tree.ExpandItem(group);
  // The group must have children before the refresh, or finding it empty afterwards would prove
  // nothing.
  ASSERT_GT(tree.Model().rowCount(group), 0);
  tree.RefreshPaperChartGroup();
  // The group is looked up again by its data word. A QModelIndex is not meant to be kept across
  // changes to the model, and the refresh may change it.
  EXPECT_EQ(tree.Model().rowCount(tree.FindItemByData(ctx_tree::Data(ctx_tree::kFeatureObjects, 1))), 0);  // refilled when opened
  // A missing group comes back, last when no earlier dictionary has one.
  const int roots = tree.Model().rowCount();
  tree.Model().DeleteItem(tree.FindItemByData(ctx_tree::Data(ctx_tree::kFeatureObjects, 1)));
  tree.RefreshPaperChartGroup();
  const QModelIndex back = tree.FindItemByData(ctx_tree::Data(ctx_tree::kFeatureObjects, 1));
  ASSERT_TRUE(back.isValid());
  EXPECT_EQ(tree.Model().rowCount(), roots);
  EXPECT_EQ(back.row(), roots - 1);
  EXPECT_EQ(QString::fromStdU16String(tree.ItemText(back)).left(12), "Dictionary <");

  // Other groups stay open, unless "EditAll" is off: then the whole tree is collapsed.
  const QModelIndex nodes = tree.FindNodesGroup();
  ASSERT_TRUE(nodes.isValid());
  tree.ExpandItem(nodes);
  ASSERT_GT(tree.Model().rowCount(nodes), 0);
  // The value is remembered and put back at the end, after both states have been tried.
  const bool editAll = document().Settings().editAll;
  document().Settings().editAll = true;
  tree.RefreshPaperChartGroup();
  EXPECT_GT(tree.Model().rowCount(tree.FindNodesGroup()), 0);
  document().Settings().editAll = false;
  tree.RefreshPaperChartGroup();
  EXPECT_EQ(tree.Model().rowCount(tree.FindNodesGroup()), 0);
  document().Settings().editAll = editAll;
}

// Saves a chart, closes it, and builds a second chart with a feature that names the first one's
// file. The tree command on that feature must then open the file again.
TEST_F(FoundPaneTest, LoadSourceChartOpensTheNamedChartBesideTheTreesChart) {
  // The source chart saved beside the paper chart, then closed.
  _chart_* source = PaperChart("source.pc.dcf");
  const std::string saved = m_folder.file("source.pc.dcf");
  // Takes the place of the user in the save dialog by answering OK with the prepared path. The
  // path is captured by value, and the previous presenter is put back before anything is asserted.
  auto previous = ui::setFileDialogPresenter([saved](const ui::FileDialogRequest&) {
    ui::FileDialogAnswer answer;
    answer.result = ui::kFileDialogOk;
    answer.paths = {saved};
    return answer;
  });
  const int written = document().SaveChart(source);
  ui::setFileDialogPresenter(previous);
  ASSERT_EQ(written, 1);
  // The chart has to be closed first. If it were still open, finding its file in the document
  // later would not show that the command loaded it.
  ASSERT_EQ(document().RemoveChart(source), 1);
  _chart_* paper = PaperChart("zones.pc.dcf");
  export_kit::ChartBuilder build(paper, ch_ChartDictionary(paper->featureTable, 0));
  const std::int32_t zone = build.feature(1660, 0);
  // The attribute holds a bare file name without a folder, yet the test expects the chart to be
  // opened from the folder of the test session.
  build.setText(zone, 1655, "source.pc.dcf");
  document().SetActiveChart(paper);
  TorvaneTree& tree = *m_session->ActiveChartTree();
  const QModelIndex item = tree.InsertLeafItem(u"zone", {}, ctx_tree::Data(ctx_tree::kFeature, zone), 0, -1);
  tree.SelectItem(item);
  const std::vector<CtxMenuItem> menu = tree.ContextMenuItems();
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.back().command, TorvaneTree::kCmdLoadLinkedChart);
  EXPECT_EQ(menu.back().text, "Load Source Chart");
  // Taken just before the command, so the difference afterwards is the one chart that was loaded.
  const int charts = m_session->ChartListView()->rowCount();
  tree.OnCommand(TorvaneTree::kCmdLoadLinkedChart);
  EXPECT_TRUE(document().HasChartFile(m_folder.file("source.pc.dcf")));
  // The chart list was detached during the load and filled again afterwards.
  EXPECT_EQ(m_session->ChartListView()->rowCount(), charts + 1);
  EXPECT_EQ(m_session->ChartListView()->GetDocument(), &document());
}

// Compares the same commands before and after the document is told that a Java program is running,
// both through the update handler and in the menu.
TEST_F(FoundPaneTest, ElementCommandsAreGreyedWhileAJavaProgramRuns) {
  ActivePaperChart("busy.pc.dcf");
  TorvaneTree& tree = *m_session->ActiveChartTree();
  tree.SelectItem(tree.InsertLeafItem(u"feature", {}, ctx_tree::Data(ctx_tree::kFeature, m_row), 0, -1));
  platform::ui::CommandState state;
  ASSERT_TRUE(tree.OnUpdateCommand(702, state));
  // The state before the check is installed. It shows that the greying below comes from the check
  // and not from some other condition.
  EXPECT_TRUE(state.enabled);
  document().SetJavaBusyCheck([] { return true; });
  for (int command : {701, 702, 703, 704, 706, 996, 29400}) {
    platform::ui::CommandState busy;
    // A command for which the handler returns false is skipped, as its state says nothing. Each
    // command gets a fresh state, so no result carries over from the one before.
    if (tree.OnUpdateCommand(command, busy)) {
      EXPECT_FALSE(busy.enabled) << command;
    }
  }
  for (const CtxMenuItem& item : tree.ContextMenuItems())
    if (item.command == 702 || item.command == 29400) {
      EXPECT_FALSE(item.enabled) << item.command;
    }
  // An empty function removes the check again.
  document().SetJavaBusyCheck({});
}

// The element commands read the edit mode and the editor's two busy states
// together: any one of them refuses them in the tree and empties the found
// list's menu of an object; with all clear "Delete" works again.
TEST_F(FoundPaneTest, ABusyEditorRefusesTheElementCommands) {
  _chart_* chart = PaperChart("busy.pc.dcf");
  document().SetActiveChart(chart);
  document().OnMapClick(Middle(chart));
  // This index is used throughout the loop. The map is not clicked again, so the pane is not
  // refilled in between.
  const QModelIndex found = Tree().index(0, 0, Tree().index(1, 0));
  ASSERT_FALSE(Pane().ContextMenuItems(found).empty());
  TorvaneTree& tree = *m_session->ActiveChartTree();
  tree.SelectItem(tree.InsertLeafItem(u"feature", {}, ctx_tree::Data(ctx_tree::kFeature, m_row), 0, -1));
  // The mark lasts as long as the object does. The optional lets the table below create it with
  // emplace and end it with reset at the moment it needs.
  std::optional<DraskEditorDoc::FoundListBusyMark> mark;
  struct State {
    const char* name;
    std::function<void(bool)> set;
  };
  // Each entry pairs a name for the failure trace with a function that turns the state on or off.
  // The last one ignores its argument because the same call works as a toggle: the first call arms
  // the track and the second disarms it.
  const State states[] = {
      {"edit mode", [&](bool on) { document().SetEditMode(on ? 511 : 0); }},
      {"found list busy mark",
       [&](bool on) {
         if (on) {
           mark.emplace(document());
         } else {
           mark.reset();
         }
       }},
      {"armed sign-distance track", [&](bool) { document().OnEditSignDistance(); }},
  };
  for (const State& busy : states) {
    SCOPED_TRACE(busy.name);
    busy.set(true);
    // Confirms that the state really took hold. Without this, a switch without effect would
    // surface only as confusing failures further down.
    EXPECT_TRUE(document().IsEditModeActive() || document().IsEditorBusy());
    for (int command : {701, 702, 703, 706, 996, 29400}) {
      platform::ui::CommandState state;
      if (tree.OnUpdateCommand(command, state)) {
        EXPECT_FALSE(state.enabled) << command;
      }
    }
    // The command counts as handled and returns true even when it is refused, so the refusal has
    // to be read from the feature's row, which must still be in use.
    EXPECT_TRUE(tree.OnCommand(701));
    EXPECT_FALSE(ch_IsRowFree(chart->featureTable, m_row)) << "701 was refused";
    EXPECT_TRUE(Pane().ContextMenuItems(found).empty());
    busy.set(false);
    // The editor must be idle again before the next round, so that each state is tested by itself.
    EXPECT_FALSE(document().IsEditModeActive() || document().IsEditorBusy());
  }
  platform::ui::CommandState state;
  ASSERT_TRUE(tree.OnUpdateCommand(701, state));
  EXPECT_TRUE(state.enabled);
  // The same command on the same item now deletes the row. This shows that the earlier refusals
  // were due to the busy states and not to a command that never works.
  tree.OnCommand(701);
  EXPECT_TRUE(ch_IsRowFree(chart->featureTable, m_row)) << "deleted once nothing keeps the editor busy";
}

// A found list that records the editor's busy mark while it adds a chart's
// objects as a hierarchy.
class BusyProbeList : public CFoundList {
 public:
  // The mark is read on entry, before the base class adds anything, so the list records the state
  // that the caller had already set up.
  void AddChartObjects(const QModelIndex& chartItem, _chart_* chart, const _xy_& point, int areaValue) override {
    marks.push_back(m_document->IsFoundListBusy());
    CFoundList::AddChartObjects(chartItem, chart, point, areaValue);
  }
  // Not owned. It must be set before the first search, because AddChartObjects uses it without a
  // check.
  TorvaneDoc* m_document = nullptr;
  std::vector<bool> marks;
};

// Fills a separate list with the hierarchy setting on and reads the mark from inside the fill and
// again after it.
TEST_F(FoundPaneTest, TheFoundListIsMarkedBusyOnlyWhileItAddsTheHierarchy) {
  _chart_* chart = PaperChart("marked.pc.dcf");
  document().SetActiveChart(chart);
  editor::EditorSettings& settings = editor::Settings();
  const bool hierarchy = settings.foundHierarchy;
  settings.foundHierarchy = true;
  BusyProbeList probe;
  probe.m_document = &document();
  ASSERT_EQ(probe.Create(nullptr, &document()), 1);
  const GeodGeoPoint middle = Middle(chart);
  // The search runs directly on the probe rather than through a map click. It has finished by the
  // time it returns, so the setting can be restored straight away.
  probe.SetSearch(&document(), middle.lat, middle.lon);
  settings.foundHierarchy = hierarchy;
  // A single true checks two things: the one chart was added by exactly one call, and the mark was
  // set during it.
  EXPECT_EQ(probe.marks, std::vector<bool>{true});
  EXPECT_FALSE(document().IsFoundListBusy()) << "cleared after the fill";
}

// Uses panes of its own instead of the session's, because the widths are written when a pane is
// destroyed and read when another is created.
TEST_F(FoundPaneTest, TheTreeWidthAndColumnWidthsPersistInTheFoundListSection) {
  auto pane = std::make_unique<CFoundList>();
  pane->resize(600, 200);
  ASSERT_EQ(pane->Create(nullptr, &document()), 1);
  EXPECT_EQ(pane->Splitter()->sizes().front(), 150);  // nothing stored yet
  pane->Splitter()->setSizes({180, 420});
  pane->GetAttributeList()->GetListCtrl().setColumnWidth(1, 140);
  // Destroying the pane is what stores the widths, so the settings are read only after this.
  pane.reset();
  // The fallback of -1 cannot be mistaken for a stored width, so a missing entry fails the check
  // clearly.
  EXPECT_EQ(settings().readInt("AdvancedControls\\FoundList", "TreeWidthKey", -1), 180);
  // A new object with the same size as the first, so the widths it shows can only have come from
  // the settings.
  auto again = std::make_unique<CFoundList>();
  again->resize(600, 200);
  ASSERT_EQ(again->Create(nullptr, &document()), 1);
  EXPECT_EQ(again->Splitter()->sizes().front(), 180);
  EXPECT_EQ(again->GetAttributeList()->GetListCtrl().columnWidth(1), 140);
}

// The object column widens to show its labels whole, up to two thirds of
// the pane; a column the user made wider stays as it is.
TEST_F(FoundPaneTest, TheObjectColumnFitsItsLabels) {
  _chart_* chart = ActivePaperChart("a-chart-whose-name-is-long-for-the-column.pc.dcf");
  window().Pane(ids::kFoundListPane)->show();
  window().Pane(ids::kFoundListPane)->raise();
  Pane().resize(900, 220);
  QApplication::processEvents();
  // Starts with a column of 100 pixels, too narrow for the long chart name, so the click has to
  // widen it.
  Pane().Splitter()->setSizes({100, 800});
  document().OnMapClick(Middle(chart));
  QApplication::processEvents();
  auto* tree = Pane().GetTreeView();
  // Returns the labels that do not fit. For every item, the left edge, the icon and the text width
  // are added up and compared with the viewport. An item at 40 with an icon of 16 and a text of
  // 200 ends at 256, so it is cut in a viewport of 240.
  const auto clipped = [&] {
    std::vector<std::string> cut;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
      for (int i = 0; i < Tree().rowCount(parent); ++i) {
        const QModelIndex item = Tree().index(i, 0, parent);
        const QString text = QString::fromStdU16String(Tree().ItemText(item));
        const int end = tree->visualRect(item).left() + tree->iconSize().width() + tree->fontMetrics().horizontalAdvance(text);
        if (end > tree->viewport()->width()) cut.push_back(text.toStdString());
        walk(item);
      }
    };
    // The invalid index stands for the root, so the walk covers the whole tree.
    walk({});
    return cut;
  };
  ASSERT_GE(Tree().rowCount(), 2);
  EXPECT_EQ(clipped(), std::vector<std::string>{}) << "at " << Pane().Splitter()->sizes().front() << " pixels";
  // 600 is two thirds of the pane's 900 pixels, the upper limit for the automatic widening.
  EXPECT_LE(Pane().Splitter()->sizes().front(), 600);
  // Filled while the window had laid the pane out narrow, it is fitted
  // again when it grows.
  Pane().resize(120, 220);
  QApplication::processEvents();
  document().OnMapClick(Middle(chart));
  // The pane grows without another click, so the fit must come from the resize itself.
  Pane().resize(900, 220);
  QApplication::processEvents();
  EXPECT_EQ(clipped(), std::vector<std::string>{}) << "grown, at " << Pane().Splitter()->sizes().front() << " pixels";
  // 590 is still below the limit of 600 but is meant to be wider than the labels need, so another
  // click has no reason to change it in either direction.
  Pane().Splitter()->setSizes({590, 310});
  document().OnMapClick(Middle(chart));
  QApplication::processEvents();
  EXPECT_EQ(Pane().Splitter()->sizes().front(), 590) << "a wider column is left alone";
}

// Opens the dictionary group and highlights a feature, then compacts the chart and switches the
// topology view, checking after each what the tree and the highlights have become.
TEST_F(FoundPaneTest, ChartWideChangesCollapseTheTreeAndRebuildItsGroups) {
  _chart_* chart = ActivePaperChart("groups.pc.dcf");
  TorvaneTree& tree = *m_session->ActiveChartTree();
  // The data word stays the same when the group is rebuilt, while its index does not, so each
  // lookup starts from this value.
  const std::uint32_t groupData = ctx_tree::Data(ctx_tree::kFeatureObjects, 1);
  tree.ExpandItem(tree.FindItemByData(groupData));
  ASSERT_GT(tree.Model().rowCount(tree.FindItemByData(groupData)), 0);
  document().ToggleHighlight({64, m_row, 0, chart});
  ASSERT_EQ(document().Highlights().size(), 1u);
  // Compaction renumbers elements: the tree and the highlights are reset first.
  ASSERT_EQ(document().CompactChart(chart, 2, false), 0);
  EXPECT_EQ(tree.Model().rowCount(tree.FindItemByData(groupData)), 0);
  EXPECT_TRUE(document().Highlights().empty());
  // Switching the topology view builds the chart's groups anew.
  tree.Model().DeleteItem(tree.FindItemByData(groupData));
  // Makes sure the group is really gone. Otherwise finding it after the switch would not show that
  // it was built anew.
  ASSERT_FALSE(tree.FindItemByData(groupData).isValid());
  document().OnDisplaySwitch(629);
  EXPECT_TRUE(tree.FindItemByData(groupData).isValid());
  EXPECT_EQ(tree.GetChart(), chart);
  document().OnDisplaySwitch(629);
}

// Runs two commands on the found object, one that opens a modal dialog and one that puts the
// editor into its edit mode.
TEST_F(FoundPaneTest, EditAttributesOpensTheObjectDialogAndEditGeometryPutsTheObjectInEdit) {
  _chart_* chart = ActivePaperChart("edit.pc.dcf");
  document().OnMapClick(Middle(chart));
  const QModelIndex feature = Tree().index(0, 0, Tree().index(1, 0));
  Pane().GetTreeView()->setCurrentIndex(feature);
  ASSERT_EQ(document().GetSelectionCount(), 1);
  QString opened;
  // The command does not return while its modal dialog is open, so the closing is scheduled
  // beforehand and runs in the dialog's own event loop. If no dialog appears, the name stays empty
  // and the check below fails.
  QTimer::singleShot(0, [&opened] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    opened = dialog->objectName();
    dialog->close();
  });
  Pane().OnFoundCommand(CFoundList::kCmdEditAttributes);
  EXPECT_EQ(opened, "501") << "the object dialog of the found object";
  EXPECT_EQ(document().GetSelectionCount(), 0) << "the highlight goes first";

  // The first command cleared the highlight, but the tree still has the feature as its current
  // item. Setting the same index again would signal no change, so the selection moves to the chart
  // item and back.
  Pane().GetTreeView()->setCurrentIndex(Tree().index(1, 0));
  Pane().GetTreeView()->setCurrentIndex(feature);
  Pane().OnFoundCommand(CFoundList::kCmdEditGeometry);
  EXPECT_TRUE(document().IsObjectInEdit());
  EXPECT_NE(document().GetEditMode(), 0);
  // The editor's edit chart, which holds the object's copies now, is never listed.
  ASSERT_NE(document().GetEditChart(), nullptr);
  document().OnMapClick(Middle(chart));
  ASSERT_GE(Tree().rowCount(), 2);
  for (int row = 0; row < Tree().rowCount(); ++row)
    EXPECT_EQ(Tree().ItemText(Tree().index(row, 0)).find(u",,,"), std::u16string::npos);
  // Leaves the edit mode, so the session is not closed in the middle of an edit.
  document().SetEditMode(0);
}

// Uses two charts that lie over each other to cover three things: the view moved by a double
// click, the removal of a closed chart from the list, and a click that reaches no chart.
TEST_F(FoundPaneTest, ADoubleClickOverviewsAClosedChartLeavesAndAClickOutsideKeepsOnlyThePoint) {
  _chart_* first = PaperChart("first.pc.dcf");
  _chart_* second = PaperChart("second.pc.dcf");
  document().SetActiveChart(first);
  const GeodGeoPoint middle = Middle(first);
  document().OnMapClick(middle);
  ASSERT_EQ(Tree().rowCount(), 3) << "the point, then both charts under it";

  // A double click on an object shows it: the view comes back from far away.
  window().Pane(ids::kFoundListPane)->show();
  QApplication::processEvents();
  // Moves the view away by 0.01 in both directions. The comparison below allows 0.001, a tenth of
  // that, so it passes only if the double click has brought the view back.
  ASSERT_EQ(document().CentreOnGeoPoint({middle.lat + 0.01, middle.lon + 0.01}), 1);
  // The item is found by the chart pointer it carries, so it does not matter which of the two
  // charts is listed first.
  QModelIndex object;
  for (int row = 1; row < Tree().rowCount() && !object.isValid(); ++row)
    if (Tree().index(row, 0).data(CtxFoundList::kChartRole).value<void*>() == first)
      object = Tree().index(0, 0, Tree().index(row, 0));
  ASSERT_TRUE(object.isValid());
  auto* tree = Pane().GetTreeView();
  // An item that is scrolled out of sight has no useful rectangle to click on, so it is brought
  // into view first.
  tree->scrollTo(object);
  const QPoint at = tree->visualRect(object).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  // The centre of the view is converted back to a geographic point, which makes it comparable with
  // the middle of the chart.
  const platform::ui::Rect rect = document().GetViewRect();
  GeodGeoPoint centre{};
  ASSERT_TRUE(document().ViewToGeo({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, centre));
  EXPECT_NEAR(centre.lat, middle.lat, 0.001);
  EXPECT_NEAR(centre.lon, middle.lon, 0.001);

  // The second chart closed: its item leaves the pane, the first stays.
  ASSERT_EQ(document().RemoveChart(second), 1);
  ASSERT_EQ(Tree().rowCount(), 2);
  EXPECT_EQ(Tree().index(1, 0).data(CtxFoundList::kChartRole).value<void*>(), first);

  // A point so far off that the chart's transform cannot reach it lists the point alone.
  document().OnMapClick({-1.55, middle.lon + 3.0});
  ASSERT_EQ(Tree().rowCount(), 1);
  EXPECT_NE(Tree().ItemText(Tree().index(0, 0)).find(u" : "), std::u16string::npos);
}

// The command ids of the menu a right click at the item opens, read from the
// shown popup, which is then closed.
std::vector<int> MenuShownAt(QAbstractItemView* view, const QModelIndex& item) {
  std::vector<int> shown;
  bool opened = false;
  // The popup may hold up the caller until it closes, so reading and closing it are scheduled
  // before the event is sent.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    opened = true;
    // Separators are recorded as 0, and the object name of an action holds its command id as text.
    // The result can therefore be compared directly with Ids and Commands.
    for (QAction* action : menu->actions())
      shown.push_back(action->isSeparator() ? 0 : action->objectName().toInt());
    menu->close();
  });
  view->scrollTo(item);
  const QPoint at = view->visualRect(item).center();
  // The event carries the position both in the viewport and on the screen, as one from the mouse
  // would.
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &request);
  // Lets the timer run even if no popup held up the call. Its lambda refers to local variables, so
  // it must not fire after this function has returned.
  QApplication::processEvents();
  EXPECT_TRUE(opened);
  return shown;
}

// Compares the menus that really appear after a right click with the lists the two panes compute,
// for the coordinate and an object in one and for a group and a feature in the other.
TEST_F(FoundPaneTest, RightClicksOpenEachItemKindsMenuInBothPanes) {
  _chart_* chart = ActivePaperChart("menus.pc.dcf");
  document().OnMapClick(Middle(chart));
  window().Pane(ids::kFoundListPane)->show();
  QApplication::processEvents();
  auto* found = Pane().GetTreeView();
  const QModelIndex coordinate = Tree().index(0, 0);
  const QModelIndex object = Tree().index(0, 0, Tree().index(1, 0));
  EXPECT_EQ(MenuShownAt(found, coordinate), Ids(Pane().ContextMenuItems(coordinate)));
  const std::vector<int> objectMenu = MenuShownAt(found, object);
  EXPECT_EQ(objectMenu, Ids(Pane().ContextMenuItems(object)));
  EXPECT_EQ(std::vector<int>(objectMenu.begin(), objectMenu.begin() + 3), (std::vector<int>{1631, 935, 933}));

  // The Active Chart Tree: a dictionary group, then one of its features.
  TorvaneTree& tree = *m_session->ActiveChartTree();
  auto* pane = window().findChild<QAbstractItemView*>("ActiveChartTree");
  ASSERT_NE(pane, nullptr);
  window().Pane(ids::kActiveChartTreePane)->show();
  QApplication::processEvents();
  const QModelIndex group = tree.FindItemByData(ctx_tree::Data(ctx_tree::kFeatureObjects, 1));
  ASSERT_TRUE(group.isValid());
  // Commands reads the menu of the selected item, so the group is selected before the shown menu
  // is compared with it.
  tree.SelectItem(group);
  const std::vector<int> groupMenu = MenuShownAt(pane, group);
  EXPECT_EQ(groupMenu, Commands(tree.ContextMenuItems()));
  tree.ExpandItem(group);
  QApplication::processEvents();
  ASSERT_GT(tree.Model().rowCount(group), 0);
  QModelIndex feature = tree.Model().index(0, 0, group);
  // Goes down through the first children until it meets a feature. Each level is opened first
  // because its children are created on opening. An empty level gives an invalid index, which ends
  // the loop and is caught by the assertion after it.
  while (feature.isValid() && ctx_tree::TagOf(tree.ItemData(feature)) != ctx_tree::kFeature) {
    tree.ExpandItem(feature);
    feature = tree.Model().index(0, 0, feature);
  }
  ASSERT_TRUE(feature.isValid());
  tree.SelectItem(feature);
  const std::vector<int> featureMenu = MenuShownAt(pane, feature);
  EXPECT_EQ(featureMenu, Commands(tree.ContextMenuItems()));
  EXPECT_NE(std::find(featureMenu.begin(), featureMenu.end(), 702), featureMenu.end());
  // The feature's menu must be the longer one, so the two comparisons above cannot both have been
  // made against the same list.
  EXPECT_GT(featureMenu.size(), groupMenu.size());
}

// Adds a set of soundings near the click, finds its entry in the pane and lets the command choose
// the vertex that the tree should select.
TEST_F(FoundPaneTest, ShowInTreeOnASoundingLocatesTheVertexNearestThePoint) {
  _chart_* chart = PaperChart("sounding.pc.dcf");
  // Soundings as one 3D point set; the middle one lies nearest the click.
  const std::vector<_xy_> points{{7000, 10000}, {10150, 10100}, {13000, 10000}};
  const std::vector<std::int32_t> depths{120, 340, 560};
  std::int32_t edge = 0;
  // The points and depths are parallel arrays with three entries. The click at (10000, 10000) is
  // about 180 units from the second point and about 3000 from the two others, so the nearest one
  // is clear.
  ASSERT_EQ(ch_CreateEdge3D(&chart->topology, &edge, 3, points.data(), depths.data()), 0);
  document().SetActiveChart(chart);
  document().OnMapClick(Middle(chart));
  QModelIndex sounding;
  const QModelIndex chartItem = Tree().index(1, 0);
  for (int row = 0; row < Tree().rowCount(chartItem); ++row) {
    const QModelIndex item = Tree().index(row, 0, chartItem);
    _chart_* owner = nullptr;
    std::uint32_t reference = 0;
    Pane().GetSelection(&owner, &reference, item);
    // The lowest four bits hold the kind, 2 for an edge, and the bits from the eighth up hold the
    // element's number. A reference of 0x502 would thus be edge 5.
    if ((reference & 0x0F) == 2 && static_cast<std::int32_t>(reference >> 8) == edge) sounding = item;
  }
  ASSERT_TRUE(sounding.isValid());
  Pane().GetTreeView()->setCurrentIndex(sounding);
  Pane().OnFoundCommand(CFoundList::kCmdShowInTree);
  QApplication::processEvents();
  TorvaneTree& tree = *m_session->ActiveChartTree();
  const QModelIndex selected = tree.GetSelectedItem();
  ASSERT_TRUE(selected.isValid());
  // The element number counts from 0 and the label from 1, so the second sounding has number 1 and
  // its text begins with [2].
  EXPECT_EQ(tree.ItemData(selected), ctx_tree::Data(ctx_tree::kVertices, 1)) << "the second sounding";
  EXPECT_EQ(QString::fromStdU16String(tree.ItemText(selected)).left(3), "[2]");
}

// Changes first the label flags and then the chart, sending the same hint after each. The pane
// must follow without another click on the map.
TEST_F(FoundPaneTest, AChangeHintRelabelsTheActiveChartsItemsAndDropsDeletedOnes) {
  _chart_* chart = ActivePaperChart("relabel.pc.dcf");
  document().OnMapClick(Middle(chart));
  const QModelIndex chartItem = Tree().index(1, 0);
  const int items = Tree().rowCount(chartItem);
  const QModelIndex feature = Tree().index(0, 0, chartItem);
  ASSERT_EQ(QString::fromStdU16String(Tree().ItemText(feature)).left(1), "{") << "the row leads the label";

  // A reference to the shared flags, so the change below takes effect in the program's settings
  // and has to be undone afterwards.
  std::uint32_t& flags = editor::Settings().objectLabelFlags;
  const std::uint32_t saved = flags;
  flags &= ~editor::kLabelRow;
  document().UpdateAllViews(nullptr, kHintElementsChanged, nullptr);
  EXPECT_NE(QString::fromStdU16String(Tree().ItemText(Tree().index(0, 0, chartItem))).left(1), "{");
  flags = saved;

  ASSERT_EQ(ch_DeleteFeature(chart, m_row), 0);
  document().UpdateAllViews(nullptr, kHintElementsChanged, nullptr);
  // One entry fewer, because only the feature was deleted. The entries for the topology elements
  // it was built on still refer to something.
  EXPECT_EQ(Tree().rowCount(chartItem), items - 1) << "the deleted object leaves, its elements stay";
}

// The two overloads let the script test treat the menus of the pane and the tree alike. As with
// the ids, the texts of nested entries are left out.
std::vector<std::string> Texts(const std::vector<FoundMenuItem>& items) {
  std::vector<std::string> texts;
  for (const FoundMenuItem& item : items) texts.push_back(item.text);
  return texts;
}

std::vector<std::string> Texts(const std::vector<CtxMenuItem>& items) {
  std::vector<std::string> texts;
  for (const CtxMenuItem& item : items) texts.push_back(item.text);
  return texts;
}

bool Offers(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Creates three scripts that differ only in the filter in their file names, and compares which of
// them the tree and the pane offer for the same feature.
TEST_F(FoundPaneTest, ObjectScriptsMatchTheAcronymsFirstLettersInTheTreeAndTheWholeAcronymInThePane) {
  _chart_* chart = PaperChart("filters.pc.dcf");
  const ChFeature* record = ch_FeatureAt(chart->featureTable, m_row);
  const DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(record));
  // The acronym is looked up through the feature's class code in its own dictionary, so the script
  // names fit whatever class the chart builder used.
  std::string acronym = Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary), dictionary);
  // With three letters or fewer, the shortened filter would equal the whole acronym and the two
  // scripts could not be told apart.
  ASSERT_GT(acronym.size(), 3u) << "the case needs an acronym longer than its first letters";
  // The parameter is an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can have.
  std::transform(acronym.begin(), acronym.end(), acronym.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::filesystem::path program = std::filesystem::path(m_folder.path()) / "program";
  std::filesystem::create_directories(program / "Scripts.Obj");
  // The part before ## becomes the menu text and the part after it is the filter. For an acronym
  // abcdef, the names are Short##abc.d here and Whole##abcdef.d for the next script.
  std::ofstream(program / "Scripts.Obj" / ("Short##" + acronym.substr(0, 3) + ".d")) << "global main() { return 0; }\n";
  std::ofstream(program / "Scripts.Obj" / ("Whole##" + acronym + ".d")) << "global main() { return 0; }\n";
  // Without a filter, the script is offered in both places. It prints the object number it
  // receives, which is compared at the end.
  std::ofstream(program / "Scripts.Obj" / "Any.d") << "global main() { puts(\"Object \" + Object); return 0; }\n";
  platform::win::setProgramFolderForTesting(program);
  // A failed ASSERT leaves the function early, so the program folder is restored by a destructor,
  // which runs on every way out.
  struct ProgramFolderBack {
    ~ProgramFolderBack() { platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin"); }
  } back;
  // The menus are read again only now, after the scripts exist and the program folder points to
  // them.
  document().LoadScriptMenus();

  document().SetActiveChart(chart);
  TorvaneTree& tree = *m_session->ActiveChartTree();
  tree.SelectItem(tree.InsertLeafItem(u"feature", {}, ctx_tree::Data(ctx_tree::kFeature, m_row), 0, -1));
  const std::vector<std::string> inTree = Texts(tree.ContextMenuItems());
  EXPECT_TRUE(Offers(inTree, "Short"));
  EXPECT_FALSE(Offers(inTree, "Whole"));
  EXPECT_TRUE(Offers(inTree, "Any"));

  document().OnMapClick(Middle(chart));
  const std::vector<std::string> inPane = Texts(Pane().ContextMenuItems(Tree().index(0, 0, Tree().index(1, 0))));
  EXPECT_FALSE(Offers(inPane, "Short"));
  EXPECT_TRUE(Offers(inPane, "Whole"));
  EXPECT_TRUE(Offers(inPane, "Any"));

  // Run from either menu, a script gets the object's number (its row + 1).
  std::vector<std::string> console;
  document().SetConsole([&console](const std::string& line) { console.push_back(line); });
  // Returns 0 when no entry has the text. It reads the member id, which the tree's items do not
  // have, and for that reason the tree's command is searched for separately below.
  const auto idOf = [](const auto& items, const std::string& text) {
    for (const auto& item : items)
      if (item.text == text) return static_cast<int>(item.id);
    return 0;
  };
  Pane().GetTreeView()->setCurrentIndex(Tree().index(0, 0, Tree().index(1, 0)));
  Pane().OnFoundCommand(idOf(Pane().ContextMenuItems(Pane().GetTreeView()->currentIndex()), "Any"));
  std::vector<CtxMenuItem> treeMenu = tree.ContextMenuItems();
  int treeId = 0;
  for (const CtxMenuItem& item : treeMenu)
    if (item.text == "Any") treeId = item.command;
  ASSERT_NE(treeId, 0);
  EXPECT_TRUE(tree.OnCommand(treeId));
  const std::string expected = "Object " + std::to_string(m_row + 1);
  // Two equal lines are expected, one from the pane and one from the tree, so both pass the
  // object's number in the same way.
  EXPECT_EQ(console, (std::vector<std::string>{expected, expected}));
}

}  // namespace
}  // namespace app
