// The key function and the two primitives every lookup is built from.

#include <cstdlib>

#include "support/dictionary/dict_tree.h"
#include "support/tool/crc32.h"

namespace {

constexpr std::uint32_t kKeyConstant = 0xEDB88321u;

}  // namespace

std::uint32_t Dict_NameKey(const char* name) {
  if (!name) name = "";
  if (name[0] == '+') {
    // As atoi reads it (blanks, sign, digits), but wide enough that a key
    // written unsigned ("+2571571508") keeps its value.
    return static_cast<std::uint32_t>(std::strtoll(name + 1, nullptr, 10));
  }
  std::uint32_t reg = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    reg = Tool_CrcBitwiseStep(reg, *p, kKeyConstant);
  }
  return ~reg;
}

int Dict_FindKey(std::uint32_t key, const DictNode* node) {
  if (!node || !Dict_IsValidType(node->type)) return -1;
  if (node->type != DICT_DATUM) return key < static_cast<std::uint32_t>(node->count > 0 ? node->count : 0)
                                           ? static_cast<int>(key)
                                           : -1;
  if (node->count <= 0 || !node->value.child) return -1;
  int low = 0;
  int high = node->count - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const std::uint32_t at = node->value.child[mid].key;
    if (at == key) return mid;
    if (at < key)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

void* Dict_NodeItem(int index, const DictNode* node) {
  // Past the count a pointer would be made from a value, not an array: the
  // index is checked here rather than trusted to every caller.
  if (!node || index < 0 || index >= node->count || !Dict_IsValidType(node->type)) return nullptr;
  // Element 0 of a single value is the inline value, or what real8, string
  // and datum point to.
  const DictValue& v = node->value;
  const auto i = static_cast<std::size_t>(index);
  if (node->count == 1) {
    switch (node->type) {
      case DICT_REAL8:
        return const_cast<double*>(v.real8);
      case DICT_STRING:
        return const_cast<char*>(v.text);
      case DICT_DATUM:
        return v.child;
      default:
        return const_cast<DictValue*>(&v);
    }
  }
  switch (node->type) {
    case DICT_BYTE:
    case DICT_UBYTE:
      return v.bytes ? const_cast<std::uint8_t*>(v.bytes + i) : nullptr;
    case DICT_INT2:
    case DICT_UINT2:
      return v.shorts ? const_cast<std::uint16_t*>(v.shorts + i) : nullptr;
    case DICT_INT4:
    case DICT_UINT4:
    case DICT_IDCODE:
      return v.longs ? const_cast<std::uint32_t*>(v.longs + i) : nullptr;
    case DICT_REAL4:
      return v.floats ? const_cast<float*>(v.floats + i) : nullptr;
    case DICT_REAL8:
      return v.real8 ? const_cast<double*>(v.real8 + i) : nullptr;
    case DICT_STRING:
      return v.texts ? const_cast<char*>(v.texts[i]) : nullptr;
    default:
      return v.child ? v.child + i : nullptr;
  }
}
