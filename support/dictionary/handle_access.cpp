#include <cmath>
#include <limits>

#include "support/dictionary/detail/dict_handle_impl.h"

namespace dictionary::detail {

const DictTree* treeOf(const DictHandle* handle) { return handle ? handle->m_tree.get() : nullptr; }

const DictNode* topLevel(const DictTree* tree, std::uint32_t key) {
  if (!tree) return nullptr;
  return static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(key, &tree->root), &tree->root));
}

const DictNode* itemNode(const DictHandle* handle, std::int16_t item) {
  const DictTree* tree = treeOf(handle);
  if (!tree) return nullptr;
  return static_cast<const DictNode*>(Dict_NodeItem(item, &tree->root));
}

const DictNode* childOf(const DictNode* node, std::uint32_t key) {
  if (!node || node->type != DICT_DATUM) return nullptr;
  return static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(key, node), node));
}

std::int16_t itemOfKey(const DictTree* tree, std::uint32_t key) {
  if (!tree) return -1;
  return static_cast<std::int16_t>(Dict_FindKey(key, &tree->root));
}

namespace {

std::int64_t truncatedReal(double value) {
  // Saturating, as no caller can want undefined behaviour from a stray real.
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<std::int64_t> integerAt(const DictNode* node, int n) {
  const void* p = Dict_NodeItem(n, node);
  if (!p) return std::nullopt;
  switch (node->type) {
    case DICT_BYTE:
      return *static_cast<const std::int8_t*>(p);
    case DICT_UBYTE:
      return *static_cast<const std::uint8_t*>(p);
    case DICT_INT2:
      return *static_cast<const std::int16_t*>(p);
    case DICT_UINT2:
      return *static_cast<const std::uint16_t*>(p);
    case DICT_INT4:
      return *static_cast<const std::int32_t*>(p);
    case DICT_UINT4:
    case DICT_IDCODE:
      return *static_cast<const std::uint32_t*>(p);
    case DICT_REAL4:
      return truncatedReal(*static_cast<const float*>(p));
    case DICT_REAL8:
      return truncatedReal(*static_cast<const double*>(p));
    default:
      return std::nullopt;
  }
}

std::optional<double> realAt(const DictNode* node, int n) {
  const void* p = Dict_NodeItem(n, node);
  if (!p) return std::nullopt;
  if (node->type == DICT_REAL8) return *static_cast<const double*>(p);
  if (node->type == DICT_REAL4) return *static_cast<const float*>(p);
  const auto integer = integerAt(node, n);
  if (!integer) return std::nullopt;
  return static_cast<double>(*integer);
}

const char* textAt(const DictNode* node, int n) {
  if (!node || node->type != DICT_STRING) return nullptr;
  return static_cast<const char*>(Dict_NodeItem(n, node));
}

int countOf(const DictNode* node) { return node && node->count > 0 ? node->count : 0; }

std::int16_t refAt(const DictTree* tree, const DictNode* list, int n) {
  const auto key = integerAt(list, n);
  if (!key) return -1;
  return itemOfKey(tree, static_cast<std::uint32_t>(*key));
}

// ASCII letters only fold: the order must not change with the process's
// locale between building a table and searching it.
int compareAcronym(const char* a, const char* b, bool caseSensitive) {
  for (int i = 0; i < 6; ++i) {
    int ca = static_cast<unsigned char>(a[i]);
    int cb = static_cast<unsigned char>(b[i]);
    if (!caseSensitive) {
      if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
      if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace dictionary::detail
