#include "chart/model/detail/element_rows.h"
#include "maptool/streets/street_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/streams.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_query.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/test_support.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

constexpr double kUnit = 360.0 / 4294967296.0;

std::int32_t angleOf(double degrees) { return static_cast<std::int32_t>(degrees * 11930464.711111112); }

// ---------------------------------------------------------------- texts

TEST(StreetTexts, TownsAfterCaretOrSlashGoInParentheses) {
  struct Case {
    std::u16string in, out;
    std::int32_t at;
  } cases[] = {{u"Lenina^Moskva", u"Lenina (Moskva)", 6}, {u"A/B", u"A (B)", 1},   {u"A ^B", u"A (B)", 2},
               {u"A^ B", u"A (B)", 1},                    {u"A^B^C", u"A (BC)", 1}, {u"Plain", u"Plain", -1}};
  for (const Case& c : cases) {
    std::u16string text = c.in;
    EXPECT_EQ(wstr_CaretToParens(&text), c.at) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(text, c.out);
  }
}

TEST(StreetTexts, HouseNumbersLoseBlanksAndTheBuildingWord) {
  StreetSearchBuilder builder;
  StreetSearchBuilder_Init(&builder, true);
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"12 корп. 3", u"12к3"}, {u"12 КОРП. 3", u"12К3"}, {u"12к3", u"12к3"},     {u"12 к. 3", u"12к3"},
               {u"5 корпус 2", u"5корпус2"}, {u"7 А", u"7А"},     {u"\t9\t", u"9"},      {u"4к", u"4к"}};
  for (const Case& c : cases) EXPECT_EQ(NormaliseHouseText(&builder, c.in), c.out);
  builder.normaliseHouses = false;
  EXPECT_EQ(NormaliseHouseText(&builder, u"12 корп. 3"), u"12 корп. 3");
  EXPECT_EQ(NormaliseHouseText(&builder, std::u16string(300, u'1')).size(), 256u);
}

TEST(StreetTexts, IndexedWordsOfStreetNames) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::uint32_t> words, oldWords;
  } cases[] = {
      {"type word, one word, a town", u"ул. Ленина (Москва)", {4}, {4, 12}},
      {"two type words", u"пр-д Мира", {5}, {5}},
      {"two words", u"Park Lane", {0, 5}, {0, 5}},
      {"after a slash one letter counts", u"A/B", {0, 2}, {0}},
      {"one letter alone", u"X", {}, {}},
      {"the caret ends the words", u"Lenina^Moskva", {0}, {0}},
      {"leading quotes and brackets", u"\"Victory\" Park", {1, 10}, {1, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StreetName_Words(c.text), c.words) << c.name;
    EXPECT_EQ(StreetName_WordsOld(c.text), c.oldWords) << c.name;
  }
  // Character positions from 64 are not indexed; the old layout stops at byte 62.
  std::u16string longName(20, u'a');
  longName.append(1, u' ').append(44, u'b').append(u" cc");
  EXPECT_EQ(StreetName_Words(longName), (std::vector<std::uint32_t>{0, 21}));
  EXPECT_EQ(StreetName_WordsOld(longName), (std::vector<std::uint32_t>{0, 21}));
  EXPECT_EQ(StreetName_WordsOld(u"aaaaaaaaaaaaaaaaaaaaaaaaa bb"), (std::vector<std::uint32_t>{0}));
}

// ---------------------------------------------------------------- address member

struct AddressStreet {
  std::uint32_t item;
  std::vector<std::pair<double, std::string>> houses;  // latitude in radians (longitude = twice), text
};

std::vector<std::uint8_t> addressMember(const std::vector<AddressStreet>& streets) {
  std::vector<std::uint8_t> entries, data;
  auto put32 = [](std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto putFloat = [&](std::vector<std::uint8_t>* out, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
  };
  for (const AddressStreet& s : streets) {
    const auto offset = static_cast<std::uint32_t>(data.size());
    for (const auto& [radians, text] : s.houses) {
      putFloat(&data, static_cast<float>(radians));
      putFloat(&data, static_cast<float>(radians * 2));
      data.insert(data.end(), text.begin(), text.end());
      data.push_back(0);
    }
    put32(&entries, s.item);
    put32(&entries, offset);
    put32(&entries, static_cast<std::uint32_t>(data.size()) - offset);
  }
  std::vector<std::uint8_t> bytes = {0x70, 0x03};
  put32(&bytes, static_cast<std::uint32_t>(streets.size()));
  bytes.insert(bytes.end(), entries.begin(), entries.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

TEST(StreetAddress, MembersAreCheckedAndRead) {
  StreetSearchBuilder builder;
  StreetSearchBuilder_Init(&builder, true);
  std::vector<std::int32_t> items;
  const std::vector<std::uint8_t> good =
      addressMember({{1, {{0.9, "2->6"}, {0.9001, "6"}, {0.9002, "8"}}}, {0, {{0.91, "1"}, {0.912, "3"}}}});
  EXPECT_EQ(ReadAddressMember(&builder, good.data(), good.size(), 3, &items), 0);
  EXPECT_EQ(items, (std::vector<std::int32_t>{1, 0, -1}));
  ASSERT_EQ(builder.addresses.size(), 2u);
  EXPECT_EQ(builder.addresses[0].houses.size(), 3u);
  EXPECT_EQ(builder.addresses[0].houses[0].lat, static_cast<std::int32_t>(double(0.9f) * kStreetRadiansToUnits));
  EXPECT_EQ(builder.addresses[0].houses[0].lon, static_cast<std::int32_t>(double(1.8f) * kStreetRadiansToUnits));
  EXPECT_FALSE(builder.sortHouses) << "a street's first house opens a range";
  EXPECT_NE(builder.alphabet.letters.find(u'>'), std::u16string::npos);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t items;
    std::int32_t result;
  } cases[] = {
      {"shorter than its head", {0x70, 0x03, 0, 0}, 3, -7},
      {"another first word", [] { auto b = addressMember({}); b[0] = 0x71; return b; }(), 3, -7},
      {"more streets than items", addressMember({{0, {}}, {1, {}}}), 1, -7},
      {"entries past the end", [] { auto b = addressMember({{0, {}}}); b.resize(10); return b; }(), 3, -7},
      {"plain houses", addressMember({{0, {{0.5, "1"}, {0.5, "3"}}}}), 3, 0},
      {"a range closed by another number", addressMember({{0, {{0.5, "2->10"}, {0.5, "8"}}}}), 3, 1},
      {"a range opened inside a range", addressMember({{0, {{0.5, "2->10"}, {0.5, "4->6"}}}}), 3, 1},
      {"a street item beyond the items", addressMember({{5, {{0.5, "1"}}}}), 3, 1},
      {"house data past the end",
       [] {
         auto b = addressMember({{0, {{0.5, "1"}}}});
         platform::bytes::storeU32le(b.data() + 10, 0xFFFFFFF0u);  // offset near 2^32: no wrap
         return b;
       }(),
       3, 1},
  };
  for (const Case& c : cases) {
    StreetSearchBuilder_Init(&builder, true);
    EXPECT_EQ(ReadAddressMember(&builder, c.bytes.data(), c.bytes.size(), c.items, &items), c.result) << c.name;
  }
  EXPECT_EQ(ReadAddressMember(&builder, nullptr, 0, 3, &items), 3);
  EXPECT_TRUE(builder.sortHouses);
}

// ---------------------------------------------------------------- whole files

struct StreetFiles : ::testing::Test {
  StreetFiles() { LetterTables_Init(); }
  ~StreetFiles() override {
    SearchData_Destroy(&data);
    LetterTables_Free();
  }
  StreetInput street(const std::u16string& name, double lat, double lon, std::int32_t address = -1,
                     std::int32_t roadClass = 0) {
    StreetInput s;
    s.name = name;
    s.address = address;
    s.roadClass = roadClass;
    s.extents = {angleOf(lon), angleOf(lat), angleOf(lon + 0.01), angleOf(lat + 0.005), angleOf(lon + 0.004),
                 angleOf(lat + 0.002)};
    return s;
  }
  std::int32_t build(bool newLayout, const std::vector<StreetInput>& streets, const std::vector<std::uint8_t>* address,
                     const std::u16string& mainTown = u"Hauptstadt") {
    StreetSearchBuilder_Init(&builder, newLayout);
    std::vector<std::int32_t> items;
    const std::int32_t read = ReadAddressMember(&builder, address ? address->data() : nullptr,
                                                       address ? address->size() : 0,
                                                       static_cast<std::uint32_t>(streets.size()), &items);
    if (read < 0) return read;
    builder.status = read;
    EXPECT_TRUE(StreetSearch_SetMainTown(&builder, mainTown, u"Default"));
    StreetSearch_MakeRecords(&builder, streets);
    return StreetSearch_Write(&builder, streets, path().c_str(), 0x7275, 12, 3);
  }
  std::string path() const { return (folder.path() / "m.ist").string(); }
  bool load() {
    SearchData_Destroy(&data);
    SearchData_Init(&data);
    auto* stream = new KwStreamBinFile;
    if (!cStdFile_OpenRead(stream->file(), path().c_str())) {
      delete stream;
      return false;
    }
    return SearchData_Load(0, &data, stream, 56, 0, true);
  }
  std::vector<SearchMatch> search(const std::u16string& text) {
    data.query.text = text;
    data.query.visited.assign(data.query.visited.size(), 0);
    std::vector<SearchMatch> matches;
    SearchMatch match;
    if (SearchData_StartNameSearch(&data))
      while (SearchData_NextMatch(&data, &match)) matches.push_back(match);
    return matches;
  }
  std::u16string regionName(std::uint32_t region) {
    const auto* record = static_cast<const std::uint8_t*>(data.regions.items) + 12 * region;
    std::u16string name;
    for (std::uint32_t at = platform::bytes::loadU32le(record + 8); at < data.wideNames.count; ++at) {
      const char16_t c = SearchArray_Unit(&data.wideNames, at);
      if (c == 0) break;
      name.push_back(c);
    }
    return name;
  }

  kwtest::TempFolder folder;
  StreetSearchBuilder builder;
  SearchData data{};
};

std::vector<std::pair<double, std::string>> numbered(int n) {
  std::vector<std::pair<double, std::string>> houses;
  for (int k = n; k >= 1; --k) houses.push_back({0.95 + k * 1e-6, std::to_string(k)});
  return houses;
}

TEST_F(StreetFiles, TheNewLayoutReadsBackWithTownsBoxesAndHouses) {
  const std::vector<std::uint8_t> address =
      addressMember({{0, numbered(101)}, {1, numbered(4)}, {2, numbered(5)}, {3, {{0.96, "12 \xEA\xEE\xF0\xEF. 3"}}}});
  std::vector<StreetInput> streets = {street(u"Alpha", 55.0, 15.0, 0), street(u"Beta", 55.1, 15.1, 1),
                                      street(u"Gamma", 55.2, 15.2, 2), street(u"ул. Ленина (Москва)", 55.3, 15.3, 3),
                                      street(u"Lindenweg^Bergdorf", 55.4, 15.4)};
  streets[1].linkedTown = u"Default";
  ASSERT_EQ(build(true, streets, &address), 0) << std::string(builder.log.begin(), builder.log.end());
  ASSERT_TRUE(load());
  EXPECT_EQ(data.header.version, 7);
  EXPECT_EQ(data.header.language, 0x7275);
  EXPECT_EQ(data.header.mapVersion, 12);
  EXPECT_EQ(data.header.mapSubVersion, 3);
  EXPECT_NEAR(data.header.south, 55.0, 1e-6);
  EXPECT_NEAR(data.header.north, 55.405, 1e-6);
  EXPECT_EQ(data.streetPositions.count, 5u);

  // House bits: 101 houses set bit 15, 4 houses bit 14, 5 neither.
  struct Bits {
    const char16_t* key;
    bool many, few;
  } bits[] = {{u"alpha", true, false}, {u"beta", false, true}, {u"gamma", false, false}};
  for (const Bits& b : bits) {
    const std::vector<SearchMatch> found = search(b.key);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].manyHouses, b.many);
    EXPECT_EQ(found[0].fewHouses, b.few);
  }
  // Houses are sorted by number when no street opens with a range.
  const SearchMatch alpha = search(u"alpha")[0];
  ASSERT_TRUE(SearchData_StartHouses(&data, alpha.recordOffset));
  double lat = 0, lon = 0;
  std::u16string number;
  std::vector<std::u16string> numbers;
  while (SearchData_NextHouse(&data, &lat, &lon, &number)) numbers.push_back(number);
  ASSERT_EQ(numbers.size(), 101u);
  EXPECT_EQ(numbers.front(), u"1");
  EXPECT_EQ(numbers.back(), u"101");
  // Box and reference point.
  double south = 0, west = 0, north = 0, east = 0;
  std::uint32_t houses = 0;
  ASSERT_TRUE(SearchData_StreetBox(&data, alpha.recordOffset, &south, &west, &north, &east, &houses));
  EXPECT_NEAR(west, 15.0, 16 * kUnit);
  EXPECT_NEAR(east, 15.01, 32 * kUnit);
  EXPECT_NEAR(alpha.latitude, 55.002, 1e-6);

  // The town in parentheses is the street's region; the type word is not indexed.
  const std::vector<SearchMatch> lenina = search(u"лен");
  ASSERT_EQ(lenina.size(), 1u);
  EXPECT_EQ(lenina[0].name, u"ул. Ленина (Москва)");
  EXPECT_EQ(regionName(lenina[0].region), u"Москва");
  EXPECT_TRUE(search(u"ул").empty());
  EXPECT_TRUE(search(u"моск").empty()) << "the town is not indexed";
  ASSERT_TRUE(SearchData_StartHouses(&data, lenina[0].recordOffset));
  ASSERT_TRUE(SearchData_NextHouse(&data, &lat, &lon, &number));
  EXPECT_EQ(number, u"12к3");
  // "street^town" is stored as the street, a blank and the town in parentheses.
  const std::vector<SearchMatch> linden = search(u"linden");
  ASSERT_EQ(linden.size(), 1u);
  EXPECT_EQ(linden[0].name, u"Lindenweg (Bergdorf)");
  EXPECT_EQ(regionName(linden[0].region), u"Bergdorf");
  EXPECT_EQ(regionName(0), u"Hauptstadt");
  // Region flags: 2 for the map's own town, 8 for the default town, which
  // Beta links (flag 4; Beta's region remembers it + 1).
  const auto* regions = static_cast<const std::uint8_t*>(data.regions.items);
  EXPECT_EQ(platform::bytes::loadU16le(regions + 4) & 0x7FFF, 2);
  std::uint32_t defaultRegion = 0;
  for (std::uint32_t r = 0; r < data.regions.count; ++r)
    if (regionName(r) == u"Default") defaultRegion = r;
  ASSERT_NE(defaultRegion, 0u);
  EXPECT_EQ(platform::bytes::loadU16le(regions + 12 * defaultRegion + 4) & 0x7FFF, 8 | 4);
  EXPECT_EQ(platform::bytes::loadU16le(regions + 6), defaultRegion + 1);
}

TEST_F(StreetFiles, StatusesOfTheNewLayout) {
  // No address member: status 3, no houses.
  ASSERT_EQ(build(true, {street(u"Alpha", 55, 15, 0)}, nullptr), 3);
  ASSERT_TRUE(load());
  EXPECT_FALSE(SearchData_StartHouses(&data, search(u"alpha")[0].recordOffset));
  // A main road whose name has no word left: status 2 and the log line.
  const std::vector<std::uint8_t> none = addressMember({});
  EXPECT_EQ(build(true, {street(u"ул. X", 55, 15, -1, 2)}, &none), 2);
  EXPECT_NE(builder.log.find(u"The street 'ул. X' after the parsing has no name.\r\n"), std::u16string::npos);
  EXPECT_NE(builder.log.find(u"\tStreets not linked to towns towns\r\n"), std::u16string::npos);
  // An inconsistent range: status 1, the file is still written.
  const std::vector<std::uint8_t> bad = addressMember({{0, {{0.9, "2->10"}, {0.9, "8"}}}});
  EXPECT_EQ(build(true, {street(u"Alpha", 55, 15, 0)}, &bad), 1);
  EXPECT_TRUE(load());
  // A house number with a character the full alphabet could not take.
  StreetSearchBuilder_Init(&builder, true);
  for (char16_t c = 0x3000; c < 0x3000 + 240; ++c) builder.alphabet.letters.push_back(c);
  std::vector<std::int32_t> items;
  const std::vector<std::uint8_t> odd =
      addressMember({{0, {{0.9, "1\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1"}}}});
  ASSERT_EQ(ReadAddressMember(&builder, odd.data(), odd.size(), 1, &items), 0);
  EXPECT_TRUE(builder.alphabet.closed);
  builder.alphabet.letters.erase(builder.alphabet.letters.begin());  // room for the names
  builder.alphabet.closed = false;
  ASSERT_TRUE(StreetSearch_SetMainTown(&builder, u"T", u""));
  const std::vector<StreetInput> one = {street(u"T", 55, 15, 0)};
  EXPECT_EQ(StreetSearch_MakeRecords(&builder, one), 1);
  EXPECT_NE(builder.log.find(u"In the street 'T' there are incorrect adresses.\r\n"), std::u16string::npos);
  EXPECT_EQ(builder.log.find(u"incorrect adresses", builder.log.find(u"incorrect adresses") + 1), std::u16string::npos)
      << "logged once";
  // More than 256 characters in the names.
  std::vector<StreetInput> wide;
  for (char16_t c = 0x100; c < 0x100 + 300; ++c) wide.push_back(street(std::u16string(2, c), 55, 15));
  EXPECT_EQ(build(true, wide, &none), -8);
}

TEST_F(StreetFiles, EqualWordsSortALargeStreetFirst) {
  const std::vector<std::uint8_t> none = addressMember({});
  struct Case {
    const char* name;
    double bigger;  // the size of B's box against A's
    std::vector<std::u16string> order;
  } cases[] = {{"five times larger", 6.0, {u"B Ring", u"A Ring"}}, {"similar sizes", 4.0, {u"A Ring", u"B Ring"}}};
  for (const Case& c : cases) {
    std::vector<StreetInput> streets = {street(u"A Ring", 55, 15), street(u"B Ring", 55.1, 15.1)};
    StreetExtents& b = streets[1].extents;
    b.eastLon = b.westLon + static_cast<std::int32_t>((streets[0].extents.eastLon - streets[0].extents.westLon) * c.bigger);
    b.northLat = b.southLat + static_cast<std::int32_t>((streets[0].extents.northLat - streets[0].extents.southLat) * c.bigger);
    ASSERT_EQ(build(true, streets, &none), 0) << c.name;
    ASSERT_TRUE(load());
    std::vector<std::u16string> names;
    for (const SearchMatch& m : search(u"ring")) names.push_back(m.name);
    EXPECT_EQ(names, c.order) << c.name;
  }
}

TEST_F(StreetFiles, TheSecondIndexOnlyForSubstitutedLetters) {
  LetterTables_AddEqGroup(u"E\u00C9");
  LetterTables_SortEq();
  const std::vector<std::uint8_t> none = addressMember({});
  ASSERT_EQ(build(true, {street(u"Alpha", 55, 15)}, &none), 0);
  ASSERT_TRUE(load());
  EXPECT_FALSE(SearchData_HasSecondIndex(&data));
  ASSERT_EQ(build(true, {street(u"Alpha", 55, 15), street(u"\u00C9toile", 55, 15), street(u"Ende", 55, 15)}, &none), 0);
  ASSERT_TRUE(load());
  EXPECT_TRUE(SearchData_HasSecondIndex(&data));
  std::vector<std::u16string> names;
  for (const SearchMatch& m : search(u"\u00E9")) names.push_back(m.name);
  EXPECT_EQ(names, std::vector<std::u16string>{u"\u00C9toile"}) << "the raw key must begin the name too";
}

TEST_F(StreetFiles, MoreRegionsThanTheLimitFail) {
  const std::vector<std::uint8_t> none = addressMember({});
  std::vector<StreetInput> streets;
  for (std::uint32_t k = 0; k < kStreetMaxRegions; ++k)
    streets.push_back(street(u"Weg (T" + std::u16string(1, char16_t(u'a' + k % 26)) + std::u16string(1, char16_t(0x4E00 + k / 26)) + u")", 55, 15));
  EXPECT_EQ(build(false, streets, &none), -9);
  streets.pop_back();
  EXPECT_EQ(build(false, streets, &none), 0) << "16381 towns and the map's own";
}

TEST_F(StreetFiles, TheOldLayoutKeepsHouseBlocksAndJunctions) {
  const std::vector<std::uint8_t> address =
      addressMember({{0, {{0.9, "2->6"}, {0.9002, "6"}, {0.9004, "9"}}}, {1, {{0.91, "1"}}}});
  std::vector<StreetInput> streets = {street(u"Ahornweg (Dorf)", 55.0, 15.0, 0), street(u"Birkenweg", 55.1, 15.1, 1),
                                      street(u"Zedernweg", 55.2, 15.2)};
  streets[0].junctions = {{2, angleOf(15.005), angleOf(55.001)}, {1, angleOf(15.006), angleOf(55.002)}};
  ASSERT_EQ(build(false, streets, &address), 0);
  ASSERT_TRUE(load());
  EXPECT_EQ(data.header.version, 5);
  EXPECT_FALSE(data.mapped);
  EXPECT_EQ(data.nameIndex.itemSize, 9u);
  EXPECT_EQ(SearchData_RecordName(&data, 0), u"Ahornweg") << "the town is cut off";
  EXPECT_EQ(data.header.streetPositions.count, 3u);
  // Houses: the range expanded, the data's order kept (a range opens a street).
  ASSERT_TRUE(SearchData_StartHouses(&data, 0));
  double lat = 0, lon = 0;
  std::u16string number;
  std::vector<std::u16string> numbers;
  while (SearchData_NextHouse(&data, &lat, &lon, &number)) numbers.push_back(number);
  EXPECT_EQ(numbers, (std::vector<std::u16string>{u"2", u"4", u"6", u"9"}));
  // The house block: box, two junctions sorted by the other street's name,
  // each with the other street's record offset.
  const auto* blocks = static_cast<const std::uint8_t*>(nullptr);
  std::vector<std::uint8_t> file;
  {
    const std::string bytes = kwtest::readFile(path());
    file.assign(bytes.begin(), bytes.end());
    blocks = file.data() + platform::bytes::loadU32le(file.data() + 144);
  }
  EXPECT_EQ(static_cast<std::int32_t>(platform::bytes::loadU32le(blocks)), angleOf(15.0));
  // First positions, 4 bytes each: the streets' first entries in the sorted index.
  const std::uint8_t* positions = file.data() + data.header.streetPositions.offset;
  for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(platform::bytes::loadU32le(positions + 4 * k), k);
  EXPECT_EQ(platform::bytes::loadU16le(blocks + 16), 0x8002);
  EXPECT_EQ(platform::bytes::loadU16le(blocks + 18), 3);
  const std::uint32_t birken = platform::bytes::loadU32le(blocks + 20);
  const std::uint32_t zedern = platform::bytes::loadU32le(blocks + 32);
  EXPECT_EQ(SearchData_RecordName(&data, birken), u"Birkenweg");
  EXPECT_EQ(SearchData_RecordName(&data, zedern), u"Zedernweg");
  // Letter table: one entry per first letter of the indexed words.
  const auto* letters = static_cast<const std::uint8_t*>(data.letters.items);
  ASSERT_GT(data.letters.count, std::uint32_t(u'Z'));
  EXPECT_EQ(platform::bytes::loadU32le(letters + 8 * u'B'), 1u);
  EXPECT_EQ(platform::bytes::loadU32le(letters + 8 * u'Z' + 4), 1u);
  EXPECT_EQ(regionName(1), u"Dorf");
}

}  // namespace
