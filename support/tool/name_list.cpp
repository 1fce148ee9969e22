#include "support/tool/name_list.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/win/sync.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_errors.h"

struct ToolNameList {
  // Whole texts, terminator included, to their slot index. A removed name
  // keeps its map node (and so its address) while its slot goes to others.
  std::map<std::string, int> indexOf;
  std::vector<const std::string*> slots;  // the live name of each index, or null
  std::set<int> freeIndices;
};

namespace {

// Shared by every list in the process; it lives as long as the process so a
// list used outside the library's init and release still locks correctly.
platform::win::CriticalSection& nameListSection() {
  static platform::win::CriticalSection section;
  return section;
}

std::string keyOf(const char* name) { return std::string(name, Tool_NationalTextSize(name)); }

// The slot index of a map node whose name is live, else -1.
int liveIndex(const ToolNameList& list, std::map<std::string, int>::const_iterator it) {
  if (it == list.indexOf.end()) return -1;
  const int index = it->second;
  const bool live = index >= 0 && static_cast<std::size_t>(index) < list.slots.size() &&
                    list.slots[index] == &it->first;
  return live ? index : -1;
}

int addName(ToolNameList& list, const char* name) {
  auto it = list.indexOf.try_emplace(keyOf(name), -1).first;
  if (const int index = liveIndex(list, it); index >= 0) return index + 1;
  int index;
  if (!list.freeIndices.empty()) {
    index = *list.freeIndices.begin();
    list.freeIndices.erase(list.freeIndices.begin());
  } else {
    list.slots.push_back(nullptr);
    index = static_cast<int>(list.slots.size()) - 1;
  }
  it->second = index;
  list.slots[index] = &it->first;
  return index + 1;
}

}  // namespace

ToolNameList* Tool_NameListCreate() { return new (std::nothrow) ToolNameList(); }

int Tool_NameListDestroy(ToolNameList* list) {
  std::lock_guard guard(nameListSection());
  delete list;
  return TOOL_OK;
}

int Tool_NameListAdd(ToolNameList* list, const char* name) {
  if (!list || !name) return 0;
  std::lock_guard guard(nameListSection());
  try {
    return addName(*list, name);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int Tool_NameListFind(ToolNameList* list, const char* name) {
  if (!list || !name) return 0;
  std::lock_guard guard(nameListSection());
  try {
    return liveIndex(*list, list->indexOf.find(keyOf(name))) + 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

const char* Tool_NameListGet(ToolNameList* list, int index) {
  if (!list) return nullptr;
  std::lock_guard guard(nameListSection());
  if (index < 1 || static_cast<std::size_t>(index) > list->slots.size()) return nullptr;
  const std::string* name = list->slots[index - 1];
  return name ? name->data() : nullptr;
}

int Tool_NameListRemove(ToolNameList* list, const char* name) {
  if (!list) return 1;
  if (!name) return TOOL_ERR_NOT_FOUND;
  std::lock_guard guard(nameListSection());
  try {
    const int index = liveIndex(*list, list->indexOf.find(keyOf(name)));
    if (index < 0) return TOOL_ERR_NOT_FOUND;
    list->freeIndices.insert(index);
    list->slots[index] = nullptr;
    return TOOL_OK;
  } catch (const std::bad_alloc&) {
    return TOOL_ERR_NO_MEMORY;
  }
}

int Tool_NameListCount(ToolNameList* list) {
  if (!list) return 0;
  std::lock_guard guard(nameListSection());
  return static_cast<int>(list->slots.size());
}
