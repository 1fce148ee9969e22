// The town search of a package: towns of its address search with their
// streets and extents merged with the towns of its text lists, the log's
// warnings, word positions without settlement types, and the written file
// read back through the search reader.

#include "kwlib/workbench/search/town_index_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kwlib/packed/checksum.h"
#include "kwlib/search/search_header.h"
#include "kwlib/workbench/kwlib.h"
#include "kwlib/workbench/search/search_reader.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/workbench/address_file_fixture.h"
#include "tests/kwlib/zip_fixture.h"

using kwlib::workbench::KwStreamMemory;

namespace {

namespace wb = kwlib::workbench;
using addressfixture::AddressFile;
using addressfixture::House;
using addressfixture::Street;

// Builds small map packages as zip files, lets the town index builder gather their towns and
// checks the result at each stage: the merged towns, the packed records, the log and the written
// file. The fixture's open() has to come first, since it initialises the map set and the builder
// that the other calls and TearDown work on. After that a test collects or builds, and writes only
// after building. The written file is checked twice, by its raw header and arrays and through the
// search reader. The last test needs no package and checks the name helpers alone.
constexpr double kUnits = 11930464.711111112;

// The cast cuts towards zero, so 0.045 degree, which is 536870.9 units, becomes the 536870 used in
// the extent checks below.
std::int32_t units(double degrees) { return static_cast<std::int32_t>(degrees * kUnits); }

// Towns "Stadt" (main) and "Dorf (Ost)"; Lindenweg in Stadt with two houses,
// Ahornweg and Feldweg in Dorf, Feldweg without houses.
AddressFile addressSearch() {
  AddressFile file;
  file.towns = {{u"Stadt", 2, 0}, {u"Dorf (Ost)", 0, 0}};
  // The number after a street's name is the index of its town in the list above: 0 is Stadt, 1 is
  // Dorf.
  Street linden{u"Lindenweg", 0, units(55.5), units(37.5), {}, {}};
  // The two houses differ in latitude and longitude, which gives Stadt an extent with a real width
  // and height.
  linden.houses = {{units(55.50), units(37.50), "1"}, {units(55.52), units(37.54), "3"}};
  Street ahorn{u"Ahornweg", 1, units(55.2), units(37.2), {}, {}};
  ahorn.houses = {{units(55.20), units(37.20), "2"}};
  Street feld{u"Feldweg", 1, units(55.3), units(37.3), {}, {}};
  file.streets = {linden, ahorn, feld};
  return file;
}

// Builds a list file: one header line, then one line per town as name, latitude and longitude,
// each ended by CR LF. The header has to start with 1 for the list to be used, and its third field
// names the code page of the lines.
std::string listText(const std::vector<std::string>& lines, const std::string& first = "1|towns|1252|x") {
  std::string text = first + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Each test calls open() exactly once, before it touches the set or the builder. TearDown destroys
// both, so a test that skipped open() would hand it structures that were never initialised.
class TownIndexTest : public ::testing::Test {
 protected:
  void TearDown() override {
    wb::TownIndexBuilder_Destroy(&builder);
    wb::MapSet_Destroy(&set);
  }

  // A package with the address search (when given) and the members.
  std::int32_t open(const AddressFile* search, std::vector<std::pair<std::string, std::string>> members) {
    kwtest::CatalogText catalog;
    // The catalogue names m.ist as its address search even when no such member is added; that is
    // the case the test without an address search relies on.
    catalog.key("#codepage:", "1251").key("#roads:", "m.ist").key("#loctitle:", "Karte");
    // The last two coordinates of the extent, 55.5 and 37.5, are the centre that the main town is
    // expected to take as its position.
    catalog.extent(56, 37, 55, 38, 55.5, 37.5, 0).cell("c.qnm", 56, 37, 55, 38);
    members.insert(members.begin(), {"Catalog", catalog.text()});
    if (search) {
      const addressfixture::Bytes bytes = search->write();
      members.push_back({"m.ist", std::string(bytes.begin(), bytes.end())});
    }
    // The file's base name matters: the written index is expected to carry "m" as the file title.
    path = (folder.path() / "m.qnm").string();
    EXPECT_TRUE(kwtest::makeZip(path, members));
    wb::MapSet_Init(&set);
    wb::TownIndexBuilder_Init(&builder);
    // The result is the map's index in the set, which the builder calls need; the tests take a
    // negative value as a failure.
    return wb::MapSet_AddMap(&set, path.c_str());
  }
  // Compares the name exactly, including case and brackets, and gives null when it is absent. The
  // pointer leads into builder.towns, so it holds only until that vector changes.
  const wb::TownItem* town(const std::u16string& name) const {
    for (const wb::TownItem& item : builder.towns)
      if (item.name == name) return &item;
    return nullptr;
  }

  kwtest::TempFolder folder;
  std::string path;
  wb::MapSet set;
  wb::TownIndexBuilder builder;
};

TEST_F(TownIndexTest, TownsOfTheAddressSearchAndOfTheLists) {
  const AddressFile search = addressSearch();
  // The line "#Stadt" adds no town of its own, and its point 1|1 does not move Stadt. Both
  // spellings of Dorf normalise to the name with brackets, apart from letter case, and so merge
  // with the town of the address search.
  const std::int32_t map = open(&search, {{"Towns.txt", listText({"Vaduz, Oberland|47.14|9.52", "#Stadt|1|1",
                                                                  "Dorf^Ost|55.1|37.1", "dorf/ost|55.11|37.12"})},
                                          {"settlement.txt", listText({"Weiler^Nord|55.9|37.9"})},
                                          {"NP.txt", listText({"Nowhere|1|1"}, "2|bad|1251")}});
  ASSERT_GE(map, 0);
  std::uint32_t count = 0;
  ASSERT_EQ(wb::TownIndexBuilder_CollectTowns(&builder, &set, map, &count), 1);
  // The count covers the 2 towns of the address search, although the builder holds 4 towns after
  // the lists are merged in.
  EXPECT_EQ(count, 2u) << "the address search's towns";
  std::vector<std::u16string> names;
  for (const wb::TownItem& item : builder.towns) names.push_back(item.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Dorf (Ost)", u"Stadt", u"Vaduz (, Oberland)", u"Weiler (Nord)"}))
      << "sorted; a list that does not start with 1 is skipped";

  const wb::TownItem* stadt = town(u"Stadt");
  ASSERT_NE(stadt, nullptr);
  EXPECT_TRUE(stadt->mainTown);
  EXPECT_TRUE(stadt->withAddresses);
  EXPECT_EQ(stadt->streets, 1u);
  EXPECT_EQ(stadt->latitude, units(55.5)) << "the main town sits at the map's centre";
  EXPECT_EQ(stadt->longitude, units(37.5));
  // The houses lie between 55.50 and 55.52 degrees; the margin is added on both sides of that
  // range.
  EXPECT_EQ(stadt->south, units(55.50) - 536870) << "the houses' extent grown by 0.045 degree";
  EXPECT_EQ(stadt->north, units(55.52) + 536870);
  // A degree of longitude shrinks with the cosine of the latitude, so the margin is divided by it
  // to cover the same distance. The factor inside cos turns units into radians. At 55.5 degrees
  // the cosine is about 0.566, which makes 0.045 grow to about 0.079 degree.
  const double grow = 0.045 / std::cos(units(55.5) * 1.4629180792719126e-9);
  EXPECT_EQ(stadt->west, units(37.50) - static_cast<std::int32_t>(grow * kUnits));

  const wb::TownItem* dorf = town(u"Dorf (Ost)");
  ASSERT_NE(dorf, nullptr);
  EXPECT_FALSE(dorf->mainTown);
  EXPECT_EQ(dorf->streets, 2u);
  // One find in the address search and two in the list make 3.
  EXPECT_EQ(dorf->combinations, 3u) << "found twice in a list, letter case ignored";
  EXPECT_EQ(dorf->latitude, units(55.11)) << "the last list point";
  // Here the value is the index of "(" in the address search's own spelling, "Dorf (Ost)".
  EXPECT_EQ(dorf->bracket, 5);
  const wb::TownItem* vaduz = town(u"Vaduz (, Oberland)");
  ASSERT_NE(vaduz, nullptr);
  EXPECT_FALSE(vaduz->withAddresses);
  // For a name from a list it is the index of the separator in the list line, the comma at 5. In
  // the finished name the blank stands there and "(" follows at 6.
  EXPECT_EQ(vaduz->bracket, 5);
  EXPECT_EQ(vaduz->latitude, units(47.14));
  // A town known only from a list has no houses to span, so its extent stays a single point.
  EXPECT_EQ(vaduz->west, vaduz->east);
}

TEST_F(TownIndexTest, WithoutAddressSearchTheListsAloneAndNoMainTown) {
  const std::int32_t map = open(nullptr, {{"vill.txt", listText({"Alpha|47|9", "Beta|47.1|9.1"})}});
  ASSERT_GE(map, 0);
  // Starts at 7 so that the expected 0 proves the call has set it.
  std::uint32_t count = 7;
  ASSERT_EQ(wb::TownIndexBuilder_Build(&builder, &set, map, &count), 1);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(builder.towns.size(), 2u);
  for (const wb::TownItem& item : builder.towns) EXPECT_FALSE(item.mainTown);
  // Records lie back to back without a length field: 12 fixed bytes, then the name in 16-bit units
  // up to a zero unit. The walk must therefore pass over each name to find the next record.
  for (const std::uint8_t* record = builder.records.data(); record < builder.records.data() + builder.records.size();) {
    EXPECT_EQ(platform::bytes::loadU16le(record + 10), 0) << "no record is the main town's";
    record += 12;
    while (platform::bytes::loadU16le(record) != 0) record += 2;
    // Steps over the terminator to the next record's first byte.
    record += 2;
  }
}

TEST_F(TownIndexTest, TheWrittenFileReadsBack) {
  const AddressFile search = addressSearch();
  const std::int32_t map = open(&search, {{"Towns.txt", listText({"Vaduz, Oberland|47.14|9.52", "Bad Ragaz|47.0|9.5"})}});
  ASSERT_GE(map, 0);
  ASSERT_EQ(wb::TownIndexBuilder_Build(&builder, &set, map, nullptr), 1);
  const std::string out = (folder.path() / "m.tnm").string();
  ASSERT_EQ(wb::TownIndexBuilder_Write(&builder, out), 1);
  const std::string bytes = kwtest::readFile(out);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The whole header is read back first, since the later checks reach the arrays through its
  // offsets and counts.
  SearchHeader header;
  ASSERT_TRUE(SearchHeader_Read(data, 216, &header));
  EXPECT_EQ(header.version, 6);
  EXPECT_EQ(header.kind, 2u);
  EXPECT_EQ(header.hourStamp, 0);
  EXPECT_EQ(header.minuteStamp, 0u);
  EXPECT_EQ(header.mapVersion, 0);
  EXPECT_EQ(header.columns, 32);
  EXPECT_EQ(header.rows, 32);
  EXPECT_EQ(header.flags, 1u);
  EXPECT_EQ(header.houseBlockBuffer, 0u);
  // Only the positions count, not the grown house extents: Bad Ragaz gives the south with 47.0 and
  // Stadt the north with 55.5, although a house of Stadt lies at 55.52.
  EXPECT_NEAR(header.south, 47.0, 1e-6) << "the extent of the towns' positions";
  EXPECT_NEAR(header.north, 55.5, 1e-6);
  EXPECT_NEAR(header.east, 37.5, 1e-6);
  // The checksum counts every array once.
  const std::pair<ArrayRef, std::uint32_t> arrays[] = {
      {header.regions, 12}, {header.narrowNames, 1}, {header.wideNames, 2}, {header.letters, 8},
      {header.nameIndex, 9}, {header.cells, 20},     {header.words16, 2},   {header.recordArea, 1},
      {header.classCodes, 2}};
  std::uint32_t sum = 0;
  // Each array gets its own CRC started from 0, and the CRCs are added with 32-bit wrap-around.
  // The result therefore depends on the item sizes in the table, as count times size gives the
  // bytes covered.
  for (const auto& [ref, size] : arrays) sum += kwlib::crc32Continue(0, data + ref.offset, std::size_t{ref.count} * size);
  EXPECT_EQ(header.checksum, sum);
  EXPECT_EQ(header.recordArea.offset + header.recordArea.count, header.classCodes.offset) << "the array at 80 comes last";
  // The map record names the file title and the title.
  const std::uint32_t titleAt = platform::bytes::loadU32le(data + header.regions.offset);
  const std::uint32_t fileAt = platform::bytes::loadU32le(data + header.regions.offset + 8);
  // Positions in the map record count 16-bit units from the start of the wide names, hence the
  // factor 2.
  const auto textAt = [&](std::uint32_t position) {
    std::u16string text;
    for (const std::uint8_t* p = data + header.wideNames.offset + 2 * position; platform::bytes::loadU16le(p); p += 2)
      text.push_back(platform::bytes::loadU16le(p));
    return text;
  };
  EXPECT_EQ(textAt(fileAt), u"m");
  EXPECT_EQ(textAt(titleAt), u"Karte");

  // Every town by a prefix of each of its words.
  cArray array;
  cArray_Init(&array, 1, 4);
  // The reader works on a memory copy of the file. The array has to outlive it, so the reader is
  // destroyed before the array is freed at the end.
  cArray_Assign(&array, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  wb::SearchReader reader;
  wb::SearchReader_Init(&reader);
  ASSERT_EQ(wb::SearchReader_LoadStreets(&reader, new KwStreamMemory(&array), 64, 0, 0), 1);
  // The prefixes differ in case from the names on purpose. "Rag" reaches a second word, while
  // "ost" finds nothing because words inside the brackets are not indexed.
  struct Case {
    std::u16string prefix;
    std::vector<std::u16string> names;
  } cases[] = {{u"st", {u"Stadt"}},   {u"DOR", {u"Dorf (Ost)"}}, {u"ost", {}},  {u"Rag", {u"Bad Ragaz"}},
               {u"bad", {u"Bad Ragaz"}}, {u"vad", {u"Vaduz (, Oberland)"}}};
  for (const Case& c : cases) {
    std::vector<std::u16string> found;
    std::u16string letters;
    wb::SearchHit hit;
    // When SetText finds nothing, the loop is skipped and the list stays empty, which is what
    // "ost" expects.
    if (wb::SearchReader_SetText(&reader, c.prefix.c_str(), &letters))
      while (wb::SearchReader_Next(&reader, &hit)) found.push_back(hit.name);
    EXPECT_EQ(found, c.names) << std::string(c.prefix.begin(), c.prefix.end());
  }
  // The marks: the main town (bit 15), fewer than 10 streets (bit 14).
  std::u16string letters;
  wb::SearchHit hit;
  ASSERT_EQ(wb::SearchReader_SetText(&reader, u"Stadt", &letters), 1);
  ASSERT_EQ(wb::SearchReader_Next(&reader, &hit), 1);
  // For towns this field carries the main town mark. Stadt has one street and so shows both marks,
  // Vaduz with none shows only the second.
  EXPECT_TRUE(hit.manyHouses);
  EXPECT_TRUE(hit.fewHouses);
  ASSERT_EQ(wb::SearchReader_SetText(&reader, u"Vaduz", &letters), 1);
  ASSERT_EQ(wb::SearchReader_Next(&reader, &hit), 1);
  EXPECT_FALSE(hit.manyHouses);
  EXPECT_TRUE(hit.fewHouses);
  EXPECT_NEAR(hit.latitude, 47.14, 1e-6);
  wb::SearchReader_Destroy(&reader);
  cArray_Free(&array);
}

TEST_F(TownIndexTest, LargeTownsAndWrongLettersAreLogged) {
  // 30 km apart: 0.27 degree of latitude.
  const std::int32_t map = open(nullptr, {{"Town.txt", listText({"Langdorf|47.0|9.0", "Klein|47.5|9.5"})},
                                          {"city.txt", listText({"Langdorf|47.27|9.0", "\xA8\xEB\xEA\xE8\xED\xEE|47.6|9.6"}, "1|towns|1251")}});
  ASSERT_GE(map, 0);
  ASSERT_EQ(wb::TownIndexBuilder_Build(&builder, &set, map, nullptr), 1);
  // Narrowing drops the upper half of each unit. That is harmless for the ASCII warnings, but the
  // Cyrillic message has to be looked up in the wide log below.
  const std::string log(builder.log.begin(), builder.log.end());
  const std::string warning = "\t\tWarning! Town 'Langdorf'was combined 2 times and has the size more than 20 km (";
  const std::size_t at = log.find(warning);
  ASSERT_NE(at, std::string::npos) << log;
  // The size in metres follows the bracket directly; one metre of rounding is allowed.
  EXPECT_NEAR(std::atoi(log.c_str() + at + warning.size()), 30000, 1);
  EXPECT_NE(log.find("m), LatSouth=47.000000, LatNorth=47.270000, LonWest=9.000000, LonEast=9.000000.\r\n"),
            std::string::npos)
      << log;
  // Klein appears once, so nothing was combined and no warning is due.
  EXPECT_EQ(log.find("Klein"), std::string::npos);
  EXPECT_NE(builder.log.find(u"\t\tError! Town 'Ёлкино' contains incorrect symbols.\r\n"), std::u16string::npos);
}

TEST_F(TownIndexTest, LongNamesAreCutAfterTheirLastBlankOrComma) {
  // 99 letters, a blank and 30 letters make 130 characters. The cut falls behind the blank, which
  // leaves 100.
  const std::string longName = std::string(99, 'a') + " " + std::string(30, 'b');
  const std::string longest = std::string(130, 'c');
  const std::int32_t map = open(nullptr, {{"Towns.txt", listText({longName + "|47|9", longest + "|48|9"})}});
  ASSERT_GE(map, 0);
  ASSERT_EQ(wb::TownIndexBuilder_Build(&builder, &set, map, nullptr), 1);
  std::vector<std::size_t> lengths;
  for (const std::uint8_t* record = builder.records.data(); record < builder.records.data() + builder.records.size();) {
    // Counts 16-bit units up to the terminator, which is then skipped to reach the next record.
    std::size_t units = 0;
    for (record += 12; platform::bytes::loadU16le(record) != 0; record += 2) ++units;
    record += 2;
    lengths.push_back(units);
  }
  EXPECT_EQ(lengths, (std::vector<std::size_t>{100, 121})) << "the blank stays; no blank: 121 characters";
  // The 121-character name gives the longest record: 12 + 242 + 2 = 256 bytes.
  EXPECT_EQ(builder.longestRecord, 12u + 2 * 121 + 2);
}

TEST(TownNames, ListNamesAndWordPositions) {
  // The third value is the index of the separator in the input, or -1 when there is none. A comma
  // stays inside the brackets together with its blank, while "^" and "/" are dropped, and so is a
  // blank behind "/".
  struct Name {
    std::u16string in, out;
    std::int32_t bracket;
  } names[] = {
      {u"Vaduz, Oberland", u"Vaduz (, Oberland)", 5},
      {u"Weiler^Nord", u"Weiler (Nord)", 6},
      {u"Weiler/ Nord", u"Weiler (Nord)", 6},
      {u"Plain", u"Plain", -1},
  };
  for (const Name& n : names) {
    std::u16string text = n.in;
    EXPECT_EQ(wb::TownList_NormalizeName(&text), n.bracket);
    EXPECT_EQ(text, n.out);
  }
  // Positions are indexes into the full name. In "Bad Ragaz" the words start at 0 and 4; in
  // "ст.Малая" the type and its dot take 0 to 2, so the first word starts at 3.
  struct Words {
    std::u16string name;
    std::vector<std::uint32_t> positions;
  } words[] = {
      {u"Vaduz (, Oberland)", {0}},        // words end at "("
      {u"Bad Ragaz", {0, 4}},
      {u"п. Ленино", {3}},                  // a settlement type and its separators skipped
      {u"пос Ленино", {0, 4}},              // "п" is followed by a letter: a word
      {u"ст.Малая", {3}},
      {u"  -Ost", {3}},
      {u"п.", {}},                          // nothing after the type
      {u"(Kreis)", {1}},                    // before the first word an empty remainder still counts
      {std::u16string(1, u'\x05'), {}},
  };
  for (const Words& w : words)
    EXPECT_EQ(wb::TownName_WordPositions(w.name), w.positions) << std::string(w.name.begin(), w.name.end());
}

}  // namespace
