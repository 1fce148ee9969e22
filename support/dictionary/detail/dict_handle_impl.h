#pragma once
// Inside of an open dictionary, and the tree lookups its readers share.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/dictionary/detail/tree_memory.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_node_values.h"

// Acronym table entry: up to six characters (not terminated when all six are
// used) and the item.
struct DictAcronymEntry {
  std::array<char, 6> acronym{};
  std::int16_t item = -1;
};

class DictHandle {
 public:
  dictionary::detail::TreePtr m_tree;
  const DictNode* m_objects = nullptr;
  const DictNode* m_attributes = nullptr;
  bool m_caseSensitive = false;
  std::vector<std::uint16_t> m_objectCodes;  // code → item, 0xFFFF for none
  std::vector<std::uint16_t> m_objectSecondCodes;
  std::vector<DictAcronymEntry> m_objectAcronyms;
  std::vector<std::uint16_t> m_attrCodes;
  std::vector<std::uint16_t> m_attrSecondCodes;
  std::vector<DictAcronymEntry> m_attrAcronyms;
  // The type of each top-level item, looked up in the tree the first time it
  // is asked for (kAttrTypeNotLooked until then): a reader asks for the type
  // of every value it converts, several times over, and the tree does not
  // change while the handle is open. Threads that read the same dictionary
  // may fill an entry at once; they write the same value.
  mutable std::vector<std::atomic<std::int16_t>> m_attrTypes;
};

namespace dictionary::detail {

// The node readers (dict_node_values.h), for files that use this namespace.
using dictionary::childOf;
using dictionary::countOf;
using dictionary::integerAt;
using dictionary::realAt;
using dictionary::textAt;

inline constexpr std::size_t kCodeTableSize = 65535;
// An entry of DictHandle::m_attrTypes not looked up yet (a type is a signed byte).
inline constexpr std::int16_t kAttrTypeNotLooked = 0x7FFF;
inline constexpr std::uint16_t kNoItem16 = 0xFFFF;

// The tree of a handle, or null.
const DictTree* treeOf(const DictHandle* handle);
// The top-level node with that key, or null.
const DictNode* topLevel(const DictTree* tree, std::uint32_t key);
// Top-level node number item, or null when out of range.
const DictNode* itemNode(const DictHandle* handle, std::int16_t item);
// The item (top-level index) whose key is this, or -1.
std::int16_t itemOfKey(const DictTree* tree, std::uint32_t key);

// Item of the list element n taken as a key, or -1.
std::int16_t refAt(const DictTree* tree, const DictNode* list, int n);

// Acronym comparison over at most six characters.
int compareAcronym(const char* a, const char* b, bool caseSensitive);

}  // namespace dictionary::detail
