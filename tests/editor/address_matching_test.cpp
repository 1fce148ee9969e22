// The address tool's street matching: words, the common run, the score and
// the ranking.

#include <gtest/gtest.h>

#include "editor/address_matching.h"

namespace editor {
namespace {

using Words = std::vector<std::u16string>;

TEST(AddressMatching, NamesAreCutIntoSignificantWords) {
  struct Case {
    std::u16string name;
    Words primary, secondary;
  };
  const Case cases[] = {
      {u"Main Street 12a", {u"Main", u"Street", u"12a"}, {}},
      {u"St. Jo Ave 7", {u"Ave", u"7"}, {}},  // one- and two-letter words are skipped
      {u"улица Ленина (Вадуц Mitte)", {u"улица", u"Ленина"}, {u"Вадуц", u"Mitte"}},
      {u"Ёлкин-Ѓор 3/5", {u"Ёлкин", u"Ѓор", u"3", u"5"}, {}},
      {u"(only) suffix", {}, {u"only", u"suffix"}},
  };
  for (const Case& c : cases) {
    const NameWords words = CutNameWords(c.name);
    EXPECT_EQ(words.primary, c.primary);
    EXPECT_EQ(words.secondary, c.secondary);
  }
}

TEST(AddressMatching, StreetKindWordsLeaveTheKeyIgnoringOnlyLatinCase) {
  EXPECT_EQ(AddressKeyWords(u"улица Ленина").primary, Words{u"Ленина"});
  EXPECT_EQ(AddressKeyWords(u"пер Садовый").primary, Words{u"Садовый"});
  // Cyrillic case counts: a capital "Улица" stays a word.
  EXPECT_EQ(AddressKeyWords(u"Улица Ленина").primary, (Words{u"Ленина", u"Улица"}));
  // Without primary words the place words go too.
  const NameWords onlyKind = AddressKeyWords(u"шоссе (Vaduz)");
  EXPECT_TRUE(onlyKind.primary.empty());
  EXPECT_TRUE(onlyKind.secondary.empty());
  const NameWords key = AddressKeyWords(u"Landstrasse 5 (Vaduz Mitte)");
  EXPECT_EQ(key.primary, (Words{u"5", u"Landstrasse"}));
  EXPECT_EQ(key.secondary, (Words{u"Mitte", u"Vaduz"}));
  EXPECT_EQ(AddressWeight(key), 8 * 12 + 3 * 10);
}

TEST(AddressMatching, TheLongestCommonRunCountsFromThreeUnderTheUpperCase) {
  struct Case {
    std::u16string word, key;
    int run;
  };
  const Case cases[] = {
      {u"Landstr", u"Landstrasse", 7},
      {u"lANDSTR", u"lAndstrasse", 7},  // the first character matches exactly, the rest in upper case
      {u"Lan", u"xxLanxx", 3},
      {u"Laxy", u"Lab", 0},            // two equal characters are no run
      {u"ab", u"ab", 0},               // too short
      {u"ленин", u"ЛЕНИНА", 0},        // the first character must match exactly
      {u"Ленин", u"ЛЕНИНА", 5},
      {u"ёлка", u"ёЛКА", 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LongestCommonRun(c.word, c.key), c.run) << std::string(c.word.begin(), c.word.end());
}

TEST(AddressMatching, StreetsAreRankedByScoreThenNameAndCutAtTheFirstZero) {
  const std::vector<std::u16string> streets = {u"Landstrasse (Vaduz Mitte)", u"Landstrasse (Schaan)",
                                               u"Austrasse", u"Kirchstrasse", u"Landweg"};
  const std::vector<RankedStreet> ranked = RankStreets(streets, u"Landstrasse (Vaduz Mitte)", false);
  ASSERT_GE(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].name, u"Landstrasse (Vaduz Mitte)");
  EXPECT_EQ(ranked[1].name, u"Landstrasse (Schaan)");
  EXPECT_GT(ranked[0].score, ranked[1].score);
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    EXPECT_GT(ranked[i].score, 0);
    EXPECT_TRUE(ranked[i - 1].score > ranked[i].score ||
                (ranked[i - 1].score == ranked[i].score && ranked[i - 1].name < ranked[i].name));
  }
  // The score of the exact name: (8 x 11 + 3 x 10) x 100000 / (8 x 11 + 3 x 10).
  EXPECT_EQ(ranked[0].score, 100000);
  // A street sharing nothing is left out unless all streets are asked for.
  const NameWords key = AddressKeyWords(u"Landstrasse");
  EXPECT_EQ(CandidateScore(u"Bahnhof", key, AddressWeight(key), false), 0);
  EXPECT_EQ(CandidateScore(u"Bahnhof", key, AddressWeight(key), true), 100000 / (8 * 11));
  // Nothing counted on either side divides by zero: score 0.
  EXPECT_EQ(CandidateScore(u"", NameWords{}, 0, true), 0);
  // The street kind word contributes nothing.
  EXPECT_TRUE(RankStreets(streets, u"улица", false).empty());
}

TEST(AddressMatching, StreetsFarFromTheGroupAreLeftOutUnlessNamedAlike) {
  const UnitBox group{0, 0, 100, 100};
  const UnitBox near{300, 0, 400, 100};   // centres 300 apart, spreads 400: inside
  const UnitBox far{5000, 0, 5100, 100};  // 5000 apart: 4600 x 0.1 = 460 m
  EXPECT_TRUE(StreetInRange(&group, near, 0.1, 100, false));
  EXPECT_FALSE(StreetInRange(&group, far, 0.1, 100, false));
  EXPECT_TRUE(StreetInRange(&group, far, 0.1, 500, false));
  EXPECT_TRUE(StreetInRange(&group, far, 0.1, 100, true)) << "named like the group";
  EXPECT_TRUE(StreetInRange(&group, far, 0.1, 0, false)) << "everywhere";
  EXPECT_TRUE(StreetInRange(nullptr, far, 0.1, 100, false)) << "a group without coordinates filters nothing";
}

TEST(AddressMatching, TheToolsSettingsRoundTripAndThePositionStaysOnTheScreen) {
  int x = 0, y = 0;
  UnpackToolPosition(PackToolPosition(120, 340), 200, 260, 1280, 1024, x, y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 340);
  UnpackToolPosition(PackToolPosition(1200, 900), 200, 260, 1280, 1024, x, y);
  EXPECT_EQ(x, 1080);
  EXPECT_EQ(y, 764);
  UnpackToolPosition(PackToolPosition(-50, -20), 200, 260, 1280, 1024, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  bool autoIgnore = false;
  int range = 0;
  UnpackToolOptions(PackToolOptions(true, 3), autoIgnore, range);
  EXPECT_TRUE(autoIgnore);
  EXPECT_EQ(range, 3);
  EXPECT_EQ(PackToolOptions(false, 1), 2);
}

}  // namespace
}  // namespace editor
