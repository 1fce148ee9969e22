// Beginning, changing and cancelling feature edit copies.

#include "chart/model/feature_edit.h"

#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_set>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"

static_assert(std::is_standard_layout_v<ChFeatureEdit>, "an edit's record must share its address");

namespace {

// The open edits, so that a record pointer can be told to be an edit's; of
// every chart, also of charts edited on other threads.
std::unordered_set<const ChFeatureEdit*>& openEdits() {
  static std::unordered_set<const ChFeatureEdit*> edits;
  return edits;
}
std::mutex& openEditsLock() {
  static std::mutex lock;
  return lock;
}

void freeEditCopies(ChFeatureEdit* edit) {
  ToolHeap* heap = edit->table->heap;
  if (edit->links) Tool_HeapFree(heap, edit->links);
  if (edit->block.list) Tool_HeapFree(heap, edit->block.list);
  edit->links = nullptr;
  edit->block.list = nullptr;
}

bool copyEditParts(ChFeatureEdit* edit, const ChFeature& record, const std::uint32_t* links) {
  ToolHeap* heap = edit->table->heap;
  if (record.block->list) {
    const std::uint32_t size = chart::model::detail::attrListSize(record.block->list);
    edit->block.list = static_cast<ChAttrList*>(Tool_HeapMemDup(heap, record.block->list, size));
    if (!edit->block.list) return false;
  }
  if (record.linkCount != 0 && links) {
    edit->links = static_cast<std::uint32_t*>(Tool_HeapMemDup(heap, links, record.linkCount * sizeof(std::uint32_t)));
    if (!edit->links) return false;
  } else {
    edit->record.linkCount = 0;
  }
  return true;
}

// The geometry kind an edit takes for a reference: an edge always gives a line.
std::uint32_t editGeometryKind(ChElementRef ref) {
  switch (ref & 0x2F) {
    case kChKindNode:
    case kChKind3DEdge: return kChGeomPoint;
    case kChKindEdge:
    case kChKindLine: return kChGeomLine;
    case kChKindArea: return kChGeomArea;
    default: return kChGeomNone;
  }
}

bool editRowExists(const ChFeatureEdit* edit, std::int32_t row) { return row >= 0 && row < edit->table->rowCount; }

}  // namespace

namespace chart::model {

ChFeatureEdit* editOfRecord(const ChFeature* record) {
  const auto* edit = reinterpret_cast<const ChFeatureEdit*>(record);
  const std::lock_guard<std::mutex> guard(openEditsLock());
  return openEdits().count(edit) ? const_cast<ChFeatureEdit*>(edit) : nullptr;
}

}  // namespace chart::model

ChFeatureEdit* ch_BeginFeatureEdit(_chart_* chart, const ChFeatureId* id, std::int32_t row) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table) return nullptr;
  const ChFeature* record = id ? ch_FindFeatureById(table, id) : ch_FeatureAt(table, row);
  if (!record || !record->block) return nullptr;
  row = ch_FeatureRow(table, record);
  void* block = Tool_HeapAllocFlags(table->heap, sizeof(ChFeatureEdit), TOOL_HEAP_ZERO_MEMORY);
  if (!block) return nullptr;
  auto* edit = new (block) ChFeatureEdit{};
  edit->record = *record;
  edit->row = row;
  edit->block = *record->block;
  edit->block.list = nullptr;
  edit->record.block = &edit->block;
  edit->table = table;
  edit->chart = chart;
  if (!copyEditParts(edit, *record, table->linkLists[row])) {
    freeEditCopies(edit);
    Tool_HeapFree(table->heap, edit);
    return nullptr;
  }
  if (id) edit->id = *id;
  else if (record->flags & kChFeatureLive) edit->id = table->ids[row];
  edit->userValue = table->userValues ? table->userValues[row] : 0;
  edit->dictionary = ch_ChartDictionary(table, edit->block.dictIndex);
  try {
    const std::lock_guard<std::mutex> guard(openEditsLock());
    openEdits().insert(edit);
  } catch (const std::bad_alloc&) {
    freeEditCopies(edit);
    Tool_HeapFree(table->heap, edit);
    return nullptr;
  }
  return edit;
}

ChFeatureEdit* ch_NewFeatureEdit(_chart_* chart, const ChFeatureId* id, std::uint16_t classCode,
                                 DictHandle* dictionary) {
  if (!chart || !chart->featureTable || !id) return nullptr;
  ChFeatureTable* table = chart->featureTable;
  ChFeature* record = ch_CreateFeature(classCode, table, dictionary);
  if (!record) return nullptr;
  const std::int32_t row = ch_FeatureRow(table, record);
  table->ids[row] = *id;
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  if (!edit) {
    ch_DeleteFeature(chart, row);
    return nullptr;
  }
  // Only auxiliary dictionaries already loaded take part; none is loaded here.
  const DictHandle* auxiliary = dictionary;
  switch (Dict_GetVersion(dictionary)) {
    case 2: auxiliary = ch_FindDictionary("S57_2Aux"); break;
    case 3: auxiliary = ch_FindDictionary("S57_3Aux"); break;
    default: break;
  }
  const int group = auxiliary ? ch_DefaultFeatureGroup(&edit->record, auxiliary, table) : 2;
  ch_SetFeatureTG(&edit->record, static_cast<std::uint8_t>(group));
  edit->flags |= kChEditCreated;
  return edit;
}

int ch_EditPutGeomRef(ChFeatureEdit* edit, const ChElementRef* ref) {
  if (!edit || !ref) return 1;
  const std::uint32_t kind = editGeometryKind(*ref);
  if (kind == kChGeomNone) return -1;
  edit->record.geomRef = *ref;
  edit->record.flags = (edit->record.flags & ~kChFeatureGeomKindMask) | kind;
  edit->flags |= kChEditGeometry;
  return 0;
}

int ch_EditClearGeometry(ChFeatureEdit* edit, const ChElementRef* expected) {
  if (!edit || (expected && *expected != edit->record.geomRef)) return 1;
  edit->record.flags &= ~kChFeatureGeomKindMask;
  edit->flags |= kChEditGeometry;
  return 0;
}

int ch_EditAddLink(ChFeatureEdit* edit, std::int32_t row, std::uint8_t role) {
  if (!edit || !editRowExists(edit, row) || role == 0 || row == edit->row || row > kChMaxLinkTargetRow) return 1;
  const std::size_t bytes = (edit->record.linkCount + 1) * sizeof(std::uint32_t);
  auto* grown = static_cast<std::uint32_t*>(Tool_HeapRealloc(edit->table->heap, edit->links, bytes));
  if (!grown) return 1;
  edit->links = grown;
  edit->links[edit->record.linkCount++] = static_cast<std::uint32_t>(row) << 8 | role;
  edit->flags |= kChEditLinks;
  return 0;
}

int ch_EditRemoveLink(ChFeatureEdit* edit, std::int32_t row, std::uint8_t role) {
  if (!edit) return 1;
  if (!editRowExists(edit, row) || role == 0) return -1;
  const std::uint32_t entry = static_cast<std::uint32_t>(row) << 8 | role;
  const std::uint32_t count = edit->links ? edit->record.linkCount : 0;
  std::uint32_t position = 0;
  while (position < count && edit->links[position] != entry) ++position;
  if (position == count) return 1;
  std::memmove(edit->links + position, edit->links + position + 1, (count - position - 1) * sizeof(std::uint32_t));
  if (--edit->record.linkCount == 0) {
    Tool_HeapFree(edit->table->heap, edit->links);
    edit->links = nullptr;
  }
  edit->flags |= kChEditLinks;
  return 0;
}

int ch_CancelFeatureEdit(ChFeatureEdit** pointer) {
  if (!pointer || !*pointer) return 1;
  ChFeatureEdit* edit = *pointer;
  {
    const std::lock_guard<std::mutex> guard(openEditsLock());
    openEdits().erase(edit);
  }
  if (edit->flags & kChEditCreated) ch_DeleteFeature(edit->chart, edit->row);
  freeEditCopies(edit);
  Tool_HeapFree(edit->table->heap, edit);
  *pointer = nullptr;
  return 0;
}
