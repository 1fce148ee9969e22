// The edit modes that act on whole objects picked with the mouse: the object
// dialog (577), the queried sets (588), links (591, 592), user edit scripts
// (594 to 596, 598), Cycle Variant (597), Delete Object (600), and the
// command Create Object (7011).

#include <algorithm>
#include <cctype>
#include <cstdio>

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
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "script/core/interpreter.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"

using namespace editor;
using chart::model::FeatureRow;

namespace {

constexpr const char* kAlreadyLinked = "Objects are already linked... Delete link between them?";
constexpr const char* kCannotLink = "Cannot link objects";
constexpr const char* kCannotUnlink = "Cannot unlink objects";
constexpr const char* kAddDictionary = "Add <%s> dictionary to the active chart?";
// The group-D attribute list of a class: only classes with it are editable.
constexpr std::uint32_t kEditableClassKey = 0x89760929;
// The value list of an attribute.
constexpr std::uint32_t kValueListKey = DICT_KEY_VALUES;
// The variant of a symbol, text or sounding.
constexpr std::int16_t kVariantAttribute = paper_chart::kAttrMaskKind;
constexpr std::uint8_t kRolePeer = 1;
constexpr std::uint8_t kRoleSlave = 2;

std::uint32_t featureEntry(std::int32_t row) { return static_cast<std::uint32_t>(row) << 8 | kChObjectFeature; }

bool isFeatureEntry(std::uint32_t entry) {
  const std::uint32_t kind = entry & 0xFF;
  return kind == 0 || kind == kChObjectFeature;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool endsWithDotD(const std::string& name) {
  return name.size() >= 2 && name[name.size() - 2] == '.' && std::tolower(static_cast<unsigned char>(name.back())) == 'd';
}

// The class of the feature in its own dictionary, or -1.
std::int16_t classItemOf(_chart_* chart, std::int32_t row, DictHandle** dictionary) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  if (!record || !FeatureRow(record).hasClass()) return -1;
  DictHandle* dict = ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(record));
  if (dictionary) *dictionary = dict;
  return dict ? Dict_ObjectItemByCode(FeatureRow(record).classCode(), dict) : -1;
}

std::uint16_t classCodeOf(_chart_* chart, std::int32_t row) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  return ch_GetFeatureCode(record);
}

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

int DraskEditorDoc::chooseObject(const std::vector<std::uint32_t>& entries, bool alwaysAsk) {
  if (entries.empty()) return -1;
  if (entries.size() == 1 && !alwaysAsk) return 0;
  const int chosen = ChooseFoundObject(entries, "");
  return chosen >= 0 && chosen < static_cast<int>(entries.size()) ? chosen : -1;
}

// The feature entries (as feature references) among the objects at the point.
std::vector<std::uint32_t> DraskEditorDoc::featuresAtPoint(const _xy_& point) {
  std::vector<std::uint32_t> found, features;
  FindObjectsAtPoint(GetActiveChart(), point, found);
  for (const std::uint32_t entry : found)
    if (isFeatureEntry(entry)) features.push_back(featureEntry(chRefIndex(entry)));
  return features;
}

// ---- Edit Object (577) ------------------------------------------------------------------

void DraskEditorDoc::OnClickEditObject(const _xy_& point, int message) {
  if (message != kLeftButtonUp || !GetActiveChart()) return;
  const std::vector<std::uint32_t> features = featuresAtPoint(point);
  const int chosen = chooseObject(features, false);
  if (chosen < 0) return;
  const std::int32_t row = chRefIndex(features[static_cast<std::size_t>(chosen)]);
  SetEditMode(0);
  if (classItemOf(GetActiveChart(), row, nullptr) >= 0) RunObjectDialog(row);
  // Every object edit is one undo step: the mode comes back with a fresh snapshot.
  if (!IsEditModeActive()) SetEditMode(kModeEditObject);
}

// ---- Add/Remove Queried Objects (588) -----------------------------------------------------

void DraskEditorDoc::OnClickQueried(const _xy_& point, int message) {
  if (message != kLeftButtonUp || !GetActiveChart()) return;
  const int set = FindFreeQuerySet(true);
  if (set < 0) return;
  const std::vector<std::uint32_t> features = featuresAtPoint(point);
  const int chosen = chooseObject(features, false);
  if (chosen < 0) return;
  AddRemoveQueried(set, {chRefIndex(features[static_cast<std::size_t>(chosen)])});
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
    if (m_editMode == kModeBatchUserEdit) {
      runBatchScript(rows, nullptr);
    } else {
      const int set = FindFreeQuerySet(true);
      if (set >= 0) AddRemoveQueried(set, rows);
    }
  }
  EndWaitCursor();
}

// ---- User edit scripts (594 to 596, 598) ----------------------------------------------------

std::string DraskEditorDoc::userEditClassFilter(int mode) const {
  const std::string name = UserEditScript(mode);
  const std::size_t at = name.find("##");
  if (at == std::string::npos || at == 0) return {};
  return lowerCase(name.substr(at + 2));
}

bool DraskEditorDoc::passesClassFilter(const std::string& filter, std::int32_t row) {
  if (filter.empty()) return true;
  DictHandle* dictionary = nullptr;
  const std::int16_t item = classItemOf(GetActiveChart(), row, &dictionary);
  const std::string acronym = lowerCase(item >= 0 ? Dict_GetItemAcronym(item, dictionary) : "");
  if (filter.size() <= 3) return !acronym.empty() && filter.find(acronym.substr(0, 3)) != std::string::npos;
  return acronym == filter;
}

void DraskEditorDoc::runUserScript(const std::string& path, const std::vector<ScriptInteger>& variables,
                                   const std::vector<std::int32_t>* objectList, bool batch) {
  kwxProc* host = UserScriptHost();
  if (!host || !CompileUserScript(path)) return;
  // Compiling starts the variables afresh: they are set after it.
  std::vector<std::string> names;
  for (const ScriptInteger& variable : variables) {
    kwxVariant value;
    value.InitInt(variable.value);
    host->SetVariable(variable.name, value);
    names.push_back(variable.name);
  }
  int array = 0;
  if (objectList) {
    array = host->NewArray();
    for (const std::int32_t row : *objectList) {
      kwxVariant value;
      value.InitInt(row + 1);
      host->ArrayAppend(array, value);
    }
    kwxVariant handle;
    handle.InitInt(array);
    host->SetVariable("ObjectList", handle);
    names.push_back("ObjectList");
  }
  RunUserScript(batch);
  for (auto name = names.rbegin(); name != names.rend(); ++name) host->DeleteVariable(*name);
  if (array) host->FreeArray(array);
}

std::string DraskEditorDoc::userScriptFile(int mode) const {
  std::string name = UserEditScript(mode);
  if (!endsWithDotD(name)) name += ".d";
  const char* folder = mode == kModeBatchUserEdit ? "Scripts.Objs/" : "Scripts.Obj/";
  return appcore::GetProgramFolder() + "/" + folder + name;
}

void DraskEditorDoc::runBatchScript(const std::vector<std::int32_t>& rows, const _xy_* click) {
  std::vector<ScriptInteger> variables;
  if (click) variables = {{"MapX", click->x}, {"MapY", click->y}};
  runUserScript(userScriptFile(kModeBatchUserEdit), variables, &rows, true);
}

void DraskEditorDoc::OnClickUserEdit(const _xy_& point, int message) {
  if (message != kLeftButtonUp || !GetActiveChart()) return;
  const std::string filter = userEditClassFilter(m_editMode);
  std::vector<std::uint32_t> features;
  for (const std::uint32_t entry : featuresAtPoint(point))
    if (passesClassFilter(filter, chRefIndex(entry))) features.push_back(entry);
  const int chosen = chooseObject(features, false);
  if (chosen < 0) return;
  const std::int32_t row = chRefIndex(features[static_cast<std::size_t>(chosen)]);
  runUserScript(userScriptFile(m_editMode), {{"MapX", point.x}, {"MapY", point.y}, {"Object", row + 1}}, nullptr,
                false);
}

void DraskEditorDoc::OnClickBatchUserEdit(const _xy_& point, int message) {
  if (message != kLeftButtonUp || !GetActiveChart()) return;
  std::vector<std::uint32_t> found;
  FindObjectsAtPoint(GetActiveChart(), point, found);
  if (found.empty()) return;
  std::vector<std::int32_t> rows;
  for (const std::uint32_t entry : found)
    if (isFeatureEntry(entry)) rows.push_back(chRefIndex(entry));
  runBatchScript(rows, &point);
}

// ---- Links (591, 592) ---------------------------------------------------------------------

void DraskEditorDoc::OnClickLink(const _xy_& point, int message) {
  _chart_* active = GetActiveChart();
  if (message != kLeftButtonUp || !active) return;
  const bool masterSearch = m_editMode == kModeLinkMaster && m_linkFirstObject == 0;
  const bool previous = Settings().linkMasterSearch;
  if (masterSearch) Settings().linkMasterSearch = true;
  std::vector<std::uint32_t> features = featuresAtPoint(point);
  Settings().linkMasterSearch = previous;
  if (m_linkFirstObject != 0)
    std::erase(features, featureEntry(m_linkFirstObject - 1));
  const int chosen = chooseObject(features, true);
  if (chosen < 0) return;
  const std::int32_t row = chRefIndex(features[static_cast<std::size_t>(chosen)]);
  if (m_linkFirstObject == 0) {
    m_linkFirstObject = row + 1;
    UpdatePrompt();
    return;
  }
  const std::int32_t first = m_linkFirstObject - 1;
  m_linkFirstObject = 0;
  UpdatePrompt();
  linkOrUnlink(first, row);
}

void DraskEditorDoc::linkOrUnlink(std::int32_t first, std::int32_t second) {
  _chart_* active = GetActiveChart();
  ChFeatureTable* table = active->featureTable;
  const int role = ch_GetLinkRole(first, second, 0, table);
  if (role == 0) {
    const std::uint8_t wanted = m_editMode == kModeLinkPeer ? kRolePeer : kRoleSlave;
    if (ch_AddFeatureLink(first, second, wanted, table) != 0) {
      platform::ui::messageBox(kCannotLink, {}, platform::ui::kOk | platform::ui::kIconError);
      return;
    }
  } else {
    if (platform::ui::messageBox(kAlreadyLinked, {}, platform::ui::kYesNo | platform::ui::kIconQuestion) !=
        platform::ui::kIdYes)
      return;
    const int removed = ch_RemoveFeatureLink(first, second, static_cast<std::uint8_t>(role), table);
    if (removed != 0 && removed != 2) {
      platform::ui::messageBox(kCannotUnlink, {}, platform::ui::kOk | platform::ui::kIconError);
      return;
    }
  }
  SetModifiedFlag(true);
  UpdateChartPresentation(active);
  if (m_editorTree) {
    m_editorTree->NotifyFeatureChanged(first);
    m_editorTree->NotifyFeatureChanged(second);
  }
  editor::UndoScope::StartModeStep(*this, "Link objects");
}

// ---- Cycle Variant (597) ------------------------------------------------------------------

void DraskEditorDoc::OnClickCycleVariant(const _xy_& point, int message) {
  _chart_* active = GetActiveChart();
  if (message != kLeftButtonUp || !active) return;
  std::vector<std::uint32_t> found, variants;
  FindEditableObjectsAtPoint(active, point, found);
  for (const std::uint32_t entry : found) {
    const std::uint16_t code = isFeatureEntry(entry) ? classCodeOf(active, chRefIndex(entry)) : 0;
    if (code == 1651 || code == 1654 || code == 1655) variants.push_back(featureEntry(chRefIndex(entry)));
  }
  const int chosen = chooseObject(variants, false);
  if (chosen < 0) return;
  const std::int32_t row = chRefIndex(variants[static_cast<std::size_t>(chosen)]);
  ChFeatureTable* table = active->featureTable;
  ChFeature* record = ch_FeatureAt(table, row);
  DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  const std::uint8_t* present = ch_GetFeatureAttr(record, kVariantAttribute, dictionary, nullptr, nullptr);
  const int value = present ? present[0] : 0;
  ch_StartChangeLog(&active->topology);
  if (ChFeatureEdit* edit = ch_BeginFeatureEdit(active, nullptr, row)) {
    const int next = value + 1;
    const int count = Dict_GetListCount(kValueListKey, Dict_AttrItemByCode(kVariantAttribute, dictionary), dictionary);
    if (next > count) {
      ch_EditDeleteAttr(&edit->record, kVariantAttribute, edit->dictionary, table);
    } else {
      const std::uint8_t byte = static_cast<std::uint8_t>(next);
      ch_EditSetAttr(&edit->record, kVariantAttribute, &byte, edit->dictionary, table, 2);
    }
    edit->flags |= kChEditAttributes;
    ch_CommitFeatureEdit(&edit);
    BeginWaitCursor();
    SetModifiedFlag(true);
    UpdateChartPresentation(active);
    RedrawViews(1);
    editor::UndoScope::StartModeStep(*this, "Cycle variant");
    EndWaitCursor();
  }
  RefreshTree();
  ch_StopChangeLog(&active->topology);
}

// ---- Delete Object (600) ------------------------------------------------------------------

std::vector<std::uint32_t> DraskEditorDoc::deletableAtPoint(const _xy_& point) {
  _chart_* active = GetActiveChart();
  std::vector<std::uint32_t> offered = featuresAtPoint(point);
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
  const int chosen = chooseObject(offered, true);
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
