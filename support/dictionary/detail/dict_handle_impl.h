#pragma once
// Inside of an open dictionary, and the node readers every lookup shares.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/dictionary/detail/tree_memory.h"
#include "support/dictionary/dict_handle.h"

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
};

namespace dictionary::detail {

inline constexpr std::size_t kCodeTableSize = 65535;
inline constexpr std::uint16_t kNoItem16 = 0xFFFF;

// The tree of a handle, or null.
const DictTree* treeOf(const DictHandle* handle);
// The top-level node with that key, or null.
const DictNode* topLevel(const DictTree* tree, std::uint32_t key);
// Top-level node number item, or null when out of range.
const DictNode* itemNode(const DictHandle* handle, std::int16_t item);
// The child with that key of a datum node, or null.
const DictNode* childOf(const DictNode* node, std::uint32_t key);
// The item (top-level index) whose key is this, or -1.
std::int16_t itemOfKey(const DictTree* tree, std::uint32_t key);

// Element n of a node read by its own type, so a child of an unexpected type
// is converted rather than read past its end. Integers of any width; reals
// truncated (saturating). Nothing for texts, datums, bad types, n outside.
std::optional<std::int64_t> integerAt(const DictNode* node, int n);
// Any number as a double.
std::optional<double> realAt(const DictNode* node, int n);
// A string element, or null.
const char* textAt(const DictNode* node, int n);
// Count of a node, 0 for null or a negative count.
int countOf(const DictNode* node);

// Item of the list element n taken as a key, or -1.
std::int16_t refAt(const DictTree* tree, const DictNode* list, int n);

// Acronym comparison over at most six characters.
int compareAcronym(const char* a, const char* b, bool caseSensitive);

}  // namespace dictionary::detail
