// Point-object search files: what a point must be to be added, the grid and
// its groups, the header and checksum, the scrambled records, and reading
// the file back through the search reader.

#include "export/pois/poi_index_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kwlib/files/time_stamps.h"
#include "kwlib/packed/checksum.h"
#include "kwlib/packed/scramble.h"
#include "kwlib/search/search_file.h"
#include "kwlib/workbench/kwlib.h"
#include "kwlib/workbench/search/search_reader.h"
#include "platform/bytes/byte_io.h"

using kwlib::workbench::KwStreamMemory;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Builds a type 4 attribute, whose value sits in wide. A point's name must be of this type, so
// wordAttr results are refused as names.
PoiAttr wideAttr(std::uint16_t code, std::u16string text) {
  PoiAttr attr;
  attr.code = code;
  attr.type = 4;
  attr.wide = std::move(text);
  return attr;
}

PoiAttr wordAttr(std::uint16_t code, std::uint32_t type, std::uint32_t value) {
  PoiAttr attr;
  attr.code = code;
  attr.type = type;
  attr.word = value;
  return attr;
}

// Gives each test a started builder with two towns and an empty record set. Tests put points in
// with add() and turn them into file bytes with written().
class PoiIndexTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running side by side apart. The towns
  // get indexes 0 and 1 in the order they are added; add() relies on 0 as its default, and the
  // town tests rely on there being exactly two.
  void SetUp() override {
    folder = fs::temp_directory_path() / ("poi_index_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    PoiIndexBuilder_Init(&builder);
    PoiIndexBuilder_Start(&builder, "GeneralPOI");
    ASSERT_EQ(PoiIndexBuilder_AddTown(&builder, u"Vaduz"), 0);
    ASSERT_EQ(PoiIndexBuilder_AddTown(&builder, u"Schaan"), 1);
  }
  // Runs even when an ASSERT ends the test early, so the fixed clock that one test sets cannot
  // leak into later ones.
  void TearDown() override {
    PoiIndexBuilder_Destroy(&builder);
    kwlib::setClockForTesting({});
    fs::remove_all(folder);
  }

  // The name is deliberately the second attribute, hence name index 1; the word attribute in front
  // shows that a name need not come first.
  int add(double lat, double lon, std::uint32_t objectClass, const std::u16string& name, std::int32_t town = 0) {
    return PoiIndexBuilder_AddPoi(&builder, lat, lon, town, objectClass, {wordAttr(7, 1, 42), wideAttr(17501, name)}, 1);
  }

  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value; a
  // failed write is recorded and the test goes on.
  Bytes written() {
    const fs::path path = folder / "GeneralPOI.poi";
    EXPECT_EQ(PoiIndexBuilder_Write(&builder, path), 1);
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
  }

  PoiIndexBuilder builder;
  fs::path folder;
};

// Tries values on both sides of each limit against one shared builder, so accepted points pile up
// and the checks after the loop also show that refused ones left nothing behind.
TEST_F(PoiIndexTest, PointsThatCannotBeStoredAreRefused) {
  const std::u16string name255(255, u'x'), name256(256, u'x');
  std::vector<PoiAttr> badType{wordAttr(1, 7, 0)}, noType{wordAttr(1, 0, 0)}, longNarrow(1);
  // One narrow attribute of 65600 bytes is by itself longer than the 65535 bytes at which a record
  // is refused.
  longNarrow[0].code = 3;
  longNarrow[0].type = 5;
  longNarrow[0].narrow.assign(65600, 'a');
  struct Case {
    const char* name;
    std::uint32_t objectClass;
    std::int32_t town;
    std::vector<PoiAttr> attrs;
    std::int32_t nameIndex;
    int added;
  } cases[] = {
      {"class 0x7FFF", 0x7FFF, 0, {wideAttr(1, u"A")}, 0, 1},
      {"class 0x8000", 0x8000, 0, {wideAttr(1, u"A")}, 0, 0},
      {"name of 255 units", 5, 0, {wideAttr(1, name255)}, 0, 1},
      {"name of 256 units", 5, 0, {wideAttr(1, name256)}, 0, 0},
      {"name index past the attributes", 5, 0, {wideAttr(1, u"A")}, 1, 0},
      {"name not wide", 5, 0, {wordAttr(1, 2, 5)}, 0, 0},
      {"no name", 5, 0, {wordAttr(1, 2, 5)}, -1, 1},
      {"town -1", 5, -1, {wideAttr(1, u"A")}, 0, 0},
      {"town past the towns", 5, 2, {wideAttr(1, u"A")}, 0, 0},
      {"attribute type 7", 5, 0, badType, -1, 0},
      {"attribute type 0", 5, 0, noType, -1, 0},
      {"record of 65535 bytes or more", 5, 0, longNarrow, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PoiIndexBuilder_AddPoi(&builder, 47.1, 9.5, c.town, c.objectClass, c.attrs, c.nameIndex), c.added)
        << c.name;
  // The three accepted cases: class 0x7FFF, the name of 255 units and the point with no name.
  EXPECT_EQ(builder.points.size(), 3u);
  // Class 0x7FFF went in first and class 5 twice, yet the list is ascending without duplicates.
  // The refused 0x8000 is not in it.
  EXPECT_EQ(builder.classes, (std::vector<std::uint16_t>{5, 0x7FFF}));
}

// Decodes the header once and reads little-endian words at file offsets. It holds its own copy of
// the bytes, so it can be built from the temporary that written() returns.
struct FileView {
  explicit FileView(const Bytes& file) : bytes(file) { EXPECT_TRUE(SearchHeader_Read(file.data(), 216, &header)); }
  std::uint32_t u32(std::uint32_t at) const { return platform::bytes::loadU32le(bytes.data() + at); }
  std::uint16_t u16(std::uint32_t at) const { return platform::bytes::loadU16le(bytes.data() + at); }
  // The 36-byte cell at row, column.
  std::uint32_t cellWord(std::uint32_t row, std::uint32_t column, int word) const {
    // Cells lie row by row, 32 to a row, nine 32-bit words each. Row 31, column 31 is cell 1023,
    // at byte 36828 of the array.
    return u32(header.objectCells.offset + (row * 32 + column) * 36 + 4 * word);
  }
  // A group is five 32-bit words, and groups of all cells share one array; word 5 of a cell gives
  // the index of its first group.
  std::uint32_t group(std::uint32_t index, int word) const { return u32(header.categoryRuns.offset + index * 20 + 4 * word); }
  Bytes bytes;
  SearchHeader header;
};

// The two corner points set an extent of one degree each way, so a column is 1/32 degree wide.
// Longitude 9.001 falls at 0.032 columns and stays in cell 0 with the points at 9.0.
TEST_F(PoiIndexTest, PointsAreGroupedByCellAndClassFromTheLargestClass) {
  ASSERT_EQ(add(47.0, 9.0, 5, u"Bakery"), 1);
  ASSERT_EQ(add(47.0, 9.0, 7, u"Chapel"), 1);
  ASSERT_EQ(add(47.0, 9.001, 5, u"Butcher"), 1);
  ASSERT_EQ(add(48.0, 10.0, 5, u"Far Away"), 1);  // the other corner: row 31, column 31
  const FileView file(written());
  EXPECT_EQ(file.cellWord(0, 0, 2), 3u) << "three points in cell 0";
  EXPECT_EQ(file.cellWord(0, 0, 6), 2u) << "two groups";
  EXPECT_EQ(file.cellWord(0, 0, 7), 0xFFFFFFFFu);
  EXPECT_EQ(file.cellWord(31, 31, 2), 1u);
  EXPECT_EQ(file.cellWord(31, 31, 5), 2u) << "its group follows the two of cell 0";
  EXPECT_EQ(file.cellWord(5, 5, 2), 0u);
  EXPECT_EQ(file.cellWord(5, 5, 7), 0u) << "an empty cell is all 0";
  ASSERT_EQ(file.header.categoryRuns.count, 3u);
  // The class is in the low 16 bits of word 0, so the upper half is masked off.
  EXPECT_EQ(file.group(0, 0) & 0xFFFF, 7u) << "class 7 first";
  EXPECT_EQ(file.group(0, 4), 1u);
  EXPECT_EQ(file.group(1, 0) & 0xFFFF, 5u);
  // The single class 7 point takes position 0, so the class 5 group starts at position 1.
  EXPECT_EQ(file.group(1, 3), 1u) << "first point position";
  EXPECT_EQ(file.group(1, 4), 2u);
  EXPECT_EQ(file.group(0, 2) + file.group(1, 2), file.cellWord(0, 0, 1)) << "group lengths add up";
  // The 20-byte cells repeat the first three words.
  const std::uint32_t cells = file.header.cells.offset;
  EXPECT_EQ(file.u32(cells + 8), 3u);
  EXPECT_EQ(file.u32(cells + 12), 0xFFFFFFFFu);
  EXPECT_EQ(file.u32(cells + 16), 0u);
}

// A point on the north or east edge works out at 32, one past the last row or column, and must
// land in 31. An extent with no width or height must give 0.
TEST_F(PoiIndexTest, PointsOnTheEdgesOfTheExtentStayInTheGrid) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;  // lat, lon
    std::uint32_t row, column;                      // of the last point
  } cases[] = {
      {"largest longitude", {{47.0, 9.0}, {47.5, 9.5}, {47.2, 9.5}}, 12, 31},
      {"one longitude for all", {{47.0, 9.5}, {47.5, 9.5}}, 31, 0},
      {"one point", {{47.0, 9.5}}, 0, 0},
  };
  for (const Case& c : cases) {
    // Reset also drops the towns, which is why one is added again and gets index 0 before any
    // point can refer to it.
    PoiIndexBuilder_Reset(&builder);
    ASSERT_EQ(PoiIndexBuilder_AddTown(&builder, u"T"), 0);
    for (const auto& [lat, lon] : c.points) ASSERT_EQ(add(lat, lon, 3, u"P"), 1);
    const FileView file(written());
    std::uint32_t total = 0;
    for (std::uint32_t cell = 0; cell < 1024; ++cell) total += file.cellWord(cell / 32, cell % 32, 2);
    EXPECT_EQ(total, c.points.size()) << c.name;
    // The total alone would miss a column of 32: row 12, column 32 is cell 416, the same as row
    // 13, column 0, still inside the grid.
    EXPECT_GE(file.cellWord(c.row, c.column, 2), 1u) << c.name;
  }
}

TEST_F(PoiIndexTest, TheHeaderRecordsTheFileAndItsChecksum) {
  const std::time_t when = LocalPartsToTime(2021, 3, 4, 5, 6, 0);
  // The clock must be fixed before written() is called, as the stamps checked below come from it.
  kwlib::setClockForTesting([when] { return when; });
  ASSERT_EQ(add(47.0, 9.0, 5, u"Bakery"), 1);
  ASSERT_EQ(add(47.25, 9.5, 300, u"Old Town Hall", 1), 1);
  const FileView file(written());
  const SearchHeader& h = file.header;
  EXPECT_EQ(h.version, 10);
  EXPECT_EQ(h.kind, 4u);
  EXPECT_EQ(h.headerSize, 216u);
  EXPECT_EQ(h.flags, 1u);
  EXPECT_EQ(h.columns, 32);
  EXPECT_EQ(h.rows, 32);
  EXPECT_EQ(h.mapVersion, 0);
  EXPECT_EQ(h.houseBlockBuffer, 0u);
  EXPECT_EQ(h.hourStamp, static_cast<std::uint16_t>(kwlib::packHours(2021, 3, 4, 5)));
  EXPECT_EQ(h.minuteStamp, kwlib::packMinutes(2021, 3, 4, 5, 6));
  // One coordinate unit in the records is about 8.4e-8 degrees, so a tolerance of 1e-7 allows for
  // the loss of less than one unit.
  EXPECT_NEAR(h.south, 47.0, 1e-7);
  EXPECT_NEAR(h.north, 47.25, 1e-7);
  EXPECT_NEAR(h.west, 9.0, 1e-7);
  EXPECT_NEAR(h.east, 9.5, 1e-7);
  EXPECT_EQ(h.classCodes.count, 2u);
  EXPECT_EQ(file.u16(h.classCodes.offset + 2), 300);
  EXPECT_EQ(h.narrowNames.count, 0u);
  // Topic "topic:GeneralPOI", then an empty text.
  std::u16string topic;
  for (std::uint32_t k = 0; k < h.words16.count; ++k) topic.push_back(static_cast<char16_t>(file.u16(h.words16.offset + 2 * k)));
  // The length is given because the text holds zeros: 16 units of topic, its terminator, and the
  // terminator of the empty text. Without it the string would stop at the first zero.
  EXPECT_EQ(topic, std::u16string(u"topic:GeneralPOI\0\0", 18));
  // Arrays in the order 72, 88, 96, 104, 112, 120, 128, 136, 80, 164, 176.
  const std::uint32_t order[] = {h.regions.offset, h.narrowNames.offset, h.wideNames.offset, h.letters.offset,
                                 h.nameIndex.offset, h.cells.offset, h.words16.offset, h.recordArea.offset,
                                 h.classCodes.offset, h.objectCells.offset, h.categoryRuns.offset};
  // Equal neighbours count as sorted, so the empty narrowNames array may share its offset with the
  // array after it.
  EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
  EXPECT_EQ(h.regions.offset, 216u);
  // The checksum: each array's, the records twice.
  std::uint32_t sum = 0;
  // Each CRC starts afresh from 0 and the results are added modulo 2^32, not chained, so the order
  // of the calls below does not matter. The narrow names are left out because they are empty here.
  auto addSum = [&](std::uint32_t offset, std::uint64_t bytes) {
    sum += kwlib::crc32Continue(0, file.bytes.data() + offset, bytes);
  };
  addSum(h.regions.offset, h.regions.count * 12ull);
  addSum(h.wideNames.offset, h.wideNames.count * 2ull);
  addSum(h.letters.offset, h.letters.count * 8ull);
  addSum(h.nameIndex.offset, h.nameIndex.count * 12ull);
  addSum(h.cells.offset, h.cells.count * 20ull);
  addSum(h.words16.offset, h.words16.count * 2ull);
  addSum(h.recordArea.offset, h.recordArea.count);
  addSum(h.recordArea.offset, h.recordArea.count);
  addSum(h.classCodes.offset, h.classCodes.count * 2ull);
  addSum(h.objectCells.offset, h.objectCells.count * 36ull);
  addSum(h.categoryRuns.offset, h.categoryRuns.count * 20ull);
  EXPECT_EQ(h.checksum, sum);
  // The groups are the last array, and nothing follows them.
  EXPECT_EQ(file.bytes.size(), h.categoryRuns.offset + h.categoryRuns.count * 20u);
}

// Unscrambles the only record and compares it byte for byte with one put together by hand, which
// pins the record layout as well as the scrambling.
TEST_F(PoiIndexTest, RecordsAreScrambledHeadAndRestFromTheKeyStart) {
  ASSERT_EQ(PoiIndexBuilder_AddPoi(&builder, 47.0, 9.0, 1, 9, {wideAttr(17501, u"Inn"), wordAttr(40, 2, 0x01020304)}, 0), 1);
  const FileView file(written());
  const SearchHeader& h = file.header;
  Bytes record(file.bytes.begin() + h.recordArea.offset, file.bytes.begin() + h.recordArea.offset + h.recordArea.count);
  std::uint8_t key[32];
  SearchKey_Get(key);
  // The key restarts after the 12-byte head: byte 12 uses key[0] again, and so does byte 44, where
  // the 32-byte key wraps.
  for (std::size_t k = 0; k < record.size(); ++k) record[k] ^= key[(k < 12 ? k : k - 12) % 32];
  platform::bytes::ByteWriter expected;
  // The factor is 2^32 / 360, and the cast cuts off the fraction: 47.0 becomes 560731841.
  expected.i32le(static_cast<std::int32_t>(47.0 * 11930464.711111112));
  expected.i32le(static_cast<std::int32_t>(9.0 * 11930464.711111112));
  // Length of the whole record, head included: 12 for the head, 8 for the name, 4 for the filler
  // word and 14 for the rest.
  expected.u16le(38);
  // Name length in 16-bit units, counting the terminator: three letters and a zero.
  expected.u16le(4);
  for (char16_t c : std::u16string(u"Inn")) expected.u16le(c);
  expected.u16le(0);
  expected.u32le(0xFFFFFFFF);
  expected.u16le(9);
  expected.u16le(17501);
  expected.u16le(1);
  // An attribute that is not the name is written as code, type and value; the name's text is not
  // repeated among them.
  expected.u16le(40);
  expected.u16le(2);
  expected.u32le(0x01020304);
  Bytes plain;
  for (std::byte b : expected.data()) plain.push_back(static_cast<std::uint8_t>(b));
  EXPECT_EQ(record, plain);
  EXPECT_EQ(h.largestRecord, 38u);
}

// Searches the written file with the real reader, both with and without the in-memory option, and
// expects the same names. Matching is by the start of any word, ignores case, treats a hyphen as a
// word break and lets a text run on into the next word.
TEST_F(PoiIndexTest, TheFileLoadsAndEveryWordOfANameFindsItsPoint) {
  ASSERT_EQ(add(47.10, 9.50, 5, u"Red Lion Inn"), 1);
  ASSERT_EQ(add(47.12, 9.52, 7, u"Lion-Pharmacy", 1), 1);
  ASSERT_EQ(add(47.14, 9.54, 5, u"Post Office"), 1);
  // A word that starts more than 255 bytes into the record is not indexed.
  std::u16string longName(125, u'a');
  // Zeta starts at unit 126 of the name, so at byte 12 + 252 = 264 of the record. The run of
  // letters before it starts at byte 12 and is still found.
  longName.append(u" Zeta");
  ASSERT_EQ(add(47.16, 9.56, 5, longName), 1);
  const Bytes bytes = written();
  cArray array;
  cArray_Init(&array, 1, 4);
  cArray_Assign(&array, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  for (const int inMemory : {0, 1}) {
    kwlib::workbench::SearchReader reader;
    kwlib::workbench::SearchReader_Init(&reader);
    ASSERT_EQ(kwlib::workbench::SearchReader_LoadStreets(&reader, new KwStreamMemory(&array), 0, 0, inMemory), 1);
    struct Case {
      std::u16string text;
      std::vector<std::u16string> names;
    } cases[] = {
        {u"li", {u"Red Lion Inn", u"Lion-Pharmacy"}},
        {u"PHA", {u"Lion-Pharmacy"}},
        {u"inn", {u"Red Lion Inn"}},
        {u"off", {u"Post Office"}},
        {u"red l", {u"Red Lion Inn"}},
        {u"zeta", {}},
        {u"aaa", {longName}},
    };
    for (const Case& c : cases) {
      std::vector<std::u16string> names;
      std::u16string letters;
      kwlib::workbench::SearchHit hit;
      // A text that SetText turns down and one with no hits both leave names empty, which is what
      // the zeta case expects.
      if (kwlib::workbench::SearchReader_SetText(&reader, c.text.c_str(), &letters))
        while (kwlib::workbench::SearchReader_Next(&reader, &hit)) names.push_back(hit.name);
      EXPECT_EQ(names, c.names) << std::string(c.text.begin(), c.text.end()) << " in memory " << inMemory;
    }
    EXPECT_GE(kwlib::workbench::SearchReader_WordCell(&reader, 0), 0);
    EXPECT_EQ(kwlib::workbench::SearchReader_TownCount(&reader), 2u);
    EXPECT_EQ(std::u16string(kwlib::workbench::SearchReader_TownName(&reader, 1)), u"Schaan");
    kwlib::workbench::SearchReader_Destroy(&reader);
  }
  kwlib::workbench::SearchReader reader;
  kwlib::workbench::SearchReader_Init(&reader);
  ASSERT_EQ(kwlib::workbench::SearchReader_LoadGrid(&reader, new KwStreamMemory(&array), 0, 0), 1);
  EXPECT_EQ(reader.gridCells.size(), 1024u * 36);
  // The latitudes 47.10 to 47.16 fall in rows 0, 10, 21 and 31, so no two points share a cell.
  EXPECT_EQ(reader.gridGroups.size(), 4u * 20) << "one group in each of four cells";
  kwlib::workbench::SearchReader_Destroy(&reader);
  // Freed only after the last reader is destroyed, because every stream was built over this array.
  cArray_Free(&array);
}

}  // namespace
