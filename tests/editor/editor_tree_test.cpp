// The editor tree over the harness's paper chart: its roots in both
// groupings, ranges of a large class, the queried groups and their
// synchronisation, contour texts and the commands on the selected item.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "editor/editor_tree.h"
#include "editor/object_label.h"

#include <gtest/gtest.h>

#include <numeric>

#include "appcore/uni_string.h"
#include "chart/model/chart_digests.h"
#include "editor/editor_settings.h"
#include "support/geodesy/projection.h"
#include "support/geodesy/projection_slots.h"
#include "support/tool/options.h"
#include "tests/editor/query_fixture.h"

namespace editor_test {
namespace {

using platform::ui::kIdNo;
using platform::ui::kIdYes;
using namespace ctx_tree;

std::string treeText(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

// A view that keeps the hints it hears.
class HintRecorder : public platform::ui::View {
 public:
  platform::ui::Rect GetClientRect() const override { return {}; }
  void OnUpdate(platform::ui::View*, std::int64_t hint, void* object) override {
    hints.push_back(hint);
    if (hint == kHintEditCoordinates || hint == kHintScriptChanges)
      lists.push_back(*static_cast<std::vector<ChElementRef>*>(object));
  }
  std::vector<std::int64_t> hints;
  std::vector<std::vector<ChElementRef>> lists;
};

class EditorTreeTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    tree = std::make_unique<DraskEditorTree>();
    tree->SetDocument(doc.get());
    doc->SetEditorTree(tree.get());
  }
  void TearDown() override {
    editor::ResetSettings();
    tree.reset();
    QueryTest::TearDown();
  }

  std::vector<std::string> texts(const QModelIndex& parent = {}) {
    std::vector<std::string> out;
    for (int row = 0; row < tree->Model().rowCount(parent); ++row)
      out.push_back(treeText(tree->ItemText(tree->Model().index(row, 0, parent))));
    return out;
  }
  // The ring of one closed edge from a new node at start through the bends.
  void closedRing(_xy_ start, const std::vector<_xy_>& bends, ChElementRef* ring) {
    const std::int32_t at = chRefIndex(node(start));
    std::int32_t edge = 0;
    ASSERT_EQ(ch_CreateEdge(&chart->topology, &edge, at, at, static_cast<std::int32_t>(bends.size()), bends.data(),
                            nullptr),
              CH_OK);
    *ring = chMakeRef(edge, kChKindEdge);
  }
  QModelIndex root(const std::string& text) {
    for (int row = 0; row < tree->Model().rowCount(); ++row) {
      const QModelIndex item = tree->Model().index(row, 0);
      if (treeText(tree->ItemText(item)) == text) return item;
    }
    return {};
  }
  QModelIndex child(const QModelIndex& parent, const std::string& text) {
    for (int row = 0; row < tree->Model().rowCount(parent); ++row) {
      const QModelIndex item = tree->Model().index(row, 0, parent);
      if (treeText(tree->ItemText(item)) == text) return item;
    }
    return {};
  }
  void select(const QModelIndex& item) { tree->SelectItem(item); }
  void treeCommand(int id) { EXPECT_TRUE(tree->OnCommand(id)) << id; }
  std::string label(std::int32_t row) {
    std::u16string text;
    editor::FormatObjectLabel(text, chart, row, tree->LabelFlags());
    return treeText(text);
  }

  std::unique_ptr<DraskEditorTree> tree;
};

TEST_F(EditorTreeTest, TheElementActionHighlightsOnlyALiveElementAndSelectElementAddsItOnce) {
  const std::int32_t a = chRefIndex(node({0, 0}));
  const std::int32_t b = chRefIndex(node({100, 100}));
  const auto selected = [&] {
    std::vector<std::pair<int, int>> entries;
    for (int i = 0; i < doc->GetSelectionCount(); ++i)
      entries.emplace_back(doc->GetSelection(i).type, doc->GetSelection(i).index);
    return entries;
  };
  using Entries = std::vector<std::pair<int, int>>;
  doc->AddSelection(kChKindNode, a, 0, nullptr, chart);
  for (const int show : {0, 1}) {
    tree->ApplyActionToElement(kChKindNode, b, 0, show);
    EXPECT_EQ(selected(), (Entries{{1, b}})) << "the element alone, show " << show;
  }
  tree->ApplyActionToElement(kChKindNode, 999, 0, 1);
  EXPECT_TRUE(selected().empty()) << "a missing element only clears the highlighting";
  tree->SelectElement(kChKindNode, a, false);
  tree->SelectElement(kChKindNode, a, true);
  tree->SelectElement(kChKindNode, 999, false);
  EXPECT_EQ(selected(), (Entries{{1, a}})) << "once, and live elements only";
}

TEST_F(EditorTreeTest, TheRootsFollowEditAllAndFullTopology) {
  feature(1651);
  DictHandle* s57 = ch_DictionaryById(3);
  ASSERT_NE(s57, nullptr);
  ASSERT_NE(ch_CreateFeature(static_cast<std::uint16_t>(Dict_GetItemCode(Dict_GetObjectItem(0, s57), s57)), table(),
                             s57),
            nullptr);
  const std::string paperTitle = std::string("Dictionary <") + Dict_GetTitle(paper) + ">";
  const std::string s57Title = std::string("Dictionary <") + Dict_GetTitle(s57) + ">";

  tree->ShowChart(nullptr);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Chart description", "Nodes", "Edges", paperTitle, s57Title}));

  editor::Settings().fullTopology = true;
  editor::Settings().editAll = false;
  tree->ShowChart(nullptr);
  std::vector<std::string> expected{"Chart description", "Nodes", "Edges", "Contours", "Areas"};
  for (int n = 0; n < Dict_GetObjectCount(paper); ++n)
    expected.push_back(Dict_GetItemTitle(Dict_GetObjectItem(n, paper), paper));
  EXPECT_EQ(texts(), expected);

  table()->flags = (table()->flags & ~kChFormatTypeMask) | kFormatWithoutDescription;
  tree->ShowChart(nullptr);
  EXPECT_EQ(texts()[0], "Nodes") << "a table of format type 12 has no description";
}

TEST_F(EditorTreeTest, ALargeClassIsListedInRangesOf20000) {
  // The table sized at once (creating one by one searches for free user values).
  ASSERT_EQ(ch_AllocFeatures(1652, table(), 45000, paper), 0);
  for (std::int32_t row = 0; row < 45000; ++row) ch_FeatureAt(table(), row)->flags |= kChFeatureLive;
  table()->liveCount = 45000;
  editor::Settings().editAll = false;
  tree->ShowChart(nullptr);
  const QModelIndex lines = root(Dict_GetItemTitle(Dict_ObjectItemByCode(1652, paper), paper));
  ASSERT_TRUE(lines.isValid());
  ASSERT_EQ(tree->ExpandItem(lines), 1);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"1 - 20000", "20001 - 40000", "40001 - 45000"}));
  const QModelIndex last = tree->Model().index(2, 0, lines);
  EXPECT_EQ(tree->ItemData(last), Data(kTreeFeatureRange, 44999));
  ASSERT_EQ(tree->ExpandItem(last), 1);
  ASSERT_EQ(tree->Model().rowCount(last), 5000);
  EXPECT_EQ(tree->ItemData(tree->Model().index(0, 0, last)), Data(kFeature, 40000));
  EXPECT_EQ(treeText(tree->ItemText(tree->Model().index(0, 0, last))), label(40000));
}

TEST_F(EditorTreeTest, QueriedGroupsListTheirMembersClassesAndFollowDeletions) {
  const std::int32_t a = feature(1651), b = feature(1651), line = feature(1652), stranger = feature(1651);
  ch_FeatureAt(table(), stranger)->block->classCode = 4321;  // a class the dictionary lacks
  tree->ShowChart(nullptr);
  doc->AddRemoveQueried(0, {a, line, stranger});
  doc->AddRemoveQueried(2, {a, b});
  EXPECT_EQ(texts().back(), "*Queried Objects #3: 2") << "the refreshed set becomes the active one";
  EXPECT_EQ(treeText(tree->ItemText(tree->FindQueriedGroup(0))), "Queried Objects #1: 3");

  const QModelIndex first = tree->FindQueriedGroup(0);
  ASSERT_EQ(tree->ExpandItem(first), 1);
  EXPECT_EQ(texts(first), (std::vector<std::string>{Dict_GetItemTitle(Dict_ObjectItemByCode(1651, paper), paper),
                                                     Dict_GetItemTitle(Dict_ObjectItemByCode(1652, paper), paper),
                                                     "?[code 4321]"}));
  const QModelIndex symbols = tree->Model().index(0, 0, first);
  ASSERT_EQ(tree->ExpandItem(symbols), 1);
  EXPECT_EQ(texts(symbols), std::vector<std::string>{label(a)}) << "only members, not every symbol";

  // A member of two sets is deleted: both lose it, both counts follow.
  ch_DeleteFeature(chart, a);
  tree->RefreshFeature(a);
  EXPECT_EQ(doc->QueriedRows(0), (std::vector<std::int32_t>{line, stranger}));
  EXPECT_EQ(doc->QueriedRows(2), std::vector<std::int32_t>{b});
  EXPECT_EQ(treeText(tree->ItemText(tree->FindQueriedGroup(0))), "Queried Objects #1: 2");
  EXPECT_EQ(treeText(tree->ItemText(tree->FindQueriedGroup(2))), "*Queried Objects #3: 1");
  EXPECT_TRUE(texts(symbols).empty());

  // The group's commands.
  select(tree->FindQueriedGroup(0));
  treeCommand(kCmdTreeActiveQueried);
  EXPECT_EQ(doc->GetActiveQuerySet(), 1);
  EXPECT_EQ(treeText(tree->ItemText(tree->FindQueriedGroup(0))), "*Queried Objects #1: 2");
  EXPECT_EQ(treeText(tree->ItemText(tree->FindQueriedGroup(2))), "Queried Objects #3: 1");
  treeCommand(kCmdTreeQueriedPresentation);
  EXPECT_TRUE(doc->QueriedSet(0).queriedPresentation);
  select(tree->FindQueriedGroup(2));
  treeCommand(kCmdTreeQueriedPresentation);
  EXPECT_FALSE(doc->QueriedSet(0).queriedPresentation) << "one set at a time";
  treeCommand(editor::kCmdClearQueried);
  EXPECT_FALSE(doc->QueriedSet(2).inUse);
  EXPECT_FALSE(tree->FindQueriedGroup(2).isValid());
  select(tree->FindQueriedGroup(0));
  treeCommand(kCmdTreeActiveQueried);
  EXPECT_EQ(doc->GetActiveQuerySet(), 0) << "the active set's command makes none active";
}

TEST_F(EditorTreeTest, FeatureCommandsToggleDeleteAndEditCoordinates) {
  const std::int32_t kept = feature(1651), removed = feature(1652);
  setGeometry(removed, line({10, 10}, {90, 90}));
  setGeometry(kept, node({50, 10}));
  editor::Settings().editAll = false;
  tree->ShowChart(nullptr);
  const QModelIndex lines = root(Dict_GetItemTitle(Dict_ObjectItemByCode(1652, paper), paper));
  ASSERT_EQ(tree->ExpandItem(lines), 1);
  const QModelIndex item = tree->Model().index(0, 0, lines);
  select(item);

  treeCommand(kCmdTreeToggleQueried);
  EXPECT_EQ(doc->QueriedRows(0), std::vector<std::int32_t>{removed});
  treeCommand(kCmdTreeToggleQueried);
  EXPECT_FALSE(doc->QueriedSet(0).inUse);

  HintRecorder other;
  other.SetDocument(doc.get());
  treeCommand(kCmdTreeEditCoordinates);
  ASSERT_EQ(other.lists.size(), 1u);
  EXPECT_EQ(other.lists[0], std::vector<ChElementRef>{chMakeRef(removed, 64)});

  answers = {kIdNo};
  treeCommand(kCmdTreeDeleteElement);
  EXPECT_EQ(questions, std::vector<std::string>{"Delete " + label(removed)});
  EXPECT_FALSE(ch_IsRowFree(table(), removed)) << "No keeps it";

  const std::int32_t linesBefore = chart->topology.tables->lines.live;
  doc->calls.clear();
  answers = {kIdYes};
  treeCommand(kCmdTreeDeleteElement);
  EXPECT_TRUE(ch_IsRowFree(table(), removed));
  EXPECT_EQ(chart->topology.tables->lines.live, linesBefore - 1) << "its line goes with it";
  EXPECT_EQ(std::count(doc->calls.begin(), doc->calls.end(), "PushUndo"), 1) << "one undo step";
  EXPECT_TRUE(texts(lines).empty());
  EXPECT_TRUE(doc->IsModified());
  other.SetDocument(nullptr);
}

TEST_F(EditorTreeTest, TheChartDescriptionFollowsTheProjection) {
  tree->ShowChart(nullptr);
  GeodProjection& p = *chart->projection;
  const GeodProjection saved = p;
  p.params.setF64(geod_slot::kTmFalseEasting, 500000);
  p.params.setU32(geod_slot::kTmZoneWidth, 6);
  struct Case {
    std::uint32_t code;
    std::vector<std::string> projection;  // the projection line and the starts of the lines after it
  };
  const std::vector<Case> cases = {
      {17004, {"Projection: Lambert"}},
      {17264, {"Projection: Polyconic"}},
      {19797, {"Projection: UTM", "Central meridian: ", "Zone width: 6", "Offset: 499800.0"}},
      {21101, {"Projection: Mercator", "Main latitude: "}},
      {21347, {"Projection: Cassini - Zoldner"}},
      {21348,
       {"Projection: No projection", "DSCU width (Lat): ", "DSCU mul.factor (Lat): ", "DSCU width (Lon): ",
        "DSCU mul.factor (Lon): "}},
      {21351, {"Projection: Gauss - Krueger", "Central meridian: ", "Zone width: 6", "Offset: 500000.0"}},
      {21619, {"Projection: Stereographic"}},
      {4711, {"Projection: unknown"}},
  };
  for (const Case& c : cases) {
    p.code = c.code;
    const std::vector<std::string> lines = tree->DescriptionLines();
    const std::vector<std::string> heads{"Internal datum: ", "Scale: 1 : ", "North border: ", "West border: ",
                                         "South border: ", "East border: "};
    ASSERT_GE(lines.size(), heads.size() + c.projection.size()) << c.code;
    for (std::size_t i = 0; i < heads.size(); ++i) EXPECT_EQ(lines[i].rfind(heads[i], 0), 0u) << lines[i];
    const bool paper = c.code != 21348;
    std::size_t at = heads.size();
    if (paper) {
      EXPECT_EQ(lines[at].rfind("Paper size [mm]: ", 0), 0u) << c.code;
      EXPECT_EQ(lines[at + 1].rfind("Relate [1/mm]: ", 0), 0u) << c.code;
      at += 2;
    }
    ASSERT_EQ(lines.size(), at + c.projection.size()) << c.code;
    for (std::size_t i = 0; i < c.projection.size(); ++i)
      EXPECT_EQ(lines[at + i].rfind(c.projection[i], 0), 0u) << lines[at + i];
  }
  p = saved;
  const QModelIndex description = root("Chart description");
  ASSERT_EQ(tree->ExpandItem(description), 1);
  std::vector<std::string> shown;  // the lines are ANSI text, the items UTF-16
  for (const std::string& line : tree->DescriptionLines()) shown.push_back(QString::fromLatin1(line.c_str()).toStdString());
  EXPECT_EQ(texts(description), shown);
}

// A document that has attached a graphic library to the chart, by any of
// the names the workbench attaches with.
class LibraryDoc : public HarnessDoc {
 public:
  std::string AttachedGraphicLibrary(_chart_*) const override { return library; }
  std::string library;
};

class EditorTreeLibraryTest : public EditorTreeTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<LibraryDoc>(); }
  LibraryDoc& libraryDoc() { return static_cast<LibraryDoc&>(*doc); }
};

// The description's last line names the chart's graphic library, without
// folder or library ending; a chart without one has no such line.
TEST_F(EditorTreeLibraryTest, TheDescriptionNamesTheChartsGraphicLibrary) {
  tree->ShowChart(nullptr);
  const struct {
    const char* attached;
    const char* line;  // null: no library line
  } cases[] = {
      {"", nullptr},
      {"Paper", "Graphic Library: Paper"},
      {"/opt/halvern/Paper.shm", "Graphic Library: Paper"},
      {"C:\\Maps\\Sea.DIC", "Graphic Library: Sea"},
      {"roads.Shm", "Graphic Library: roads"},
      {"plan.dcf", "Graphic Library: plan.dcf"},
  };
  for (const auto& c : cases) {
    libraryDoc().library = c.attached;
    const std::vector<std::string> lines = tree->DescriptionLines();
    ASSERT_FALSE(lines.empty());
    const auto named = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.rfind("Graphic Library", 0) == 0; });
    EXPECT_EQ(named, c.line ? 1 : 0) << c.attached;
    if (c.line) {
      EXPECT_EQ(lines.back(), c.line) << c.attached;
    }
  }
}

// The collapse hint (low 16 bits 4, high byte 0x04, bits 16 to 18 equal 2)
// folds the tree; near misses leave it open.
TEST_F(EditorTreeTest, OnlyTheCollapseHintFoldsTheTree) {
  node({10, 10});
  tree->ShowChart(nullptr);
  const struct {
    std::int64_t hint;
    bool collapses;
  } cases[] = {{0x04020004, true},  {0x040A0004, true},  {0x03020004, false},
               {0x04010004, false}, {0x04060004, false}, {0x04020003, false}, {4, false}};
  for (const auto& c : cases) {
    const QModelIndex nodes = root("Nodes");
    if (!tree->IsExpanded(nodes)) {
      ASSERT_EQ(tree->ExpandItem(nodes), 1);
    }
    ASSERT_GT(tree->Model().rowCount(nodes), 0);
    doc->UpdateAllViews(nullptr, c.hint, nullptr);
    EXPECT_EQ(tree->Model().rowCount(root("Nodes")) == 0, c.collapses) << std::hex << c.hint;
  }
}

// Integer chart coordinates (bit 0x200 of option 24) are no angle format:
// the borders then show degrees, minutes and seconds with the letter first,
// and finding points show as "[x : y]".
TEST_F(EditorTreeTest, IntegerChartCoordinatesShowInPointsButNotInBorders) {
  tree->ShowChart(nullptr);
  const int saved = Tool_SetOption(TOOL_OPT_COORD_FORMAT, 0);
  const double north = std::max(chart->projection->geoBounds[0], chart->projection->geoBounds[2]);
  const auto latitude = [](double angle, int format) {
    CUniString text;
    text.FormatLatitude(angle, format, -1);
    return "North border: " + text.ToCString();
  };
  const _xy_ point{120, -45};
  const std::u16string geographic = tree->PointText(point);
  EXPECT_EQ(tree->DescriptionLines().at(2), latitude(north, Tool_GetOption(TOOL_OPT_COORD_FORMAT)));

  Tool_SetOption(TOOL_OPT_COORD_FORMAT, 0x200 | 0x8);  // whole chart units; minutes would be asked otherwise
  const std::string border = tree->DescriptionLines().at(2);
  EXPECT_EQ(border, latitude(north, 0x400 | 0x10));
  EXPECT_EQ(border.find_first_of("0123456789", std::string("North border: ").size()), std::string("North border: ").size() + 1)
      << "the letter comes first: " << border;
  EXPECT_EQ(tree->PointText(point), u"[120 : -45]");
  EXPECT_EQ(tree->PointText({static_cast<std::int32_t>(0x80000000), 0}), u"... : ...");
  Tool_SetOption(TOOL_OPT_COORD_FORMAT, 0);
  EXPECT_EQ(tree->PointText(point), geographic);
  EXPECT_EQ(geographic.find(u" : "), geographic.find(u'\xB0') + 1) << "latitude, then longitude";
  Tool_SetOption(TOOL_OPT_COORD_FORMAT, saved);
}

TEST_F(EditorTreeTest, WithoutFullTopologyAFeatureShowsItsGeometryElements) {
  // A line of two edges, the second walked backwards, and an area of one edge.
  const std::int32_t a = chRefIndex(node({10, 10})), b = chRefIndex(node({50, 10})), c = chRefIndex(node({90, 10}));
  std::int32_t ab = 0, cb = 0, contour = 0;
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &ab, a, b, 0, nullptr, nullptr), CH_OK);
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &cb, c, b, 0, nullptr, nullptr), CH_OK);
  const std::vector<ChElementRef> refs{chMakeRef(ab, 0), chMakeRef(cb, kChRefReversed)};
  ASSERT_EQ(ch_CreateLine(&chart->topology, &contour, 2, refs.data()), CH_OK);
  const std::int32_t lineFeature = feature(1652), areaFeature = feature(1653);
  setGeometry(lineFeature, chMakeRef(contour, kChKindLine));
  const ChElementRef area = square({200, 200}, 50);
  setGeometry(areaFeature, area);
  editor::Settings().editAll = false;
  tree->ShowChart(nullptr);

  struct Case {
    std::uint16_t classCode;
    std::string geometry;
    std::vector<std::string> suffixes;  // of the element items, in order
  };
  const Case cases[] = {
      {1652, "Line geometry", {"", ", reverse"}},
      {1653, "Area geometry", {" contour begins"}},
  };
  for (const Case& c : cases) {
    const QModelIndex cls = root(Dict_GetItemTitle(Dict_ObjectItemByCode(c.classCode, paper), paper));
    ASSERT_EQ(tree->ExpandItem(cls), 1);
    const QModelIndex item = tree->Model().index(0, 0, cls);
    ASSERT_EQ(tree->ExpandItem(item), 1);
    const std::vector<std::string> children = texts(item);
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.back(), c.geometry);
    const QModelIndex geometry = tree->Model().index(static_cast<int>(children.size()) - 1, 0, item);
    ASSERT_EQ(tree->ExpandItem(geometry), 1);
    const std::vector<std::string> elements = texts(geometry);
    ASSERT_EQ(elements.size(), c.suffixes.size()) << c.geometry;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      EXPECT_EQ(elements[i].rfind("Edge", 0), 0u) << elements[i];
      EXPECT_TRUE(elements[i].ends_with(c.suffixes[i]) &&
                  (c.suffixes[i].empty() ? elements[i].find(",") == std::string::npos : true))
          << elements[i];
    }
  }
}

TEST_F(EditorTreeTest, DeletingAnElementAsksByNameAndShowsTheEnginesRefusal) {
  const std::int32_t lonely = chRefIndex(node({500, 500}));
  const ChElementRef used = line({10, 10}, {90, 10});
  const ChElementTables& tables = *chart->topology.tables;
  const std::int32_t edge = chRefIndex(tables.lines.records[chRefIndex(used)].refs[0]);
  const std::int32_t endNode = tables.edges.records[edge].beginNode;
  tree->ShowChart(nullptr);
  ASSERT_EQ(tree->ExpandItem(root("Nodes")), 1);
  struct Case {
    std::int32_t node;
    std::vector<std::string> messages;  // after the question
    bool deleted;
  };
  const Case cases[] = {
      {endNode, {"Chart engine error 4"}, false},  // an edge ends there
      {lonely, {}, true},
  };
  for (const Case& c : cases) {
    const QModelIndex item = tree->FindNodeItem(c.node);
    ASSERT_TRUE(item.isValid()) << c.node;
    select(item);
    questions.clear();
    doc->calls.clear();
    answers = {kIdYes};
    treeCommand(kCmdTreeDeleteElement);
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0].rfind("Delete Node", 0), 0u) << questions[0];
    EXPECT_EQ(std::vector<std::string>(questions.begin() + 1, questions.end()), c.messages) << c.node;
    EXPECT_EQ((chart->topology.tables->nodes.records[c.node].flags & kChNodeLive) == 0, c.deleted) << c.node;
    EXPECT_EQ(std::count(doc->calls.begin(), doc->calls.end(), "PushUndo"), 1);
  }
}

TEST_F(EditorTreeTest, WithoutFullTopologyAnEdgeCountsItsUsersThroughContoursAndAreas) {
  // An edge used by a line feature's contour and, as a ring, by an area feature.
  const ChElementRef contour = line({10, 10}, {90, 10});
  const std::int32_t edge = chRefIndex(chart->topology.tables->lines.records[chRefIndex(contour)].refs[0]);
  setGeometry(feature(1652), contour);
  const std::int32_t loopNode = chRefIndex(node({300, 300}));
  const std::vector<_xy_> inner{{400, 300}, {400, 400}};
  std::int32_t loop = 0, area = 0;
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &loop, loopNode, loopNode, 2, inner.data(), nullptr), CH_OK);
  const ChElementRef ring = chMakeRef(loop, kChKindEdge);
  ASSERT_EQ(ch_CreateArea(&chart->topology, &area, 1, &ring), CH_OK);
  setGeometry(feature(1653), chMakeRef(area, kChKindArea));
  setGeometry(feature(1653), chMakeRef(area, kChKindArea));
  tree->ShowChart(nullptr);
  ASSERT_EQ(tree->ExpandItem(root("Edges")), 1);
  struct Case {
    std::int32_t edge;
    std::string referenced;
  };
  const Case cases[] = {{edge, "Referenced objects: 1"}, {loop, "Referenced objects: 2"}};
  for (const Case& c : cases) {
    const QModelIndex item = tree->FindEdgeItem(c.edge);
    ASSERT_TRUE(item.isValid());
    ASSERT_EQ(tree->ExpandItem(item), 1);
    ASSERT_GE(tree->Model().rowCount(item), 2);
    EXPECT_EQ(tree->ItemData(tree->Model().index(0, 0, item)), Data(kVertices, kSummary)) << "the vertex list first";
    EXPECT_EQ(treeText(tree->ItemText(tree->Model().index(1, 0, item))), c.referenced);
    ASSERT_EQ(tree->ExpandItem(item), 1);
    EXPECT_EQ(tree->Model().rowCount(item), 0) << "collapsed again";
  }
}

TEST_F(EditorTreeTest, ContourTextsTellTheirFindings) {
  const ChElementRef ref = line({10, 10}, {90, 10});
  const std::int32_t n = chRefIndex(ref);
  ChLineRecord& record = chart->topology.tables->lines.records[n];
  tree->ShowChart(nullptr);
  const std::string name = treeText(tree->GetContourText(n));
  struct Case {
    std::uint16_t flags;
    std::string suffix;
  };
  const Case cases[] = {
      {0, ""},
      {kChElemMarked, " phantom"},
      {kChElemClosedRing | kChElemOrientation, " (->)"},
      {kChElemClosedRing, " (<-)"},
      {kChElemChecked, " tested"},
      {kChElemChecked | kChElemDegenerate, " tested, degenerat"},
      {kChElemChecked | kChElemClosedRing | kChElemSelfCrossing | kChElemOverlapping, " (<-) tested, selfcrossed"},
      {kChElemChecked | kChElemClosedRing | kChElemOverlapping, " (<-) tested, tightened"},
      {kChElemChecked | kChElemOverlapping | kChElemSelfCrossing, " tested, tightened, selfcrossed"},
      {kChElemChecked | kChElemOrientation, " tested"},  // broken shows only for a contour an area uses
  };
  const std::uint16_t live = record.flags & kChElemLive;
  for (const Case& c : cases) {
    record.flags = live | c.flags;
    const std::string text = treeText(tree->GetContourText(n));
    EXPECT_EQ(text.substr(0, name.size()), name);
    EXPECT_EQ(text.substr(name.size()), c.suffix) << std::hex << c.flags;
  }
}

// "&Test" forgets what an element's last test found and tests it again: a
// ring contour whose edge was bent into a bow tie after its test shows the
// new finding, and the other views hear of the change.
TEST_F(EditorTreeTest, TheTestCommandTestsTheSelectedContourAgain) {
  editor::Settings().fullTopology = true;
  ChElementRef ref{};
  ASSERT_NO_FATAL_FAILURE(closedRing({0, 0}, {{1000, 1000}, {1000, 0}, {0, 1000}}, &ref));
  std::int32_t contour = 0;
  ASSERT_EQ(ch_CreateLine(&chart->topology, &contour, 1, &ref), CH_OK);
  ChLineRecord& record = chart->topology.tables->lines.records[contour];
  record.flags = (record.flags & kChElemLive) | kChElemChecked;  // tested before it was bent
  tree->ShowChart(nullptr);
  ASSERT_EQ(tree->ExpandItem(root("Contours")), 1);
  const QModelIndex item = tree->FindContourItem(contour);
  ASSERT_TRUE(item.isValid());
  EXPECT_EQ(treeText(tree->ItemText(item)).find("selfcrossed"), std::string::npos);
  HintRecorder other;
  other.SetDocument(doc.get());
  select(item);
  treeCommand(kCmdTreeTest);
  EXPECT_TRUE(record.flags & kChElemChecked);
  EXPECT_TRUE(record.flags & kChElemSelfCrossing);
  const QModelIndex shown = tree->FindContourItem(contour);
  ASSERT_TRUE(shown.isValid());
  EXPECT_NE(treeText(tree->ItemText(shown)).find(" tested, selfcrossed"), std::string::npos)
      << treeText(tree->ItemText(shown));
  EXPECT_FALSE(other.hints.empty()) << "the other views hear of the change";
  other.SetDocument(nullptr);

  // A group item is no element: nothing is tested.
  select(root("Contours"));
  record.flags = (record.flags & kChElemLive) | kChElemChecked;
  treeCommand(kCmdTreeTest);
  EXPECT_EQ(record.flags & ~kChElemLive, kChElemChecked);
}

TEST_F(EditorTreeTest, ReassemblyFailuresLeaveTheChartAndTheUserUndo) {
  editor::Settings().fullTopology = true;
  // A contour of a point edge alone, and a user's edit before the command.
  const std::int32_t n = chRefIndex(node({500, 500}));
  std::int32_t loop = 0, dot = 0;
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &loop, n, n, 0, nullptr, nullptr), CH_OK);
  const ChElementRef point = chMakeRef(loop, 0);
  ASSERT_EQ(ch_CreateLine(&chart->topology, &dot, 1, &point), CH_OK);
  tree->ShowChart(nullptr);
  const QModelIndex contours = root("Contours");
  ASSERT_EQ(tree->ExpandItem(contours), 1);
  const QModelIndex item = tree->FindContourItem(dot);
  ASSERT_TRUE(item.isValid());
  select(item);
  const std::uint32_t before = ch_ChartFingerprint(chart);
  treeCommand(kCmdTreeReassemble);
  EXPECT_EQ(questions, std::vector<std::string>{"Cannot reassemble line"});
  EXPECT_EQ(ch_ChartFingerprint(chart), before);
}

TEST_F(EditorTreeTest, EditsReachTheTreeAndTheOtherViewsAsSyncTreeOnEditSays) {
  const ChElementRef a = node({10, 10}), b = node({20, 20});
  const ChElementRef edge = chMakeRef(chRefIndex(line({30, 30}, {40, 40})), kChKindEdge);
  tree->ShowChart(nullptr);
  HintRecorder other;
  other.SetDocument(doc.get());
  const QModelIndex nodes = root("Nodes");
  // The edges' group is collapsed: its references are left out.
  const std::vector<ChElementRef> changed{b, a, b, chMakeRef(1, kChKindEdge)};
  (void)edge;
  for (const int sync : {0, 1, 2}) {
    editor::Settings().syncTreeOnEdit = sync;
    if (!tree->IsExpanded(nodes)) {
      ASSERT_EQ(tree->ExpandItem(nodes), 1);
    }
    const int listed = tree->Model().rowCount(nodes);
    chart->topology.tables->nodes.records[chRefIndex(a)].x = 15;  // a's text changes
    other.lists.clear();
    tree->NotifyElementsChanged(static_cast<int>(changed.size()), changed.data());
    ASSERT_EQ(other.lists.size(), 1u) << sync;
    EXPECT_EQ(other.lists[0], (std::vector<ChElementRef>{b, a})) << "sorted, once each, last first";
    const QModelIndex item = tree->FindNodeItem(chRefIndex(a));
    switch (sync) {
      case 0:
        ASSERT_TRUE(item.isValid());
        EXPECT_NE(treeText(tree->ItemText(item)), treeText(tree->GetNodeText(chRefIndex(a)))) << "left as it was";
        break;
      case 1:
        EXPECT_EQ(tree->Model().rowCount(nodes), listed);
        ASSERT_TRUE(item.isValid());
        EXPECT_EQ(treeText(tree->ItemText(item)), treeText(tree->GetNodeText(chRefIndex(a)))) << "refreshed";
        break;
      default:
        EXPECT_EQ(tree->Model().rowCount(nodes), 0) << "collapsed";
    }
    chart->topology.tables->nodes.records[chRefIndex(a)].x = 10;
  }
  other.SetDocument(nullptr);
}

// The document with real snapshots, so that Undo can be watched.
class SnapshotDoc : public HarnessDoc {
 public:
  int PushUndo() override {
    calls.push_back("PushUndo");
    return DraskEditorDoc::PushUndo();
  }
  void DropUnchangedUndo() override { DraskEditorDoc::DropUnchangedUndo(); }
  bool HasUndo() const override { return DraskEditorDoc::HasUndo(); }
  using DraskEditorDoc::PushUndo;
};

class EditorTreeUndoTest : public EditorTreeTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<SnapshotDoc>(); }
  void userEdit() {
    static_cast<SnapshotDoc&>(*doc).PushUndo();
    node({700, 700});
    static_cast<SnapshotDoc&>(*doc).DropUnchangedUndo();
  }
  // An area over the ring, selected in the tree's open "Areas" group.
  void selectNewArea(ChElementRef ring, std::int32_t* area) {
    ASSERT_EQ(ch_CreateArea(&chart->topology, area, 1, &ring), CH_OK);
    tree->ShowChart(nullptr);
    ASSERT_EQ(tree->ExpandItem(root("Areas")), 1);
    select(tree->FindAreaItem(*area));
  }
};

// The document with its dialogs recorded.
class DialogDoc : public HarnessDoc {
 public:
  void RunObjectDialog(std::int32_t row) override { calls.push_back("Object " + std::to_string(row)); }
  void RunLinkDialog(std::int32_t row) override { calls.push_back("Links " + std::to_string(row)); }
  void RunBatchEdit(int set) override { calls.push_back("BatchEdit " + std::to_string(set)); }
  void EditObjectOnChart(std::uint32_t kind, std::int32_t index, int) override {
    calls.push_back("EditOnChart " + std::to_string(kind) + " " + std::to_string(index));
  }
};

class EditorTreeDialogTest : public EditorTreeTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<DialogDoc>(); }
};

TEST_F(EditorTreeDialogTest, CommandsReachTheDialogsAndTheHighlighting) {
  const std::int32_t a = feature(1651), b = feature(1652);
  setGeometry(b, line({10, 10}, {90, 90}));
  editor::Settings().editAll = false;
  tree->ShowChart(nullptr);
  doc->AddRemoveQueried(0, {a, b});
  const QModelIndex lines = root(Dict_GetItemTitle(Dict_ObjectItemByCode(1652, paper), paper));
  ASSERT_EQ(tree->ExpandItem(lines), 1);
  select(tree->Model().index(0, 0, lines));
  doc->calls.clear();
  for (const int id : {kCmdTreeEditAttributes, kCmdTreeEditLinks, kCmdTreeEditGeometry}) treeCommand(id);
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"Object " + std::to_string(b), "Links " + std::to_string(b),
                                                   "EditOnChart 64 " + std::to_string(b)}));

  select(tree->FindQueriedGroup(0));
  doc->calls.clear();
  treeCommand(editor::kCmdEditQueried);
  treeCommand(kCmdTreeHighlightQueried);
  EXPECT_EQ(doc->calls, std::vector<std::string>{"BatchEdit 0"});
  const auto marks = doc->Highlights();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].number, b) << "from the last member";
  EXPECT_EQ(marks[1].number, a);
  EXPECT_EQ(marks[0].kind, 64u);

  treeCommand(kCmdTreeColourQueried);
  EXPECT_EQ(ui.colourDialogs, 1) << "the frame's colour dialog";
  EXPECT_EQ(doc->QueriedSet(0).colour, -1) << "the colour dialog was cancelled";
  ui.chosenColour = 0x0000FF;
  treeCommand(kCmdTreeColourQueried);
  EXPECT_EQ(doc->QueriedSet(0).colour, 0x0000FF);
  EXPECT_EQ(doc->GetQueriedSetOf(a), 0x0000FF);
  treeCommand(kCmdTreeColourQueried);
  EXPECT_EQ(doc->QueriedSet(0).colour, -1) << "a coloured set loses its colour";
  EXPECT_EQ(doc->GetQueriedSetOf(a), -1);
}

TEST_F(EditorTreeUndoTest, UndoRebuildsTheQueriedGroupAndTheOpenBranches) {
  const std::int32_t member = feature(1651), other = feature(1651);
  editor::Settings().editAll = false;
  tree->ShowChart(nullptr);
  doc->AddRemoveQueried(0, {member});
  doc->AddRemoveQueried(1, {other});
  const QModelIndex symbols = root(Dict_GetItemTitle(Dict_ObjectItemByCode(1651, paper), paper));
  ASSERT_EQ(tree->ExpandItem(symbols), 1);
  ASSERT_EQ(tree->Model().rowCount(symbols), 2);
  select(tree->FindItemByData(Data(kFeature, static_cast<std::uint32_t>(member)), symbols));
  answers = {kIdYes};
  treeCommand(kCmdTreeDeleteElement);
  ASSERT_TRUE(ch_IsRowFree(table(), member));
  EXPECT_EQ(treeText(tree->ItemText(tree->FindQueriedGroup(0))), "Queried Objects #1: 0");
  EXPECT_EQ(tree->Model().rowCount(symbols), 1);

  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_FALSE(ch_IsRowFree(table(), member));
  EXPECT_EQ(treeText(tree->ItemText(tree->FindQueriedGroup(0))), "*Queried Objects #1: 0")
      << "rebuilt with its count and made the active set";
  EXPECT_EQ(doc->GetActiveQuerySet(), 1);
  const QModelIndex again = root(Dict_GetItemTitle(Dict_ObjectItemByCode(1651, paper), paper));
  EXPECT_TRUE(tree->IsExpanded(again));
  EXPECT_EQ(tree->Model().rowCount(again), 2) << "the open class filled again with the restored feature";
}

TEST_F(EditorTreeUndoTest, AFailedAreaReassemblyKeepsTheUsersUndo) {
  editor::Settings().fullTopology = true;
  userEdit();
  ASSERT_EQ(doc->UndoCount(), 1u);
  // An area whose only ring is an open edge: no ring can be assembled.
  const std::int32_t from = chRefIndex(node({100, 100})), to = chRefIndex(node({200, 100}));
  std::int32_t open = 0, area = 0;
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &open, from, to, 0, nullptr, nullptr), CH_OK);
  ASSERT_NO_FATAL_FAILURE(selectNewArea(chMakeRef(open, kChKindEdge), &area));
  const std::uint32_t before = ch_ChartFingerprint(chart);
  treeCommand(kCmdTreeReassemble);
  EXPECT_EQ(questions, std::vector<std::string>{"Cannot reassemble area"});
  EXPECT_EQ(ch_ChartFingerprint(chart), before);
  EXPECT_EQ(doc->UndoCount(), 1u) << "the user's edit can still be undone";
  EXPECT_EQ(doc->RedoCount(), 0u);

  // A bow tie falls into two areas.
  ChElementRef tieRing{};
  ASSERT_NO_FATAL_FAILURE(closedRing({1000, 1000}, {{2000, 2000}, {2000, 1000}, {1000, 2000}}, &tieRing));
  std::int32_t tie = 0;
  ASSERT_NO_FATAL_FAILURE(selectNewArea(tieRing, &tie));
  questions.clear();
  treeCommand(kCmdTreeReassemble);
  EXPECT_EQ(questions, std::vector<std::string>{"1 new area(s) created"});
  EXPECT_EQ(doc->UndoCount(), 2u) << "the reassembly is one undo step";

  // A ring crossing itself twice falls into three areas: two of them new.
  ChElementRef chainRing{};
  ASSERT_NO_FATAL_FAILURE(
      closedRing({5000, 5000}, {{6000, 6000}, {7000, 5000}, {7000, 6000}, {6000, 5000}, {5000, 6000}}, &chainRing));
  std::int32_t three = 0;
  ASSERT_NO_FATAL_FAILURE(selectNewArea(chainRing, &three));
  const std::int32_t areasBefore = chart->topology.tables->areas.live;
  questions.clear();
  treeCommand(kCmdTreeReassemble);
  EXPECT_EQ(questions, std::vector<std::string>{"2 new area(s) created"});
  EXPECT_EQ(chart->topology.tables->areas.live, areasBefore + 2);
  EXPECT_EQ(doc->UndoCount(), 3u);
}

}  // namespace
}  // namespace editor_test
