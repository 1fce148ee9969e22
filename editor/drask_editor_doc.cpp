/*
 * Binds the editor's command ids to their handlers, switches and closes the active chart, and
 * keeps the queried sets: groups of feature references that can carry a colour or select what the
 * presentation shows. The sets belong to the chart noted in m_queriedChart, and access through
 * QueriedSet empties them once another chart is active. Changing a set drops a per-row colour
 * cache, which GetQueriedSetOf builds again when next asked. Set indices count from 0, but the
 * active set number counts from 1, with 0 for none.
 */
#include "editor/drask_editor_doc.h"

#include <algorithm>
#include <cstdio>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "editor/editor_settings.h"
#include "editor/presentation_refresh.h"
#include "output/engine/pc_output.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_handle.h"
#include "workspace/resource.h"

using namespace editor;

DraskEditorDoc::DraskEditorDoc() {
  ResetSettings();
  m_selection.SetHost(this);
  registerEditCommands();
}

// The handlers capture this document, so the command table must not outlive it. Ranges pass the id
// on to a shared handler; single commands ignore it.
void DraskEditorDoc::registerEditCommands() {
  AddCommandRange(
      kFirstEditMode, kLastEditMode, [this](int id) { OnEditModeCommand(id); },
      [this](int id, platform::ui::CommandState& state) { OnUpdateEditModeCommand(id, state); });
  AddCommandRange(
      kCmdEdgeDiagonal, kCmdEdgeArc, [this](int id) { OnEdgeInputMode(id); },
      [this](int id, platform::ui::CommandState& state) { OnUpdateEdgeInputMode(id, state); });
  AddCommandRange(
      kCmdUndo, kCmdUndo, [this](int) { OnUndo(); },
      [this](int, platform::ui::CommandState& state) { OnUpdateUndo(state); });
  AddCommand(
      kCmdSetQuery, [this](int) { OnSetQuery(); },
      [this](int, platform::ui::CommandState& state) { OnUpdateSetQuery(state); });
  AddCommand(
      kCmdClearQueried, [this](int) { OnClearQueried(); },
      [this](int, platform::ui::CommandState& state) { OnUpdateClearQueried(state); });
  // Edit, delete and change class share this update handler, so they are enabled and disabled
  // together.
  const auto queriedCommand = [this](int, platform::ui::CommandState& state) { OnUpdateQueriedCommand(state); };
  AddCommand(kCmdEditQueried, [this](int) { OnEditQueried(); }, queriedCommand);
  AddCommand(kCmdDeleteQueried, [this](int) { OnDeleteQueried(); }, queriedCommand);
  AddCommand(kCmdChangeQueriedClass, [this](int) { OnChangeQueriedClass(); }, queriedCommand);
  // The workbench's own save command comes first there; a bare editor
  // document saves the active chart under its name.
  AddCommand(
      kCmdFileSave, [this](int) { SaveChart(GetActiveChart()); },
      [this](int, platform::ui::CommandState& state) { OnUpdateSave(state); });
  AddCommandRange(
      kCmdRedo, kCmdRedo, [this](int) { OnRedo(); },
      [this](int, platform::ui::CommandState& state) { OnUpdateRedo(state); });
  AddCommandRange(
      kCmdShrinkChart, kCmdCheckAllEdges, [this](int id) { OnRepairCommand(id); },
      [this](int, platform::ui::CommandState& state) { OnUpdateRepairCommand(state); });
  AddCommand(
      kCmdAutoInset, [this](int) { OnAutoInset(); },
      [this](int, platform::ui::CommandState& state) { OnUpdateAutoInset(state); });
  AddCommandRange(
      kCmdCutHole, kCmdCutMargins, [this](int id) { OnCutCommand(id); },
      [this](int, platform::ui::CommandState& state) { OnUpdateCutCommand(state); });
  AddCommand(
      kCmdSpatialLayers, [this](int) { OnSpatialLayers(); },
      [this](int, platform::ui::CommandState& state) { state.enabled = true; });
  AddCommand(
      kCmdCreateObject, [this](int) { OnCreateObject(); },
      [this](int, platform::ui::CommandState& state) { OnUpdateCreateObject(state); });
  registerDisplayCommands();
  AddCommand(
      kCmdSignDistance, [this](int) { OnEditSignDistance(); },
      [this](int, platform::ui::CommandState& state) { OnUpdateSignDistance(state); });
}

// Falls back to a default port shared by all documents, so callers can use the result without
// testing whether a port was set.
editor::EditorUiPort& DraskEditorDoc::ui() {
  static EditorUiPort silent;
  return m_ui ? *m_ui : silent;
}

// Converts the signed colour to the port's unsigned form and back. On a false answer the caller's
// colour is untouched.
bool DraskEditorDoc::ChooseColour(std::int32_t& colour) {
  std::uint32_t chosen = static_cast<std::uint32_t>(colour);
  if (!ui().ChooseColour(chosen)) return false;
  colour = static_cast<std::int32_t>(chosen);
  return true;
}

void DraskEditorDoc::OnCloseDocument() {
  // Edit mode is left and the feature objects are released while the chart is still active; the
  // edit chart and the contexts go afterwards, with or without an active chart.
  if (_chart_* active = GetActiveChart()) {
    SetEditMode(0);
    output::ReleaseFeatureObjects(active);
  }
  CloseEditChart();
  ShutdownContexts();
}

// Undo steps, queried sets and the edit chart belong to the outgoing chart, so they are dropped
// before the base class switches. The queried chart is then read back from GetActiveChart instead
// of taken from the argument, so it matches what the base class really made active.
_chart_* DraskEditorDoc::SetActiveChart(_chart_* chart) {
  m_signTrack.SetActive(0);
  ClearUndoLists();
  emptyQueriedSets();
  CloseEditChart();
  _chart_* previous = CtxInspDoc::SetActiveChart(chart);
  m_queriedChart = GetActiveChart();
  NoteChartSaved();
  return previous;
}

void DraskEditorDoc::SetModifiedFlag(bool modified) {
  _chart_* active = GetActiveChart();
  // Without an active chart the flag cannot be raised, but it can still be cleared.
  if (!active && modified) return;
  // Views are told only on a change, and before the base class receives the new flag. The chart
  // list lives on the stack, so a view must not keep the pointer after the call.
  if (modified != IsModified()) {
    std::vector<_chart_*> charts;
    if (active) charts.push_back(active);
    UpdateAllViews(nullptr, kHintActiveChartChanged, active ? &charts : nullptr);
  }
  CtxInspDoc::SetModifiedFlag(modified);
}

_chart_* DraskEditorDoc::GetNextChart(_chart_* chart) {
  _chart_* next = CtxInspDoc::GetNextChart(chart);
  // Steps over the edit chart, so callers walking the charts do not meet it.
  if (next && next == m_editChart) next = CtxInspDoc::GetNextChart(next);
  return next;
}

bool DraskEditorDoc::IsPCChart(const _chart_* chart) {
  return output::IsPaperChart(chart);
}

bool DraskEditorDoc::IsS57Chart(const _chart_* chart) { return editor::HasPresentationDictionary(chart) != 0; }

// --- Queried sets ---------------------------------------------------------------------

void DraskEditorDoc::emptyQueriedSets() {
  for (Filter& set : m_queried) set.Reset();
  m_activeQuerySet = 0;
  m_queriedCache.clear();
  // A length of -1 means the cache is not built, 0 means it was built and found nothing coloured,
  // and a positive length is the number of rows it covers.
  m_queriedCacheLength = -1;
}

// The active chart can change without SetActiveChart (closing a chart picks
// the next one): rows of another chart must never be read as this one's.
void DraskEditorDoc::dropQueriedSetsOfAnotherChart() {
  if (m_queriedChart == GetActiveChart()) return;
  emptyQueriedSets();
  m_queriedChart = GetActiveChart();
}

editor::Filter& DraskEditorDoc::QueriedSet(int set) {
  dropQueriedSetsOfAnotherChart();
  static Filter none;
  // An index out of range yields this shared scratch filter. It is reset on every call, valid
  // index or not, so anything written to it is lost.
  none.Reset();
  return set >= 0 && set < kQueriedSetCount ? m_queried[static_cast<std::size_t>(set)] : none;
}

std::vector<std::int32_t> DraskEditorDoc::QueriedRows(int set) {
  std::vector<std::int32_t> rows;
  for (const std::uint32_t reference : QueriedSet(set).references) {
    // A reference holds its kind in the low 8 bits and the row above them: row 5 is stored as 1280
    // plus the kind, and shifting right by 8 gives 5 again. Other kinds are skipped.
    if ((reference & 0xFF) == kFeatureReferenceKind) rows.push_back(static_cast<std::int32_t>(reference >> 8));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Toggles rows: those already in the set leave it, the rest join. With rows 3 and 5 in the set,
// passing 5, 7 and 7 leaves 3 and 7.
void DraskEditorDoc::AddRemoveQueried(int set, std::vector<std::int32_t> rows) {
  if (set < 0 || set >= kQueriedSetCount) return;
  Filter& filter = QueriedSet(set);
  // Noted before the set can be emptied below, which resets the colour; otherwise removing the
  // last coloured row would not redraw.
  const bool hadColour = filter.colour != -1;
  filter.inUse = true;
  std::sort(rows.begin(), rows.end());
  // Without this, a row listed twice would be removed by its first entry and added back by its
  // second.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<std::int32_t> added;
  for (const std::int32_t row : rows) {
    const auto reference = makeReference(kFeatureReferenceKind, row);
    // The search relies on the references being kept in referenceBefore order. New rows are
    // gathered and added after the loop, so the list searched changes by removals alone.
    if (std::binary_search(filter.references.begin(), filter.references.end(), reference, referenceBefore)) {
      filter.Remove(kFeatureReferenceKind, row);
    } else {
      added.push_back(row);
    }
  }
  if (!added.empty()) filter.AddMany(kFeatureReferenceKind, static_cast<std::int32_t>(added.size()), added.data());
  // An emptied set gives up its place and its colour. Its presentation flag stays, so the chart
  // presentation is still updated below.
  if (filter.references.empty()) {
    filter.inUse = false;
    filter.colour = -1;
  }
  ResetQueriedSetCache(-1);
  RefreshQueriedGroup(set);
  if (filter.queriedPresentation)
    UpdateChartPresentation();
  else if (hadColour)
    RedrawViews(0);
}

void DraskEditorDoc::ClearQuerySet(int set) {
  if (set < 0 || set >= kQueriedSetCount) return;
  Filter& filter = QueriedSet(set);
  filter.references.clear();
  filter.inUse = false;
  // Only a set that affected the display needs the presentation updated. Its colour, flag and the
  // cache are cleared first, so the update cannot pick up the old state.
  if (filter.queriedPresentation || filter.colour != -1) {
    filter.colour = -1;
    filter.queriedPresentation = false;
    ResetQueriedSetCache(-1);
    UpdateChartPresentation();
  }
  ResetQueriedSetCache(-1);
  RefreshQueriedGroup(set);
}

// An active set is returned even when it is in use; otherwise the lowest unused index is. The
// answer is -1 when all are taken.
int DraskEditorDoc::FindFreeQuerySet(bool showMessage) {
  if (m_activeQuerySet > 0) return m_activeQuerySet - 1;
  for (int set = 0; set < kQueriedSetCount; ++set) {
    if (!QueriedSet(set).inUse) return set;
  }
  if (showMessage) {
    char text[96];
    std::snprintf(text, sizeof text, "You may open up to %d queries simultaneously", kQueriedSetCount);
    platform::ui::messageBox(text, {}, platform::ui::kOk | platform::ui::kIconError);
  }
  return -1;
}

// Accepts 0 for none up to kQueriedSetCount. Returns the number in force before the call, also
// when the new one is refused or unchanged.
int DraskEditorDoc::SetActiveQuerySet(int number) {
  const int previous = m_activeQuerySet;
  if (number < 0 || number > kQueriedSetCount || number == previous) return previous;
  m_activeQuerySet = number;
  RelabelQueriedGroups(previous, number);
  return previous;
}

std::optional<std::vector<std::uint32_t>> DraskEditorDoc::QueriedPresentationReferences() {
  // The highest-numbered set wins here, unlike the colours, where the lowest does. No value means
  // that no set selects the presentation, which differs from an empty list.
  for (int set = kQueriedSetCount - 1; set >= 0; --set) {
    const Filter& filter = QueriedSet(set);
    if (filter.inUse && filter.queriedPresentation) return filter.references;
  }
  return std::nullopt;
}

// Returns the colour of the set holding the row, not a set number, and -1 when there is none. A
// row outside a built cache leads to a rebuild.
std::int32_t DraskEditorDoc::GetQueriedSetOf(std::int32_t row) {
  dropQueriedSetsOfAnotherChart();
  if (m_queriedCacheLength == 0) return -1;
  if (row >= 0 && row < m_queriedCacheLength) return m_queriedCache[static_cast<std::size_t>(row)];
  m_queriedCache.clear();
  // Set before the early return, so that having nothing coloured is remembered too and later calls
  // stop at the first test until the cache is reset.
  m_queriedCacheLength = 0;
  const ChFeatureTable* table = GetActiveChart() ? GetActiveChart()->featureTable : nullptr;
  const bool anyColoured =
      std::any_of(m_queried.begin(), m_queried.end(), [](const Filter& f) { return f.inUse && f.colour != -1; });
  if (!table || table->rowCount == 0 || !anyColoured) return -1;
  m_queriedCache.assign(static_cast<std::size_t>(table->rowCount), -1);
  // From the last set to the first, so that the lowest-numbered set wins.
  for (auto set = m_queried.rbegin(); set != m_queried.rend(); ++set) {
    if (!set->inUse || set->colour == -1) continue;
    for (const std::uint32_t reference : set->references) {
      const auto member = static_cast<std::int32_t>(reference >> 8);
      // References past the end of the table are skipped, since the cache has one entry per row.
      if ((reference & 0xFF) == kFeatureReferenceKind && member < table->rowCount)
        m_queriedCache[static_cast<std::size_t>(member)] = set->colour;
    }
  }
  m_queriedCacheLength = table->rowCount;
  return row >= 0 && row < m_queriedCacheLength ? m_queriedCache[static_cast<std::size_t>(row)] : -1;
}

// A row inside the cache just loses its colour, without a new look at the sets. Any other value,
// such as the -1 passed above, drops the whole cache for a rebuild on the next lookup.
void DraskEditorDoc::ResetQueriedSetCache(std::int32_t row) {
  if (row >= 0 && row < m_queriedCacheLength) {
    m_queriedCache[static_cast<std::size_t>(row)] = -1;
    return;
  }
  m_queriedCache.clear();
  m_queriedCacheLength = -1;
}
