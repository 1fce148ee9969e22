#include "workspace/ctx_insp_doc.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include "appcore/uni_string.h"
#include "chart/model/change_log.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_table.h"
#include "chart/model/held_updates.h"
#include "chart/model/topology_edit.h"
#include "chart/updates/change_recorders.h"
#include "chart/updates/change_tracking.h"
#include "chart/updates/update_application.h"
#include "chart/updates/update_files.h"
#include "formats/opener/update_loading.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_support.h"
#include "presentation/draw/views.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/host_callbacks.h"
#include "workspace/ctx_options.h"
#include "workspace/ctx_text_view.h"
#include "workspace/ctx_tree_view.h"
#include "workspace/ctx_upd_view.h"
#include "workspace/sheet_dialogs.h"

namespace {

constexpr int kVertexKind = 258;
// The contexts' redraw message after the charts changed.
constexpr int kRedrawCharts = 2000;
// Spatials listed by name when updates could not delete them.
constexpr int kListedUndeletable = 9;

}  // namespace

std::uint32_t ChartFormatType(const _chart_* chart) {
  return chart && chart->featureTable ? chart->featureTable->flags & kChFormatTypeMask : 0;
}

void CtxReportMessage(void* list, int code, const char* text, int kind, int index, int extra) {
  if (!list) return;
  CtxResultMessager message;
  message.code = code;
  message.text = text ? text : "";
  message.kind = kind;
  message.index = index;
  message.extra = kind == kVertexKind ? extra : 0;
  static_cast<CtxMessageList*>(list)->messages.push_back(std::move(message));
}

CtxUpdateStep ApplyUpdateRecordStep(_chart_* chart, ChUpdateFile* update, std::uint32_t applied) {
  CtxUpdateStep step;
  step.result = ch_ApplyCheckedRecord(chart, update, applied, &step.description, &step.skipped);
  return step;
}

CtxInspDoc::CtxInspDoc() { RegisterInspectionCommands(); }

void CtxInspDoc::RegisterInspectionCommands() {
  const auto show = [this](CtxMessageList* list) {
    return [this, list](int) {
      if (!m_showingMessages) ShowMessages(*list, true);
    };
  };
  AddCommand(kCmdShowDatasetLoaderOutput, show(&m_datasetLoaderList));
  AddCommand(kCmdShowUpdateLoaderOutput, show(&m_updateLoaderList));
  AddCommand(kCmdShowTestOutput, show(&m_testList));
  AddCommand(kCmdShowConversionOutput, show(&m_conversionList));
  AddCommand(kCmdCollapseTree, [this](int) { OnCollapseAll(); });
  // The active chart's two display switches (S-57 edition 2 objects, ENC objects).
  const auto toggle = [this](int command) {
    ViewChartEntry* entry = GetActiveChart() ? FindChartEntry(nullptr) : nullptr;
    if (m_showingMessages || !entry) return;
    std::int16_t& shown = command == kCmdShowEdition2Objects ? entry->presentation.edition2 : entry->presentation.edition3;
    shown = shown ? 0 : 1;
    DrawContexts(nullptr, kRedrawCharts);
    UpdateViews(1);
  };
  const auto switchState = [this](int command, platform::ui::CommandState& state) {
    ViewChartEntry* entry = GetActiveChart() ? FindChartEntry(nullptr) : nullptr;
    state.enabled = entry != nullptr;
    state.checked = entry && (command == kCmdShowEdition2Objects ? entry->presentation.edition2 : entry->presentation.edition3);
  };
  AddCommand(kCmdShowEdition2Objects, toggle, switchState);
  AddCommand(kCmdShowEncObjects, toggle, switchState);
  // The two small dialogs of the document (asked through the installed dialogs).
  AddCommand(kCmdObjectDescription, [this](int) {
    if (!m_showingMessages) sheetDialogs().ObjectDescription(*this);
  });
  AddCommand(kCmdInspectionChartList, [this](int) {
    if (!m_showingMessages) sheetDialogs().InspectionChartList(*this);
  });
  AddCommand(kCmdLoadBackgroundChart, [this](int) {
    if (!m_showingMessages) OnLoadBackgroundChart();
  });
  // Updates are loaded into an unchanged chart; the engine's own update files
  // only while it holds none.
  AddCommand(
      kCmdLoadUpdates, [this](int) {
        if (!m_showingMessages) OnLoadUpdates();
      },
      [this](int, platform::ui::CommandState& state) {
        _chart_* chart = GetActiveChart();
        state.enabled = chart && chart->featureTable && !IsModified() &&
                        (ch_UpdateCount(chart) == 0 || ChartFormatType(chart) != kChFormatOwn);
      });
  AddCommand(kCmdSaveLog, [this](int) {
    if (!m_showingMessages) OnSaveLog();
  });
  AddCommand(
      kCmdSaveTreeText, [this](int) {
        if (!m_showingMessages) OnSaveTreeText();
      },
      [this](int, platform::ui::CommandState& state) {
        state.enabled = GetActiveChart() && GetActiveChart()->featureTable;
      });
  AddCommand(
      kCmdWriteExchangeSet, [this](int) {
        if (!m_showingMessages) OnWriteExchangeSet();
      },
      [this](int, platform::ui::CommandState& state) { state.enabled = ChartFormatType(GetActiveChart()) == kChFormatS57; });
  const auto updating = [this](int, platform::ui::CommandState& state) { state.enabled = CanApplyUpdates(); };
  AddCommand(kCmdStepUpdate, [this](int) { OnStepUpdate(); }, updating);
  AddCommand(kCmdApplyUpdate, [this](int) { OnApplyUpdate(); }, updating);
  AddCommand(kCmdApplyAllUpdates, [this](int) { OnApplyAllUpdates(); }, updating);
}

// ---- Messages ------------------------------------------------------------------------------

void CtxInspDoc::PumpMessages() {
  // The window stays painted; user input waits, so no command runs in between.
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CtxInspDoc::ShowMessages(const CtxMessageList& list, bool clear) {
  CtxTextView* view = GetTextView();
  if (!view || m_showingMessages) return;
  platform::ui::WaitCursor wait;
  if (clear) view->Clear();
  view->SetShown(false);
  Tool_ProgressBegin("Preparing report...", static_cast<int>(list.messages.size()));
  m_showingMessages = true;
  // The list is read by position: an event handled meanwhile may add to it.
  for (std::size_t i = 0; i < list.messages.size(); ++i) {
    PumpMessages();
    if (i >= list.messages.size()) break;
    const CtxResultMessager& m = list.messages[i];
    view->AddMessage(m.code, m.text, m.kind, m.index, m.extra);
    Tool_ProgressStep();
  }
  m_showingMessages = false;
  Tool_ProgressEnd();
  view->SetShown(true);
}

// ---- Companion views -----------------------------------------------------------------------

CtxTreeView* CtxInspDoc::GetTreeView() {
  for (platform::ui::View* view : Views())
    if (auto* tree = dynamic_cast<CtxTreeView*>(view)) return tree;
  return nullptr;
}

CtxTextView* CtxInspDoc::GetTextView() {
  if (m_textViewSource) {
    if (CtxTextView* view = m_textViewSource()) return view;
  }
  for (platform::ui::View* view : Views())
    if (auto* text = dynamic_cast<CtxTextView*>(view)) return text;
  return nullptr;
}

CtxUpdView* CtxInspDoc::GetUpdateView() {
  for (platform::ui::View* view : Views())
    if (auto* updates = dynamic_cast<CtxUpdView*>(view)) return updates;
  return nullptr;
}

int CtxInspDoc::GetNameStyle() {
  if (m_nameStyle != kNameStyleUnknown) return m_nameStyle;
  const DictHandle* dictionary = GetNewestDictionary(nullptr);
  const int version = dictionary ? Dict_GetVersion(dictionary) : 0;
  if (version == 2) m_nameStyle = kNameStyleEdition2;
  else if (version == 3 || version == 13 || version == 33) m_nameStyle = kNameStyleEdition3;
  else m_nameStyle = 0;
  return m_nameStyle;
}

// ---- Opening --------------------------------------------------------------------------------

int CtxInspDoc::OpenChartDocument(const std::string& path) {
  _chart_* chart = OpenChartFile(path.c_str(), &m_datasetLoaderList, 0);
  if (!chart) {
    platform::ui::messageBox("Cannot load chart " + path, {}, platform::ui::kIconError);
    if (m_datasetLoaderList.messages.empty()) return 0;
    // The loaders' messages stay on show in an empty document.
    if (!CreateDefaultView()) {
      platform::ui::messageBox("Cannot create zizedovive", {}, platform::ui::kIconError);
      return 0;
    }
  } else {
    if (!CreateViewForChart(chart)) {
      if (!HasChart(chart)) Load_CloseChart(chart);
      platform::ui::messageBox("Cannot create zizedovive", {}, platform::ui::kIconError);
      return 0;
    }
    ChFeatureTable* table = chart->featureTable;
    ChElementTables* tables = chart->topology.tables;
    switch (ChartFormatType(chart)) {
      case 1:
      case 5:
        ch_LoadElementAttrs(&chart->topology, nullptr, 0);
        ch_ConnectEdgeEnds(&chart->topology);
        break;
      case 2:
      case kChFormatS57:
        // Updates of any edition are taken; the loaded cell is no edit to record.
        if (ch_GetChartEdition(chart) != 0) {
          if (tables) tables->edition = -1;
          chart->topology.flags &= ~kChTopoRecordUpdates;
          m_updatesPending = 1;
        }
        break;
      case kChFormatOwn:
        // The chart's own change counter tells an edited chart; the element
        // tables count their loading too, so theirs would mark every chart.
        if (table->changeCounter != 0) SetModifiedFlag(true);
        if (ch_GetChartEdition(chart) != 0) m_updatesPending = 1;
        break;
      default:
        if (!table) {
          m_updatesPending = 1;
        } else if (ch_UpdateCount(chart) > 0) {
          ch_StartChangeTracking(chart);
          m_updatesPending = 1;
        }
    }
    SetChartPriority(chart, ++m_chartCounter);
    SetPalette(CtxProgramOptions().palette);
    if (table) ch_SetEditCallback(table, 1, &ch_RecordFeatureEdit);
  }
  SetMagnify(1);
  SetGenerateTexts(1);
  SetContextValueA(10);
  SetContextValuePair(7, 5);
  SetContextValueB(-1);
  return 1;
}

int CtxInspDoc::OnOpenDocument(const std::string& path) {
  if (!OpenChartDocument(path) || !GetActiveChart()) return 0;
  _chart_* chart = GetActiveChart();
  if (ch_GetChartEdition(chart) != 0) LoadUpdateFiles();
  ChElementTables* tables = chart->topology.tables;
  if (ch_UpdateCount(chart) > 0 && tables && tables->edition == 0) tables->edition = -1;
  if (!m_datasetLoaderList.messages.empty()) ShowMessages(m_datasetLoaderList, true);
  return 1;
}

void CtxInspDoc::LoadUpdateFiles() {
  _chart_* chart = GetActiveChart();
  if (!chart || ch_GetChartEdition(chart) == 0) return;
  const std::uint32_t type = ChartFormatType(chart);
  if (type == kChFormatOwn || type == kChFormatS57) {
    if (Load_LoadChartUpdates(chart, nullptr, &m_datasetLoaderList) != 0)
      platform::ui::messageBox("Error loading updating", {}, platform::ui::kIconWarning);
  }
  ch_StartChangeTracking(chart);
  m_updatesPending = ch_UpdateCount(chart) > 0 ? 1 : 0;
  if (CtxUpdView* view = GetUpdateView()) view->FillUpdates();
}

// ---- Applying updates ---------------------------------------------------------------------

bool CtxInspDoc::CanApplyUpdates() {
  return m_updatesPending && GetActiveChart() && ch_UpdateCount(GetActiveChart()) > 0;
}

int CtxInspDoc::ApplyPendingRecords(bool single, ChElementRef* touched) {
  CtxUpdView* view = GetUpdateView();
  _chart_* chart = GetActiveChart();
  int applied = 0;
  ChUpdateFile* update = view && chart ? view->FindNextUpdateToApply(applied) : nullptr;
  if (!update) return -1;
  for (;;) {
    const auto record = static_cast<std::uint32_t>(applied);
    CtxUpdateStep step = ApplyUpdateRecordStep(chart, update, record);
    if (step.result != 0 && step.result != kChUpdateComplete) {
      platform::ui::messageBox("Error applying updating", {}, platform::ui::kIconError);
      return step.result;
    }
    if (touched) *touched = ch_UpdateRecordElement(chart, ch_UpdateRecord(update, record + 1));
    view->ShowUpdateStep(update->number, applied, &step.description);
    if (step.result == kChUpdateComplete) {
      view->ShowUpdateStep(update->number, -1, nullptr);
      return kChUpdateComplete;
    }
    if (single) return 0;
    ++applied;
  }
}

void CtxInspDoc::FinishUpdating() {
  _chart_* chart = GetActiveChart();
  if (CtxTreeView* tree = GetTreeView()) {
    tree->RefreshDatasetDescription();
    tree->ReexpandItems();
  }
  if (chart) ReportUndeletableSpatials(&chart->topology, GetNameStyle());
}

void CtxInspDoc::RedrawAfterUpdating() {
  CtxUpdView* view = GetUpdateView();
  int applied = 0;
  if (view && !view->FindNextUpdateToApply(applied)) {
    view->SelectItem({});
    m_updatesPending = 0;
  }
  DrawContexts(nullptr, kRedrawCharts);
  UpdateViews(1);
}

void CtxInspDoc::OnStepUpdate() {
  _chart_* chart = GetActiveChart();
  if (m_showingMessages || !CanApplyUpdates() || !GetUpdateView()) return;
  platform::ui::WaitCursor wait;
  ClearHighlights(false);
  ch_StartChangeLog(&chart->topology);
  ChElementRef touched = 0;
  const int result = ApplyPendingRecords(true, &touched);
  if (result != 0 && result != kChUpdateComplete) {
    ch_StopChangeLog(&chart->topology);
    return;
  }
  if (result == kChUpdateComplete) FinishUpdating();
  RedrawAfterUpdating();
  if (CtxTreeView* tree = GetTreeView()) tree->NotifyChangeLog();
  ch_StopChangeLog(&chart->topology);
  if (chRefIndex(touched) > 0) ShowFoundElement(static_cast<int>(touched & 0xFF), chRefIndex(touched), 0, true);
}

void CtxInspDoc::OnApplyUpdate() {
  if (m_showingMessages || !CanApplyUpdates() || !GetUpdateView()) return;
  platform::ui::WaitCursor wait;
  OnCollapseAll();
  const int result = ApplyPendingRecords(false, nullptr);
  if (result != kChUpdateComplete) return;
  FinishUpdating();
  RedrawAfterUpdating();
}

void CtxInspDoc::OnApplyAllUpdates() {
  if (m_showingMessages || !CanApplyUpdates() || !GetUpdateView()) return;
  platform::ui::WaitCursor wait;
  OnCollapseAll();
  int result = kChUpdateComplete;
  while (result == kChUpdateComplete) result = ApplyPendingRecords(false, nullptr);
  if (result != -1) return;  // a step failed
  FinishUpdating();
  RedrawAfterUpdating();
}

void CtxInspDoc::ShowFoundElement(int kind, int index, int subIndex, bool show) {
  _chart_* chart = GetActiveChart();
  if (!chart || !ElementExists(kind, index, subIndex, chart)) return;
  ClearHighlights(false);
  AddHighlight({static_cast<std::uint32_t>(kind), index, subIndex, chart});
  if (show && ShowElement(kind, index, subIndex, chart)) UpdateViews(1);
}

std::string CtxInspDoc::ReportUndeletableSpatials(ChTopology* topology, int nameStyle) {
  ChElementTables* tables = topology ? topology->tables : nullptr;
  if (!tables) return {};
  std::string lines;
  int found = 0;
  const auto note = [&](CUniString& name) {
    ++found;
    if (found <= kListedUndeletable) lines += name.ToUtf8() + "\r\n";
    else if (found == kListedUndeletable + 1) lines += "...\r\n";
  };
  for (std::int32_t n = tables->nodes.count - 1; n >= 1; --n) {
    std::uint8_t& flags = tables->nodes.records[n].flags;
    if (!(flags & kChNodeLive) || !(flags & kChNodeMarked)) continue;
    flags = static_cast<std::uint8_t>(flags & ~kChNodeMarked);
    CUniString name;
    note(FormatNodeName(name, n, topology, static_cast<std::uint32_t>(nameStyle)));
  }
  for (std::int32_t e = tables->edges.count - 1; e >= 1; --e) {
    std::uint16_t& flags = tables->edges.records[e].flags;
    if (!(flags & kChElemLive) || !(flags & kChElemMarked)) continue;
    flags = static_cast<std::uint16_t>(flags & ~kChElemMarked);
    CUniString name;
    note(FormatEdgeName(name, e, topology, static_cast<std::uint32_t>(nameStyle)));
  }
  if (lines.empty()) return {};
  const std::string text = "Spatials cannot be really deleted:\r\n" + lines;
  platform::ui::messageBox(text, {}, platform::ui::kIconWarning);
  return text;
}

// ---- The tree ------------------------------------------------------------------------------

void CtxInspDoc::RefreshTree() {
  if (CtxTreeView* tree = GetTreeView()) tree->ReexpandItems();
}

void CtxInspDoc::OnCollapseAll() {
  if (CtxTreeView* tree = GetTreeView()) tree->CollapseAll();
}

_chart_* CtxInspDoc::SetActiveChart(_chart_* chart) {
  if (chart && chart == GetActiveChart()) return nullptr;
  _chart_* previous = CtxSheetDoc::SetActiveChart(chart);
  // The tree's items name updates of the chart that was active.
  if (CtxUpdView* view = GetUpdateView()) view->FillUpdates();
  return previous;
}

void CtxInspDoc::OnCloseDocument() {
  if (GetActiveChart()) OnCollapseAll();
  CtxSheetDoc::OnCloseDocument();
}
