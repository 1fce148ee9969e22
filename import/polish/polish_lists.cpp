/*
 * Keeps two small tables ordered by key: a sorted text list that holds each type key once, and a
 * multimap from numbers to names in which a number may occur more than once.
 */
#include "import/polish/polish_lists.h"

#include <algorithm>

namespace {

constexpr std::size_t kTypeKeyMax = 240;

std::string_view keyPart(std::string_view text) {
  const std::size_t equals = text.find('=');
  return equals == std::string_view::npos ? text : text.substr(0, equals);
}

}  // namespace

void TypeListAdd(PolishTypeList& list, std::string_view key, std::int32_t lineNumber) {
  const std::string_view part = keyPart(key).substr(0, kTypeKeyMax);
  // Compares key parts, not whole entries: '=' sorts after the digits, so whole texts would put
  // "0x20=5" before "0x2=9" and break the order the search relies on.
  const auto at = std::lower_bound(list.entries.begin(), list.entries.end(), part,
                                   [](const std::string& entry, std::string_view k) { return keyPart(entry) < k; });
  if (at != list.entries.end() && keyPart(*at) == part) return;
  list.entries.insert(at, std::string(part) + "=" + std::to_string(lineNumber));
}

void TypeListFree(PolishTypeList& list) {
  list.entries.clear();
  list.entries.shrink_to_fit();
}

void NumberedNameAdd(PolishNumberedNames& table, std::uint16_t number, std::string_view line) {
  table.emplace(number, ConvTextLine(line));
}

const ConvTextLine* NumberedNameFind(const PolishNumberedNames& table, std::uint16_t number) {
  // Entries with equal numbers keep their order of insertion, and lower_bound lands on the first
  // of them, which find does not promise.
  const auto found = table.lower_bound(number);
  return found == table.end() || found->first != number ? nullptr : &found->second;
}

ConvTextLine* NumberedNameFind(PolishNumberedNames& table, std::uint16_t number) {
  const auto found = table.lower_bound(number);
  return found == table.end() || found->first != number ? nullptr : &found->second;
}
