#include "chart/model/detail/element_rows.h"
#include "maptool/towns/town_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_query.h"
#include "tests/maptool/towns/town_fixture.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

using namespace townfixture;
using searchfixture::angle;

constexpr double kUnit = 360.0 / 4294967296.0;

// ---------------------------------------------------------------- words

TEST(TownWords, SettlementTypesAndBracketsAreNotIndexed) {
  struct Case {
    const char* name;
    std::u16string text;
    bool newLayout;
    std::vector<std::uint32_t> words;
  } cases[] = {
      {"a type word and a blank", u"г Москва", false, {2}},
      {"a type word and a dot", u"г.Москва", false, {2}},
      {"round brackets end the words", u"Ивановка (Тверская обл)", false, {0}},
      {"square brackets and carets too", u"Липки [старые] ^x", false, {0}},
      {"hyphenated type word", u"р-н Выборгский", false, {4}},
      {"two words", u"Старая Русса", false, {0, 7}},
      {"two type words at most", u"г п к Тест", false, {4, 6}},
      {"a type word inside a word counts not", u"Гора", false, {0}},
      {"old layout skips the first six types", u"го Город", false, {3}},
      {"new layout keeps them at the start", u"го Город", true, {0, 3}},
      {"new layout skips them after a word", u"Город го Село", true, {0, 9}},
      {"a one-character control name", std::u16string(1, char16_t(5)), false, {}},
      {"only separators", u" - ", false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TownName_Words(c.text, c.newLayout ? 127 : 51, c.newLayout), c.words) << c.name;
}

TEST(TownWords, AWordBeyondTheByteLimitEndsTheWalk) {
  // Words at characters 0, 20 and 26: bytes 0, 40 and 52.
  const std::u16string name = u"Aaaaaaaaaaaaaaaaaaa Bbbbb Cccc";
  EXPECT_EQ(TownName_Words(name, 51, false), (std::vector<std::uint32_t>{0, 20}));
  EXPECT_EQ(TownName_Words(name, 127, true), (std::vector<std::uint32_t>{0, 20, 26}));
}

TEST(TownWords, ListNamesAreNormalised) {
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"  Town  ", u"Town"},        {u"Town, Region", u"Town (Region)"}, {u"Town(Region)", u"Town (Region)"},
               {u"Town (Region)", u"Town (Region)"}, {u"A/B", u"A (B)"},       {u"A^B", u"A (B)"},
               {u"-Town-", u"Town"},          {u"Town,", u"Town"}};
  for (const Case& c : cases) EXPECT_EQ(TownList_NormaliseName(c.in), c.out);
}

TEST(TownWords, TheAlphabetNormalisesSkipsAndCloses) {
  LetterTables_Init();
  LetterTables_AddSkip(u"~");
  TownSearchBuilder builder;
  TownSearchBuilder_Init(&builder);
  // U+2019 lies beyond the characters the alphabet takes; U+02BC is an apostrophe.
  EXPECT_TRUE(TownAlphabet_Add(&builder, u"b\ta\u02BC~\u00AB\x01\u2019"));
  EXPECT_EQ(builder.alphabet.letters, u" \"'ab");
  std::vector<std::uint8_t> codes;
  ASSERT_TRUE(TownAlphabet_Encode(&builder, u"a`b\u00BB~", &codes));
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{3, 2, 4, 1}));
  EXPECT_FALSE(TownAlphabet_Encode(&builder, u"abc", &codes));
  // 256 characters close the alphabet; a closed alphabet takes no more.
  std::u16string many;
  for (char16_t c = 0x400; c < 0x400 + 251; ++c) many.push_back(c);
  EXPECT_TRUE(TownAlphabet_Add(&builder, many));
  EXPECT_EQ(builder.alphabet.letters.size(), 256u);
  EXPECT_TRUE(builder.alphabet.closed);
  EXPECT_FALSE(builder.alphabetUsable);
  EXPECT_TRUE(TownAlphabet_Add(&builder, u"ab")) << "known characters";
  EXPECT_FALSE(TownAlphabet_Add(&builder, u"z"));
  EXPECT_EQ(builder.alphabet.letters.size(), 256u);
  LetterTables_Free();
}

TEST(TownWords, EncodingFollowsChangedLettersAndLetterTables) {
  LetterTables_Init();
  TownSearchBuilder builder;
  TownSearchBuilder_Init(&builder);
  EXPECT_TRUE(TownAlphabet_Add(&builder, u"ab-"));
  std::vector<std::uint8_t> codes;
  ASSERT_TRUE(TownAlphabet_Encode(&builder, u"a-b", &codes));
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{1, 0, 2}));
  EXPECT_FALSE(TownAlphabet_Encode(&builder, u"c", &codes));
  // A letter put in afterwards and a letter skipped afterwards both count.
  builder.alphabet.letters.push_back(u'c');
  ASSERT_TRUE(TownAlphabet_Encode(&builder, u"c", &codes));
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{3}));
  LetterTables_AddSkip(u"-");
  ASSERT_TRUE(TownAlphabet_Encode(&builder, u"a-b", &codes));
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{1, 2}));
  LetterTables_Free();
}

TEST(TownWords, DegreesAreWrittenAsPrintfWritesThem) {
  // Exact halves of the sixth decimal (rounded to even), the ends of the range,
  // values that round to a signed zero, and random angles.
  std::vector<std::int32_t> angles = {0, 1, -1, 5, -5, 6, INT32_MIN, INT32_MAX, 1 << 30, -(1 << 30), 6710887, 11930464};
  for (std::int32_t units = -200000; units < 200000; units += 7) angles.push_back(units);
  for (std::int32_t odd = 1; odd < 512; odd += 2) {  // the halves: odd multiples of 2^22
    angles.push_back(odd << 22);
    angles.push_back(-(odd << 22));
  }
  std::mt19937 random(17);
  for (int k = 0; k < 100000; ++k) angles.push_back(static_cast<std::int32_t>(random()));
  for (std::int32_t units : angles) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.6f", units * (360.0 / 4294967296.0));
    std::string text = "x";
    TownText_AppendDegrees(&text, units);
    ASSERT_EQ(text, std::string("x") + expected) << units;
  }
}

TEST(TownWords, SortPrefixesOrderAsTheirTexts) {
  // Short texts, texts holding a zero unit, units above 0x7FFF and random texts.
  std::vector<std::u16string> texts = {u"", u"A", u"AB", u"ABC", u"ABCD", u"ABCDE", u"ABCE", u"AC", u"B",
                                       std::u16string(u"A\0", 2), std::u16string(u"AB\0C", 4), u"\uFFFF", u"\u8000A"};
  std::mt19937 random(5);
  for (int k = 0; k < 2000; ++k) {
    std::u16string text;
    for (int n = random() % 7; n > 0; --n) text.push_back(static_cast<char16_t>(u'A' + random() % 3));
    texts.push_back(text);
  }
  for (const std::u16string& a : texts)
    for (const std::u16string& b : {texts[3], texts[9], texts[10], texts[200], texts[700]}) {
      const std::uint64_t pa = SearchText_Prefix(a), pb = SearchText_Prefix(b);
      if (pa != pb) {
        EXPECT_EQ(pa < pb, a < b) << std::string(a.begin(), a.end()) << " / " << std::string(b.begin(), b.end());
      }
      if (a == b) {
        EXPECT_EQ(pa, pb);
      }
    }
}

TEST(TownWords, ExtentIsTheLargerSpanOfBothBoxes) {
  TownEntry town;
  EXPECT_EQ(Town_ExtentMetres(town), 0u);
  town.houseBox = IntRect{angle(15.0), angle(60.0), angle(15.1), angle(60.2)};
  EXPECT_NEAR(Town_ExtentMetres(town), 0.2 * 111111.111, 2);
  town.streetBox = IntRect{angle(14.0), angle(60.0), angle(14.1), angle(60.1)};
  // 1.1 degrees east-west at 60 degrees north: half as many metres.
  EXPECT_NEAR(Town_ExtentMetres(town), 1.1 * 111111.111 * 0.5, 20);
}

// ---------------------------------------------------------------- lists

TEST(TownLists, LinesMergeInsertAndDelete) {
  TownSearchBuilder builder;
  TownSearchBuilder_Init(&builder);
  // A town of the street search with its street box around 55.0 / 15.0.
  TownEntry street;
  street.name = u"Beta";
  street.fromStreets = true;
  street.merges = 1;
  street.streetBox = IntRect{angle(14.99), angle(54.99), angle(15.01), angle(55.01)};
  street.pointLon = angle(15.0);
  street.pointLat = angle(55.0);
  builder.towns.push_back(street);
  const std::string list =
      "1|Towns|1251\r\n"
      "# a comment\r\n"
      "Beta|55.005|15.005|5\r\n"      // inside the street box: merges and moves the point
      "Beta|55.002|15.002|3\r\n"      // merges again, rank 3 replaces 5
      "Beta|56|16\r\n"                // far away: the town's own point still lies in its box
      "Delta|50.5|11.5\r\n"
      "Delta|50.5|11.5|2\r\n"         // a list town has no street box: a second Delta
      "Zero|0|11.5\r\n"               // no latitude: skipped
      "Gone|51|12\r\n"
      "Gone|51|12|-1\r\n"             // rank -1 deletes
      "\xCF\xF1\xEA\xEE\xE2, Region|52|13\n";  // code page 1251, second part in brackets
  ASSERT_TRUE(TownList_Read(&builder, list));
  std::vector<std::u16string> names;
  for (const TownEntry& t : builder.towns) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Beta", u"Delta", u"Delta", u"Псков (Region)"}));
  const TownEntry& beta = builder.towns[0];
  EXPECT_TRUE(beta.fromStreets);
  EXPECT_EQ(beta.merges, 4u);
  EXPECT_EQ(beta.rank, 3);
  EXPECT_EQ(beta.pointLat, angle(55.002));
  EXPECT_EQ(beta.point2Lon, angle(15.002));
  EXPECT_FALSE(beta.fromMap);
  EXPECT_EQ(builder.towns[1].rank, 2) << "the later line goes in front";
  EXPECT_EQ(builder.towns[2].rank, 0);
  EXPECT_EQ(builder.towns[3].bracket, 6);
  // A list that does not begin with "1" is not read.
  ASSERT_TRUE(TownList_Read(&builder, "2|Towns|1251\r\nOmega|50|10\r\n"));
  EXPECT_EQ(builder.towns.size(), 4u);
}

// ---------------------------------------------------------------- maps

struct TownMaps : ::testing::Test {
  TownMaps() {
    LetterTables_Init();
    TownSearchBuilder_Init(&builder);
  }
  ~TownMaps() override { LetterTables_Free(); }
  std::int32_t add(const TownMap& map) { return catalog.AddMap(writeTownMap(folder, "m.qnm", map).c_str()); }
  const TownEntry* town(const std::u16string& name) const {
    for (const TownEntry& t : builder.towns)
      if (t.name == name) return &t;
    return nullptr;
  }

  kwtest::TempFolder folder;
  kwlib::maptool::KwMapCatalog catalog;
  TownSearchBuilder builder;
};

TownMap sampleMap() {
  TownMap map;
  map.regions = {u"Main", u"Alpha", u"Beta", u"Gamma Big"};
  addStreets(&map, 0, 3, 55.5, 15.5, 0.001);
  addStreets(&map, 1, 150, 55.0, 15.0, 0.0001,
             {{angle(15.002), angle(55.002), u"1"}, {angle(15.004), angle(55.006), u"3"}});
  addStreets(&map, 2, 50, 56.0, 16.0, 0.0001);
  addStreets(&map, 3, 4, 57.0, 17.0, 0.2);  // spans 0.6 degree east-west
  map.members.push_back({"Town.txt", "1|Towns|1251\r\nBeta|56.002|16.002\r\nEpsilon|58|18|2\r\n"});
  return map;
}

TEST_F(TownMaps, StreetSearchRegionsBecomeTownsWithRanks) {
  const std::int32_t index = add(sampleMap());
  ASSERT_EQ(index, 0);
  ASSERT_TRUE(GatherMapTowns(&catalog, &builder, TownSources{}, index));
  ASSERT_NE(town(u"Alpha"), nullptr);
  const TownEntry& alpha = *town(u"Alpha");
  EXPECT_EQ(alpha.streets, 150u);
  EXPECT_EQ(alpha.houses, 2u);
  EXPECT_EQ(alpha.rank, 6) << "150 streets without a rank";
  EXPECT_EQ(town(u"Beta")->rank, 8) << "50 streets";
  EXPECT_TRUE(alpha.fromStreets && alpha.fromMap && alpha.hasValue);
  // The point is the centre of the houses, the second point that of the streets.
  EXPECT_NEAR(alpha.pointLon * kUnit, 15.003, 1e-6);
  EXPECT_NEAR(alpha.pointLat * kUnit, 55.004, 1e-6);
  EXPECT_NEAR(alpha.point2Lon * kUnit, 15.0 + 149 * 0.0001 / 2, 1e-6);
  // Boxes widened by 0.045 degree (longitude divided by the cosine).
  EXPECT_NEAR(alpha.streetBox.minY * kUnit, 55.0 - 0.045, 1e-6);
  EXPECT_NEAR(alpha.streetBox.minX * kUnit, 15.0 - 0.045 / std::cos(55.004 * M_PI / 180), 1e-5);
  // Region 0 is the map's own town at the map's centre.
  const TownEntry& main = *town(u"Main");
  EXPECT_TRUE(main.ownRegion);
  EXPECT_NEAR(main.pointLat * kUnit, 55.0, 1e-6);
  // The list line inside Beta's street box merged; Epsilon came from the list.
  EXPECT_EQ(town(u"Beta")->merges, 2u);
  EXPECT_FALSE(town(u"Beta")->fromMap);
  ASSERT_NE(town(u"Epsilon"), nullptr);
  EXPECT_EQ(town(u"Epsilon")->rank, 2);
  EXPECT_FALSE(town(u"Epsilon")->fromStreets);
}

TEST_F(TownMaps, AGlobalMapHasNoTownOfItsOwn) {
  TownMap map = sampleMap();
  map.extraKeys = "#globalMap:1";
  const std::int32_t index = add(map);
  ASSERT_TRUE(GatherMapTowns(&catalog, &builder, TownSources{}, index));
  EXPECT_EQ(town(u"Main"), nullptr);
  EXPECT_NE(town(u""), nullptr);
}

TEST_F(TownMaps, AddingAMapGathersAgainWhenItsPreparedTownsDoNotFit) {
  const std::int32_t index = add(sampleMap());
  std::uint32_t count = 0, codePage = 0;
  // Prepared from the street search and lists, added from the map's own town search (it has none).
  ASSERT_TRUE(TownSearchBuilder_PrepareMap(&catalog, &builder, TownSources{}, index));
  EXPECT_FALSE(TownSearchBuilder_AddMap(&catalog, &builder, index, false, TownSources{true, true}, &count, &codePage));
  // Towns changed after the preparation: the map's towns are gathered again.
  ASSERT_TRUE(TownSearchBuilder_PrepareMap(&catalog, &builder, TownSources{}, index));
  ASSERT_TRUE(TownList_Read(&builder, "1|Towns|1251\r\nOmega|50|10\r\n"));
  ASSERT_TRUE(TownSearchBuilder_AddMap(&catalog, &builder, index, false, TownSources{}, &count, &codePage));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(town(u"Omega"), nullptr);
}

TEST_F(TownMaps, TheNewLayoutLoadsBackWithItsGridAndMainTowns) {
  const std::int32_t index = add(sampleMap());
  EXPECT_TRUE(TownSearchBuilder_PrepareMap(&catalog, &builder, TownSources{}, index));
  std::uint32_t count = 0, codePage = 0;
  ASSERT_TRUE(TownSearchBuilder_AddMap(&catalog, &builder, index, true, TownSources{}, &count, &codePage));
  EXPECT_EQ(count, 4u) << "Alpha, Beta, Gamma Big and Epsilon; the own town is not written";
  EXPECT_EQ(codePage, 1251u);
  // The town spanning 0.6 degree east-west is logged, and still written.
  EXPECT_NE(builder.log.find(u"\t\tWarning! Town 'Gamma Big' (with addresses) has the size more than 20 km ("),
            std::u16string::npos);
  const std::string path = (folder.path() / "out.tnm").string();
  ASSERT_TRUE(TownSearchBuilder_Write("", &builder, false, true, path.c_str(), codePage));

  SearchData data;
  SearchData_Init(&data);
  auto* stream = new KwStreamBinFile;
  ASSERT_TRUE(cStdFile_OpenRead(stream->file(), path.c_str()));
  ASSERT_TRUE(SearchData_Load(0, &data, stream, 64, 0, true));
  EXPECT_EQ(data.header.version, 10);
  EXPECT_EQ(data.header.kind, 2u);
  EXPECT_EQ(data.header.columns, 64);
  EXPECT_EQ(data.cells.count, 64u * 64u);
  std::uint32_t inCells = 0;
  for (std::uint32_t c = 0; c < data.cells.count; ++c)
    inCells += platform::bytes::loadU32le(static_cast<const std::uint8_t*>(data.cells.items) + 8 * c + 4);
  EXPECT_EQ(inCells, 4u);
  data.query.text = u"gam";
  ASSERT_TRUE(SearchData_StartNameSearch(&data));
  SearchMatch match;
  ASSERT_TRUE(SearchData_NextMatch(&data, &match));
  EXPECT_EQ(match.name, u"Gamma Big");
  std::uint16_t streets = 0;
  double kilometres = 0, houses = 0;
  std::uint8_t flagsAndRank[2] = {};
  ASSERT_TRUE(SearchData_TownAttributes(&data, match.recordOffset, &streets, &kilometres, &houses, flagsAndRank));
  EXPECT_EQ(streets, 4);
  EXPECT_NEAR(kilometres, (0.6 + 0.09 / std::cos(57 * M_PI / 180)) * 111.111 * std::cos(57 * M_PI / 180), 0.5);
  EXPECT_EQ(flagsAndRank[1], 8);
  // The cursor moves past the name and the two words after it.
  std::uint32_t head[3] = {}, cursor = 0;
  std::u16string name;
  ASSERT_TRUE(SearchData_GetRecord(&data, head, &cursor, match.recordOffset | kSearchRecordRef, &name));
  EXPECT_EQ(cursor, match.recordOffset + 12 + 1 + 9 + 4);
  // "Big" is a word of its own.
  data.query.text = u"big";
  data.query.visited.assign(data.query.visited.size(), 0);
  ASSERT_TRUE(SearchData_StartNameSearch(&data));
  ASSERT_TRUE(SearchData_NextMatch(&data, &match));
  EXPECT_EQ(match.name, u"Gamma Big");
  SearchData_Destroy(&data);

  // The main-town list: the title line, a line per town by rank, a zero byte.
  const std::string mtown = kwtest::readFile(folder.path() / "out.mtown");
  const std::string title = "1|\xC3\xEB\xE0\xE2\xED\xFB\xE5 \xED\xE0\xF1\xE5\xEB\xB8\xED\xED\xFB\xE5 \xEF\xF3\xED\xEA\xF2\xFB|1251\r\n";
  ASSERT_GE(mtown.size(), title.size());
  EXPECT_EQ(mtown.substr(0, title.size()), title);
  EXPECT_EQ(mtown.back(), '\0');
  const std::size_t epsilon = mtown.find("Epsilon|58.000000|18.000000|2\r\n");
  const std::size_t alpha = mtown.find("Alpha|");
  EXPECT_NE(epsilon, std::string::npos);
  EXPECT_LT(epsilon, alpha) << "rank 2 before rank 6";
}

TEST_F(TownMaps, TheOldLayoutLoadsBackThroughTheOldLoader) {
  const std::int32_t index = add(sampleMap());
  std::uint32_t count = 0, codePage = 0;
  ASSERT_TRUE(TownSearchBuilder_AddMap(&catalog, &builder, index, false, TownSources{}, &count, &codePage));
  const std::string path = (folder.path() / "old.tnm").string();
  ASSERT_TRUE(TownSearchBuilder_Write("", &builder, false, false, path.c_str(), codePage));
  SearchData data;
  SearchData_Init(&data);
  auto* stream = new KwStreamBinFile;
  ASSERT_TRUE(cStdFile_OpenRead(stream->file(), path.c_str()));
  ASSERT_TRUE(SearchData_LoadTownsOld(&data, stream));
  EXPECT_EQ(data.header.version, 6);
  std::int64_t cursor = -1;
  const std::uint8_t* record = nullptr;
  std::u16string name;
  std::set<std::u16string> names;
  while (SearchData_NextOldTownRecord(&data.records, &cursor, &record, &name)) {
    names.insert(name);
    if (name == u"Alpha") {
      EXPECT_EQ(platform::bytes::loadU16le(record + 8), 150);
    }
  }
  EXPECT_EQ(names, (std::set<std::u16string>{u"Alpha", u"Beta", u"Gamma Big", u"Epsilon"}));
  // Index entries sorted by word; the letter table counts them by first letter.
  EXPECT_EQ(data.nameIndex.count, 5u) << "Gamma and Big";
  const auto* letters = static_cast<const std::uint8_t*>(data.letters.items);
  ASSERT_GT(data.letters.count, u'G');
  EXPECT_EQ(platform::bytes::loadU32le(letters + 8 * u'G' + 4), 1u);
  EXPECT_EQ(platform::bytes::loadU32le(letters + 8 * u'B'), 1u) << "Beta and Big start at entry 1";
  EXPECT_EQ(platform::bytes::loadU32le(letters + 8 * u'B' + 4), 2u);
  SearchData_Destroy(&data);
}

TEST_F(TownMaps, LongNamesAreCutAndYoIsLogged) {
  TownMap map;
  map.withStreetSearch = false;
  const std::string longName = std::string(100, 'a') + " " + std::string(40, 'b');  // 141 characters
  map.members.push_back({"Town.txt", "1|Towns|1251\r\n\xA8\xEB\xEA\xE8\xED\xEE|50|10\r\n" + longName + "|51|11\r\n"});
  const std::int32_t index = add(map);
  std::uint32_t count = 0, codePage = 0;
  ASSERT_TRUE(TownSearchBuilder_AddMap(&catalog, &builder, index, false, TownSources{}, &count, &codePage));
  EXPECT_EQ(count, 2u) << "both towns are written";
  EXPECT_NE(builder.log.find(u"\t\tError! Town '\u0401\u043B\u043A\u0438\u043D\u043E' contains incorrect symbols.\n"),
            std::u16string::npos);
  // The old layout cuts a name of 122 characters or more after its last blank before character 122.
  std::set<std::u16string> names;
  std::size_t at = 0;
  while (at + 12 < builder.records.size()) {
    std::u16string name;
    for (at += 12; platform::bytes::loadU16le(builder.records.data() + at) != 0; at += 2)
      name.push_back(platform::bytes::loadU16le(builder.records.data() + at));
    at += 2;
    names.insert(name);
  }
  EXPECT_EQ(names.count(std::u16string(100, u'a') + u" "), 1u);
}

TEST_F(TownMaps, ATownNamedWithItsRegionInParenthesesIsCodedWhole) {
  TownMap map;
  map.withStreetSearch = false;
  map.members.push_back({"Town.txt", "1|Towns|1251\r\nVaduz, Liechtenstein|47.14|9.52\r\nSchaan|47.17|9.51\r\n"});
  const std::int32_t index = add(map);
  ASSERT_TRUE(TownSearchBuilder_PrepareMap(&catalog, &builder, TownSources{}, index));
  std::uint32_t count = 0, codePage = 0;
  ASSERT_TRUE(TownSearchBuilder_AddMap(&catalog, &builder, index, true, TownSources{}, &count, &codePage));
  EXPECT_EQ(count, 2u);
  EXPECT_NE(town(u"Vaduz (Liechtenstein)"), nullptr);
}

TEST_F(TownMaps, ACharacterOutsideTheClosedAlphabetFailsTheNewLayout) {
  const std::int32_t index = add(sampleMap());
  // 250 characters of other maps: the names of this one close the alphabet.
  for (char16_t c = 0x3000; c < 0x3000 + 250; ++c) builder.alphabet.letters.push_back(c);
  EXPECT_FALSE(TownSearchBuilder_PrepareMap(&catalog, &builder, TownSources{}, index));
  EXPECT_TRUE(builder.alphabet.closed);
  EXPECT_EQ(builder.alphabet.letters.size(), 256u);
  std::uint32_t count = 0, codePage = 0;
  EXPECT_FALSE(TownSearchBuilder_AddMap(&catalog, &builder, index, true, TownSources{}, &count, &codePage));
}

}  // namespace
