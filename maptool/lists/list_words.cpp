// The word walks of the list importers and the reading of list files.

#include "maptool/lists/list_words.h"

#include "kwlib/maptool/kwlib.h"

using kwlib::maptool::cStdFile_ReadAll;

namespace {

bool isListDelimiter(const ListWordRules& rules, char16_t c) {
  return c != 0 && std::char_traits<char16_t>::find(rules.delimiters,
                                                    std::char_traits<char16_t>::length(rules.delimiters), c) != nullptr;
}

// The character that lets a settlement prefix be skipped when it follows it.
bool endsListPrefix(char16_t c) {
  return c == u')' || c == u'.' || c == u',' || c == u'-' || c == u' ' || c == u'\r' || c == u'\n';
}

// The length of the first listed prefix that begins the text at the
// position (compared folded), or 0.
std::size_t listPrefixAt(const std::u16string& name, std::size_t at, const ListWordRules& rules) {
  for (std::size_t k = 0; k < rules.prefixCount; ++k) {
    const std::u16string prefix = rules.prefixes[k];
    if (at + prefix.size() > name.size()) continue;
    bool equal = true;
    for (std::size_t i = 0; i < prefix.size() && equal; ++i)
      equal = rules.upper(name[at + i]) == rules.upper(prefix[i]);
    if (equal) return prefix.size();
  }
  return 0;
}

// Skips up to two prefixes: only the first listed prefix that matches is
// considered each time, and only when one of the ending characters follows.
std::size_t skipListPrefixes(const std::u16string& name, std::size_t at, const ListWordRules& rules) {
  for (int round = 0; round < 2; ++round) {
    const std::size_t length = listPrefixAt(name, at, rules);
    if (length == 0 || at + length >= name.size() || !endsListPrefix(name[at + length])) break;
    at += length + 1;
    while (at < name.size() && name[at] == u' ') ++at;
  }
  return at;
}

}  // namespace

std::vector<std::uint32_t> ListTownName_Words(const std::u16string& name, const ListWordRules& rules) {
  std::vector<std::uint32_t> words;
  std::size_t end = name.find_first_of(u"^(,");
  if (end == std::u16string::npos) end = name.size();
  std::size_t previousLength = name.size() == 1 ? 1 : 0;
  bool first = true;
  for (std::size_t at = 0;;) {
    while (at < end && isListDelimiter(rules, name[at])) ++at;
    at = skipListPrefixes(name, at, rules);
    if (at >= end) break;
    if (12 + rules.unitBytes * at >= kListWordOffsetLimit) break;
    std::size_t wordEnd = at;
    while (wordEnd < name.size() && !isListDelimiter(rules, name[wordEnd])) ++wordEnd;
    const std::size_t length = wordEnd - at;
    const bool skipped = previousLength == 1 && name[at] < 0x20;
    if (!skipped && (first || length >= 2)) words.push_back(static_cast<std::uint32_t>(at));
    first = false;
    previousLength = length;
    at = wordEnd;
  }
  return words;
}

std::vector<std::uint32_t> ListPoiName_Words(const std::u16string& name) {
  std::vector<std::uint32_t> words;
  for (std::size_t at = 0;;) {
    while (at < name.size() && name[at] == u' ') ++at;
    if (at >= name.size() || 12 + 2 * at >= kListWordOffsetLimit) break;
    words.push_back(static_cast<std::uint32_t>(at));
    while (at < name.size() && name[at] != u' ') ++at;
  }
  return words;
}

bool ListFile_Read(const std::string& path, std::string* bytes) {
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  cArray array;
  cArray_Init(&array, 1, 65536);
  const bool read = cStdFile_ReadAll(&file, &array, false);
  bytes->clear();
  if (read && array.count > 0) bytes->assign(static_cast<const char*>(array.items), array.count);
  cArray_Free(&array);
  cStdFile_Free(&file);
  return read;
}
