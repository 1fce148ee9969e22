#include "formats/registry/display_groups.h"

#include "formats/load_errors.h"

namespace {

constexpr std::int32_t kNoValue = -1;

// The group's index in this table, 0 when the name is unknown or lies beyond
// the table's slots (a copy whose chart table grew after it was made).
int slotOf(const DisplayGroupTable* table, const char* name) {
  if (!table || !name) return 0;
  const int index = Tool_NameListFind(table->names, name);
  return index > 0 && index <= table->count ? index : 0;
}

}  // namespace

DisplayGroupTable* Load_CreateDisplayGroupTable(ToolHeap* heap, int) {
  if (!heap) return nullptr;
  auto* table = static_cast<DisplayGroupTable*>(
      Tool_HeapAllocFlags(heap, sizeof(DisplayGroupTable), TOOL_HEAP_ZERO_MEMORY));
  if (!table) return nullptr;
  table->heap = heap;
  table->names = Tool_NameListCreate();
  if (!table->names) {
    Tool_HeapFree(heap, table);
    return nullptr;
  }
  return table;
}

int Load_DestroyDisplayGroupTable(DisplayGroupTable* table) {
  if (!table) return LOAD_OK;
  for (DisplayGroupLink* link = table->links; link; link = link->next) {
    if (link->table && link->table->values) {
      Tool_HeapFree(link->table->heap, link->table->values);
      link->table->values = nullptr;
      link->table->count = 0;
    }
  }
  if (table->values) Tool_HeapFree(table->heap, table->values);
  Tool_NameListDestroy(table->names);
  Tool_HeapFree(table->heap, table);
  return LOAD_OK;
}

int Load_GroupAdd(DisplayGroupTable* table, const char* name, std::int32_t defaultValue) {
  if (!table || !name) return 0;
  const int index = Tool_NameListAdd(table->names, name);
  if (index == 0) return 0;
  if (index > table->count) {
    auto* grown = static_cast<std::int32_t*>(Tool_HeapResize(
        table->heap, table->values, (static_cast<std::size_t>(index) + 1) * sizeof(std::int32_t), 0));
    // A failed growth leaves the table as it was: the group has no slot.
    if (!grown) return 0;
    for (int i = table->count + 1; i <= index; ++i) grown[i] = kNoValue;
    grown[0] = 0;
    table->values = grown;
    table->count = index;
  }
  if (table->values[index] == kNoValue) table->values[index] = defaultValue;
  return index;
}

std::int32_t Load_GroupGet(DisplayGroupTable* table, const char* name) {
  const int index = slotOf(table, name);
  return index ? table->values[index] : 0;
}

int Load_GroupSet(DisplayGroupTable* table, const char* name, std::int32_t value) {
  if (!table || !name) return LOAD_ERR_NOT_FOUND;
  const int index = slotOf(table, name);
  if (index) table->values[index] = value;
  for (DisplayGroupLink* link = table->links; link; link = link->next) Load_GroupSet(link->table, name, value);
  return index ? LOAD_OK : LOAD_ERR_NOT_FOUND;
}

int Load_GroupLink(DisplayGroupTable* table, DisplayGroupTable* other) {
  if (!other) return LOAD_ERR_NULL;
  if (!table) return LOAD_ERR_NULL;
  auto* link = static_cast<DisplayGroupLink*>(Tool_HeapAlloc(table->heap, sizeof(DisplayGroupLink)));
  if (!link) return LOAD_ERR_NO_MEMORY;
  for (int i = 1; i <= other->count; ++i) {
    const char* name = Tool_NameListGet(other->names, i);
    if (!name) continue;
    Load_GroupAdd(table, name, other->values[i]);
    Load_GroupSet(other, name, Load_GroupGet(table, name));
  }
  link->table = other;
  link->next = table->links;
  table->links = link;
  return LOAD_OK;
}

int Load_GroupUnlink(DisplayGroupTable* table, DisplayGroupTable* other) {
  if (!other) return LOAD_ERR_NULL;
  if (!table) return LOAD_ERR_NOT_FOUND;
  for (DisplayGroupLink** at = &table->links; *at; at = &(*at)->next) {
    DisplayGroupLink* link = *at;
    if (link->table != other) continue;
    *at = link->next;
    if (other->values) Tool_HeapFree(other->heap, other->values);
    other->values = nullptr;
    other->count = 0;
    Tool_HeapFree(table->heap, link);
    return LOAD_OK;
  }
  return LOAD_ERR_NOT_FOUND;
}
