// The paper-chart parameter modes as a cartographer uses them: a click
// picks a symbol, moves drag its copy, a second click writes the value;
// hide/show and mirroring act in one click.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "appcore/chart_attachments.h"
#include "chart/model/attr_list.h"
#include "chart/model/detail/feature_rows.h"
#include "editor/attr_numbers.h"
#include "editor/editor_settings.h"
#include "editor/paper_geometry.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_handle.h"
#include "tests/common/test_paths.h"
#include "tests/editor/edge_input_fixture.h"
#include "tests/editor/output_probe.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "workspace/ctx_tree_view.h"

namespace editor_test {
namespace {

// The tree view told of changed rows.
class RecordingTree : public CtxTreeView {
 public:
  std::vector<std::int32_t> changed;
  void NotifyFeatureChanged(std::int32_t row) override { changed.push_back(row); }
};

class ParameterDoc : public EdgeInputDoc {
 public:
  RecordingTree tree;
  CtxTreeView* GetTreeView() override { return &tree; }
  std::vector<std::int32_t> under;
  std::vector<std::string> valueDialogs;
  std::vector<std::string> queriedEntries;  // the extra entries the chooser offered
  int queriedAnswer = 0;
  int ChooseObjectOrQueried(const std::vector<std::uint32_t>&, const std::string& entry, int& chosen) override {
    queriedEntries.push_back(entry);
    chosen = 0;
    return queriedAnswer;
  }
  void OpenValueDialog(std::int32_t row, std::int16_t code, int flag) override {
    valueDialogs.push_back(std::to_string(row) + " " + std::to_string(code) + " " + std::to_string(flag));
  }
  void OnMovePatternOffset(platform::ui::View* v, int x, int y) override { DraskEditorDoc::OnMovePatternOffset(v, x, y); }
  int FindObjectsAtPoint(_chart_*, const _xy_&, std::vector<std::uint32_t>& out) override {
    for (const std::int32_t row : under) out.push_back(chMakeRef(row, kChObjectFeature));
    return static_cast<int>(out.size());
  }
};

class ParameterModesTest : public EdgeInputTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<ParameterDoc>(); }
  void SetUp() override {
    EdgeInputTest::SetUp();
    params = static_cast<ParameterDoc*>(doc.get());
    editor::Settings().wysiwyg = true;  // paper values are chart lengths
  }
  void TearDown() override {
    editor::ResetSettings();
    EdgeInputTest::TearDown();
  }
  DictHandle* paper() { return ch_ChartDictionary(chart->featureTable, DraskEditorDoc::FindPCDictionary(chart)); }
  // A feature of the paper-chart dictionary on a new node.
  std::int32_t symbol(std::int32_t x, std::int32_t y, int classCode = 1651) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(classCode), chart->featureTable, paper());
    EXPECT_NE(record, nullptr);
    const ChElementRef geometry = chMakeRef(node(x, y), kChKindNode);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    return ch_FeatureRow(chart->featureTable, record);
  }
  // A number in the stored form of the attribute's type.
  void setReal(std::int32_t row, std::int16_t code, double value) {
    const int type = Dict_GetAttrType(Dict_AttrItemByCode(code, paper()), paper());
    const std::vector<std::uint8_t> bytes = editor::EncodeAttrNumber(value, type);
    ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, row), code, bytes.data(), paper(), chart->featureTable,
                             kChSetReplace),
              0);
  }
  void setByte(std::int32_t row, std::int16_t code, std::uint8_t value) {
    ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, row), code, &value, paper(), chart->featureTable,
                             kChSetReplace),
              0);
  }
  // The value, or NaN when absent.
  double valueOf(std::int32_t row, std::int16_t code, _chart_* in = nullptr) {
    _chart_* c = in ? in : chart;
    std::uint8_t type = 0;
    const ChFeature* f = ch_FeatureAt(c->featureTable, row);
    const std::uint8_t* v = f->block ? ch_FindAttrValue(f->block->list, code, &type) : nullptr;
    if (!v) return std::nan("");
    return editor::DecodeAttrNumber(v, type);
  }
  std::string dragStart() {
    std::uint8_t type = 0;
    const ChFeature* f = ch_FeatureAt(doc->GetDragChart()->featureTable, 0);
    const std::uint8_t* v = ch_FindAttrValue(f->block->list, 102, &type);
    return v ? reinterpret_cast<const char*>(v) : "";
  }
  ParameterDoc* params = nullptr;
};

TEST_F(ParameterModesTest, HorizontalShiftChangesOnlyTheHorizontalShift) {
  const std::int32_t buoy = symbol(3000, 3000);
  setReal(buoy, 1659, 50);
  params->under = {buoy};
  command(570);
  leftClick(300, 300);
  ASSERT_NE(doc->GetDragChart(), nullptr);
  EXPECT_EQ(dragStart(), "3000 2950");  // the click less the present shift
  moveTo(320, 310);
  leftClick(320, 310);
  EXPECT_EQ(valueOf(buoy, 1658), 200);
  EXPECT_EQ(valueOf(buoy, 1659), 50);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  EXPECT_EQ(doc->GetPickState(), 0u);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ParameterModesTest, ShiftsFollowTheCursorFromWhereTheClickFoundThem) {
  const std::int32_t buoy = symbol(3000, 3000);
  setReal(buoy, 1658, 100);
  setReal(buoy, 1659, -100);
  params->under = {buoy};
  command(567);
  leftClick(300, 300);
  EXPECT_EQ(dragStart(), "2900 3100");
  moveTo(305, 290);  // 50 right, 100 down of the click
  EXPECT_EQ(valueOf(0, 1658, doc->GetDragChart()), 150);  // the copy while dragging
  EXPECT_EQ(valueOf(0, 1659, doc->GetDragChart()), -200);
  EXPECT_EQ(valueOf(buoy, 1658), 100);  // the source until the accept
  leftClick(305, 290);
  EXPECT_EQ(valueOf(buoy, 1658), 150);
  EXPECT_EQ(valueOf(buoy, 1659), -200);
  EXPECT_EQ(params->tree.changed, std::vector<std::int32_t>{buoy});  // the tree shows the new values
}

TEST_F(ParameterModesTest, SlantFoldsTheDirectionFromTheOrientation) {
  const struct {
    double direction, expected;
  } table[] = {{10, 45}, {110, -20}, {-90, 0}, {-60, 30}, {170, -45}, {20, 45}, {60, 30}, {-120, -30}};
  for (const auto& c : table)
    EXPECT_NEAR(editor::paper::SlantOfDirection(c.direction, 0), c.expected, 1e-9) << c.direction;
  EXPECT_NEAR(editor::paper::SlantOfDirection(40, 30), 45, 1e-9);  // 100 degrees from an orientation of 30

  const std::int32_t buoy = symbol(3000, 3000);
  params->under = {buoy};
  command(578);
  leftClick(300, 300);
  moveTo(399, 317);  // 9.7 degrees: 99.7 from the orientation
  leftClick(399, 317);
  EXPECT_NEAR(valueOf(buoy, 1677), 45, 1e-9);
  leftClick(300, 300);
  moveTo(266, 394);  // 109.9 degrees: 199.9 from the orientation
  leftClick(266, 394);
  EXPECT_NEAR(valueOf(buoy, 1677), -19.9, 0.1);
}

TEST_F(ParameterModesTest, RadiusAndSpacingAreTheDraggedDistances) {
  const std::int32_t buoy = symbol(3000, 3000);
  params->under = {buoy};
  command(589);
  leftClick(300, 300);
  moveTo(330, 340);
  leftClick(330, 340);
  EXPECT_EQ(valueOf(buoy, 127), 500);
  command(574);
  setReal(buoy, 1662, 100);
  leftClick(300, 300);
  EXPECT_EQ(dragStart(), "2900 2900");
  moveTo(320, 300);
  leftClick(320, 300);
  EXPECT_EQ(valueOf(buoy, 1662), 300);
}

TEST_F(ParameterModesTest, ARightClickCancelsTheDragOrLeavesTheMode) {
  const std::int32_t buoy = symbol(3000, 3000);
  params->under = {buoy};
  command(570);
  leftClick(300, 300);
  moveTo(320, 300);
  rightClick(320, 300);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  EXPECT_TRUE(std::isnan(valueOf(buoy, 1658)));
  EXPECT_EQ(doc->GetEditMode(), 570);
  rightClick(320, 300);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

TEST_F(ParameterModesTest, ManyCandidatesAskFirstAndNoLeavesNothingPicked) {
  for (int i = 0; i < 256; ++i) params->under.push_back(symbol(100 + 30 * (i % 50), 100 + 30 * (i / 50)));
  doc->AddRemoveQueried(0, params->under);
  doc->SetActiveQuerySet(1);
  command(567);
  answers = {platform::ui::kIdNo};
  leftClick(300, 300);
  ASSERT_EQ(params->queriedEntries.size(), 1u);
  EXPECT_EQ(params->queriedEntries[0], "[[ edit 256 queried objects ]]");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Too many objects may slow down operation... Do you wish to continue?");
  EXPECT_EQ(doc->GetPickState(), 0u);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
}

TEST_F(ParameterModesTest, TheQueriedEntryTakesAllQueriedObjectsAndACancelNone) {
  const std::int32_t first = symbol(3000, 3000), second = symbol(6000, 6000);
  doc->AddRemoveQueried(0, {first, second});
  doc->SetActiveQuerySet(1);
  params->under = {first};
  command(570);
  params->queriedAnswer = 2;  // cancelled
  leftClick(300, 300);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  params->queriedAnswer = 0;  // every queried object
  leftClick(300, 300);
  ASSERT_EQ(params->queriedEntries.back(), "[[ edit 2 queried objects ]]");
  moveTo(310, 300);
  leftClick(310, 300);
  EXPECT_EQ(valueOf(first, 1658), 100);
  EXPECT_EQ(valueOf(second, 1658), 100);
  params->queriedAnswer = 1;  // only the object chosen under the cursor
  leftClick(300, 300);
  moveTo(320, 300);
  leftClick(320, 300);
  EXPECT_EQ(valueOf(first, 1658), 300);  // picked with its shift of 100, dragged 200 further
  EXPECT_EQ(valueOf(second, 1658), 100);
}

TEST_F(ParameterModesTest, HideShowRemovesAOneAndSetsOneOtherwise) {
  const struct {
    int value;  // -1 absent
    double expected;  // NaN absent
  } table[] = {{1, std::nan("")}, {0, 1}, {2, 1}, {-1, 1}};
  for (const auto& c : table) {
    const std::int32_t buoy = symbol(3000, 3000);
    if (c.value >= 0) setByte(buoy, 1675, static_cast<std::uint8_t>(c.value));
    params->under = {buoy};
    command(576);
    const std::size_t undo = doc->UndoCount();
    leftClick(300, 300);
    const double now = valueOf(buoy, 1675);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(now)) << c.value;
    } else {
      EXPECT_EQ(now, c.expected) << c.value;
    }
    EXPECT_EQ(doc->UndoCount(), undo + 1) << c.value;
    rightClick(300, 300);
    EXPECT_EQ(doc->GetEditMode(), 0);
  }
}

TEST_F(ParameterModesTest, ObjectsThatAreNeverDrawnAreNotPicked) {
  const std::int32_t zone = symbol(3000, 3000, 1660);  // a source zone: no drawing list, not editable
  params->under = {zone};
  command(576);
  leftClick(300, 300);
  EXPECT_TRUE(std::isnan(valueOf(zone, 1675)));
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(ParameterModesTest, MirroringTogglesSymbolsOnly) {
  const std::int32_t buoy = symbol(3000, 3000);
  const std::int32_t area = symbol(3000, 3000, 1653);
  params->under = {area, buoy};
  command(584);
  leftClick(300, 300);  // the area is no candidate: the symbol is taken directly
  EXPECT_EQ(valueOf(buoy, 1678), 1);
  EXPECT_TRUE(std::isnan(valueOf(area, 1678)));
  leftClick(300, 300);
  EXPECT_TRUE(std::isnan(valueOf(buoy, 1678)));
}

TEST_F(ParameterModesTest, OrientationFollowsTheBearingFromTheAnchorLessWhereTheClickWas) {
  const std::int32_t buoy = symbol(3000, 3000);
  setReal(buoy, 117, 30);
  params->under = {buoy};
  command(568);
  leftClick(300, 310);  // bearing 180 from the anchor: 150 beyond the orientation
  EXPECT_EQ(dragStart(), "150");
  moveTo(310, 300);  // bearing 90
  leftClick(310, 300);
  EXPECT_EQ(valueOf(buoy, 117), 300);
}

// A drawer that notes the angles of the characters symbols are drawn with.
class AngleProbe : public output::PCDrawer {
 public:
  using PCDrawer::PCDrawer;
  int DrawCharAt(platform::gdi::HDC, const char*, double, double angle, int, double, int, const output::PointD&,
                 const GraphColour*, char16_t, output::StringBorders*) override {
    angles.push_back(angle);
    return 1;
  }
  std::vector<double> angles;
};

// The symbol's angle as the paper-chart output draws the feature of the chart.
double drawnAngle(_chart_* chart, std::int32_t row) {
  TenthEngine engine(chart);
  AngleProbe drawer(&engine);
  kwtest::gdi::RecordingDC dc(1000, 1000);
  drawer.DrawSymbol(dc.dc(), chart, ch_FeatureAt(chart->featureTable, row), -1, nullptr);
  return drawer.angles.size() == 1 ? drawer.angles[0] : -1;
}

TEST_F(ParameterModesTest, TheDraggedCopyIsDrawnTurnedAsTheOrientationIsWritten) {
  const std::int32_t buoy = symbol(3000, 3000);
  ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, buoy), 1655, "#fArial:10 s65", paper(),
                           chart->featureTable, kChSetReplace),
            0);  // one character of a font
  setReal(buoy, 117, 30);
  params->under = {buoy};
  command(568);
  leftClick(300, 310);
  moveTo(310, 300);  // the orientation becomes 300
  _chart_* drag = doc->GetDragChart();
  ASSERT_NE(drag, nullptr);
  std::int32_t copy = -1;
  for (std::int32_t row = 0; row < drag->featureTable->rowCount; ++row)
    if (!ch_IsRowFree(drag->featureTable, row) && ch_GetFeatureCode(ch_FeatureAt(drag->featureTable, row)) == 1651)
      copy = row;
  ASSERT_GE(copy, 0);
  // The engine tests' graphic library draws the symbols of both charts.
  char message[DICT_ERROR_TEXT_SIZE] = "";
  GraphDict_t* library = GraphDict_Open((kwtest::testDataDir() / "output" / "output_graphlib.shm").string().c_str(),
                                        GRAPHDICT_POINT_SCALE, message);
  ASSERT_NE(library, nullptr) << message;
  SetChartOutputObject(drag, library);
  SetChartOutputObject(chart, library);
  EXPECT_EQ(drawnAngle(drag, copy), 60);    // turned as written: 360 - 300
  EXPECT_EQ(drawnAngle(chart, buoy), 330);  // the source keeps its orientation until the accept
  leftClick(310, 300);
  EXPECT_EQ(drawnAngle(chart, buoy), 60);
  SetChartOutputObject(drag, nullptr);
  SetChartOutputObject(chart, nullptr);
  GraphDict_Close(library);
}

TEST_F(ParameterModesTest, ShiftsAndOrientationTurnAboutTheCentreSetFirst) {
  const std::int32_t buoy = symbol(3000, 3000);
  setReal(buoy, 1658, 100);
  setReal(buoy, 1659, 0);
  setReal(buoy, 117, 0);
  params->under = {buoy};
  command(569);
  leftClick(310, 300);
  EXPECT_EQ(doc->GetPrompt(), "L - Set center of rotation;  R - Cancel;");
  leftClick(300, 300);  // the centre: the anchor itself
  EXPECT_EQ(doc->GetPrompt(), "L - Accept new value;  R - Cancel;");
  moveTo(400, 300);  // a quarter turn
  leftClick(400, 300);
  EXPECT_NEAR(valueOf(buoy, 1658), 0, 1e-9);
  EXPECT_NEAR(valueOf(buoy, 1659), 100, 1e-9);
  EXPECT_NEAR(valueOf(buoy, 117), 90, 1e-9);
}

TEST_F(ParameterModesTest, EndOffsetsFollowTheCursorAlongOrBeyondTheLine) {
  struct Case {
    const char* what;
    int pickX, dragX;
    std::int16_t code;
    double expected;
  } cases[] = {
      {"start dragged past the first point", 150, 50, 1664, -500},
      {"start dragged along the line", 150, 300, 1664, 2000},
      {"end clicked nearer the end, dragged beyond", 800, 950, 1665, 500},
      {"end dragged inside the line", 800, 700, 1665, -2000},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    std::int32_t line = 0;
    const ChElementRef ref = chMakeRef(edge(node(1000, 5000), node(9000, 5000)), 0);
    ASSERT_EQ(ch_CreateLine(active(), &line, 1, &ref), CH_OK);
    ChFeature* record = ch_CreateFeature(1652, chart->featureTable, paper());
    const ChElementRef geometry = chMakeRef(line, kChKindLine);
    ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    const std::int32_t row = ch_FeatureRow(chart->featureTable, record);
    params->under = {row};
    command(580);
    leftClick(c.pickX, 500);
    ASSERT_EQ(doc->GetPickState() & 0xFF, c.code == 1664 ? 65u : 66u) << c.what;
    moveTo(c.dragX, 501);
    leftClick(c.dragX, 501);
    EXPECT_EQ(valueOf(row, c.code), c.expected) << c.what;
    EXPECT_TRUE(std::isnan(valueOf(row, c.code == 1664 ? 1665 : 1664))) << c.what;
  }
}

TEST_F(ParameterModesTest, ThePatternOffsetMovesWithTheCursorAlongTheLine) {
  std::int32_t line = 0;
  const ChElementRef ref = chMakeRef(edge(node(1000, 5000), node(9000, 5000)), 0);
  ASSERT_EQ(ch_CreateLine(active(), &line, 1, &ref), CH_OK);
  ChFeature* record = ch_CreateFeature(1652, chart->featureTable, paper());
  const ChElementRef geometry = chMakeRef(line, kChKindLine);
  ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
  const std::int32_t row = ch_FeatureRow(chart->featureTable, record);
  setReal(row, 1685, 40);
  params->under = {row};
  command(590);
  leftClick(300, 500);
  EXPECT_EQ(dragStart(), "2000 40");
  moveTo(350, 503);
  leftClick(350, 503);
  EXPECT_EQ(valueOf(row, 1685), 540);
}

TEST_F(ParameterModesTest, PriorityOpensTheValueDialogOfTheChosenObject) {
  const std::int32_t buoy = symbol(3000, 3000);
  params->under = {buoy};
  command(581);
  leftClick(300, 300);
  ASSERT_EQ(params->valueDialogs.size(), 1u);
  EXPECT_EQ(params->valueDialogs[0], std::to_string(buoy) + " 1653 1");
  rightClick(300, 300);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

TEST_F(ParameterModesTest, DistanceAndDirectionGoToThePairNearerTheNewDirection) {
  struct Case {
    const char* what;
    double first, second;  // present values of 1705 and 1707, NaN absent
    int x, y;              // the cursor (view), the anchor at 300, 300
    std::int16_t direction, distance;
    double expectedDirection;
  } cases[] = {
      {"only the first, near it", 90, NAN, 310, 300, 1705, 1706, 90},
      {"only the first, far from it", 90, NAN, 300, 310, 1707, 1708, 180},
      {"both, nearer the second", 0, 170, 300, 310, 1707, 1708, 180},
      {"both, nearer the first", 170, 0, 300, 310, 1705, 1706, 180},
      {"only the second, far from it", NAN, 0, 300, 310, 1705, 1706, 180},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const std::int32_t sign = symbol(3000, 3000);
    if (!std::isnan(c.first)) setReal(sign, 1705, c.first);
    if (!std::isnan(c.second)) setReal(sign, 1707, c.second);
    params->under = {sign};
    command(544);
    leftClick(300, 300);
    moveTo(c.x, c.y);
    leftClick(c.x, c.y);
    EXPECT_EQ(valueOf(sign, c.direction), c.expectedDirection) << c.what;
    const GeodProjection& p = *chart->projection;
    EXPECT_EQ(valueOf(sign, c.distance), std::floor(100 * p.scale / (p.unitsPerMm * 1000) + 0.5)) << c.what;
  }
}

TEST(AttrNumbers, EveryTypeKeepsItsNumberAndItsStoredSize) {
  const struct {
    int type;
    double value;
    std::size_t bytes;
  } table[] = {{1, 200, 1}, {4, 1, 1}, {5, -300, 2}, {6, -70000, 4}, {6, 2000000000, 4}, {7, 4000000000.0, 4},
               {14, 65000, 2}, {3, -12.25, 8}, {8, 45, 3}, {8, 2.5, 4}, {12, 17, 6}};
  for (const auto& c : table) {
    const std::vector<std::uint8_t> bytes = editor::EncodeAttrNumber(c.value, c.type);
    EXPECT_EQ(bytes.size(), c.bytes) << c.type << " " << c.value;
    if (c.type != 12) {
      EXPECT_EQ(editor::DecodeAttrNumber(bytes.data(), c.type), c.value) << c.type << " " << c.value;
    }
  }
  EXPECT_EQ(editor::DecodeAttrNumber(nullptr, 6), 0);
}

}  // namespace
}  // namespace editor_test
