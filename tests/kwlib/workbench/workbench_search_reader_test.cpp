// The search reader over address search files assembled from the layout:
// what loads, prefix searches and next letters, the house-number walk with
// its ranges, windowed reading against records in memory, and damage.

#include "kwlib/workbench/search/search_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kwlib/workbench/kwlib.h"
#include "kwlib/workbench/map/map_set.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/workbench/address_file_fixture.h"
#include "tests/kwlib/zip_fixture.h"

using kwlib::workbench::KwStreamMemory;

namespace {

using addressfixture::AddressFile;
using addressfixture::Bytes;
using addressfixture::House;
using addressfixture::Street;
using kwlib::workbench::SearchHit;
using kwlib::workbench::SearchReader;

// Degrees in one stored coordinate unit: 2^31 units make 180 degrees, so a unit is about 8.4e-8
// degrees. The fixtures hold small integers such as 100, and the tests multiply or divide by this
// factor to compare them with the degrees the reader returns.
constexpr double kUnit = 180.0 / 2147483648.0;

// Owns the bytes a reader's member stream reads.
class LoadedFile {
 public:
  // Loading is left to loadStreets so that a test can expect it to fail. The reader is initialised
  // here in any case, which lets the destructor run on a reader that never loaded.
  explicit LoadedFile(const Bytes& bytes) {
    cArray_Init(&m_array, 1, 4);
    cArray_Assign(&m_array, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    kwlib::workbench::SearchReader_Init(&reader);
  }
  // The reader goes first because its stream reads from m_array; freeing the array earlier would
  // leave the reader holding a stream over released memory.
  ~LoadedFile() {
    kwlib::workbench::SearchReader_Destroy(&reader);
    cArray_Free(&m_array);
  }
  // The stream is passed as a bare pointer and is not deleted here. The last argument chooses
  // between records held in memory (1) and windowed reading (0); tests that run both ways expect
  // the same results.
  int loadStreets(bool inMemory) {
    return kwlib::workbench::SearchReader_LoadStreets(&reader, new KwStreamMemory(&m_array), 3, 0, inMemory ? 1 : 0);
  }

  // Every hit of a search text, as "name@wordOffset".
  std::vector<std::string> find(const std::u16string& text, std::u16string* letters = nullptr) {
    // Stands in when the caller wants no letters, so that SetText gets a real string to write to.
    std::u16string ignored;
    std::vector<std::string> hits;
    // A text that SetText refuses gives the same empty list as one without hits, so a caller that
    // must tell the two apart calls SetText itself.
    if (!kwlib::workbench::SearchReader_SetText(&reader, text.c_str(), letters ? letters : &ignored)) return hits;
    SearchHit hit;
    // Names are narrowed one character at a time, which keeps ASCII text intact; a fixture name
    // with other letters would not compare properly.
    while (kwlib::workbench::SearchReader_Next(&reader, &hit))
      hits.push_back(std::string(hit.name.begin(), hit.name.end()) + "@" + std::to_string(hit.wordOffset));
    return hits;
  }

  SearchReader reader;

 private:
  cArray m_array;
};

// The names split into ten word entries, sorted LANE, MAIN, MARKET, MILL (Road), MILL (Old
// Mill-Lane), OLD, ROAD, SQUARE, STREET, ZOLLSTRASSE. Several tests use fixed indexes into this
// order, such as 1 for Main Street and 3 for Mill Road, so renaming or adding a street can shift
// them.
AddressFile smallTown() {
  AddressFile file;
  file.towns = {{u"Vaduz", 2, 0}, {u"Schaan", 0, 0}};
  // The values are name, town index, latitude, longitude, houses and crossings. Town 4095 means
  // that the street belongs to no town.
  file.streets = {
      {u"Main Street", 0, 100, 200, {}, {}},
      {u"Market Square", 0, 300, 400, {}, {}},
      {u"Mill Road", 1, 500, 600, {}, {}},
      {u"Old Mill-Lane", 1, 700, 800, {}, {}},
      {u"Zollstrasse", 4095, 900, 1000, {}, {}},
  };
  file.streets[0].houses = {{10, 20, "1"}, {30, 40, "3"}};
  // A crossing holds the index of the other street, here 1 for Market Square, then its latitude
  // and longitude. The reader gives that street back as a word entry, not as this index.
  file.streets[0].crossings = {{1, 5, 6}};
  return file;
}

TEST(SearchReader, VersionsAndTypesThatLoad) {
  // Whether a kind loads depends on the version: kind 2 is refused at version 5 and loads at 6.
  // Kind 4 is refused at 9, while the map set test below opens a kind 4 member of version 10.
  struct Case {
    std::uint16_t version;
    std::uint32_t kind;
    int loads;
  } cases[] = {{4, 3, 0}, {5, 1, 0}, {5, 6, 0}, {5, 2, 0}, {6, 2, 1}, {5, 3, 1}, {5, 5, 1}, {9, 4, 0}, {7, 3, 1}};
  for (const Case& c : cases) {
    AddressFile file = smallTown();
    file.version = c.version;
    file.kind = c.kind;
    LoadedFile loaded(file.write());
    EXPECT_EQ(loaded.loadStreets(false), c.loads) << c.version << " " << c.kind;
    // The flag must agree with the return value, so a refused file may not leave the reader marked
    // as loaded.
    EXPECT_EQ(loaded.reader.loaded, c.loads == 1);
  }
}

TEST(SearchReader, PrefixesOfEveryWordFindTheirStreet) {
  LoadedFile loaded(smallTown().write());
  ASSERT_EQ(loaded.loadStreets(false), 1);
  EXPECT_EQ(kwlib::workbench::SearchReader_TownCount(&loaded.reader), 2u);
  EXPECT_EQ(std::u16string(kwlib::workbench::SearchReader_TownName(&loaded.reader, 1)), u"Schaan");
  // Two towns have indexes 0 and 1, so 2 is the first index past the end and gives null instead of
  // a name.
  EXPECT_EQ(kwlib::workbench::SearchReader_TownName(&loaded.reader, 2), nullptr);
  // The number after "@" is where the matched word starts in the name. In "Old Mill-Lane" the
  // blank and the hyphen both split words, putting Mill at 4 and Lane at 9. Case is ignored, and
  // "mills" finds nothing because it is longer than the word MILL.
  struct Case {
    std::u16string text;
    std::vector<std::string> hits;
  } cases[] = {
      {u"m", {"Main Street@0", "Market Square@0", "Mill Road@0", "Old Mill-Lane@4"}},
      {u"MA", {"Main Street@0", "Market Square@0"}},
      {u"mil", {"Mill Road@0", "Old Mill-Lane@4"}},
      {u"str", {"Main Street@5"}},
      {u"lane", {"Old Mill-Lane@9"}},
      {u"square", {"Market Square@7"}},
      {u"zoll", {"Zollstrasse@0"}},
      {u"mills", {}},
      {u"q", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(loaded.find(c.text), c.hits) << std::string(c.text.begin(), c.text.end());
}

TEST(SearchReader, NextLettersFollowTheText) {
  LoadedFile loaded(smallTown().write());
  ASSERT_EQ(loaded.loadStreets(true), 1);
  std::u16string letters;
  loaded.find(u"", &letters);
  EXPECT_EQ(letters, u"LMORSZ");
  loaded.find(u"m", &letters);
  EXPECT_EQ(letters, u"AI") << "second letters of the M words, repeats dropped";
  loaded.find(u"ma", &letters);
  EXPECT_EQ(letters, u"IR");
  // The string still holds "IR" from the previous search, so this also shows that a search without
  // hits empties it.
  EXPECT_TRUE(loaded.find(u"q", &letters).empty());
  EXPECT_EQ(letters, u"") << "a letter that starts no word";
}

TEST(SearchReader, DisabledTownsHideTheirStreets) {
  LoadedFile loaded(smallTown().write());
  ASSERT_EQ(loaded.loadStreets(false), 1);
  kwlib::workbench::SearchReader_EnableTowns(&loaded.reader, false);
  std::u16string letters;
  // With every town disabled, SetText returns 0 even for the empty text, although Zollstrasse has
  // no town. That street is found again below once one town is enabled.
  EXPECT_EQ(kwlib::workbench::SearchReader_SetText(&loaded.reader, u"", &letters), 0);
  // Only Schaan is switched back on, by setting its flag directly. Main Street and Market Square
  // belong to Vaduz and stay hidden from the search for "m".
  loaded.reader.towns[1].flags |= kwlib::workbench::kSearchTownEnabled;
  EXPECT_EQ(loaded.find(u"m"), (std::vector<std::string>{"Mill Road@0", "Old Mill-Lane@4"}));
  EXPECT_EQ(loaded.find(u"z"), (std::vector<std::string>{"Zollstrasse@0"})) << "no town: always enabled";
}

TEST(SearchReader, AnEmptyTextWalksEveryWordEntry) {
  const AddressFile file = smallTown();
  LoadedFile loaded(file.write());
  ASSERT_EQ(loaded.loadStreets(false), 1);
  const std::vector<std::string> hits = loaded.find(u"");
  // The walk is over words, not streets, so the five streets give ten hits and a street with
  // several words comes up several times.
  EXPECT_EQ(hits.size(), file.words().size());
  EXPECT_EQ(hits.front(), "Old Mill-Lane@9") << "LANE sorts first";
}

// The house walk of one street as "text@lat,lon" (positions in units).
std::vector<std::string> housesOf(const std::vector<House>& houses) {
  AddressFile file;
  file.towns = {{u"T", 2, 0}};
  // The single street has a one-word name, so its word entry is 0, the index passed to
  // SelectHouses below.
  file.streets = {{u"Bahnhofstrasse", 0, 0, 0, houses, {}}};
  LoadedFile loaded(file.write());
  // An ASSERT macro returns without a value and so can't be used in a function that returns a
  // vector; a failed load is recorded and the function carries on.
  EXPECT_EQ(loaded.loadStreets(false), 1);
  std::vector<std::string> walk;
  if (!kwlib::workbench::SearchReader_SelectHouses(&loaded.reader, 0)) return walk;
  double lat = 0, lon = 0;
  std::u16string text;
  // Dividing by kUnit and rounding turns the degrees back into whole units, so the expected walks
  // can be written as exact integers.
  while (kwlib::workbench::SearchReader_NextHouse(&loaded.reader, &lat, &lon, &text))
    walk.push_back(std::string(text.begin(), text.end()) + "@" + std::to_string(std::lround(lat / kUnit)) + "," +
                   std::to_string(std::lround(lon / kUnit)));
  return walk;
}

TEST(SearchReader, HouseRangesAreInterpolatedBetweenTheirEntries) {
  // A range is expanded in steps of 2 when the next entry carries its end number. The positions
  // follow (number - start) / (end - start + 2): for 10->16 and an end entry at 800, 12 lies at
  // 2/8 of the way, 200, and 16 at 6/8, 600. The end entry is then not reported a second time. For
  // 10->15 the steps give 10, 12 and 14 and miss 15, so the end entry itself is reported at 700.
  // Without a matching end entry, or with equal ends, the range text is kept as it is.
  struct Case {
    const char* name;
    std::vector<House> houses;
    std::vector<std::string> walk;
  } cases[] = {
      {"plain", {{100, 200, "1"}, {110, 210, "3a"}}, {"1@100,200", "3a@110,210"}},
      {"range to its end entry",
       {{0, 0, "10->16"}, {800, 1600, "16"}},
       {"10@0,0", "12@200,400", "14@400,800", "16@600,1200"}},
      {"end entry of another number", {{0, 0, "10->16"}, {800, 1600, "18"}}, {"10->16@0,0", "18@800,1600"}},
      {"range as the last entry", {{5, 5, "2->6"}}, {"2->6@5,5"}},
      {"same start and end", {{0, 0, "4->4"}, {8, 8, "4"}}, {"4->4@0,0", "4@8,8"}},
      {"range then more", {{0, 0, "1->3"}, {40, 40, "3"}, {50, 50, "5"}}, {"1@0,0", "3@20,20", "5@50,50"}},
      // A range that never reaches its end still reports its end entry.
      {"end below start", {{0, 0, "16->10"}, {800, 800, "10"}}, {"16@0,0", "10@800,800"}},
      {"end of the other parity",
       {{0, 0, "10->15"}, {700, 700, "15"}},
       {"10@0,0", "12@200,200", "14@400,400", "15@700,700"}},
      {"blanks and minus", {{0, 0, " \t-3->1"}, {6, 6, "1"}}, {"-3@0,0", "-1@2,2", "1@4,4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(housesOf(c.houses), c.walk) << c.name;
}

TEST(SearchReader, HousesNeedABlobWithHouses) {
  AddressFile file = smallTown();
  LoadedFile loaded(file.write());
  ASSERT_EQ(loaded.loadStreets(false), 1);
  std::u16string letters;
  ASSERT_EQ(kwlib::workbench::SearchReader_SetText(&loaded.reader, u"market", &letters), 1);
  SearchHit hit;
  ASSERT_EQ(kwlib::workbench::SearchReader_Next(&loaded.reader, &hit), 1);
  // SelectHouses takes a word entry, not a street index, so the word of the hit can be passed on
  // directly.
  EXPECT_EQ(kwlib::workbench::SearchReader_SelectHouses(&loaded.reader, hit.word), 0) << "no houses";
  EXPECT_FALSE(hit.fewHouses);
  ASSERT_EQ(kwlib::workbench::SearchReader_SetText(&loaded.reader, u"main", &letters), 1);
  ASSERT_EQ(kwlib::workbench::SearchReader_Next(&loaded.reader, &hit), 1);
  EXPECT_TRUE(hit.fewHouses) << "2 houses and a crossing";
  EXPECT_FALSE(hit.manyHouses);
  // Hits carry degrees while the fixture stores units. The tolerance is far below one unit, so a
  // position off by a single unit would fail.
  EXPECT_NEAR(hit.latitude, 100 * kUnit, 1e-12);
  EXPECT_EQ(kwlib::workbench::SearchReader_SelectHouses(&loaded.reader, hit.word), 1);
  EXPECT_EQ(kwlib::workbench::SearchReader_SelectHouses(&loaded.reader, 99), 0);
}

// Any word entry read without a search text, and the head, crossings and
// houses of its street's blob.
TEST(SearchReader, WordHitsAndStreetBlobs) {
  AddressFile file = smallTown();
  file.streets[2].crossings = {{0, 7, 8}, {3, 9, 10}};
  LoadedFile loaded(file.write());
  ASSERT_EQ(loaded.loadStreets(false), 1);
  // Word entries in stored order: "Lane", "Main Street", "Market Square", ...
  SearchHit hit;
  // WordHit needs no SetText before it; it takes an index into the sorted word entries, where LANE
  // is 0.
  ASSERT_EQ(kwlib::workbench::SearchReader_WordHit(&loaded.reader, 0, &hit), 1);
  EXPECT_EQ(hit.name, u"Old Mill-Lane");
  EXPECT_EQ(hit.wordOffset, 9u);
  EXPECT_EQ(hit.town, 1u);
  // LANE, MAIN and MARKET come first, which makes MILL of Mill Road entry 3, the street given the
  // two crossings above.
  ASSERT_EQ(kwlib::workbench::SearchReader_WordHit(&loaded.reader, 3, &hit), 1);
  EXPECT_EQ(hit.name, u"Mill Road");
  EXPECT_EQ(kwlib::workbench::SearchReader_WordHit(&loaded.reader, 99, &hit), 0);

  kwlib::workbench::SearchStreetBlob street;
  // The selection is kept in the reader: Crossing takes no street and reads from the one selected
  // last, so SelectStreet has to come first.
  ASSERT_EQ(kwlib::workbench::SearchReader_SelectStreet(&loaded.reader, 3, &street), 1);
  EXPECT_EQ(street.west, 590);  // the fixture's box: the middle point +- 10
  EXPECT_EQ(street.north, 510);
  EXPECT_EQ(street.crossings, 2u);
  EXPECT_EQ(street.houses, 0u);
  std::uint32_t word = 0;
  std::int32_t lat = 0, lon = 0;
  ASSERT_EQ(kwlib::workbench::SearchReader_Crossing(&loaded.reader, 1, &word, &lat, &lon), 1);
  EXPECT_EQ(lat, 9);
  EXPECT_EQ(lon, 10);
  ASSERT_EQ(kwlib::workbench::SearchReader_WordHit(&loaded.reader, word, &hit), 1);
  EXPECT_EQ(hit.name, u"Old Mill-Lane") << "the crossing names its street's first word entry";
  // Two crossings have indexes 0 and 1, so an index equal to the count is already refused.
  EXPECT_EQ(kwlib::workbench::SearchReader_Crossing(&loaded.reader, 2, &word, &lat, &lon), 0);
  EXPECT_EQ(kwlib::workbench::SearchReader_SelectHouses(&loaded.reader, 3), 0) << "no houses";
  EXPECT_EQ(kwlib::workbench::SearchReader_SelectStreet(&loaded.reader, 99, &street), 0);
  EXPECT_EQ(kwlib::workbench::SearchReader_Crossing(&loaded.reader, 0, &word, &lat, &lon), 0)
      << "a failed selection leaves no crossings";
}

AddressFile manyStreets(int count) {
  AddressFile file;
  file.towns = {{u"T", 2, 0}};
  for (int k = 0; k < count; ++k) {
    // Multiplying by 7 before taking the remainder shuffles the order, so the names don't arrive
    // sorted. With 200 streets, k = 30 gives 210 % 200 = 10 and the name "K1010 Way". The names
    // stay distinct as long as count is not a multiple of 7, which holds for 200, 201 and 1300.
    const std::string name = "K" + std::to_string(1000 + k * 7 % count) + " Way";
    file.streets.push_back(Street{std::u16string(name.begin(), name.end()), 0, k, k, {}, {}});
  }
  return file;
}

TEST(SearchReader, AboveTwoHundredEntriesALetterListsNoNextLetters) {
  // Both sides of the limit: 200 entries under K still list their next letter, 1, while 201 list
  // none. The hits themselves are complete in both cases.
  for (const int count : {200, 201}) {
    LoadedFile loaded(manyStreets(count).write());
    ASSERT_EQ(loaded.loadStreets(false), 1);
    std::u16string letters;
    EXPECT_EQ(loaded.find(u"k", &letters).size(), std::size_t(count));
    EXPECT_EQ(letters, count > 200 ? u"" : u"1") << count;
  }
}

TEST(SearchReader, WindowedReadingAgreesWithRecordsInMemory) {
  const Bytes bytes = manyStreets(1300).write();
  LoadedFile windowed(bytes), inMemory(bytes);
  ASSERT_EQ(windowed.loadStreets(false), 1);
  ASSERT_EQ(inMemory.loadStreets(true), 1);
  // The numbers run from 1000 to 2299, so the K texts narrow from 1000 hits for "k1" to 100, 10
  // and finally 1 for "k1299". "way" and "w" match one entry per street, and "x" matches nothing.
  for (const std::u16string text : {u"", u"k1", u"k12", u"k123", u"k1299", u"way", u"w", u"x"}) {
    std::u16string lettersA, lettersB;
    EXPECT_EQ(windowed.find(text, &lettersA), inMemory.find(text, &lettersB)) << std::string(text.begin(), text.end());
    EXPECT_EQ(lettersA, lettersB);
  }
  // Each of the 1300 names has two words, and the empty text walks both.
  EXPECT_EQ(windowed.find(u"").size(), 2600u);
}

TEST(SearchReader, VisitedRecordsArePassedOverUntilTheNextSearch) {
  LoadedFile loaded(smallTown().write());
  ASSERT_EQ(loaded.loadStreets(true), 1);
  std::u16string letters;
  ASSERT_EQ(kwlib::workbench::SearchReader_SetText(&loaded.reader, u"m", &letters), 1);
  SearchHit hit;
  ASSERT_EQ(kwlib::workbench::SearchReader_Next(&loaded.reader, &hit), 1);
  EXPECT_EQ(hit.name, u"Main Street");
  // MAIN is entry 1 and MARKET entry 2, so adding 1 marks the entry the walk would return next.
  // The mark is set during the walk and must take effect without a new SetText.
  kwlib::workbench::SearchReader_MarkVisited(&loaded.reader, hit.word + 1);  // Market Square
  ASSERT_EQ(kwlib::workbench::SearchReader_Next(&loaded.reader, &hit), 1);
  EXPECT_EQ(hit.name, u"Mill Road");
  EXPECT_EQ(loaded.find(u"m").size(), 4u) << "a new search clears the marks";
}

TEST(SearchReader, DamagedFilesFailToLoadOrEndTheWalk) {
  const Bytes good = smallTown().write();
  // Every shorter length is tried, with even sizes read into memory and odd sizes read through the
  // window. The hits are ignored, as the walk just has to end without reading out of range.
  for (std::size_t size = 0; size < good.size(); ++size) {
    LoadedFile loaded(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
    // A cut that leaves the records and blobs whole can still load; nothing
    // else may, and nothing may read out of range.
    if (loaded.loadStreets(size % 2 == 0)) loaded.find(u"");
  }
  // Overwrites four bytes in little-endian order on a copy, so that good stays whole for the next
  // case. at() throws if an offset lies outside the file.
  auto patched = [&](std::size_t at, std::uint32_t value) {
    Bytes bytes = good;
    for (std::size_t k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<std::uint8_t>(value >> (8 * k));
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes bytes;
  } refused[] = {
      {"town array past the end", patched(76, 100000)},
      {"word index past the end", patched(116, 100000)},
      {"records past the end", patched(140, 100000)},
      {"house blobs past the end", patched(148, 100000)},
      {"bad magic", patched(0, 0x4B575346)},
  };
  for (const Case& c : refused) {
    LoadedFile loaded(c.bytes);
    EXPECT_EQ(loaded.loadStreets(true), 0) << c.name;
  }
  // A word pointing past the records, a blob offset past the blobs: the walk
  // and the house selection end instead of reading beyond.
  const std::uint32_t words = platform::bytes::loadU32le(good.data() + 112);
  // Both values lie far beyond the records. With 0xFFFFFFFF, adding 1 in 32 bits would wrap to 0,
  // so a range check written that way would let it through.
  for (const std::uint32_t record : {0x7FFFFFF0u, 0xFFFFFFFFu}) {
    LoadedFile badWord(patched(words, record));
    ASSERT_EQ(badWord.loadStreets(false), 1);
    EXPECT_EQ(badWord.find(u"").size(), 0u) << record;
  }
  const std::uint32_t records = platform::bytes::loadU32le(good.data() + 136);
  // The blob offset lies 8 bytes into a record, and the first record is Main Street's, whose MAIN
  // is word entry 1. SelectHouses has to refuse it although the file itself loaded.
  LoadedFile badBlob(patched(records + 8, 0x00FFFFFF));
  ASSERT_EQ(badBlob.loadStreets(false), 1);
  EXPECT_EQ(kwlib::workbench::SearchReader_SelectHouses(&badBlob.reader, 1), 0) << "Main Street's blob";
}

TEST(SearchReader, TheMapSetOpensSearchMembersBySlot) {
  kwtest::TempFolder folder;
  // Starts as an ordinary street file and becomes a grid member by changing single bytes. That is
  // enough because the fields are little-endian and the new values fit in their low byte.
  Bytes grid = smallTown().write();
  grid[4] = 10;    // version 10
  grid[24] = 4;    // type 4 ...
  grid[172] = 36;  // ... with a sized grid of 0 x 0 cells
  kwtest::CatalogText text;
  // The catalog names the members, and slots 56 and 66 used below lead to roads.ist and grid.poi.
  // The names must match the entries put into the zip.
  text.line("#uniqueid:9").line("#roads:roads.ist").line("#mapPoi:grid.poi");
  text.extent(56, 37, 55, 38, 0, 0, 0).cell("0100a1.qnm", 56, 37, 55, 38);
  kwtest::KitCell cell;
  cell.nodes = {{1, 2}};
  cell.features = {{1, 0, {}}};
  cell.references = {{1, 1u << 8 | 1}};
  const Bytes streets = smallTown().write();
  const std::string path = (folder.path() / "m.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", text.text()}, {"0100a1.qnm", cell.bytes()},
                                     {"roads.ist", std::string(streets.begin(), streets.end())},
                                     {"grid.poi", std::string(grid.begin(), grid.end())}}));
  kwlib::workbench::MapSet set;
  kwlib::workbench::MapSet_Init(&set);
  const std::int32_t index = kwlib::workbench::MapSet_AddMap(&set, path.c_str());
  ASSERT_EQ(index, 0);
  SearchReader reader;
  kwlib::workbench::SearchReader_Init(&reader);
  // The argument after the reader selects what is opened, 1 for the streets and 0 for the grid.
  // Without the optional last argument the records are read through the window.
  EXPECT_EQ(kwlib::workbench::MapSet_OpenSearch(&set, index, 56, &reader, 1), 1);
  EXPECT_FALSE(reader.recordsInMemory);
  EXPECT_EQ(reader.mapIndex, 0);
  EXPECT_EQ(reader.member, 56);
  EXPECT_EQ(kwlib::workbench::SearchReader_TownCount(&reader), 2u);
  // The same reader is opened again without a Destroy in between, and its state must be replaced:
  // recordsInMemory changes from false to true.
  EXPECT_EQ(kwlib::workbench::MapSet_OpenSearch(&set, index, 56, &reader, 1, true), 1);
  EXPECT_TRUE(reader.recordsInMemory);
  EXPECT_EQ(reader.records.size(), reader.header.recordArea.count) << "the records read at once";
  EXPECT_EQ(kwlib::workbench::MapSet_OpenSearch(&set, index, 56, &reader, 0), 0) << "version 5 has no grid";
  // The failed open just before must leave the reader fit for another one.
  EXPECT_EQ(kwlib::workbench::MapSet_OpenSearch(&set, index, 66, &reader, 0), 1) << "the grid of the POI member";
  EXPECT_EQ(reader.member, 66);
  EXPECT_EQ(kwlib::workbench::MapSet_OpenSearch(&set, index, 57, &reader, 0), 0) << "no such member";
  kwlib::workbench::SearchReader_Destroy(&reader);
  kwlib::workbench::MapSet_Destroy(&set);
}

}  // namespace
