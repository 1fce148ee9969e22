// The editor's display commands: which parts of the topology overlay show,
// the editor switches, colours and grid steps, and the enabling of the
// queried-set, cut and save commands.

#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"

using namespace editor;
using platform::ui::CommandState;

namespace {

// The hint OnDisplaySwitch sends with UpdateAllViews when the found-hierarchy setting flips.
constexpr std::int64_t kHintFoundHierarchy = 6;

// Edges count as shown when the base bit and their own bit are both set. The toggles set the base
// bit each time and do not clear it, so it stays on after both kinds of edge are switched off, and
// neither mask matches then.
constexpr std::uint32_t kEdgesShown = DraskEditorDoc::kShowEdgesBase | DraskEditorDoc::kShowEdges;
constexpr std::uint32_t k3DShown = DraskEditorDoc::kShowEdgesBase | DraskEditorDoc::kShow3DEdges;

}  // namespace

std::uint32_t DraskEditorDoc::GetShowMode() const { return static_cast<std::uint32_t>(Settings().showMode); }

void DraskEditorDoc::SetShowMode(std::uint32_t word) { Settings().showMode = static_cast<std::int32_t>(word); }

// Flips one bit of the stored word and redraws. An id without a case returns before the store, so
// it costs no redraw.
void DraskEditorDoc::OnShowTopology(int id) {
  std::uint32_t word = GetShowMode();
  switch (id) {
    case kCmdNodes: word ^= kShowNodes; break;
    case kCmdEdges: word = (word ^ kShowEdges) | kShowEdgesBase; break;
    case kCmd3DEdges: word = (word ^ kShow3DEdges) | kShowEdgesBase; break;
    case kCmdEdgeVertices: word ^= kShowVertices; break;
    default: return;  // "Show Lines" and "Show Faces" follow the word only
  }
  SetShowMode(word);
  RedrawViews(1);
}

void DraskEditorDoc::OnUpdateShowTopology(int id, CommandState& state) {
  const std::uint32_t word = GetShowMode();
  // Requires every bit of the mask: for the two-bit edge masks, a word holding just the base bit
  // gives false.
  const auto all = [word](std::uint32_t bits) { return (word & bits) == bits; };
  switch (id) {
    case kCmdNodes: state.checked = all(kShowNodes); break;
    case kCmdEdges: state.checked = all(kEdgesShown); break;
    case kCmd3DEdges: state.checked = all(k3DShown); break;
    case kCmdShowLines: state.checked = all(kShowLines); break;
    case kCmdShowFaces: state.checked = all(kShowAreas); break;
    case kCmdEdgeVertices: state.checked = all(kShowVertices); break;
    default: break;
  }
  // Vertices can be toggled only while plain edges are shown; 3D edges alone do not enable the
  // command. The other ids need just an active chart.
  state.enabled = GetActiveChart() != nullptr && (id != kCmdEdgeVertices || all(kEdgesShown));
}

// Cutting around and cutting a hole exclude each other: flipping either one clears the other,
// whichever way it went, so at most one is on and both may be off.
void DraskEditorDoc::OnToggleCommand(int id) {
  EditorSettings& s = Settings();
  switch (id) {
    case 621: s.autoClipping = !s.autoClipping; break;
    case 622: s.autoTesting = !s.autoTesting; break;
    case 623:
      s.cutAround = !s.cutAround;
      s.holeCut = false;
      break;
    case 624:
      s.holeCut = !s.holeCut;
      s.cutAround = false;
      break;
    case 625:
    case 626: {
      // The label mode holds one value at a time. With 64 set, command 625 changes it to 32, and
      // 625 again returns it to 0; the tree is relabelled each time.
      const int mode = id == 625 ? 32 : 64;
      m_descriptorLabelMode = m_descriptorLabelMode == mode ? 0 : mode;
      RelabelTree();
      break;
    }
    case 627:
      s.treeIndexLabels = !s.treeIndexLabels;
      RelabelTree();
      break;
    case 628: CollapseTree(); break;
    default: break;
  }
}

// Command 628 is an action without a state of its own, so it falls to the default and the command
// state stays as it came in.
void DraskEditorDoc::OnUpdateToggleCommand(int id, CommandState& state) {
  const EditorSettings& s = Settings();
  switch (id) {
    case 621: state.checked = s.autoClipping; break;
    case 622: state.checked = s.autoTesting; break;
    case 623: state.checked = s.cutAround; break;
    case 624: state.checked = s.holeCut; break;
    case 625: state.checked = m_descriptorLabelMode == 32; break;
    case 626: state.checked = m_descriptorLabelMode == 64; break;
    case 627: state.checked = s.treeIndexLabels; break;
    default: break;
  }
}

// Each setting is flipped first and its follow-up runs after, so the tree or the views already
// read the new value. The source zone switch has no follow-up, as it is only stored here.
void DraskEditorDoc::OnDisplaySwitch(int id) {
  EditorSettings& s = Settings();
  switch (id) {
    case kCmdFullTopology:
      s.fullTopology = !s.fullTopology;
      RebuildTreeGroups();
      break;
    case kCmdFoundHierarchy:
      s.foundHierarchy = !s.foundHierarchy;
      UpdateAllViews(nullptr, kHintFoundHierarchy, nullptr);
      break;
    case kCmdEditSourceZone: s.editSrcZne = !s.editSrcZne; break;
    case kCmdDrawOutline:
      s.drawOutline = !s.drawOutline;
      RedrawViews(1);
      break;
    case kCmdUseMasquer:
      s.useMasquer = !s.useMasquer;
      RedrawViews(1);
      break;
    case kCmdMasquerBorder:
      s.masquerBorder = !s.masquerBorder;
      RedrawViews(1);
      break;
    default: break;
  }
}

void DraskEditorDoc::OnUpdateDisplaySwitch(int id, CommandState& state) {
  const EditorSettings& s = Settings();
  switch (id) {
    case kCmdFullTopology: state.checked = s.fullTopology; break;
    case kCmdFoundHierarchy: state.checked = s.foundHierarchy; break;
    case kCmdEditSourceZone: state.checked = s.editSrcZne; break;
    case kCmdDrawOutline: state.checked = s.drawOutline; break;
    case kCmdUseMasquer:
      state.checked = s.useMasquer;
      // The masquer can be switched only in edit mode 0. Its border depends on the masquer being
      // on, but keeps its own setting while the masquer is off.
      state.enabled = m_editMode == 0;
      break;
    case kCmdMasquerBorder:
      state.checked = s.masquerBorder;
      state.enabled = s.useMasquer;
      break;
    default: break;
  }
}

void DraskEditorDoc::OnSetColour(int id) {
  const auto which = [id]() {
    switch (id) {
      case kCmdEditColour: return DocColour::Edit;
      case kCmdGridColour: return DocColour::Grid;
      case kCmdBackColour: return DocColour::Back;
      // The highlight command lands here too. That does no harm, because its colour is read and
      // written through its own pair of methods below and this value is then not used.
      default: return DocColour::Spatial;
    }
  }();
  std::uint32_t colour = id == kCmdHighlightColour ? GetHighlightColour() : GetDocColour(which);
  // The colour goes in as the current one and comes back as the chosen one. A false answer leaves
  // before anything is stored or redrawn.
  if (!ui().ChooseColour(colour)) return;
  if (id == kCmdHighlightColour) {
    SetHighlightColour(colour);
  } else {
    SetDocColour(which, colour);
  }
  RedrawViews(1);
}

// The two steps share one value, and picking the step in force turns the grid step to 0. From 100,
// the 10 mm command gives 1000, and the same command again gives 0, where neither command shows a
// check.
void DraskEditorDoc::OnGridStep(int id) {
  const int step = id == kCmdGrid1mm ? 100 : 1000;
  SetGridStep(GetGridStep() == step ? 0 : step);
  RedrawViews(1);
}

void DraskEditorDoc::OnUpdateGridStep(int id, CommandState& state) {
  state.checked = GetGridStep() == (id == kCmdGrid1mm ? 100 : 1000);
}

void DraskEditorDoc::OnUpdateCutCommand(CommandState& state) {
  // A missing flag counts as not running. Relaxed order is enough because just the flag's own
  // value is used here and no other data is read on the strength of it.
  const bool javaRunning = m_javaRunning && m_javaRunning->load(std::memory_order_relaxed);
  state.enabled = GetActiveChart() && !IsActiveChartReadOnly() && m_editMode == 0 && !javaRunning && !IsSignTrackArmed();
}

void DraskEditorDoc::OnLabelFlags() {
  std::uint32_t flags = Settings().objectLabelFlags;
  // The dialog works on a local copy, so a false answer leaves the stored flags and the tree
  // labels as they were.
  if (!ui().EditObjectLabelFlags(flags)) return;
  Settings().objectLabelFlags = flags;
  RelabelTree();
}

// Called from registerEditCommands during construction. A range hands every id between its ends to
// one handler, so a new id placed inside a range also needs a case in both the command and the
// update switch.
void DraskEditorDoc::registerDisplayCommands() {
  AddCommandRange(
      kCmdNodes, kCmdEdgeVertices, [this](int id) { OnShowTopology(id); },
      [this](int id, CommandState& state) { OnUpdateShowTopology(id, state); });
  AddCommandRange(
      kCmdFirstSwitch, kCmdLastSwitch, [this](int id) { OnToggleCommand(id); },
      [this](int id, CommandState& state) { OnUpdateToggleCommand(id, state); });
  for (const int id : {kCmdFullTopology, kCmdFoundHierarchy, kCmdEditSourceZone, kCmdDrawOutline, kCmdUseMasquer,
                       kCmdMasquerBorder}) {
    AddCommand(
        id, [this](int command) { OnDisplaySwitch(command); },
        [this](int command, CommandState& state) { OnUpdateDisplaySwitch(command, state); });
  }
  // The colour commands are registered without an update handler; nothing here ties them to an
  // active chart.
  for (const int id : {kCmdSpatialColour, kCmdHighlightColour, kCmdEditColour, kCmdGridColour, kCmdBackColour})
    AddCommand(id, [this](int command) { OnSetColour(command); });
  AddCommandRange(
      kCmdGrid1mm, kCmdGrid10mm, [this](int id) { OnGridStep(id); },
      [this](int id, CommandState& state) { OnUpdateGridStep(id, state); });
  AddCommand(kCmdObjectDescription, [this](int) { OnLabelFlags(); });
  AddCommand(
      kCmdClearHighlighting, [this](int) { ClearSelection(1); },
      [this](int, CommandState& state) { state.enabled = GetSelectionCount() > 0; });
}

// One set in use is enough, whichever is active. Reading through QueriedSet first empties sets
// that belong to another chart, so their rows cannot enable the command.
void DraskEditorDoc::OnUpdateClearQueried(CommandState& state) {
  bool anyActive = false;
  for (int set = 0; set < kQueriedSetCount; ++set) anyActive |= QueriedSet(set).inUse;
  state.enabled = GetActiveChart() && anyActive;
}

void DraskEditorDoc::OnUpdateQueriedCommand(CommandState& state) {
  // The active set is numbered from 1 and 0 means none, while QueriedSet takes an index from 0:
  // active number 3 is index 2. The range test must come before the lookup.
  const int active = GetActiveQuerySet();
  const bool current = active >= 1 && active <= kQueriedSetCount && QueriedSet(active - 1).inUse;
  state.enabled = GetActiveChart() && !IsActiveChartReadOnly() && m_editMode == 0 && current;
}

// Saving needs a feature table, edit mode 0 and unsaved changes, so an edit in progress has to end
// first.
void DraskEditorDoc::OnUpdateSave(CommandState& state) {
  const _chart_* active = GetActiveChart();
  state.enabled = active && active->featureTable && m_editMode == 0 && IsModified();
}
