// A property value as text, for the editor's element texts and for styles
// applied to features.

#include <cstdio>
#include <cstring>

#include "platform/win/c_locale.h"
#include "presentation/graphdict/detail/node_reads.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_values.h"

namespace {

// The child of that exact name; the last one when the name repeats.
const DictNode* lastChildNamed(const DictNode* node, const char* name) {
  // Only a DICT_DATUM node is searched for children; a null node or one of another type ends here
  // as not found.
  if (!node || node->type != DICT_DATUM) return nullptr;
  for (int i = node->count - 1; i >= 0; --i) {
    const DictNode* child = graphdict::detail::childAt(node, i);
    if (child && child->name && std::strcmp(child->name, name) == 0) return child;
  }
  return nullptr;
}

}  // namespace

char* GraphDict_FormatValue(const char* name, const DictNode* node, char* buffer, std::size_t bufferSize) {
  if (!name || !buffer || bufferSize == 0) return nullptr;
  const DictNode* child = lastChildNamed(node, name);
  if (!child) return nullptr;
  // Tested before the type switch, so a child without values gives the placeholder text whatever
  // its type, even a type that would otherwise return null.
  if (child->count <= 0) {
    std::snprintf(buffer, bufferSize, "%s", DICT_EMPTY_VALUE_TEXT);
    return buffer;
  }
  // printf takes the decimal separator for "%g" from the current locale, so this scope has to stay
  // alive until the number is written.
  const platform::win::CLocaleScope cLocale;
  switch (child->type) {
    case DICT_BYTE:
    case DICT_UBYTE:
    case DICT_INT2:
    case DICT_UINT2:
    case DICT_INT4:
    case DICT_UINT4: {
      const auto value = graphdict::detail::integerAt(child, 0);
      if (!value) return nullptr;
      std::snprintf(buffer, bufferSize, "%lld", static_cast<long long>(*value));
      return buffer;
    }
    case DICT_REAL4:
    case DICT_REAL8: {
      const auto value = graphdict::detail::realAt(child, 0);
      if (!value) return nullptr;
      // "%g" keeps six significant digits: 1234567.0 becomes 1.23457e+06, so the text need not
      // read back to the same value.
      std::snprintf(buffer, bufferSize, "%g", *value);
      return buffer;
    }
    case DICT_STRING: {
      const char* text = graphdict::detail::textAt(child, 0);
      if (!text) return nullptr;
      std::snprintf(buffer, bufferSize, "%s", text);
      return buffer;
    }
    // A type without a case, such as DICT_DATUM, returns null with the buffer unwritten.
    default:
      return nullptr;
  }
}
