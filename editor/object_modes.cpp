// The document's side of the modes that act on whole objects (their clicks
// are in editor/modes/object_pick_modes.cpp): the editable objects at a
// point, the rubber band of the queried-set and batch modes, Delete Object
// (600), the command Create Object (7011) and the geometry editing that the
// object dialog starts.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "appcore/app_paths.h"
#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_view.h"
#include "chart/model/record_class.h"
#include "chart/model/topology_edit.h"
#include "codes/paperchart_codes.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_copies.h"
#include "editor/edit_mirrors.h"
#include "editor/editor_settings.h"
#include "editor/editor_tree.h"
#include "editor/modes/object_pick_modes.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "script/core/interpreter.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"

using namespace editor;
using chart::model::FeatureRow;

namespace {

constexpr const char* kAddDictionary = "Add <%s> dictionary to the active chart?";
// The group-D attribute list of a class: only classes with it are editable.
constexpr std::uint32_t kEditableClassKey = 0x89760929;

// Both use counts of an element's usage record are 0 (areas keep only feature users).
bool unused(const ChTopology& topology, std::uint32_t kind, std::int32_t index) {
  const chart::model::Elements elements(&topology);
  if (!elements.present() || index < 1) return false;
  switch (kind & 0x0F) {
    case kChKindNode:
    case kChKindEdge:
    case kChKindLine:
    case kChKindArea:
      return elements.featureUsers(kind & 0x0F, index).empty() && elements.elementUsers(kind & 0x0F, index).empty();
    default: return false;
  }
}

// The change counters that tell whether a step changed the chart.
struct ChangeCounters {
  std::uint32_t table = 0;
  std::uint32_t topology = 0;
  static ChangeCounters of(const _chart_* chart) {
    return {chart->featureTable ? chart->featureTable->changeCounter : 0u,
            chart::model::Elements(&chart->topology).modifications()};

  }
  bool operator!=(const ChangeCounters& other) const { return table != other.table || topology != other.topology; }
};

}  // namespace

// ---- Common steps ------------------------------------------------------------------------

int DraskEditorDoc::FindEditableObjectsAtPoint(_chart_* chart, const _xy_& point, std::vector<std::uint32_t>& out) {
  std::vector<std::uint32_t> found;
  FindObjectsAtPoint(chart, point, found);
  for (std::size_t i = found.size(); i-- > 0;) {
    if (!isFeatureEntry(found[i])) continue;
    DictHandle* dictionary = nullptr;
    const std::int16_t item = classItemOf(chart, chRefIndex(found[i]), &dictionary);
    if (item < 0 || !Dict_ItemHasKey(kEditableClassKey, item, dictionary)) found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
  }
  out.insert(out.end(), found.begin(), found.end());
  return static_cast<int>(found.size());
}

void DraskEditorDoc::OnSelectRect(const _xy_& viewCorner, const _xy_& viewOtherCorner) {
  if (m_editMode != kModeQueried && m_editMode != kModeBatchUserEdit) return;
  _chart_* active = GetActiveChart();
  _xy_ a{}, b{};
  if (!active || !ViewPointToChart(viewCorner, a) || !ViewPointToChart(viewOtherCorner, b)) return;
  BeginWaitCursor();
  const CtxChartRect rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  std::vector<std::uint32_t> found;
  FindObjectsInRect(active, rect, Settings().strictLasso ? 1 : 0, found);
  std::vector<std::int32_t> rows;
  for (const std::uint32_t entry : found) {
    const std::int32_t row = chRefIndex(entry);
    if (isFeatureEntry(entry) && !IsElementProtected(active, kChObjectFeature, row)) rows.push_back(row);
  }
  if (!rows.empty()) {
    if (const std::shared_ptr<EditMode> mode = runningMode()) mode->selectRows(rows);
  }
  EndWaitCursor();
}

// ---- Delete Object (600) ------------------------------------------------------------------

std::vector<std::uint32_t> DraskEditorDoc::deletableAtPoint(const _xy_& point) {
  _chart_* active = GetActiveChart();
  std::vector<std::uint32_t> offered = featuresAtPoint(*this, point);
  std::vector<std::uint32_t> elements;
  FindElementsAtPoint(active, point, elements);
  for (const std::uint32_t entry : elements) {
    const std::uint32_t kind = entry & 0xFF;
    const std::uint32_t base = kind & 0x0F;
    const bool topologyKind = base == kChKindNode || base == kChKindEdge;
    const bool objectKind = (base == kChKindLine || base == kChKindArea) && Settings().fullTopology;
    if ((topologyKind || objectKind) && unused(active->topology, base, chRefIndex(entry))) offered.push_back(entry);
  }
  return offered;
}

void DraskEditorDoc::OnClickDeleteObject(const _xy_& point, int message) {
  _chart_* active = GetActiveChart();
  if (message != kLeftButtonUp || !active) return;
  const std::vector<std::uint32_t> offered = deletableAtPoint(point);
  const int chosen = chooseObject(*this, offered, true);
  if (chosen < 0) return;
  const std::uint32_t entry = offered[static_cast<std::size_t>(chosen)];
  ChTopology* topology = &active->topology;
  const ChangeCounters before = ChangeCounters::of(active);
  BeginWaitCursor();
  ch_StartChangeLog(topology);
  if (isFeatureEntry(entry)) {
    deleteFeatureWithGeometry(chRefIndex(entry));
  } else {
    ShowChartError(ch_DeleteElement(topology, entry & 0x0F, chRefIndex(entry), 12));
  }
  // A deleted point feature changes only the feature table: it counts too,
  // so that the deletion is not lost on close.
  if (IsModified() || ChangeCounters::of(active) != before) SetModifiedFlag(true);
  RefreshTree();
  ch_StopChangeLog(topology);
  RedrawViews(1);
  editor::UndoScope::StartModeStep(*this, "Delete object");
  EndWaitCursor();
}

void DraskEditorDoc::deleteFeatureWithGeometry(std::int32_t row) {
  _chart_* active = GetActiveChart();
  ChFeature* record = ch_FeatureAt(active->featureTable, row);
  const ChElementRef* geometry = record && FeatureRow(record).hasGeometry() ? ch_GetFeatureGeomRef(record) : nullptr;
  const ChElementRef spatial = geometry ? *geometry : 0;
  ChFeatureEdit* edit = ch_BeginFeatureEdit(active, nullptr, row);
  if (!edit) return;
  chart::model::setRecordClass(&edit->record, 0);
  edit->flags |= kChEditDelete;
  if (const int code = ch_CommitFeatureEdit(&edit); code != 0) {
    ch_CancelFeatureEdit(&edit);
    return;
  }
  const std::uint32_t kind = chRefBits(spatial) & 0x0F;
  if (kind == kChKindLine || kind == kChKindArea) ch_DeleteElement(&active->topology, kind, chRefIndex(spatial), 12);
  UpdateChartPresentation(active);
}

// ---- Create Object (7011) -------------------------------------------------------------------

void DraskEditorDoc::OnCreateObject() {
  if (IsEditModeActive() && IsObjectInEdit()) return;
  SetEditMode(0);
  _chart_* active = GetActiveChart();
  DictHandle* dictionary = nullptr;
  int classItem = -1;
  if (!active || !ChooseNewObjectClass(dictionary, classItem) || !dictionary) return;
  if (classItem < 0 || classItem >= 32768) return;
  ChFeatureTable* table = active->featureTable;
  bool present = false;
  for (int i = 0; i < table->dictionaryCount && !present; ++i) present = ch_ChartDictionary(table, i) == dictionary;
  if (!present) {
    const char* title = Dict_GetTitle(dictionary);
    char question[512];
    std::snprintf(question, sizeof question, kAddDictionary, title ? title : "");
    if (platform::ui::messageBox(question, {}, platform::ui::kOkCancel | platform::ui::kIconQuestion) !=
        platform::ui::kIdOk)
      return;
    ch_AddChartDictionary(table, dictionary);
    RebuildTreeGroups();
  }
  // The new object's dialog closes the step when it applies.
  editor::UndoScope(*this, "Create object").leaveOpen();
  RunNewObjectDialog(dictionary, static_cast<std::int16_t>(classItem));
}

// ---- Geometry editing on the chart ------------------------------------------------------------

namespace {
constexpr int kModeCreateNodeForObject = 511;
constexpr int kModeAddEdgeToObject = 542;
constexpr int kModeEditVertexOfObject = 563;
constexpr int kModeCurveAnnotation = 587;
}  // namespace

void DraskEditorDoc::EditObjectOnChart(std::uint32_t kind, std::int32_t index, int wantedKind) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  if (kind == 0 || kind == kChObjectFeature) {
    editFeatureOnChart(index, wantedKind);
  } else {
    SetEditMode(kModeEditVertexOfObject);
    const std::uint32_t base = kind & 0x0F;
    if (StartEditChart(base, index)) {
      if (base == kChKindLine || base == kChKindArea) {
        m_objectInEdit = static_cast<std::uint32_t>(index) << 8 | base;
        m_pickedVertex = -1;
      } else {
        m_pickState = static_cast<std::uint32_t>(FindMirror(base, index)) << 8 | base;
      }
    } else {
      m_pickState = 0;
    }
    if (ShowElement(static_cast<int>(kind), index, 0, active)) RedrawViews(1);
  }
  RedrawViews(0);
  UpdatePrompt();
}

void DraskEditorDoc::editFeatureOnChart(std::int32_t row, int wantedKind) {
  _chart_* active = GetActiveChart();
  ChFeature* record = ch_FeatureAt(active->featureTable, row);
  if (!record) return;
  const std::uint16_t code = FeatureRow(record).classCode();
  const std::uint32_t feature = static_cast<std::uint32_t>(row) << 8 | kChObjectFeature;
  if (FeatureRow(record).hasGeometry()) {
    const ChElementRef geometry = FeatureRow(record).geometry();
    const std::uint32_t kind = chRefBits(geometry) & 0x0F;
    if (kind == kChKindLine && code == paper_chart::kClassSounding) {
      SetEditMode(kModeCurveAnnotation);
      return;
    }
    SetEditMode(kModeEditVertexOfObject);
    if (kind == kChKindNode) {
      if (!StartEditChart(kChKindNode, chRefIndex(geometry))) return;
      m_pickState = static_cast<std::uint32_t>(FindMirror(kChKindNode, chRefIndex(geometry))) << 8 | kChKindNode;
      m_pickedVertex = -1;
    } else if (StartEditChart(kChObjectFeature, row)) {
      m_objectInEdit = static_cast<std::uint32_t>(row + 1) << 8 | kChObjectFeature;
    }
    return;
  }
  if (wantedKind == 1) {
    SetEditMode(kModeCreateNodeForObject);
    m_objectInEdit = feature;
    if (!StartEditChart(kChObjectFeature, row)) {
      m_objectInEdit = 0;
      return;
    }
    std::int32_t node = 0;
    ChFeature* copy = ch_FeatureAt(m_editChart->featureTable, 0);
    if (ch_CreateNode(&m_editChart->topology, &node, {active->topology.xmin, active->topology.ymin}) == CH_OK && copy)
      ReplaceFeatureGeometry(copy, chMakeRef(node, kChKindNode), m_editChart);
    m_objectInEdit += 1u << 8;
  } else if (wantedKind == 4 && code == paper_chart::kClassSounding) {
    SetEditMode(kModeCurveAnnotation);
    if (!StartEditChart(kChObjectFeature, row)) return;
    const _xy_ corner{active->topology.xmin, active->topology.ymin};
    std::int32_t a = 0, b = 0, edge = 0, line = 0;
    ChTopology* edit = &m_editChart->topology;
    ChFeature* copy = ch_FeatureAt(m_editChart->featureTable, 0);
    if (ch_CreateNode(edit, &a, corner) == CH_OK && ch_CreateNode(edit, &b, corner) == CH_OK &&
        ch_CreateEdge(edit, &edge, a, b, 0, nullptr, nullptr) == CH_OK) {
      const ChElementRef part = chMakeRef(edge, 0);
      if (ch_CreateLine(edit, &line, 1, &part) == CH_OK && copy)
        ReplaceFeatureGeometry(copy, chMakeRef(line, kChKindLine), m_editChart);
    }
    m_pickState = feature;
  } else if (wantedKind == 4 || wantedKind == 8) {
    SetEditMode(kModeAddEdgeToObject);
    m_objectInEdit = feature;
    if (StartEditChart(kChObjectFeature, row))
      m_objectInEdit += 1u << 8;
    else
      m_objectInEdit = 0;
    m_featureSpatialKind = wantedKind;
  }
}

// ---- Spatial layers (656) --------------------------------------------------------------------

void DraskEditorDoc::OnSpatialLayers() {
  std::uint32_t word = GetShowMode();
  if (!ChooseSpatialLayers(word, Settings().fullTopology)) return;
  SetShowMode(word);
  RedrawViews(1);
}
