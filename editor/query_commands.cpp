// The query commands of the editor document: Set Query into one of the
// eight queried-object sets, clearing, editing and deleting the queried
// objects, and loading a query file into the container of its dictionary.

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/record_class.h"
#include "chart/model/topology_edit.h"
#include "editor/drask_editor_doc.h"
#include "editor/query/query_file.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_handle.h"

using namespace editor;
namespace ui = platform::ui;

namespace {

constexpr std::size_t kMostDeletedAtOnce = 500000;
constexpr std::size_t kMostDeletedWithTreeUpdate = 256;
constexpr std::size_t kMostClassAttributes = 256;
constexpr std::uint32_t kGeometryWithUnusedParts = kChCascadeLines | kChCascadeAreas;

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A dictionary title from a file names a loaded dictionary, never a path.
bool isPlainTitle(const std::string& title) {
  return !title.empty() && title.find_first_of("/\\") == std::string::npos && title != "." && title != "..";
}

}  // namespace

std::int32_t& DraskEditorDoc::RememberedQueryDictionary() {
  static std::int32_t version = 0;
  return version;
}

int DraskEditorDoc::ContainerForDictionary(DictHandle* dictionary) {
  const std::int32_t version = Dict_GetVersion(dictionary);
  for (int i = 0; i < kQueryContainerCount; ++i) {
    QueryContainer& container = QueryContainerAt(i);
    if (!container.Dictionary()) {
      BeginWaitCursor();
      container.SetDictionary(dictionary);
      EndWaitCursor();
      return i;
    }
    if (Dict_GetVersion(container.Dictionary()) == version) return i;
  }
  ui::messageBox("Too many dictionaries already used! Cannot perform query...", {}, ui::kOk | ui::kIconError);
  return -1;
}

void DraskEditorDoc::OnSetQuery() {
  _chart_* chart = GetActiveChart();
  if (!chart || !chart->featureTable) return;
  const int count = GetDictionaryCount(chart);
  DictHandle* dictionary = count > 0 ? GetDictionary(0, chart) : nullptr;
  if (count > 1) {
    std::string items;
    for (int i = 0; i < count; ++i) {
      DictHandle* entry = GetDictionary(i, chart);
      if (i > 0) items += '|';
      if (Dict_GetVersion(entry) == RememberedQueryDictionary()) items += "~~init~~";
      const char* title = Dict_GetTitle(entry);
      items += title ? title : "";
    }
    const int chosen = ChooseFromList("Select Dictionary", items);
    if (chosen < 0 || chosen >= count) return;
    DictHandle* entry = GetDictionary(chosen, chart);
    RememberedQueryDictionary() = Dict_GetVersion(entry);
    DictHandle* loaded = ch_DictionaryById(RememberedQueryDictionary());
    dictionary = loaded ? loaded : entry;
  }
  if (!dictionary) return;
  const int containerIndex = ContainerForDictionary(dictionary);
  if (containerIndex < 0) return;
  const int set = FindFreeQuerySet(true);
  if (set < 0) return;
  m_shownQueryContainer = containerIndex;
  // The dialog may move to another container (a loaded query of another dictionary).
  const auto shown = [this]() -> QueryContainer& { return QueryContainerAt(m_shownQueryContainer); };
  if (RunQueryDialog(shown()) != ui::kIdOk) return;
  while (!evaluateIntoSet(shown(), set)) {
    if (RunQueryDialog(shown()) != ui::kIdOk) return;
  }
}

// False when the user asked to change the query (No to the empty result);
// true when done, stored or cancelled.
bool DraskEditorDoc::evaluateIntoSet(QueryContainer& container, int set) {
  _chart_* chart = GetActiveChart();
  DraskQuery* query = container.Current();
  if (!chart || !query) return true;
  std::vector<std::int32_t> result;
  BeginWaitCursor();
  query->Evaluate(chart, 0, nullptr, result);
  EndWaitCursor();
  Filter& filter = QueriedSet(set);
  if (query->intersect) {
    std::erase_if(result, [&](std::int32_t row) { return !filter.Contains(kFeatureReferenceKind, row); });
  } else if (query->combine) {
    for (const std::int32_t row : result) filter.Remove(kFeatureReferenceKind, row);
    for (auto member = filter.references.rbegin(); member != filter.references.rend(); ++member) {
      if ((*member & 0xFF) == kFeatureReferenceKind) result.push_back(static_cast<std::int32_t>(*member >> 8));
    }
  }
  if (result.empty()) {
    const int answer = ui::messageBox("No objects are found... Show Queried Objects tree anyway?", {},
                                      ui::kYesNoCancel | ui::kIconInformation);
    if (answer == ui::kIdNo) return false;
    if (answer != ui::kIdYes) return true;
  }
  storeQueryResult(set, result);
  return true;
}

void DraskEditorDoc::storeQueryResult(int set, const std::vector<std::int32_t>& rows) {
  Filter& filter = QueriedSet(set);
  filter.references.clear();
  filter.AddMany(kFeatureReferenceKind, static_cast<std::int32_t>(rows.size()), rows.data());
  RefreshQueriedGroup(set);
  ResetQueriedSetCache(-1);
  if (filter.queriedPresentation)
    UpdateChartPresentation();
  else if (filter.colour != -1)
    RedrawViews(0);
}

void DraskEditorDoc::OnClearQueried() {
  SetActiveQuerySet(0);
  for (int set = kQueriedSetCount - 1; set >= 0; --set) ClearQuerySet(set);
}

void DraskEditorDoc::OnEditQueried() {
  if (m_activeQuerySet > 0) RunBatchEdit(m_activeQuerySet - 1);
}

void DraskEditorDoc::OnDeleteQueried() {
  if (m_activeQuerySet > 0 && QueriedSet(m_activeQuerySet - 1).inUse) DeleteQueried(m_activeQuerySet - 1);
}

void DraskEditorDoc::OnChangeQueriedClass() {
  if (m_activeQuerySet > 0 && QueriedSet(m_activeQuerySet - 1).inUse) ChangeQueriedClass(m_activeQuerySet - 1);
}

void DraskEditorDoc::DeleteQueried(int set) {
  _chart_* chart = GetActiveChart();
  if (!chart || !chart->featureTable || set < 0 || set >= kQueriedSetCount) return;
  ChFeatureTable* table = chart->featureTable;
  const Filter& filter = QueriedSet(set);
  std::vector<std::int32_t> rows;
  for (const std::uint32_t reference : filter.references) {
    const auto row = static_cast<std::int32_t>(reference >> 8);
    if ((reference & kFeatureReferenceKind) && !ch_IsRowFree(table, row)) rows.push_back(row);
  }
  std::sort(rows.rbegin(), rows.rend());
  if (rows.empty()) {
    ui::messageBox("No queried objects - nothing to do!", {}, ui::kOk | ui::kIconInformation);
    return;
  }
  char text[160];
  std::snprintf(text, sizeof text, "You are going to delete %d object(s). Are you sure?",
                static_cast<int>(rows.size()));
  std::string question = text;
  if (rows.size() > kMostDeletedAtOnce) {
    question += "\n\nAttention!!! Only first 500000 will be deleted!!!";
    rows.resize(kMostDeletedAtOnce);
  }
  const bool bulk = HasEditorTree() && rows.size() > kMostDeletedWithTreeUpdate;
  if (bulk) question += "\n\n(Warning: whole tree will be collapsed)";
  const std::uint32_t icon = bulk ? ui::kIconWarning : ui::kIconQuestion;
  if (ui::messageBox(question, {}, ui::kYesNo | icon) != ui::kIdYes) return;
  if (bulk) CollapseEditorTree();
  StartProgress("Deleting...", static_cast<int>(rows.size()));
  BeginWaitCursor();
  editor::UndoScope step(*this, "Delete queried objects");
  const bool deleted = deleteRows(rows, bulk);
  FinishProgress();
  if (!deleted) {
    step.close();
    EndWaitCursor();
    return;
  }
  ++table->changeCounter;
  SetModifiedFlag(true);
  ClearQuerySet(set);
  if (!bulk) {
    RefreshTreeFromChangeLog();
    ch_StopChangeLog(&chart->topology);
  }
  step.close();
  EndWaitCursor();
  UpdateChartPresentation();
}

bool DraskEditorDoc::deleteRows(const std::vector<std::int32_t>& rows, bool bulk) {
  _chart_* chart = GetActiveChart();
  ChFeatureTable* table = chart->featureTable;
  // The line and area geometry of the objects, taken before they let go of it.
  std::vector<ChElementRef> geometry;
  for (const std::int32_t row : rows) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(table, row));
    if (ref && ((*ref & 0xF) == kChKindLine || (*ref & 0xF) == kChKindArea)) geometry.push_back(*ref);
  }
  if (bulk) {
    if (ch_DeleteFeaturesBulk(chart, static_cast<std::int32_t>(rows.size()), rows.data()) < 0) {
      ui::messageBox("Not enough memory to delete the queried objects", {}, ui::kOk | ui::kIconError);
      return false;
    }
  } else {
    ch_StartChangeLog(&chart->topology);
    for (const std::int32_t row : rows) {
      if (ch_DeleteFeature(chart, row) == 0) ch_LogChange(&chart->topology, kFeatureReferenceKind, row);
      StepProgress();
    }
  }
  for (const ChElementRef ref : geometry)
    ch_DeleteElement(&chart->topology, ref & 0xF, chRefIndex(ref), kGeometryWithUnusedParts);
  return true;
}

int DraskEditorDoc::LoadQueryFile(const std::string& path, int containerIndex) {
  if (containerIndex < 0 || containerIndex >= kQueryContainerCount) return -1;
  DictHandle* dictionary = QueryContainerAt(containerIndex).Dictionary();
  if (!dictionary) return -1;
  RecentQueryFolder() = folderOf(path);
  QueryFileContents contents;
  const std::string failure = ReadQueryFile(path, contents);
  if (!failure.empty()) {
    ui::messageBox(failure, {}, ui::kOk | ui::kIconError);
    return -1;
  }
  if (contents.version != Dict_GetVersion(dictionary)) {
    DictHandle* stored = ch_DictionaryById(contents.version);
    if (!stored && isPlainTitle(contents.dictionaryTitle)) stored = ch_LoadDictionary(contents.dictionaryTitle.c_str());
    if (!stored) {
      ui::messageBox("Cannot find dictionary " + contents.dictionaryTitle, {}, ui::kOk | ui::kIconError);
      return -1;
    }
    _chart_* chart = GetActiveChart();
    bool chartHasIt = false;
    for (int i = 0; chart && i < GetDictionaryCount(chart); ++i)
      chartHasIt = chartHasIt || Dict_GetVersion(GetDictionary(i, chart)) == contents.version;
    if (!chartHasIt && ui::messageBox("Loading query has different dictionary!", {},
                                      ui::kOkCancel | ui::kIconWarning) != ui::kIdOk)
      return -1;
    containerIndex = ContainerForDictionary(stored);
    if (containerIndex < 0) return -1;
  }
  QueryContainer& container = QueryContainerAt(containerIndex);
  const int loaded = container.NewQuery();
  container.SetCurrentIndex(loaded);
  DraskQuery& query = *container.Queries()[static_cast<std::size_t>(loaded)];
  query.Deserialize(contents.query.data(), contents.query.size());
  auto& queries = container.Queries();
  for (int i = 0; i < loaded; ++i) {
    if (strcasecmp(queries[static_cast<std::size_t>(i)]->name.c_str(), query.name.c_str()) == 0) {
      queries.erase(queries.begin() + i);
      container.SetCurrentIndex(loaded - 1);
      break;
    }
  }
  return containerIndex;
}

void DraskEditorDoc::ChangeQueriedClass(int set) {
  _chart_* chart = GetActiveChart();
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table || set < 0 || set >= kQueriedSetCount) return;
  std::vector<std::int32_t> rows = QueriedRows(set);
  std::erase_if(rows, [&](std::int32_t row) { return ch_IsRowFree(table, row) != 0; });
  std::reverse(rows.begin(), rows.end());  // from the last member
  if (rows.empty()) return;
  const int position = ch_GetFeatureDictIndex(ch_FeatureAt(table, rows.front()));
  for (const std::int32_t row : rows) {
    if (ch_GetFeatureDictIndex(ch_FeatureAt(table, row)) != position) {
      ui::messageBox("All queried objects must belong to the same dictionary", {}, ui::kOk | ui::kIconWarning);
      return;
    }
  }
  const DictHandle* dictionary = ch_ChartDictionary(table, position);
  std::string titles;
  for (int c = 0; c < Dict_GetObjectCount(dictionary); ++c) {
    if (c > 0) titles += '|';
    titles += Dict_GetItemTitle(Dict_GetObjectItem(c, dictionary), dictionary);
  }
  const int chosen = ChooseFromList("Select new object class", titles);
  if (chosen < 0 || chosen >= Dict_GetObjectCount(dictionary)) return;
  const auto newCode = static_cast<std::uint16_t>(Dict_GetItemCode(Dict_GetObjectItem(chosen, dictionary), dictionary));
  BeginWaitCursor();
  editor::UndoScope step(*this, "Change object class");
  ch_StartChangeLog(&chart->topology);
  std::vector<std::int16_t> kept = ch_ClassAttributeCodes(newCode, dictionary);
  if (kept.size() > kMostClassAttributes) kept.resize(kMostClassAttributes);
  std::sort(kept.begin(), kept.end());
  bool changed = false;
  for (const std::int32_t row : rows) {
    if (ch_GetFeatureCode(ch_FeatureAt(table, row)) == newCode) continue;
    // Only this feature changes class, not others that share its block.
    if (ch_UnshareAttrBlock(table, row) != 0) continue;
    ChFeature* record = ch_FeatureAt(table, row);
    std::vector<std::int16_t> dropped;
    const std::uint8_t* value = ch_FirstRecordAttrValue(record);
    for (int i = 0; value && i < ch_GetFeatureAttrCount(record) && i < static_cast<int>(kMostClassAttributes); ++i) {
      std::int16_t code = 0;
      const std::uint8_t* data = nullptr;
      std::uint32_t length = 0;
      std::uint8_t type = 0;
      value = ch_ReadAttrValue(value, &code, &data, &length, &type);
      if (!std::binary_search(kept.begin(), kept.end(), code)) dropped.push_back(code);
    }
    for (const std::int16_t code : dropped) ch_EditDeleteAttr(record, code, dictionary, table);
    chart::model::setRecordClass(record, newCode);

    ch_LogChange(&chart->topology, kFeatureReferenceKind, row);
    changed = true;
  }
  if (changed) {
    ++table->changeCounter;
    CollapseEditorTree();
    RefreshTreeFromChangeLog();
    UpdateChartPresentation();
  }
  ch_StopChangeLog(&chart->topology);
  step.close();
  EndWaitCursor();
}
