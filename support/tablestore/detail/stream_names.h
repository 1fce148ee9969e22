#pragma once
// The numbering of long stream names: 1-based indices that stay with their
// names, and the smallest freed index goes to the next new name. Names are
// national texts compared exactly (size, then bytes).
//
// This is the store's own copy of the name-list rules (add, find, get,
// remove, slot count) so the store does not depend on a shared list; a store
// is used by one thread at a time, so it takes no lock.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tablestore::detail {

class StreamNameList {
 public:
  // The index of the name, adding it when absent.
  int add(const char* name);
  // 0 when absent.
  int find(const char* name) const;
  // The list's copy of the name; null when the index is below 1, above the
  // slot count, or its name was removed.
  const char* get(int index) const;
  // 0, or 4004 when the name is not in the list.
  int remove(const char* name);
  // Slots ever used: live and removed indices together.
  int count() const { return static_cast<int>(m_slots.size()); }

 private:
  static std::string keyOf(const char* name);

  std::map<std::string, int> m_indexByName;  // name bytes with terminator → 0-based slot
  std::vector<const std::string*> m_slots;   // null for a removed name
  std::set<int> m_free;
};

}  // namespace tablestore::detail
