/*
 * Maps names to signed values with an array of small entries that point into one shared pool of
 * NUL-terminated texts. Adding appends the text first and then an entry with its byte offset, so
 * entries stay valid when the pool moves. Sorting reorders the entries alone, and lookup is a
 * binary search over them. The calls therefore run in the order init, add, sort, find, with a new
 * sort after later additions or a change of caseSensitive.
 */
#include "kwlib/array/name_table.h"

#include <algorithm>
#include <cstring>

#include "kwlib/array/array_ops.h"
#include "kwlib/text/text.h"

namespace {

// In-memory entry layout; the table is never stored as such.
struct NameEntry {
  std::uint32_t offset;
  std::int32_t value;
};
static_assert(sizeof(NameEntry) == 8);

NameEntry* entriesOf(const cNameTable* table) { return static_cast<NameEntry*>(table->entries.items); }

const char* nameAt(const cNameTable* table, std::uint32_t offset) {
  return static_cast<const char*>(table->namePool.items) + offset;
}

}  // namespace

void cNameTable_Init(cNameTable* table, std::uint32_t entryStep, std::uint32_t textStep) {
  cArray_Init(&table->entries, 8, entryStep);
  cArray_Init(&table->widePool, 2, textStep);
  cArray_Init(&table->namePool, 1, textStep);
  table->caseSensitive = 0;
}

std::int32_t cNameTable_Add(cNameTable* table, const char* name, std::int32_t value) {
  std::uint32_t offset = 0;
  // The text goes in first because the entry needs its offset. A null name is stored as an empty
  // text.
  if (!kwlib::detail::arrayAddText(&table->namePool, name, 0, &offset, false)) return -1;
  const NameEntry entry{offset, value};
  if (!kwlib::detail::arrayAddOne(&table->entries, &entry, nullptr)) return -1;
  return static_cast<std::int32_t>(offset);
}

void cNameTable_Sort(cNameTable* table) {
  // The C library's qsort passes no context, so the original kept a process-wide
  // "current table"; a sort with a capturing comparison needs none.
  NameEntry* first = entriesOf(table);
  if (!first) return;
  const bool exact = table->caseSensitive != 0;
  // Entries move but the pool does not: offsets returned by cNameTable_Add stay valid, while
  // indexes found earlier do not. Equal names end up in no particular order.
  std::sort(first, first + table->entries.count, [&](const NameEntry& a, const NameEntry& b) {
    return str_Compare(nameAt(table, a.offset), nameAt(table, b.offset), exact, nullptr) < 0;
  });
}

std::int32_t cNameTable_Find(cNameTable* table, const char* name, std::uint32_t* outOffset, std::uint32_t* outIndex) {
  // The search takes a plain function pointer, which a capturing lambda cannot become, so the
  // table and the case rule travel through the context pointer.
  struct Context {
    const cNameTable* table;
    bool exact;
  } context{table, table->caseSensitive != 0};
  auto compare = [](void* ctx, const void* key, const void* item) {
    const auto* c = static_cast<const Context*>(ctx);
    const auto* entry = static_cast<const NameEntry*>(item);
    return str_Compare(static_cast<const char*>(key), nameAt(c->table, entry->offset), c->exact, nullptr);
  };
  bool found = false;
  const std::uint32_t index = cArray_BinarySearchCtx(&table->entries, compare, &context, name ? name : "", &found);
  if (!found) return -1;
  const NameEntry& entry = entriesOf(table)[index];
  if (outOffset) *outOffset = entry.offset;
  if (outIndex) *outIndex = index;
  // A stored value may itself be -1; whether outOffset or outIndex was written then tells a hit
  // from a miss.
  return entry.value;
}

// An offset inside a name yields the rest of that name. The pointer holds until the pool grows or
// is freed.
const char* cNameTable_GetName(const cNameTable* table, std::uint32_t offset) {
  if (offset >= table->namePool.count) return nullptr;
  return nameAt(table, offset);
}

// Item sizes and steps survive cArray_Free, so names can be added again without another init.
void cNameTable_Free(cNameTable* table) {
  cArray_Free(&table->entries);
  cArray_Free(&table->widePool);
  cArray_Free(&table->namePool);
}
