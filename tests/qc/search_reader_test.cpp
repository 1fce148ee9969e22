// The checker's search reader on kit search files: what opens, items of
// scrambled and plain POI records, town classes from the resources, tiles,
// and every truncation of a file.

#include "qc/search_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "kwlib/workbench/streams.h"
#include "tests/qc/qc_fixture.h"

namespace {

using qctest::PoiSearch;

// The bytes a reader's stream reads; outlives the reader it is given to.
class MemberBytes {
 public:
  // Callers pass temporaries such as townFile(6), which are gone after the statement, so the array
  // must hold its own copy of the bytes by the time this returns.
  explicit MemberBytes(const std::string& bytes) {
    cArray_Init(&m_array, 1, 4096);
    cArray_Assign(&m_array, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  }
  ~MemberBytes() { cArray_Free(&m_array); }
  // A copied object would hold the same array storage and free it a second time in its destructor.
  MemberBytes(const MemberBytes&) = delete;
  MemberBytes& operator=(const MemberBytes&) = delete;
  // Each call allocates a new stream over the same array. The tests pass it straight to an open
  // call and never delete it.
  KwStream* stream() { return new kwlib::workbench::KwStreamMemory(&m_array); }

 private:
  cArray m_array;
};

// The listing test relies on these numbers: the fourth value of a town comes back in the low 16
// bits of the item's recordWord (12 and 3), and the fifth picks the region by index, so Vaduz is
// in Kit and Balzers in Other.
std::string townFile(std::uint16_t version) {
  return qctest::townSearch({u"Kit", u"Other"}, {{u"Vaduz", 47.15, 9.55, 12, 0, true}, {u"Balzers", 47.07, 9.5, 3, 1}},
                            version);
}

// Version and kind are set before writing and the streets stay the kit's, so a refusal can only
// come from these two values.
std::string streetFile(std::uint16_t version, std::uint32_t kind) {
  addressfixture::AddressFile file = qctest::kitStreets();
  file.version = version;
  file.kind = kind;
  const addressfixture::Bytes bytes = file.write();
  return std::string(bytes.begin(), bytes.end());
}

std::string poiFile(std::uint16_t version, bool scrambled = true) {
  PoiSearch pois = qctest::kitPois();
  pois.version = version;
  pois.scrambled = scrambled;
  return pois.bytes();
}

TEST(QcSearchReader, VersionsAndKindsThatOpen) {
  // The last three cases separate the error codes. Four bytes are too short for a header, "ESWX"
  // replaces the first four bytes of an otherwise valid town file, and the cut to 300 bytes must
  // be reported as damage, not as a missing header.
  const struct {
    const char* name;
    std::string bytes;
    int error;
  } cases[] = {
      {"town search of version 5", townFile(5), qc::kSearchRefused},
      {"town search of version 6", townFile(6), qc::kSearchNoError},
      {"town search of version 7 (12-byte entries)", townFile(7), qc::kSearchNoError},
      {"street search of version 5", streetFile(5, 3), qc::kSearchNoError},
      {"street search of address system kind 5", streetFile(5, 5), qc::kSearchNoError},
      {"street search of version 4", streetFile(4, 3), qc::kSearchRefused},
      {"kind 6", streetFile(5, 6), qc::kSearchRefused},
      {"object search of version 9", poiFile(9), qc::kSearchRefused},
      {"object search of version 10", poiFile(10), qc::kSearchNoError},
      {"object search of version 11", poiFile(11), qc::kSearchNoError},
      {"no header", "ESWK", qc::kSearchNoHeader},
      {"another magic", "ESWX" + townFile(6).substr(4), qc::kSearchNoHeader},
      {"arrays past the end", townFile(6).substr(0, 300), qc::kSearchDamaged},
  };
  for (const auto& c : cases) {
    // Declared before the reader and so destroyed after it, which keeps the array alive as long as
    // the reader may hold its stream.
    MemberBytes bytes(c.bytes);
    qc::SearchReader reader;
    // The return value, error() and isOpen() must tell the same story: a file that is refused also
    // leaves the reader not open.
    EXPECT_EQ(SearchReader_Open(reader, bytes.stream()), c.error == qc::kSearchNoError) << c.name;
    EXPECT_EQ(reader.error(), c.error) << c.name;
    EXPECT_EQ(reader.isOpen(), c.error == qc::kSearchNoError) << c.name;
  }
}

// Items in name-index order: one per word of a name; the item number is the
// record's, shared by every word of a name.
TEST(QcSearchReader, TownItemsWithTheirRegionsAndStreetCounts) {
  MemberBytes bytes(townFile(6));
  qc::SearchReader reader;
  ASSERT_TRUE(SearchReader_Open(reader, bytes.stream()));
  std::vector<std::string> items;
  qc::SearchItem item;
  // The same item is refilled at each step, so its text is copied out before moving on. Names are
  // narrowed unit by unit, which suits the kit's Latin letters and no others.
  for (bool more = SearchReader_FirstItem(reader, &item); more; more = SearchReader_NextItem(reader, &item))
    items.push_back(std::string(item.name.begin(), item.name.end()) + "/" +
                    std::string(item.regionName.begin(), item.regionName.end()) + "/" +
                    std::to_string(item.recordWord & 0xFFFF));
  // The loop stops at the first false and cannot tell a finished walk from one broken off, so
  // completeness is checked separately.
  EXPECT_TRUE(reader.itemsComplete());
  EXPECT_EQ(items, (std::vector<std::string>{"Balzers/Other/3", "Vaduz/Kit/12"}));
  ASSERT_EQ(reader.regionCount(), 2u);
  EXPECT_EQ(reader.regionInOrder(0), 0u) << "Kit before Other";
}

TEST(QcSearchReader, ScrambledAndPlainPoiRecordsReadAlike) {
  const std::string scrambled = poiFile(10, true), plain = poiFile(10, false);
  // If both files had the same bytes, the comparison of the two listings would prove nothing.
  ASSERT_NE(scrambled, plain);
  // A file that does not open gives an empty list and an unreadable record a list of one. The size
  // check of 4 catches both; comparing the listings alone would let two equal failures pass.
  const auto listing = [](const std::string& file) {
    MemberBytes bytes(file);
    qc::SearchReader reader;
    std::vector<std::u16string> out;
    if (!SearchReader_Open(reader, bytes.stream())) return out;
    qc::SearchItem item;
    for (bool more = SearchReader_FirstItem(reader, &item); more; more = SearchReader_NextItem(reader, &item)) {
      qc::PoiRecord poi;
      // The record is found by item.record, not by the item's place in the walk: "Town hall" has
      // two words, so two items lead to one record.
      if (!SearchReader_PoiAttributes(reader, item.record, &poi)) return std::vector<std::u16string>{u"unreadable"};
      std::u16string line = item.name + u"|" + poi.name + u"|" + std::u16string(1, char16_t(poi.code));
      // Every attribute adds its text, its integer as one UTF-16 unit and its list, whatever its
      // kind. A text attribute therefore ends in a zero unit, and an integer attribute of 42 shows
      // as a bare "*".
      for (const qc::PoiAttribute& a : poi.attributes)
        line += u"|" + a.text + std::u16string(1, char16_t(a.integer)) + std::u16string(a.list.begin(), a.list.end());
      out.push_back(line);
    }
    return out;
  };
  const std::vector<std::u16string> fromScrambled = listing(scrambled);
  EXPECT_EQ(fromScrambled.size(), 4u) << "four words in three names";
  EXPECT_EQ(fromScrambled, listing(plain));
  // Town hall's code 100 ("d"), its text attribute and its integer 42 ("*").
  EXPECT_EQ(fromScrambled.at(3), u"Town hall|Town hall|d|Open daily" + std::u16string(1, u'\0') + u"|*");
}

TEST(QcSearchReader, TownClassesComeFromTheResourcesUpToTheFirstMissing) {
  qctest::FakeResources resources;
  // There is no Town3, so the classes must end after village and the farm of Town4 must not show
  // up.
  resources.resources = {{"Town1", u"city"}, {"Town2", u"village"}, {"Town4", u"farm"}};
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> classes;
  } cases[] = {
      {"town search", townFile(6), {u"city", u"village"}},
      {"street search", streetFile(5, 3), {u"city", u"village"}},
      {"POI search", poiFile(10), {}},
  };
  for (const auto& c : cases) {
    MemberBytes bytes(c.bytes);
    qc::SearchReader reader;
    ASSERT_TRUE(SearchReader_Open(reader, bytes.stream(), &resources)) << c.name;
    EXPECT_EQ(reader.townClasses(), c.classes) << c.name;
  }
}

// An extent that is no number of units (1e62 degrees, NaN) gives no frame
// rather than an undefined conversion.
TEST(QcSearchReader, ExtentsBeyondTheUnitsGiveNoTileFrame) {
  for (const double west : {1e62, -1e62, std::numeric_limits<double>::quiet_NaN()}) {
    std::string file = poiFile(10);
    // Overwrites bytes 40 to 47, the western extent, with the double's bits, lowest byte first.
    // The cast keeps the low 8 bits of each shift, so i = 7 stores the byte with the sign bit.
    for (int i = 0; i < 8; ++i) file[40 + i] = static_cast<char>(std::bit_cast<std::uint64_t>(west) >> (8 * i));
    MemberBytes bytes(file);
    qc::SearchReader reader;
    // Refusing such a file is also accepted. Once it does open, no tile may give a frame.
    if (!SearchReader_OpenTiles(reader, bytes.stream())) continue;
    for (std::uint32_t tile = 0; tile < reader.tileCount(); ++tile)
      EXPECT_FALSE(SearchReader_TileFrame(reader, tile)) << west;
  }
}

TEST(QcSearchReader, TilesHoldTheirPoisInsideTheirFrames) {
  for (const std::uint16_t version : {10, 11}) {
    MemberBytes bytes(poiFile(version));
    qc::SearchReader reader;
    ASSERT_TRUE(SearchReader_OpenTiles(reader, bytes.stream())) << version;
    ASSERT_EQ(reader.tileCount(), 4u);
    std::uint32_t pois = 0;
    for (std::uint32_t tile = 0; tile < reader.tileCount(); ++tile) {
      ASSERT_TRUE(reader.tileUsable(tile));
      ASSERT_TRUE(SearchReader_TileFrame(reader, tile)) << tile;
      const qc::TileFrame frame = *SearchReader_TileFrame(reader, tile);
      // TileItem reads from this position and moves it on, so it starts again at 0 for each tile.
      // After the loop it stands past the last record, where one more call must fail.
      std::uint32_t position = 0;
      qc::PoiRecord poi;
      for (std::uint32_t k = 0; k < reader.tilePoiCount(tile); ++k, ++pois) {
        ASSERT_TRUE(SearchReader_TileItem(reader, tile, &position, &poi)) << tile;
        EXPECT_TRUE(poi.longitude >= frame.west && poi.longitude <= frame.east && poi.latitude >= frame.south &&
                    poi.latitude <= frame.north)
            << tile;
      }
      EXPECT_FALSE(SearchReader_TileItem(reader, tile, &position, &poi)) << "no record past the tile's records";
    }
    // Three records over four tiles leave at least one tile empty. Its inner loop does not run,
    // and the very first TileItem call on it must return false.
    EXPECT_EQ(pois, 3u);
  }
  PoiSearch badGroups = qctest::kitPois();
  // Damage in one tile's groups does not stop the file from opening, so callers have to ask
  // tileUsable for each tile before reading it.
  badGroups.groupPastTable = 0;
  MemberBytes bytes(badGroups.bytes());
  qc::SearchReader reader;
  ASSERT_TRUE(SearchReader_OpenTiles(reader, bytes.stream()));
  EXPECT_FALSE(reader.tileUsable(0));
  MemberBytes town(townFile(6));
  EXPECT_FALSE(SearchReader_OpenTiles(reader, town.stream())) << "tiles of POI searches only";
  // A group table larger than the member is refused before it is allocated.
  std::string hugeGroups = poiFile(10);
  // Stores 0x10000000 (268,435,456) with the lowest byte first. The length 4 must be given: the
  // text starts with a zero byte, so without it the string would be empty and the replace would
  // shorten the file.
  hugeGroups.replace(180, 4, std::string("\x00\x00\x00\x10", 4));
  MemberBytes huge(hugeGroups);
  EXPECT_FALSE(SearchReader_OpenTiles(reader, huge.stream()));
  EXPECT_EQ(reader.error(), qc::kSearchDamaged);
}

// Every cut of a file either fails to open or reads without leaving it.
TEST(QcSearchReader, EveryTruncationIsRefusedOrReadInside) {
  for (const std::string& file : {townFile(6), streetFile(5, 3), poiFile(10), poiFile(11, false)}) {
    // Steps of 3 move the cut through 4-byte fields: lengths 0, 3, 6 and 9 leave remainders 0, 3,
    // 2 and 1.
    for (std::size_t size = 0; size < file.size(); size += 3) {
      MemberBytes bytes(file.substr(0, size));
      qc::SearchReader reader;
      // Nothing in this test is asserted. It passes when all walks end without a crash, and a read
      // past the cut shows best under a memory checker.
      if (SearchReader_Open(reader, bytes.stream())) {
        qc::SearchItem item;
        for (bool more = SearchReader_FirstItem(reader, &item); more; more = SearchReader_NextItem(reader, &item)) {
          qc::StreetInfo info;
          qc::Building building;
          qc::StreetCrossing crossing;
          qc::PoiRecord poi;
          // FirstBuilding and FirstCross take no item; they go by the street StreetInfo last read
          // into the reader, so they are called after it succeeds.
          if (SearchReader_StreetInfo(reader, item, &info)) {
            for (bool b = SearchReader_FirstBuilding(reader, &building); b;
                 b = SearchReader_NextBuilding(reader, &building)) {
            }
            for (bool x = SearchReader_FirstCross(reader, &crossing); x; x = SearchReader_NextCross(reader, &crossing))
              SearchReader_FindItem(reader, 7);
          }
          // Called for town and street items too, with the result ignored: whatever the kind of
          // search, the call must return.
          SearchReader_PoiAttributes(reader, item.record, &poi);
        }
      }
      MemberBytes again(file.substr(0, size));
      if (SearchReader_OpenTiles(reader, again.stream())) {
        for (std::uint32_t tile = 0; tile < reader.tileCount(); ++tile) {
          std::uint32_t position = 0;
          qc::PoiRecord poi;
          // This loop has no count to stop it, so it also needs TileItem to return false in the
          // end, however the tile was cut.
          while (reader.tileUsable(tile) && SearchReader_TileItem(reader, tile, &position, &poi)) {
          }
        }
      }
    }
  }
}

}  // namespace
