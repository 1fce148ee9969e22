#pragma once
// The numbering of long stream names: the tool library's name list, owned by
// the store (1-based indices that stay with their names; the smallest freed
// index goes to the next new name).

#include <memory>

#include "support/tool/name_list.h"

namespace tablestore::detail {

class StreamNameList {
 public:
  StreamNameList() : m_list(Tool_NameListCreate(), &Tool_NameListDestroy) {}

  // The index of the name, adding it when absent; 0 when out of memory.
  int add(const char* name) { return Tool_NameListAdd(m_list.get(), name); }
  // 0 when absent.
  int find(const char* name) const { return Tool_NameListFind(m_list.get(), name); }
  // Null when the index is below 1, above the slot count, or its name was removed.
  const char* get(int index) const { return Tool_NameListGet(m_list.get(), index); }
  // 0, or 4004 when the name is not in the list.
  int remove(const char* name) { return Tool_NameListRemove(m_list.get(), name); }
  // Slots ever used: live and removed indices together.
  int count() const { return Tool_NameListCount(m_list.get()); }

 private:
  std::unique_ptr<ToolNameList, int (*)(ToolNameList*)> m_list;
};

}  // namespace tablestore::detail
