// The older and the object layouts of the search files, the renumbering of
// street first positions, the writer's checksum and loading through the
// catalogue of maps.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/packed/scramble.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_query.h"
#include "maptool/search/search_writer.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/maptool/search/search_fixture.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

using namespace searchfixture;

// Degrees per angle unit, about 8.38e-8. It is the inverse of the factor in angle(), so an
// expected value such as (kLat0 + 400) * kUnit is 400 units north of 55 degrees.
constexpr double kUnit = 360.0 / 4294967296.0;

// Adds house and record access to SearchTestBase. Inside this struct and in the bodies of its
// TEST_F tests, House means the nested type with decoded degrees and hides the House of the
// fixture header, which holds raw angles.
struct SearchLayouts : SearchTestBase {
  struct House {
    std::u16string number;
    double latitude, longitude;
  };
  // The result is empty both when the record is refused and when the street has no houses. A test
  // that must tell the two apart calls SearchData_StartHouses itself, as the block bounds test
  // does.
  std::vector<House> houses(std::uint32_t recordOffset) {
    std::vector<House> out;
    if (!SearchData_StartHouses(&data, recordOffset)) return out;
    House h;
    while (SearchData_NextHouse(&data, &h.latitude, &h.longitude, &h.number)) out.push_back(h);
    return out;
  }
  // Copies the loaded bytes, so the result stays usable after the next load. The count is taken as
  // a byte count, which holds because the record arrays are written with an item size of 1.
  Bytes records() const {
    const auto* p = static_cast<const std::uint8_t*>(data.records.items);
    return Bytes(p, p + data.records.count);
  }
};

// angle() truncates: 55 degrees gives 656175559 and 15 degrees gives 178956970, which is
// 0x0AAAAAAA. Expected values must therefore be built from these integers, not from the round
// degrees.
const std::int32_t kLat0 = angle(55.0), kLon0 = angle(15.0);

// ---------------------------------------------------------------- old street

std::vector<OldStreet> oldStreets() {
  // Lindenweg has one junction, so 12 filler bytes lie between its block head and its first house.
  // "2->10" is followed by an entry "10" and can be expanded, while "20->30" is followed by "28"
  // and must stay as written. Byte 0xE0 is U+0430 in code page 1251. Ahornweg has neither
  // junctions nor houses.
  return {
      {u"Lindenweg",
       kLat0,
       kLon0,
       0,
       1,
       {{kLon0, kLat0, "1"},
        {kLon0 + 800, kLat0 + 400, "2->10"},
        {kLon0 + 1600, kLat0 + 1200, "10"},
        {kLon0 + 2000, kLat0, "14\xE0"},
        {kLon0 + 2400, kLat0, "20->30"},
        {kLon0 + 2800, kLat0, "28"}}},
      {u"Ahornweg", kLat0 + 50, kLon0, 1, 0, {}},
  };
}

TEST_F(SearchLayouts, AnOldStreetSearchIsStreamedWithCodePage1251) {
  const OldStreetLayout layout(oldStreets());
  // The caller passes 1252 on purpose, so that the 1251 checked below can't have come from the
  // argument.
  ASSERT_TRUE(load(layout.file().write(), 7, 1252));
  EXPECT_FALSE(data.mapped);
  EXPECT_EQ(data.codePage, 1251u) << "the old layout's single-byte texts are 1251";
  EXPECT_EQ(data.nameIndex.itemSize, 9u);
  EXPECT_EQ(data.nameIndex.count, 2u);
  // The offsets follow the order in which the streets were given, so offsets[1] is Ahornweg,
  // although its entry comes first in the sorted name index.
  EXPECT_EQ(SearchData_RecordName(&data, layout.offsets[1]), u"Ahornweg");
  data.query.text = u"lin";
  EXPECT_FALSE(SearchData_StartNameSearch(&data)) << "name searches need a new layout";
  // The record walk still reaches every record once.
  SearchData_ResetMarks(&data);
  // Collecting the names in a set keeps the test independent of the order in which the walk
  // reaches the records.
  std::set<std::u16string> walked;
  SearchMatch match;
  while (SearchData_NextRecord(&data, &match)) walked.insert(match.name);
  EXPECT_EQ(walked, (std::set<std::u16string>{u"Lindenweg", u"Ahornweg"}));
}

TEST_F(SearchLayouts, OldRangesAreExpandedAlongTheirSegment) {
  const OldStreetLayout layout(oldStreets());
  ASSERT_TRUE(load(layout.file().write()));
  const std::vector<House> got = houses(layout.offsets[0]);
  std::vector<std::u16string> numbers;
  for (const House& h : got) numbers.push_back(h.number);
  EXPECT_EQ(numbers, (std::vector<std::u16string>{u"1", u"2", u"4", u"6", u"8", u"10", u"14\u0430", u"20->30", u"28"}));
  // Stops here on a wrong count, because the lines below index up to got[5].
  ASSERT_EQ(got.size(), 9u);
  // 2 at the range entry's point, 10 at the closing entry's point, the
  // numbers between on the segment, moving from the first point to the second.
  const double lat1 = (kLat0 + 400) * kUnit, lon1 = (kLon0 + 800) * kUnit;
  const double lat2 = (kLat0 + 1200) * kUnit, lon2 = (kLon0 + 1600) * kUnit;
  EXPECT_DOUBLE_EQ(got[1].latitude, lat1);
  EXPECT_DOUBLE_EQ(got[1].longitude, lon1);
  EXPECT_NEAR(got[5].latitude, lat2, 1e-9);
  EXPECT_NEAR(got[5].longitude, lon2, 1e-9);
  double last = 0;
  // Items 2 to 4 are the numbers 4, 6 and 8, expected at 0.25, 0.5 and 0.75 of the way. The
  // segment is 800 units long in both directions, so a step is 200 units and the tolerance of 0.01
  // allows 8 units of longitude.
  for (int k = 2; k <= 4; ++k) {
    // The fraction is taken from the longitude and then used to predict the latitude, so a point
    // that leaves the segment sideways fails even when its longitude is right.
    const double t = (got[k].longitude - lon1) / (lon2 - lon1);
    EXPECT_GT(t, last) << k;
    EXPECT_LT(t, 1.0) << k;
    EXPECT_NEAR(got[k].latitude, lat1 + t * (lat2 - lat1), 2 * kUnit) << "on the segment";
    EXPECT_NEAR(t, (k - 1) * 0.25, 0.01);
    last = t;
  }
  EXPECT_TRUE(houses(layout.offsets[1]).empty()) << "a street without houses";
}

TEST_F(SearchLayouts, OldHouseBlocksMustLieInsideTheirArray) {
  const OldStreetLayout layout(oldStreets());
  File file = layout.file();
  // The file is loaded intact and the record is changed in memory afterwards. The refusals below
  // therefore come from SearchData_StartHouses and not from the loader.
  ASSERT_TRUE(load(file.write()));
  // The street's block offset points past the house-number blocks.
  auto* record = static_cast<std::uint8_t*>(data.records.items) + layout.offsets[0];
  // Offset 8 of an old street record, after latitude and longitude, holds the byte offset of its
  // house block. The value set here is the first one outside the array, with no byte left for a
  // block head.
  platform::bytes::storeU32le(record + 8, static_cast<std::uint32_t>(layout.blocks.size()));
  EXPECT_FALSE(SearchData_StartHouses(&data, layout.offsets[0]));
  // An offset with its top bit set would be negative as a signed 32-bit number, so a signed
  // comparison with the array size would let it through.
  platform::bytes::storeU32le(record + 8, 0x80000000u);
  EXPECT_FALSE(SearchData_StartHouses(&data, layout.offsets[0]));
}

// ---------------------------------------------------------------- old towns

TEST_F(SearchLayouts, OldTownSearchesLoadFromVersionSixToSeven) {
  const std::vector<std::u16string> names = {u"Aberg", u"Bedorf", u"Cestadt"};
  // Versions 5 and 8 are the neighbours on either side of the accepted range. The four files have
  // the same layout and differ in the version field alone, so that field decides the result.
  for (const std::uint16_t version : {5, 6, 7, 8}) {
    SearchData_Clear(&data);
    Bytes records;
    const Bytes bytes = oldTownFile(version, names, &records).write();
    const bool loaded = SearchData_LoadTownsOld(&data, stream(bytes));
    EXPECT_EQ(loaded, version == 6 || version == 7) << version;
    if (!loaded) continue;
    // The local variable hides the method of the same name, hence the explicit this. Old records
    // are stored without byte planes or scrambling and must come back unchanged.
    EXPECT_EQ(this->records(), records);
    // oldTownFile puts four bytes at header field 128 with an item size of 2, which makes two
    // 16-bit units.
    EXPECT_EQ(data.words16.count, 2u);
    // A cursor of -1 starts the walk at the first record. The walk then returns the names in the
    // order they were stored.
    std::int64_t cursor = -1;
    const std::uint8_t* record = nullptr;
    std::u16string name;
    std::vector<std::u16string> walked;
    while (SearchData_NextOldTownRecord(&data.records, &cursor, &record, &name)) walked.push_back(name);
    EXPECT_EQ(walked, names);
  }
  // The general loader maps town searches only.
  EXPECT_FALSE(load(oldTownFile(7, names).write()));
}

// The export writes the header's short form (216 bytes); the arrays follow
// it, and a file of a few towns is shorter than the long header.
TEST_F(SearchLayouts, OldTownSearchesWithTheShortHeaderLoad) {
  File file = oldTownFile(6, {u"Au"});
  // A 216-byte header has room for this file because write() sets no field beyond offset 155 for
  // it. The packed blocks and tables, with fields from 224 on, would need the long form.
  file.headerBytes = kSearchHeaderWorkbenchBytes;
  const Bytes bytes = file.write();
  // The file has 269 bytes: 216 for the header, 12 and 10 for the region and its name, 9 for the
  // index, 18 for the record and 4 for the word array. The assertion keeps the test meaningful if
  // the fixture grows, since a longer file would pass a loader that insists on the long header.
  ASSERT_LT(bytes.size(), kSearchHeaderBytes);
  ASSERT_TRUE(SearchData_LoadTownsOld(&data, stream(bytes)));
  EXPECT_EQ(data.header.headerSize, kSearchHeaderWorkbenchBytes);
  std::int64_t cursor = -1;
  const std::uint8_t* record = nullptr;
  std::u16string name;
  ASSERT_TRUE(SearchData_NextOldTownRecord(&data.records, &cursor, &record, &name));
  EXPECT_EQ(name, u"Au");
}

// ---------------------------------------------------------------- new towns

File townFile(const NewLayout& layout, std::uint16_t version) {
  File file;
  file.version = version;
  file.kind = 2;
  file.columns = file.rows = 64;
  addRegions(&file, {u"Nord", u"Sued"}, true);
  file.add(112, layout.index, 6, false, true);
  file.add(136, layout.records, 1, false, true);
  file.add(260, layout.alphabetBytes(), 2, true, true);
  // The table has 64 x 64 entries of two 32-bit words. Cell 0 carries the number of towns in its
  // second word and the other cells are zero.
  Bytes cells;
  for (int k = 0; k < 64 * 64; ++k) {
    put32(&cells, 0);
    put32(&cells, k == 0 ? static_cast<std::uint32_t>(layout.offsets.size()) : 0u);
  }
  file.add(120, cells, 8, false, true);
  // The second index goes to header field 320, which is 272 + 12 * 4 and so the same slot as
  // packedTables[4]. A town file leaves packedTables empty, so write() doesn't overwrite the
  // reference.
  if (version >= 9) file.add(320, layout.secondIndex, 6, true, true);
  return file;
}

TEST_F(SearchLayouts, NewTownSearchesAreMappedWithTheirCellTable) {
  // The extra 0x123456 gives the attribute word of Ulm two different non-zero halves. The fixture
  // stores the longitude shifted right by four in that place, so the longitude chooses the
  // attribute values.
  const std::vector<Street> towns = {{u"Ulm", kLat0, kLon0 + 0x123456, 0, {}, {0}},
                                     {u"\u00DCtersen", kLat0, kLon0, 1, {}, {0}}};
  const NewLayout layout(towns);
  ASSERT_TRUE(load(townFile(layout, 10).write(), 64, 1252));
  EXPECT_TRUE(data.mapped);
  EXPECT_EQ(data.memberKind, 64);
  EXPECT_EQ(data.codePage, 1252u);
  EXPECT_EQ(data.cells.count, 4096u);
  // The second word of cell 0 holds the town count. Reading 2 at byte 4 shows that the byte planes
  // were undone, because in the stored form the two words are spread over eight planes.
  EXPECT_EQ(platform::bytes::loadU32le(static_cast<const std::uint8_t*>(data.cells.items) + 4), 2u);
  EXPECT_EQ(search(u"\u00FC"), std::vector<std::u16string>{u"\u00DCtersen"});
  // The word after the name: hundredths in its low half, tens in its high half.
  std::uint16_t word = 0;
  double hundredths = 0, tenfold = 0;
  std::uint8_t bytes[2] = {};
  ASSERT_TRUE(SearchData_TownAttributes(&data, layout.offsets[0], &word, &hundredths, &tenfold, bytes));
  // The longitude is 0x0AAAAAAA + 0x123456 = 0x0ABCDF00, and shifted right by four 0x00ABCDF0. The
  // low half 0xCDF0 is 52720 and gives 527.20; the high half 0x00AB is 171 and gives 1710.
  const std::uint32_t value = static_cast<std::uint32_t>(kLon0 + 0x123456) >> 4;
  EXPECT_DOUBLE_EQ(hundredths, (value & 0xFFFF) * 0.01);
  EXPECT_DOUBLE_EQ(tenfold, (value >> 16) * 10.0);
  // The 16-bit word handed out is the one at offset 8 of the record head, where the fixture stores
  // the record length.
  EXPECT_EQ(word, platform::bytes::loadU16le(layout.records.data() + layout.offsets[0] + 8));
  // A town search of version 8 has no second index.
  ASSERT_TRUE(load(townFile(layout, 8).write(), 64));
  // townFile leaves field 320 empty below version 9, so nothing marks a second index here.
  EXPECT_FALSE(SearchData_HasSecondIndex(&data));
}

TEST_F(SearchLayouts, GridCellsOfAFileAcrossTheDateLine) {
  const NewLayout layout({{u"Suva", kLat0, kLon0, 0, {}, {0}}});
  struct Case {
    const char* name;
    double west, east, extentDegrees;
  } cases[] = {{"plain", 10, 30, 20}, {"across the date line", 170, -170, 20}};
  for (const Case& c : cases) {
    File file = townFile(layout, 10);
    file.west = c.west;
    file.east = c.east;
    ASSERT_TRUE(load(file.write(), 64)) << c.name;
    // The cell size is kept in angle units, so 64 columns times kUnit give the box width back in
    // degrees. One column of 20 / 64 = 0.3125 degrees is about 3728270 units.
    EXPECT_NEAR(data.cellWidth * 64 * kUnit, c.extentDegrees, 1e-6) << c.name;
    EXPECT_NEAR(data.cellHeight * 64 * kUnit, 10, 1e-6) << c.name;
    // The cosine belongs to 55 degrees, the middle between the default bounds 50 and 60, and
    // doesn't depend on the longitudes.
    EXPECT_NEAR(data.cosineMiddle, std::cos(55 * M_PI / 180), 1e-12) << c.name;
  }
}

TEST(SearchHelpers, TextsPointsAndRectangles) {
  cArray text;
  cArray_Init(&text, 2, 16);
  // A null text and an empty one both return null. The contents checked below show that they add
  // nothing to the array.
  EXPECT_EQ(AppendWideText(&text, nullptr), nullptr);
  EXPECT_EQ(AppendWideText(&text, u""), nullptr);
  const char16_t* first = AppendWideText(&text, u"ab");
  ASSERT_NE(first, nullptr);
  const char16_t* second = AppendWideText(&text, u"cde");
  ASSERT_NE(second, nullptr);
  // The count is 5 after "ab" and "cde", so the texts stand directly behind each other and no
  // terminator is counted. A caller needs the returned pointer together with the length.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(text.items), text.count), u"abcde");
  // The returned pointer is the place of the new text inside the array, here two units after the
  // start.
  EXPECT_EQ(second, static_cast<const char16_t*>(text.items) + 2);
  cArray narrow;
  cArray_Init(&narrow, 1, 16);
  EXPECT_EQ(AppendWideText(&narrow, u"x"), nullptr) << "only arrays of UTF-16 units";
  cArray_Free(&text);
  cArray_Free(&narrow);

  // A point at 0, 0 is a real position. The limits of the 32-bit range stand for "not set", and
  // one such coordinate is enough.
  EXPECT_TRUE(GeoPoint_IsSet(0, 0));
  EXPECT_FALSE(GeoPoint_IsSet(INT32_MIN, 5));
  EXPECT_FALSE(GeoPoint_IsSet(5, INT32_MAX));
  EXPECT_TRUE(GeoPair_IsUnset(180, -180));
  // For pairs in degrees a single value of 180 already makes the pair unset, whatever the other
  // one is.
  EXPECT_TRUE(GeoPair_IsUnset(0, 180));
  EXPECT_FALSE(GeoPair_IsUnset(0, 1));
  IntRect rect{0, 0, 1000, 400};
  // The rectangle shrinks around its centre 500, 200. Half the width is 500 and gives 250 to 750;
  // half the height is 200 and gives 100 to 300.
  IntRect_Shrink(0.5, &rect);
  EXPECT_EQ(rect.minX, 250);
  EXPECT_EQ(rect.maxX, 750);
  EXPECT_EQ(rect.minY, 100);
  EXPECT_EQ(rect.maxY, 300);
}

// ---------------------------------------------------------------- objects, version 10

struct ObjectFileV10 {
  std::vector<Poi> pois;
  // The records before scrambling, kept as the expected result because the file carries the
  // scrambled copy.
  Bytes plainRecords;
  File file;
};

ObjectFileV10 objectFileV10(bool withTables) {
  ObjectFileV10 out;
  out.pois = {{u"Cafe Blau", kLat0, kLon0, 0}, {u"Tankstelle", kLat0 + 10, kLon0 + 10, 1}};
  Bytes index, tableEntries;
  for (const Poi& p : out.pois) {
    // The offset is taken before the record is appended. With a single grid cell it is both the
    // position in the records, as the index needs it, and the position within the cell, as the
    // object table needs it.
    const std::uint32_t at = static_cast<std::uint32_t>(out.plainRecords.size());
    const Bytes record = poiRecordV10(p);
    out.plainRecords.insert(out.plainRecords.end(), record.begin(), record.end());
    put32(&index, at);
    put16(&index, p.classCode);
    put16(&index, p.name[1]);
    index.push_back(12);
    index.push_back(0);
    put16(&index, p.category);
    putObjectEntry(&tableEntries, at, 0, p.classCode, 0, 0, p.category);
  }
  std::uint8_t key[32];
  SearchKey_Get(key);
  // Scrambling works on a copy and after the last record is in place, since scramble() finds the
  // next record through the length word of the current one.
  Bytes scrambled = out.plainRecords;
  scramble(&scrambled, key);
  File& f = out.file;
  f.version = 10;
  f.kind = 4;
  f.flags = 1;
  f.columns = f.rows = 1;
  addRegions(&f, {u"Food", u"Fuel"}, false);
  f.add(112, index, 12);
  f.add(136, scrambled, 1);
  Bytes cell(40, 0);
  // The cell's second word is the size of its records. XOR doesn't change lengths, so the plain
  // size also fits the scrambled bytes.
  set32(&cell, 4, static_cast<std::uint32_t>(out.plainRecords.size()));
  f.add(164, cell, 40, true);
  // The table entries are split into 14 byte planes before packing, and slot 0 puts their
  // reference at header field 272.
  if (withTables) f.packedTables[0] = packZlib(toPlanes(tableEntries, 14));
  return out;
}

TEST_F(SearchLayouts, AScrambledObjectSearchComesOutDescrambled) {
  const ObjectFileV10 objects = objectFileV10(true);
  const Bytes bytes = objects.file.write();
  ASSERT_TRUE(load(bytes, 66));
  EXPECT_EQ(records(), objects.plainRecords);
  // The flag must be cleared together with the descrambling. The header then describes the records
  // in memory, and a second pass, which would scramble them again, isn't called for.
  EXPECT_EQ(data.header.flags & kSearchFlagScrambled, 0u);
  EXPECT_EQ(SearchData_RecordName(&data, 0), u"Cafe Blau");
  // stream() copies the bytes into a new image for each load, so this load starts from scrambled
  // records again.
  ASSERT_TRUE(load(bytes, 66));
  EXPECT_EQ(records(), objects.plainRecords) << "a second read gives the same bytes";
  // Without its records the stream is read record by record, descrambled.
  ASSERT_TRUE(load(bytes, 66, 0, false));
  EXPECT_EQ(data.records.count, 0u);
  std::uint32_t copied = 0;
  // The first record has 42 bytes: 12 for the head, 20 for nine letters and a terminator, and 10
  // for the fields behind the name. The second record starts there.
  const std::uint32_t second = static_cast<std::uint32_t>(poiRecordV10(objects.pois[0]).size());
  const std::uint8_t* record = SearchData_ReadRecord(&data, second, &copied);
  ASSERT_NE(record, nullptr);
  // A single record can be descrambled from its offset alone because the key starts anew at each
  // head and again at each body. The length word has to be plain before it can say how far the
  // record reaches.
  const std::uint32_t length = platform::bytes::loadU16le(record + 8);
  EXPECT_EQ(Bytes(record, record + length), Bytes(objects.plainRecords.begin() + second, objects.plainRecords.end()));
}

TEST_F(SearchLayouts, ObjectSearchesWithoutTablesOrWithBrokenRecordsFail) {
  EXPECT_FALSE(load(objectFileV10(false).file.write(), 66)) << "version 10 has no object tables";
  // A failed load must leave the data marked as not loaded and without a stream, so that no later
  // call works on a half-read file.
  EXPECT_FALSE(data.loaded);
  EXPECT_EQ(data.stream, nullptr);
  // A record length reaching past the end of the records.
  ObjectFileV10 broken = objectFileV10(true);
  std::uint8_t key[32];
  SearchKey_Get(key);
  // The records are the fourth array because addRegions adds two and the name index follows. The
  // assertion below ties this position to header field 136, so a changed order in objectFileV10 is
  // noticed.
  Bytes& scrambled = broken.file.arrays[3].bytes;
  ASSERT_EQ(broken.file.arrays[3].headerAt, 136u);
  const std::uint32_t tooLong = static_cast<std::uint32_t>(broken.plainRecords.size()) + 1;
  // The length word is damaged in its scrambled form. XOR with the same key bytes makes the loader
  // see exactly the wanted value: 87, where the two records have 42 + 44 = 86 bytes.
  scrambled[8] = static_cast<std::uint8_t>(tooLong ^ key[8]);
  scrambled[9] = static_cast<std::uint8_t>((tooLong >> 8) ^ key[9]);
  EXPECT_FALSE(load(broken.file.write(), 66));
}

TEST(SearchRecordScrambling, DescramblingUndoesTheKeyedXor) {
  std::uint8_t key[32];
  SearchKey_Get(key);
  Bytes plain;
  // The two names cover both key cases. The body behind the head of the first record has 14 bytes
  // and stays within the 32 key bytes, while the second has 106 and makes the key wrap around.
  for (const Poi& p : {Poi{u"A", 1, 2}, Poi{u"A much longer name than thirty-two bytes of key", 3, 4}}) {
    const Bytes r = poiRecordV10(p);
    plain.insert(plain.end(), r.begin(), r.end());
  }
  Bytes bytes = plain;
  scramble(&bytes, key);
  // Guards the test itself: if scrambling changed nothing, the round trip below would prove
  // nothing.
  EXPECT_NE(bytes, plain);
  ASSERT_TRUE(SearchData_DescrambleRecords(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  EXPECT_EQ(bytes, plain);
  // A record whose length word is below its head, or a tail shorter than a head.
  struct Case {
    const char* name;
    std::uint16_t length;
    std::size_t size;
  } cases[] = {{"length below the head", 11, plain.size()}, {"length past the end", 0xFFFF, plain.size()}};
  for (const Case& c : cases) {
    // The first head scrambled with the damaged length word; the rest is not reached.
    Bytes again = plain;
    // The length bytes are replaced by the wanted value under the key. The loop below scrambles
    // the other ten head bytes and leaves these two out, because a second XOR would take the key
    // off again.
    again[8] = static_cast<std::uint8_t>(c.length ^ key[8]);
    again[9] = static_cast<std::uint8_t>((c.length >> 8) ^ key[9]);
    for (std::size_t j = 0; j < 12; ++j)
      if (j != 8 && j != 9) again[j] ^= key[j];
    EXPECT_FALSE(SearchData_DescrambleRecords(again.data(), static_cast<std::uint32_t>(c.size))) << c.name;
  }
  Bytes tail = plain;
  scramble(&tail, key);
  // Five bytes after the last record can't hold a 12-byte head. The records before them are
  // intact, so the refusal comes from the tail alone.
  tail.resize(tail.size() + 5, 0);
  EXPECT_FALSE(SearchData_DescrambleRecords(tail.data(), static_cast<std::uint32_t>(tail.size())));
}

// ---------------------------------------------------------------- objects, packed

// A 4 x 4 grid over 50..60 north, 10..20 east: cell 0 is the south-west one.
std::vector<Poi> packedPois() {
  // A cell is 2.5 x 2.5 degrees and is numbered row * 4 + column from the south-west corner. The
  // point 55.1, 15.1 lies in column 2 of row 2 and so in cell 10, and 59.9, 19.9 in cell 15.
  const std::int32_t lat = angle(50.1), lon = angle(10.1);
  return {
      {u"Bar Mitte", angle(55.1), angle(15.1), 0, 18000, 10},
      {u"Cafe Blau", lat, lon, 1, 18000, 0},
      {u"(Cafe Rot)", angle(59.9), angle(19.9), 0, 18000, 15},
      {u"Cafeteria", lat + 100, lon, 0x3FFF, 18059, 0},
      {u"Cafe Gruen", lat, lon + 100, 0, 18000, 15},  // placed near cell 0 but stored in cell 15
  };
}

// Index order by name without leading separators, ignoring case.
const std::vector<std::size_t> kPackedOrder = {0, 1, 4, 2, 3};

TEST_F(SearchLayouts, PackedObjectSearchesUnpackEachCellBehindItsLengthWord) {
  const std::vector<Poi> pois = packedPois();
  const PackedObjects objects(pois, 16);
  ASSERT_TRUE(load(objects.file(13, 4, 4, {}).write(), 66));
  EXPECT_EQ(data.objectCells.count, 16u);
  const Bytes loaded = records();
  const auto* cells = static_cast<const std::uint8_t*>(data.objectCells.items);
  for (std::uint32_t c = 0; c < 16; ++c) {
    const std::uint8_t* cell = cells + c * 40;
    // In the file this word is the offset of the cell's packed block; after loading it points at
    // the length word in front of the unpacked records. Cell 0 holds two records of 43 bytes, so
    // its length word is at 0, its records are at 4 and 47, and the word of cell 1 is at 90. An
    // empty cell takes just its four bytes.
    const std::uint32_t at = platform::bytes::loadU32le(cell + 36);
    ASSERT_LE(at + 4, loaded.size());
    const std::uint32_t length = platform::bytes::loadU32le(loaded.data() + at);
    EXPECT_EQ(Bytes(loaded.begin() + at + 4, loaded.begin() + at + 4 + length), objects.cellRecords[c]) << c;
    // The file has zeros at offset 12, so the 0xFFFFFFFF found here was put in by the loader.
    EXPECT_EQ(platform::bytes::loadU32le(cell + 12), 0xFFFFFFFFu);
    EXPECT_EQ(platform::bytes::loadU32le(cell + 16), 0u);
  }
  for (std::size_t k = 0; k < pois.size(); ++k)
    EXPECT_EQ(SearchData_RecordName(&data, objects.unpackedPosition[k]), pois[k].name) << k;
  // Per-cell chains of the name table, in table order.
  EXPECT_EQ(data.cellFirst[0], 1);
  // Chain values are entry numbers in table order, which is the order of packedPois(). Cell 0 has
  // entries 1 and 3, cell 15 has 2 and 4, and -1 ends a chain or stands for an empty cell such as
  // 5.
  EXPECT_EQ(data.entryNext[1], 3);
  EXPECT_EQ(data.cellLast[0], 3);
  EXPECT_EQ(data.cellFirst[15], 2);
  EXPECT_EQ(data.entryNext[2], 4);
  EXPECT_EQ(data.entryNext[4], -1);
  EXPECT_EQ(data.cellFirst[5], -1);
  EXPECT_FALSE(data.secondObjectTables);
  // Without records the cells are read but nothing is unpacked.
  ASSERT_TRUE(load(objects.file(13, 4, 4, {}).write(), 66, 0, false));
  EXPECT_EQ(data.records.count, 0u);
}

TEST_F(SearchLayouts, PackedObjectSearchesCheckTheirGridAndTables) {
  const std::vector<Poi> pois = packedPois();
  const PackedObjects objects(pois, 16);
  struct Case {
    const char* name;
    std::uint16_t columns, rows;
    bool loads;
  } cases[] = {{"4 x 4 cells", 4, 4, true}, {"columns x rows is not the cell count", 4, 3, false},
               {"no grid", 0, 0, false}};
  // PackedObjects builds 16 cell entries for all three cases. A grid of 4 x 3 stands for 12 cells
  // and contradicts the table, although the arrays themselves are intact.
  for (const Case& c : cases) EXPECT_EQ(load(objects.file(13, c.columns, c.rows, {}).write(), 66), c.loads) << c.name;

  // The second table set is used from version 13 when it is there.
  Bytes second;
  // The first table set has no entry in cell 7, so finding one there below shows that the second
  // set was used.
  putObjectEntry(&second, 0, 0, 18000, 0, 7, 1);
  ASSERT_TRUE(load(objects.file(13, 4, 4, {}, &second).write(), 66));
  EXPECT_TRUE(data.secondObjectTables);
  // The second set takes the place of the first: it is found in slot 0 of the loaded tables
  // although the file stores it in slot 4.
  EXPECT_EQ(data.objectTables[0], second);
  EXPECT_EQ(data.cellFirst[7], 0);
  ASSERT_TRUE(load(objects.file(12, 4, 4, {}, &second).write(), 66));
  EXPECT_FALSE(data.secondObjectTables) << "version 12 keeps the first set";

  // An entry of a cell outside the grid.
  Bytes outside;
  // Cells run from 0 to 15, so 16 is the first number outside the grid. Accepting it would put a
  // chain beyond the end of cellFirst.
  putObjectEntry(&outside, 0, 0, 18000, 0, 16, 1);
  EXPECT_FALSE(load(objects.file(13, 4, 4, {}, &outside).write(), 66));
  // A damaged packed block.
  File damaged = objects.file(13, 4, 4, {});
  damaged.packedBlocks[damaged.packedBlocks.size() / 2] ^= 0x55;
  // The end of the packed data of cell 15 is cut off. write() stores the shortened length while
  // the cell table keeps its offsets, so the last block ends too early.
  damaged.packedBlocks.resize(damaged.packedBlocks.size() - 3);
  EXPECT_FALSE(load(damaged.write(), 66));
}

TEST_F(SearchLayouts, ObjectNameSearchesFilterByRegionCategoryAndCellRings) {
  const std::vector<Poi> pois = packedPois();
  const PackedObjects objects(pois, 16);
  ASSERT_TRUE(load(objects.file(12, 4, 4, objects.index(pois, kPackedOrder)).write(), 66));
  // Sorting both sides leaves the order of the matches out of the comparison.
  auto sorted = [](std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  // Leading separators do not count; 0x3FFF passes as "no region".
  EXPECT_EQ(sorted(search(u"caf")),
            (std::vector<std::u16string>{u"(Cafe Rot)", u"Cafe Blau", u"Cafe Gruen", u"Cafeteria"}));
  // The visit marks live in the query and search() doesn't reset them. They are cleared between
  // searches so that an earlier result can't hide a record from the next one.
  forgetVisits();
  EXPECT_EQ(search(u"bar"), std::vector<std::u16string>{u"Bar Mitte"});

  // The category list.
  forgetVisits();
  // The category list is stricter than the region filter: Cafeteria with 0x3FFF passes as "no
  // region" but isn't in the list and drops out.
  data.query.categories = {1};
  EXPECT_EQ(search(u"caf"), std::vector<std::u16string>{u"Cafe Blau"});
  data.query.categories.clear();

  // Regions: with region 0 deselected, category 0 goes, 0x3FFF stays.
  forgetVisits();
  auto* regions = static_cast<std::uint8_t*>(data.regions.items);
  // A region record has 12 bytes with a 16-bit word at offset 4. Byte 5 is the high byte of that
  // word for region 0, and clearing its top bit deselects the region.
  regions[5] &= 0x7F;
  EXPECT_EQ(sorted(search(u"caf")), (std::vector<std::u16string>{u"Cafe Blau", u"Cafeteria"}));
  // Selects the region again; otherwise Cafe Gruen would be missing from the last search for the
  // wrong reason.
  regions[5] |= 0x80;

  // With a radius only records of cells near the centre cell are looked at:
  // "Cafe Gruen" lies within the radius but is stored in the far corner cell.
  forgetVisits();
  SearchData_SetRadius(&data, angle(50.1), angle(10.1), 50);
  EXPECT_EQ(sorted(search(u"caf")), (std::vector<std::u16string>{u"Cafe Blau", u"Cafeteria"}));
  // Filled ranges show that the search went through the cells and didn't merely test distances.
  EXPECT_FALSE(data.query.ringRanges.empty());
  forgetVisits();
  // The centre is in the corner cell 0, and cell 15 is three columns and three rows away, so three
  // rings reach it. "(Cafe Rot)" stays out because it lies outside the radius itself.
  data.query.ringCount = 3;  // every cell of the grid
  EXPECT_EQ(sorted(search(u"caf")), (std::vector<std::u16string>{u"Cafe Blau", u"Cafe Gruen", u"Cafeteria"}));
}

TEST_F(SearchLayouts, ListModeAndTheRecordTable) {
  const NewLayout layout({{u"Alpha", kLat0, kLon0, 0, {}, {0}}, {u"Alpine", kLat0, kLon0, 0, {}, {0}}});
  File file = plainNewFile(layout, 3, 7, {u"R"});
  ASSERT_TRUE(load(file.write()));
  int marker = 0;
  // The first field must equal the number 2 that load() passes to SearchData_Load. The value and
  // the pointer are handed through to the match as they are.
  data.query.recordTable = {{2, layout.offsets[1], 2.5, &marker}};
  data.query.text = u"alp";
  ASSERT_TRUE(SearchData_StartNameSearch(&data));
  SearchMatch match;
  ASSERT_TRUE(SearchData_NextMatch(&data, &match));
  EXPECT_EQ(match.name, u"Alpine");
  EXPECT_EQ(match.tableValue, 2.5);
  EXPECT_EQ(match.tablePointer, &marker);
  EXPECT_FALSE(SearchData_NextMatch(&data, &match)) << "Alpha is not in the table";
  // The record offset is valid here and just the first field differs, so a row counts only when
  // both agree.
  data.query.recordTable = {{3, layout.offsets[0], 1, nullptr}};
  forgetVisits();
  EXPECT_TRUE(search(u"alp").empty()) << "listed under another map";

  // List mode hands out the caller's items instead of the index's.
  data.query.listMode = true;
  SearchMatch given;
  given.name = u"Given";
  given.recordOffset = 77;
  // The same item twice must come back twice, so list mode drops neither repeated nor visited
  // items. The record table left over from above doesn't filter them either.
  data.query.objectList = {given, given};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(SearchData_NextMatch(&data, &match));
    EXPECT_EQ(match.name, u"Given");
    EXPECT_EQ(match.recordOffset, 77u);
  }
  EXPECT_FALSE(SearchData_NextMatch(&data, &match));
}

// ---------------------------------------------------------------- entries and records

TEST_F(SearchLayouts, EntriesAndRecordsByReferenceOrPosition) {
  const NewLayout layout({{u"Alpha", kLat0, kLon0, 0, {}, {0}}, {u"Beta Weg", kLat0 + 5, kLon0 + 6, 0, {}, {0, 5}}});
  File file = plainNewFile(layout, 3, 6, {u"R"});
  ASSERT_TRUE(load(file.write()));
  // Index: "ALPHA", "BETA WEG", "WEG" (of Beta Weg).
  EXPECT_EQ(SearchData_EntryToRecordRef(2, &data, true), layout.offsets[1] | kSearchRecordRef);
  // The index has three entries, 0 to 2, because Beta Weg is indexed under both of its words.
  // Entry 3 is the first one past the end.
  EXPECT_EQ(SearchData_EntryToRecordRef(3, &data, true), kSearchNoRecord);
  std::uint32_t head[3] = {};
  std::u16string name;
  ASSERT_TRUE(SearchData_GetEntry(&data, 1, head, &name));
  EXPECT_EQ(name, u"Beta Weg");
  EXPECT_EQ(head[0], static_cast<std::uint32_t>(kLat0 + 5));
  EXPECT_EQ(head[1], static_cast<std::uint32_t>(kLon0 + 6));
  // The cursor is an output: it receives the offset after the record just read. Alpha takes 30
  // bytes and Beta Weg 33, so it is 30 after the first call and 63, the end of the records, after
  // the second.
  std::uint32_t cursor = 0;
  ASSERT_TRUE(SearchData_GetRecord(&data, head, &cursor, layout.offsets[0] | kSearchRecordRef, &name));
  EXPECT_EQ(name, u"Alpha");
  EXPECT_EQ(cursor, layout.offsets[1]) << "the cursor moves past the record";
  // Without the kSearchRecordRef bit the number is taken as a position and not as a byte offset.
  // Position 9 below is past the three entries and fails.
  ASSERT_TRUE(SearchData_GetRecord(&data, head, &cursor, 2, &name));
  EXPECT_EQ(name, u"Beta Weg");
  EXPECT_EQ(cursor, layout.records.size());
  EXPECT_FALSE(SearchData_GetRecord(&data, head, &cursor, 9, &name));
  std::uint32_t copied = 0;
  const std::uint8_t* record = SearchData_ReadRecord(&data, layout.offsets[1], &copied);
  ASSERT_NE(record, nullptr);
  // The record is the last one, so the copy is cut at the end of the records, here after 33 bytes.
  EXPECT_EQ(copied, layout.records.size() - layout.offsets[1]);
  // The buffer ends in a zero byte, so text read from a cut copy still finds an end.
  EXPECT_EQ(record[data.recordBuffer.count - 1], 0);
  EXPECT_EQ(platform::bytes::loadU32le(record), static_cast<std::uint32_t>(kLat0 + 5));
  EXPECT_EQ(SearchData_ReadRecord(&data, static_cast<std::uint32_t>(layout.records.size()), &copied), nullptr);
}

// ---------------------------------------------------------------- street positions

Bytes readBytes(const std::filesystem::path& path) {
  const std::string text = kwtest::readFile(path);
  return Bytes(text.begin(), text.end());
}

KwStream* updateStream(const std::filesystem::path& path) {
  auto* stream = new KwStreamBinFile;
  // EXPECT is used because ASSERT returns without a value and can't stand in a function that
  // returns a pointer. The stream goes to the loader, and the tests let go of it with
  // SearchData_Release.
  EXPECT_TRUE(cStdFile_OpenUpdate(stream->file(), path.string().c_str()));
  return stream;
}

std::vector<std::uint32_t> positionsOf(const cArray& table) {
  std::vector<std::uint32_t> out;
  const auto* p = static_cast<const std::uint8_t*>(table.items);
  for (std::uint32_t k = 0; k < table.count; ++k) {
    std::uint32_t value = 0;
    // Joins the bytes of an item with the lowest first, so tables of 3 and 4 bytes can be compared
    // as numbers. The bytes 02 02 12 become 0x120202. Items of more than 4 bytes wouldn't fit the
    // result.
    for (std::uint32_t b = 0; b < table.itemSize; ++b) value |= std::uint32_t(p[k * table.itemSize + b]) << (8 * b);
    out.push_back(value);
  }
  return out;
}

TEST_F(SearchLayouts, StreetFirstPositionsArePermutedInPlace) {
  kwtest::TempFolder folder;
  std::vector<Street> streets;
  for (int k = 0; k < 5; ++k)
    streets.push_back({u"Weg " + std::u16string(1, char16_t(u'A' + k)), kLat0, kLon0, 0, {}, {0}});
  const NewLayout layout(streets);
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t itemSize;
  } cases[] = {
      {"version 7, byte planes", [&] {
         File file = plainNewFile(layout, 3, 7);
         Bytes positions;
         for (std::uint32_t k = 0; k < 5; ++k) {
           // The five values differ in all three bytes, from 0x100000 and 0x110101 up to 0x140404,
           // so a swapped item or a mixed-up plane can't go unnoticed.
           put16(&positions, 0x0100 * k + k);
           positions.push_back(static_cast<std::uint8_t>(0x10 + k));
         }
         file.add(156, positions, 3, false, true);
         return file.write();
       }(), 3},
      {"version 5, four bytes", OldStreetLayout(oldStreets()).file().write(), 4},
  };
  for (const Case& c : cases) {
    const auto path = folder.write(std::string("s") + std::to_string(c.itemSize) + ".ist",
                                   std::string(c.bytes.begin(), c.bytes.end()));
    SearchData_Clear(&data);
    ASSERT_TRUE(SearchData_LoadStreetPositions(updateStream(path), &data)) << c.name;
    ASSERT_EQ(data.streetPositions.itemSize, c.itemSize) << c.name;
    const std::vector<std::uint32_t> before = positionsOf(data.streetPositions);
    const std::uint32_t count = SearchData_PrepareStreetPositions(&data);
    ASSERT_EQ(count, before.size()) << c.name;
    // The expected value is 0xFFFFFF for 3-byte items and 0xFFFFFFFF for 4-byte ones. It is
    // computed in 64 bits because shifting a 32-bit number by 32 is undefined.
    for (std::uint32_t k = 0; k < count; ++k)
      EXPECT_EQ(positionsOf(data.positionsCopy)[k], (1ull << (8 * c.itemSize)) - 1) << "prepared as 0xFF bytes";
    // Reverses the table. A reversal is its own inverse, so the result is the same whichever
    // argument is the source, and this test doesn't settle their order.
    for (std::uint32_t k = 0; k < count; ++k) ASSERT_TRUE(SearchData_CopyStreetPosition(k, count - 1 - k, &data));
    EXPECT_FALSE(SearchData_CopyStreetPosition(count, 0, &data));
    EXPECT_FALSE(SearchData_CopyStreetPosition(0, count, &data));
    ASSERT_TRUE(SearchData_WriteStreetPositions(&data)) << c.name;
    EXPECT_EQ(data.stream->Tell(), c.bytes.size()) << "positioned at the end";
    // The stream has to be released before the file is read back, so that the comparison sees what
    // was written.
    SearchData_Release(&data);

    // Only the table's bytes changed, and they read back permuted.
    const Bytes after = readBytes(path);
    ASSERT_EQ(after.size(), c.bytes.size());
    // The place of the table comes from the header of the original bytes, so the check doesn't
    // rely on the file that was just rewritten. With byte planes the table still fills count *
    // itemSize bytes in one piece, 15 for the version 7 file.
    const std::uint32_t at = platform::bytes::loadU32le(c.bytes.data() + 156);
    const std::uint32_t tableBytes = count * c.itemSize;
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + at, c.bytes.begin())) << c.name;
    EXPECT_TRUE(std::equal(after.begin() + at + tableBytes, after.end(), c.bytes.begin() + at + tableBytes)) << c.name;
    auto* reread = new KwStreamBinFile;
    ASSERT_TRUE(cStdFile_OpenRead(reread->file(), path.string().c_str()));
    ASSERT_TRUE(SearchData_LoadStreetPositions(reread, &data));
    const std::vector<std::uint32_t> permuted = positionsOf(data.streetPositions);
    for (std::uint32_t k = 0; k < count; ++k) EXPECT_EQ(permuted[count - 1 - k], before[k]) << c.name << " " << k;
    SearchData_Release(&data);
  }
}

TEST_F(SearchLayouts, OtherKindsHaveNoStreetPositions) {
  kwtest::TempFolder folder;
  const Bytes town = oldTownFile(6, {u"Aberg"}).write();
  const auto path = folder.write("t.tnm", std::string(town.begin(), town.end()));
  // A file of another kind isn't an error: loading succeeds with an empty table, preparing reports
  // zero positions, and only writing fails.
  EXPECT_TRUE(SearchData_LoadStreetPositions(updateStream(path), &data));
  EXPECT_EQ(data.streetPositions.count, 0u);
  EXPECT_EQ(SearchData_PrepareStreetPositions(&data), 0u);
  EXPECT_FALSE(SearchData_WriteStreetPositions(&data));
}

// ---------------------------------------------------------------- writer

TEST_F(SearchLayouts, TheWritersChecksumCountsTheRecordsTwice) {
  kwtest::TempFolder folder;
  const NewLayout layout({{u"Alpha", kLat0, kLon0, 0, {}, {0}}, {u"\u00DCber", kLat0, kLon0, 0, {}, {0}}});
  const auto path = (folder.path() / "w.ist").string();
  // Builds an array that the caller must free. The count is in items, so the byte size has to be a
  // multiple of the item size.
  auto arrayOf = [](const Bytes& bytes, std::uint16_t itemSize) {
    cArray a;
    cArray_Init(&a, itemSize, 64);
    cArray_Assign(&a, static_cast<std::uint32_t>(bytes.size() / itemSize), bytes.data());
    return a;
  };
  Bytes regionRecords, regionNames;
  put32(&regionRecords, 0xFFFFFFFFu);
  put32(&regionRecords, 0);
  put32(&regionRecords, 0);
  putWide(&regionNames, u"R");
  cArray regions = arrayOf(regionRecords, 12), names = arrayOf(regionNames, 2), index = arrayOf(layout.index, 6),
         records = arrayOf(layout.records, 1), alphabet = arrayOf(layout.alphabetBytes(), 2),
         second = arrayOf(layout.secondIndex, 6);
  SearchFileWriter writer;
  writer.header.version = 7;
  writer.header.kind = kSearchKindStreet;
  writer.header.north = 60;
  writer.header.south = 50;
  ASSERT_TRUE(SearchFileWriter_Open(&writer, path.c_str(), true));
  // The third argument is the header reference of the array being written; the test later finds
  // the array through the offset and count stored there.
  ASSERT_TRUE(WriteArrayWithCrc(&writer, &regions, &writer.header.regions, true));
  ASSERT_TRUE(WriteArrayWithCrc(&writer, &names, &writer.header.wideNames, true));
  ASSERT_TRUE(WriteArrayWithCrc(&writer, &index, &writer.header.nameIndex, true));
  ASSERT_TRUE(SearchFileWriter_Records(&writer, &records));
  ASSERT_TRUE(SearchFileWriter_ArraySized(&writer, &alphabet, &writer.header.alphabet, true));
  ASSERT_TRUE(SearchFileWriter_ArraySized(&writer, &second, &writer.header.objectTables[kSearchSecondIndexTable], true));
  ASSERT_TRUE(SearchFileWriter_Close(&writer, true));
  for (cArray* a : {&regions, &names, &index, &records, &alphabet, &second}) cArray_Free(a);

  // The checksum from the file's own bytes: each array as stored, the records twice.
  const Bytes file = readBytes(path);
  ASSERT_GE(file.size(), 368u);
  std::uint32_t expected = 0;
  const struct {
    std::uint32_t at, itemSize;
  } refs[] = {{72, 12}, {96, 2}, {112, 6}, {136, 1}, {136, 1}, {260, 0}, {320, 0}};
  for (const auto& ref : refs) {
    const std::uint32_t offset = platform::bytes::loadU32le(file.data() + ref.at);
    const std::uint32_t count = platform::bytes::loadU32le(file.data() + ref.at + 4);
    const std::uint32_t itemSize = ref.itemSize ? ref.itemSize : platform::bytes::loadU32le(file.data() + ref.at + 8);
    ASSERT_LE(offset + count * itemSize, file.size());
    // The result is the sum of separate checksums modulo 2^32, not one checksum over all the
    // bytes, so the order of the arrays doesn't matter.
    expected += crc(file.data() + offset, count * itemSize);
  }
  EXPECT_EQ(platform::bytes::loadU32le(file.data() + 16), expected);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'E', 'S', 'W', 'K'}));
  // Byte planes: the index's first plane holds the low bytes of its references.
  const std::uint32_t indexAt = platform::bytes::loadU32le(file.data() + 112);
  // With planes the second stored byte is the low byte of the second entry's reference, here 30,
  // the offset of the second record. Stored entry by entry, it would be the second byte of the
  // first reference, which is 0.
  EXPECT_EQ(file[indexAt + 1], layout.index[6]);

  // And the loader reads what the writer wrote.
  ASSERT_TRUE(load(file));
  EXPECT_EQ(search(u"\u00FC"), std::vector<std::u16string>{u"\u00DCber"});
  // The letter table folds U+00DC to U, so the key was changed on the way. That ties the match to
  // the second index, which is sorted by the substituted texts.
  EXPECT_TRUE(data.query.keySubstituted);
}

// ---------------------------------------------------------------- catalogue of maps

TEST_F(SearchLayouts, TheCatalogueLoadsAMapsSearchesWithItsCodePage) {
  kwtest::TempFolder folder;
  const NewLayout streets({{u"Alpha", kLat0, kLon0, 0, {{kLon0, kLat0, u"7"}}, {0}}});
  File streetFile = plainNewFile(streets, 3, 7, {u"R"});
  const NewLayout towns({{u"Ulm", kLat0, kLon0, 0, {}, {0}}});
  File town = plainNewFile(towns, 2, 10, {u"Land"});
  auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  kwtest::CatalogText catalog;
  // The member names given here must match the names in the zip below. The code page 1250 isn't
  // passed to any load call, so finding it in the data shows that it came from the catalogue.
  catalog.key("#uniqueid:", "5").key("#codepage:", "1250").key("#roads:", "m.ist").key("#mapTowns:", "m.tnm");
  catalog.extent(60, 10, 50, 20, 55, 15, 0).cell("c.qnm", 60, 10, 50, 20);
  const std::string path = (folder.path() / "m.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", catalog.text()},
                                      {"m.ist", text(streetFile.write())},
                                      {"m.tnm", text(town.write())},
                                      {"c.qnm", "cell"}}));
  kwlib::maptool::KwMapCatalog maps;
  const std::int32_t index = maps.AddMap(path.c_str());
  ASSERT_EQ(index, 0);
  ASSERT_TRUE(KwMapCatalog_LoadSearchData(index, &maps, kSearchMemberStreets, &data));
  EXPECT_EQ(data.codePage, 1250u);
  EXPECT_EQ(data.mapIndex, 0);
  EXPECT_EQ(data.memberKind, kSearchMemberStreets);
  EXPECT_EQ(search(u"alp"), std::vector<std::u16string>{u"Alpha"});
  EXPECT_EQ(houses(streets.offsets[0]).size(), 1u);
  // The towns are loaded into the same data without clearing it first, so the street search must
  // be replaced completely.
  ASSERT_TRUE(KwMapCatalog_LoadSearchData(index, &maps, 64, &data));
  EXPECT_EQ(data.header.kind, kSearchKindTown);
  EXPECT_EQ(data.memberKind, 64);
  EXPECT_EQ(search(u"u"), std::vector<std::u16string>{u"Ulm"});
  EXPECT_FALSE(KwMapCatalog_LoadSearchData(index, &maps, 66, &data)) << "the map has no object search";
  EXPECT_FALSE(KwMapCatalog_LoadSearchData(7, &maps, 64, &data)) << "no such map";
}

}  // namespace
