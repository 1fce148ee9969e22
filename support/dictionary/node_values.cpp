#include "support/dictionary/dict_node_values.h"

#include <cmath>
#include <limits>

namespace dictionary {

const DictNode* childOf(const DictNode* node, std::uint32_t key) {
  if (!node || node->type != DICT_DATUM) return nullptr;
  return static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(key, node), node));
}

const DictNode* childAt(const DictNode* node, int n) {
  if (!node || node->type != DICT_DATUM) return nullptr;
  return static_cast<const DictNode*>(Dict_NodeItem(n, node));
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

}  // namespace dictionary
