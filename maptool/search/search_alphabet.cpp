#include "maptool/search/search_alphabet.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "kwlib/maptool/text/codepage.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "kwlib/text/text.h"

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

void SearchWords_Sort(std::vector<SearchWordRef>* words, const std::vector<std::u16string>& texts) {
  // Most comparisons end in the packed prefixes; only words that agree in
  // eight units compare the rest of their texts.
  for (SearchWordRef& w : *words) {
    const std::u16string& text = texts[w.text];
    for (int half = 0; half < 2; ++half) {
      std::uint64_t packed = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t at = w.from + 4 * std::size_t(half) + k;
        packed = packed << 16 | (at < text.size() ? text[at] : 0u);
      }
      w.prefix[half] = packed;
    }
  }
  auto before = [&texts](const SearchWordRef& a, const SearchWordRef& b) {
    if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
    const std::u16string_view ta(texts[a.text]), tb(texts[b.text]);
    const std::size_t fa = std::min(ta.size(), std::size_t(a.from) + 8), fb = std::min(tb.size(), std::size_t(b.from) + 8);
    const int order = ta.substr(fa).compare(tb.substr(fb));
    if (order != 0) return order < 0;
    return a.text != b.text ? a.text < b.text : a.from < b.from;
  };
  // The order is total, so sorting slices on several threads and merging
  // them gives the same result as one sort.
  const std::size_t n = words->size();
  const unsigned threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  if (n < kWordSortParallelFrom || threads < 2) {
    std::sort(words->begin(), words->end(), before);
    return;
  }
  std::vector<std::size_t> bounds;
  for (unsigned t = 0; t <= threads; ++t) bounds.push_back(n * t / threads);
  std::vector<std::thread> workers;
  try {
    for (unsigned t = 0; t < threads; ++t)
      workers.emplace_back([&, t] { std::sort(words->begin() + bounds[t], words->begin() + bounds[t + 1], before); });
  } catch (const std::system_error&) {
    // No further thread: the started slices finish, then one sort does all.
    for (std::thread& worker : workers) worker.join();
    std::sort(words->begin(), words->end(), before);
    return;
  }
  for (std::thread& worker : workers) worker.join();
  for (std::size_t width = 1; width < threads; width *= 2)
    for (std::size_t t = 0; t + width < threads; t += 2 * width)
      std::inplace_merge(words->begin() + bounds[t], words->begin() + bounds[t + width],
                         words->begin() + bounds[std::min<std::size_t>(t + 2 * width, threads)], before);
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

bool SearchAlphabet_Add(SearchAlphabet* alphabet, const std::u16string& text) {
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

bool SearchAlphabet_Encode(const SearchAlphabet& alphabet, const std::u16string& text, std::vector<std::uint8_t>* codes) {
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
