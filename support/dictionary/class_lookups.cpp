// Object classes and attributes: by position in their list, by numeric code
// and by acronym.

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "support/dictionary/detail/dict_handle_impl.h"
#include "support/dictionary/dict_keys.h"

namespace {

using namespace dictionary::detail;

constexpr std::uint32_t kAttributeGroups[] = {DICT_KEY_GROUP_A, DICT_KEY_GROUP_B, DICT_KEY_GROUP_C, DICT_KEY_GROUP_D};

std::int16_t byCode(const std::vector<std::uint16_t>& table, int code) {
  if (code < 0 || static_cast<std::size_t>(code) >= table.size()) return -1;
  const std::uint16_t item = table[static_cast<std::size_t>(code)];
  return item == kNoItem16 ? -1 : static_cast<std::int16_t>(item);
}

bool sameName(const char* a, const char* b, bool caseSensitive) {
  if (caseSensitive) return std::strcmp(a, b) == 0;
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a);
    int cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// The first six characters in the sorted table (so a longer name finds a
// stored six-letter acronym it begins with); then every name of the list,
// whole, from the last to the first.
std::int16_t byAcronym(const DictHandle* handle, const std::vector<DictAcronymEntry>& table, const DictNode* list,
                       const char* name) {
  const DictTree* tree = treeOf(handle);
  if (!tree || !name) return -1;
  const bool caseSensitive = handle->m_caseSensitive;
  // An empty name would meet the empty entries of names longer than six.
  if (name[0] != 0) {
    const auto hit = std::lower_bound(table.begin(), table.end(), name, [&](const DictAcronymEntry& e, const char* n) {
      return compareAcronym(e.acronym.data(), n, caseSensitive) < 0;
    });
    if (hit != table.end() && compareAcronym(hit->acronym.data(), name, caseSensitive) == 0) return hit->item;
  }
  for (int i = countOf(list) - 1; i >= 0; --i) {
    const DictNode* node = itemNode(handle, refAt(tree, list, i));
    if (node && node->name && sameName(node->name, name, caseSensitive)) return refAt(tree, list, i);
  }
  return -1;
}

const DictNode* geometryList(int code, const DictHandle* handle) {
  return childOf(itemNode(handle, Dict_ObjectItemByCode(code, handle)), DICT_KEY_GEOMETRY);
}

const DictNode* attrChild(std::int16_t item, const DictHandle* handle, std::uint32_t key) {
  return childOf(itemNode(handle, item), key);
}

}  // namespace

int Dict_GetObjectCount(const DictHandle* handle) { return handle ? countOf(handle->m_objects) : 0; }

std::int16_t Dict_GetObjectItem(int n, const DictHandle* handle) {
  return handle ? refAt(treeOf(handle), handle->m_objects, n) : -1;
}

std::int16_t Dict_ObjectItemByCode(int code, const DictHandle* handle) {
  return handle ? byCode(handle->m_objectCodes, code) : -1;
}

bool Dict_IsObjectCode(int code, const DictHandle* handle) { return Dict_ObjectItemByCode(code, handle) >= 0; }

std::int16_t Dict_FindObjectByAcronym(const char* name, const DictHandle* handle) {
  return handle ? byAcronym(handle, handle->m_objectAcronyms, handle->m_objects, name) : -1;
}

int Dict_GetGeometryCount(int code, const DictHandle* handle) { return countOf(geometryList(code, handle)); }

std::uint8_t Dict_GetGeometry(int n, int code, const DictHandle* handle) {
  const auto kind = integerAt(geometryList(code, handle), n);
  return kind ? static_cast<std::uint8_t>(*kind) : 0;
}

int Dict_GetObjectAttrCount(std::int16_t item, const DictHandle* handle) {
  const DictNode* node = itemNode(handle, item);
  int total = 0;
  for (std::uint32_t key : kAttributeGroups) total += countOf(childOf(node, key));
  return total;
}

std::int16_t Dict_GetObjectAttr(int n, std::int16_t item, const DictHandle* handle) {
  const DictNode* node = itemNode(handle, item);
  if (n < 0) return 0;
  for (std::uint32_t key : kAttributeGroups) {
    const DictNode* group = childOf(node, key);
    if (n < countOf(group)) return refAt(treeOf(handle), group, n);
    n -= countOf(group);
  }
  return 0;
}

int Dict_GetAttrCount(const DictHandle* handle) { return handle ? countOf(handle->m_attributes) : 0; }

std::int16_t Dict_GetAttrItem(int n, const DictHandle* handle) {
  return handle ? refAt(treeOf(handle), handle->m_attributes, n) : -1;
}

std::int16_t Dict_AttrItemByCode(int code, const DictHandle* handle) {
  return handle ? byCode(handle->m_attrCodes, code) : -1;
}

bool Dict_IsAttrCode(int code, const DictHandle* handle) { return Dict_AttrItemByCode(code, handle) >= 0; }

std::int16_t Dict_FindAttrByAcronym(const char* name, const DictHandle* handle) {
  return handle ? byAcronym(handle, handle->m_attrAcronyms, handle->m_attributes, name) : -1;
}

namespace {

int lookedUpAttrType(std::int16_t item, const DictHandle* handle) {
  const auto type = integerAt(attrChild(item, handle, DICT_KEY_TYPE), 0);
  return type ? static_cast<std::int8_t>(*type) : 0;
}

}  // namespace

int Dict_GetAttrType(std::int16_t item, const DictHandle* handle) {
  if (!handle || item < 0 || static_cast<std::size_t>(item) >= handle->m_attrTypes.size()) {
    return lookedUpAttrType(item, handle);
  }
  std::atomic<std::int16_t>& known = handle->m_attrTypes[static_cast<std::size_t>(item)];
  const std::int16_t type = known.load(std::memory_order_relaxed);
  if (type != kAttrTypeNotLooked) return type;
  const int found = lookedUpAttrType(item, handle);
  known.store(static_cast<std::int16_t>(found), std::memory_order_relaxed);
  return found;
}

std::int32_t Dict_GetAttrShift(std::int16_t item, const DictHandle* handle) {
  const auto shift = integerAt(attrChild(item, handle, DICT_KEY_SHIFT), 0);
  return shift ? static_cast<std::int32_t>(*shift) : 0;
}

std::int32_t Dict_GetAttrPrecision(std::int16_t item, const DictHandle* handle) {
  const auto factor = integerAt(attrChild(item, handle, DICT_KEY_PRECISION), 0);
  return factor ? static_cast<std::int32_t>(*factor) : 0;
}

double Dict_GetAttrMin(std::int16_t item, const DictHandle* handle) {
  return realAt(attrChild(item, handle, DICT_KEY_MIN), 0).value_or(DBL_MIN);
}

double Dict_GetAttrMax(std::int16_t item, const DictHandle* handle) {
  return realAt(attrChild(item, handle, DICT_KEY_MAX), 0).value_or(DBL_MAX);
}

const char* Dict_GetAttrFormat(std::int16_t item, const DictHandle* handle) {
  return textAt(attrChild(item, handle, DICT_KEY_FORMAT), 0);
}

const char* Dict_GetValueName(int n, std::int16_t item, const DictHandle* handle) {
  if (n < 0) return "";
  return textAt(attrChild(item, handle, DICT_KEY_VALUES), n);
}

const char* Dict_GetValueCode(int n, std::int16_t item, const DictHandle* handle) {
  if (n < 0) return "";
  return textAt(attrChild(item, handle, DICT_KEY_VALUE_CODES), n);
}
