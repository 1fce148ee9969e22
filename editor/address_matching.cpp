/*
 * Ranks street names by how well their words match the name of an address group, tests whether a
 * street is near the group, and packs the tool's window position into one integer. RankStreets
 * cuts the group name into key words once, scores each candidate against them and drops those that
 * score 0. Scores are sums of matched word lengths relative to the heavier of the two names. Two
 * case rules are in play: whole-word comparison folds Latin letters alone, while the run search
 * also folds Cyrillic ones.
 */
#include "editor/address_matching.h"

#include <algorithm>
#include <cmath>

namespace editor {
namespace {

// The street-kind words that say nothing about which street is meant.
const std::u16string kKindWords[] = {u"улица", u"проспект", u"просп", u"проезд", u"шоссе", u"переулок", u"пер"};

// The gaps at 0x040D, 0x0450 and 0x045D are code points the Windows-1251 page lacks; such a
// character ends a word.
bool isCyrillic1251(char16_t c) {
  return (c >= 0x0401 && c <= 0x040C) || (c >= 0x040E && c <= 0x044F) || (c >= 0x0451 && c <= 0x045C) ||
         c == 0x045E || c == 0x045F || c == 0x0490 || c == 0x0491;
}

bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || isCyrillic1251(c); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

char16_t latinUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Cyrillic letters must agree in case here, so a capitalised Cyrillic street-kind word does not
// equal its lower-case entry in kKindWords.
bool equalIgnoringLatinCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (latinUpper(a[i]) != latinUpper(b[i])) return false;
  return true;
}

int totalLength(const std::vector<std::u16string>& words) {
  int total = 0;
  for (const auto& word : words) total += static_cast<int>(word.size());
  return total;
}

}  // namespace

char16_t AddressUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
  // These letters lie 0x50 above their capitals, not 0x20 as in the range before: 0x0451 becomes
  // 0x0401.
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
  if (c == 0x0491) return 0x0490;
  return c;
}

NameWords CutNameWords(const std::u16string& name) {
  NameWords words;
  bool secondary = false;
  std::size_t i = 0;
  while (i < name.size()) {
    const char16_t c = name[i];
    // The closing parenthesis does not switch back, so everything after the first "(" is
    // secondary.
    if (c == u'(') secondary = true;
    // A token that starts with a digit takes the letters after it too, so "5a" is one word, while
    // "abc12" is cut into "abc" and "12".
    if (isDigit(c)) {
      std::size_t end = i;
      while (end < name.size() && (isDigit(name[end]) || isLetter(name[end]))) ++end;
      (secondary ? words.secondary : words.primary).push_back(name.substr(i, end - i));
      i = end;
    } else if (isLetter(c)) {
      std::size_t end = i;
      while (end < name.size() && isLetter(name[end])) ++end;
      if (end - i >= 3) (secondary ? words.secondary : words.primary).push_back(name.substr(i, end - i));
      i = end;
    } else {
      ++i;
    }
  }
  return words;
}

NameWords AddressKeyWords(const std::u16string& name) {
  NameWords key = CutNameWords(name);
  std::erase_if(key.primary, [](const std::u16string& word) {
    return std::any_of(std::begin(kKindWords), std::end(kKindWords),
                       [&](const std::u16string& kind) { return equalIgnoringLatinCase(word, kind); });
  });
  std::sort(key.primary.begin(), key.primary.end());
  // Secondary words cannot stand alone: without a primary word the key is empty and RankStreets
  // returns nothing.
  if (key.primary.empty())
    key.secondary.clear();
  else
    std::sort(key.secondary.begin(), key.secondary.end());
  return key;
}

int AddressWeight(const NameWords& key) { return 8 * totalLength(key.primary) + 3 * totalLength(key.secondary); }

int LongestCommonRun(const std::u16string& word, const std::u16string& key) {
  if (word.size() < 3) return 0;
  int longest = 0;
  // Starts with fewer than three characters left are not tried, since their runs could not count.
  for (std::size_t i = 0; i + 2 < word.size(); ++i) {
    // The start is found by exact case and at its first place in the key; the run after it ignores
    // case. For "Новая" against "новая" the capital is not found, so the run starts at the second
    // letter and gives 4.
    const std::size_t at = key.find(word[i]);
    if (at == std::u16string::npos) continue;
    int run = 0;
    while (i + run < word.size() && at + run < key.size() &&
           AddressUpper(word[i + run]) == AddressUpper(key[at + run]))
      ++run;
    longest = std::max(longest, run);
  }
  return longest >= 3 ? longest : 0;
}

int CandidateScore(const std::u16string& candidate, const NameWords& key, int addressWeight, bool allStreets) {
  const NameWords words = CutNameWords(candidate);
  auto equalsPrimary = [&](const std::u16string& word) {
    return std::any_of(key.primary.begin(), key.primary.end(),
                       [&](const std::u16string& p) { return equalIgnoringLatinCase(word, p); });
  };
  int c = 0, v = 0, o = 0;
  // Street-kind words stay in the candidate's weight. Against the key "Садовая", "улица Садовая"
  // weighs 8 * (5 + 7) = 96 and scores 56 * 100000 / 96 = 58333, while "Садовая" alone scores
  // 100000.
  int w = 8 * totalLength(words.primary);
  for (const auto& word : words.primary) {
    if (equalsPrimary(word)) {
      c += static_cast<int>(word.size());
      continue;
    }
    int best = 0;
    // An unequal word adds its best run over all key words, not the sum of them.
    for (const auto& p : key.primary) best = std::max(best, LongestCommonRun(word, p));
    v += best;
  }
  // Secondary words count, both as matches and as weight, once some primary word has matched at
  // least in part.
  if (c != 0 || v != 0) {
    for (const auto& word : words.secondary) {
      w += 3 * static_cast<int>(word.size());
      if (std::find(key.secondary.begin(), key.secondary.end(), word) != key.secondary.end())
        o += static_cast<int>(word.size());
    }
  } else if (!allStreets) {
    return 0;
  }
  const int divisor = std::max(w, addressWeight);
  // Nothing counted on either side: no defined score, and none to rank by.
  if (divisor == 0) return 0;
  // The extra 1 keeps unmatched streets in the list when all are wanted: with a divisor of 56 such
  // a street scores 1785.
  const long long a = allStreets ? 1 : 0;
  return static_cast<int>((v + 3LL * o + 8LL * c + a) * 100000 / divisor);
}

std::vector<RankedStreet> RankStreets(const std::vector<std::u16string>& candidates, const std::u16string& groupName,
                                      bool allStreets) {
  const NameWords key = AddressKeyWords(groupName);
  std::vector<RankedStreet> ranked;
  if (key.primary.empty()) return ranked;
  const int weight = AddressWeight(key);
  for (const auto& name : candidates) ranked.push_back({name, CandidateScore(name, key, weight, allStreets)});
  std::sort(ranked.begin(), ranked.end(), [](const RankedStreet& a, const RankedStreet& b) {
    return a.score != b.score ? a.score > b.score : a.name < b.name;
  });
  // Scores are not negative and are sorted downwards, so the zeros form the tail.
  const auto firstZero = std::find_if(ranked.begin(), ranked.end(), [](const RankedStreet& r) { return r.score == 0; });
  ranked.erase(firstZero, ranked.end());
  return ranked;
}

bool StreetInRange(const UnitBox* group, const UnitBox& street, double unitLength, int range, bool sameName) {
  if (range == 0 || sameName || !group) return true;
  // Converting before adding keeps the sum of two large coordinates from overflowing 32 bits.
  const double dx = (static_cast<double>(group->x0) + group->x1) / 2 - (static_cast<double>(street.x0) + street.x1) / 2;
  const double dy = (static_cast<double>(group->y0) + group->y1) / 2 - (static_cast<double>(street.y0) + street.y1) / 2;
  const double spread = (static_cast<double>(group->x1) - group->x0 + group->y1 - group->y0) +
                        (static_cast<double>(street.x1) - street.x0 + street.y1 - street.y0);
  // Centres 500 units apart with two boxes of 100 by 50 leave 500 - 300 = 200 units, or 100 metres
  // at a unitLength of 0.5. Overlapping boxes can give a negative value, which passes any positive
  // range.
  return (std::hypot(dx, dy) - spread) * unitLength <= range;
}

std::int32_t PackToolPosition(int x, int y) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << 16) + y;
}

void UnpackToolPosition(std::int32_t value, int width, int height, int screenWidth, int screenHeight, int& x, int& y) {
  // y was added as a signed number: a negative y borrows from x.
  const auto low = static_cast<std::int16_t>(value & 0xFFFF);
  // For x = 2 and y = -5 the stored value is 131067; taking off low = -5 gives 131072, and the
  // shift yields 2. This round trip needs both numbers to fit in signed 16 bits.
  x = static_cast<std::int16_t>((value - low) >> 16);
  y = low;
  // If the window is wider than the screen, the inner max keeps the upper bound at 0, since
  // std::clamp requires bounds in order.
  x = std::clamp(x, 0, std::max(0, screenWidth - width));
  y = std::clamp(y, 0, std::max(0, screenHeight - height));
}

}  // namespace editor
