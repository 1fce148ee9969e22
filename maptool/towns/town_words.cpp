// Words, names and the alphabet of the town search.

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/text/text.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/towns/town_builder.h"

namespace {

constexpr char16_t kTownSeparators[] = u" \t#$%@&^-+|/(){}[].,\\\"\u00AB\r\n";
static_assert(std::ranges::all_of(kTownSeparators, [](char16_t c) { return c < 256; }));

// Settlement-type words, tried in this order; the first six are kept at the
// start of a name in the new layout.
constexpr const char16_t* kSettlementTypes[] = {
    u"й",   u"го", u"ая", u"ый",  u"ий", u"ой", u"ст",   u"свхз", u"кв-л", u"отд", u"дом", u"обл",
    u"наб", u"на", u"о-ва", u"п-в", u"р-н", u"р-он", u"я", u"н",    u"в",    u"о",   u"м",   u"п",
    u"к",   u"жд", u"снт", u"бо",  u"сс", u"сп", u"к.п",  u"п.г.т", u"г",  u"пос"};
constexpr std::size_t kLeadingKeptTypes = 6;

constexpr double kTownMetresPerDegree = 111111.111;
constexpr double kTownDegreesPerUnit = 360.0 / 4294967296.0;

bool isWalkEnd(char16_t c) { return c == u'(' || c == u'[' || c == u'^'; }

// The settlement-type words upper-cased once.
const std::vector<std::u16string>& upperSettlementTypes() {
  static const std::vector<std::u16string> types =
      SearchText_UpperEach(kSettlementTypes, std::size(kSettlementTypes));
  return types;
}

// The settlement-type word at the position (ignoring case) that the name
// continues after with a separator or ends at; its list index, or -1.
int typeWordAt(const std::u16string& name, std::size_t at, std::size_t end, std::size_t* length) {
  const std::vector<std::u16string>& types = upperSettlementTypes();
  const char16_t first = SearchText_UpperUnit(name[at]);
  for (std::size_t k = 0; k < types.size(); ++k) {
    const std::u16string& word = types[k];
    if (at + word.size() > end || word[0] != first) continue;
    bool equal = true;
    for (std::size_t i = 1; i < word.size() && equal; ++i) equal = SearchText_UpperUnit(name[at + i]) == word[i];
    if (!equal) continue;
    const std::size_t after = at + word.size();
    if (after == end || after == name.size() || TownText_IsSeparator(name[after])) {
      *length = word.size();
      return static_cast<int>(k);
    }
  }
  return -1;
}

}  // namespace

bool TownText_IsSeparator(char16_t c) {
  // Every separator lies below 256: a table of those answers at once.
  static const std::array<bool, 256> separators = [] {
    std::array<bool, 256> table{};
    for (std::size_t k = 0; k + 1 < std::size(kTownSeparators); ++k) table[kTownSeparators[k]] = true;
    return table;
  }();
  return c < separators.size() && separators[c];
}

std::vector<std::uint32_t> TownName_Words(const std::u16string& name, std::uint32_t byteLimit, bool keepLeadingTypes) {
  std::vector<std::uint32_t> words;
  if (name.size() == 1 && name[0] < 32) return words;
  std::size_t end = 0;
  while (end < name.size() && !isWalkEnd(name[end])) ++end;
  std::size_t at = 0;
  bool afterWord = false;
  auto skipSeparators = [&] {
    while (at < end && TownText_IsSeparator(name[at])) ++at;
  };
  for (;;) {
    skipSeparators();
    for (int k = 0; k < 2 && at < end; ++k) {
      std::size_t length = 0;
      const int type = typeWordAt(name, at, end, &length);
      if (type < 0 || (keepLeadingTypes && !afterWord && std::size_t(type) < kLeadingKeptTypes)) break;
      at += length;
      afterWord = true;
      skipSeparators();
    }
    if (at >= end || 2 * at > byteLimit) break;
    words.push_back(static_cast<std::uint32_t>(at));
    afterWord = true;
    while (at < end && !TownText_IsSeparator(name[at])) ++at;
  }
  return words;
}

bool TownAlphabet_Add(TownSearchBuilder* builder, const std::u16string& text) {
  const bool all = Alphabet_AddText(&builder->alphabet, text);
  if (builder->alphabet.closed) builder->alphabetUsable = false;
  return all;
}

bool TownAlphabet_Encode(const TownSearchBuilder* builder, const std::u16string& text, std::vector<std::uint8_t>* codes) {
  return Alphabet_Encode(builder->alphabet, text, codes);
}

std::u16string TownList_NormaliseName(const std::u16string& name) {
  std::size_t first = 0, last = name.size();
  while (first < last && TownText_IsSeparator(name[first])) ++first;
  while (last > first && TownText_IsSeparator(name[last - 1]) && name[last - 1] != u')') --last;
  const std::u16string text = name.substr(first, last - first);
  const std::size_t split = text.find_first_of(u",(^/");
  if (split == std::u16string::npos) return text;
  std::size_t headEnd = split;
  while (headEnd > 0 && text[headEnd - 1] == u' ') --headEnd;
  std::size_t restFirst = split, restLast = text.size();
  while (restFirst < restLast && (TownText_IsSeparator(text[restFirst]))) ++restFirst;
  while (restLast > restFirst && TownText_IsSeparator(text[restLast - 1])) --restLast;
  const std::u16string head = text.substr(0, headEnd);
  const std::u16string rest = text.substr(restFirst, restLast - restFirst);
  if (rest.empty()) return head;
  return head + u" (" + rest + u")";
}

std::uint32_t Town_ExtentMetres(const TownEntry& town) {
  IntRect all{kTownNoPoint, kTownNoPoint, INT32_MIN, INT32_MIN};
  for (const IntRect* box : {&town.houseBox, &town.streetBox}) {
    if (box->minX > box->maxX || box->minY > box->maxY) continue;
    all.minX = std::min(all.minX, box->minX);
    all.minY = std::min(all.minY, box->minY);
    all.maxX = std::max(all.maxX, box->maxX);
    all.maxY = std::max(all.maxY, box->maxY);
  }
  if (all.minX > all.maxX) return 0;
  const double northSouth = (double(all.maxY) - all.minY) * kTownDegreesPerUnit * kTownMetresPerDegree;
  const double eastWest = (double(all.maxX) - all.minX) * kTownDegreesPerUnit *
                          std::cos(all.minY * kTownDegreesPerUnit * M_PI / 180) * kTownMetresPerDegree;
  return static_cast<std::uint32_t>(std::max(northSouth, eastWest));
}

void TownText_AppendDegrees(std::string* out, std::int32_t units) {
  // units x 360 / 2^32 = units x 45 / 2^29 exactly: the digits come from integers.
  const std::int64_t scaledUnits = std::int64_t(units) * 45;
  const std::uint64_t millionths = std::uint64_t(scaledUnits < 0 ? -scaledUnits : scaledUnits) * 1000000u;
  std::uint64_t rounded = millionths >> 29;
  const std::uint64_t rest = millionths & ((std::uint64_t(1) << 29) - 1), half = std::uint64_t(1) << 28;
  if (rest > half || (rest == half && (rounded & 1))) ++rounded;
  if (scaledUnits < 0) out->push_back('-');
  *out += std::to_string(rounded / 1000000);
  char fraction[6];
  std::uint64_t digits = rounded % 1000000;
  for (int i = 5; i >= 0; --i, digits /= 10) fraction[i] = static_cast<char>('0' + digits % 10);
  out->push_back('.');
  out->append(fraction, sizeof fraction);
}
