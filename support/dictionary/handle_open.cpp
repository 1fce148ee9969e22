// Opening a dictionary: the code tables (code → item, one array read per
// lookup) and the acronym tables (sorted, binary-searched).

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "support/dictionary/detail/dict_handle_impl.h"
#include "support/dictionary/detail/guarded.h"
#include "support/dictionary/dict_keys.h"

namespace {

using namespace dictionary::detail;

// A later item with the same code replaces an earlier one.
std::vector<std::uint16_t> codeTable(const DictTree* tree, const DictNode* list, std::uint32_t codeKey) {
  std::vector<std::uint16_t> table(kCodeTableSize, kNoItem16);
  for (int i = 0; i < countOf(list); ++i) {
    const std::int16_t item = refAt(tree, list, i);
    if (item < 0) continue;
    const auto code = integerAt(childOf(&tree->root.value.child[item], codeKey), 0);
    if (!code) continue;
    const auto code16 = static_cast<std::uint16_t>(*code);
    if (code16 != kNoItem16) table[code16] = static_cast<std::uint16_t>(item);
  }
  return table;
}

std::vector<DictAcronymEntry> acronymTable(const DictTree* tree, const DictNode* list, bool caseSensitive) {
  std::vector<DictAcronymEntry> table(static_cast<std::size_t>(countOf(list)));
  for (std::size_t i = 0; i < table.size(); ++i) {
    DictAcronymEntry& entry = table[i];
    entry.item = refAt(tree, list, static_cast<int>(i));
    if (entry.item < 0) continue;
    const char* name = tree->root.value.child[entry.item].name;
    // Longer names keep an empty entry and are found by the full scan only.
    if (name && std::strlen(name) <= entry.acronym.size()) std::memcpy(entry.acronym.data(), name, std::strlen(name));
  }
  std::stable_sort(table.begin(), table.end(), [caseSensitive](const DictAcronymEntry& a, const DictAcronymEntry& b) {
    return compareAcronym(a.acronym.data(), b.acronym.data(), caseSensitive) < 0;
  });
  return table;
}

void buildTables(DictHandle& handle) {
  const DictTree* tree = handle.m_tree.get();
  handle.m_caseSensitive = topLevel(tree, DICT_KEY_CASE_SENSITIVE) != nullptr;
  handle.m_objectCodes = codeTable(tree, handle.m_objects, DICT_KEY_CODE);
  handle.m_objectAcronyms = acronymTable(tree, handle.m_objects, handle.m_caseSensitive);
  handle.m_attrCodes = codeTable(tree, handle.m_attributes, DICT_KEY_CODE);
  handle.m_attrAcronyms = acronymTable(tree, handle.m_attributes, handle.m_caseSensitive);
  handle.m_attrTypes = std::vector<std::atomic<std::int16_t>>(static_cast<std::size_t>(countOf(&tree->root)));
  for (std::atomic<std::int16_t>& type : handle.m_attrTypes) type.store(kAttrTypeNotLooked, std::memory_order_relaxed);
  const int version = std::abs(Dict_GetVersion(&handle));
  if (version >= 10 && version <= 63) {
    handle.m_objectSecondCodes = codeTable(tree, handle.m_objects, DICT_KEY_SECOND_CODE);
    handle.m_attrSecondCodes = codeTable(tree, handle.m_attributes, DICT_KEY_SECOND_CODE);
  }
}

int openCode(DictTree* tree, DictHandle** result) {
  TreePtr owned(tree);
  if (!owned) return DICT_OPEN_NO_TREE;
  const DictNode* objects = topLevel(owned.get(), DICT_KEY_OBJECTS);
  const DictNode* attributes = topLevel(owned.get(), DICT_KEY_ATTRIBUTES);
  if (!objects || !attributes) return DICT_OPEN_NO_TREE;
  return guarded({.noMemory = DICT_LOAD_NO_MEMORY, .damaged = DICT_LOAD_DAMAGED}, [&] {
    auto handle = std::make_unique<DictHandle>();
    handle->m_tree = std::move(owned);
    handle->m_objects = objects;
    handle->m_attributes = attributes;
    buildTables(*handle);
    *result = handle.release();
    return 0;
  });
}

}  // namespace

DictHandle* Dict_OpenTree(DictTree* tree, int* error) {
  DictHandle* handle = nullptr;
  const int code = openCode(tree, &handle);
  if (error) *error = code;
  return handle;
}

DictHandle* Dict_OpenFile(const char* path, int* error) {
  if (error) *error = 0;
  int code = 0;
  DictTree* tree = Dict_LoadDic(path, &code);
  if (!tree) {
    if (error) *error = code;
    return nullptr;
  }
  return Dict_OpenTree(tree, error);
}

void Dict_Close(DictHandle* handle) { delete handle; }
