// Prompts, cursors and status texts of the edit states, and Shift.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

constexpr int N = kCtxSelectNode;
constexpr int E = kCtxSelectEdge;
constexpr int V = kCtxSelectVertex;

struct State {
  int mode = 0;
  std::uint32_t object = 0;
  std::vector<int> selected;  // kinds of the selection set's entries
  std::uint32_t pick = 0;
  int pickedVertex = -1;
  int subMode = 0;
  std::int32_t startNode = 0;
  std::int32_t edge = 0;
  std::int32_t linkFirst = 0;
  int band = 0;
  bool byRight = false;
  bool editChart = false;  // the edit chart is open
  bool drag = false;       // a drag is under way in it
};

// A state built field by field: S(542).object(4).selected({V}).
struct S : State {
  explicit S(int m) { mode = m; }
  S& object(std::uint32_t v) { State::object = v; return *this; }
  S& selected(std::vector<int> v) { State::selected = std::move(v); return *this; }
  S& pick(std::uint32_t v) { State::pick = v; return *this; }
  S& vertex(int v) { pickedVertex = v; return *this; }
  S& subMode(int v) { State::subMode = v; return *this; }
  S& start(std::int32_t v) { startNode = v; return *this; }
  S& edge(std::int32_t v) { State::edge = v; return *this; }
  S& link(std::int32_t v) { linkFirst = v; return *this; }
  S& band(int v) { State::band = v; return *this; }
  S& byRight(bool v) { State::byRight = v; return *this; }
  S& withEditChart() { editChart = true; return *this; }
  S& dragging() { drag = true; return *this; }
};

struct PromptCase {
  const char* what;
  State state;
  const char* prompt;
  int cursor;
};

class PromptTest : public EditorTest {
 protected:
  void enter(const State& s) {
    if (doc->GetEditMode() != 0) command(doc->GetEditMode());
    doc->CloseEditChart();
    if (s.editChart) {
      ASSERT_NE(doc->PrepareEditChart(chart), nullptr);
    }
    if (s.mode != 0) command(s.mode);
    ASSERT_EQ(doc->GetEditMode(), s.mode);
    if (s.drag) {
      ASSERT_EQ(doc->StartEditChart(0, 0, chart), 1);
    }
    doc->SetObjectInEdit(s.object);
    doc->SetPickState(s.pick);
    doc->SetPickedVertex(s.pickedVertex);
    doc->SetEdgeSubMode(s.subMode);
    doc->SetStartNode(s.startNode);
    doc->SetEdgeInProgress(s.edge);
    doc->SetLinkFirstObject(s.linkFirst);
    doc->Selection().ClearAll();
    for (const int kind : s.selected) doc->Selection().Add({kind, 1, 0, chart});
    doc->Selection().SetBandMode(s.band);
    editor::Settings().addEdgeByRButton = s.byRight;
  }
};

TEST_F(PromptTest, EveryStateHasItsPromptAndCursor) {
  const PromptCase cases[] = {
      {"no mode", S(0), "", 0},
      {"511 new node", S(511), "L - Set new node;  R - Cancel;", 162},
      {"511 vertex", S(511).selected(std::vector<int>{V}), "L - Split edge in highlighted vertex;  R - Cancel;", 179},
      {"511 object", S(511).object(0x40), "L - Link object to new node;  R - Cancel;", 162},
      {"511 object node", S(511).object(0x40).selected(std::vector<int>{N}),
       "L - Link object to highlighted node;  R - Cancel;", 180},
      {"521 start", S(521), "L - Set new node to start;  R - Cancel;", 162},
      {"521 node", S(521).selected(std::vector<int>{N}), "L - Set highlighted node to start;  R - Cancel;", 165},
      {"521 two vertexes", S(521).selected(std::vector<int>{V, V}),
       "L - Set new node to start (splitting edge between highlighted vertexes);  R - Cancel;", 164},
      {"521 vertex", S(521).selected(std::vector<int>{V}),
       "L - Set new node to start (splitting edge at highlighted vertex);  R - Cancel;", 163},
      {"521 drawing", S(521).selected(std::vector<int>{N}).edge(4),
       "L - Add Vertex;  R - Finish edge at last vertex;", 175},
      {"521 drawing to a node", S(521).selected(std::vector<int>{N, N}).edge(4),
       "L - Finish edge at highlighted node;  R - Finish edge at last vertex;", 176},
      {"521 drawing between vertexes", S(521).selected(std::vector<int>{N, V, V}).edge(4),
       "L - Finish edge between highlighted vertexes (splitting edge);  R - Finish edge at last vertex;", 177},
      {"521 rectangle drawing", S(521).subMode(5).edge(4),
       "L - Add 4 vertexes;  R - Finish edge at last vertex;", 171},
      {"521 start node", S(521).selected(std::vector<int>{N}).start(2),
       "L - Start edge;  R - Release start node;", 166},
      {"521 start node, edge", S(521).selected(std::vector<int>{N, E}).start(2),
       "L - Add highlighted edge;  LL - Run by edges;  R - Release start node;", 191},
      {"521 start node, vertex", S(521).selected(std::vector<int>{N, V}).start(2),
       "L - Create edge to highlighted vertex (splitting edge);  R - Release start node;", 168},
      {"521 circle", S(521).subMode(6).start(2),
       "L - Create circular edge;  R - Release start node;", 172},
      {"521 arc centre", S(521).subMode(8).start(2),
       "L - Set center of arc edge;  R - Release start node;", 173},
      {"521 arc", S(521).subMode(9).start(2), "L - Create arc edge;  R - Return to set center;", 174},
      {"521 rectangle via node", S(521).selected(std::vector<int>{N, N}).subMode(5).start(2),
       "L - Create 2 edges via highlighted node;  R - Release start node;", 170},
      {"542 no object", S(542), "L - Select object to add edge;  R - Cancel;", 182},
      {"542 object", S(542).object(4), "L - Set new node to start;  R - Accept;", 188},
      {"542 vertex", S(542).object(4).selected(std::vector<int>{V}),
       "L - Set new node to start (splitting edge at highlighted vertex);  R - Accept;", 189},
      {"542 vertex, right adds", S(542).object(4).selected(std::vector<int>{V}).byRight(true),
       "L - Set new node to start (splitting edge at highlighted vertex);  R - Add edge;", 193},
      {"542 two vertexes, right adds", S(542).object(4).selected(std::vector<int>{V, V}).byRight(true),
       "L - Set new node to start (splitting edge between highlighted vertexes);  R - Add edge;", 194},
      {"542 two vertexes", S(542).object(4).selected(std::vector<int>{V, V}),
       "L - Set new node to start (splitting edge between highlighted vertexes);  R - Accept;", 192},
      {"542 node", S(542).object(4).selected(std::vector<int>{N}), "L - Set highlighted node to start;  R - Accept;", 190},
      {"522", S(522), "L - Select common node of edges to merge;  R - Cancel;", 182},
      {"523 band 7", S(523).selected(std::vector<int>{E, V, V}).band(7), "L - Split edge between vertexes; R - Cancel;", 164},
      {"523 three", S(523).selected(std::vector<int>{E, V, V}), "L - Split edge in current position;  R - Cancel;", 164},
      {"523 two", S(523).selected(std::vector<int>{E, V}), "L - Split edge in higlighted vertex;  R - Cancel;", 163},
      {"543 object", S(543).object(8), "L - Select edge to delete;  R - Accept;", 196},
      {"543 object edge", S(543).object(8).selected(std::vector<int>{E}), "L - Delete highlighted edge;  R - Accept;", 197},
      {"544 pick", S(544).pick(0x4040), "L - Accept new distance & direction;  R - Cancel;", 181},
      {"563 node picked", S(563).pick(0x101), "L - Set new node position;  R - Release node;", 183},
      {"563 edge picked, vertex", S(563).pick(0x102).vertex(0),
       "L - Set new vertex position;  R - Release vertex;", 186},
      {"563 edge picked, object", S(563).object(4).pick(0x102), "L - Add new vertex;  R - Accept;", 10563},
      {"563 edge picked", S(563).pick(0x102), "L - Add new vertex;  R - Release edge;", 187},
      {"563 node, object", S(563).object(4).selected(std::vector<int>{N}), "L - Move node;  R - Accept;", 10563},
      {"563 nothing", S(563), "L - Select spatial object to edit;  R - Cancel;", 182},
      {"566 highlighted", S(566).selected(std::vector<int>{E}), "L - Reverse highlighted object;  R - Cancel", 10566},
      {"569 rotation centre", S(569).pick(0x41), "L - Set center of rotation;  R - Cancel;", 206},
      {"577", S(577), "L - Select object to edit;  R - Cancel;", 182},
      {"579 object", S(579).object(4), "L - Select edge to split;  R - Accept;", 10579},
      {"581 pick", S(581).pick(0x40), "L - Set new value;  R - Cancel;", 10581},
      {"582", S(582), "L - Select incset chart;  R - Cancel;", 182},
      {"583 object, begin", S(583).object(2).selected(std::vector<int>{N}).vertex(1),
       "L - Set beg. node;  R - Cancel;", 180},
      {"583 object, end", S(583).object(2).vertex(0), "L - Create new end node;  R - Cancel;", 162},
      {"586", S(586), "L - Select object to copy;  R - Cancel;", 182},
      {"586 dragging", S(586).dragging(), "L - Set new position;  R - Release object;", 202},
      {"585 dragging", S(585).dragging(), "L - Set new position;  R - Release object;", 201},
      {"582 dragging", S(582).dragging(), "L - Accept current position;  R - Cancel;", 181},
      // The edit chart stays open between drags: without a drag the pick is asked for.
      {"585 after a drag", S(585).withEditChart(), "L - Select object to move;  R - Cancel;", 182},
      {"582 after a drag", S(582).withEditChart(), "L - Select incset chart;  R - Cancel;", 182},
      {"587 pick without a drag copy", S(587).pick(0x40), "L - Select edge to set sounding;  R - Cancel;", 203},
      {"591 master chosen", S(591).link(3), "L - Select slave object;  R - Release master;", 208},
      {"592", S(592), "L - Select 1st peer object;  R - Cancel;", 209},
      {"598", S(598), "L - Select object;  R - Cancel;", 182},
      {"600", S(600), "L - Select object to delete;  R - Cancel;", 182},
      {"525", S(525), "??????????", 0},
      {"562", S(562), "??????????", 0},
  };
  doc->scripts[598] = "Batch";
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.what);
    enter(c.state);
    doc->UpdatePrompt();
    EXPECT_EQ(doc->GetPrompt(), c.prompt);
    EXPECT_EQ(doc->GetCursorId(), c.cursor);
    EXPECT_EQ(ui.prompts.back(), c.prompt);
    EXPECT_EQ(ui.cursors.back(), c.cursor);
  }
}

TEST_F(PromptTest, AnUnknownKindLeavesThePromptAsItWas) {
  enter(S(511).object(0x40).selected(std::vector<int>{N}));
  doc->UpdatePrompt();
  doc->Selection().ClearAll();
  doc->Selection().Add({E, 1, 0, chart});
  doc->UpdatePrompt();
  EXPECT_EQ(doc->GetPrompt(), "L - Link object to highlighted node;  R - Cancel;");
}

TEST_F(PromptTest, ShiftHidesThePromptUntilReleased) {
  enter(S(542).object(4).selected(std::vector<int>{N}));
  doc->UpdatePrompt();
  doc->ClearPrompt();
  EXPECT_EQ(fingerprint(), "mode 542 object 4 cursor 0 prompt ''");
  EXPECT_EQ(doc->Selection().Count(), 0);
  doc->OnShiftUp();
  EXPECT_EQ(doc->GetPrompt(), "L - Set new node to start;  R - Accept;");
}

TEST_F(PromptTest, StatusTexts) {
  command(511);
  EXPECT_EQ(ui.statuses.back(), "Create new node");
  command(511);
  EXPECT_EQ(ui.statuses.back(), "Ready");

  // A feature's geometry in edit names the feature's class.
  ChFeature* record = ch_CreateFeature(1651, chart->featureTable, ch_ChartDictionary(chart->featureTable, 0));
  ASSERT_NE(record, nullptr);
  const std::int32_t row = ch_FeatureRow(chart->featureTable, record);
  const DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, 0);
  const std::string title = Dict_GetItemTitle(Dict_ObjectItemByCode(1651, dictionary), dictionary);
  ASSERT_FALSE(title.empty());
  const struct {
    int mode;
    const char* suffix;
  } cases[] = {{542, ": add edge"}, {543, ": delete edge"}, {563, ": edit vertex"}, {521, ": add new"}};
  for (const auto& c : cases) {
    enter(S(c.mode));
    doc->SetObjectInEdit(static_cast<std::uint32_t>(row + 1) << 8 | 0x40);
    doc->SetFeatureSpatialKind(4);
    doc->UpdatePrompt();
    EXPECT_EQ(ui.statuses.back(), title + c.suffix) << c.mode;
  }
  enter(S(600));
  doc->SetObjectInEdit(static_cast<std::uint32_t>(row + 1) << 8 | 0x40);
  doc->SetFeatureSpatialKind(4);
  doc->UpdatePrompt();
  EXPECT_EQ(ui.statuses.back(), "Ready");
}

}  // namespace
}  // namespace editor_test
