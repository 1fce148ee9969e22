#pragma once
// The attribute acronyms of a dictionary, as the rule generator tests an
// argument: exactly six characters, each an upper-case letter, "_" or "$",
// naming an attribute of the dictionary without regard to letter case.

#include <string>
#include <string_view>
#include <unordered_set>

class DictHandle;

namespace script::lookup::detail {

class AttributeAcronyms {
 public:
  AttributeAcronyms() = default;
  // Every attribute of the dictionary; none for a null dictionary.
  explicit AttributeAcronyms(const DictHandle* dictionary);

  bool IsAcronym(std::string_view text) const;

 private:
  std::unordered_set<std::string> m_upperCase;
};

}  // namespace script::lookup::detail
