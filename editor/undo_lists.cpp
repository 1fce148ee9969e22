// Undo and redo by whole snapshots of the active chart: taken before each
// edit, dropped when they turn out equal to the chart, compacted, and
// swapped with the chart's state by Undo and Redo.

#include <iterator>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "editor/editor_tree.h"
#include "platform/ui/message_box.h"
#include "workspace/resource.h"

using editor::UndoSnapshot;

namespace {

constexpr std::int32_t kMostCountedObjects = 100000;
constexpr std::int32_t kObjectsPerAutomaticStep = 10000;
constexpr const char* kDamagedMessage = "Operation failure. Dataset is damaged! Close it without saving!";

// What automatic depth counts: live features and the node, edge, contour
// and area records the tables hold (their counts start at 1: slot 0 is unused).
std::int64_t countedObjects(const _chart_* chart) {
  const chart::model::Elements elements(&chart->topology);
  std::int64_t size = chart->featureTable ? chart->featureTable->liveCount : 0;
  if (elements.present()) {
    for (const std::uint32_t kind : {kChKindNode, kChKindEdge, kChKindLine, kChKindArea}) size += elements.count(kind) - 1;
  }
  return size;
}

// A chart that was never saved under a folder counts as changed.
bool hasFolderPart(const _chart_* chart) {
  const std::string name = chart && chart->name ? chart->name : "";
  return name.find_last_of("\\/:") != std::string::npos;
}

}  // namespace

void DraskEditorDoc::ClearUndoLists() {
  m_undo.clear();
  m_redo.clear();
}

// The depth in force: "BackupMaxNum", or with 0 one from the chart's size
// (-1: the chart is too large for snapshots).
int DraskEditorDoc::undoDepth() const {
  const std::int32_t configured = editor::Settings().backupMaxNum;
  if (configured != 0) return configured;
  const std::int64_t size = countedObjects(GetActiveChart());
  if (size > kMostCountedObjects) return -1;
  return static_cast<int>((kMostCountedObjects - size) / kObjectsPerAutomaticStep);
}

int DraskEditorDoc::PushUndo() {
  _chart_* chart = GetActiveChart();
  if (!chart) return 0;
  const int depth = undoDepth();
  if (depth < 0) return 1;
  auto snapshot = std::make_unique<UndoSnapshot>();
  if (!snapshot->Capture(chart)) return 0;
  m_redo.clear();
  if (!m_undo.empty() && snapshot->Equals(*m_undo.front())) return 1;
  m_undo.push_front(std::move(snapshot));
  if (m_undo.size() > static_cast<std::size_t>(depth) + 1) m_undo.resize(static_cast<std::size_t>(depth) + 1);
  return 1;
}

// Record i (older) against record i - 1 (newer), from the oldest; then the
// head against the chart. Sound because lists are restored strictly from the
// head: when a record is restored the chart holds its newer neighbour's state.
void DraskEditorDoc::compactUndoList(SnapshotList& list, _chart_* chart) {
  for (std::size_t i = list.size(); i-- > 1;) list[i]->CompactAgainst(*list[i - 1]);
  if (chart && !list.empty()) list.front()->DropTopologyMatching(&chart->topology);
}

bool DraskEditorDoc::chartHasUnsavedChanges() const {
  const _chart_* chart = GetActiveChart();
  if (!chart) return false;
  const bool tableChanged = chart->featureTable && chart->featureTable->changeCounter != m_savedTableCounter;
  const chart::model::Elements elements(&chart->topology);
  const bool topologyChanged = elements.present() && elements.modifications() != m_savedTopologyCounter;
  return tableChanged || topologyChanged;
}

void DraskEditorDoc::NoteChartSaved() {
  const _chart_* chart = GetActiveChart();
  m_savedTableCounter = chart && chart->featureTable ? chart->featureTable->changeCounter : 0;
  m_savedTopologyCounter = chart::model::Elements(chart ? &chart->topology : nullptr).modifications();

}

void DraskEditorDoc::DropUnchangedUndo() {
  _chart_* chart = GetActiveChart();
  if (!chart) return;
  if (m_undo.empty()) {
    // Automatic depth may have skipped the snapshot of a changed chart, or
    // the capture failed: the change counters still tell.
    if (chartHasUnsavedChanges()) SetModifiedFlag(true);
    return;
  }
  while (!m_undo.empty() && m_undo.front()->MatchesChart(chart)) m_undo.pop_front();
  compactUndoList(m_undo, chart);
  // An empty list says nothing about the chart when its pre-edit snapshot is
  // gone (automatic depth 0, a failed capture): only the change counters do.
  SetModifiedFlag(!m_undo.empty() || chartHasUnsavedChanges());
}

bool DraskEditorDoc::restoreHead(SnapshotList& list, _chart_* chart) {
  const bool restored = list.front()->Restore(chart);
  list.pop_front();
  if (!restored) platform::ui::messageBox(kDamagedMessage, {}, platform::ui::kOk | platform::ui::kIconError);
  return restored;
}

void DraskEditorDoc::afterUndoOrRedo() {
  _chart_* chart = GetActiveChart();
  // The restored chart may have moved or re-centred its inset references:
  // the other paper charts take their places from it again.
  for (_chart_* other = GetNextChart(nullptr); other; other = GetNextChart(other)) {
    if (other != chart && IsPCChart(other)) PlaceInsetChart(other);
  }
  ResetQueriedSetCache(-1);
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  for (int set = kQueriedSetCount - 1; set >= 0; --set) {
    for (const std::int32_t row : QueriedRows(set)) {
      if (ch_IsRowFree(table, row)) QueriedSet(set).Remove(editor::kFeatureReferenceKind, row);
    }
  }
  // The tree's groups of the sets in use are built again (the last one
  // rebuilt becomes the active set), then its open branches.
  for (int set = kQueriedSetCount - 1; set >= 0; --set) {
    if (QueriedSet(set).inUse) RefreshQueriedGroup(set);
  }
  if (DraskEditorTree* tree = GetEditorTree()) tree->ReexpandItems();
  // The restored records replaced those the chart's drawing was built on:
  // it is built again before the views draw, and every view hears that
  // anything may have changed.
  UpdateChartPresentation(chart);
  RedrawViews(1);
  UpdateAllViews(nullptr, kHintScriptChanges, nullptr);
}

bool DraskEditorDoc::PutChartBack(editor::UndoSnapshot& kept) {
  _chart_* chart = GetActiveChart();
  if (!chart || !kept.valid()) return false;
  BeginWaitCursor();
  ClearHighlights(false);
  const bool restored = kept.Restore(chart);
  if (!restored) platform::ui::messageBox(kDamagedMessage, {}, platform::ui::kOk | platform::ui::kIconError);
  DropUnchangedUndo();
  afterUndoOrRedo();
  EndWaitCursor();
  return restored;
}

int DraskEditorDoc::Undo() {
  if (m_undo.empty()) return 1;
  _chart_* chart = GetActiveChart();
  if (!chart || m_editMode != 0) return 0;
  BeginWaitCursor();
  auto current = std::make_unique<UndoSnapshot>();
  if (!current->Capture(chart)) {
    EndWaitCursor();
    return 0;
  }
  while (!m_undo.empty() && m_undo.front()->Equals(*current)) m_undo.pop_front();
  if (m_undo.empty()) {
    EndWaitCursor();
    return 1;
  }
  m_redo.push_front(std::move(current));
  ClearHighlights(false);
  const bool restored = restoreHead(m_undo, chart);
  compactUndoList(m_redo, nullptr);
  afterUndoOrRedo();
  SetModifiedFlag(!m_undo.empty() || !hasFolderPart(chart) || chartHasUnsavedChanges());
  EndWaitCursor();
  return restored ? 1 : 0;
}

int DraskEditorDoc::Redo() {
  _chart_* chart = GetActiveChart();
  if (!chart || m_editMode != 0 || m_redo.empty()) return 0;
  BeginWaitCursor();
  auto current = std::make_unique<UndoSnapshot>();
  if (!current->Capture(chart)) {
    EndWaitCursor();
    return 0;
  }
  ClearHighlights(false);
  m_undo.push_front(std::move(current));
  const bool restored = restoreHead(m_redo, chart);
  compactUndoList(m_undo, nullptr);
  afterUndoOrRedo();
  SetModifiedFlag(true);
  EndWaitCursor();
  return restored ? 1 : 0;
}
