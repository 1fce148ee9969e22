// The main window as the user meets it: over a real document, with its
// bars, panes, scale box, full screen, status-bar progress and user
// toolbars. Grabs are saved under the test's scratch folder to look at.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "app/about_dialog.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"
#include <QListWidget>
#include "app/console_view.h"
#include "appcore/app_version.h"
#include "appcore/uni_string.h"
#include "app/frame_ids.h"
#include "app/main_status_bar.h"
#include "app/status_progress.h"
#include "app/torvane_tree.h"
#include "app/user_toolbar_dialog.h"
#include "app/torvane_view.h"
#include "app/windowed_session.h"
#include "appcore/progress_switch.h"
#include "formats/dcf/dcf_file.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "formats/registry/load_library.h"
#include "tests/app/app_fixture.h"
#include "tests/platform/gdi/support/ring_changes.h"
#include "workspace/resource.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/ctx_tree_pane.h"

// Texts in failure messages read as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace app {
namespace {

using app_test::AppTest;

// Where the grabs go, to be looked at after a run.
std::filesystem::path GrabFolder() {
  const auto folder = kwtest::binaryDir() / "grabs" / "main_frame";
  // Creating a folder that already exists is no error, so each grab may call this.
  std::filesystem::create_directories(folder);
  return folder;
}

// The result of the save is not looked at: the pictures are for a person to view, and no check
// depends on them.
void SaveGrab(const QImage& image, const char* name) { image.save(QString::fromStdString((GrabFolder() / name).string())); }

// Pixels of the rectangle that differ from its most common colour.
int ForegroundPixels(const QImage& image, const QRect& rect) {
  // Counts how often each colour occurs and takes the most frequent one as the background. In a
  // rectangle of 200 pixels with 170 of one colour the result is 30; a rectangle of one colour
  // gives 0.
  std::map<QRgb, int> counts;
  // Clipping keeps the pixel reads within the image. A rectangle wholly outside leaves nothing to
  // loop over, and the result is 0.
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
  int most = 0;
  int total = 0;
  for (const auto& [colour, count] : counts) {
    most = std::max(most, count);
    total += count;
  }
  return total - most;
}

// The bounding rectangle of the pixels where two grabs differ.
QRect DifferenceBounds(const QImage& a, const QImage& b) {
  // Starts as a null rectangle, which united() ignores, so equal pictures give an empty result.
  // Only the area both pictures share is compared.
  QRect bounds;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) bounds = bounds.united(QRect(x, y, 1, 1));
  return bounds;
}

// Runs a whole windowed session for each test. A test calls Start() once its files, settings and
// folders are ready, and then works through window() and pane().
class MainFrameTest : public AppTest {
 protected:
  void TearDown() override {
    // The session and its window go before the base class undoes its own set-up.
    m_session.reset();
    AppTest::TearDown();
  }
  // Starts a session, optionally with a file as on the command line, and waits until its window is
  // active. A test that starts twice resets m_session first, because the assignment would build
  // the new session while the old one still lives. A test that expects boxes sets its own
  // presenter after this call, which replaces the failing one set here.
  WindowedSession& Start(const std::string& file = {}) {
    appcore::CommandLineInfo commandLine;
    commandLine.fileToOpen = file;
    m_session = std::make_unique<WindowedSession>(commandLine);
    EXPECT_TRUE(m_session->Start());
    // A box would wait for a user: the test fails instead.
    platform::ui::setMessageBoxPresenter([](const platform::ui::MessageBoxRequest& request) {
      // The failure is recorded and the default answer returned, so the code that asked can finish
      // instead of hanging.
      ADD_FAILURE() << "message box: " << request.text;
      return platform::ui::defaultAnswer(request.style);
    });
    // Focus checks and typed keys depend on an active window, and activation may arrive later from
    // the window system, hence the wait.
    QApplication::setActiveWindow(&m_session->Window());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&m_session->Window()));
    QApplication::processEvents();
    return *m_session;
  }
  // Valid only between Start() and the reset of the session, since it follows the pointer without
  // a check.
  MainWindow& window() { return m_session->Window(); }
  // A dock's object name is its pane id in decimal. An unknown id gives null.
  QDockWidget* pane(int id) { return window().findChild<QDockWidget*>(QString::number(id)); }

  std::unique_ptr<WindowedSession> m_session;
};

TEST_F(MainFrameTest, TheWindowOpensMaximisedOverANewDocumentWithItsPanesAndBars) {
  Start();
  EXPECT_TRUE(window().windowState() & Qt::WindowMaximized);
  EXPECT_EQ(window().windowTitle(), "<no active chart> - Halvern 1.2");
  EXPECT_NE(window().Document(), nullptr);
  EXPECT_NE(window().Document()->GetForegroundContext(), nullptr) << "a new document with its default view";

  const struct {
    int id;
    const char* title;
    Qt::DockWidgetArea area;
  } panes[] = {{59425, "Active Chart Tree", Qt::LeftDockWidgetArea}, {59426, "Output", Qt::BottomDockWidgetArea},
               {59427, "Found List", Qt::BottomDockWidgetArea},      {59428, "Chart List", Qt::BottomDockWidgetArea},
               {59432, "Coordinate Table", Qt::BottomDockWidgetArea},
               {59433, "Visual Table List", Qt::BottomDockWidgetArea}};
  // The assertion on the pointer stops the test before a missing pane is used; the checks after it
  // only record failures and go on.
  for (const auto& p : panes) {
    QDockWidget* dock = pane(p.id);
    ASSERT_NE(dock, nullptr) << p.title;
    EXPECT_EQ(dock->windowTitle(), p.title);
    EXPECT_EQ(window().dockWidgetArea(dock), p.area) << p.title;
    EXPECT_TRUE(dock->toggleViewAction()->isChecked()) << p.title;
  }
  // Five panes share the bottom area, and tabifiedDockWidgets leaves out the one it is asked
  // about, so four remain.
  EXPECT_EQ(window().tabifiedDockWidgets(pane(59426)).size(), 4);
  EXPECT_FALSE(pane(59426)->visibleRegion().isEmpty()) << "Output is in front";
  // A dock behind another tab still counts as switched on, but no part of it is visible. That is
  // why its toggle action is checked above and its region here.
  for (const int behind : {59427, 59428, 59432, 59433})
    EXPECT_TRUE(pane(behind)->visibleRegion().isEmpty()) << behind;

  const struct {
    int id;
    const char* title;
  } bars[] = {{59392, "Main"}, {59431, "Panels"}, {59429, "Edit"}};
  for (const auto& b : bars) {
    auto* bar = window().findChild<QToolBar*>(QString::number(b.id));
    ASSERT_NE(bar, nullptr) << b.title;
    EXPECT_EQ(bar->windowTitle(), b.title);
    EXPECT_TRUE(bar->isVisible()) << b.title;
  }
  // Built without the buttons the toolbar reset removes.
  auto* edit = window().findChild<QToolBar*>("59429");
  // Both bars were asserted in the loop above, so neither pointer is null here.
  auto* main = window().findChild<QToolBar*>("59392");
  for (const int removed : {566, 551, 541, 565, 564})
    for (QAction* action : edit->actions()) EXPECT_NE(action->objectName().toInt(), removed);
  for (const int removed : {1620, 1621, 1619, 1618, 32783, 1607})
    for (QAction* action : main->actions()) EXPECT_NE(action->objectName().toInt(), removed);
  // The scale box sits in the main toolbar under its own number.
  EXPECT_NE(main->findChild<QComboBox*>("1506"), nullptr);

  const QImage grab = window().grab().toImage();
  SaveGrab(grab, "main_window.png");
  for (const auto& b : bars) {
    // The bar's position is mapped into the window, because the picture is one of the whole
    // window.
    const QRect area(window().findChild<QToolBar*>(QString::number(b.id))->mapTo(&window(), QPoint(0, 0)),
                     window().findChild<QToolBar*>(QString::number(b.id))->size());
    EXPECT_GT(ForegroundPixels(grab, area), 40) << b.title << " toolbar drawn";
  }
  for (const int id : {59425, 59426}) {
    QDockWidget* dock = pane(id);
    // The top 20 pixels of the dock are taken as its title bar.
    const QRect title(dock->mapTo(&window(), QPoint(0, 0)), QSize(dock->width(), 20));
    EXPECT_GT(ForegroundPixels(grab, title), 20) << dock->windowTitle().toStdString() << " title bar drawn";
  }
}

TEST_F(MainFrameTest, TheActiveChartTreeShowsTheOpenedChartAndEmptiesWhenItCloses) {
  // The chart is built, written to a file and closed, and the session then opens that file. So the
  // tree shows a chart that came through loading, with the three nodes added here.
  _chart_* made = app_test::makeCityPlanChart(m_folder.file("made.dcf"));
  ASSERT_NE(made, nullptr);
  for (const _xy_ at : {_xy_{1000, 2000}, _xy_{3000, 4000}, _xy_{5000, 1000}}) {
    std::int32_t node = 0;
    ASSERT_EQ(ch_CreateNode(&made->topology, &node, at), 0);
  }
  const std::string town = m_folder.file("town.dcf");
  ASSERT_EQ(Load_SaveChartDcf(made, town.c_str()), 0);
  // The chart made for the file is finished with; the session loads its own from the path.
  Load_CloseChart(made);
  Start();
  ASSERT_TRUE(m_session->OpenFile(town));
  QApplication::processEvents();
  auto* view = window().findChild<CtxTreePane*>("ActiveChartTree");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(pane(ids::kActiveChartTreePane)->isAncestorOf(view));
  TorvaneTree& tree = *m_session->ActiveChartTree();
  _chart_* active = window().Document()->GetActiveChart();
  ASSERT_NE(active, nullptr);
  // The tree must point at the document's own active chart, not at another one with the same
  // contents.
  EXPECT_EQ(tree.GetChart(), active);
  const QModelIndex nodes = tree.FindNodesGroup();
  ASSERT_TRUE(nodes.isValid());
  ASSERT_TRUE(tree.FindEdgesGroup().isValid());
  // Opens the group so that the three node rows are on screen for the picture checks below.
  tree.ExpandItem(nodes);
  QApplication::processEvents();
  EXPECT_EQ(tree.Model().rowCount(nodes), 3);

  // Every visible row carries its text; nothing is drawn below the last one.
  const QImage grab = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  SaveGrab(grab, "active_chart_tree.png");
  const QRect viewport = view->viewport()->rect();
  QRect last;
  int rows = 0;
  // Steps through the rows as they stand on screen, from the top one down, until there is no row
  // below.
  for (QModelIndex item = view->indexAt(QPoint(0, 0)); item.isValid(); item = view->indexBelow(item)) {
    const QRect row = view->visualRect(item);
    // A row beyond the lower edge is not in the picture. The loop ends there, and last keeps the
    // lowest row that is at least partly shown.
    if (!row.intersects(viewport)) break;
    EXPECT_GT(ForegroundPixels(grab, row), 10) << tree.Model().data(item).toString().toStdString();
    last = row;
    ++rows;
  }
  // The three nodes alone would make three rows; the group rows come on top of them.
  EXPECT_GT(rows, 3);
  // Space below the last row exists only when the rows do not fill the view. If the row ends at
  // 119 and the view at 299, the rectangle starts at 120 and is 180 high, so it ends at 299 too.
  if (last.bottom() < viewport.bottom()) {
    EXPECT_EQ(ForegroundPixels(grab, QRect(0, last.bottom() + 1, viewport.width(), viewport.bottom() - last.bottom())), 0);
  }

  // The selected item is drawn in the selection colour; the row under it is not.
  const QModelIndex first = tree.Model().index(0, 0, nodes);
  tree.SelectItem(first);
  QApplication::processEvents();
  const QImage selected = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  SaveGrab(selected, "active_chart_tree_selected.png");
  // A selection is painted in the active or the inactive highlight colour, depending on whether
  // the view has the focus, so both are accepted.
  const QColor focused = view->palette().color(QPalette::Active, QPalette::Highlight);
  const QColor inactive = view->palette().color(QPalette::Inactive, QPalette::Highlight);
  // Counts exact matches in the second grab. The rectangle is clipped first, so a row partly out
  // of view causes no read outside the picture.
  const auto highlightPixels = [&](const QRect& rect) {
    int count = 0;
    const QRect inside = rect.intersected(selected.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x) {
        const QRgb pixel = selected.pixel(x, y);
        if (pixel == focused.rgb() || pixel == inactive.rgb()) ++count;
      }
    return count;
  };
  EXPECT_GT(highlightPixels(view->visualRect(first)), 100);
  // The next row must have no highlighted pixel at all, which shows that one row is selected and
  // not a block.
  EXPECT_EQ(highlightPixels(view->visualRect(view->indexBelow(first))), 0);

  // Once the chart is closed the tree must hold neither a pointer to it nor rows that describe its
  // elements.
  window().Document()->OnCloseActiveChart();
  EXPECT_EQ(tree.GetChart(), nullptr);
  EXPECT_EQ(tree.Model().rowCount(), 0);
}

// The tree's texts carry the markers the chart tests left, over elements of
// the opened chart whose flags each case sets.
TEST_F(MainFrameTest, TheActiveChartTreeWritesTheTestMarkersIntoAreaRingAndVertexTexts) {
  // As in the test before, the chart goes through a file, but here its elements are created after
  // it is opened, directly in the document's chart.
  _chart_* made = app_test::makeCityPlanChart(m_folder.file("made.dcf"));
  ASSERT_NE(made, nullptr);
  const std::string town = m_folder.file("town.dcf");
  ASSERT_EQ(Load_SaveChartDcf(made, town.c_str()), 0);
  Load_CloseChart(made);
  Start();
  ASSERT_TRUE(m_session->OpenFile(town));
  _chart_* chart = window().Document()->GetActiveChart();
  ChTopology* topology = &chart->topology;
  // Two edges run from a to b over one middle vertex: open has heights, flat has none. The edge
  // called closed starts and ends at c and becomes the only ring of the area.
  std::int32_t a = 0, b = 0, c = 0, open = 0, flat = 0, closed = 0, area = 0;
  ASSERT_EQ(ch_CreateNode(topology, &a, {1000, 1000}), 0);
  ASSERT_EQ(ch_CreateNode(topology, &b, {5000, 1000}), 0);
  ASSERT_EQ(ch_CreateNode(topology, &c, {3000, 3000}), 0);
  const _xy_ middle[] = {{3000, 500}};
  // One height for each vertex, ends included: 10 at a, 20 at the middle vertex and 30 at b.
  const std::int32_t heights[] = {10, 20, 30};
  ASSERT_EQ(ch_CreateEdge(topology, &open, a, b, 1, middle, heights), 0);
  ASSERT_EQ(ch_CreateEdge(topology, &flat, a, b, 1, middle, nullptr), 0);
  const _xy_ around[] = {{4000, 4000}, {2000, 4000}};
  ASSERT_EQ(ch_CreateEdge(topology, &closed, c, c, 2, around, nullptr), 0);
  // An element reference holds the index above the low eight bits and the kind within them.
  const ChElementRef ring = static_cast<ChElementRef>(closed) << 8 | kChKindEdge;
  ASSERT_EQ(ch_CreateArea(topology, &area, 1, &ring), 0);
  TorvaneTree& tree = *m_session->ActiveChartTree();
  ASSERT_EQ(tree.GetChart(), chart);
  // These references lead straight into the live tables, so what a case writes is what the tree
  // reads next. They are taken after the last create call, in case creating an element moves the
  // records.
  ChElementTables& tables = *topology->tables;
  ChAreaRecord& areaRecord = tables.areas.records[area];
  ChEdgeRecord& ringEdge = tables.edges.records[closed];
  // Turns the tree's 16-bit texts into plain strings, which compare directly with the expected
  // literals.
  const auto text = [](const std::u16string& t) { return QString::fromStdU16String(t).toStdString(); };

  // Each case gives the area's flags, the bits put into the ring reference, the flag of the ring's
  // edge, and what the area and ring texts gain from them.
  const struct {
    std::uint8_t areaFlags;
    std::uint32_t ringBits;
    std::uint16_t edgeFlags;
    const char* area;
    const char* ring;
  } cases[] = {
      {0x01, 0x03, 0, "", ""},
      // Markers of an untested ring are not shown.
      {0x01, 0x02 | 0x10 | 0x40, 0, "", ""},
      {0x01 | 0x02, 0x80 | 0x03, 0, " tested", ""},
      {0x01 | 0x04 | 0x02 | 0x08, 0x80 | 0x02 | 0x10 | 0x40, kChElemOverlapping, " phantom tested, degenerat, has problems",
       ", not contour, reversed, masked, tightened"},
      {0x01 | 0x02, 0x80 | 0x03 | 0x20 | 0x04 | 0x08, 0, " tested, has problems", ", wrong nest, crossed, touched"},
      // A sound ring on an edge that overlaps itself still makes the area unsound.
      {0x01 | 0x02, 0x80 | 0x03, kChElemOverlapping, " tested, has problems", ", tightened"},
  };
  // Kept so that each case starts from the edge's own flags and varies only the overlap flag.
  const std::uint16_t ringEdgeFlags = ringEdge.flags;
  areaRecord.flags = 0x01;
  areaRecord.refs[0] = ring | 0x01;
  ringEdge.flags = ringEdgeFlags & ~kChElemOverlapping;
  // The plain names are read first, with no marker set. The cases then check only what is
  // appended, whatever the names look like.
  const std::string areaName = text(tree.GetAreaText(area));
  const std::string ringName = text(tree.GetAreaRingText(area, 0));
  for (const auto& c : cases) {
    // The flags are a byte, which a stream would print as a character, so they are turned into an
    // int.
    SCOPED_TRACE(testing::Message() << "area flags " << int(c.areaFlags) << ", ring bits " << c.ringBits);
    areaRecord.flags = c.areaFlags;
    // The case bits all lie in the low eight, so the edge index above them stays the same.
    areaRecord.refs[0] = ring | c.ringBits;
    // The overlap flag is cleared first and then set only if the case asks for it, so nothing is
    // left over from the case before.
    ringEdge.flags = static_cast<std::uint16_t>((ringEdgeFlags & ~kChElemOverlapping) | c.edgeFlags);
    EXPECT_EQ(text(tree.GetAreaText(area)), areaName + c.area);
    EXPECT_EQ(text(tree.GetAreaRingText(area, 0)), ringName + c.ring);
  }
  // Index -1 asks for the heading with the count instead of a single ring.
  EXPECT_EQ(text(tree.GetAreaRingText(area, -1)), "Contours: 1");

  // A connected edge: its ends by their nodes, the others by number, each
  // with where it lies, and the height after " : " when it has heights.
  const ChEdgeRecord& edge = tables.edges.records[open];
  // The expected texts below hold only for an edge that has both nodes and heights, so the test
  // stops here if a flag is missing.
  ASSERT_TRUE(edge.flags & kChEdgeConnected);
  ASSERT_TRUE(edge.flags & kChEdge3D);
  CUniString name;
  // The name object serves for both nodes, so the text is copied into a string before the second
  // call writes over it.
  const std::string first = text(std::u16string(FormatNodeName(name, a, topology, tree.GetNameStyle()).Text()));
  const std::string last = text(std::u16string(FormatNodeName(name, b, topology, tree.GetNameStyle()).Text()));
  const auto at = [&](const ChEdgeRecord& e, int i) { return text(tree.FormatPointText(e.vertices[i])); };
  // Two end nodes and one middle vertex make three, and -1 again asks for the heading.
  EXPECT_EQ(text(tree.GetVertexText(open, -1)), "Vertices: 3");
  EXPECT_EQ(text(tree.GetVertexText(open, 0)), first + " " + at(edge, 0) + " : 10");
  // The middle vertex has no node to name it and is given by its index in brackets.
  EXPECT_EQ(text(tree.GetVertexText(open, 1)), "[1] " + at(edge, 1) + " : 20");
  EXPECT_EQ(text(tree.GetVertexText(open, 2)), last + " " + at(edge, 2) + " : 30");
  const ChEdgeRecord& flatEdge = tables.edges.records[flat];
  // The edge without heights ends its texts after the position, with no " : " part.
  EXPECT_EQ(text(tree.GetVertexText(flat, 1)), "[1] " + at(flatEdge, 1));
  EXPECT_EQ(text(tree.GetVertexText(flat, 2)), last + " " + at(flatEdge, 2));
}

// What the other views of the document hear while the tree works.
class HintRecorder : public platform::ui::View {
 public:
  platform::ui::Rect GetClientRect() const override { return {}; }
  // What the object points to depends on the hint: a tree objector for a tree change, a list of
  // references for changed elements. Each is cast only after its hint has matched, and the
  // reference is copied, so nothing is kept of the object after the call.
  void OnUpdate(platform::ui::View*, std::int64_t hint, void* object) override {
    if (hint == kHintTreeChanged) heard.push_back({hint, static_cast<const CtxTreeObjector*>(object)->ref});
    if (hint == kHintElementsChanged) {
      const auto& list = *static_cast<const std::vector<ChElementRef>*>(object);
      // A change of one element must be announced as a list of exactly one; the assertion also
      // guards the access to its first entry.
      ASSERT_EQ(list.size(), 1u);
      heard.push_back({hint, list[0]});
    }
  }
  std::vector<std::pair<std::int64_t, ChElementRef>> heard;
};

TEST_F(MainFrameTest, AChangedElementIsAnnouncedByTheTreeThenToThePanesWithItsKind) {
  Start();
  TorvaneTree& tree = *m_session->ActiveChartTree();
  HintRecorder recorder;
  // Joins the document as one more view, so that it gets the same updates as the panes.
  recorder.SetDocument(window().Document());
  const struct {
    void (TorvaneTree::*notify)(std::int32_t);
    std::uint32_t kind;
  } cases[] = {{&TorvaneTree::NotifyNodeChanged, 1},    {&TorvaneTree::NotifyEdgeChanged, 2},
               {&TorvaneTree::NotifyContourChanged, 4}, {&TorvaneTree::NotifyAreaChanged, 8},
               {&TorvaneTree::NotifyFeatureChanged, 64}};
  // Clearing the record first means that each case sees only the hints of its own call.
  for (const auto& c : cases) {
    recorder.heard.clear();
    (tree.*c.notify)(7);
    // For an edge, kind 2, this is 7 * 256 + 2 = 1794.
    const ChElementRef ref = 7u << 8 | c.kind;
    // The vectors are compared in order, so the right two hints in the wrong order fail as well.
    const std::vector<std::pair<std::int64_t, ChElementRef>> expected{{kHintTreeChanged, ref}, {kHintElementsChanged, ref}};
    EXPECT_EQ(recorder.heard, expected) << "kind " << c.kind;
  }
  // The recorder lives on the stack, so it leaves the document before it is destroyed.
  recorder.SetDocument(nullptr);
}

TEST_F(MainFrameTest, PaneAndToolbarCommandsHideOnlyTheirOwn) {
  Start();
  // The same command hides and shows the pane. Pane and menu item are checked after each call,
  // since the two could drift apart.
  window().ExecuteCommand(ids::kCmdToggleFoundList);
  QApplication::processEvents();
  EXPECT_FALSE(pane(59427)->toggleViewAction()->isChecked());
  for (const int other : {59425, 59426, 59428, 59432, 59433})
    EXPECT_TRUE(pane(other)->toggleViewAction()->isChecked()) << other;
  EXPECT_FALSE(window().CommandAction(ids::kCmdToggleFoundList)->isChecked());
  window().ExecuteCommand(ids::kCmdToggleFoundList);
  EXPECT_TRUE(pane(59427)->toggleViewAction()->isChecked());
  EXPECT_TRUE(window().CommandAction(ids::kCmdToggleFoundList)->isChecked());

  // The same round for a toolbar, with the Panels bar as the witness that a neighbour stays.
  auto* edit = window().findChild<QToolBar*>("59429");
  window().ExecuteCommand(ids::kCmdToggleEditToolBar);
  EXPECT_TRUE(edit->isHidden());
  EXPECT_FALSE(window().CommandAction(ids::kCmdToggleEditToolBar)->isChecked());
  EXPECT_FALSE(window().findChild<QToolBar*>("59431")->isHidden());
  window().ExecuteCommand(ids::kCmdToggleEditToolBar);
  EXPECT_FALSE(edit->isHidden());

  // Commands nobody handles are greyed; user toolbars that do not exist too.
  EXPECT_FALSE(window().CommandAction(1101)->isEnabled());
  // No user toolbar exists in a fresh session, so the first slot of that range has nothing to
  // show.
  EXPECT_FALSE(window().CommandAction(ids::kCmdFirstUserToolBar)->isEnabled());
  EXPECT_TRUE(window().CommandAction(ids::kCmdAppAbout)->isEnabled());
}

TEST_F(MainFrameTest, AScaleTypedIntoTheFocusedBoxIsApplied) {
  Start();
  QComboBox* box = window().ScaleBox();
  ASSERT_EQ(box->count(), 48);
  EXPECT_EQ(box->itemText(0), "1 : 100");
  EXPECT_EQ(box->itemText(4), "1 : 1 125   [ 19 ]");

  // The command reads the box only while its line edit has the focus; the end of this test covers
  // the other case.
  box->setFocus();
  box->lineEdit()->setFocus();
  QApplication::processEvents();
  // With the old text selected, the typed keys replace it instead of being added to it.
  box->lineEdit()->selectAll();
  // The spaces group the digits, so "1 : 25 000" must be read as 25000 and not stop at 25.
  QTest::keyClicks(box->lineEdit(), "1 : 25 000");
  window().ExecuteCommand(ids::kCmdCustomScale);
  EXPECT_DOUBLE_EQ(window().MapScale(), 25000);

  box->lineEdit()->setText("no digits");
  window().ExecuteCommand(ids::kCmdCustomScale);
  EXPECT_DOUBLE_EQ(window().MapScale(), 25000) << "a text without digits changes nothing";

  box->lineEdit()->setText("1 : 50 000");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(window().MapScale(), 50000) << "Enter gives the command";

  // Moves the focus out of the box before a new text is set there.
  window().findChild<QToolBar*>("59431")->setFocus();
  window().setFocus();
  box->lineEdit()->setText("1 : 10 000");
  QApplication::processEvents();
  // The check means something only if the focus has really left the box. Where it stays, the
  // command would rightly apply the text.
  if (!box->lineEdit()->hasFocus()) {
    window().ExecuteCommand(ids::kCmdCustomScale);
    EXPECT_DOUBLE_EQ(window().MapScale(), 50000) << "a box without the focus does nothing";
  }
  window().UpdateCommandUi();
  // Pane 2 shows the scale in the same grouped form as the box. It still reads 50 000, which
  // proves the text of 10 000 was not taken.
  EXPECT_EQ(window().StatusBar()->Pane(2)->text(), "1 : 50 000");
}

// Text typed and not yet taken stays while the view changes; once Enter
// takes it, the keys go back to the view and the box follows the view's
// scale again.
TEST_F(MainFrameTest, TheScaleBoxFollowsTheViewOnceItsTypedScaleIsTaken) {
  Start();
  QComboBox* box = window().ScaleBox();
  box->lineEdit()->setFocus();
  QApplication::processEvents();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), "1 : 25 000");
  // The scale changes behind the typed text. A box that simply copied the view's scale on each
  // update would wipe out what the user is typing.
  ASSERT_TRUE(window().SetMapScale(12000));
  window().UpdateCommandUi();
  EXPECT_EQ(box->currentText(), "1 : 25 000") << "typed, not taken yet";

  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  ASSERT_DOUBLE_EQ(window().MapScale(), 25000);
  EXPECT_FALSE(box->lineEdit()->hasFocus());
  // The central widget must get the keys back, or later keystrokes would still go into the box.
  EXPECT_EQ(QApplication::focusWidget(), window().centralWidget());
  // A second scale, unlike the typed one, shows that the box now follows the view and does not
  // merely keep its last text.
  ASSERT_TRUE(window().SetMapScale(15000));
  window().UpdateCommandUi();
  EXPECT_EQ(box->currentText(), "1 : 15 000");

  // A text the box cannot read changes nothing, and the box shows the view's scale again.
  box->lineEdit()->setFocus();
  QApplication::processEvents();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), "no digits");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(window().MapScale(), 15000);
  EXPECT_EQ(box->currentText(), "1 : 15 000");
}

TEST_F(MainFrameTest, FullScreenAndBackRestoreThePlacement) {
  Start();
  // Runs once from a maximised window and once from a plain one with its own geometry, because
  // each has a different state to come back to.
  for (const bool maximised : {true, false}) {
    if (maximised) {
      window().showMaximized();
    } else {
      window().showNormal();
      window().setGeometry(120, 90, 800, 600);
    }
    // Pending window events are handled first, so that the geometry noted next is the settled one.
    QApplication::processEvents();
    const QRect before = window().geometry();
    const Qt::WindowStates stateBefore = window().windowState();
    window().ExecuteCommand(ids::kCmdToggleFullScreen);
    QApplication::processEvents();
    EXPECT_TRUE(window().IsFullScreen());
    EXPECT_TRUE(window().windowState() & Qt::WindowFullScreen);
    QWidget* bar = window().findChild<QWidget*>("FullScreenBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), "Full Screen");
    auto* close = bar->findChild<QAction*>(QString::number(ids::kCmdToggleFullScreen));
    // The bar's action carries the number of the full screen command as its name, like the menu
    // items do.
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close Full Screen");
    // Leaves by the bar's own button, while the command was used to enter, so both ways are
    // covered.
    close->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(window().IsFullScreen());
    // State and geometry are both compared: a window could be marked as maximised again and still
    // have the wrong size.
    EXPECT_EQ(window().windowState(), stateBefore) << "maximised " << maximised;
    EXPECT_EQ(window().geometry(), before) << "maximised " << maximised;
  }
}

TEST_F(MainFrameTest, ExternalScriptsAndLoadersShowTheDocumentsTrees) {
  // A program folder without scripts: both sub-menus are greyed.
  const std::filesystem::path bare = m_folder.path() / "bare";
  std::filesystem::create_directories(bare);
  // Both places where scripts are looked for point into the scratch folder, so scripts on the
  // machine running the test cannot appear. Each change of these folders is made with no session
  // alive, and the next Start() meets the new ones.
  platform::win::setProgramFolderForTesting(bare);
  platform::win::setInstalledDataFolderForTesting(m_folder.path() / "no-data");
  Start();
  QAction* scriptsItem = window().findChild<QAction*>(QString::number(ids::kCmdExternalScripts));
  QAction* loadersItem = window().findChild<QAction*>(QString::number(ids::kCmdExternalLoaders));
  ASSERT_NE(scriptsItem, nullptr);
  ASSERT_NE(loadersItem, nullptr);
  EXPECT_FALSE(scriptsItem->isEnabled()) << "no script tools";
  EXPECT_FALSE(loadersItem->isEnabled()) << "no loaders";
  // Ends the first session before the folders change.
  m_session.reset();

  // An installed program finds the shipped scripts in its data folder.
  const std::filesystem::path installed = m_folder.path() / "share";
  // The program folder stays bare in this part, so a script that shows up can only come from the
  // data folder.
  std::filesystem::create_directories(installed / "Scripts.Tools");
  std::ofstream(installed / "Scripts.Tools" / "Shipped.d") << "global main() { puts(\"shipped\"); return 1; }\n";
  platform::win::setInstalledDataFolderForTesting(installed);
  Start();
  QMenu* shipped = window().findChild<QAction*>(QString::number(ids::kCmdExternalScripts))->menu();
  EXPECT_TRUE(shipped->menuAction()->isEnabled());
  // No menu is really opened here, so the signal is given by hand before the items are read.
  Q_EMIT shipped->aboutToShow();
  ASSERT_EQ(shipped->actions().size(), 1);
  EXPECT_EQ(shipped->actions()[0]->text(), "Shipped");
  std::vector<std::string> printed;
  // The document keeps a function that refers to the local vector, so the session is reset further
  // down, while the vector still exists.
  window().Document()->SetConsole([&](const std::string& line) { printed.push_back(line); });
  shipped->actions()[0]->trigger();
  EXPECT_EQ(printed, (std::vector<std::string>{"shipped"}));
  m_session.reset();
  platform::win::setInstalledDataFolderForTesting({});

  // A program folder of the test's own with tool and loader scripts.
  const std::filesystem::path program = m_folder.path() / "program";
  // A folder below the tools folder is to show up as a sub-menu with the folder's name.
  std::filesystem::create_directories(program / "Scripts.Tools" / "Roads");
  std::filesystem::create_directories(program / "Scripts.Loaders");
  // The item's text comes from the file name: the extension goes and the underscore becomes a
  // space, giving "Check names".
  std::ofstream(program / "Scripts.Tools" / "Check_names.d") << "global main() { puts(\"checked\"); return 1; }\n";
  std::ofstream(program / "Scripts.Tools" / "Roads" / "Join_ends.d")
      << "// joins road ends\n//\n// #shortcut:ctrl+j\nglobal main() { puts(\"joined\"); return 1; }\n";
  std::ofstream(program / "Scripts.Loaders" / "Load_shapes.d") << "global main() { return 1; }\n";
  platform::win::setProgramFolderForTesting(program);
  Start();
  QMenu* scripts = window().findChild<QAction*>(QString::number(ids::kCmdExternalScripts))->menu();
  QMenu* loaders = window().findChild<QAction*>(QString::number(ids::kCmdExternalLoaders))->menu();
  EXPECT_TRUE(scripts->menuAction()->isEnabled());
  EXPECT_TRUE(loaders->menuAction()->isEnabled());
  std::vector<std::string> console;
  window().Document()->SetConsole([&](const std::string& line) { console.push_back(line); });

  Q_EMIT scripts->aboutToShow();
  // The two entries are the script and the Roads folder, not three, because the script inside the
  // folder belongs to its sub-menu.
  ASSERT_EQ(scripts->actions().size(), 2);
  EXPECT_EQ(scripts->actions()[0]->text(), "Check names");
  EXPECT_EQ(scripts->actions()[0]->objectName(), "29102");
  ASSERT_NE(scripts->actions()[1]->menu(), nullptr);
  EXPECT_EQ(scripts->actions()[1]->text(), "Roads");
  // Qt shows what follows a tab in an item's text as its shortcut. It is taken from the #shortcut
  // remark in the script's leading comment.
  QAction* join = scripts->actions()[1]->menu()->actions().at(0);
  EXPECT_EQ(join->text(), "Join ends\tCtrl+J");
  // Numbering runs on into the sub-menu: the script above has 29102 and this one 29103.
  EXPECT_EQ(join->objectName(), "29103");
  scripts->actions()[0]->trigger();
  EXPECT_EQ(console, (std::vector<std::string>{"checked"}));

  // The key goes to the main window and no menu is open, so the shortcut has to work by itself.
  QTest::keyClick(&window(), Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(console, (std::vector<std::string>{"checked", "joined"})) << "the script's shortcut runs it";

  Q_EMIT loaders->aboutToShow();
  ASSERT_EQ(loaders->actions().size(), 1);
  EXPECT_EQ(loaders->actions()[0]->text(), "Load shapes");
  // Loaders are numbered in a range apart from the tools.
  EXPECT_EQ(loaders->actions()[0]->objectName(), "32880");
  EXPECT_TRUE(loaders->actions()[0]->isEnabled());
  m_session.reset();
  // The folder is a setting of the whole process, so later tests need the usual one back.
  platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
}

TEST_F(MainFrameTest, PrintedLinesShowInTheOutputPaneUntilItIsCleared) {
  Start();
  auto* console = pane(ids::kOutputPane)->findChild<ConsoleView*>("ConsoleView");
  ASSERT_NE(console, nullptr);
  for (const char* line : {"first line", "second line", "third line"}) window().Document()->WriteMessageLine(line);
  EXPECT_EQ(console->toPlainText().toStdString(), "first line\nsecond line\nthird line\n");
  // Line n of the viewport, from the caret rectangle of the first line.
  const QRect firstCaret = console->cursorRect(QTextCursor(console->document()->firstBlock()));
  const auto lineRect = [&](int line) {
    const int height = firstCaret.height();
    return QRect(console->viewport()->mapTo(console, QPoint(0, firstCaret.top() + line * height)),
                 QSize(console->viewport()->width(), height));
  };
  QImage grab = console->grab().toImage();
  SaveGrab(grab, "console_three_lines.png");
  for (int line = 0; line < 6; ++line) {
    if (line < 3)
      EXPECT_GT(ForegroundPixels(grab, lineRect(line)), 20) << "line " << line;
    else
      EXPECT_EQ(ForegroundPixels(grab, lineRect(line)), 0) << "line " << line;
  }
  window().ExecuteCommand(ids::kCmdClearMessagePane);
  grab = console->grab().toImage();
  // The same six places are looked at again, since an emptied text could still leave old pixels on
  // screen.
  for (int line = 0; line < 6; ++line) EXPECT_EQ(ForegroundPixels(grab, lineRect(line)), 0) << "line " << line;
  EXPECT_TRUE(console->toPlainText().isEmpty());
}

TEST_F(MainFrameTest, AScriptsPrintedLinesShowInTheConsoleWhileItStillRuns) {
  Start();
  auto* console = pane(ids::kOutputPane)->findChild<ConsoleView*>("ConsoleView");
  ASSERT_NE(console, nullptr);
  // The script's indicator calls back into the window mid-run: what the
  // console holds and shows then, before the script has ended.
  struct Watcher : StatusDisplay {
    void SetPaneText(int pane, const std::string& text) override {
      // Other panes and other texts are passed over, so the record is taken at the moment the
      // "Midway" indicator appears.
      if (pane != kProgressPane || text.find("Midway") == std::string::npos) return;
      shownText = console->toPlainText().toStdString();
      picture = console->grab().toImage();
    }
    void RefreshMemoryPane() override {}
    void KeepAliveWithoutInput() override {}
    void ProgressEnded() override {}
    ConsoleView* console = nullptr;
    std::string shownText;
    QImage picture;
  } watcher;
  // The pointer is set before the watcher is installed, since its first call already uses it.
  watcher.console = console;
  StatusDisplay* previous = SetStatusDisplay(&watcher);
  const std::string script = m_folder.file("talk.d");
  // The first puts comes before the indicator and the second after it. The record made in between
  // must therefore hold the first line only.
  std::ofstream(script) << "global main() { puts(\"surveying the harbour\"); StartIndicator(\"Midway\", 2); "
                           "FinishIndicator(); puts(\"done\"); return 1; }\n";
  EXPECT_EQ(window().Document()->RunScriptFile(script, nullptr, nullptr), 1);
  // The earlier display comes back before the watcher goes out of scope.
  SetStatusDisplay(previous);
  EXPECT_EQ(watcher.shownText, "surveying the harbour\n");
  // A null picture would mean that the indicator never reached the watcher.
  ASSERT_FALSE(watcher.picture.isNull());
  const QRect caret = console->cursorRect(QTextCursor(console->document()->firstBlock()));
  const QRect firstLine(console->viewport()->mapTo(console, QPoint(0, caret.top())),
                        QSize(console->viewport()->width(), caret.height()));
  EXPECT_GT(ForegroundPixels(watcher.picture, firstLine), 20) << "the line shows mid-run";
  EXPECT_EQ(console->toPlainText().toStdString(), "surveying the harbour\ndone\n");
}

TEST_F(MainFrameTest, TheAboutBoxNamesProgramVersionAndCopyright) {
  AboutDialog about;
  about.show();
  QApplication::processEvents();
  EXPECT_EQ(about.windowTitle(), "About Halvern");
  EXPECT_EQ(about.objectName(), "100");
  // Pairs each label's number with its text. Two of the texts come from the program's version
  // data, so they are not spelled out twice.
  const struct {
    int id;
    std::string text;
  } labels[] = {{1107, GetAppVersionString("FileDescription")},
                {1105, "Version 1.2 (Build 487)"},
                {1106, GetAppVersionString("LegalCopyright")}};
  const QImage grab = about.grab().toImage();
  SaveGrab(grab, "about_box.png");
  for (const auto& l : labels) {
    auto* label = about.findChild<QLabel*>(QString::number(l.id));
    ASSERT_NE(label, nullptr) << l.id;
    // Without this check two empty strings would compare as equal, and a missing version text
    // would pass.
    EXPECT_FALSE(l.text.empty());
    EXPECT_EQ(label->text().toStdString(), l.text);
    EXPECT_GT(ForegroundPixels(grab, QRect(label->mapTo(&about, QPoint(0, 0)), label->size())), 30) << l.id;
  }
  EXPECT_NE(about.findChild<QPushButton*>("1"), nullptr);
}

TEST_F(MainFrameTest, LongWorkShowsItsProgressInTheLastPaneWhileInputIsDropped) {
  Start();
  std::int64_t now = 1000000;
  // The clock reads the local variable, so time moves only when the test moves it, and it must be
  // put back before the test ends.
  const MillisecondClock previousClock = SetStatusClock([&] { return now; });
  // A plain button takes the Output pane's place as a target whose clicks can be counted.
  auto* button = new QPushButton("Click", window().Pane(ids::kOutputPane));
  window().SetPaneView(ids::kOutputPane, button);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  QApplication::processEvents();
  MainStatusBar* status = window().StatusBar();
  // The picture of the idle bar is needed later to find out which parts the progress changed.
  const QImage before = status->grab().toImage();

  StatusProgressBegin("Compacting", 2500);
  // One millisecond passes with each position, so 1200 positions take 1.2 seconds on this clock
  // and only a few of them are shown.
  for (int position = 1; position <= 1200; ++position) {
    now += 1;
    StatusProgressSet(position);
    // Halfway through, a click and a key go to the button and another key to the window itself,
    // which shows that the block covers the whole window.
    if (position == 600) {
      QTest::mouseClick(button, Qt::LeftButton);
      QTest::keyClick(button, Qt::Key_Space);
      QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier);
    }
  }
  // Positions are shown at most every 100 ms: the last one after a pause.
  now += 101;
  // The same position is given once more, now that 101 ms have passed, so 1200 is sure to be on
  // display.
  StatusProgressSet(1200);
  EXPECT_EQ(status->Pane(kProgressPane)->text().toStdString(), "Compacting  1.200 of 2.500");
  EXPECT_TRUE(status->InputBlocked());
  EXPECT_EQ(clicks, 0) << "clicks and keys are dropped while the work runs";
  const QImage during = status->grab().toImage();
  SaveGrab(before, "status_before.png");
  SaveGrab(during, "status_during.png");
  // One rectangle around all changed pixels is enough: if it lies within the two panes, nothing
  // else in the bar has changed.
  const QRect changed = DifferenceBounds(before, during);
  const QRect lastPane(status->Pane(kProgressPane)->mapTo(status, QPoint(0, 0)), status->Pane(kProgressPane)->size());
  const QRect memoryPane(status->Pane(kMemoryPane)->mapTo(status, QPoint(0, 0)), status->Pane(kMemoryPane)->size());
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_TRUE(lastPane.united(memoryPane).contains(changed))
      << "changes only in the progress pane (and the memory text it refreshes)";
  EXPECT_GT(ForegroundPixels(during, lastPane), 40);

  StatusProgressEnd();
  EXPECT_FALSE(status->InputBlocked());
  EXPECT_EQ(status->Pane(kProgressPane)->text(), "");
  // The click that was dropped during the work counts now. A total of 1 also shows that the
  // earlier one was not merely held back.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  // The test's clock refers to a local variable and must not outlive this function.
  SetStatusClock(previousClock);
}

TEST_F(MainFrameTest, AScriptsIndicatorReachesTheStatusBarThroughTheHooks) {
  Start();
  // Progress is off here, yet the script's indicator below is shown. The end of the test shows the
  // hooks staying silent outside a script run.
  EXPECT_EQ(GetProgressEnabled(), 0) << "switched off by the start";
  // What the status bar was told meanwhile, while the window shows it too.
  struct Recorder : StatusDisplay {
    explicit Recorder(StatusDisplay* shown) : shown(shown) {}
    void SetPaneText(int pane, const std::string& text) override {
      // Only texts for the progress pane are recorded, but each text is passed on, so the window
      // looks as it would without the recorder.
      if (pane == kProgressPane) texts.push_back(text);
      shown->SetPaneText(pane, text);
    }
    void RefreshMemoryPane() override {}
    void KeepAliveWithoutInput() override {}
    void ProgressEnded() override { shown->ProgressEnded(); }
    StatusDisplay* shown;
    std::vector<std::string> texts;
  } recorder(window().StatusBar());
  StatusDisplay* previous = SetStatusDisplay(&recorder);
  // A clock that stands still: positions set during the run are only stored.
  const MillisecondClock previousClock = SetStatusClock([] { return std::int64_t{0}; });
  const std::string script = m_folder.file("busy.d");
  // The second indicator is left open on purpose, to see who closes it.
  std::ofstream(script) << "global main() { StartIndicator(\"Busy\", 10); SetIndicator(5); FinishIndicator(); "
                           "StartIndicator(\"Again\", 3); return 1; }\n";
  EXPECT_EQ(window().Document()->RunScriptFile(script, nullptr, nullptr), 1);
  // Position 5 leaves no text because the clock stands still. What remains is a start and an empty
  // text for each of the two indicators.
  EXPECT_EQ(recorder.texts, (std::vector<std::string>{"Busy  0 of 10", "", "Again  0 of 3", ""}))
      << "the run's end finishes an indicator left running";

  // The list is emptied so that only the two direct calls below can add to it.
  recorder.texts.clear();
  Tool_ProgressBegin("Hidden", 5);
  Tool_ProgressEnd();
  EXPECT_TRUE(recorder.texts.empty()) << "with progress switched off no hook touches the status bar";
  EXPECT_EQ(GetProgressEnabled(), 0);
  // The display and the clock are both shared by the process, and the recorder is about to go out
  // of scope.
  SetStatusDisplay(previous);
  SetStatusClock(previousClock);
}

TEST_F(MainFrameTest, AUserToolbarMadeInTheDialogIsThereAfterARestart) {
  Start();
  {
    // The inner block ends the dialog before the layout is saved. What was made in it reaches the
    // window through SetUserToolBars.
    UserToolBarDialog dialog(window().UserToolBars(), &window());
    dialog.show();
    QApplication::processEvents();
    dialog.findChild<QLineEdit*>("name")->setText("My tools");
    QTest::mouseClick(dialog.findChild<QPushButton*>("new"), Qt::LeftButton);
    // Commands are added after "new" was clicked, so there is a toolbar to take them.
    ASSERT_TRUE(dialog.AddCommand(57601));
    ASSERT_TRUE(dialog.AddCommand(1609));
    EXPECT_EQ(dialog.UserImageCount(), 0) << "no UserImages.bmp here: nothing loads, silently";
    const QImage grab = dialog.grab().toImage();
    SaveGrab(grab, "toolbar_dialog.png");
    auto* buttons = dialog.findChild<QWidget*>("buttons");
    EXPECT_GT(ForegroundPixels(grab, QRect(buttons->mapTo(&dialog, QPoint(0, 0)), buttons->size())), 30);
    window().SetUserToolBars(dialog.ToolBars());
  }
  // The layout is saved by hand, because the session below is dropped without closing its window.
  window().SaveLayout();
  QApplication::processEvents();
  auto* made = window().findChild<QToolBar*>(QString::number(ids::kFirstUserToolBar));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->windowTitle(), "My tools");
  EXPECT_TRUE(window().CommandAction(ids::kCmdFirstUserToolBar)->isEnabled());
  EXPECT_EQ(window().CommandAction(ids::kCmdFirstUserToolBar)->text().toStdString(), "My tools");

  // The old session goes first, so the new one can know the toolbar only from the stored settings.
  m_session.reset();
  Start();
  auto* again = window().findChild<QToolBar*>(QString::number(ids::kFirstUserToolBar));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->windowTitle(), "My tools");
  EXPECT_TRUE(again->isVisible());
  // Collects the commands in the order of the buttons, leaving separators out.
  std::vector<int> commands;
  for (QAction* action : again->actions())
    if (!action->isSeparator()) commands.push_back(action->objectName().toInt());
  // The two chosen commands keep their order, and the command to customise follows them at the
  // end.
  EXPECT_EQ(commands, (std::vector<int>{57601, 1609, ids::kCmdCustomize}));
}

TEST_F(MainFrameTest, AUserImageStripOfSixteenPixelImagesLoadsElseNothing) {
  kwtest::ScratchFolder folder("user_images");
  // 48 pixels of width make three images of 16.
  QImage strip(48, 16, QImage::Format_RGB32);
  strip.fill(Qt::red);
  const std::string good = (folder.path() / "UserImages.bmp").string();
  ASSERT_TRUE(strip.save(QString::fromStdString(good), "BMP"));
  EXPECT_EQ(LoadUserImages(good).size(), 3u);
  // A width of 20 is no multiple of 16. The strip is refused as a whole instead of yielding one
  // image and a rest.
  QImage odd(20, 16, QImage::Format_RGB32);
  odd.fill(Qt::blue);
  const std::string oddPath = (folder.path() / "odd.bmp").string();
  ASSERT_TRUE(odd.save(QString::fromStdString(oddPath), "BMP"));
  EXPECT_TRUE(LoadUserImages(oddPath).empty());
  // A file that is no picture and a path with no file both give an empty list, which the caller
  // can treat like a strip that was never there.
  std::ofstream((folder.path() / "junk.bmp").string()) << "not a picture";
  EXPECT_TRUE(LoadUserImages((folder.path() / "junk.bmp").string()).empty());
  EXPECT_TRUE(LoadUserImages((folder.path() / "missing.bmp").string()).empty());
}

TEST_F(MainFrameTest, AChartOnTheCommandLineOpensActiveAndClosingWritesTheSettings) {
  _chart_* made = app_test::makeCityPlanChart(m_folder.file("made.dcf"));
  ASSERT_NE(made, nullptr);
  const std::string town = m_folder.file("town.dcf");
  ASSERT_EQ(Load_SaveChartDcf(made, town.c_str()), 0);
  Load_CloseChart(made);

  // The path takes the place of a file named on the command line and is opened during the start.
  Start(town);
  _chart_* active = window().Document()->GetActiveChart();
  ASSERT_NE(active, nullptr);
  EXPECT_TRUE(window().Document()->HasChartFile(town));
  EXPECT_TRUE(window().CommandAction(ids::kCmdFirstRecentFile)->isVisible());

  // Run() does not return until the window closes, so the close is queued beforehand and takes
  // place once the event loop is running.
  QTimer::singleShot(0, [this] { window().close(); });
  EXPECT_EQ(m_session->Run(), 0);
  // The settings are read after the run has ended, so they hold what closing wrote.
  EXPECT_EQ(settings().readString("Recent File List", "File1", ""), town);
  EXPECT_TRUE(settings().findBytes(appcore::kWorkspaceSection, "MainFrameState").has_value());
  EXPECT_TRUE(settings().contains("Settings\\Meas", "Left"));
}

TEST_F(MainFrameTest, ARecentFileAlreadyLoadedOpensNothingElseItOpens) {
  _chart_* made = app_test::makeCityPlanChart(m_folder.file("made.dcf"));
  const std::string town = m_folder.file("town.dcf");
  ASSERT_EQ(Load_SaveChartDcf(made, town.c_str()), 0);
  Load_CloseChart(made);
  // The entry is written before the start, so the session finds it in its recent files.
  settings().writeString("Recent File List", "File1", town);
  Start();
  // A recent file is only listed, not opened, when the session starts.
  EXPECT_EQ(window().Document()->GetActiveChart(), nullptr);
  window().ExecuteCommand(ids::kCmdFirstRecentFile);
  ASSERT_NE(window().Document()->GetActiveChart(), nullptr);
  _chart_* first = window().Document()->GetActiveChart();
  // The same command again, now with the chart loaded: the count and the pointer below must both
  // stay as they are.
  window().ExecuteCommand(ids::kCmdFirstRecentFile);
  int charts = 0;
  for (_chart_* chart = window().Document()->GetNextChart(nullptr); chart;
       chart = window().Document()->GetNextChart(chart))
    ++charts;
  EXPECT_EQ(charts, 1);
  EXPECT_EQ(window().Document()->GetActiveChart(), first);
}


// Town charts written beside each other for the file commands.
std::vector<std::string> WriteTownCharts(const app_test::TempFolder& folder, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    // Each chart is built under a name of its own and then saved under the name asked for. Only
    // the saved paths are returned, in the order of the names.
    _chart_* made = app_test::makeCityPlanChart(folder.file("made_" + name));
    const std::string path = folder.file(name);
    EXPECT_EQ(Load_SaveChartDcf(made, path.c_str()), 0);
    Load_CloseChart(made);
    paths.push_back(path);
  }
  return paths;
}

// Asking for the chart after null gives the first one, and null comes back after the last, so a
// document without charts counts 0.
int ChartCount(TorvaneDoc& document) {
  int charts = 0;
  for (_chart_* chart = document.GetNextChart(nullptr); chart; chart = document.GetNextChart(chart)) ++charts;
  return charts;
}

TEST_F(MainFrameTest, TheToolbarsOpenButtonOpensTheChosenChartsAndListsThemAsRecentFiles) {
  const std::vector<std::string> paths = WriteTownCharts(m_folder, {"north.dcf", "south.dcf"});
  Start();
  std::vector<platform::ui::FileDialogRequest> asked;
  // Stands in for the user: notes what was asked and answers with both files. It refers to local
  // variables and is therefore removed at the end.
  platform::ui::setFileDialogPresenter([&](const platform::ui::FileDialogRequest& request) {
    asked.push_back(request);
    return platform::ui::FileDialogAnswer{platform::ui::kFileDialogOk, paths, 1};
  });
  QAction* open = window().CommandAction(ids::kCmdFileOpen);
  // The click goes to the toolbar's real button, so the way from button to command is tested too.
  QWidget* button = window().ToolBar(ids::kMainToolBar)->widgetForAction(open);
  ASSERT_NE(button, nullptr);
  window().UpdateCommandUi();
  ASSERT_TRUE(open->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);

  ASSERT_EQ(asked.size(), 1U);
  EXPECT_TRUE(asked[0].open);
  EXPECT_TRUE(asked[0].multiSelect);
  EXPECT_EQ(ChartCount(*window().Document()), 2);
  EXPECT_EQ(window().Document()->Settings().recentFileOpenPath, m_folder.path().string());
  // The last opened comes first in the File menu.
  EXPECT_EQ(window().CommandAction(ids::kCmdFirstRecentFile)->text().toStdString(), "&1 " + paths[1]);
  // The files were opened as north, then south, so south is number 1 and north number 2.
  EXPECT_EQ(window().CommandAction(ids::kCmdFirstRecentFile + 1)->text().toStdString(), "&2 " + paths[0]);
  EXPECT_FALSE(window().CommandAction(ids::kCmdFirstRecentFile + 2)->isVisible());
  platform::ui::setFileDialogPresenter({});
}

TEST_F(MainFrameTest, SaveCommandsFollowTheActiveChartAndSaveAsWritesTheChosenFile) {
  const std::vector<std::string> paths = WriteTownCharts(m_folder, {"harbour.dcf"});
  Start(paths[0]);
  TorvaneDoc& document = *window().Document();
  window().UpdateCommandUi();
  EXPECT_TRUE(window().CommandAction(ids::kCmdFileClose)->isEnabled());
  EXPECT_TRUE(window().CommandAction(ids::kCmdFileSaveAs)->isEnabled());
  EXPECT_FALSE(window().CommandAction(kCmdFileSave)->isEnabled()) << "nothing changed";
  // Setting the flag by hand stands for an edit; Save must become available although the chart
  // itself is the same.
  document.SetModifiedFlag(true);
  window().UpdateCommandUi();
  EXPECT_TRUE(window().CommandAction(kCmdFileSave)->isEnabled());

  const std::string copy = m_folder.file("harbour_copy.dcf");
  // The request must be one for saving, and the answer names a file that does not exist yet, so no
  // question about overwriting is due.
  platform::ui::setFileDialogPresenter([&](const platform::ui::FileDialogRequest& request) {
    EXPECT_FALSE(request.open);
    return platform::ui::FileDialogAnswer{platform::ui::kFileDialogOk, {copy}, 1};
  });
  QMenu* file = window().TopMenu("File");
  ASSERT_NE(file, nullptr);
  // The signal stands for opening the File menu, as a user would do before choosing the item.
  Q_EMIT file->aboutToShow();
  window().CommandAction(ids::kCmdFileSaveAs)->trigger();
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_FALSE(document.IsModified());

  // Save As has just cleared the modified flag, so closing has nothing to ask. A box would fail
  // the test through the presenter set in Start().
  document.OnCloseActiveChart();
  window().UpdateCommandUi();
  EXPECT_EQ(document.GetActiveChart(), nullptr);
  for (const int id : {ids::kCmdFileClose, kCmdFileSave, ids::kCmdFileSaveAs})
    EXPECT_FALSE(window().CommandAction(id)->isEnabled()) << id;
  EXPECT_FALSE(window().CommandAction(ids::kCmdSaveAll)->isEnabled());
  platform::ui::setFileDialogPresenter({});
}

TEST_F(MainFrameTest, ClosingTheWindowWithChangesAsksAndCancelKeepsIt) {
  const std::vector<std::string> paths = WriteTownCharts(m_folder, {"quay.dcf"});
  Start(paths[0]);
  window().Document()->SetModifiedFlag(true);
  std::vector<std::string> questions;
  // The presenter reads this variable at each question, so changing it between the two attempts
  // changes the user's answer.
  int answer = platform::ui::kIdCancel;
  // Replaces the presenter from Start(), for which a box would be a failure.
  platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    questions.push_back(request.text);
    return answer;
  });
  EXPECT_FALSE(window().close());
  EXPECT_TRUE(window().isVisible());
  // Exactly one question is expected; the assertion also guards the access to it below.
  ASSERT_EQ(questions.size(), 1U);
  EXPECT_EQ(questions[0], "Save changes to " + paths[0] + "?");

  // With No the changes are dropped and the window closes. The second question shows that the
  // cancelled attempt left the document marked as modified.
  answer = platform::ui::kIdNo;
  EXPECT_TRUE(window().close());
  EXPECT_FALSE(window().isVisible());
  EXPECT_EQ(questions.size(), 2U);
}

TEST_F(MainFrameTest, TheScaleBoxFollowsTheViewsScaleLikeTheStatusBar) {
  Start();
  // The focus is kept out of the box, since a box being typed in does not follow the view.
  window().setFocus();
  QComboBox* box = window().ScaleBox();
  window().UpdateCommandUi();
  EXPECT_EQ(box->currentText(), window().StatusBar()->Pane(2)->text()) << "the box starts at the document's scale";

  // The scale is set through the document and not the window, so the box has to learn of it during
  // the update.
  ASSERT_TRUE(window().Document()->SetScaleAtCenter(15000));
  window().UpdateCommandUi();
  EXPECT_EQ(window().StatusBar()->Pane(2)->text(), "1 : 15 000");
  EXPECT_EQ(box->currentText(), "1 : 15 000") << "a scale of no list entry is shown as text";

  ASSERT_TRUE(window().Document()->SetScaleAtCenter(25000));
  window().UpdateCommandUi();
  EXPECT_EQ(box->currentText(), "1 : 25 000");
  EXPECT_EQ(box->currentIndex(), 16) << "a standard scale selects its entry";
  const QImage grab = window().ToolBar(ids::kMainToolBar)->grab().toImage();
  SaveGrab(grab, "scale_box_following_the_view.png");
}

TEST_F(MainFrameTest, ADoubleClickOnAConsoleLineSelectsTheElementItNames) {
  const std::vector<std::string> paths = WriteTownCharts(m_folder, {"pier.dcf"});
  Start(paths[0]);
  TorvaneDoc& document = *window().Document();
  _chart_* chart = document.GetActiveChart();
  ASSERT_NE(chart, nullptr);
  std::int32_t node = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &node, {0, 0}), 0);
  ChFeatureTable* table = chart->featureTable;
  ChFeature* feature = ch_CreateFeature(60160, table, ch_ChartDictionary(table, 0));
  ASSERT_NE(feature, nullptr);
  // The user value is what the text "[fe-12]" below refers to; the selection is then checked
  // against the feature's row in the table.
  ASSERT_EQ(ch_SetFeatureUserValue(feature, table, 12), 0);
  const std::int32_t row = ch_FeatureRow(table, feature);

  auto* console = pane(ids::kOutputPane)->findChild<ConsoleView*>("ConsoleView");
  ASSERT_NE(console, nullptr);
  // This line carries its element as arguments, type 1 and the node's index, so a double click
  // need not read it out of the text.
  console->AddMessage(0, "\x01moved by the update", 1, node, 0);
  document.WriteMessageLine("Update #1 of <" + paths[0] + ">");
  document.WriteMessageLine("  [fe-12] depth changed");
  document.WriteMessageLine("End of Update #1");
  QApplication::processEvents();
  EXPECT_EQ(console->document()->firstBlock().text(), "moved by the update") << "byte 1: no element name";
  // Clicks four pixels to the right of the line's start and at half its height, which lands on the
  // text itself.
  const auto doubleClickLine = [&](int line) {
    const QTextBlock block = console->document()->findBlockByNumber(line);
    const QRect caret = console->cursorRect(QTextCursor(block));
    QTest::mouseDClick(console->viewport(), Qt::LeftButton, {}, QPoint(caret.left() + 4, caret.center().y()));
  };
  // Lists the selection as pairs of type and index, so that a comparison checks number, order and
  // content at once.
  const auto selected = [&] {
    std::vector<std::pair<int, int>> entries;
    for (int i = 0; i < document.GetSelectionCount(); ++i)
      entries.emplace_back(document.GetSelection(i).type, document.GetSelection(i).index);
    return entries;
  };

  doubleClickLine(0);
  EXPECT_EQ(selected(), (std::vector<std::pair<int, int>>{{1, node}})) << "the node the line was printed with";
  doubleClickLine(2);
  EXPECT_EQ(selected(), (std::vector<std::pair<int, int>>{{64, row}})) << "the feature of user value 12";
  doubleClickLine(3);
  EXPECT_TRUE(selected().empty()) << "a line without an element clears the selection";

  // A plain line naming a position centres the view on it (at a town's
  // scale: the empty chart opened with the whole world in view).
  ASSERT_TRUE(document.SetScaleAtCenter(10000));
  console->Print("pier head -- 47N : 9E");
  QApplication::processEvents();
  doubleClickLine(4);
  const platform::ui::Rect view = document.GetViewRect();
  GeodGeoPoint middle{};
  // The middle of the view is turned back into a position on the earth, which is in radians: 47
  // degrees are about 0.820. The tolerance of 0.001 is about 0.06 degrees.
  ASSERT_EQ(document.ViewToGeo({(view.left + view.right) / 2, (view.top + view.bottom) / 2}, middle), 1);
  EXPECT_NEAR(middle.lat, 47 * M_PI / 180, 0.001);
  EXPECT_NEAR(middle.lon, 9 * M_PI / 180, 0.001);
  // The position is marked by an inverted circle of radius 10 around it; the
  // same double click again takes it away.
  const auto grabMap = [&] {
    QApplication::processEvents();
    return m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage circled = grabMap();
  // The second double click on the line leaves the view where it is, so the two pictures should
  // differ only by the circle.
  doubleClickLine(4);
  const QImage removed = grabMap();
  _xy_ centre{};
  ASSERT_EQ(document.GeoToView({47 * M_PI / 180, 9 * M_PI / 180}, centre), 1);
  // Changes are looked for in a band from 6 to 14 pixels around the centre, four to either side of
  // the radius of 10. A full circle of that radius is about 63 pixels long, so more than 40 means
  // most of it was drawn.
  const auto [onRing, offRing] = kwtest::gdi::changesAroundRing(circled, removed, centre.x, centre.y, 6, 14);
  SaveGrab(circled, "console_position_circle.png");
  EXPECT_GT(onRing, 40);
  EXPECT_EQ(offRing, 0);

  // The interface font reaches the console.
  ASSERT_TRUE(document.SetInterfaceFont("DejaVu Sans", 13));
  EXPECT_EQ(console->font().family(), "DejaVu Sans");
  EXPECT_EQ(console->font(), FontOfTextHandle(document.GetTextFont())) << "as the other panes take it";
}

TEST_F(MainFrameTest, TheExecuteDialogListsTheFunctionsAndRunsTheChosenOne) {
  Start();
  const std::string script = m_folder.file("two.d");
  // The script has two functions and no main, so the user has to say which one to run.
  std::ofstream(script) << "global $survey() { puts(\"survey\"); } global $clean() { puts(\"clean\"); }\n";
  std::vector<std::string> console;
  window().Document()->SetConsole([&](const std::string& line) { console.push_back(line); });
  QImage grab;
  QRect rows[3];
  // Queued before the script starts, because the dialog holds up RunScriptFile until it is
  // answered. The results go into variables outside the function, since the dialog is gone when
  // they are checked.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Execute");
    auto* list = dialog->findChild<QListWidget*>("1011");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "clean") << "sorted";
    EXPECT_EQ(list->currentRow(), 0);
    // The row rectangles are moved from the list's view into the dialog, which is what the picture
    // shows.
    for (int r = 0; r < 2; ++r) rows[r] = list->visualItemRect(list->item(r)).translated(list->viewport()->mapTo(dialog, QPoint()));
    // The place where a third row would stand; it has to be blank.
    rows[2] = rows[1].translated(0, rows[1].height());
    grab = dialog->grab().toImage();
    // The second entry is chosen because the first is already selected. Running "survey" therefore
    // proves that the choice was used.
    list->setCurrentRow(1);
    QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  EXPECT_EQ(window().Document()->RunScriptFile(script, nullptr, nullptr), 1);
  EXPECT_EQ(console, std::vector<std::string>{"survey"});
  SaveGrab(grab, "execute_dialog_two_functions.png");
  EXPECT_GT(ForegroundPixels(grab, rows[0]), 10);
  EXPECT_GT(ForegroundPixels(grab, rows[1]), 10);
  EXPECT_EQ(ForegroundPixels(grab, rows[2]), 0) << "two rows only";
}

TEST_F(MainFrameTest, AFailingBuiltinOfAMenuRunLeavesItsNameAndReasonInTheConsoleAndACleanHost) {
  Start();
  auto* console = pane(ids::kOutputPane)->findChild<ConsoleView*>("ConsoleView");
  ASSERT_NE(console, nullptr);
  const std::string script = m_folder.file("fail.d");
  // The script starts an indicator and then fails: LoadOSM is given the text "many" where it wants
  // a number. The indicator is never finished by the script itself.
  std::ofstream(script) << "global main() { StartIndicator(\"Loading\", 10); "
                           "LoadOSM(\"a.osm\", \"many\", \"\", 0, 0, 0, 0, 0, 0); return 0; }\n";
  // The command asks for a script file, and this presenter answers with the one just written.
  const platform::ui::FileDialogPresenter previous = platform::ui::setFileDialogPresenter(
      [&](const platform::ui::FileDialogRequest&) {
        return platform::ui::FileDialogAnswer{platform::ui::kFileDialogOk, {script}, 1};
      });
  // Noted before the run, to show that a failed script leaves the current folder as it was.
  const std::filesystem::path folder = std::filesystem::current_path();
  window().ExecuteCommand(ids::kCmdRunExternalScript);
  platform::ui::setFileDialogPresenter(previous);
  QApplication::processEvents();
  // The number after the name agrees with the nine arguments passed in the script.
  EXPECT_TRUE(console->toPlainText().contains("LoadOSM*9: wrong argument type - number expected"))
      << console->toPlainText().toStdString();
  EXPECT_EQ(std::filesystem::current_path(), folder);
  EXPECT_FALSE(window().StatusBar()->Pane(0)->text().contains("Loading")) << "the progress ended";
  EXPECT_FALSE(window().StatusBar()->InputBlocked());
}

TEST_F(MainFrameTest, TheScaleCommandWithoutAShownBoxOpensTheScaleDialog) {
  Start();
  // With the toolbar hidden its scale box is not shown, and the command has to ask in a dialog
  // instead.
  window().ToolBar(ids::kMainToolBar)->hide();
  QApplication::processEvents();
  // Queued first, because the command does not return while its dialog is open.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "930");
    auto* combo = dialog->findChild<QComboBox*>("958");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "1 : 100 000") << "the document's scale";
    combo->setEditText("1 : 20 000");
    // The button named "1" accepts the dialog, and the typed scale is then applied.
    QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  window().ExecuteCommand(ids::kCmdCustomScale);
  EXPECT_DOUBLE_EQ(window().MapScale(), 20000);

  window().ToolBar(ids::kMainToolBar)->show();
  QApplication::processEvents();
  // Setting the index from code does not emit activated, which Qt keeps for a choice by the user,
  // so the signal is sent by hand.
  window().ScaleBox()->setCurrentIndex(16);
  Q_EMIT window().ScaleBox()->activated(16);
  EXPECT_DOUBLE_EQ(window().MapScale(), 25000) << "an entry chosen in the box's list";
}

TEST_F(MainFrameTest, TheEditorShowsItsPromptOverItsStatusTextAndAsksColoursThroughTheDialog) {
  WindowedSession& session = Start();
  ASSERT_NE(session.EditorUi(), nullptr);
  session.EditorUi()->ShowPrompt("L - Add Vertex;");
  // The status text arrives second but must wait behind the prompt. It appears only once the
  // prompt is emptied.
  session.EditorUi()->ShowStatusText("Create Area: add new");
  EXPECT_EQ(window().StatusBar()->Pane(0)->text().toStdString(), "L - Add Vertex;");
  session.EditorUi()->ShowPrompt("");
  EXPECT_EQ(window().StatusBar()->Pane(0)->text().toStdString(), "Create Area: add new");
  std::string text;
  EXPECT_TRUE(session.EditorUi()->CommandMessageText(551, text));
  EXPECT_EQ(text, "Create new area");
  // Takes the place of the colour dialog: it fills in a colour and returns true, as if the user
  // had accepted it.
  session.EditorUi()->SetColourChooser([](QWidget*, std::uint32_t& colour) {
    colour = 0x00FF00;
    return true;
  });
  // The command asks the chooser, and the colour it gave must then be the document's edit colour.
  EXPECT_TRUE(session.Document().OnCommand(32797));
  EXPECT_EQ(session.Document().GetDocColour(DraskEditorDoc::DocColour::Edit), 0x00FF00u);
}

}  // namespace
}  // namespace app
