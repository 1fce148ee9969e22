/*
 * Keeps names under steady one-based indices: add returns the index of a known name or reuses a
 * freed one before extending the list, and remove frees an index without shifting the others.
 */
#include "support/tablestore/detail/stream_names.h"

#include "support/tool/national_text.h"
#include "support/tool/tool_errors.h"

namespace tablestore::detail {

std::string StreamNameList::keyOf(const char* name) { return std::string(name, Tool_NationalTextSize(name)); }

int StreamNameList::add(const char* name) {
  const std::string key = keyOf(name);
  if (const auto it = m_indexByName.find(key); it != m_indexByName.end()) return it->second + 1;
  int index;
  if (!m_free.empty()) {
    index = *m_free.begin();
    m_free.erase(m_free.begin());
  } else {
    index = count();
    m_slots.push_back(nullptr);
  }
  const auto inserted = m_indexByName.emplace(key, index).first;
  // The slot points at the map's own key, so remove has to clear it before erasing the entry.
  m_slots[index] = &inserted->first;
  return index + 1;
}

int StreamNameList::find(const char* name) const {
  const auto it = m_indexByName.find(keyOf(name));
  return it == m_indexByName.end() ? 0 : it->second + 1;
}

const char* StreamNameList::get(int index) const {
  // Index 3 reads slot 2; a removed name leaves a null slot.
  if (index < 1 || index > count() || !m_slots[index - 1]) return nullptr;
  return m_slots[index - 1]->c_str();
}

int StreamNameList::remove(const char* name) {
  const auto it = m_indexByName.find(keyOf(name));
  if (it == m_indexByName.end()) return TOOL_ERR_NOT_FOUND;
  m_slots[it->second] = nullptr;
  m_free.insert(it->second);
  m_indexByName.erase(it);
  return TOOL_OK;
}

}  // namespace tablestore::detail
