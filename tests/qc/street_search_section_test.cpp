// The street search section on kit street searches (version 5, as the
// workbench's export writes them).

#include <gtest/gtest.h>

#include "platform/bytes/byte_io.h"
#include "tests/qc/qc_fixture.h"

namespace {

using addressfixture::AddressFile;
using qctest::KitMap;

const char kStreetSection[] = "Testing of street search system";

// Puts the file into the kit map as its street search, runs the whole check and cuts out the
// street section. The placeholder text for a missing report matches no expected line, so such a
// run fails with a readable message.
std::string streetLines(const AddressFile& file) {
  const addressfixture::Bytes bytes = file.write();
  kwtest::TempFolder folder;
  const auto result = qctest::check(KitMap().member("Kit.ist", std::string(bytes.begin(), bytes.end())).write(folder.path()));
  return result.produced ? qctest::section(result.report, kStreetSection) : "<no report>";
}

// Pads the name to 38 characters, so "Vaduz" gets 33 spaces. The subtraction is unsigned: a name
// must not be longer than 38.
std::string paddedRegion(const std::string& name) { return name + std::string(38 - name.size(), ' '); }

// The rows have to add up to the totals: 0 + 2 buildings and 1 + 1 crossings. Schaan comes before
// Vaduz although it is towns[1] in the file.
TEST(QcStreetSearch, StreetsBuildingsCrossingsAndRegions) {
  // Both streets have two words, so each is met twice in the name index.
  EXPECT_EQ(streetLines(qctest::kitStreets()),
            "\t\tScanned 2 regions, 2 streets, 1 with buildings 2 with crosses.\r\n"
            "\t\tTotal buildings number 2. Total croses number 2.\r\n\r\n"
            "\t\tThe map has the following 2 regions\r\n"
            "\t\t\t" + paddedRegion("Schaan") + " has 1 streets 0 buildings 1 crosses.\r\n"
            "\t\t\t" + paddedRegion("Vaduz") + " has 1 streets 2 buildings 1 crosses.\r\n");
}

TEST(QcStreetSearch, RegionsWithoutStreetsLinksAndFarStreets) {
  AddressFile file = qctest::kitStreets();
  // No street below uses town index 2, so Triesen keeps 0 streets, which turns its row into an
  // error.
  file.towns.push_back({u"Triesen", 0, 0});
  file.towns[1].flags = 4;  // Schaan has links
  // The area counts from 1, so 1 is Vaduz, while a street's town counts from 0, where Vaduz is 0.
  file.towns[1].area = 1;   // and is linked to Vaduz
  const std::int32_t lat = qctest::kitAngle(47.15), lon = qctest::kitAngle(9.55);
  file.streets.push_back({u"Far Way", 0, qctest::kitAngle(50.15), lon, {}, {}});
  // Five degrees north, farther than Far Way, yet it must add no warning. It still counts as a
  // street and brings Schaan to 2.
  file.streets.push_back({u"Distant Road", 1, qctest::kitAngle(52.15), lon, {}, {}});
  file.streets.push_back({u"Near Lane", 0, lat + qctest::kitAngle(0.5), lon, {}, {}});
  const std::string lines = streetLines(file);
  // D in metres over 10000, labelled km: 3 degrees north is 33.3; 0.5 degree
  // is 5.6 and passes; streets of other regions are not measured.
  EXPECT_EQ(qctest::occurrences(lines, "is on the distance"), 1u) << lines;
  EXPECT_NE(lines.find("\t\tWarning! Street 'Far Way' in 'Vaduz' (50.150000 lat, 9.550000 lon) is on the distance "
                       "of 33.3 \xD0\xBA\xD0\xBC.\r\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\t\t\t" + paddedRegion("Schaan") + " has 2 streets 0 buildings 1 crosses.\t\tHas links."
                       "\t\tlinked to Vaduz.\r\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\t\t Error! " + paddedRegion("Triesen") + " has 0 streets 0 buildings 0 crosses.\r\n"),
            std::string::npos)
      << lines;
  // Far streets, links and an empty region have lines of their own and must not make the records
  // count as inconsistent.
  EXPECT_EQ(lines.find("incorrect records"), std::string::npos) << lines;
}

TEST(QcStreetSearch, RecordsThatDoNotAgreeAreReported) {
  const std::string inconsistent = "\t\tError! It has incorrect records.\r\n";
  AddressFile noNumber = qctest::kitStreets();
  noNumber.streets[0].houses[1].text = "";
  AddressFile noRegion = qctest::kitStreets();
  // The kit has two towns, so index 7 leads to none.
  noRegion.streets[1].town = 7;
  // Main Street's name (the first record) made empty: both its index
  // entries lead to it.
  addressfixture::Bytes emptyName = qctest::kitStreets().write();
  // The word at 136 holds the position of the name records. It is read from the written file, so
  // the patch follows the table if the writer moves it.
  platform::bytes::storeU32le(emptyName.data() + platform::bytes::loadU32le(emptyName.data() + 136) + 12, 0);
  // The first crossing of Main Street (its blob comes first) names an index
  // entry the file does not have.
  addressfixture::Bytes unknownCrossing = qctest::kitStreets().write();
  // The word at 144 leads to the street blobs in the same way, and the crossing's entry number
  // lies 20 bytes into the first one.
  platform::bytes::storeU32le(unknownCrossing.data() + platform::bytes::loadU32le(unknownCrossing.data() + 144) + 20, 999);
  // Main Street's blob counts 5 houses but holds 2.
  addressfixture::Bytes missingHouses = qctest::kitStreets().write();
  // The house count takes two bytes at 18 and ends where the crossing patched above begins, so a
  // 32-bit store here would damage that crossing too.
  platform::bytes::storeU16le(missingHouses.data() + platform::bytes::loadU32le(missingHouses.data() + 144) + 18, 5);
  AddressFile fewerHouses = qctest::kitStreets();
  fewerHouses.streets[0].houses = {{0, 0, "1->7"}, {10, 10, "7"}};  // expands to 1, 3, 5, 7: enough

  // A case with consistent set must not show the line about incorrect records; line names a
  // further text to look for, or is null. An empty street name is consistent: it gives a warning
  // of its own.
  const struct {
    const char* name;
    addressfixture::Bytes bytes;
    bool consistent;
    const char* line;
  } cases[] = {
      {"a building without a number", noNumber.write(), false, nullptr},
      {"a street of no region", noRegion.write(), false, nullptr},
      {"an empty street name", emptyName, true, "\t\tWarning! Region 'Vaduz' has empty streen name.\r\n"},
      {"a crossing naming no street", unknownCrossing, false, nullptr},
      {"fewer houses than counted", missingHouses, false, nullptr},
      {"a range of houses", fewerHouses.write(), true, nullptr},
  };
  for (const auto& c : cases) {
    kwtest::TempFolder folder;
    const auto result = qctest::check(
        KitMap().member("Kit.ist", std::string(c.bytes.begin(), c.bytes.end())).write(folder.path()));
    const std::string lines = qctest::section(result.report, kStreetSection);
    EXPECT_EQ(lines.find(inconsistent) != std::string::npos, !c.consistent) << c.name << ": " << lines;
    if (c.line) {
      EXPECT_NE(lines.find(c.line), std::string::npos) << c.name << ": " << lines;
    }
  }
}

TEST(QcStreetSearch, UnreadableSearchPassesWithItsLine) {
  kwtest::TempFolder folder;
  const std::string line = "\t\tError! Street search is not initialized.\r\n";
  // A missing file, one that is no search and a map without the key must all end in the same
  // single line, with the report still produced. Each map is written to its own subfolder, so no
  // case sees another's files.
  for (const auto& [name, map] : {std::pair{"missing", KitMap().dropMember("Kit.ist")},
                                  std::pair{"no search file", KitMap().member("Kit.ist", "not a search")},
                                  std::pair{"no record", KitMap().dropKey("#roads:")}}) {
    const auto result = qctest::check(map.write(folder.path() / name));
    ASSERT_TRUE(result.produced) << name;
    EXPECT_EQ(qctest::section(result.report, kStreetSection), line) << name;
  }
}

}  // namespace
