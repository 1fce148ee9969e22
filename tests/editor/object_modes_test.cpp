// The edit modes that act on whole objects, driven by clicks as the editor
// view sends them (one view pixel is ten chart units, the pick tolerance
// eight pixels): what is offered in the chooser, what changes in the chart,
// the undo steps, and the script variables around user edit scripts.

#include <gtest/gtest.h>

#include <map>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "editor/editor_settings.h"
#include "script/core/interpreter.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// Eight pixels of ten units each: a click within 80 units of an element can pick it.
constexpr std::int32_t kObjectPickTolerance = 8 * kPixelUnits;

// Replaces the places where the document would wait for a user or run a script. Answers are set
// beforehand, and what the modes asked for is recorded for the test to check.
class ObjectModesDoc : public UndoListDoc {
 public:
  // Used up from the front, one per chooser. An answer is an index into the offered entries, and
  // -1 cancels.
  std::deque<int> choices;                         // chooser answers (default: the first entry)
  std::vector<std::vector<std::uint32_t>> offered;  // what the chooser showed
  std::vector<std::int32_t> dialogs;                // object dialogs opened (rows)
  int dialogMode = 0;                               // a mode the object dialog starts
  bool dialogEdits = false;                         // the dialog applies a change
  DictHandle* newDictionary = nullptr;
  int newClassItem = -1;
  std::vector<std::string> newObjects;
  int presentations = 0;

  // The modes put the script variables here, and RunUserScript below reads them back as a script
  // would.
  kwxProc host;
  bool compiles = true;
  std::vector<std::string> compiled;
  // The variables each run saw: name -> value; "ObjectList" also as items.
  std::vector<std::map<std::string, std::int32_t>> runs;
  // Runs in step with runs and batchRuns: one entry per run, left empty when there was no
  // ObjectList.
  std::vector<std::vector<std::int32_t>> lists;
  std::vector<bool> batchRuns;
  std::vector<std::pair<int, int>> shownElements;  // kind and index

  // Notes the call and passes it on, so the view still behaves as usual.
  int ShowElement(int type, int index, int subIndex, _chart_* chart) override {
    shownElements.emplace_back(type, index);
    return DraskEditorDoc::ShowElement(type, index, subIndex, chart);
  }
  std::int32_t GetPickTolerance(const _xy_&) override { return kObjectPickTolerance; }
  void UpdateChartPresentation(_chart_*) override { ++presentations; }
  using DraskEditorDoc::OnClickDeleteObject;
  using DraskEditorDoc::EditObjectOnChart;
  void OnClickDeleteObject(const _xy_& p, int message) override { DraskEditorDoc::OnClickDeleteObject(p, message); }

 protected:
  // The offer is recorded before the answer is chosen, so a cancelled chooser can be checked as
  // well.
  int ChooseFoundObject(const std::vector<std::uint32_t>& entries, const char*) override {
    offered.push_back(entries);
    if (choices.empty()) return 0;
    const int answer = choices.front();
    choices.pop_front();
    return answer;
  }
  // Plays the object dialog: note the row, change the chart if asked, then start a mode if asked.
  // The mode comes last, as a dialog that hands over to editing on the chart does it on its way
  // out.
  void RunObjectDialog(std::int32_t row) override {
    dialogs.push_back(row);
    if (dialogEdits) {
      // The snapshot must precede the change, or Undo would have nothing to go back to.
      PushUndo();  // as the dialog's Apply does
      std::int32_t made = 0;
      // The new node lies at y = 9000, far from the points the tests click, so it does not enter
      // later picks.
      ch_CreateNode(&GetActiveChart()->topology, &made, {row * 100, 9000});
    }
    if (dialogMode) SetEditMode(dialogMode);
  }
  // A null dictionary plays the user cancelling the choice.
  bool ChooseNewObjectClass(DictHandle*& dictionary, int& classItem) override {
    dictionary = newDictionary;
    classItem = newClassItem;
    return newDictionary != nullptr;
  }
  void RunNewObjectDialog(DictHandle* dictionary, std::int16_t classItem) override {
    // The text is the dictionary's title and the class acronym, as in "extra_objects BUOY".
    newObjects.push_back(std::string(Dict_GetTitle(dictionary)) + " " + Dict_GetItemAcronym(classItem, dictionary));
  }
  kwxProc* UserScriptHost() override { return &host; }
  bool CompileUserScript(const std::string& path) override {
    // Drops the folder in front, which depends on the machine. The path must contain "Scripts.",
    // since substr throws when find returns npos.
    compiled.push_back(path.substr(path.find("Scripts.")));
    return compiles;
  }
  // Copies the variables during the run, because the modes remove them afterwards.
  void RunUserScript(bool batch) override {
    std::map<std::string, std::int32_t> seen;
    // A variable that is not set gets no entry, so a missing key shows its absence, while a plain
    // 0 would be a value.
    for (const char* name : {"Object", "MapX", "MapY", "ObjectList"})
      if (const kwxVariant* value = host.VariableValue(name)) seen[name] = value->IntValue();
    std::vector<std::int32_t> items;
    if (seen.count("ObjectList"))
      for (int i = 1; i <= host.ArrayCount(seen["ObjectList"]); ++i)
        items.push_back(host.ArrayItem(seen["ObjectList"], i).IntValue());
    runs.push_back(seen);
    lists.push_back(items);
    batchRuns.push_back(batch);
  }
};

class ObjectModesTest : public EditorTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<ObjectModesDoc>(); }
  void SetUp() override {
    EditorTest::SetUp();
    modes = static_cast<ObjectModesDoc*>(doc.get());
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
  }
  void TearDown() override {
    // The setting is global to the program, so a test that turns it on would otherwise change the
    // picks of the tests after it.
    editor::Settings().fullTopology = false;
    EditorTest::TearDown();
  }

  ChTopology* active() { return &chart->topology; }
  ChFeatureTable* table() { return chart->featureTable; }
  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(active(), &index, {x, y}), CH_OK);
    return index;
  }
  std::int32_t edge(std::int32_t begin, std::int32_t end) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(active(), &index, begin, end, 0, nullptr, nullptr), CH_OK);
    return index;
  }
  // A feature of the class (in the dictionary, the chart's own when null) on the geometry.
  std::int32_t feature(std::uint16_t classCode, ChElementRef geometry, DictHandle* dictionary = nullptr) {
    // With a null dictionary the class code is looked up in the chart's own one.
    ChFeature* record = ch_CreateFeature(classCode, table(), dictionary);
    EXPECT_NE(record, nullptr);
    if (!record) return -1;
    if (geometry) {
      EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    }
    return ch_FeatureRow(table(), record);
  }
  std::int32_t pointFeature(std::int32_t x, std::int32_t y, std::uint16_t classCode = 1651,
                            DictHandle* dictionary = nullptr) {
    return feature(classCode, chMakeRef(node(x, y), kChKindNode), dictionary);
  }
  // A square area of four edges round (x, y) .. (x + 400, y + 400) with one ring line.
  std::int32_t squareArea(std::int32_t x, std::int32_t y) {
    const std::int32_t a = node(x, y), b = node(x + 400, y), c = node(x + 400, y + 400), d = node(x, y + 400);
    const ChElementRef refs[] = {chMakeRef(edge(a, b), 0), chMakeRef(edge(b, c), 0), chMakeRef(edge(c, d), 0),
                                 chMakeRef(edge(d, a), 0)};
    std::int32_t line = 0, area = 0;
    EXPECT_EQ(ch_CreateLine(active(), &line, 4, refs), CH_OK);
    const ChElementRef ring = chMakeRef(line, 0);
    EXPECT_EQ(ch_CreateArea(active(), &area, 1, &ring), CH_OK);
    return area;
  }
  bool live(std::int32_t row) { return !ch_IsRowFree(table(), row); }
  // Entries hold the row in the upper bits and the object kind in the low byte; chRefIndex takes
  // the row out again.
  static std::uint32_t entry(std::int32_t row) { return static_cast<std::uint32_t>(row) << 8 | kChObjectFeature; }
  // A mode command is a toggle: sent again in the same mode it leaves it. Call this only when the
  // mode is not already on.
  void enter(int mode) {
    command(mode);
    ASSERT_EQ(doc->GetEditMode(), mode);
  }
  // A click at a chart point (a multiple of ten).
  void clickChart(std::int32_t x, std::int32_t y) { leftClick(x / kPixelUnits, y / kPixelUnits); }

  ObjectModesDoc* modes = nullptr;
};

TEST_F(ObjectModesTest, EditObjectOpensTheDialogAndEveryEditIsOneUndoStep) {
  const std::int32_t row = pointFeature(1000, 1000);
  modes->dialogEdits = true;
  enter(577);
  clickChart(1000, 1000);
  clickChart(1000, 1000);
  EXPECT_EQ(modes->dialogs, (std::vector<std::int32_t>{row, row}));
  EXPECT_EQ(doc->GetEditMode(), 577);
  // Each edit kept its own snapshot; the mode holds the newest, unchanged one.
  rightClick(10, 10);
  EXPECT_EQ(doc->GetEditMode(), 0);
  // Two edits leave two steps; the unchanged snapshot held by the mode is dropped when it ends.
  EXPECT_EQ(doc->UndoCount(), 2u);

  // A dialog that starts a mode of its own keeps it.
  modes->dialogEdits = false;
  modes->dialogMode = 563;
  enter(577);
  clickChart(1000, 1000);
  // The edit mode must not switch itself back on after the dialog has chosen another.
  EXPECT_EQ(doc->GetEditMode(), 563);
}

TEST_F(ObjectModesTest, EditObjectOpensNoDialogForAClassUnknownToItsDictionary) {
  // This dictionary knows class 1651 but not 1999, so the feature below has a dictionary and still
  // no class description.
  DictHandle* other = addDictionary(R"(
idcode ListOfAllObjects { THING };
idcode ListOfAllAttributes { NOTE };
THING { uint2 dx90code 1651; idcode group_A { NOTE }; idcode group_D { NOTE }; }
NOTE { uint2 dx90code 41; byte type 8; }
)");
  ASSERT_NE(other, nullptr);
  pointFeature(1000, 1000, 1999, other);  // no class 1999 in it
  enter(577);
  clickChart(1000, 1000);
  EXPECT_TRUE(modes->dialogs.empty());
  // The refused click leaves the mode on, ready for another object.
  EXPECT_EQ(doc->GetEditMode(), 577);
}

TEST_F(ObjectModesTest, QueriedModeTogglesThePickedObjectWithoutASnapshot) {
  const std::int32_t first = pointFeature(1000, 1000);
  // Two objects at one point force the chooser to open.
  const std::int32_t second = pointFeature(1000, 1000);
  enter(588);
  EXPECT_EQ(doc->UndoCount(), 0u);
  modes->choices = {1};
  clickChart(1000, 1000);
  ASSERT_EQ(modes->offered.size(), 1u);
  EXPECT_EQ(modes->offered[0].size(), 2u);
  const std::int32_t chosen = chRefIndex(modes->offered[0][1]);
  // Either object may come second in the offer, so the test follows the chosen one and assumes no
  // order.
  EXPECT_TRUE(chosen == first || chosen == second);
  EXPECT_EQ(doc->QueriedRows(0), std::vector<std::int32_t>{chosen});
  // Without a current set the first one not in use takes the next pick.
  modes->choices = {1};
  clickChart(1000, 1000);
  EXPECT_EQ(doc->QueriedRows(1).size(), 1u);
  // With set #1 current the same object leaves it again.
  doc->SetActiveQuerySet(1);
  // Refers into modes->offered, which the next click extends and may move, so it is read only
  // before that click.
  const auto& lastOffer = modes->offered.back();
  // Finds the place of the chosen object in the last offer. This relies on the next click offering
  // the objects in the same order.
  const int again = static_cast<int>(std::find(lastOffer.begin(), lastOffer.end(), entry(chosen)) - lastOffer.begin());
  modes->choices = {again};
  clickChart(1000, 1000);
  EXPECT_TRUE(doc->QueriedRows(0).empty());
  // A cancelled chooser must not toggle anything.
  modes->choices = {-1};
  clickChart(1000, 1000);
  EXPECT_TRUE(doc->QueriedRows(0).empty());
}

TEST_F(ObjectModesTest, ARectangleTogglesTheUnprotectedFeaturesInside) {
  const std::int32_t a = pointFeature(1000, 1000);
  const std::int32_t b = pointFeature(2000, 2000);
  pointFeature(6000, 6000);
  enter(588);
  // In chart units this spans 500 to 2500 both ways, which holds the objects at 1000 and 2000 and
  // leaves out the one at 6000.
  doc->OnSelectRect({250, 250}, {50, 50});  // corners in any order
  EXPECT_EQ(doc->QueriedRows(0), (std::vector<std::int32_t>{a, b}));
}

TEST_F(ObjectModesTest, ALassoOverProtectedFeaturesOnlyRunsNoScript) {
  const std::int32_t n = node(1000, 1000);
  ChFeature* record = ch_CreateFeature(1651, table(), nullptr);
  const std::uint8_t list[] = {10, 0, 0, 0, 1, 0, 0xFE, 0xFF, kChAttrEnum, 1};
  // The record must point to memory from the table's heap and not to the local array, which ends
  // with this test.
  record->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(table()->heap, list, sizeof list));
  const ChElementRef geometry = chMakeRef(n, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
  modes->scripts[598] = "Batch";
  enter(598);
  doc->OnSelectRect({50, 50}, {150, 150});
  EXPECT_TRUE(modes->runs.empty());

  const std::int32_t open = pointFeature(1200, 1200);
  // The same rectangle now also holds the unprotected object at 1200, so the script runs and is
  // given that one alone.
  doc->OnSelectRect({50, 50}, {150, 150});
  ASSERT_EQ(modes->runs.size(), 1u);
  EXPECT_EQ(modes->compiled.back(), "Scripts.Objs/Batch.d");
  // Scripts number objects from one, so row 4 is handed over as 5.
  EXPECT_EQ(modes->lists[0], std::vector<std::int32_t>{open + 1});
  EXPECT_FALSE(modes->runs[0].count("MapX"));  // a lasso has no click point
  EXPECT_TRUE(modes->batchRuns[0]);
}

TEST_F(ObjectModesTest, UserEditScriptsSeeTheObjectAndTheClickWhichGoAfterwards) {
  const std::int32_t row = pointFeature(1000, 1000);
  modes->scripts[595] = "Mark.D";
  enter(595);
  // Ten units beside the object, which is within the tolerance. MapX below is therefore the
  // clicked 1010 and not the object's own 1000.
  clickChart(1010, 1000);
  ASSERT_EQ(modes->runs.size(), 1u);
  // A name that already ends in .D is used as it is, while "Batch" above had ".d" added. Single
  // edits use the folder Scripts.Obj, batch edits Scripts.Objs.
  EXPECT_EQ(modes->compiled.back(), "Scripts.Obj/Mark.D");
  EXPECT_EQ(modes->runs[0], (std::map<std::string, std::int32_t>{{"Object", row + 1}, {"MapX", 1010}, {"MapY", 1000}}));
  EXPECT_FALSE(modes->batchRuns[0]);
  for (const char* name : {"Object", "MapX", "MapY"}) EXPECT_EQ(modes->host.VariableValue(name), nullptr) << name;
  EXPECT_EQ(doc->GetEditMode(), 595);

  // A script that does not compile runs nothing; the mode stays.
  modes->compiles = false;
  clickChart(1010, 1000);
  // The count stays at one, from the earlier click: a failed compile must not reach the run.
  EXPECT_EQ(modes->runs.size(), 1u);
  EXPECT_EQ(doc->GetEditMode(), 595);
}

TEST_F(ObjectModesTest, BatchUserEditHandsEveryFeatureAtTheClickInAnArray) {
  const std::int32_t a = pointFeature(1000, 1000);
  const std::int32_t b = pointFeature(1000, 1000);
  modes->scripts[598] = "All";
  enter(598);
  clickChart(1000, 1000);
  ASSERT_EQ(modes->runs.size(), 1u);
  std::vector<std::int32_t> expected{a + 1, b + 1};
  std::vector<std::int32_t> seen = modes->lists[0];
  // The order of the array is not part of the test, so both sides are compared in ascending order.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(modes->runs[0].at("MapX"), 1000);
  EXPECT_TRUE(modes->offered.empty());  // no chooser
  for (const char* name : {"ObjectList", "MapX", "MapY"}) EXPECT_EQ(modes->host.VariableValue(name), nullptr) << name;
  // The recorded value is the array's handle; a count of -1 for it shows that the array itself is
  // gone, and not just the variable.
  EXPECT_EQ(modes->host.ArrayCount(modes->runs[0].at("ObjectList")), -1);  // freed

  clickChart(5000, 5000);  // nothing there: no run
  EXPECT_EQ(modes->runs.size(), 1u);
}

TEST_F(ObjectModesTest, AClassFilterInTheScriptNameNarrowsTheOffer) {
  DictHandle* depths = addDictionary(R"(
idcode ListOfAllObjects { DEPARE DEPCNT };
idcode ListOfAllAttributes { NOTE };
DEPARE { uint2 dx90code 42; idcode group_A { NOTE }; }
DEPCNT { uint2 dx90code 43; idcode group_A { NOTE }; }
NOTE { uint2 dx90code 41; byte type 8; }
)");
  ASSERT_NE(depths, nullptr);
  const std::int32_t area = pointFeature(1000, 1000, 42, depths);
  const std::int32_t contour = pointFeature(1000, 1000, 43, depths);
  const std::int32_t symbol = pointFeature(1000, 1000);  // a paper-chart symbol
  struct Case {
    const char* name;
    std::vector<std::int32_t> offered;
  };
  // The text after ## filters by class acronym without regard to case: "dep" keeps DEPARE and
  // DEPCNT, "DEPARE" keeps one.
  for (const Case& c : {Case{"Depths##dep", {area, contour}}, Case{"Depths##DEPARE", {area}},
                        Case{"##dep", {area, contour, symbol}}}) {
    modes->scripts[594] = c.name;
    modes->offered.clear();
    modes->runs.clear();
    enter(594);
    clickChart(1000, 1000);
    std::vector<std::int32_t> rows;
    // Several matches go through the chooser, while a single match runs the script at once. The
    // row is then taken from the script's Object, which counts from one.
    if (!modes->offered.empty()) {
      for (const std::uint32_t e : modes->offered[0]) rows.push_back(chRefIndex(e));
    } else if (!modes->runs.empty()) {
      rows.push_back(modes->runs[0].at("Object") - 1);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.offered) << c.name;  // a filter at the start is no filter
    // Sent a second time to leave the mode, so that enter turns it on again for the next case.
    command(594);
  }
}

TEST_F(ObjectModesTest, LinkModesLinkAskBeforeUnlinkingAndReleaseTheFirstObject) {
  const std::int32_t master = pointFeature(1000, 1000);
  const std::int32_t slave = pointFeature(3000, 1000);
  enter(591);
  // Counted once the mode is on, so that only the snapshots left by linking are compared.
  const std::size_t undoAtStart = doc->UndoCount();
  clickChart(1000, 1000);
  // The first object is stored as row plus one, so that 0 can mean none even though row 0 exists.
  EXPECT_EQ(doc->GetLinkFirstObject(), master + 1);
  EXPECT_EQ(doc->GetPrompt(), "L - Select slave object;  R - Release master;");
  // The first object is not offered again: a click on it alone offers nothing.
  clickChart(1000, 1000);
  EXPECT_EQ(modes->offered.size(), 1u);
  EXPECT_EQ(doc->GetLinkFirstObject(), master + 1);
  clickChart(3000, 1000);
  EXPECT_EQ(ch_GetLinkRole(master, slave, 0, table()), 2);
  EXPECT_EQ(doc->GetLinkFirstObject(), 0);
  // Choosing the master changes nothing in the chart; the whole link is one step.
  EXPECT_EQ(doc->UndoCount(), undoAtStart + 1);
  EXPECT_TRUE(doc->IsModified());

  // Linked already: asked, No keeps the link, Yes removes it.
  answers = {platform::ui::kIdNo};
  clickChart(1000, 1000);
  clickChart(3000, 1000);
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions.back(), "Objects are already linked... Delete link between them?");
  // No must keep the link with its old role and not write it again in another one.
  EXPECT_EQ(ch_GetLinkRole(master, slave, 0, table()), 2);
  answers = {platform::ui::kIdYes};
  clickChart(1000, 1000);
  clickChart(3000, 1000);
  // Deleting clears the link from both ends.
  EXPECT_EQ(ch_GetLinkRole(master, slave, 0, table()), 0);
  EXPECT_EQ(ch_GetLinkRole(slave, master, 0, table()), 0);

  // Right click: first the chosen object goes, then the mode.
  clickChart(1000, 1000);
  rightClick(10, 10);
  EXPECT_EQ(doc->GetLinkFirstObject(), 0);
  EXPECT_EQ(doc->GetEditMode(), 591);
  rightClick(10, 10);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

TEST_F(ObjectModesTest, PeerLinksTakeRoleOne) {
  const std::int32_t a = pointFeature(1000, 1000);
  const std::int32_t b = pointFeature(3000, 1000);
  enter(592);
  clickChart(1000, 1000);
  clickChart(3000, 1000);
  // A peer link reads the same from both objects, unlike the master and slave roles above.
  EXPECT_EQ(ch_GetLinkRole(a, b, 0, table()), 1);
  EXPECT_EQ(ch_GetLinkRole(b, a, 0, table()), 1);
}

TEST_F(ObjectModesTest, CycleVariantStepsThroughTheValuesAndRemovesAfterTheLast) {
  DictHandle* masks = addDictionary(R"(
idcode ListOfAllObjects { SYMBOL };
idcode ListOfAllAttributes { MSKKND };
SYMBOL { uint2 dx90code 1651; idcode group_A { MSKKND }; idcode group_D { MSKKND }; }
MSKKND { uint2 dx90code 1687; byte type 1; string values { "box" "circle" }; }
)");
  ASSERT_NE(masks, nullptr);
  const std::int32_t row = pointFeature(1000, 1000, 1651, masks);
  // Reads the first byte of the stored value and gives 0 when the attribute is absent, which no
  // listed value uses, as they count from 1.
  auto value = [&]() -> int {
    ChFeature* record = ch_FeatureAt(table(), row);
    const std::uint8_t* data = ch_GetFeatureAttr(record, 1687, masks, nullptr, nullptr);
    return data ? data[0] : 0;
  };
  enter(597);
  const std::size_t undoAtStart = doc->UndoCount();
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    clickChart(1000, 1000);
    seen.push_back(value());
  }
  // With two values the clicks go from absent to 1, to 2, to absent, and round to 1 again.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  // The removal is a step of its own too, so four clicks give four steps.
  EXPECT_EQ(doc->UndoCount(), undoAtStart + 4);
}

TEST_F(ObjectModesTest, DeleteObjectOffersFeaturesAndUnusedElementsOnly) {
  const std::int32_t shared = node(1000, 1000);
  const std::int32_t other = node(3000, 1000);
  const std::int32_t e = edge(shared, other);
  const std::int32_t row = feature(1651, chMakeRef(shared, kChKindNode));
  const std::int32_t lone = node(5000, 5000);
  enter(600);
  // Cancels the first chooser, so the offer can be examined while nothing is deleted. The answer
  // is then used up, and the next chooser takes its first entry.
  modes->choices = {-1};
  clickChart(1000, 1000);
  ASSERT_EQ(modes->offered.size(), 1u);
  // The feature is offered; the node (used by the edge and the feature) is
  // not; the edge nothing uses is.
  std::vector<std::uint32_t> kinds;
  for (const std::uint32_t x : modes->offered[0]) kinds.push_back(x & 0xFF);
  EXPECT_NE(std::find(modes->offered[0].begin(), modes->offered[0].end(), entry(row)), modes->offered[0].end());
  // The element kind lies in the low four bits of an entry.
  for (const std::uint32_t x : modes->offered[0]) EXPECT_NE(x & 0x0F, kChKindNode) << x;
  bool edgeOffered = false;
  for (const std::uint32_t x : modes->offered[0]) edgeOffered |= (x & 0x0F) == kChKindEdge && chRefIndex(x) == e;
  EXPECT_TRUE(edgeOffered);

  // A lone node is offered even alone (the chooser always asks) and goes.
  clickChart(5000, 5000);
  ASSERT_EQ(modes->offered.size(), 2u);
  EXPECT_EQ(modes->offered[1], std::vector<std::uint32_t>{static_cast<std::uint32_t>(lone) << 8 | kChKindNode});
  // A deleted element keeps its record and loses the live flag, so the record can still be read
  // here.
  EXPECT_FALSE(chart->topology.tables->nodes.records[lone].flags & kChElemLive);
}

TEST_F(ObjectModesTest, DeletingAPointFeatureKeepsTheNodeAndMarksTheDocumentModified) {
  const std::int32_t n = node(1000, 1000);
  const std::int32_t row = feature(1651, chMakeRef(n, kChKindNode));
  // Building the test chart may already have marked the document, so the flag is cleared to see
  // what the deletion does.
  doc->SetModifiedFlag(false);
  enter(600);
  const std::size_t undoAtStart = doc->UndoCount();
  clickChart(1000, 1000);
  EXPECT_FALSE(live(row));
  // A feature's node survives the deletion, unlike the area in the next test.
  EXPECT_TRUE(chart->topology.tables->nodes.records[n].flags & kChElemLive);
  EXPECT_TRUE(doc->IsModified());  // only the feature table changed
  EXPECT_EQ(doc->UndoCount(), undoAtStart + 1);
  EXPECT_EQ(doc->GetEditMode(), 600);
}

TEST_F(ObjectModesTest, DeletingAnAreaFeatureDeletesTheAreaAndAreasNeedFullTopology) {
  const std::int32_t area = squareArea(1000, 1000);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // The area nothing uses is offered only with full topology.
  enter(600);
  modes->choices = {-1};
  clickChart(1200, 1200);
  // No edge lies within reach of the centre either, so without full topology the chooser does not
  // open at all.
  EXPECT_TRUE(modes->offered.empty());
  editor::Settings().fullTopology = true;
  modes->choices = {-1};
  clickChart(1200, 1200);
  ASSERT_EQ(modes->offered.size(), 1u);
  EXPECT_NE(std::find(modes->offered[0].begin(), modes->offered[0].end(),
                      static_cast<std::uint32_t>(area) << 8 | kChKindArea),
            modes->offered[0].end());

  const std::int32_t row = feature(1653, chMakeRef(area, kChKindArea));
  // Cleared so that the next offer is the first again. The queue of answers is empty by then, and
  // the chooser takes entry 0.
  modes->offered.clear();
  clickChart(1200, 1200);  // the chooser answers with its first entry, the feature
  ASSERT_EQ(modes->offered.size(), 1u);
  ASSERT_EQ(modes->offered[0].front(), entry(row));
  EXPECT_FALSE(live(row));
  // The area is deleted along with its feature, in the same click.
  EXPECT_FALSE(chart->topology.tables->areas.records[area].flags & kChElemLive);
}

TEST_F(ObjectModesTest, CreateObjectAddsAMissingDictionaryAfterAsking) {
  DictHandle* extra = addDictionary(R"(
string title "extra_objects";
idcode ListOfAllObjects { BUOY };
idcode ListOfAllAttributes { NOTE };
BUOY { uint2 dx90code 77; idcode group_A { NOTE }; }
NOTE { uint2 dx90code 41; byte type 8; }
)");
  ASSERT_NE(extra, nullptr);
  modes->newDictionary = extra;
  modes->newClassItem = Dict_ObjectItemByCode(77, extra);
  answers = {platform::ui::kIdCancel};
  command(7011);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Add <extra_objects> dictionary to the active chart?");
  EXPECT_TRUE(modes->newObjects.empty());
  // A negative number means that the chart's table does not hold the dictionary, so Cancel must
  // leave it unregistered.
  EXPECT_LT(tableDictionaryNumber(extra), 0);

  answers = {platform::ui::kIdOk};
  const std::size_t undoBefore = doc->UndoCount();
  command(7011);
  EXPECT_GE(tableDictionaryNumber(extra), 0);
  EXPECT_EQ(modes->newObjects, std::vector<std::string>{"extra_objects BUOY"});
  // Adding the dictionary is an undoable change in itself, though the object dialog only notes the
  // request here.
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);

  // Known now: no question. A class item past 15 bits does nothing.
  command(7011);
  EXPECT_EQ(questions.size(), 2u);
  // The dialog takes a signed 16-bit item with 32767 as its highest value, so 40000 must be
  // refused and not wrapped to a negative number.
  modes->newClassItem = 40000;
  command(7011);
  // Two entries come from the accepted call and the repeated one; the call with 40000 adds none.
  EXPECT_EQ(modes->newObjects.size(), 2u);
}

TEST_F(ObjectModesTest, EditingOnTheChartEntersTheModeForTheGeometry) {
  const std::int32_t n = node(1000, 1000);
  const std::int32_t point = feature(1651, chMakeRef(n, kChKindNode));
  modes->EditObjectOnChart(64, point, 0);
  EXPECT_EQ(doc->GetEditMode(), 563);
  // The pick state packs an index and a kind like other references, but the index is that of the
  // node's mirror in the edit chart and not of the node itself.
  EXPECT_EQ(doc->GetPickState() & 0xFF, kChKindNode);
  EXPECT_EQ(static_cast<std::int32_t>(doc->GetPickState() >> 8), doc->FindMirror(kChKindNode, n));
  EXPECT_NE(doc->GetPickState() >> 8, 0u);
  // The same command again ends the mode before the next object is handed over.
  command(563);

  const std::int32_t area = squareArea(3000, 3000);
  const std::int32_t shore = feature(1653, chMakeRef(area, kChKindArea));
  modes->EditObjectOnChart(64, shore, 0);
  EXPECT_EQ(doc->GetEditMode(), 563);
  // The object in edit is kept as row plus one above the kind 64: row 3 gives 4 * 256 + 64 = 1088.
  EXPECT_EQ(doc->GetObjectInEdit(), static_cast<std::uint32_t>(shore + 1) << 8 | 64);
  command(563);

  // Without geometry the wanted kind decides.
  const std::int32_t bare = feature(1653, 0);
  // Wanted kind 8 leads to the area mode 542, and kind 1 further down to the point mode 511.
  modes->EditObjectOnChart(64, bare, 8);
  EXPECT_EQ(doc->GetEditMode(), 542);
  EXPECT_EQ(doc->GetFeatureSpatialKind(), 8);
  EXPECT_EQ(doc->GetObjectInEdit(), static_cast<std::uint32_t>(bare + 1) << 8 | 64);
  command(542);
  const std::int32_t symbol = feature(1651, 0);
  modes->EditObjectOnChart(64, symbol, 1);
  EXPECT_EQ(doc->GetEditMode(), 511);
  EXPECT_EQ(doc->GetObjectInEdit(), static_cast<std::uint32_t>(symbol + 1) << 8 | 64);
  // The edited feature is copied into the edit chart as its row 0.
  ChFeature* copy = ch_FeatureAt(doc->GetEditChart()->featureTable, 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->flags & kChFeatureGeomKindMask, kChGeomPoint);
  const ChNodeRecord& made = doc->GetEditChart()->topology.tables->nodes.records[chRefIndex(copy->geomRef)];
  // The new point starts at the lower corner of the chart's extent, as no position has been chosen
  // yet.
  EXPECT_EQ(made.x, chart->topology.xmin);
  EXPECT_EQ(made.y, chart->topology.ymin);
}

TEST_F(ObjectModesTest, SoundingCurvesAndBareElementsHandOverToTheirModes) {
  const std::int32_t a = node(5000, 5000), b = node(5400, 5000);
  const ChElementRef part = chMakeRef(edge(a, b), 0);
  std::int32_t line = 0;
  ASSERT_EQ(ch_CreateLine(active(), &line, 1, &part), CH_OK);

  // A sounding curve on a line is annotated, not edited vertex by vertex.
  const std::int32_t curve = feature(1655, chMakeRef(line, kChKindLine));
  // The wanted kind is 0 here, so the class and the existing line decide the mode.
  modes->EditObjectOnChart(64, curve, 0);
  EXPECT_EQ(doc->GetEditMode(), 587);
  doc->SetEditMode(0);

  // One without geometry that wants a contour gets a two-node line at the
  // extent's corner in its edit copy and is annotated too.
  const std::int32_t bare = feature(1655, 0);
  modes->EditObjectOnChart(64, bare, 4);
  EXPECT_EQ(doc->GetEditMode(), 587);
  // The pick state holds the plain row, without the one added for the object in edit.
  EXPECT_EQ(doc->GetPickState(), entry(bare));
  ASSERT_NE(doc->GetEditChart(), nullptr);
  ChFeature* copy = ch_FeatureAt(doc->GetEditChart()->featureTable, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->flags & kChFeatureGeomKindMask, kChGeomLine);
  doc->SetEditMode(0);

  // Elements handed over by kind: a line is the object in edit, a node's mirror is picked.
  modes->EditObjectOnChart(kChKindLine, line);
  EXPECT_EQ(doc->GetEditMode(), 563);
  // For a bare element the plain index is stored, not index plus one as for a feature.
  EXPECT_EQ(doc->GetObjectInEdit(), static_cast<std::uint32_t>(line) << 8 | kChKindLine);
  doc->SetEditMode(0);
  modes->EditObjectOnChart(kChKindNode, a);
  EXPECT_EQ(doc->GetEditMode(), 563);
  EXPECT_EQ(doc->GetPickState() & 0xFF, kChKindNode);
  EXPECT_EQ(static_cast<std::int32_t>(doc->GetPickState() >> 8), doc->FindMirror(kChKindNode, a));
  // The two calls with features above add nothing to this list; it holds the handed-over line and
  // node in the order of the calls.
  EXPECT_EQ(modes->shownElements, (std::vector<std::pair<int, int>>{{kChKindLine, line}, {kChKindNode, a}}))
      << "each element is shown in the view";
}

}  // namespace
}  // namespace editor_test
