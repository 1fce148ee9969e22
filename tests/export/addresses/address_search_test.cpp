// The address search of a finished package: streets grouped from the
// information router cell, their towns, words, crossings and house numbers
// read back through the search reader; the statuses and their messages;
// town names, street words and middle points.

#include "export/addresses/address_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "kwlib/search/search_header.h"
#include "tests/export/search_package_kit.h"
#include "tests/kwlib/test_support.h"

namespace {

namespace wb = kwlib::workbench;
using searchkit::House;
using searchkit::LoadedSearch;
using searchkit::Package;
using searchkit::Road;

// Roads 1 and 2 are one street, roads 3 and 7 meet it at (1000, 0) and
// (2000, 0); road 4 differs from it only in letter case; road 6 is no street.
Package cityPackage() {
  Package p;
  p.roads = {
      {u"Lindenweg", {{{0, 0}, {1000, 0}}}},
      {u"Lindenweg", {{{1000, 0}, {2000, 0}}}},
      {u"Ahornweg (Dorf^Ost)", {{{1000, 0}, {1000, 800}}, {{1000, 800}, {1000, 1000}}}, true, u"Kreis"},
      {u"lindenweg", {{{5000, 5000}, {6000, 5000}}}},
      {u"улица Ленина", {{{9000, 0}, {9000, 500}}}},
      {u"Bach", {{{0, 0}, {0, 3000}}}, false},
      {u"Aaweg", {{{2000, 0}, {2000, 500}}}},  // meets Lindenweg's far end; first by name
  };
  p.withAddress = true;
  p.houses = {{2, {{0.96f, 0.65f, "5"}, {0.96f, 0.65f, "1"}, {0.96f, 0.65f, "3"}}},
              {4, {{0.97f, 0.66f, "7"}}}};
  return p;
}

class AddressSearchTest : public ::testing::Test {
 protected:
  std::string build(const Package& package, std::string* message, int* result) {
    const std::string path = package.write((folder.path() / "m.qnm").string());
    *result = BuildAddressSearch(path.c_str(), message);
    return kwtest::readFile(folder.path() / "m.ist");
  }

  kwtest::TempFolder folder;
};

TEST_F(AddressSearchTest, StreetsWithTownsWordsCrossingsAndHouses) {
  std::string message;
  int result = 0;
  LoadedSearch file(build(cityPackage(), &message, &result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(message, "");
  ASSERT_TRUE(file.loaded);

  SearchHeader header;
  ASSERT_TRUE(SearchHeader_Read(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), 216, &header));
  EXPECT_EQ(header.version, 5);
  EXPECT_EQ(header.kind, 3u);
  EXPECT_EQ(header.mapVersion, 7);
  EXPECT_EQ(header.mapSubVersion, 3);
  EXPECT_EQ(header.headerSize, 216u);
  EXPECT_EQ(header.flags, 0u);
  EXPECT_EQ(std::make_tuple(header.south, header.west, header.north, header.east), std::make_tuple(0.0, 0.0, 0.0, 0.0));
  EXPECT_EQ(header.classCodes.offset, 0u) << "no array at 80";
  EXPECT_EQ(header.narrowNames.count, 0u) << "an empty array at 88";
  EXPECT_NE(header.narrowNames.offset, 0u);
  EXPECT_EQ(header.streetPositions.count, 8u) << "one map entry per object, the placeholder 0 included";

  // Every street by a prefix of each of its words.
  struct Case {
    std::u16string prefix;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"LIND", {u"Lindenweg", u"lindenweg"}},  // two streets: letter case counts
      {u"ahorn", {u"Ahornweg"}},               // filed without its town
      {u"УЛИЦ", {u"улица Ленина"}},            // "ул" is no street type before "ица"
      {u"лен", {u"улица Ленина"}},
      {u"Bach", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> names = file.names(c.prefix);
    std::sort(names.begin(), names.end());
    std::vector<std::u16string> expected = c.names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << std::string(c.prefix.begin(), c.prefix.end());
  }

  // Towns: the main town, the street's town with its containing area.
  ASSERT_EQ(wb::SearchReader_TownCount(&file.reader), 3u);
  EXPECT_EQ(std::u16string(wb::SearchReader_TownName(&file.reader, 0)), u"Stadt");
  const wb::SearchHit ahorn = file.find(u"AHORN").at(0);
  EXPECT_EQ(std::u16string(wb::SearchReader_TownName(&file.reader, ahorn.town)), u"Dorf (Ost)");
  const wb::SearchTownRecord& dorf = file.reader.towns.at(ahorn.town);
  ASSERT_GT(dorf.area, 0);
  EXPECT_EQ(std::u16string(wb::SearchReader_TownName(&file.reader, dorf.area - 1u)), u"Kreis");
  EXPECT_EQ(file.reader.towns.at(dorf.area - 1u).flags & 0x7FFF, 4);
  EXPECT_EQ(file.reader.towns.at(0).flags & 0x7FFF, 2);
  EXPECT_EQ(file.find(u"LINDENWEG").at(0).town, 0u) << "a street without brackets belongs to the main town";

  // Houses sorted by number; the crossing at the shared vertex.
  std::vector<wb::SearchHit> linden = file.find(u"Lindenweg");
  const auto upper = std::find_if(linden.begin(), linden.end(), [](const auto& h) { return h.name == u"Lindenweg"; });
  ASSERT_NE(upper, linden.end());
  ASSERT_EQ(wb::SearchReader_SelectHouses(&file.reader, upper->word), 1);
  std::vector<std::u16string> houses;
  double lat = 0, lon = 0;
  std::u16string text;
  while (wb::SearchReader_NextHouse(&file.reader, &lat, &lon, &text)) houses.push_back(text);
  EXPECT_EQ(houses, (std::vector<std::u16string>{u"1", u"3", u"5"}));
  EXPECT_NEAR(lat, 0.96 * 180 / 3.141592653589793, 1e-4);
  wb::SearchStreetBlob blob;
  ASSERT_EQ(wb::SearchReader_SelectStreet(&file.reader, upper->word, &blob), 1);
  ASSERT_EQ(blob.crossings, 2u) << "each crossing street once, though Ahornweg meets both objects";
  std::uint32_t crossingWord = 0;
  std::int32_t crossingLat = 0, crossingLon = 0;
  ASSERT_EQ(wb::SearchReader_Crossing(&file.reader, 0, &crossingWord, &crossingLat, &crossingLon), 1);
  EXPECT_EQ(crossingWord, static_cast<std::uint32_t>(file.find(u"Aaweg").at(0).word)) << "sorted by name";
  ASSERT_EQ(wb::SearchReader_Crossing(&file.reader, 1, &crossingWord, &crossingLat, &crossingLon), 1);
  EXPECT_EQ(crossingWord, static_cast<std::uint32_t>(ahorn.word));

  // House-count marks only on the first entry of a street with crossings.
  const auto flagsOf = [&](std::int32_t word) { return file.u16(header.nameIndex.offset + 9u * word + 4) & 0xC000; };
  EXPECT_EQ(flagsOf(upper->word), 0x4000) << "3 houses and a crossing";
  const auto lower = std::find_if(linden.begin(), linden.end(), [](const auto& h) { return h.name == u"lindenweg"; });
  ASSERT_NE(lower, linden.end());
  EXPECT_EQ(flagsOf(lower->word), 0) << "no crossings: no marks";

  // The road-object map: both Lindenweg objects name its first word entry.
  const auto mapOf = [&](std::uint32_t object) { return file.u32(header.streetPositions.offset + 4 * object); };
  EXPECT_EQ(mapOf(1), static_cast<std::uint32_t>(upper->word));
  EXPECT_EQ(mapOf(2), static_cast<std::uint32_t>(upper->word));
  EXPECT_EQ(mapOf(3), static_cast<std::uint32_t>(ahorn.word));
  EXPECT_EQ(mapOf(0), 0xFFFFFFFFu);
  EXPECT_EQ(mapOf(6), 0xFFFFFFFFu) << "no street mark";
}

// Three strips of the same streets side by side (a map's copies along the
// x axis): every end of a strip shares its y with the ends of the others, and
// a street meets only the streets of its own strip, at its exact points.
TEST_F(AddressSearchTest, CrossingsAreFoundAtTheirExactPointsAmongEndsOfOneY) {
  Package package;
  const std::u16string strips[] = {u"A", u"B", u"C"};
  for (std::int32_t k = 0; k < 3; ++k) {
    const std::int32_t x = 10000 * k;
    package.roads.push_back({u"Nord " + strips[k], {{{x, 0}, {x, 1000}}}});
    package.roads.push_back({u"Ost " + strips[k], {{{x, 1000}, {x + 500, 1000}}}});
    package.roads.push_back({u"West " + strips[k], {{{x - 500, 0}, {x, 0}}}});
  }
  std::string message;
  int result = 0;
  LoadedSearch file(build(package, &message, &result));
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(file.loaded);
  const auto wordOf = [&](const std::u16string& name) {
    const std::vector<wb::SearchHit> hits = file.find(name);
    const auto hit = std::find_if(hits.begin(), hits.end(), [&](const wb::SearchHit& h) { return h.name == name; });
    return hit == hits.end() ? -1 : hit->word;
  };
  const auto crossingsOf = [&](const std::u16string& name) {
    std::vector<std::int32_t> words;
    wb::SearchStreetBlob blob;
    if (!wb::SearchReader_SelectStreet(&file.reader, wordOf(name), &blob)) return words;
    for (std::uint32_t i = 0; i < blob.crossings; ++i) {
      std::uint32_t word = 0;
      std::int32_t lat = 0, lon = 0;
      if (wb::SearchReader_Crossing(&file.reader, i, &word, &lat, &lon))
        words.push_back(static_cast<std::int32_t>(word));
    }
    std::sort(words.begin(), words.end());
    return words;
  };
  for (const std::u16string& strip : strips) {
    std::vector<std::int32_t> nord = {wordOf(u"Ost " + strip), wordOf(u"West " + strip)};
    std::sort(nord.begin(), nord.end());
    EXPECT_EQ(crossingsOf(u"Nord " + strip), nord) << "strip " << char(strip[0]);
    EXPECT_EQ(crossingsOf(u"Ost " + strip), std::vector<std::int32_t>{wordOf(u"Nord " + strip)});
    EXPECT_EQ(crossingsOf(u"West " + strip), std::vector<std::int32_t>{wordOf(u"Nord " + strip)});
  }
}

TEST_F(AddressSearchTest, WithoutTheAddressMemberStreetsHaveNoHouses) {
  Package package = cityPackage();
  package.withAddress = false;
  package.addressSystem = "1";
  std::string message;
  int result = 0;
  LoadedSearch file(build(package, &message, &result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(message, "");
  ASSERT_TRUE(file.loaded);
  EXPECT_EQ(file.u32(24), 5u) << "type 5 for address system 1";
  for (const wb::SearchHit& hit : file.find(u"")) EXPECT_EQ(wb::SearchReader_SelectHouses(&file.reader, hit.word), 0);
}

TEST_F(AddressSearchTest, ARangeAnywhereKeepsTheStoredOrderAndReadsInterpolated) {
  Package package;
  package.roads = {Road(u"Lindenweg", {{{0, 0}, {1000, 0}}}), Road(u"Feldweg", {{{0, 500}, {1000, 500}}})};
  package.withAddress = true;
  package.houses = {{1, {{0.96f, 0.65f, "2->6"}, {0.97f, 0.65f, "6"}, {0.96f, 0.66f, "1"}}},
                    {2, {{0.96f, 0.65f, "9"}, {0.96f, 0.65f, "3"}}}};
  std::string message;
  int result = 0;
  LoadedSearch file(build(package, &message, &result));
  ASSERT_EQ(result, 1) << message;
  const auto housesOf = [&](const std::u16string& street) {
    std::vector<std::u16string> houses;
    const wb::SearchHit hit = file.find(street).at(0);
    if (!wb::SearchReader_SelectHouses(&file.reader, hit.word)) return houses;
    double lat = 0, lon = 0;
    std::u16string text;
    while (wb::SearchReader_NextHouse(&file.reader, &lat, &lon, &text)) houses.push_back(text);
    return houses;
  };
  EXPECT_EQ(housesOf(u"Lindenweg"), (std::vector<std::u16string>{u"2", u"4", u"6", u"1"}));
  EXPECT_EQ(housesOf(u"Feldweg"), (std::vector<std::u16string>{u"9", u"3"})) << "no street is sorted";
}

TEST_F(AddressSearchTest, MiddlePointsHalfwayAlongTheRunsAndOfZeroLength) {
  // Pairs of streets whose middle points coincide: a bent street of two
  // edges (4000 long: halfway at (2000, 0)) and a straight one; a street of
  // length 0 (its first point) and a straight one through it.
  Package package;
  package.roads = {Road(u"Bent", {{{0, 0}, {3000, 0}}, {{3000, 0}, {3000, 1000}}}),
                   Road(u"Straight", {{{1000, 0}, {3000, 0}}}),
                   Road(u"Point", {{{5000, 5000}, {5000, 5000}}}),
                   Road(u"Through", {{{4000, 5000}, {6000, 5000}}})};
  std::string message;
  int result = 0;
  LoadedSearch file(build(package, &message, &result));
  ASSERT_EQ(result, 1) << message;
  const auto middle = [&](const std::u16string& name) {
    const wb::SearchHit hit = file.find(name).at(0);
    return std::make_pair(hit.latitude, hit.longitude);
  };
  EXPECT_EQ(middle(u"Bent"), middle(u"Straight"));
  EXPECT_EQ(middle(u"Point"), middle(u"Through"));
  EXPECT_NE(middle(u"Bent"), middle(u"Point"));
}

// A name of more road objects than a street takes (a common road name over
// a region without town boundaries) is several streets instead of a failed
// search: Lang's two chains, their objects alternating in the cell, are one
// street each; Kette, one chain of one object too many, is cut into two
// chunks that cross where they meet.
TEST_F(AddressSearchTest, ANameOverTheLimitBecomesAStreetForEachConnectedGroup) {
  Package package;
  package.roads.push_back(Road(u"Quer", {{{700, 8000}, {700, 9000}}}));  // object 1 meets the first chain
  for (std::int32_t k = 0; k < 1500; ++k) {
    package.roads.push_back(Road(u"Lang", {{{k, 9000}, {k + 1, 9000}}}));    // even objects from 2
    package.roads.push_back(Road(u"Lang", {{{k, 20000}, {k + 1, 20000}}}));  // odd objects from 3
  }
  const auto firstKette = static_cast<std::uint32_t>(package.roads.size() + 1);
  for (std::int32_t k = 0; k < 2561; ++k) package.roads.push_back(Road(u"Kette", {{{k, 30000}, {k + 1, 30000}}}));
  const std::string path = package.write((folder.path() / "m.qnm").string());
  std::string message;
  std::vector<std::string> warnings;
  ASSERT_EQ(BuildAddressSearch(path.c_str(), &message, nullptr, &warnings), 1) << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(warnings, (std::vector<std::string>{"address search: street \"Kette\" of 2561 road objects split into 2 streets",
                                                "address search: street \"Lang\" of 3000 road objects split into 2 streets"}));
  LoadedSearch file(kwtest::readFile(folder.path() / "m.ist"));
  ASSERT_TRUE(file.loaded);
  SearchHeader header;
  ASSERT_TRUE(SearchHeader_Read(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), 216, &header));
  const auto streetOf = [&](std::uint32_t object) { return file.u32(header.streetPositions.offset + 4 * object); };

  const std::vector<wb::SearchHit> lang = file.find(u"Lang");
  ASSERT_EQ(lang.size(), 2u);
  std::set<std::uint32_t> chains[2];
  for (std::uint32_t k = 0; k < 3000; ++k) chains[k % 2].insert(streetOf(2 + k));
  ASSERT_EQ(chains[0].size(), 1u) << "the first chain is one street";
  ASSERT_EQ(chains[1].size(), 1u) << "the second chain is one street";
  EXPECT_NE(*chains[0].begin(), *chains[1].begin());
  for (const wb::SearchHit& hit : lang) {
    EXPECT_EQ(hit.name, u"Lang");
    EXPECT_TRUE(static_cast<std::uint32_t>(hit.word) == *chains[0].begin() ||
                static_cast<std::uint32_t>(hit.word) == *chains[1].begin());
  }
  // The cross street meets the first chain's street only.
  const auto crossingsOf = [&](std::int32_t word) {
    std::vector<std::uint32_t> words;
    wb::SearchStreetBlob blob;
    if (!wb::SearchReader_SelectStreet(&file.reader, word, &blob)) return words;
    for (std::uint32_t i = 0; i < blob.crossings; ++i) {
      std::uint32_t other = 0;
      std::int32_t lat = 0, lon = 0;
      if (wb::SearchReader_Crossing(&file.reader, i, &other, &lat, &lon)) words.push_back(other);
    }
    return words;
  };
  EXPECT_EQ(crossingsOf(file.find(u"Quer").at(0).word), std::vector<std::uint32_t>{*chains[0].begin()});
  EXPECT_EQ(crossingsOf(static_cast<std::int32_t>(*chains[1].begin())), std::vector<std::uint32_t>{});

  // Kette: the first 2560 objects along the chain, then the last one.
  const std::vector<wb::SearchHit> kette = file.find(u"Kette");
  ASSERT_EQ(kette.size(), 2u);
  const std::uint32_t head = streetOf(firstKette), tail = streetOf(firstKette + 2560);
  EXPECT_NE(head, tail);
  for (std::uint32_t k = 0; k < 2560; ++k) ASSERT_EQ(streetOf(firstKette + k), head) << k;
  EXPECT_EQ(crossingsOf(static_cast<std::int32_t>(head)), std::vector<std::uint32_t>{tail});
  EXPECT_EQ(crossingsOf(static_cast<std::int32_t>(tail)), std::vector<std::uint32_t>{head});
}

TEST_F(AddressSearchTest, StatusesAndTheirMessages) {
  const std::string ist = (folder.path() / "m.ist").string();
  Package badKey = cityPackage();
  badKey.houses.push_back({99, {{0.9f, 0.6f, "1"}}});
  Package noWords = cityPackage();
  noWords.roads.push_back({u"X", {{{7000, 0}, {7100, 0}}}});
  Package noRouter = cityPackage();
  noRouter.routerMember = "missing.qnm";
  Package tooLarge = cityPackage();
  for (int k = 0; k < 2561; ++k) tooLarge.roads.push_back(Road(u"Lang", {{{k, 9000}, {k + 1, 9000}}}));
  Package justLarge = cityPackage();
  for (int k = 0; k < 2560; ++k) justLarge.roads.push_back(Road(u"Lang", {{{k, 9000}, {k + 1, 9000}}}));
  Package longName = cityPackage();
  longName.roads.push_back(Road(std::u16string(512, u'n'), {{{7000, 0}, {7100, 0}}}));
  Package longestName = cityPackage();
  longestName.roads.push_back(Road(std::u16string(511, u'n'), {{{7000, 0}, {7100, 0}}}));
  Package largeLatitude = cityPackage();
  largeLatitude.houses[0].second[0].latitude = 3.4028234663852886e38f;
  struct Case {
    const char* label;
    Package package;
    int result;
    std::string message;
  } cases[] = {
      {"a key beyond the objects", badKey, 1, "address search: " + ist + " file created, but address file contain bugs"},
      {"a street of no word", noWords, 1, "address search: " + ist + " file created, but address file has empty names"},
      {"no router cell", noRouter, 0, "address search corrupted: InfRouter loading error. Possibly the chart is encrypted"},
      {"2561 objects in one street: two streets", tooLarge, 1, ""},
      {"2560 objects in one street", justLarge, 1, ""},
      {"a name of 512 characters", longName, 0, "address search corrupted: cannot create " + ist},
      {"a name of 511 characters", longestName, 1, ""},
      {"a house at the largest latitude", largeLatitude, 1,
       "address search: " + ist + " file created, but address file contain bugs"},
  };
  for (const Case& c : cases) {
    std::string message;
    int result = -1;
    build(c.package, &message, &result);
    EXPECT_EQ(result, c.result) << c.label;
    EXPECT_EQ(message, c.message) << c.label;
  }
  std::string message;
  const std::string missing = (folder.path() / "none.qnm").string();
  EXPECT_EQ(BuildAddressSearch(missing.c_str(), &message), 0);
  EXPECT_EQ(message, "address search corrupted: cannot load " + missing);
  // A folder where the file should be: it cannot be written.
  std::filesystem::remove(ist);
  std::filesystem::create_directory(ist);
  const std::string package = cityPackage().write((folder.path() / "m.qnm").string());
  EXPECT_EQ(BuildAddressSearch(package.c_str(), &message), 0);
  EXPECT_EQ(message, "address search corrupted: cannot create " + ist);
}

TEST(AddressSearchText, TownNamesAndStreetWords) {
  struct Town {
    std::u16string in, out;
    std::int32_t position;
  } towns[] = {
      {u"Town^District", u"Town (District)", 4},
      {u"Town/District", u"Town (District)", 4},
      {u"Town\\ District", u"Town (District)", 4},
      {u"A^B/C", u"A (BC)", 1},
      {u"Plain", u"Plain", -1},
  };
  for (const Town& t : towns) {
    std::u16string text = t.in;
    EXPECT_EQ(NormalizeTownName(&text), t.position) << std::string(t.in.begin(), t.in.end());
    EXPECT_EQ(text, t.out);
  }
  struct Words {
    std::u16string name;
    std::vector<std::uint32_t> positions;
  } words[] = {
      {u"Lindenweg", {0}},
      {u"Alte Gasse-Nord", {0, 5, 11}},
      {u"ул. Ленина", {4}},               // a street type and its full stop skipped
      {u"улица Ленина", {0, 6}},          // "ул" is followed by a letter: nothing skipped
      {u"пр-д Мира", {5}},                // "пр" and "-", then "д" and the blank
      {u"Main^Alias Road", {0}},          // words end at "^"
      {u"A B", {0}},                      // a word needs more than one character to the end
      {u"X", {}},
      {std::u16string(120, u'a') + u" Nord", {0, 121}},  // 12 + 2 x 121 = 254 bytes into the record
      {std::u16string(121, u'a') + u" Nord", {0}},       // 256: beyond the 8-bit offset, no entry
  };
  for (const Words& w : words)
    EXPECT_EQ(AddressStreetWords(w.name), w.positions) << std::string(w.name.begin(), w.name.end());
}

}  // namespace
