// Attribute acronyms read once per generator run from the dictionary, so a
// table of many rules does not walk the attribute list per argument.

#include "script/lookup/detail/attribute_acronyms.h"

#include <algorithm>

#include "script/lookup/detail/table_text.h"
#include "support/dictionary/dict_handle.h"

namespace script::lookup::detail {

namespace {

constexpr std::size_t kAcronymLength = 6;

bool hasAcronymShape(std::string_view text) {
  return text.size() == kAcronymLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
         });
}

}  // namespace

AttributeAcronyms::AttributeAcronyms(const DictHandle* dictionary) {
  const int count = Dict_GetAttrCount(dictionary);
  for (int n = 0; n < count; ++n) {
    const char* acronym = Dict_GetItemAcronym(Dict_GetAttrItem(n, dictionary), dictionary);
    if (acronym && *acronym) m_upperCase.insert(upperCased(acronym));
  }
}

bool AttributeAcronyms::IsAcronym(std::string_view text) const {
  return hasAcronymShape(text) && m_upperCase.count(std::string(text)) != 0;
}

}  // namespace script::lookup::detail
