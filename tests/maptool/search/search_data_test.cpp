/*
 * Builds small search files in memory, loads them and checks what the queries return and which
 * files the loader refuses. A test turns a list of streets into a layout with an index, records
 * and record offsets; streetFile places these in a file, and the fixture loads its bytes into the
 * shared data that the searches then read. Records reported by one search stay marked as visited
 * and are left out of the next, so tests that search the same data again clear the bitmap first.
 * The offsets kept by the layout lead straight to a record for the house and box queries.
 */
#include "chart/model/detail/element_rows.h"
#include "maptool/search/search_data.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/streams.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "maptool/search/search_query.h"
#include "tests/maptool/search/search_fixture.h"

namespace {

using namespace searchfixture;

using SearchDataTest = SearchTestBase;

// Angles are integers with 2^32 units to the full circle, so one degree is about 11930465 units.
const std::int32_t kLat = angle(55.5), kLon = angle(15.5);

// The last list of each street holds the positions where its indexed words start: in "Main Street
// North" they are 0, 5 and 12. The six streets have eight such positions together, which is the
// index count the first test expects. The number after the coordinates is the region.
std::vector<Street> sampleStreets() {
  return {
      {u"Main Street North", kLat, kLon, 0, {{kLon, kLat, u"1"}, {kLon + 10, kLat, u"3"}}, {0, 5, 12}},
      {u"Park Lane", kLat + 100, kLon, 1, {}, {0}},
      {u"\u00DCber", kLat, kLon + 200, 1, {{kLon, kLat, u"2"}, {kLon, kLat, u"4->8"}, {kLon, kLat, u"8"}}, {0}},
      {u"\u018Fli", kLat, kLon, 0, {}, {0}},
      {u"Mainz", kLat, kLon, 2, {}, {0}},
      {u"Ubahn", kLat, kLon, 2, {}, {0}},
  };
}

// The first argument of each add is the place in the header that describes the array, and the
// third is its item size in bytes. The second index goes in only from version 7 on. Each position
// item keeps the street's number in its first byte alone, so a layout here must stay below 256
// streets.
File streetFile(const NewLayout& layout, std::uint16_t version = 7) {
  File file;
  file.version = version;
  file.kind = 3;
  addRegions(&file, {u"Ost", u"Alt", u"West"}, true);
  file.add(112, layout.index, 6, false, true);
  file.add(136, layout.records, 1, false, true);
  file.add(260, layout.alphabetBytes(), 2, true, true);
  Bytes positions;
  for (std::size_t k = 0; k < layout.offsets.size(); ++k) {
    positions.push_back(static_cast<std::uint8_t>(k));
    positions.push_back(0);
    positions.push_back(0);
  }
  file.add(156, positions, 3, false, true);
  if (version >= 7) file.add(320, layout.secondIndex, 6, true, true);
  return file;
}

TEST_F(SearchDataTest, AStreetSearchOfVersionSevenLoadsMapped) {
  const NewLayout layout(sampleStreets());
  ASSERT_TRUE(load(streetFile(layout).write()));
  EXPECT_TRUE(data.mapped);
  EXPECT_EQ(data.memberKind, kSearchMemberStreets);
  EXPECT_EQ(data.mapIndex, 2);
  EXPECT_EQ(data.nameIndex.count, 8u);
  EXPECT_EQ(data.regions.count, 3u);
  // The order is that of the region names, not of their numbers: Alt is 1, Ost 0 and West 2.
  EXPECT_EQ(data.regionOrder, (std::vector<std::uint32_t>{1, 0, 2}));
  EXPECT_EQ(SearchData_RecordName(&data, layout.offsets[0]), u"Main Street North");
  double south, west, north, east;
  std::uint32_t houses = 0;
  ASSERT_TRUE(SearchData_StreetBox(&data, layout.offsets[0], &south, &west, &north, &east, &houses));
  EXPECT_EQ(houses, 2u);
  EXPECT_NEAR(west, 15.5, 1e-5);
  EXPECT_NEAR(south, 55.5, 1e-5);
  // The box is only 160 by 320 units, about 0.0000134 by 0.0000268 degrees, so its size needs a
  // far tighter tolerance than its corner.
  EXPECT_NEAR(east - west, 10 * 16 * 360.0 / 4294967296.0, 1e-9);
  EXPECT_NEAR(north - south, 20 * 16 * 360.0 / 4294967296.0, 1e-9);
}

TEST_F(SearchDataTest, ANameUnderThreeWordsIsReportedOnce) {
  const NewLayout layout(sampleStreets());
  ASSERT_TRUE(load(streetFile(layout).write()));
  EXPECT_EQ(search(u"main"), (std::vector<std::u16string>{u"Main Street North", u"Mainz"}));
  // "Street" and "North" index the same record: it was reported already.
  EXPECT_TRUE(search(u"str").empty());
  data.query.visited.assign(data.query.visited.size(), 0);
  EXPECT_EQ(search(u"str"), std::vector<std::u16string>{u"Main Street North"});
  EXPECT_TRUE(search(u"xyz").empty());
  // An empty key runs over the whole index: every record once.
  data.query.visited.assign(data.query.visited.size(), 0);
  const std::vector<std::u16string> all = search(u"");
  // The index has eight entries, but three of them lead to "Main Street North", which the visited
  // bitmap lets through once.
  EXPECT_EQ(all.size(), 6u);
  EXPECT_EQ(std::set<std::u16string>(all.begin(), all.end()).size(), 6u);
  // Marks of the record walk are not the visited bitmap.
  SearchData_ResetMarks(&data);
  EXPECT_TRUE(search(u"main").empty());
}

TEST_F(SearchDataTest, KeysTakeLatinSchwaAndTheSecondIndexForSubstitutedLetters) {
  const NewLayout layout(sampleStreets());
  ASSERT_TRUE(load(streetFile(layout).write()));
  // The key starts with the Cyrillic schwa U+04D9 and the name with the Latin U+018F; the search
  // has to take them as the same letter.
  EXPECT_EQ(search(u"\u04D9l"), std::vector<std::u16string>{u"\u018Fli"});
  data.query.visited.assign(data.query.visited.size(), 0);
  // A key with a substituted letter searches the second index; the name's own
  // letters must start with the raw key too.
  EXPECT_EQ(search(u"\u00FCb"), std::vector<std::u16string>{u"\u00DCber"}) << "Ubahn begins with the other letter";
  EXPECT_TRUE(data.query.keySubstituted);
  data.query.visited.assign(data.query.visited.size(), 0);
  // The bitmap was cleared just before, so "Über" is missing because a plain "u" does not match
  // it, not because it was reported already.
  EXPECT_EQ(search(u"ub"), std::vector<std::u16string>{u"Ubahn"});
  EXPECT_FALSE(data.query.keySubstituted);
}

TEST_F(SearchDataTest, RegionsAndRadiusFilterMatches) {
  const NewLayout layout(sampleStreets());
  ASSERT_TRUE(load(streetFile(layout).write()));
  auto* regions = static_cast<std::uint8_t*>(data.regions.items);
  // A region item takes 12 bytes, and the top bit of its byte 5 marks it as selected. Clearing it
  // for region 2 drops "Mainz" but keeps "Main Street North", which lies in region 0.
  regions[2 * 12 + 5] &= 0x7F;  // region 2 no longer selected
  EXPECT_EQ(search(u"main"), std::vector<std::u16string>{u"Main Street North"});
  for (std::uint32_t r = 0; r < 3; ++r) regions[r * 12 + 5] &= 0x7F;
  data.query.text = u"main";
  EXPECT_FALSE(SearchData_StartNameSearch(&data)) << "every region excluded";
}

TEST_F(SearchDataTest, ARadiusAtSixtyDegreesNorthHalvesEastWest) {
  const std::int32_t lat = angle(60.0), lon = angle(20.0);
  const double kmPerDegree = 111111.11111111111 / 1000;
  // The cosine of 60 degrees is 0.5, so 1.5 km to the east takes twice as many degrees as 1.5 km
  // to the north: about 0.027 against 0.0135.
  const std::int32_t east = lon + angle(1.5 / (kmPerDegree * 0.5));
  const std::int32_t north = lat + angle(1.5 / kmPerDegree);
  const NewLayout layout({{u"Alpha", lat, east, 0, {}, {0}}, {u"Alpine", north, lon, 0, {}, {0}}});
  ASSERT_TRUE(load(streetFile(layout).write()));
  SearchData_SetRadius(&data, lat, lon, 1.0);
  EXPECT_TRUE(search(u"alp").empty()) << "1.5 km is beyond 1 km either way";
  SearchData_SetRadius(&data, lat, lon, 1.6);
  // Cleared so that no mark left by the search with the smaller radius can hide a record from this
  // one.
  data.query.visited.assign(data.query.visited.size(), 0);
  EXPECT_EQ(search(u"alp").size(), 2u);
  // East-west distances shrink with the cosine: 1.5 km east counts 0.75 km at 60 degrees.
  const std::int32_t farEast = lon + angle(1.5 / kmPerDegree);
  const NewLayout shifted({{u"Alpha", lat, farEast, 0, {}, {0}}, {u"Alpine", north, lon, 0, {}, {0}}});
  ASSERT_TRUE(load(streetFile(shifted).write()));
  SearchData_SetRadius(&data, lat, lon, 1.0);
  EXPECT_EQ(search(u"alp"), std::vector<std::u16string>{u"Alpha"});
}

TEST_F(SearchDataTest, NewLayoutHousesEndAtARange) {
  const NewLayout layout(sampleStreets());
  ASSERT_TRUE(load(streetFile(layout).write()));
  std::vector<std::u16string> numbers;
  double lat = 0, lon = 0;
  std::u16string number;
  ASSERT_TRUE(SearchData_StartHouses(&data, layout.offsets[2]));
  while (SearchData_NextHouse(&data, &lat, &lon, &number)) numbers.push_back(number);
  // The third street has the houses "2", "4->8" and "8". The walk stops at the range, so the plain
  // "8" after it is not returned either.
  EXPECT_EQ(numbers, std::vector<std::u16string>{u"2"});
  EXPECT_FALSE(SearchData_StartHouses(&data, layout.offsets[1])) << "no houses";
  ASSERT_TRUE(SearchData_StartHouses(&data, layout.offsets[0]));
  ASSERT_TRUE(SearchData_NextHouse(&data, &lat, &lon, &number));
  ASSERT_TRUE(SearchData_NextHouse(&data, &lat, &lon, &number));
  EXPECT_EQ(number, u"3");
  // The two houses lie 10 units apart, about 0.00000084 degrees, so this tolerance tells them from
  // each other.
  EXPECT_NEAR(lon, (kLon + 10) * 360.0 / 4294967296.0, 1e-9);
  EXPECT_FALSE(SearchData_NextHouse(&data, &lat, &lon, &number));
}

TEST_F(SearchDataTest, RecordsBeyondSixteenMegabytesAreReached) {
  // The records start with 17 MB of padding: the name reference carries
  // offset bits 24-25 in its bits 30-31.
  const NewLayout layout({{u"Far Away", kLat, kLon, 0, {}, {0, 4}}}, 17u << 20);
  // Guards the test itself: 17 << 20 is 0x1100000, above 2^24, so bit 24 of the offset is set.
  // With less padding the search would pass without using the high bits.
  ASSERT_GE(layout.offsets[0], 1u << 24);
  File file = streetFile(layout, 6);
  ASSERT_TRUE(load(file.write()));
  EXPECT_EQ(search(u"away"), std::vector<std::u16string>{u"Far Away"});
}

TEST_F(SearchDataTest, LoaderDispatchByKindAndVersion) {
  const NewLayout layout(sampleStreets());
  struct Case {
    const char* name;
    std::uint32_t kind;
    std::uint16_t version;
    bool loads;
  } cases[] = {{"street version 4", 3, 4, false}, {"town version 4", 2, 4, false}, {"object version 4", 4, 4, false},
               {"street version 6", 3, 6, true},  {"street version 7", 3, 7, true}, {"unknown kind", 9, 7, false}};
  for (const Case& c : cases) {
    File file = streetFile(layout, c.version);
    file.kind = c.kind;
    EXPECT_EQ(load(file.write()), c.loads) << c.name;
    // The loaded flag must agree with the returned value, also when a refused file follows one
    // that loaded, as the same data is used for all cases.
    EXPECT_EQ(data.loaded, c.loads) << c.name;
  }
  // A town search whose north edge is not north of its south edge.
  File town = streetFile(layout, 8);
  town.kind = 2;
  EXPECT_TRUE(load(town.write()));
  // Equal edges are refused too: north must be greater than south.
  town.north = town.south;
  EXPECT_FALSE(load(town.write()));
}

TEST_F(SearchDataTest, MappedArraysMustLieInsideTheFile) {
  const NewLayout layout(sampleStreets());
  const Bytes good = streetFile(layout).write();
  struct Case {
    const char* name;
    // An array's header entry has its offset first and its count four bytes later, so 116 is the
    // count of the index at 112 and 140 that of the records at 136. The region count is chosen for
    // its product: 0x40000000 items of 12 bytes make 0x300000000, whose low 32 bits are zero, so a
    // size check in 32 bits would let it pass.
    std::uint32_t at, value;
  } cases[] = {{"records past the end", 140, 0x100000}, {"index past the end", 116, 0x1000000},
               {"alphabet offset past the end", 260, 0x7FFFFFF0}, {"regions count wraps", 76, 0x40000000}};
  for (const Case& c : cases) {
    Bytes bad = good;
    set32(&bad, c.at, c.value);
    EXPECT_FALSE(load(bad)) << c.name;
  }
  // Every seventh length from the empty file up is tried, so cuts fall within the header as well
  // as within the arrays.
  for (std::size_t size = 0; size < good.size(); size += 7)
    EXPECT_FALSE(load(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)))) << size;
  // Shows that the refusals above came from the changes, not from the base file, and that a good
  // file still loads after many failed loads.
  EXPECT_TRUE(load(good));
}

}  // namespace
