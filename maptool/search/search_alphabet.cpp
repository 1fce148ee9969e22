#include "maptool/search/search_alphabet.h"

#include <algorithm>

#include "kwlib/maptool/text/codepage.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "kwlib/text/text.h"
#include "platform/win/parallel_jobs.h"

std::u16string SearchText_Wide(std::uint32_t codePage, const std::string& text) {
  std::u16string wide(text.size() + 1, u'\0');
  kwlib::maptool::CodePageToWide(codePage, static_cast<std::uint32_t>(wide.size()), wide.data(), text.c_str());
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

char16_t SearchText_UpperUnit(char16_t c) {
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> units(0x10000);
    for (std::uint32_t u = 0; u < units.size(); ++u) units[u] = wchar_ToUpper(static_cast<char16_t>(u));
    return units;
  }();
  return table[c];
}

std::u16string SearchText_Upper(const std::u16string& text) {
  std::u16string upper = text;
  for (char16_t& c : upper) c = SearchText_UpperUnit(c);
  return upper;
}

// Below this many words one thread sorts.
constexpr std::size_t kWordSortParallelFrom = 200000;

namespace {

// Eight units of a text from a position on, zeros past its end, packed so
// that comparing the two words compares the units in order.
void packSearchUnits(const std::u16string& text, std::size_t at, std::uint64_t packed[2]) {
  const std::u16string_view view(text);
  packed[0] = SearchText_Prefix(view.substr(std::min(at, view.size())));
  packed[1] = SearchText_Prefix(view.substr(std::min(at + 4, view.size())));
}

bool searchPrefixBefore(const SearchWordRef& a, const SearchWordRef& b) {
  return a.prefix[0] != b.prefix[0] ? a.prefix[0] < b.prefix[0] : a.prefix[1] < b.prefix[1];
}

// A word of a run whose first units agree, keyed by eight later units.
struct SearchTiedWord {
  std::uint64_t key[2];
  std::uint32_t rest;  // units left from the key's start, 9 for more than eight
  std::uint32_t text, from, item;
};

bool searchTiedBefore(const SearchTiedWord& a, const SearchTiedWord& b) {
  if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
  if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
  if (a.rest != b.rest) return a.rest < b.rest;  // a text that ends first is the smaller
  return a.text != b.text ? a.text < b.text : a.from < b.from;
}

// Orders words whose texts agree up to `depth` eights of units after their
// first eight by the next eight (the rest of the text compared as it is),
// equal texts by text and position; words still agreeing with more than
// eight units left go one level deeper.
void sortTiedSearchWords(SearchTiedWord* first, SearchTiedWord* last, std::size_t depth,
                         const std::vector<std::u16string>& texts) {
  for (SearchTiedWord* w = first; w != last; ++w) {
    // The texts lie anywhere in memory: asked for a few words ahead (the
    // string, then its units), they are at hand when their turn comes.
    if (last - w > 8) __builtin_prefetch(&texts[w[8].text]);
    if (last - w > 4) {
      const std::u16string& ahead = texts[w[4].text];
      __builtin_prefetch(ahead.data() + std::min(ahead.size(), std::size_t(w[4].from) + 8 * (depth + 1)));
    }
    const std::u16string& text = texts[w->text];
    const std::size_t at = std::size_t(w->from) + 8 * (depth + 1);
    packSearchUnits(text, at, w->key);
    w->rest = static_cast<std::uint32_t>(at < text.size() ? std::min<std::size_t>(text.size() - at, 9) : 0);
  }
  std::sort(first, last, searchTiedBefore);
  for (SearchTiedWord* run = first; run != last;) {
    SearchTiedWord* end = run + 1;
    while (end != last && end->key[0] == run->key[0] && end->key[1] == run->key[1] && end->rest == run->rest) ++end;
    if (end - run > 1 && run->rest > 8) sortTiedSearchWords(run, end, depth + 1, texts);
    run = end;
  }
}

// The runs of words in [begin, end) that agree in their first eight units,
// each put in its final order.
void sortSearchPrefixRuns(SearchWordRef* begin, SearchWordRef* end, const std::vector<std::u16string>& texts,
                          std::vector<SearchTiedWord>* scratch) {
  for (SearchWordRef* run = begin; run != end;) {
    SearchWordRef* runEnd = run + 1;
    while (runEnd != end && runEnd->prefix[0] == run->prefix[0] && runEnd->prefix[1] == run->prefix[1]) ++runEnd;
    if (runEnd - run > 1) {
      scratch->clear();
      for (const SearchWordRef* w = run; w != runEnd; ++w) scratch->push_back({{}, 0, w->text, w->from, w->item});
      sortTiedSearchWords(scratch->data(), scratch->data() + scratch->size(), 0, texts);
      for (std::size_t k = 0; k < scratch->size(); ++k) {
        run[k].text = (*scratch)[k].text;
        run[k].from = (*scratch)[k].from;
        run[k].item = (*scratch)[k].item;
      }
    }
    run = runEnd;
  }
}

}  // namespace

void SearchWords_Sort(std::vector<SearchWordRef>* words, const std::vector<std::u16string>& texts) {
  // The words are sorted by their first eight units packed into two numbers
  // (no text is read while sorting), then each run agreeing in them by the
  // rest of the texts, a further eight units at a time.
  const std::size_t n = words->size();
  const unsigned threads = n < kWordSortParallelFrom ? 1 : ParallelJobs_Threads();
  // Work is cut into a fixed number of slices, so the steps' results do not
  // depend on the threads.
  constexpr std::size_t kSlices = 64;
  SearchWordRef* all = words->data();
  ParallelJobs_Run(kSlices, threads, [&](std::size_t s) {
    for (std::size_t k = n * s / kSlices; k < n * (s + 1) / kSlices; ++k)
      packSearchUnits(texts[all[k].text], all[k].from, all[k].prefix);
  });
  // Slices sorted on their own, then merged pairwise, level by level.
  constexpr std::size_t kSortSlices = 8;
  ParallelJobs_Sort(all, all + n, threads > 1 ? kSortSlices : 1, threads, searchPrefixBefore);
  // The runs, in slices cut where a run ends.
  std::vector<std::size_t> cuts{0};
  for (std::size_t s = 1; s < kSlices; ++s) {
    std::size_t at = std::max(cuts.back(), n * s / kSlices);
    while (at > 0 && at < n && all[at].prefix[0] == all[at - 1].prefix[0] && all[at].prefix[1] == all[at - 1].prefix[1])
      ++at;
    cuts.push_back(at);
  }
  cuts.push_back(n);
  ParallelJobs_Run(kSlices, threads, [&](std::size_t s) {
    std::vector<SearchTiedWord> scratch;
    sortSearchPrefixRuns(all + cuts[s], all + cuts[s + 1], texts, &scratch);
  });
}

std::vector<std::string> SearchText_Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find_first_of("\r\n", at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> SearchText_Fields(const std::string& line) {
  std::vector<std::string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t bar = line.find('|', at);
    fields.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) return fields;
    at = bar + 1;
  }
}

std::u16string SearchRecord_WideName(const std::vector<std::uint8_t>& records, std::uint32_t offset) {
  std::u16string name;
  for (std::size_t at = std::size_t(offset) + 12; at + 1 < records.size(); at += 2) {
    const auto c = static_cast<char16_t>(records[at] | records[at + 1] << 8);
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

std::vector<std::u16string> SearchText_UpperEach(const char16_t* const* texts, std::size_t count) {
  std::vector<std::u16string> upper;
  upper.reserve(count);
  for (std::size_t k = 0; k < count; ++k) upper.push_back(SearchText_Upper(texts[k]));
  return upper;
}

std::uint64_t SearchText_Prefix(std::u16string_view text) {
  std::uint64_t packed = 0;
  for (std::size_t k = 0; k < 4; ++k) packed = packed << 16 | (k < text.size() ? text[k] : 0u);
  return packed;
}

char16_t SearchAlphabet_Form(char16_t c) {
  if (c <= 30 && c != u'\t') return 0;
  if (c >= 8193) return 0;
  switch (c) {
    case u'\t':
      return u' ';
    case u'\u0060':
    case u'\u0091':
    case u'\u0092':
    case u'\u00B4':
    case u'\u02BC':
    case u'\u055A':
    case u'\u2018':
    case u'\u2019':
      return u'\'';
    case u'\u00AB':
    case u'\u00BB':
      return u'"';
    default:
      break;
  }
  return LetterTables_IsSkipped(c) ? 0 : c;
}

bool Alphabet_AddText(SearchAlphabet* alphabet, const std::u16string& text) {
  bool all = true;
  if (alphabet->handled.empty()) alphabet->handled.assign(0x10000, false);
  for (char16_t raw : text) {
    if (alphabet->handled[raw]) continue;
    const char16_t c = SearchAlphabet_Form(raw);
    std::u16string& letters = alphabet->letters;
    auto at = std::lower_bound(letters.begin(), letters.end(), c);
    if (c == 0 || (at != letters.end() && *at == c)) {
      alphabet->handled[raw] = true;
      continue;
    }
    if (alphabet->closed) {
      alphabet->overflowed = true;
      all = false;
      continue;
    }
    letters.insert(at, c);
    alphabet->handled[raw] = true;
    if (letters.size() >= kSearchAlphabetSize) alphabet->closed = true;
  }
  return all;
}

namespace {

constexpr std::int16_t kUnitAbsent = -1, kUnitLeftOut = -2, kUnitUnknown = -3;

// The cached code of a unit: its form looked up once per unit, since forms
// consult the letter tables.
std::int16_t alphabetUnitCode(const SearchAlphabet& alphabet, char16_t raw) {
  std::int16_t& code = alphabet.unitCodes[raw];
  if (code == kUnitUnknown) {
    const char16_t c = SearchAlphabet_Form(raw);
    code = c == 0 ? kUnitLeftOut : alphabet.lookup[c] < 0 ? kUnitAbsent : alphabet.lookup[c];
  }
  return code;
}

}  // namespace

bool Alphabet_Encode(const SearchAlphabet& alphabet, const std::u16string& text, std::vector<std::uint8_t>* codes) {
  // Compared as a block (std::equal of units compares their bytes at once);
  // the strings' own comparison goes unit by unit.
  const bool sameLetters = alphabet.lookupLetters.size() == alphabet.letters.size() &&
                           std::equal(alphabet.letters.begin(), alphabet.letters.end(), alphabet.lookupLetters.begin());
  if (alphabet.lookup.empty() || !sameLetters) {
    alphabet.lookup.assign(0x10000, -1);
    for (std::size_t k = 0; k < alphabet.letters.size() && k < kSearchAlphabetSize; ++k)
      alphabet.lookup[alphabet.letters[k]] = static_cast<std::int16_t>(k);
    alphabet.lookupLetters = alphabet.letters;
    alphabet.unitCodes.clear();
  }
  if (alphabet.unitCodes.empty() || alphabet.unitTables != LetterTables_Generation()) {
    alphabet.unitCodes.assign(0x10000, kUnitUnknown);
    alphabet.unitTables = LetterTables_Generation();
  }
  codes->clear();
  codes->reserve(text.size());
  for (char16_t raw : text) {
    const std::int16_t index = alphabetUnitCode(alphabet, raw);
    if (index == kUnitLeftOut) continue;
    if (index < 0) return false;
    codes->push_back(static_cast<std::uint8_t>(index));
  }
  return true;
}
