// Values of the whole dictionary: top-level items read by key.

#include "support/dictionary/detail/dict_handle_impl.h"
#include "support/dictionary/dict_keys.h"

namespace {

using namespace dictionary::detail;

const DictNode* top(const DictHandle* handle, std::uint32_t key) { return topLevel(treeOf(handle), key); }

const char* textOr(const DictNode* node, int n, const char* fallback) {
  const char* text = textAt(node, n);
  return text ? text : fallback;
}

std::int32_t int32Or(const DictNode* node, int n, std::int32_t fallback) {
  const auto value = integerAt(node, n);
  return value ? static_cast<std::int32_t>(*value) : fallback;
}

}  // namespace

const char* Dict_GetFileTitle(const DictHandle* handle) {
  const DictTree* tree = treeOf(handle);
  return tree ? tree->title : "";
}

std::int32_t Dict_GetVersion(const DictHandle* handle) {
  const DictNode* version = top(handle, DICT_KEY_VERSION);
  if (!version || version->type != DICT_INT4) return 0;
  return int32Or(version, 0, 0);
}

std::int32_t Dict_GetIdentifier(const DictHandle* handle) {
  static const std::uint32_t key = Dict_NameKey("identifier");
  const DictNode* identifier = top(handle, key);
  if (!identifier) return -1;
  const auto value = integerAt(identifier, 0);
  return value ? static_cast<std::int32_t>(*value) : -1;
}

const DictTree* Dict_GetTree(const DictHandle* handle) { return treeOf(handle); }

const char* Dict_GetTitle(const DictHandle* handle) {
  if (!treeOf(handle)) return "";
  return textAt(top(handle, DICT_KEY_TITLE), 0);
}

bool Dict_IsCaseSensitive(const DictHandle* handle) { return handle && handle->m_caseSensitive; }

const char* Dict_GetExchangeEdition(const DictHandle* handle) {
  return textOr(top(handle, DICT_KEY_EXCHANGE_EDITION), 0, "");
}

const char* Dict_GetProductEdition(const DictHandle* handle) {
  return textOr(top(handle, DICT_KEY_PRODUCT_EDITION), 0, "");
}

const char* Dict_GetProductDescription(const DictHandle* handle) {
  return textOr(top(handle, DICT_KEY_PRODUCT_DESCRIPTION), 0, "");
}

std::int32_t Dict_GetProductSpec(const DictHandle* handle) { return int32Or(top(handle, DICT_KEY_PRODUCT_SPEC), 0, -1); }

std::int32_t Dict_GetWriteProfile(const DictHandle* handle) {
  return int32Or(top(handle, DICT_KEY_WRITE_PROFILE), 0, -1);
}

std::int32_t Dict_GetReadProfile(const DictHandle* handle) { return int32Or(top(handle, DICT_KEY_READ_PROFILE), 0, -1); }

std::int32_t Dict_GetAltVersion(const DictHandle* handle) { return int32Or(top(handle, DICT_KEY_ALT_VERSION), 0, -1); }

int Dict_GetPatternCount(const DictHandle* handle) { return countOf(top(handle, DICT_KEY_PATTERN_VALUES)); }

std::int32_t Dict_GetPatternValue(int n, const DictHandle* handle) {
  return int32Or(top(handle, DICT_KEY_PATTERN_VALUES), n, -1);
}

const char* Dict_GetPattern(int n, const DictHandle* handle) { return textOr(top(handle, DICT_KEY_PATTERNS), n, ""); }

int Dict_GetDefaultListCount(const DictHandle* handle) { return countOf(top(handle, DICT_KEY_DEFAULT_LIST)); }

std::int32_t Dict_GetDefaultListValue(int n, const DictHandle* handle) {
  return int32Or(top(handle, DICT_KEY_DEFAULT_LIST), n, -1);
}

int Dict_GetSpatialAttrCount(const DictHandle* handle) { return countOf(top(handle, DICT_KEY_SPATIAL_ATTRIBUTES)); }

std::int16_t Dict_GetSpatialAttr(int n, const DictHandle* handle) {
  return refAt(treeOf(handle), top(handle, DICT_KEY_SPATIAL_ATTRIBUTES), n);
}
