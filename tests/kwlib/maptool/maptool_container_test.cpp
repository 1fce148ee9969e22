// The map tool's reading of its own cell container: opening by extension,
// the tables as stored, the packed name pool and the alternative member
// table, and everything a damaged header or table must not get past.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"

using kwlib::maptool::KwStreamMemory;
using kwlib::maptool::PackedStream_Write;

namespace {

namespace mt = kwlib::maptool;

// One layer, one group, two cells, the name index, the pools and a value
// table with a text field (44) and the extent.
kwtest::KwmapTables containerTables() {
  // The length is given because the pool begins with a zero byte and would otherwise end there.
  // Names are referred to by their offset in the pool: a.bcm is at 1, B.BCM at 7 and Router.ndx at
  // 13, and the last zero makes 24 bytes.
  kwtest::KwmapTables t = kwtest::smallKwmapTables(std::string("\0a.bcm\0B.BCM\0Router.ndx\0", 24), 129);
  // The first number of each record is its name's offset, 1 and 7.
  t.cells = kwtest::cellRecord(1, 10, 20, 30, 40, 0, 0, 0) + kwtest::cellRecord(7, 10, 20, 30, 40, 0, 0, 0);
  return t;
}

// Overwrites four bytes in place. The string must already reach to at + 4, since nothing here
// makes it longer.
void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  platform::bytes::storeU32le(reinterpret_cast<std::uint8_t*>(bytes.data()) + at, value);
}

std::string lzmaPacked(const std::string& data) {
  cArray source, packed;
  cArray_Init(&source, 1, 64);
  cArray_Init(&packed, 1, 64);
  cArray_Assign(&source, static_cast<std::uint32_t>(data.size()), data.data());
  KwStreamMemory in(&source), out(&packed);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a string.
  EXPECT_TRUE(PackedStream_Write(2, &in, &out, 500000));
  // The bytes are copied out before the array that holds them is freed.
  std::string bytes(static_cast<const char*>(packed.items), packed.count);
  cArray_Free(&source);
  cArray_Free(&packed);
  return bytes;
}

class MapToolContainer : public ::testing::Test {
 protected:
  std::string write(const std::string& bytes, const char* name = "map.kwnet") {
    return folder.write(name, bytes).string();
  }
  // Opens the bytes in a map and a file of their own, so the fixture's map and its file stay as
  // they are. The error starts at -1, so a refusal that sets no code differs from the codes the
  // tests expect. Success and error 0 have to go together.
  int openError(const std::string& bytes) {
    mt::QnmMap fresh;
    int error = -1;
    const bool ok = fresh.OpenContainer(nullptr, nullptr, write(bytes, "probe.kwnet").c_str(), &error);
    EXPECT_EQ(ok, error == 0);
    return error;
  }
  // A field that is missing and one that is not text both give "<absent>", which no name in the
  // pool equals.
  std::string text(std::uint32_t field) {
    mt::CatalogRecord record;
    return map.GetRecord(field, &record) && record.kind == mt::kRecordText ? record.text : "<absent>";
  }

  // Declared before the map, so the map is destroyed first and the folder outlives it.
  kwtest::TempFolder folder;
  mt::QnmMap map;
};

TEST_F(MapToolContainer, OpensByItsExtensionInAnyLetterCase) {
  const std::string bytes = containerTables().bytes();
  kwlib::catalog::Box extent;
  std::uint32_t size = 0;
  int kind = -1;
  ASSERT_TRUE(map.Open(write(bytes, "map.KWNET").c_str(), &extent, &size, &kind));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(size, bytes.size());
  EXPECT_EQ(extent.west, 10);
  EXPECT_EQ(extent.north, 40);
  // Field 44 stores only the offset 13; the record's text is what the pool holds there.
  EXPECT_EQ(text(44), "Router.ndx");
  EXPECT_EQ(map.tables().cells.count, 2u);
  // The same map object is opened a second time, without a close in between.
  EXPECT_TRUE(map.Open(write(bytes, "map.kwweb").c_str(), nullptr, nullptr, &kind));
  mt::QnmMap other;
  // Open goes by the extension and refuses this one, yet OpenContainer reads the very same file
  // below: the check belongs to Open, not to the format.
  EXPECT_FALSE(other.Open(write(bytes, "map.kwmap").c_str(), nullptr, nullptr, &kind));
  int error = -1;
  EXPECT_TRUE(other.OpenContainer(nullptr, nullptr, (folder.path() / "map.kwmap").string().c_str(), &error));
}

TEST_F(MapToolContainer, MembersAreFoundThroughTheSortedIndexAndRead) {
  kwtest::KwmapTables t = containerTables();
  // Taken before the cells are replaced. The new table also has two records, so the sections keep
  // their sizes and the offset still holds.
  const std::uint32_t base = t.memberBase();
  // The members lie back to back after the tables: "hello" takes 5 bytes at base, "abc" takes 3 at
  // base + 5.
  t.cells = kwtest::cellRecord(1, 10, 20, 30, 40, 0, base, 5) + kwtest::cellRecord(7, 10, 20, 30, 40, 0, base + 5, 3);
  t.members = "helloabc";
  ASSERT_TRUE(map.Open(write(t.bytes()).c_str(), nullptr, nullptr, nullptr));
  mt::MemberLocation location;
  ASSERT_TRUE(map.FindMember(&location, "b.bcm"));  // letter case ignored
  EXPECT_EQ(location.member, 1u);
  EXPECT_EQ(location.size, 3u);
  EXPECT_FALSE(map.FindMember(&location, "c.bcm"));
  const std::string target = (folder.path() / "out.bin").string();
  ASSERT_TRUE(map.ExtractMember("A.BCM", target.c_str()));
  EXPECT_EQ(kwtest::readFile(target), "hello");
}

TEST_F(MapToolContainer, SectionsAreReadAsStored) {
  const std::string bytes = containerTables().bytes();
  ASSERT_TRUE(map.Open(write(bytes).c_str(), nullptr, nullptr, nullptr));
  cArray table;
  cArray_Init(&table, 4, 16);
  // Header word 72 holds the file position of the value table.
  const std::uint32_t valuesAt = platform::bytes::loadU32le(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 72);
  // The count is in elements of the array, four bytes each here, not in bytes.
  EXPECT_TRUE(map.ReadSection(&table, valuesAt, 129));
  EXPECT_EQ(table.count, 129u);
  EXPECT_EQ(static_cast<const std::int32_t*>(table.items)[44], 13);
  // Reading nothing succeeds, and it has to empty the array that still holds 129 values from the
  // read before.
  EXPECT_TRUE(map.ReadSection(&table, valuesAt, 0));
  EXPECT_EQ(table.count, 0u);
  EXPECT_FALSE(map.ReadSection(&table, valuesAt, 1000));  // past the file
  EXPECT_EQ(table.count, 0u);
  EXPECT_FALSE(map.ReadSection(&table, 8, 1));  // inside the header
  cArray_Free(&table);
}

TEST_F(MapToolContainer, PackedNamePoolAndAlternativeMemberTables) {
  kwtest::KwmapTables t = containerTables();
  const std::string pool = t.texts;
  t.texts = lzmaPacked(pool);
  // Flag 0x10 marks the name pool as packed.
  t.headerFlags = 0x10;
  std::string bytes = t.bytes();
  // Word 108 has to state the pool's unpacked size. It is compared with what really unpacks: one
  // byte more, as tried below, is error 4.
  putU32(bytes, 108, static_cast<std::uint32_t>(pool.size()));
  ASSERT_TRUE(map.Open(write(bytes).c_str(), nullptr, nullptr, nullptr));
  // The table in memory holds the unpacked pool, so name offsets mean the same as in a plain file.
  EXPECT_EQ(std::string(static_cast<const char*>(map.tables().texts.items), map.tables().texts.count), pool);
  EXPECT_EQ(text(44), "Router.ndx");
  putU32(bytes, 108, static_cast<std::uint32_t>(pool.size()) + 1);  // not what unpacks
  EXPECT_EQ(openError(bytes), 4);

  // The member table as 72-byte records at 112, plain and packed.
  kwtest::KwmapTables alt = containerTables();
  std::string records;
  // A 60-byte cell record and 12 filler bytes make 72. The filler must not reach the cells that
  // are read back.
  for (std::size_t i = 0; i < 2; ++i) records += alt.cells.substr(60 * i, 60) + std::string(12, 'x');
  // With the ordinary table empty, the two cells found below can only come from the alternative
  // one.
  alt.cells.clear();
  for (const bool packed : {false, true}) {
    // 0x04 announces plain records, 0x08 packed ones.
    alt.headerFlags = packed ? 0x08 : 0x04;
    std::string altBytes = alt.bytes();
    const std::string stored = packed ? lzmaPacked(records) : records;
    // The table is appended at the end, so its position is the file's size before the append.
    putU32(altBytes, 112, static_cast<std::uint32_t>(altBytes.size()));
    // The meaning of word 116 depends on the form: the number of stored bytes when packed, the
    // number of records when plain.
    putU32(altBytes, 116, packed ? static_cast<std::uint32_t>(stored.size()) : 2);
    // Since word 116 is taken by the packed size, the number of records goes into word 44.
    if (packed) putU32(altBytes, 44, 2);
    altBytes += stored;
    mt::QnmMap fresh;
    int error = -1;
    ASSERT_TRUE(fresh.OpenContainer(nullptr, nullptr, write(altBytes).c_str(), &error)) << packed;
    ASSERT_EQ(fresh.tables().cells.count, 2u);
    kwlib::catalog::QnmCell cell;
    ASSERT_TRUE(kwlib::catalog::readCell(fresh.tables().cells, 1, &cell));
    // Name offset 7 belongs to the second cell, which shows that records are stepped over by 72
    // bytes and not by 60.
    EXPECT_EQ(cell.name, 7u);
    // Three records need 216 bytes, but only 2 * 72 = 144 are there in either form.
    if (packed) putU32(altBytes, 44, 3);  // more records than unpack
    else putU32(altBytes, 116, 3);        // past the file's end
    EXPECT_EQ(openError(altBytes), 4) << packed;
  }
}

TEST_F(MapToolContainer, DamagedHeadersAndTablesAreRefused) {
  const std::string good = containerTables().bytes();
  // Faults in the header itself give error 2, faults in the tables it points to give error 4.
  const struct {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    int error;
  } cases[] = {
      {"signature", 0, 0x4B574D51, 2},
      {"header size", 20, 133, 2},
      {"version 3", 4, 3, 2},
      {"layer table past the file", 28, 100000, 4},
      {"value table inside the header", 72, 16, 4},
      {"cell name outside the pool", 0, 0, 4},  // patched below
      {"name index past the cells", 0, 0, 4},   // patched below
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    // These two cases damage a table before the file is built, so they are told apart by name and
    // their offset and value are not used.
    if (std::string(c.what) == "cell name outside the pool") {
      kwtest::KwmapTables t = containerTables();
      // The first word of a cell record is its name offset, and 999 lies far outside the 24-byte
      // pool.
      putU32(t.cells, 0, 999);
      bytes = t.bytes();
    } else if (std::string(c.what) == "name index past the cells") {
      kwtest::KwmapTables t = containerTables();
      // With two cells the valid index entries are 0 and 1, so 2 is the first one out of range.
      t.nameIndex = kwtest::u32Bytes(0) + kwtest::u32Bytes(2);
      bytes = t.bytes();
    } else if (c.at == 4) {
      // The version is a 16-bit field. Writing a single byte leaves its neighbours alone, where
      // putU32 would also change the field after it.
      bytes[4] = static_cast<char>(c.value);
    } else {
      putU32(bytes, c.at, c.value);
    }
    EXPECT_EQ(openError(bytes), c.error) << c.what;
  }
  kwtest::KwmapTables noValues = containerTables();
  noValues.values.clear();
  EXPECT_EQ(openError(noValues.bytes()), 4);
  // 100 bytes are fewer than the header needs, so the file fails as a bad header and not as a bad
  // table.
  EXPECT_EQ(openError(good.substr(0, 100)), 2);
  int error = -1;
  EXPECT_FALSE(map.OpenContainer(nullptr, nullptr, (folder.path() / "none.kwnet").string().c_str(), &error));
  // A file that is not there gives the same code as an unreadable header.
  EXPECT_EQ(error, 2);
}

}  // namespace
