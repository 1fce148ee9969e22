// The word sorter of the search builders against a plain sort of copied
// word texts, below and above the size from which it sorts on threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "maptool/search/search_alphabet.h"

namespace {

// Texts with shared beginnings, so that many words agree in their first
// eight units and equal texts occur.
std::vector<std::u16string> sortTexts(std::size_t count) {
  std::mt19937 random(11);
  std::vector<std::u16string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::u16string text = u"STRASSE ";
    for (int k = random() % 4; k >= 0; --k) text.push_back(static_cast<char16_t>(u'A' + random() % 3));
    text += u" NR";
    for (int k = random() % 3; k >= 0; --k) text.push_back(static_cast<char16_t>(u'0' + random() % 10));
    texts.push_back(text);
  }
  return texts;
}

TEST(SearchWords, SortedAsTheirTextsWithTiesInTextOrder) {
  for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(5000), std::size_t(90000)}) {
    const std::vector<std::u16string> texts = sortTexts(count);
    std::vector<SearchWordRef> words;
    std::vector<std::tuple<std::u16string, std::uint32_t, std::uint32_t>> expected;
    for (std::uint32_t t = 0; t < texts.size(); ++t)
      for (std::uint32_t from : {0u, 8u, static_cast<std::uint32_t>(texts[t].find(u"NR"))}) {
        words.push_back({t, from, static_cast<std::uint32_t>(words.size()), {}});
        expected.emplace_back(texts[t].substr(from), t, from);
      }
    std::sort(expected.begin(), expected.end());
    SearchWords_Sort(&words, texts);
    ASSERT_EQ(words.size(), expected.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
      ASSERT_EQ(words[i].text, std::get<1>(expected[i])) << count << " at " << i;
      ASSERT_EQ(words[i].from, std::get<2>(expected[i])) << count << " at " << i;
    }
  }
}

TEST(SearchWords, ShortTextsEndsAndLongEqualTextsSortAsTheirTexts) {
  // Words at and past a text's end, texts that are beginnings of others
  // inside and beyond the first eight units, and equal texts long enough to
  // be compared many units deep.
  const std::u16string longText = std::u16string(u"ABCDEFGH").append(100, u'X');
  const std::vector<std::u16string> texts = {u"", u"AB", u"ABCDEFGH", u"ABCDEFGHI", u"ABCDEFGHIJKLMNOPQ", u"ABCDEFGHIJKLMNOP",
                                             longText, longText + u"A", longText, u"B", u"AB", longText.substr(0, 60)};
  std::vector<SearchWordRef> words;
  std::vector<std::tuple<std::u16string, std::uint32_t, std::uint32_t>> expected;
  for (std::uint32_t t = 0; t < texts.size(); ++t)
    for (std::uint32_t from = 0; from <= texts[t].size() + 1; from += 1 + from / 4) {
      words.push_back({t, from, static_cast<std::uint32_t>(words.size()), {}});
      expected.emplace_back(from < texts[t].size() ? texts[t].substr(from) : u"", t, from);
    }
  const std::vector<SearchWordRef> created = words;
  std::sort(expected.begin(), expected.end());
  std::reverse(words.begin(), words.end());
  SearchWords_Sort(&words, texts);
  ASSERT_EQ(words.size(), expected.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_EQ(words[i].text, std::get<1>(expected[i])) << i;
    ASSERT_EQ(words[i].from, std::get<2>(expected[i])) << i;
    const SearchWordRef& origin = created.at(words[i].item);
    EXPECT_TRUE(origin.text == words[i].text && origin.from == words[i].from) << "the item travels with its word " << i;
  }
}

}  // namespace
