// Texts of the street search: names with a town after "^" or "/", house
// numbers, and the words of a street name that are indexed.

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/text/text.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/streets/street_builder.h"

namespace {

// Holds the text rules that the record makers rely on. wstr_CaretToParens brings a marked town
// into parentheses, NormaliseHouseText shortens house numbers, and the two word functions return
// the positions, in UTF-16 units, at which a name is indexed. Both step over delimiters, then
// street types, then junk, and note what comes next. The lookup tables are built at first use and
// only read afterwards.
constexpr std::size_t kHouseTextLimit = 256;
// Positions below 64 fit the six bits that a new index entry has for them.
constexpr std::uint32_t kStreetWordLimit = 64;
// Bounds the byte position 12 + 2 * at inside an old record, which makes 25 the last usable unit.
constexpr std::uint32_t kOldWordByteLimit = 62;

// Street-type abbreviations, tried in this order at each word start.
constexpr const char16_t* kStreetTypes[] = {u"пр",  u"пер", u"й",  u"го", u"ая", u"ый",   u"ий",   u"д",    u"я",
                                            u"наб", u"пл",  u"ой", u"пр-д", u"ул", u"шос", u"шосс", u"улица"};
constexpr char16_t kWordDelimiters[] = u" -/,";
constexpr char16_t kLeadingJunk[] = u" \t\r\n\\\"\u00AB#$%@&^-+|/(){}[].,";

// The tables below have 256 slots, so a wider character here would index past their end.
static_assert(std::ranges::all_of(kWordDelimiters, [](char16_t c) { return c < 256; }) &&
              std::ranges::all_of(kLeadingJunk, [](char16_t c) { return c < 256; }));

// Membership of the characters below 256 (every delimiter and junk character is).
struct StreetCharClasses {
  std::array<bool, 256> delimiter{}, junk{};
  StreetCharClasses() {
    // Stopping one short leaves out the string's closing zero, which would otherwise count as a
    // delimiter.
    for (std::size_t k = 0; k + 1 < std::size(kWordDelimiters); ++k) delimiter[kWordDelimiters[k]] = true;
    for (std::size_t k = 0; k + 1 < std::size(kLeadingJunk); ++k) junk[kLeadingJunk[k]] = true;
  }
};
const StreetCharClasses& streetCharClasses() {
  static const StreetCharClasses classes;
  return classes;
}
bool isDelimiter(char16_t c) { return c < 256 && streetCharClasses().delimiter[c]; }
bool isJunk(char16_t c) { return c < 256 && streetCharClasses().junk[c]; }
// What must follow an abbreviation; a longer word that merely begins with the same letters is
// kept.
bool endsType(char16_t c) { return c == u'.' || c == u'-' || c == u' ' || c == u'\r' || c == u'\n'; }

// The street-type abbreviations upper-cased once.
const std::vector<std::u16string>& upperStreetTypes() {
  static const std::vector<std::u16string> types = SearchText_UpperEach(kStreetTypes, std::size(kStreetTypes));
  return types;
}

// Skips up to two street-type abbreviations (each with the character after
// it and any blanks) at the position.
std::size_t skipStreetTypes(const std::u16string& name, std::size_t at, std::size_t end) {
  const std::vector<std::u16string>& types = upperStreetTypes();
  // Two rounds let "пр-д " go as "пр-" and then "д ", since "пр" comes first in the list.
  for (int round = 0; round < 2 && at < end; ++round) {
    bool skipped = false;
    const char16_t first = SearchText_UpperUnit(name[at]);
    for (const std::u16string& word : types) {
      // The abbreviation needs a character after it within the range, so one that ends the name is
      // kept as a word.
      if (at + word.size() >= end || word[0] != first) continue;
      bool equal = true;
      for (std::size_t i = 1; i < word.size() && equal; ++i) equal = SearchText_UpperUnit(name[at + i]) == word[i];
      if (!equal || !endsType(name[at + word.size()])) continue;
      // For "ул. Мира" this moves from 0 to 3, past the dot, and the blank takes it to 4.
      at += word.size() + 1;
      while (at < end && name[at] == u' ') ++at;
      skipped = true;
      break;
    }
    if (!skipped) break;
  }
  return at;
}

// The end of the indexed part: before a town in parentheses at the end of
// the name and before the first "^".
std::size_t indexedEnd(const std::u16string& name) {
  std::size_t end = name.find(u'^');
  if (end == std::u16string::npos) end = name.size();
  std::size_t last = name.size();
  while (last > 0 && name[last - 1] == u' ') --last;
  if (last > 0 && name[last - 1] == u')') {
    // "Main (Kiev)" ends at 5; parentheses followed by more text do not end the indexed part.
    const std::size_t open = name.rfind(u'(', last - 1);
    if (open != std::u16string::npos) end = std::min(end, open);
  }
  return end;
}

}  // namespace

// Removes each "^" and "/" and encloses all that followed the first of them. Returns that mark's
// position in the original text, or -1 with the text unchanged.
std::int32_t wstr_CaretToParens(std::u16string* text) {
  const std::size_t first = text->find_first_of(u"^/");
  if (first == std::u16string::npos) return -1;
  std::u16string out;
  for (char16_t c : *text)
    if (c != u'^' && c != u'/') out.push_back(c);
  // The three cases reuse a blank on either side of the mark: "Main^ Kiev", "Main ^Kiev" and
  // "Main^Kiev" all give "Main (Kiev)".
  if (first < out.size() && out[first] == u' ') out.insert(first + 1, u"(");
  else if (first > 0 && out[first - 1] == u' ') out.insert(first, u"(");
  else out.insert(first, u" (");
  out.push_back(u')');
  *text = out;
  return static_cast<std::int32_t>(first);
}

std::u16string NormaliseHouseText(const StreetSearchBuilder* builder, const std::u16string& text) {
  // The length limit applies only here; normalised texts are not cut.
  if (!builder->normaliseHouses) return text.substr(0, kHouseTextLimit);
  // Most numbers hold neither blanks nor the letter of "корп.": as they are.
  if (std::none_of(text.begin(), text.end(),
                   [](char16_t c) { return c == u' ' || c == u'\t' || c == u'К' || c == u'к'; }))
    return text;
  std::u16string packed;
  for (char16_t c : text)
    if (c != u' ' && c != u'\t') packed.push_back(c);
  std::u16string out;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    out.push_back(packed[i]);
    if (packed[i] != u'К' && packed[i] != u'к') continue;
    std::size_t j = i + 1;
    if (j + 3 <= packed.size() && SearchText_UpperUnit(packed[j]) == u'О' && SearchText_UpperUnit(packed[j + 1]) == u'Р' &&
        SearchText_UpperUnit(packed[j + 2]) == u'П') {
      j += 3;
      if (j < packed.size()) ++j;
    }
    while (j < packed.size() && (packed[j] == u' ' || packed[j] == u'.' || packed[j] == u'\t')) ++j;
    // The tail is dropped only when a digit follows it: "12 корп. 3" becomes "12к3". The index
    // stops one short because the loop adds one.
    if (j > i + 1 && j < packed.size() && packed[j] >= u'0' && packed[j] <= u'9') i = j - 1;
  }
  return out;
}

std::vector<std::uint32_t> StreetName_Words(const std::u16string& name) {
  std::vector<std::uint32_t> words;
  const std::size_t end = indexedEnd(name);
  std::size_t at = 0;
  while (at < end) {
    bool counts = false;
    while (at < end && isDelimiter(name[at])) {
      // A slash or comma before a word lets even a single closing character count.
      counts = counts || name[at] == u'/' || name[at] == u',';
      ++at;
    }
    if (at >= end) break;
    at = skipStreetTypes(name, at, end);
    while (at < end && isJunk(name[at])) ++at;
    if (at >= end) break;
    // In "ул. Мира 5" the lone "5" at the end is left out and the result is {4}; in "Мира,5" it
    // counts and the result is {0, 5}.
    if ((name.size() - at > 1 || counts) && at < kStreetWordLimit) words.push_back(static_cast<std::uint32_t>(at));
    while (at < end && !isDelimiter(name[at])) ++at;
  }
  return words;
}

std::vector<std::uint32_t> StreetName_WordsOld(const std::u16string& name) {
  std::vector<std::uint32_t> words;
  // Parentheses need no check, as the caller has already cut them off.
  std::size_t end = name.find(u'^');
  if (end == std::u16string::npos) end = name.size();
  std::size_t at = 0;
  while (at < end) {
    while (at < end && isDelimiter(name[at])) ++at;
    if (at >= end) break;
    at = skipStreetTypes(name, at, end);
    while (at < end && isJunk(name[at])) ++at;
    // Later positions only grow, so the search can end here.
    if (at >= end || 12 + 2 * at > kOldWordByteLimit) break;
    if (name.size() - at > 1) words.push_back(static_cast<std::uint32_t>(at));
    while (at < end && !isDelimiter(name[at])) ++at;
  }
  return words;
}
