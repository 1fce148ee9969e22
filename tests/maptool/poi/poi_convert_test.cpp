// The object search conversion to version 13: a version 10 search built
// here, converted with a resource catalogue built here, and loaded back by
// the search data loader of the packed layout.

#include "chart/model/detail/element_rows.h"
#include "maptool/poi/poi_convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <tuple>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/resources/res_catalog.h"
#include "kwlib/text/letter_tables.h"
#include "maptool/search/search_data.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/xml/xml_test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/maptool/poi/packed_pois.h"

using kwlib::maptool::KwStreamBinFile;

namespace {

using platform::bytes::loadU32le;
using poitest::Poi;

constexpr std::int32_t kDegree = 11930464;

// The catalogue: a "GeneralPOI" dictionary and the group E, É.
class ConvertFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    LetterTables_Init();
    const std::u16string catalog =
        u"<Catalog DayColorBkg=\"0x1\" NightColorBkg=\"0x2\">\r\n"
        u"  <dictionary Topic=\"GeneralPOI\" FileName=\"poi.xml\"/>\r\n  <search_big_towns Town1=\"A\"/>\r\n"
        u"</Catalog>\r\n";
    const std::u16string languages =
        u"<ResLanguages>\r\n  <base_letters Symb=\"ABC\"/>\r\n  <skip_letters Symb=\"-\"/>\r\n"
        u"  <eq_letters Symb=\"E\u00C9\"/>\r\n</ResLanguages>\r\n";
    const std::u16string poi =
        u"<XML><objects>\r\n<category code=\"1\" flags=\"0b0\"><obj code=\"10\" flags=\"0b0\"/></category>\r\n"
        u"</objects></XML>\r\n";
    ASSERT_TRUE(kwtest::makeZip(path("Resources.rsr"), {{"ResCatalog.xml", kwtest::utf16File(catalog)},
                                                        {"ResLanguages.xml", kwtest::utf16File(languages)},
                                                        {"poi.xml", kwtest::utf16File(poi)}}));
    std::filesystem::create_directories(folder.path() / "res");
    kwlib::resources::ResCatalog_Init(&resources);
    ASSERT_TRUE(kwlib::resources::ResCatalog_Load(&resources, path("Resources.rsr").c_str(), path("res").c_str()));
  }
  void TearDown() override {
    kwlib::resources::ResCatalog_Free(&resources);
    LetterTables_Free();
  }
  std::string path(const std::string& name) const { return (folder.path() / name).string(); }

  // A version 10 search of the POIs, one category per distinct category.
  std::string source(const std::vector<Poi>& pois, const std::string& name = "x.poi", unsigned threads = 0) {
    PoiSearchBuilder builder;
    builder.threads = threads;
    PoiSearch_Reset(&builder);
    EXPECT_EQ(PoiSearch_AddCategory(u"Food", &builder), 0);
    EXPECT_EQ(PoiSearch_AddCategory(u"Fuel", &builder), 1);
    for (const auto& [text, latitude, longitude, category] : pois)
      EXPECT_TRUE(PoiSearch_AddPoi(&builder, category, 18000, text, latitude, longitude));
    EXPECT_TRUE(PoiSearch_Write(path(name).c_str(), &builder));
    return path(name);
  }

  bool convert(const std::string& from, const std::string& to) {
    PoiSearchBuilder builder;
    return ConvertPoiSearch(from.c_str(), &builder, to.c_str(), &resources, folder.path().string().c_str(), 7, 0x1234);
  }

  kwtest::TempFolder folder;
  kwlib::resources::ResCatalog resources;
};

std::vector<Poi> loadedPois(SearchData* data) { return poitest::packedPois(data); }

bool loadConverted(const std::string& path, SearchData* data) {
  auto* stream = new KwStreamBinFile;
  stream->SetPath(path.c_str(), false);
  if (!stream->OpenRead()) {
    delete stream;
    return false;
  }
  return SearchData_Load(0, data, stream, kSearchKindObject, 0, true);
}

TEST_F(ConvertFixture, TheConvertedSearchLoadsWithEveryPoiNameAndCategory) {
  std::vector<Poi> pois = {{u"Cafe Central", 55 * kDegree, 37 * kDegree, 0},
                           {u"Fuel-Stop North", 56 * kDegree, 38 * kDegree, 1},
                           {u"Bistro", 55 * kDegree + 1000, 37 * kDegree + 1000, 0},
                           {u"Tankstelle", 55 * kDegree + 5000, 38 * kDegree - 7, 1}};
  const std::string from = source(pois);
  const std::string to = path("x13.poi");
  ASSERT_TRUE(convert(from, to));
  SearchData data;
  SearchData_Init(&data);
  ASSERT_TRUE(loadConverted(to, &data));
  EXPECT_EQ(data.header.version, 13);
  EXPECT_EQ(data.header.language, 7);
  EXPECT_EQ(data.header.hourStamp, 0x1234);
  EXPECT_EQ(data.header.columns, 40) << "the source's grid below 10000 words";
  std::sort(pois.begin(), pois.end());
  EXPECT_EQ(loadedPois(&data), pois);
  for (int t = 0; t < 8; ++t) {
    if (data.header.objectTables[t].count == 0) continue;
    EXPECT_EQ(data.header.objectTables[t].itemSize, 14u) << t;
  }
  EXPECT_EQ(data.header.objectTables[4].count, 0u) << "no substituted letter: one set";
  ASSERT_TRUE(SearchData_LoadObjectTables(&data));
  EXPECT_EQ(data.objectTables[0].size(), 14u * 7) << "every word of every name";
  EXPECT_EQ(data.objectTables[3].size(), 14u * 4) << "one category value a POI";
  EXPECT_TRUE(data.objectTables[1].empty());
  SearchData_Destroy(&data);
  // The letter file of the output's map name lists the alphabet.
  const std::string letters = kwtest::readFile(folder.path() / "x13.lett");
  EXPECT_EQ(letters.substr(0, 2), "\xFF\xFE");
  EXPECT_NE(letters.find(std::string("T\0", 2)), std::string::npos);

  EXPECT_FALSE(convert(to, path("again.poi"))) << "version 13 is not converted again";
}

TEST_F(ConvertFixture, ASubstitutedLetterAddsTheSecondTableSet) {
  const std::string from = source({{u"Caf\u00C9 Sud", 55 * kDegree, 37 * kDegree, 0}});
  const std::string to = path("s13.poi");
  ASSERT_TRUE(convert(from, to));
  SearchData data;
  SearchData_Init(&data);
  ASSERT_TRUE(loadConverted(to, &data));
  EXPECT_GT(data.header.objectTables[4].count, 0u);
  EXPECT_GT(data.header.objectTables[7].count, 0u);
  EXPECT_EQ(std::get<0>(loadedPois(&data).at(0)), u"Caf\u00C9 Sud");
  SearchData_Destroy(&data);
}

TEST_F(ConvertFixture, ManyWordsGiveTheFineGrid) {
  std::vector<Poi> pois;
  for (int i = 0; i < 10001; ++i) pois.emplace_back(u"P" + std::u16string(1, char16_t(u'a' + i % 26)), 55 * kDegree + i * 97, 37 * kDegree + (i % 100) * 3001, 0);
  const std::string from = source(pois);
  ASSERT_TRUE(convert(from, path("f13.poi")));
  SearchData data;
  SearchData_Init(&data);
  ASSERT_TRUE(loadConverted(path("f13.poi"), &data));
  EXPECT_EQ(data.header.columns, 128);
  EXPECT_EQ(data.header.rows, 128);
  EXPECT_EQ(loadedPois(&data).size(), 10001u);
  SearchData_Destroy(&data);
}

// The file's bytes with the time stamps cleared: two runs may straddle a
// minute or an hour.
std::string withoutTimeStamps(std::string bytes) {
  if (bytes.size() >= 192) bytes.replace(188, 4, 4, '\0').replace(6, 2, 2, '\0');
  return bytes;
}

TEST_F(ConvertFixture, ThreadCountsGiveTheSameBytes) {
  // Enough words for the fine grid, so thousands of cell blocks are packed,
  // and a substituted letter, so all eight tables are.
  std::vector<Poi> pois;
  for (int i = 0; i < 4000; ++i) {
    std::u16string name = i % 50 == 0 ? u"Caf\u00C9 " : u"Cafe ";
    for (int n = i * 7919 % 100000; n > 0; n /= 10) name.push_back(static_cast<char16_t>(u'0' + n % 10));
    name += u" Nord-Ost";
    pois.emplace_back(name, 55 * kDegree + (i % 97) * 20011, 37 * kDegree + (i % 89) * 30011, i % 2);
  }
  std::string firstSource, first;
  for (unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    const std::string from = source(pois, "t" + std::to_string(threads) + ".poi", threads);
    const std::string sourceBytes = withoutTimeStamps(kwtest::readFile(from));
    PoiSearchBuilder builder;
    builder.threads = threads;
    const std::string to = path("t13_" + std::to_string(threads) + ".poi");
    ASSERT_TRUE(ConvertPoiSearch(from.c_str(), &builder, to.c_str(), &resources, nullptr, 7, 0x1234));
    EXPECT_EQ(builder.threads, threads) << "kept through the conversion's reset";
    const std::string bytes = withoutTimeStamps(kwtest::readFile(to));
    if (first.empty()) {
      firstSource = sourceBytes;
      first = bytes;
      SearchData data;
      SearchData_Init(&data);
      ASSERT_TRUE(loadConverted(to, &data));
      EXPECT_EQ(data.header.columns, 128);
      EXPECT_GT(data.header.objectTables[7].count, 0u);
      EXPECT_EQ(loadedPois(&data).size(), pois.size());
      SearchData_Destroy(&data);
    } else {
      EXPECT_TRUE(sourceBytes == firstSource) << "the built search differs from the one-thread one";
      EXPECT_TRUE(bytes == first) << "the output differs from the one-thread output";
    }
  }
}

// The source with its header in the short form the export writes: the 152
// bytes after the first 216 left out, every array moved back by as much.
std::string shortHeaderForm(std::string bytes) {
  constexpr std::uint32_t kCut = kSearchHeaderBytes - kSearchHeaderWorkbenchBytes;
  std::vector<std::uint32_t> references;
  for (std::uint32_t at = 72; at <= 144; at += 8) references.push_back(at);
  for (std::uint32_t at : {156u, 164u, 176u, 192u}) references.push_back(at);
  for (std::uint32_t at : references) {
    const std::uint32_t offset = loadU32le(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
    if (offset >= kSearchHeaderBytes) platform::bytes::storeU32le(bytes.data() + at, offset - kCut);
  }
  platform::bytes::storeU32le(bytes.data() + 20, kSearchHeaderWorkbenchBytes);
  return bytes.erase(kSearchHeaderWorkbenchBytes, kCut);
}

TEST_F(ConvertFixture, TheHeadersShortFormIsRead) {
  const std::vector<Poi> pois = {{u"Cafe", 55 * kDegree, 37 * kDegree, 0}, {u"Bar", 56 * kDegree, 38 * kDegree, 1}};
  folder.write("short.poi", shortHeaderForm(kwtest::readFile(source(pois))));
  ASSERT_TRUE(convert(path("short.poi"), path("s13.poi")));
  SearchData data;
  SearchData_Init(&data);
  ASSERT_TRUE(loadConverted(path("s13.poi"), &data));
  std::vector<Poi> expected = pois;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(loadedPois(&data), expected);
  SearchData_Destroy(&data);
}

// Records of the attribute form the map's own searches carry: the name with
// its units + 1 at byte 10, u32 -1, class code, the name's attribute code,
// the count and the further attributes.
std::string u16Bytes(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string u32Bytes(std::uint32_t v) { return u16Bytes(std::uint16_t(v)) + u16Bytes(std::uint16_t(v >> 16)); }
std::string wideAttribute(std::uint16_t code, const std::u16string& text) {
  std::string out = u16Bytes(code) + u16Bytes(4) + u16Bytes(std::uint16_t(text.size() + 1));
  for (char16_t c : text) out += u16Bytes(c);
  return out + u16Bytes(0);
}
std::string integerAttribute(std::uint16_t code, std::uint32_t value) { return u16Bytes(code) + u16Bytes(1) + u32Bytes(value); }
std::string listAttribute(std::uint16_t code, const std::vector<std::uint16_t>& values) {
  std::string out = u16Bytes(code) + u16Bytes(6) + u16Bytes(std::uint16_t(values.size()));
  for (std::uint16_t v : values) out += u16Bytes(v);
  return out;
}
std::string attributeRecord(std::int32_t latitude, std::int32_t longitude, const std::u16string& name,
                            std::uint16_t nameCode, std::uint16_t classCode, const std::vector<std::string>& attributes) {
  std::string out = u32Bytes(std::uint32_t(latitude)) + u32Bytes(std::uint32_t(longitude)) + u16Bytes(0) +
                    u16Bytes(std::uint16_t(name.size() + 1));
  for (char16_t c : name) out += u16Bytes(c);
  out += u16Bytes(0) + u32Bytes(0xFFFFFFFFu) + u16Bytes(classCode) + u16Bytes(nameCode) +
         u16Bytes(std::uint16_t(attributes.size()));
  for (const std::string& a : attributes) out += a;
  platform::bytes::storeU16le(out.data() + 8, std::uint16_t(out.size()));
  return out;
}

// A search of the lists with its records replaced by these, stored plainly
// behind the file's arrays.
std::string withRecords(std::string file, const std::string& records) {
  platform::bytes::storeU32le(file.data() + 136, std::uint32_t(file.size()));
  platform::bytes::storeU32le(file.data() + 140, std::uint32_t(records.size()));
  platform::bytes::storeU32le(file.data() + 68, loadU32le(reinterpret_cast<const std::uint8_t*>(file.data()) + 68) & ~1u);
  return file + records;
}

// The (code, type) of every attribute of the packed record at the offset.
std::vector<std::pair<std::uint16_t, std::uint16_t>> packedAttributes(SearchData* data, std::uint32_t offset) {
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, offset, &available);
  std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
  const std::uint32_t length = std::min<std::uint32_t>(platform::bytes::loadU16le(record + 8), available);
  std::uint32_t at = 20;
  SearchAttribute a;
  for (std::uint16_t k = 0; k < platform::bytes::loadU16le(record + 18) && SearchAttribute_Next(record, length, &at, &a); ++k)
    out.emplace_back(a.code, a.type);
  return out;
}

TEST_F(ConvertFixture, RecordsWithAttributesConvertWithTheirTextsCategoriesAndOtherAttributes) {
  const std::string lists = kwtest::readFile(source({{u"A", 55 * kDegree, 37 * kDegree, 0}, {u"B", 56 * kDegree, 38 * kDegree, 0}}));
  const std::string cafe = attributeRecord(55 * kDegree, 37 * kDegree, u"Cafe Central", 17501, 18010,
                                           {listAttribute(20000, {5, 9}), wideAttribute(60030, u"Hauptstrasse"),
                                            wideAttribute(17502, u"+423 1"), integerAttribute(1705, 3)});
  const std::string sign = attributeRecord(55 * kDegree + 9, 37 * kDegree + 9, u"", 0, 18930,
                                           {integerAttribute(1705, 2), wideAttribute(60030, u"Landstrasse")});
  const std::string camera = attributeRecord(56 * kDegree, 38 * kDegree, u"", 0, 18937,
                                             {integerAttribute(1713, 50), wideAttribute(17501, u"Radar Nord")});
  folder.write("attr.poi", withRecords(lists, cafe + sign + camera));
  ASSERT_TRUE(convert(path("attr.poi"), path("a13.poi")));
  SearchData data;
  SearchData_Init(&data);
  ASSERT_TRUE(loadConverted(path("a13.poi"), &data));
  const std::vector<Poi> expected = {{u"", 55 * kDegree + 9, 37 * kDegree + 9, 0},
                                     {u"Cafe Central", 55 * kDegree, 37 * kDegree, 5},
                                     {u"Radar Nord", 56 * kDegree, 38 * kDegree, 0}};
  EXPECT_EQ(loadedPois(&data), expected) << "names, positions, the first category listed";
  ASSERT_TRUE(SearchData_LoadObjectTables(&data));
  EXPECT_EQ(data.objectTables[0].size(), 14u * 4) << "Cafe, Central, Radar, Nord";
  EXPECT_EQ(data.objectTables[1].size(), 14u * 2) << "the words of 60030";
  EXPECT_EQ(data.objectTables[3].size(), 14u * 2) << "one entry a listed category";
  // The cafe's record: indexed texts coded, everything else as it stood.
  std::uint32_t cafeAt = 0;
  for (std::uint32_t at : poitest::packedPoiOffsets(&data))
    if (SearchData_RecordName(&data, at) == u"Cafe Central") cafeAt = at;
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> attributes = {
      {17501, 15}, {20000, 6}, {60030, 15}, {17502, 4}, {1705, 1}};
  EXPECT_EQ(packedAttributes(&data, cafeAt), attributes);
  SearchData_Destroy(&data);

  // A search without any name converts too, its name table empty.
  folder.write("signs.poi", withRecords(lists, sign));
  ASSERT_TRUE(convert(path("signs.poi"), path("s13.poi")));
  const std::string signs = kwtest::readFile(path("s13.poi"));
  SearchHeader header;
  ASSERT_TRUE(SearchHeader_Read(reinterpret_cast<const std::uint8_t*>(signs.data()), std::uint32_t(signs.size()), &header));
  EXPECT_EQ(header.version, 13);
  EXPECT_EQ(header.objectTables[0].count, 0u);
  EXPECT_GT(header.objectTables[1].count, 0u);
}

TEST_F(ConvertFixture, RecordsWithAttributesGiveTheSameBytesOnAnyThreadCount) {
  // Hundreds of records, so every slice holds some: names, 60030 and 30000
  // texts, several categories; the substituted letter only in a street text,
  // so the second set comes from a text other than the names.
  const std::string lists = kwtest::readFile(source({{u"A", 55 * kDegree, 37 * kDegree, 0}, {u"B", 56 * kDegree, 38 * kDegree, 0}}));
  std::string records;
  for (int i = 0; i < 600; ++i) {
    std::u16string number;
    for (int n = i * 7919 % 10000 + 1; n > 0; n /= 10) number.push_back(static_cast<char16_t>(u'0' + n % 10));
    std::vector<std::string> attributes = {listAttribute(20000, {std::uint16_t(i % 7), std::uint16_t(i % 3 + 10)}),
                                           wideAttribute(60030, (i % 40 == 0 ? u"Caf\u00C9 " : u"Weg ") + number)};
    if (i % 3 == 0) attributes.push_back(wideAttribute(30000, u"Ort " + number));
    records += attributeRecord(55 * kDegree + (i % 31) * 70001, 37 * kDegree + (i % 29) * 90001, u"Haus " + number,
                               i % 5 == 0 ? 0 : 17501, std::uint16_t(18000 + i % 4), attributes);
  }
  folder.write("many.poi", withRecords(lists, records));
  std::string first;
  for (unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    PoiSearchBuilder builder;
    builder.threads = threads;
    const std::string to = path("m13_" + std::to_string(threads) + ".poi");
    ASSERT_TRUE(ConvertPoiSearch(path("many.poi").c_str(), &builder, to.c_str(), &resources, nullptr, 7, 0x1234));
    const std::string bytes = withoutTimeStamps(kwtest::readFile(to));
    if (!first.empty()) {
      EXPECT_TRUE(bytes == first) << "the output differs from the one-thread output";
      continue;
    }
    first = bytes;
    SearchHeader header;
    ASSERT_TRUE(SearchHeader_Read(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::uint32_t(bytes.size()), &header));
    for (int t : {0, 1, 2, 3, 4, 5, 6, 7}) EXPECT_GT(header.objectTables[t].count, 0u) << "table " << t;
  }
}

TEST_F(ConvertFixture, DamagedRecordsWithAttributesAreRefused) {
  const std::string lists = kwtest::readFile(source({{u"A", 55 * kDegree, 37 * kDegree, 0}, {u"B", 56 * kDegree, 38 * kDegree, 0}}));
  const std::string good = attributeRecord(55 * kDegree, 37 * kDegree, u"Cafe", 17501, 18010, {integerAttribute(1705, 3)});
  folder.write("good.poi", withRecords(lists, good));
  EXPECT_TRUE(convert(path("good.poi"), path("g13.poi")));
  auto damaged = [&](std::size_t at, std::uint16_t value) {
    std::string record = good;
    platform::bytes::storeU16le(record.data() + at, value);
    return record;
  };
  const std::size_t count = 12 + 10 + 4 + 4;  // the attribute count behind the name and -1, class, name code
  const struct {
    const char* what;
    std::string record;
  } cases[] = {
      {"more attributes than the record holds", damaged(count, 2)},
      {"bytes behind the last attribute", damaged(count, 0)},
      {"a name without its zero where its length ends", damaged(10, 3)},
      {"a name running past the record", damaged(10, 200)},
      {"a text attribute longer than the record", attributeRecord(55 * kDegree, 37 * kDegree, u"Cafe", 17501, 18010,
                                                                  {u16Bytes(60030) + u16Bytes(4) + u16Bytes(9) + "ab"})},
  };
  for (const auto& c : cases) {
    folder.write("bad.poi", withRecords(lists, c.record));
    EXPECT_FALSE(convert(path("bad.poi"), path("b13.poi"))) << c.what;
  }
}

TEST_F(ConvertFixture, BrokenSourcesAreRefused) {
  const std::string from = source({{u"Cafe", 55 * kDegree, 37 * kDegree, 0}, {u"Bar", 56 * kDegree, 38 * kDegree, 0}});
  std::string bytes = kwtest::readFile(from);
  // The rectangle's south moved above the first POI.
  std::string moved = bytes;
  platform::bytes::storeF64le(moved.data() + 32, 55.5);
  folder.write("moved.poi", moved);
  EXPECT_FALSE(convert(path("moved.poi"), path("m13.poi"))) << "a record outside the rectangle";
  std::string huge = bytes;
  platform::bytes::storeU16le(huge.data() + 64, 65535);
  platform::bytes::storeU16le(huge.data() + 66, 65535);
  folder.write("huge.poi", huge);
  EXPECT_FALSE(convert(path("huge.poi"), path("h13.poi"))) << "a grid beyond 16-bit cell numbers";
  for (const std::size_t field : {32, 40, 48, 56}) {
    std::string notANumber = bytes;
    platform::bytes::storeF64le(notANumber.data() + field, std::numeric_limits<double>::quiet_NaN());
    folder.write("nan.poi", notANumber);
    EXPECT_FALSE(convert(path("nan.poi"), path("n13.poi"))) << "a rectangle side that is no number: " << field;
  }
  for (std::size_t cut : {std::size_t(0), std::size_t(100), bytes.size() / 2, bytes.size() - 1}) {
    folder.write("cut.poi", bytes.substr(0, cut));
    EXPECT_FALSE(convert(path("cut.poi"), path("c13.poi"))) << cut;
  }
  kwlib::resources::ResCatalog empty;
  kwlib::resources::ResCatalog_Init(&empty);
  PoiSearchBuilder builder;
  EXPECT_FALSE(ConvertPoiSearch(from.c_str(), &builder, path("n13.poi").c_str(), &empty, nullptr, 0, 0))
      << "no POI dictionary";
  kwlib::resources::ResCatalog_Free(&empty);
}

}  // namespace
