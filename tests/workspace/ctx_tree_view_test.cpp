// The dataset tree on its item model, without a window: the roots a chart
// gives, expansion on demand with groups of 20000, the children and texts of
// every item kind, the context menu and the action commands, and the locate
// requests that list members send to the document's views.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "workspace/ctx_tree_view.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/attr_list.h"
#include "chart/model/dataset_params.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_compiler.h"
#include "support/geodesy/geographic_grid.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/win/codepage.h"
#include "support/geodesy/projection.h"
#include "tests/workspace/workspace_fixture.h"

namespace {

using namespace ctx_tree;
using workspace_test::WorkspaceTest;

struct Hint {
  std::int64_t hint;
  ChElementRef ref;
  std::int32_t sub;
  _chart_* chart;
};

// A view that records the tree's requests.
class HintView : public platform::ui::View {
 public:
  platform::ui::Rect GetClientRect() const override { return {0, 0, 10, 10}; }
  void OnUpdate(platform::ui::View*, std::int64_t hint, void* object) override {
    const auto* objector = static_cast<const CtxTreeObjector*>(object);
    if (objector) hints.push_back({hint, objector->ref, objector->subPosition, objector->chart});
  }
  std::vector<Hint> hints;
};

// A document that counts what the tree asks of it.
class TreeDocument : public CtxSheetDoc {
 public:
  int ShowElement(int type, int index, int subIndex, _chart_* chart) override {
    shown.push_back({type, index, subIndex});
    return CtxSheetDoc::ShowElement(type, index, subIndex, chart);
  }
  int AddSelection(int type, int index, int subIndex, ChTopology* topology, _chart_* chart) override {
    selected.push_back({type, index, subIndex});
    return CtxSheetDoc::AddSelection(type, index, subIndex, topology, chart);
  }
  std::vector<std::vector<int>> shown;
  std::vector<std::vector<int>> selected;
};

// A tree with record names in its listing.
class NamedTree : public CtxTreeView {
 public:
  std::uint32_t style = 0;
  std::uint32_t GetNameStyle() override { return style; }
};

DictHandle* compileDictionary(const std::string& title, int version) {
  const std::string text = "int4 version " + std::to_string(version) + "; string title \"" + title + "\";" + R"(
      idcode ListOfAllObjects { BOYLAT LNDMRK buoysp };
      idcode ListOfAllAttributes { COLOUR OBJNAM HORDAT };
      BOYLAT { uint2 dx90code 17; string title "Buoy, lateral"; idcode group_A { COLOUR OBJNAM }; }
      LNDMRK { uint2 dx90code 74; string title "Landmark"; idcode group_A { OBJNAM }; }
      buoysp { uint2 dx90code 19; string title "Buoy, special purpose"; }
      COLOUR { uint2 dx90code 75; string title "Colour"; byte type 2;
               string values { "white" "black" "red" "green" }; }
      OBJNAM { uint2 dx90code 116; string title "Object name"; byte type 8; }
      HORDAT { uint2 dx90code 1000; string title "Horizontal datum"; byte type 1; string values { "WGS 72" "WGS 84" }; }
  )";
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(text.c_str(), error);
  EXPECT_NE(tree, nullptr) << error;
  if (!tree) return nullptr;
  // A chart keeps one dictionary per file title.
  std::snprintf(tree->title, sizeof tree->title, "%s", title.c_str());
  int code = 0;
  return Dict_OpenTree(tree, &code);
}

// A document with one chart: nodes 1 to 4, edge 1 from node 1 to node 2 over
// a middle vertex, edge 2 from node 2 to node 3, a contour of both edges, an
// area over the contour, and features of two dictionaries.
class TreeTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1000, 1, 1000, 1, 50000, 1, "W84", &projection);
    m_chart = Load_OpenChart("tree", &projection, 0, workspace_test::freesChartContentOnClose());
    ASSERT_EQ(ch_InitEmptyTopology(&m_chart->topology, 0, 0, 8, 8, 8, 8, kChHasCrossRefs | kChHasIdAttrs), 0);
    ChTopology* topology = &m_chart->topology;
    std::int32_t index = 0;
    for (const _xy_ point : {_xy_{10000, 59000}, _xy_{10100, 59100}, _xy_{10200, 59000}, _xy_{10300, 59300}})
      ASSERT_EQ(ch_CreateNode(topology, &index, point), 0);
    const _xy_ middle{10050, 59020};
    ASSERT_EQ(ch_CreateEdge(topology, &index, 1, 2, 1, &middle, nullptr), 0);
    ASSERT_EQ(ch_CreateEdge(topology, &index, 2, 3, 0, nullptr, nullptr), 0);
    const ChElementRef contourEdges[] = {chMakeRef(1, 0), chMakeRef(2, 0)};
    ASSERT_EQ(ch_CreateLine(topology, &index, 2, contourEdges), 0);
    const ChElementRef ring = chMakeRef(1, 0);
    ASSERT_EQ(ch_CreateArea(topology, &index, 1, &ring), 0);

    m_first = compileDictionary("First catalogue", 3);
    m_second = compileDictionary("Second catalogue", 13);  // the newest, an edition 3 kind
    ASSERT_TRUE(m_first && m_second);
    m_table = ch_CreateFeatureTable();
    m_chart->featureTable = m_table;
    ch_AddChartDictionary(m_table, m_first);
    ch_AddChartDictionary(m_table, m_second);
    ASSERT_EQ(m_document.AddChart(m_chart, nullptr), 1);
    m_document.SetActiveChart(m_chart);
    m_tree.SetDocument(&m_document);
    m_hints.SetDocument(&m_document);
  }
  void TearDown() override {
    m_tree.SetDocument(nullptr);
    m_hints.SetDocument(nullptr);
    m_chart->featureTable = nullptr;
    ch_DestroyFeatureTable(m_table);
    m_document.ShutdownContexts();
    Dict_Close(m_first);
    Dict_Close(m_second);
    WorkspaceTest::TearDown();
  }

  std::int32_t feature(std::uint16_t code, DictHandle* dictionary, ChElementRef geometry = 0) {
    ChFeature* record = ch_CreateFeature(code, m_table, dictionary);
    EXPECT_NE(record, nullptr);
    if (geometry) {
      EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, m_chart), 0);
    }
    return ch_FeatureRow(m_table, record);
  }

  QModelIndex root(std::uint32_t tag) { return m_tree.FindChildItem(tag, 0, {}); }
  QModelIndex child(const QModelIndex& parent, int row) { return m_tree.Model().index(row, 0, parent); }
  int children(const QModelIndex& item) { return m_tree.Model().rowCount(item); }
  std::vector<std::u16string> texts(const QModelIndex& parent) {
    std::vector<std::u16string> result;
    for (int row = 0; row < children(parent); ++row) result.push_back(m_tree.ItemText(child(parent, row)));
    return result;
  }
  std::vector<std::uint32_t> data(const QModelIndex& parent) {
    std::vector<std::uint32_t> result;
    for (int row = 0; row < children(parent); ++row) result.push_back(m_tree.ItemData(child(parent, row)));
    return result;
  }
  // Expands the item and returns the child whose data is the given word.
  QModelIndex open(const QModelIndex& item, std::uint32_t childData) {
    if (!children(item)) m_tree.ExpandItem(item);
    for (int row = 0; row < children(item); ++row)
      if (m_tree.ItemData(child(item, row)) == childData) return child(item, row);
    ADD_FAILURE() << "no child 0x" << std::hex << childData;
    return {};
  }

  // The summary's members.
  QModelIndex members(const QModelIndex& summary) {
    if (!children(summary)) m_tree.ExpandItem(summary);
    return summary;
  }

  TreeDocument m_document;
  NamedTree m_tree;
  HintView m_hints;
  _chart_* m_chart = nullptr;
  ChFeatureTable* m_table = nullptr;
  DictHandle* m_first = nullptr;
  DictHandle* m_second = nullptr;
};

TEST_F(TreeTest, TheInitialDisplayMakesAtMostSixRootsWithTheirMarks) {
  for (int i = 0; i < 50; ++i) feature(17, m_first);
  m_tree.OnInitialUpdate();
  EXPECT_EQ(m_tree.GetChart(), m_chart);
  EXPECT_EQ(texts({}), (std::vector<std::u16string>{u"Data set description", u"Nodes", u"Edges", u"Contours", u"Areas",
                                                     u"Feature objects"}));
  EXPECT_EQ(data({}), (std::vector<std::uint32_t>{0xD0000000, 0xF1000000, 0xF4000000, 0xF8000000, 0xFC000000,
                                                  0xA0000000}));
  for (int row = 0; row < 5; ++row) {
    const QModelIndex item = child({}, row + 1);
    EXPECT_TRUE(m_tree.Model().hasChildren(item)) << row;  // the expand mark before children exist
    EXPECT_EQ(children(item), 0);
    EXPECT_EQ(m_tree.ItemImage(item), std::vector<int>({0, 1, 2, 3, 5})[static_cast<std::size_t>(row)]);
  }
}

TEST_F(TreeTest, OtherDisplaysShowOneDictionaryOrTheClasses) {
  m_tree.ShowChart(m_chart, kShowFeatures | 2);
  EXPECT_EQ(texts({}), std::vector<std::u16string>{u"Dictionary <Second catalogue>"});
  EXPECT_EQ(data({}), std::vector<std::uint32_t>{0xA0000002});

  m_tree.ShowChart(m_chart, kShowClasses);
  EXPECT_EQ(texts({}), (std::vector<std::u16string>{u"Buoy, lateral", u"Landmark", u"Buoy, special purpose"}));
  EXPECT_EQ(data({}), (std::vector<std::uint32_t>{0xA1000000 | 17, 0xA1000000 | 74, 0xA1000000 | 19}));
  // A class at the root has no dictionary item above it: no children.
  EXPECT_EQ(m_tree.ExpandItem(child({}, 0)), 1);
  EXPECT_EQ(children(child({}, 0)), 0);

  m_tree.ShowChart(m_chart, kShowClasses | 74);
  EXPECT_EQ(texts({}), std::vector<std::u16string>{u"Landmark"});

  m_chart->featureTable = nullptr;  // without a feature table only the description could show
  m_tree.ShowChart(m_chart, kShowInitial);
  EXPECT_EQ(children({}), 0);
  m_chart->featureTable = m_table;
}

TEST_F(TreeTest, TheContextMenuAndTheActionCommands) {
  m_tree.OnInitialUpdate();
  const auto menu = [&] { return m_tree.ContextMenuItems(); };
  std::vector<CtxMenuItem> items = menu();
  ASSERT_EQ(items.size(), 7u);
  const std::vector<std::pair<int, std::string>> expected = {
      {1667, "Overview then Highlight"}, {1642, "&Highlight"}, {1643, "&Overview"}, {0, ""},
      {1644, "Previous Object"},         {0, ""},              {1664, "Save to File"}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].command, expected[i].first);
    EXPECT_EQ(items[i].text, expected[i].second);
  }
  EXPECT_TRUE(items[1].checked);  // Highlight is the first action
  EXPECT_FALSE(items[2].checked);
  EXPECT_FALSE(items[6].enabled);  // nothing selected
  // Routed through the tree, "Save to File" is greyed as its menu item is.
  const auto saveEnabled = [&] {
    platform::ui::CommandState state;
    EXPECT_TRUE(m_tree.OnUpdateCommand(kCmdTreeSaveToFile, state));
    return state.enabled;
  };
  EXPECT_FALSE(saveEnabled());

  m_tree.SelectItem(root(kNodes));
  EXPECT_TRUE(menu()[6].enabled);  // an item with children to come
  EXPECT_TRUE(saveEnabled());
  m_tree.ExpandItem(root(kNodes));
  m_tree.SelectItem(child(root(kNodes), 0));
  m_tree.ExpandItem(child(root(kNodes), 0));
  m_tree.SelectItem(child(child(root(kNodes), 0), 0));  // "Referenced edges: 1", then a leaf below it
  m_tree.ExpandItem(m_tree.GetSelectedItem());
  m_tree.SelectItem(child(m_tree.GetSelectedItem(), 0));
  EXPECT_FALSE(menu()[6].enabled);

  // 1643 makes Overview the action, a second 1643 none, 1642 Highlight again.
  EXPECT_TRUE(m_tree.OnCommand(kCmdTreeOverview));
  EXPECT_EQ(m_tree.GetAction(), 1643u);
  EXPECT_TRUE(menu()[2].checked);
  m_tree.OnCommand(kCmdTreeOverview);
  EXPECT_EQ(m_tree.GetAction(), 0u);
  EXPECT_FALSE(menu()[1].checked || menu()[2].checked);
  m_tree.OnCommand(kCmdTreeHighlight);
  EXPECT_EQ(m_tree.GetAction(), 1642u);
  m_tree.OnCommand(kCmdTreeHighlight);
  EXPECT_EQ(m_tree.GetAction(), 0u);
  m_tree.OnCommand(kCmdTreeOverviewThenHighlight);
  EXPECT_EQ(m_tree.GetAction(), 1642u);
}

TEST_F(TreeTest, ExpandingTwiceDiscardsTheChildrenAndRebuildsTheCurrentState) {
  m_tree.OnInitialUpdate();
  const QModelIndex nodes = root(kNodes);
  EXPECT_EQ(m_tree.ExpandItem(nodes), 1);
  EXPECT_EQ(children(nodes), 4);
  EXPECT_TRUE(m_tree.IsExpanded(nodes));
  EXPECT_EQ(m_tree.ExpandItem(nodes), 1);
  EXPECT_EQ(children(nodes), 0);
  EXPECT_FALSE(m_tree.IsExpanded(nodes));
  EXPECT_TRUE(m_tree.Model().hasChildren(nodes));  // can be expanded again
  ASSERT_EQ(ch_DeleteNode(&m_chart->topology, 4), 0);
  m_tree.ExpandItem(nodes);
  EXPECT_EQ(data(nodes), (std::vector<std::uint32_t>{0xF1000001, 0xF1000002, 0xF1000003}));
}

TEST_F(TreeTest, TheDispatchOverTheItemDataWords) {
  const std::int32_t buoy = feature(17, m_first, chMakeRef(1, kChKindNode));
  m_tree.OnInitialUpdate();
  const QModelIndex node1 = open(root(kNodes), 0xF1000001);
  const QModelIndex edge1 = open(root(kEdges), 0xF4000001);
  const QModelIndex contour = open(root(kContours), 0xF8000001);
  const QModelIndex area = open(root(kAreas), 0xFC000001);
  const QModelIndex dictionary = open(root(kFeatureObjects), 0xA0000001);
  const QModelIndex cls = open(dictionary, 0xA1000000 | 17);
  const QModelIndex feat = open(cls, 0xB0000000 | static_cast<std::uint32_t>(buoy));
  struct Case {
    const char* what;
    QModelIndex item;
    int result;
    int childCount;
  };
  const auto run = [&](const Case& c) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.item.isValid());
    if (children(c.item)) m_tree.CollapseItem(c.item);
    EXPECT_EQ(m_tree.ExpandItem(c.item), c.result);
    EXPECT_EQ(children(c.item), c.childCount);
  };
  for (const Case& c : {Case{"node item", node1, 1, 2}, Case{"edge item", edge1, 1, 2},
                        Case{"contour item", contour, 1, 2}, Case{"area item", area, 1, 1},
                        Case{"feature item", feat, 1, 1}})
    run(c);
  // Members are made by their element's expansion, so they are taken one by one.
  run({"vertices", open(edge1, 0xF5FFFFFF), 1, 3});
  run({"middle vertex", child(open(edge1, 0xF5FFFFFF), 1), 0, 0});
  run({"edge owners", open(edge1, 0xF6FFFFFF), 1, 1});
  run({"node edges", open(node1, 0xF2FFFFFF), 1, 1});
  run({"referenced objects", open(node1, 0xF0FFFFFF), 1, 1});
  run({"referencing feature", child(open(node1, 0xF0FFFFFF), 0), 0, 0});
  run({"contour edges", open(contour, 0xF9FFFFFF), 1, 2});
  run({"contour areas", open(contour, 0xFAFFFFFF), 1, 1});
  run({"area rings", open(area, 0xFDFFFFFF), 1, 1});
  run({"geometry", open(feat, 0xB1FFFFFF), 1, 0});
  // Node item: its referencing features, then its edges; edge item: vertices and owners.
  EXPECT_EQ(texts(node1), (std::vector<std::u16string>{u"Referenced objects: 1", u"Referenced edges: 1"}));
  EXPECT_EQ(texts(edge1), (std::vector<std::u16string>{u"Vertices: 3", u"Referenced contours and areas: 1"}));
  EXPECT_EQ(texts(contour), (std::vector<std::u16string>{u"Referenced areas: 1", u"Edges: 2"}));
  EXPECT_EQ(texts(area), std::vector<std::u16string>{u"Contours: 1"});
}

TEST_F(TreeTest, ListMembersAskTheViewsToLocateTheirElements) {
  const std::int32_t buoy = feature(17, m_first, chMakeRef(1, kChKindEdge));
  m_tree.OnInitialUpdate();
  const QModelIndex edge1 = open(root(kEdges), 0xF4000001);
  const QModelIndex vertices = members(open(edge1, 0xF5FFFFFF));
  const QModelIndex objects = members(open(edge1, 0xF0FFFFFF));
  const QModelIndex owners = members(open(edge1, 0xF6FFFFFF));
  const QModelIndex contourEdges = members(open(open(root(kContours), 0xF8000001), 0xF9FFFFFF));
  struct Case {
    const char* what;
    QModelIndex member;
    std::vector<ChElementRef> located;
    std::int32_t sub;
  };
  const Case cases[] = {
      {"first vertex: the begin node", child(vertices, 0), {chMakeRef(1, 1)}, -1},
      {"middle vertex: nothing", child(vertices, 1), {}, -1},
      {"last vertex: the end node", child(vertices, 2), {chMakeRef(2, 1)}, -1},
      {"referencing feature", child(objects, 0), {chMakeRef(buoy, 64)}, -1},
      {"contour built on the edge", child(owners, 0), {chMakeRef(1, 4)}, -1},
      {"edge of a contour", child(contourEdges, 1), {chMakeRef(2, 2)}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_hints.hints.clear();
    m_tree.ExpandItem(c.member);
    ASSERT_EQ(m_hints.hints.size(), c.located.size());
    for (std::size_t i = 0; i < c.located.size(); ++i) {
      EXPECT_EQ(m_hints.hints[i].hint, 101);
      EXPECT_EQ(m_hints.hints[i].ref, c.located[i]);
      EXPECT_EQ(m_hints.hints[i].sub, c.sub);
      EXPECT_EQ(m_hints.hints[i].chart, m_chart);
    }
  }
}

TEST_F(TreeTest, LongListsAreCutIntoGroupsOf20000) {
  ChTopology* topology = &m_chart->topology;
  std::int32_t index = 0;
  // Nodes 1 to 4 exist; add up to 20000 live nodes.
  while (topology->tables->nodes.count <= 20000) ASSERT_EQ(ch_CreateNode(topology, &index, {index, 1}), 0);
  m_tree.OnInitialUpdate();
  m_tree.ExpandItem(root(kNodes));
  EXPECT_EQ(children(root(kNodes)), 20000);  // flat
  m_tree.ExpandItem(root(kNodes));

  ASSERT_EQ(ch_CreateNode(topology, &index, {1, 2}), 0);  // 20001 at index 20001
  m_tree.ExpandItem(root(kNodes));
  EXPECT_EQ(texts(root(kNodes)), (std::vector<std::u16string>{u"1 - 20000", u"20001 - 20001"}));
  EXPECT_EQ(data(root(kNodes)), (std::vector<std::uint32_t>{0xF3000001, 0xF3000002}));
  const QModelIndex last = child(root(kNodes), 1);
  m_tree.ExpandItem(last);
  EXPECT_EQ(data(last), std::vector<std::uint32_t>{0xF1000000 | 20001});
  m_tree.ExpandItem(root(kNodes));

  // A third group whose range holds only deleted nodes is left out; the
  // groups after it keep their numbers. Index 0 is never listed.
  while (topology->tables->nodes.count <= 60001) ASSERT_EQ(ch_CreateNode(topology, &index, {index, 3}), 0);
  for (std::int32_t n = 40001; n <= 60000; ++n) ASSERT_EQ(ch_DeleteNode(topology, n), 0);
  m_tree.ExpandItem(root(kNodes));
  EXPECT_EQ(texts(root(kNodes)), (std::vector<std::u16string>{u"1 - 20000", u"20001 - 40000", u"60001 - 60001"}));
  EXPECT_EQ(data(root(kNodes)).back(), 0xF3000004u);
  m_tree.ExpandItem(child(root(kNodes), 0));
  EXPECT_EQ(m_tree.ItemData(child(child(root(kNodes), 0), 0)), 0xF1000001u);
}

TEST_F(TreeTest, RecordNamesSortNodesInOneFlatList) {
  ChTopology* topology = &m_chart->topology;
  const auto identify = [&](std::int32_t node, std::uint8_t name, std::int32_t number) {
    std::uint8_t id[kChElementIdSize] = {name};
    std::memcpy(id + 1, &number, 4);
    ASSERT_EQ(ch_SetElementId(topology, kChKindNode, node, id), 0);
  };
  identify(1, 120, 5);
  identify(2, 110, 7);
  identify(3, 120, -3);
  identify(4, 110, 2);
  m_tree.style = 0x40;
  m_tree.OnInitialUpdate();
  m_tree.ExpandItem(root(kNodes));
  EXPECT_EQ(data(root(kNodes)), (std::vector<std::uint32_t>{0xF1000004, 0xF1000002, 0xF1000003, 0xF1000001}));
}

TEST_F(TreeTest, ElementAttributesReadTitleAndValueInReverseStoredOrder) {
  ChTopology* topology = &m_chart->topology;
  ASSERT_EQ(ch_SetElementAttr(topology, kChKindNode, 1, 116, "Pier", 5), 0);
  const unsigned char red[] = {1, 3};
  ASSERT_EQ(ch_SetElementAttr(topology, kChKindNode, 1, 75, red, sizeof red), 0);
  m_tree.OnInitialUpdate();
  const QModelIndex node1 = open(root(kNodes), 0xF1000001);
  m_tree.ExpandItem(node1);
  const std::vector<std::u16string> shown = texts(node1);
  ASSERT_EQ(shown.size(), 3u);  // two attributes, then the edges
  // Stored sorted by code: 75 then 116; listed the other way round.
  EXPECT_EQ(shown[0], u"Object name:  Pier");
  EXPECT_EQ(shown[1], u"Colour:  red");
  EXPECT_EQ(data(node1)[0], 0xC0000000u | 116);
}

TEST_F(TreeTest, FeatureObjectsUnderDictionariesAndClasses) {
  feature(74, m_first);
  const std::int32_t buoy = feature(17, m_first);
  feature(1234, m_first);
  feature(999, m_first);
  feature(17, m_second);
  ChFeature* record = ch_FeatureAt(m_table, buoy);
  const unsigned char red[] = {1, 3};
  ch_AttrListAppend(&record->block->list, 75, 2, red, m_table->heap);
  ch_AttrListAppend(&record->block->list, 116, 8, "Port 3", m_table->heap);
  m_tree.OnInitialUpdate();
  const QModelIndex features = root(kFeatureObjects);
  m_tree.ExpandItem(features);
  // Dictionaries from the last to the first.
  EXPECT_EQ(texts(features),
            (std::vector<std::u16string>{u"Dictionary <Second catalogue>", u"Dictionary <First catalogue>"}));
  const QModelIndex first = child(features, 1);
  m_tree.ExpandItem(first);
  // Classes with features in dictionary order, then the codes the dictionary lacks, ascending.
  EXPECT_EQ(texts(first), (std::vector<std::u16string>{u"BOYLAT Buoy, lateral", u"LNDMRK Landmark", u"?[code 999]",
                                                        u"?[code 1234]"}));
  EXPECT_EQ(data(first).back(), 0xA1000000u | 1234);
  const QModelIndex buoys = child(first, 0);
  m_tree.ExpandItem(buoys);
  ASSERT_EQ(data(buoys), std::vector<std::uint32_t>{0xB0000000u | static_cast<std::uint32_t>(buoy)});
  EXPECT_EQ(m_tree.ItemImage(child(buoys, 0)), kImageFeatureOnly);
  CUniString name;
  EXPECT_EQ(texts(buoys)[0], std::u16string(name.FormatFeatureName(m_table, buoy, 2699).Text()));
  // Attributes in the class's order.
  m_tree.ExpandItem(child(buoys, 0));
  EXPECT_EQ(texts(child(buoys, 0)), (std::vector<std::u16string>{u"Colour: red", u"Object name: Port 3"}));

  // A free row gives no children.
  ASSERT_EQ(ch_DeleteFeature(m_chart, buoy), 0);
  m_tree.CollapseItem(child(buoys, 0));
  EXPECT_EQ(m_tree.ExpandItem(child(buoys, 0)), 0);
  EXPECT_EQ(children(child(buoys, 0)), 0);
}

TEST_F(TreeTest, ReferencedObjectsAreListedLastFirstAndEdgesReachTheirOwnersFeatures) {
  const std::int32_t onEdge = feature(17, m_first, chMakeRef(1, kChKindEdge));
  const std::int32_t onContour = feature(74, m_first, chMakeRef(1, kChKindLine));
  const std::int32_t onArea = feature(19, m_first, chMakeRef(1, kChKindArea));
  const std::int32_t onEdgeToo = feature(74, m_first, chMakeRef(1, kChKindEdge));
  EXPECT_EQ(m_tree.GetEdgeUserFeature(1, 0), -1);  // without a chart shown: none
  m_tree.OnInitialUpdate();
  EXPECT_EQ(m_tree.GetEdgeUserFeature(1, 0), onEdge);
  EXPECT_EQ(m_tree.GetEdgeUserFeature(1, 1), onEdgeToo);
  EXPECT_EQ(m_tree.GetEdgeUserFeature(1, 2), onContour);
  EXPECT_EQ(m_tree.GetEdgeUserFeature(1, 3), onArea);
  EXPECT_EQ(m_tree.GetEdgeUserFeature(1, 4), -1);
  const QModelIndex objects = open(open(root(kEdges), 0xF4000001), 0xF0FFFFFF);
  EXPECT_EQ(m_tree.ItemText(objects), u"Referenced objects: 2");
  m_tree.ExpandItem(objects);
  EXPECT_EQ(data(objects), (std::vector<std::uint32_t>{0xF0000003, 0xF0000002, 0xF0000001, 0xF0000000}));
  m_hints.hints.clear();
  m_tree.ExpandItem(child(objects, 0));  // position 3: the area's feature
  ASSERT_EQ(m_hints.hints.size(), 1u);
  EXPECT_EQ(m_hints.hints[0].ref, chMakeRef(onArea, 64));
}

TEST_F(TreeTest, ElementTextsCarryTheTestFindings) {
  ChElementTables* tables = m_chart->topology.tables;
  m_tree.OnInitialUpdate();
  CUniString name;
  const std::u16string contour = std::u16string(FormatContourName(name, 1, nullptr, 0).Text());
  const std::u16string area = std::u16string(FormatAreaName(name, 1, nullptr, 0).Text());
  const std::uint16_t contourFlags = tables->lines.records[1].flags & ~(kChElemClosedRing | 0xE0E);
  struct Case {
    const char* what;
    std::uint16_t flags;
    std::u16string suffix;
  };
  const Case contours[] = {
      {"open, tested, broken", static_cast<std::uint16_t>(contourFlags | 0x202 | 0x800), u" tested, broken"},
      {"open, tested, tightened and crossed", static_cast<std::uint16_t>(contourFlags | 0xC02), u" tested, tightened"},
      {"closed, crossed and tightened", static_cast<std::uint16_t>(contourFlags | 0x100 | 0xC02),
       u" (<-) tested, selfcrossed"},
      {"phantom", static_cast<std::uint16_t>(contourFlags | 0x4), u" phantom"},
  };
  for (const Case& c : contours) {
    SCOPED_TRACE(c.what);
    tables->lines.records[1].flags = c.flags;
    EXPECT_EQ(m_tree.GetContourText(1), contour + c.suffix);
  }
  tables->areas.records[1].flags |= 0x2;
  tables->areas.records[1].refs[0] = chMakeRef(1, 0x80 | 0x1);
  EXPECT_EQ(m_tree.GetAreaText(1), area + u" tested");
  tables->areas.records[1].refs[0] = chMakeRef(1, 0x80 | 0x1 | 0x4);
  EXPECT_EQ(m_tree.GetAreaText(1), area + u" tested, has problems");
  EXPECT_EQ(m_tree.GetAreaRingText(1, 0), contour + u", crossed");

  // The contour's edge references carry their bits in a fixed order.
  tables->lines.records[1].refs[0] = chMakeRef(1, 0x80 | 0x10 | 0x40 | 0x20);
  const std::u16string edge = std::u16string(FormatEdgeName(name, 1, &m_chart->topology, 0).Text());
  EXPECT_EQ(m_tree.GetContourEdgeText(1, 0), edge + u", internal, reversed, masked, truncated boundary");
  EXPECT_EQ(m_tree.FormatPointText({static_cast<std::int32_t>(0x80000000), 5}), u"... : ...");
  EXPECT_NE(m_tree.FormatPointText({10000, 59000}).find(u" : "), std::u16string::npos);
}

TEST_F(TreeTest, EdgeAndVertexTexts) {
  ChTopology* topology = &m_chart->topology;
  ChEdgeRecord& edge = topology->tables->edges.records[1];
  m_tree.OnInitialUpdate();
  CUniString name;
  const std::u16string edgeName = std::u16string(FormatEdgeName(name, 1, topology, 0x80).Text());
  const std::u16string at = u" in " + m_tree.FormatPointText({10040, 59010});
  const std::uint16_t base = kChElemLive | kChEdgeConnected;
  struct Case {
    const char* what;
    std::uint16_t flags;
    bool located;
    std::u16string suffix;
  };
  const Case cases[] = {
      {"closed, tested, crossed, with its location", base | 0x100 | 0x2 | 0x400, true, u" (<-) tested, selfcrossed" + at},
      {"closed: crossing wins over tightening", base | 0x100 | 0x200 | 0x2 | 0xC00, false, u" (->) tested, selfcrossed"},
      {"open: tightening wins over crossing", base | 0x2 | 0xC00, false, u" tested, tightened"},
      {"degenerate", base | 0x2 | 0x8, false, u" tested, degenerat"},
      {"phantom", base | 0x4, false, u" phantom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edge.flags = c.flags;
    if (c.located) ch_SetEdgeProblemPoint(topology, 1, 10040, 59010);
    else if (topology->tables->edges.problemPoints) topology->tables->edges.problemPoints[1] = kChNullPoint;
    EXPECT_EQ(m_tree.GetEdgeText(1), edgeName + c.suffix);
  }
  // An edge with end nodes: its ends by node name, inner vertices from 0.
  edge.flags = base;
  EXPECT_EQ(m_tree.GetVertexText(1, -1), u"Vertices: 3");
  EXPECT_EQ(m_tree.GetVertexText(1, 0), std::u16string(FormatNodeName(name, 1, topology, 0).Text()));
  EXPECT_EQ(m_tree.GetVertexText(1, 1), u"[1] " + m_tree.FormatPointText({10050, 59020}));
  EXPECT_EQ(m_tree.GetVertexText(1, 2), std::u16string(FormatNodeName(name, 2, topology, 0).Text()));
  // A 2D edge without end nodes has no vertex texts; a 3D point set counts from 1 and adds heights.
  edge.flags = kChElemLive;
  EXPECT_EQ(m_tree.GetVertexText(1, 1), u"???");
  const _xy_ points[] = {{10000, 59000}, {10010, 59010}};
  const std::int32_t depths[] = {150, -275};
  std::int32_t set = 0;
  ASSERT_EQ(ch_CreateEdge3D(topology, &set, 2, points, depths), 0);
  EXPECT_EQ(m_tree.GetVertexText(set, 1).substr(0, 4), u"[2] ");
  EXPECT_EQ(m_tree.GetVertexText(set, 1),
            u"[2] " + m_tree.FormatPointText(points[1]) + u" - " + std::u16string(name.FormatHundredths(-275).Text()));
  EXPECT_EQ(m_tree.GetEdgeText(set), std::u16string(Format3DEdgeName(name, set, topology, 0x80).Text()));
}

TEST_F(TreeTest, LinkTextsNameTheRolesInOrder) {
  const std::int32_t a = feature(17, m_first);
  const std::int32_t b = feature(74, m_first);
  ASSERT_EQ(ch_AddFeatureLink(a, b, kChLinkSlave, m_table), 0);
  m_tree.OnInitialUpdate();
  EXPECT_EQ(m_tree.GetDescriptionMode(), 2699u);
  EXPECT_EQ(m_tree.GetLinkText(a, 0), m_tree.GetFeatureText(b) + u" : (slave)");
  EXPECT_EQ(m_tree.GetLinkText(b, 0).substr(m_tree.GetFeatureText(a).size()), u" : (master)");
  m_table->linkLists[a][0] = static_cast<std::uint32_t>(b) << 8 | 0xF;
  EXPECT_EQ(m_tree.GetLinkText(a, 0), m_tree.GetFeatureText(b) + u" : (slave) (master) (peer) (mirror)");
}

TEST_F(TreeTest, ANewDescriptionModeRenamesTheListedFeatures) {
  const std::int32_t buoy = feature(17, m_first);
  m_tree.OnInitialUpdate();
  const QModelIndex buoys = open(open(root(kFeatureObjects), 0xA0000001), 0xA1000000 | 17);
  m_tree.ExpandItem(buoys);
  EXPECT_EQ(m_tree.SetDescriptionMode(2699), 2699u);
  EXPECT_EQ(m_tree.SetDescriptionMode(0x10), 2699u);
  CUniString name;
  EXPECT_EQ(m_tree.ItemText(child(buoys, 0)), std::u16string(name.FormatFeatureName(m_table, buoy, 0x10).Text()));
}

TEST_F(TreeTest, CollapseAllDiscardsEveryBranch) {
  m_tree.OnInitialUpdate();
  m_tree.ExpandItem(root(kNodes));
  m_tree.ExpandItem(root(kEdges));
  m_tree.CollapseAll();
  EXPECT_EQ(children(root(kNodes)), 0);
  EXPECT_EQ(children(root(kEdges)), 0);
  EXPECT_EQ(children({}), 6);
}

TEST_F(TreeTest, LocateRequestsReachEveryViewAndSelectTheElement) {
  m_tree.OnInitialUpdate();
  m_tree.RequestLocateNode(3);
  ASSERT_EQ(m_hints.hints.size(), 1u);  // every view hears it, the sending tree included
  EXPECT_EQ(m_tree.ItemData(m_tree.GetSelectedItem()), 0xF1000003u);
  EXPECT_EQ(m_tree.GetSelectedItem().parent(), root(kNodes));

  m_tree.RequestLocateEdge(1, 1);  // the middle vertex
  EXPECT_EQ(m_tree.ItemData(m_tree.GetSelectedItem()), 0xF5000001u);
  EXPECT_EQ(m_tree.ItemData(m_tree.GetGrandparentItem(m_tree.GetSelectedItem())), 0xF4000001u);
  m_tree.RequestLocateContour(1, 0);
  EXPECT_EQ(m_tree.ItemData(m_tree.GetSelectedItem()), 0xF9000000u);

  const QModelIndex before = m_tree.GetSelectedItem();
  m_tree.RequestLocateEdge(1, 3);  // beyond the vertices
  EXPECT_EQ(m_tree.GetSelectedItem(), before);
  ASSERT_EQ(ch_DeleteNode(&m_chart->topology, 4), 0);
  m_tree.RequestLocateNode(4);  // a dead element
  EXPECT_EQ(m_tree.GetSelectedItem(), before);

  const std::int32_t buoy = feature(17, m_second);
  m_tree.RequestLocateFeature(buoy);
  const QModelIndex item = m_tree.GetSelectedItem();
  EXPECT_EQ(m_tree.ItemData(item), 0xB0000000u | static_cast<std::uint32_t>(buoy));
  EXPECT_EQ(m_tree.ItemData(item.parent()), 0xA1000000u | 17);
  EXPECT_EQ(m_tree.ItemData(item.parent().parent()), 0xA0000002u);
}

TEST_F(TreeTest, ChangedElementsAreSortedAndSentLastFirst) {
  m_tree.OnInitialUpdate();
  m_tree.NotifyElementsChanged(0, nullptr);
  EXPECT_TRUE(m_hints.hints.empty());
  const ChElementRef changed[] = {chMakeRef(2, 2), chMakeRef(3, 1), chMakeRef(1, 1), chMakeRef(2, 2),
                                  chMakeRef(5, 64), chMakeRef(1, 8), chMakeRef(7, 3)};
  m_tree.NotifyElementsChanged(7, changed);
  std::vector<ChElementRef> sent;
  for (const Hint& h : m_hints.hints) {
    EXPECT_EQ(h.hint, 102);
    EXPECT_EQ(h.sub, -1);
    sent.push_back(h.ref);
  }
  EXPECT_EQ(sent, (std::vector<ChElementRef>{chMakeRef(1, 8), chMakeRef(2, 2), chMakeRef(3, 1), chMakeRef(1, 1),
                                             chMakeRef(5, 64)}));
}

TEST_F(TreeTest, ChangeHintsRenewOrRemoveItems) {
  const std::int32_t lonely = feature(74, m_first);
  const std::int32_t buoy = feature(17, m_first);
  m_tree.OnInitialUpdate();
  // A listed node is renewed and collapsed.
  const QPersistentModelIndex node1 = open(root(kNodes), 0xF1000001);
  m_tree.ExpandItem(node1);
  ASSERT_GT(children(node1), 0);
  m_chart->topology.tables->nodes.records[1].flags |= kChNodeMarked;
  m_tree.NotifyNodeChanged(1);
  EXPECT_EQ(children(node1), 0);
  EXPECT_EQ(m_tree.ItemText(node1).substr(m_tree.ItemText(node1).size() - 8), u" phantom");
  EXPECT_EQ(m_tree.GetSelectedItem(), QModelIndex(node1));
  // A new node under an open root: the root is filled again and the node selected.
  std::int32_t added = 0;
  ASSERT_EQ(ch_CreateNode(&m_chart->topology, &added, {10400, 59400}), 0);
  m_tree.NotifyNodeChanged(added);
  EXPECT_EQ(children(root(kNodes)), 5);
  EXPECT_EQ(m_tree.ItemData(m_tree.GetSelectedItem()), 0xF1000000u | static_cast<std::uint32_t>(added));
  // A deleted node's item goes.
  ASSERT_EQ(ch_DeleteNode(&m_chart->topology, added), 0);
  m_tree.NotifyNodeChanged(added);
  EXPECT_EQ(children(root(kNodes)), 4);

  // A deleted feature's item goes, and its class with it when it was the last.
  const QModelIndex dictionary = open(root(kFeatureObjects), 0xA0000001);
  m_tree.ExpandItem(open(dictionary, 0xA1000000 | 74));
  m_tree.ExpandItem(open(dictionary, 0xA1000000 | 17));
  ASSERT_EQ(children(dictionary), 2);
  ASSERT_EQ(ch_DeleteFeature(m_chart, lonely), 0);
  m_tree.NotifyFeatureChanged(lonely);
  EXPECT_EQ(data(dictionary), std::vector<std::uint32_t>{0xA1000000 | 17});
  // A new feature of an open class: the class is filled again.
  const std::int32_t second = feature(17, m_first);
  m_tree.NotifyFeatureChanged(second);
  EXPECT_EQ(children(child(dictionary, 0)), 2);
  EXPECT_EQ(m_tree.GetSelectedItem(), m_tree.FindFeatureItem(second));
  (void)buoy;
}

TEST_F(TreeTest, TheHistoryIsABackStack) {
  m_tree.OnInitialUpdate();
  m_tree.SetDocument(nullptr);  // no document: the entries are pushed directly
  m_tree.PushHistory(0xF1000000, 1, -1, 0);
  m_tree.PushHistory(0xF5000000, 1, 0, 0);
  m_tree.PushHistory(0xF5000000, 1, 2, 0);  // same element: only the position changes
  EXPECT_EQ(m_tree.GetHistoryEntry(0), (CtxTreeView::HistoryEntry{0xF5000000, 1, 2, 0}));
  EXPECT_EQ(m_tree.GetHistoryEntry(1), (CtxTreeView::HistoryEntry{0xF1000000, 1, -1, 0}));
  for (std::uint32_t i = 0; i < 40; ++i) m_tree.PushHistory(0xB0000000, 100 + i, -1, 0);
  EXPECT_EQ(m_tree.GetHistoryEntry(39).index, 100u);  // the 41st entry pushed the oldest out
  m_tree.SetDocument(&m_document);

  // Visiting nodes 1, 2, 3; "Previous Object" walks back 2, 1.
  for (std::int32_t n : {1, 2, 3}) m_tree.RequestLocateNode(n);
  EXPECT_EQ(m_tree.GetHistoryEntry(0).index, 3u);
  m_tree.OnCommand(kCmdTreePreviousObject);
  EXPECT_EQ(m_tree.ItemData(m_tree.GetSelectedItem()), 0xF1000002u);
  EXPECT_EQ(m_tree.GetHistoryEntry(0).index, 2u);
  EXPECT_EQ(m_tree.GetHistoryEntry(1).index, 1u);
  m_tree.OnCommand(kCmdTreePreviousObject);
  EXPECT_EQ(m_tree.ItemData(m_tree.GetSelectedItem()), 0xF1000001u);
  EXPECT_EQ(m_tree.GetHistoryEntry(0).index, 1u);
  EXPECT_EQ(m_tree.GetHistoryEntry(1).tag, 0xB0000000u);
}

TEST_F(TreeTest, SelectionActionsHighlightAndShowTheElement) {
  m_tree.OnInitialUpdate();
  m_tree.RequestLocateNode(2);  // Highlight: selected, not shown
  EXPECT_EQ(m_document.selected.back(), (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(m_document.shown.empty());
  // 1667 shows the element once, then only highlights.
  m_tree.OnCommand(kCmdTreeOverviewThenHighlight);
  EXPECT_EQ(m_document.shown.size(), 1u);
  m_tree.RequestLocateNode(3);
  EXPECT_EQ(m_document.shown.size(), 1u);
  EXPECT_EQ(m_document.selected.back(), (std::vector<int>{1, 3, 0}));
  // A vertex of an edge is shown as the edge's vertex.
  m_tree.OnCommand(kCmdTreeOverview);
  m_tree.RequestLocateEdge(1, 1);
  EXPECT_EQ(m_document.shown.back(), (std::vector<int>{kElemEdgeVertex, 1, 1}));
  // With no action the selection is only cleared.
  m_tree.OnCommand(kCmdTreeOverview);
  const std::size_t before = m_document.selected.size();
  m_tree.RequestLocateNode(1);
  EXPECT_EQ(m_document.selected.size(), before);
  EXPECT_EQ(m_tree.GetHistoryEntry(0), (CtxTreeView::HistoryEntry{0xF1000000, 1, -1, 0}));
}

TEST_F(TreeTest, TheDescriptionBranchShowsTheDatasetParameters) {
  ChDatasetParams* params = chart::model::newDatasetParams();
  ASSERT_NE(params, nullptr);
  params->recordId = 42;
  params->expp = 7;
  params->intu = 5;
  params->uadt = 20240315;
  params->sted = {'0', '3', '.', '1'};
  params->prsp = {'E', 'N', 'C'};
  params->prof = 2;
  params->agen = 65000;
  params->dstr = 3;
  params->recordCounts = {1, 2, 3, 4, 5, 6, 7, 8};
  params->dspmRecordId = 7;
  params->cscl = 22000;
  params->hdat = 2;
  params->coun = 1;
  params->somf = 10;
  m_table->datasetParams = params;
  m_tree.OnInitialUpdate();
  const QModelIndex root = child({}, 0);
  EXPECT_EQ(m_tree.ItemText(root), u"Data set description");
  EXPECT_EQ(m_tree.ItemData(root), 0xD0000000u);
  EXPECT_EQ(m_tree.ItemImage(root), kImageAttribute);
  EXPECT_EQ(children({}), 6);  // the description and the five roots
  EXPECT_EQ(texts(root), (std::vector<std::u16string>{u"[DS-0000000042] DSID", u"DSSI", u"[DP-0000000007] DSPM",
                                                       u"Geodetic Context"}));
  const std::vector<std::u16string> dsid = texts(child(root, 0));
  ASSERT_EQ(dsid.size(), 14u);
  EXPECT_EQ(dsid[0], u"Exchange Purpose [EXPP]: 7");
  EXPECT_EQ(dsid[1], u"Intended usage [INTU]: 5");
  EXPECT_EQ(dsid[2], u"Data set name [DSNM]: ...");
  EXPECT_EQ(dsid[5], u"Update application date [UADT]: 15-03-2024");
  EXPECT_EQ(dsid[6], u"Issue date [ISDT]: ...");
  EXPECT_EQ(dsid[7], u"Edition number of S-57 [STED]: 03.1");
  EXPECT_EQ(dsid[8], u"Product specification [PRSP]: ENC");
  EXPECT_EQ(dsid[11], u"Application profile identification [PROF]: ER - ENC Revision");
  EXPECT_EQ(dsid[12], u"Producing agency [AGEN]: ??");
  const std::vector<std::u16string> dssi = texts(child(root, 1));
  ASSERT_EQ(dssi.size(), 11u);
  EXPECT_EQ(dssi[0], u"Data structure [DSTR]: PG - Planar graph");
  EXPECT_EQ(dssi[10], u"Number of face records [NOFA]: 8");
  EXPECT_EQ(texts(child(root, 2)),
            (std::vector<std::u16string>{u"Horizontal geodetic datum [HDAT]: WGS 84", u"Compilation scale of data [CSCL]: 1:22000",
                                         u"Coordinate units [COUN]: LL - Latitude / Longitude",
                                         u"Coordinate multiplication factor [COMF]: <empty>",
                                         u"3-D (sounding) multiplication factor [SOMF]: 10", u"Comment [COMT]: ..."}));
  // The branch keeps its items through CollapseAll; a refresh replaces it.
  m_tree.CollapseAll();
  EXPECT_EQ(children(child({}, 0)), 4);
  params->expp = 1;
  m_tree.RefreshDatasetDescription();
  EXPECT_EQ(children({}), 6);
  EXPECT_EQ(m_tree.ItemText(child(child(child({}, 0), 0), 0)), u"Exchange Purpose [EXPP]: N - New");
}

TEST_F(TreeTest, CodedDescriptionValues) {
  ChDatasetParams params{};
  struct Case {
    std::uint8_t value;
    std::string expp, prof, dstr, coun;
  };
  const Case cases[] = {
      {1, "N - New", "EN - ENC New", "CS - Cartographic spaghetti", "LL - Latitude / Longitude"},
      {2, "R - Revision", "ER - ENC Revision", "CN - Chain-node", "EN - Easting /Northing"},
      {3, "3", "DD - IHO Data dictionary", "PG - Planar graph", "UC - Units on chart / map"},
      {4, "4", "4", "FT - Full topology", "4"},
      {255, "255", "255", "NO - Topology is not relevant", "255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.value));
    params.expp = params.prof = params.dstr = params.coun = c.value;
    EXPECT_EQ(DatasetDsidLines(params)[0], "Exchange Purpose [EXPP]: " + c.expp);
    EXPECT_EQ(DatasetDsidLines(params)[11], "Application profile identification [PROF]: " + c.prof);
    EXPECT_EQ(DatasetDssiLines(params)[0], "Data structure [DSTR]: " + c.dstr);
    EXPECT_EQ(DatasetDspmLines(params, nullptr, false)[1], "Coordinate units [COUN]: " + c.coun);
  }
  params.comf = 10;
  EXPECT_EQ(DatasetDspmLines(params, nullptr, false)[2], "Coordinate multiplication factor [COMF]: 10");
}

TEST_F(TreeTest, GeodeticContextAndProjections) {
  GeodProjection& projection = *m_chart->projection;
  const auto lines = [&] { return m_tree.GeodeticContextLines(); };
  const auto has = [](const std::vector<std::string>& list, const std::string& prefix) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  };
  m_tree.OnInitialUpdate();
  // Without dataset parameters the branch holds only the geodetic context.
  ASSERT_EQ(texts(child({}, 0)), std::vector<std::u16string>{u"Geodetic Context"});
  struct Case {
    std::uint32_t code;
    std::vector<std::string> shown;
    bool paper;
  };
  const Case cases[] = {
      {kGeodCodeRm, {"Projection: Mercator", "Relate [pix/mm]: ", "Main latitude: ", "Chart unit [mm/rad]: ",
                     "Center X [m]: ", "Center Y [m]: "}, true},
      {kGeodCodeSg, {"Projection: Gauss - Krueger", "Central meridian: ", "Zone width: ", "Offset: "}, true},
      {kGeodCodeSd, {"DSCU width (Lat): ", "DSCU mul.factor (Lat): ", "DSCU width (Lon): ", "DSCU mul.factor (Lon): "},
       false},
      {kGeodCodeBl, {"Projection: Lambert"}, true},
      {kGeodCode2d, {"Projection: unknown"}, true},
  };
  projection.unitsPerMm = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    projection.code = c.code;
    const std::vector<std::string> shown = lines();
    EXPECT_EQ(shown[0].rfind("Internal datum: ", 0), 0u);
    for (const std::string& line : c.shown) EXPECT_TRUE(has(shown, line)) << line;
    EXPECT_EQ(has(shown, "Paper size [mm]: "), c.paper);
  }
  // A geographic chart names itself only with dataset parameters.
  projection.code = kGeodCodeSd;
  EXPECT_FALSE(has(lines(), "Projection: "));
  m_table->datasetParams = chart::model::newDatasetParams();
  EXPECT_TRUE(has(lines(), "Projection: dscu?"));
  // A chart of format type 12 gets no branch.
  m_table->flags = (m_table->flags & ~kChFormatTypeMask) | 12;
  m_tree.ShowChart(m_chart, kShowInitial);
  EXPECT_EQ(m_tree.ItemText(child({}, 0)), u"Nodes");
}

// Answers the questions and the file dialog of a branch export.
class ExportAnswers {
 public:
  explicit ExportAnswers(std::string path, int answer = platform::ui::kIdYes) : m_path(std::move(path)) {
    m_previousBox = platform::ui::setMessageBoxPresenter([this, answer](const platform::ui::MessageBoxRequest& r) {
      questions.push_back(r.text);
      return answer;
    });
    m_previousDialog = platform::ui::setFileDialogPresenter([this](const platform::ui::FileDialogRequest& r) {
      requests.push_back(r);
      platform::ui::FileDialogAnswer answer;
      answer.result = platform::ui::kFileDialogOk;
      answer.paths = {m_path};
      return answer;
    });
  }
  ~ExportAnswers() {
    platform::ui::setMessageBoxPresenter(m_previousBox);
    platform::ui::setFileDialogPresenter(m_previousDialog);
  }
  std::vector<std::string> questions;
  std::vector<platform::ui::FileDialogRequest> requests;

 private:
  std::string m_path;
  platform::ui::MessageBoxPresenter m_previousBox;
  platform::ui::FileDialogPresenter m_previousDialog;
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(TreeTest, ABranchIsSavedWithItsLoadedDescendants) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tree_branch_" + std::to_string(::getpid()) + ".txt");
  m_tree.OnInitialUpdate();
  const QModelIndex edges = root(kEdges);
  m_tree.ExpandItem(edges);
  m_tree.ExpandItem(child(edges, 0));
  m_tree.SelectItem(edges);
  {
    ExportAnswers answers(file.string());
    m_tree.OnCommand(kCmdTreeSaveToFile);
    EXPECT_TRUE(answers.questions.empty());  // an open branch asks nothing
    ASSERT_EQ(answers.requests.size(), 1u);
    EXPECT_FALSE(answers.requests[0].open);
    EXPECT_EQ(answers.requests[0].defaultExtension, "txt");
    EXPECT_EQ(answers.requests[0].filter, "Text files (*.txt)|*.txt|All files (*.*)|*.*||");
    EXPECT_EQ(answers.requests[0].fileName, "tree - Edges");
  }
  const std::string written = readFile(file);
  const std::string header = std::string("Dataset ") + m_chart->name + "\r\n\r\n";
  ASSERT_EQ(written.substr(0, header.size()), header);
  std::u16string branch;
  m_tree.AppendBranchText(branch, edges, 0);
  EXPECT_EQ(written.substr(header.size()), platform::win::fromUtf16(branch, platform::win::ansiCodePage()));
  EXPECT_EQ(branch.substr(0, 7 + 2 + 2), u"Edges\r\n  " + m_tree.ItemText(child(edges, 0)).substr(0, 2));
  EXPECT_NE(branch.find(u"\r\n    Vertices: 3\r\n"), std::u16string::npos);  // two blanks a level

  // A closed branch asks first; No ends the command, Yes writes the item's own line.
  m_tree.SelectItem(root(kAreas));
  {
    ExportAnswers answers(file.string(), platform::ui::kIdNo);
    std::filesystem::remove(file);
    m_tree.OnCommand(kCmdTreeSaveToFile);
    EXPECT_EQ(answers.questions, std::vector<std::string>{"Branch is closed...\r\nDo you really want to save title?"});
    EXPECT_TRUE(answers.requests.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  {
    ExportAnswers answers(file.string(), platform::ui::kIdYes);
    m_tree.OnCommand(kCmdTreeSaveToFile);
    EXPECT_EQ(readFile(file), header + "Areas\r\n");
  }
  // A file that cannot be written is reported and the tree stays as it was.
  {
    ExportAnswers answers((std::filesystem::temp_directory_path() / "no such folder" / "x.txt").string());
    m_tree.SelectItem(edges);
    m_tree.OnCommand(kCmdTreeSaveToFile);
    ASSERT_EQ(answers.questions.size(), 1u);
    EXPECT_NE(answers.questions[0].find("could not be written"), std::string::npos);
    EXPECT_GT(children(edges), 0);
  }
  // Nothing for a leaf or without a selection.
  m_tree.SelectItem({});
  {
    ExportAnswers answers(file.string());
    m_tree.OnCommand(kCmdTreeSaveToFile);
    EXPECT_TRUE(answers.requests.empty());
  }
  std::filesystem::remove(file);
}

TEST(BranchFileName, TheChartNameAndTheBranchTitleWithoutForbiddenCharacters) {
  _chart_ chart{};
  struct Case {
    const char* name;
    std::u16string branch;
    std::string proposed;
  };
  const Case cases[] = {
      {"C:\\charts\\AB123456.000", u"Nodes\r\n  Node 1\r\n", "AB123456 - Nodes"},
      {"/data/x.y/AB123456.000", u"Nodes\r\n", "AB123456 - Nodes"},
      {"/data/AB123456.000", u"", "AB123456"},
      {"/data/AB123456.000", u"Node 5: 54 N\r\n", "AB123456 - Node 5"},
      {"/data/AB123456.000", u"A \"quoted\" * name\r\n", "AB123456 - A "},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    chart.name = name.data();
    EXPECT_EQ(CtxTreeView::ProposedBranchFileName(&chart, c.branch), c.proposed) << c.name;
  }
}

// A tree whose class counting finds no memory.
class NoMemoryTree : public CtxTreeView {
 protected:
  bool CountClasses(int, std::vector<std::int32_t>&, std::vector<int>&) override { return false; }
};

std::vector<std::string> reportLines(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(report.substr(start, end - start));
  EXPECT_EQ(start, report.size()) << "every line ends in CR LF";
  return lines;
}

TEST_F(TreeTest, TheDatasetReportListsTheChartInSections) {
  ChTopology* topology = &m_chart->topology;
  topology->tables->nodes.records[4].flags |= kChNodeMarked;  // phantom: left out
  std::int32_t gone = 0;
  ASSERT_EQ(ch_CreateNode(topology, &gone, {10500, 59500}), 0);
  ASSERT_EQ(ch_DeleteNode(topology, gone), 0);  // deleted: left out
  const std::int32_t buoy = feature(17, m_first, chMakeRef(1, kChKindArea));
  const std::int32_t mark = feature(74, m_first, chMakeRef(1, kChKindEdge));
  feature(999, m_first);  // a class the dictionary lacks: not listed
  const unsigned char red[] = {1, 3};
  ch_AttrListAppend(&ch_FeatureAt(m_table, buoy)->block->list, 75, 2, red, m_table->heap);
  ASSERT_EQ(ch_AddFeatureLink(buoy, mark, kChLinkSlave, m_table), 0);
  m_tree.OnInitialUpdate();
  std::ostringstream out;
  m_tree.WriteDatasetReport(out);
  const std::string page;
  const auto narrow = [](const std::u16string& text) {
    return platform::win::fromUtf16(text, platform::win::ansiCodePage());
  };
  CUniString name;
  const auto edge = [&](std::int32_t n) { return narrow(std::u16string(FormatEdgeName(name, n, topology, 0).Text())); };
  std::vector<std::string> expected = {"Nodes"};
  for (std::int32_t n : {1, 2, 3}) expected.push_back("\t" + narrow(m_tree.GetNodeText(n)));
  expected.push_back("Edges");
  for (std::int32_t n : {1, 2}) {
    expected.push_back("\t" + narrow(m_tree.GetEdgeText(n)));
    const std::int32_t count = topology->tables->edges.records[n].vertexCount;
    expected.push_back("\t\tVertices: " + std::to_string(count));
    for (std::int32_t i = 0; i < count; ++i) expected.push_back("\t\t\t" + narrow(m_tree.GetVertexText(n, i)));
  }
  const std::vector<std::string> features = {
      "Feature objects",
      "\tDictionary <Second catalogue>",
      "\tDictionary <First catalogue>",
      "\t\tBOYLAT Buoy, lateral",
      "\t\t\t" + narrow(m_tree.GetFeatureText(buoy)),
      "\t\t\t\tColour: red",
      "\t\t\t\tArea geometry",
      "\t\t\t\t\t" + edge(1) + " contour begins",  // the area's ring is a contour of edges 1 and 2
      "\t\t\t\t\t" + edge(2),
      "\t\t\t\tLinked objects: 1",
      "\t\t\t\t\t" + narrow(m_tree.GetLinkText(buoy, 0)),
      "\t\tLNDMRK Landmark",
      "\t\t\t" + narrow(m_tree.GetFeatureText(mark)),
      "\t\t\t\tLine geometry",
      "\t\t\t\t\t" + edge(1),
      "\t\t\t\tLinked objects: 1",
      "\t\t\t\t\t" + narrow(m_tree.GetLinkText(mark, 0)),
  };
  expected.insert(expected.end(), features.begin(), features.end());
  EXPECT_EQ(reportLines(out.str()), expected);

  // An area whose first ring is an edge: " contour begins" without ", internal".
  ChAreaRecord& area = topology->tables->areas.records[1];
  const ChElementRef savedRing = area.refs[0];
  area.refs[0] = chMakeRef(2, 0x02 | 0x10);
  std::ostringstream edgeRing;
  m_tree.WriteDatasetReport(edgeRing);
  EXPECT_NE(edgeRing.str().find("\t\t\t\t\t" + edge(2) + " contour begins, reversed\r\n"), std::string::npos);
  area.refs[0] = savedRing;

  // Without memory for the counting the feature section ends with the error.
  NoMemoryTree poor;
  poor.SetDocument(&m_document);
  poor.ShowChart(m_chart, kShowInitial);
  std::ostringstream cut;
  poor.WriteDatasetReport(cut);
  const std::vector<std::string> lines = reportLines(cut.str());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "\tDictionary <Second catalogue>");
  EXPECT_EQ(lines.back(), "*** Error: No memory ***");
  poor.SetDocument(nullptr);
}

}  // namespace
