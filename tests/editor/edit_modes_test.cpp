// The edit-mode state machine: enabling of the mode commands, entering and
// leaving modes, the switches that keep an object in edit, the sub-mode
// commands and the routing of input.

#include "editor/edit_modes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/modes/edit_mode.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

using editor::ModeEnableContext;

ModeEnableContext ready(int mode = 0) {
  ModeEnableContext c;
  c.hasActiveChart = true;
  c.fullTopology = true;
  c.mode = mode;
  return c;
}

// One table over what the rule reads. checked -1: the check mark stays as
// it was (the state starts checked to show it).
TEST(ModeEnabling, TheRuleOverItsInputs) {
  struct Case {
    const char* what;
    int id;
    ModeEnableContext context;
    bool enabled;
    int checked;
  };
  auto with = [](ModeEnableContext c, auto change) {
    change(c);
    return c;
  };
  const Case cases[] = {
      {"no mode enables a mode", 511, ready(), true, 0},
      {"a running Java program", 511, with(ready(), [](auto& c) { c.javaRunning = true; }), false, -1},
      {"an armed distance track", 563, with(ready(), [](auto& c) { c.signTrackArmed = true; }), false, -1},
      {"541 without full topology", 541, with(ready(), [](auto& c) { c.fullTopology = false; }), false, -1},
      {"551 without full topology in a mode", 551,
       with(ready(511), [](auto& c) { c.fullTopology = false; }), false, -1},
      {"551 with full topology", 551, ready(), true, 0},
      {"no chart", 511, with(ready(), [](auto& c) { c.hasActiveChart = false; }), false, 0},
      {"read-only chart", 521, with(ready(), [](auto& c) { c.readOnly = true; }), false, 0},
      {"the current mode is checked", 521, ready(521), true, 1},
      {"read-only keeps the mark of the current mode", 521,
       with(ready(521), [](auto& c) { c.readOnly = true; }), false, 1},
      {"511 with an object", 521, with(ready(511), [](auto& c) { c.objectInEdit = true; }), false, 0},
      {"511 without one", 521, ready(511), true, 0},
      {"521 while an edge is drawn", 511, with(ready(521), [](auto& c) { c.edgeInProgress = true; }), false, 0},
      {"523 lets everything", 600, ready(523), true, 0},
      {"542 object: 543", 543, with(ready(542), [](auto& c) { c.objectInEdit = true; }), true, 0},
      {"542 object and edge: 543", 543,
       with(ready(542), [](auto& c) { c.objectInEdit = c.edgeInProgress = true; }), false, 0},
      {"542 object and edge: 563", 563,
       with(ready(542), [](auto& c) { c.objectInEdit = c.edgeInProgress = true; }), false, 0},
      {"542 object: not 511", 511, with(ready(542), [](auto& c) { c.objectInEdit = true; }), false, 0},
      {"543 object: 542", 542, with(ready(543), [](auto& c) { c.objectInEdit = true; }), true, 0},
      {"543 object: not 521", 521, with(ready(543), [](auto& c) { c.objectInEdit = true; }), false, 0},
      {"563 object: 543", 543, with(ready(563), [](auto& c) { c.objectInEdit = true; }), true, 0},
      {"563 object: not 600", 600, with(ready(563), [](auto& c) { c.objectInEdit = true; }), false, 0},
      {"585 with an edit chart", 511, with(ready(585), [](auto& c) { c.hasEditChart = true; }), false, 0},
      {"594 without an edit chart", 511, ready(594), true, 0},
      {"591 with a first object", 511, with(ready(591), [](auto& c) { c.firstLinkObject = true; }), false, 0},
      {"592 without one", 600, ready(592), true, 0},
      {"588 blocks the others", 511, ready(588), false, 0},
      {"an id without behaviour blocks", 511, ready(524), false, 0},
      {"7011 follows the rule", 7011, ready(), true, 0},
      {"7011 in 598", 7011, ready(598), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ui::CommandState state;
    state.enabled = true;
    state.checked = true;
    editor::UpdateModeCommand(c.id, c.context, state);
    EXPECT_EQ(state.enabled, c.enabled);
    if (c.checked >= 0) EXPECT_EQ(state.checked, c.checked == 1);
    else EXPECT_TRUE(state.checked);
  }
}

// --- Through the document -----------------------------------------------------

// Every id with behaviour gets its own mode object; the ids without behaviour
// run as plain modes that take no input.
TEST_F(EditorTest, ModesAreMadeForTheIdsWithBehaviour) {
  for (const int id : {511, 521, 522, 523, 541, 542, 543, 544, 551, 563, 564, 565, 566, 567, 568, 569, 570, 571,
                       572, 573, 574, 575, 576, 577, 578, 579, 580, 581, 582, 583, 584, 585, 586, 587, 588, 589,
                       590, 591, 592, 594, 595, 596, 597, 598, 600}) {
    const std::unique_ptr<editor::EditMode> mode = editor::MakeEditMode(*doc, id);
    ASSERT_NE(mode, nullptr) << id;
    EXPECT_EQ(mode->id(), id);
  }
  for (const int silent : {512, 524, 525, 532, 533, 561, 562, 593, 599})
    EXPECT_EQ(editor::MakeEditMode(*doc, silent), nullptr) << silent;
}

TEST_F(EditorTest, CommandsReachTheDocumentWithTheirState) {
  EXPECT_TRUE(update(511).enabled);
  editor::Settings().fullTopology = false;
  EXPECT_FALSE(update(541).enabled);
  doc->readOnly = true;
  EXPECT_FALSE(update(511).enabled);
  doc->readOnly = false;
  std::atomic<bool> javaRuns{true};
  doc->SetJavaRunFlag(&javaRuns);
  EXPECT_FALSE(update(511).enabled);
  javaRuns = false;
  EXPECT_TRUE(update(511).enabled);
  command(600);
  EXPECT_TRUE(update(600).checked);
  EXPECT_FALSE(update(511).checked);
}

TEST_F(EditorTest, EnteringTakesASnapshotExceptFor588) {
  command(600);
  EXPECT_EQ(doc->calls, std::vector<std::string>{"PushUndo"});
  doc->calls.clear();
  command(588);
  EXPECT_EQ(doc->GetEditMode(), 588);
  EXPECT_TRUE(doc->calls.empty());
}

TEST_F(EditorTest, LeavingRunsItsStepsAndSplitEdgeIsLeftProperly) {
  command(523);
  doc->calls.clear();
  command(600);  // 523 is left first: its unchanged snapshot goes
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"PushUndo", "DropUnchangedUndo"}));
  EXPECT_EQ(doc->GetEditMode(), 600);
  doc->calls.clear();
  command(511);  // any other mode is switched away without its leave step
  EXPECT_EQ(doc->calls, std::vector<std::string>{"PushUndo"});
  doc->calls.clear();
  command(511);  // its own command leaves it
  EXPECT_EQ(doc->calls, std::vector<std::string>{"DropUnchangedUndo"});
  EXPECT_EQ(fingerprint(), "mode 0 object 0 cursor 0 prompt ''");
}

TEST_F(EditorTest, InterruptingDrawnWorkAsksFirst) {
  command(521);
  ASSERT_EQ(doc->GetEditMode(), 521);
  command(521);  // nothing drawn yet: no question
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(doc->GetEditMode(), 0);

  command(521);
  drawInEditChart();
  answers = {platform::ui::kIdNo};
  command(521);
  ASSERT_EQ(questions, std::vector<std::string>{"You are going to interrupt editing... Are you sure?"});
  EXPECT_EQ(doc->GetEditMode(), 521);
  EXPECT_GT(doc->GetEditChart()->topology.tables->edges.live, 0) << "No keeps the drawing";
  editor::Settings().holeCut = true;
  answers = {platform::ui::kIdYes};
  command(521);
  EXPECT_EQ(doc->GetEditMode(), 0);
  EXPECT_FALSE(editor::Settings().holeCut);
}

TEST_F(EditorTest, ContourAndAreaBecomeObjectsOfMode542) {
  editor::Settings().fullTopology = true;
  const struct {
    int command;
    std::uint32_t object;
  } cases[] = {{541, 4}, {551, 8}, {521, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    command(c.command);
    EXPECT_EQ(doc->GetEditMode(), c.command == 521 ? 521 : 542);
    EXPECT_EQ(doc->GetObjectInEdit(), c.object);
    EXPECT_NE(doc->GetEditChart(), nullptr);
    command(doc->GetEditMode());
  }
}

TEST_F(EditorTest, CreateNodePutsTheCursorNodeAtTheExtentCentre) {
  command(511);
  ASSERT_NE(doc->GetEditChart(), nullptr);
  const ChElementTables& tables = *doc->GetEditChart()->topology.tables;
  ASSERT_EQ(tables.nodes.live, 1);
  EXPECT_EQ(tables.nodes.records[1].x, 5000);
  EXPECT_EQ(tables.nodes.records[1].y, 5000);
}

TEST_F(EditorTest, ObjectModesSwitchAmongThemselves) {
  editor::Settings().fullTopology = true;
  command(541);
  doc->SetStartNode(0);
  command(543);
  EXPECT_EQ(doc->GetEditMode(), 543);
  EXPECT_EQ(doc->GetObjectInEdit(), 4u);
  doc->SetPickState(0x102);
  doc->SetPickedVertex(3);
  command(563);
  EXPECT_EQ(doc->GetEditMode(), 563);
  EXPECT_EQ(doc->GetObjectInEdit(), 4u);
  doc->SetPickState(0x102);
  command(542);
  EXPECT_EQ(doc->GetEditMode(), 542);
  EXPECT_EQ(doc->GetPickState(), 0u);
  EXPECT_EQ(doc->GetPickedVertex(), -1);
  EXPECT_EQ(doc->GetObjectInEdit(), 4u) << "the object stays in edit throughout";
}

TEST_F(EditorTest, UserEditHooksAndScriptNames) {
  doc->scripts[594] = "Fix";
  doc->scripts[595] = "Tidy.D";
  command(594);
  EXPECT_EQ(doc->GetEditMode(), 594);
  EXPECT_EQ(doc->calls.back(), "Script Scripts.Obj/Fix.d _$OnEditModeStart");
  doc->calls.clear();
  command(595);  // switched away: no finish hook of 594
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"PushUndo", "Script Scripts.Obj/Tidy.D _$OnEditModeStart"}));
  doc->calls.clear();
  command(595);
  EXPECT_EQ(doc->calls,
            (std::vector<std::string>{"Script Scripts.Obj/Tidy.D _$OnEditModeFinish", "DropUnchangedUndo"}));

  doc->scriptResults = {1};  // the start hook refuses the mode
  command(594);
  EXPECT_EQ(fingerprint(), "mode 0 object 0 cursor 0 prompt ''");
}

TEST_F(EditorTest, AnEmptyScriptNameAsksForOneFirst) {
  command(596);
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"PushUndo", "Options"}));
  EXPECT_EQ(doc->GetEditMode(), 0) << "cancelled: nothing starts";
  doc->optionsAccepted = true;
  doc->calls.clear();
  command(598);
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"PushUndo", "Options"}));
  EXPECT_EQ(doc->GetEditMode(), 598);
}

TEST_F(EditorTest, SubModeCommands) {
  command(521);
  const struct {
    int id;
    int subMode;
  } steps[] = {{32801, 2}, {32801, 0}, {32802, 5}, {32803, 6}, {32803, 0}, {32804, 8}, {32804, 0}, {32804, 8}};
  for (const auto& step : steps) {
    command(step.id);
    EXPECT_EQ(doc->GetEdgeSubMode(), step.subMode) << step.id;
    EXPECT_EQ(doc->Selection().GetBandMode(), step.subMode);
  }
  EXPECT_TRUE(update(32804).checked);
  EXPECT_FALSE(update(32801).checked);
  command(521);
  command(563);
  EXPECT_TRUE(update(32801).enabled);
  EXPECT_FALSE(update(32802).enabled);
  command(563);
  command(567);
  EXPECT_FALSE(update(32801).enabled);
}

TEST_F(EditorTest, UndoAndRedoEnabling) {
  platform::ui::CommandState state;
  doc->OnUpdateUndo(state);
  EXPECT_FALSE(state.enabled);
  doc->undoListed = doc->redoListed = true;
  doc->OnUpdateUndo(state);
  EXPECT_TRUE(state.enabled);
  doc->OnUpdateRedo(state);
  EXPECT_TRUE(state.enabled);
  command(521);
  doc->OnUpdateUndo(state);
  EXPECT_TRUE(state.enabled) << "a mode without an edge in progress: Undo leaves it first";
  doc->undoListed = false;
  doc->OnUpdateUndo(state);
  EXPECT_FALSE(state.enabled) << "nothing to undo";
  doc->SetEdgeInProgress(3);
  doc->OnUpdateUndo(state);
  EXPECT_TRUE(state.enabled);
  doc->OnUpdateRedo(state);
  EXPECT_FALSE(state.enabled);
}

TEST_F(EditorTest, ClicksReachTheModeHandler) {
  leftClick(5, 6);  // no mode: nothing
  EXPECT_TRUE(doc->calls.empty());
  rightClick(5, 6);
  EXPECT_EQ(ui.foundLists, 1) << "without a mode a right click lists what is there";
  command(600);
  doc->calls.clear();
  leftClick(5, 6);
  rightClick(7, 8);
  leftClick(-1, 6);  // the conversion fails: nothing
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"ClickDeleteObject 50,60 514", "DropUnchangedUndo"}));
  EXPECT_EQ(doc->GetEditMode(), 0) << "the right button leaves the mode";
  command(600);
  doc->calls.clear();
  rightClick(7, 8, true);
  EXPECT_EQ(ui.foundLists, 2) << "Shift lists instead of acting";
  EXPECT_TRUE(doc->calls.empty());
  EXPECT_EQ(doc->GetEditMode(), 600);
}

// The right button drops the step under way and the mode goes on; with none
// it leaves the mode. Only the modes that pick whole objects are left without
// an active chart.
TEST_F(EditorTest, TheRightButtonDropsTheStepUnderWayOrLeaves) {
  command(591);
  doc->SetLinkFirstObject(4);
  rightClick(5, 6);
  EXPECT_EQ(doc->GetEditMode(), 591);
  EXPECT_EQ(doc->GetLinkFirstObject(), 0) << "the first object is let go";
  rightClick(5, 6);
  EXPECT_EQ(doc->GetEditMode(), 0);

  command(587);
  doc->SetPickState(0x101);
  doc->SetObjectInEdit(4);
  rightClick(5, 6);
  EXPECT_EQ(doc->GetEditMode(), 0) << "a sounding cut into its contour is no drag to drop";

  command(511);
  doc->SetObjectInEdit(2);
  rightClick(5, 6);
  EXPECT_EQ(doc->GetEditMode(), 0);
  EXPECT_EQ(doc->GetObjectInEdit(), 0u);

  for (const int mode : {522, 600}) {
    command(mode);
    doc->SetActiveChart(nullptr);
    rightClick(5, 6);
    EXPECT_EQ(doc->GetEditMode(), mode == 600 ? 0 : mode) << mode;
    doc->SetActiveChart(chart);
    if (doc->GetEditMode() != 0) command(mode);
  }
}

TEST_F(EditorTest, MovesReachOnlyModesUpTo590) {
  for (const int mode : {511, 521, 590, 600, 524}) {
    command(mode);
    moveTo(mode - 500, 1);
    command(mode);
  }
  std::vector<std::string> moves;
  for (const std::string& call : doc->calls)
    if (call.rfind("Move", 0) == 0) moves.push_back(call);
  // The edge input handler gets the view point itself, the others x and y.
  EXPECT_EQ(moves, (std::vector<std::string>{"MoveCreateNode 11,1", "MoveEdgeInput 21,1", "MovePatternOffset 90,1"}));
}

TEST_F(EditorTest, A524IsAPlainMode) {
  command(524);
  EXPECT_EQ(fingerprint(), "mode 524 object 0 cursor 0 prompt '" + std::string(10, '?') + "'");
  doc->calls.clear();
  leftClick(1, 1);
  EXPECT_TRUE(doc->calls.empty());
}

}  // namespace
}  // namespace editor_test
