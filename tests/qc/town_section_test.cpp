// The town sections: the town list from the street search and the town text
// lists with its size and letter findings, the town search into the town
// list, and the atlas town search.

#include <gtest/gtest.h>

#include "tests/qc/qc_fixture.h"

namespace {

using qctest::KitMap;

const char kTownSection[] = "Map town search testing";
const char kAtlasSection[] = "Altas town search testing";

qctest::CheckResult checked(const KitMap& map) {
  kwtest::TempFolder folder;
  return qctest::check(map.write(folder.path()));
}

TEST(QcTowns, CleanMapListsItsTowns) {
  const auto result = checked(KitMap());
  // The count line, an empty line, the findings (none) and an empty line.
  EXPECT_EQ(qctest::section(result.report, kTownSection), "\t\tMap contain 2 towns, 2 with Addresses .\r\n\r\n\r\n");
  const std::string vaduz = "\t\t'Vaduz'";
  EXPECT_EQ(result.townList, "\t\t'Schaan'" + std::string(70 - 10, ' ') + "has '1' streets. Lat=47.200000 Lon=9.520000\r\n" +
                                 vaduz + std::string(70 - vaduz.size(), ' ') +
                                 "has '1' streets. Lat=47.150000 Lon=9.550000\r\n");
}

// Frames larger than 20 km: 0.2 degree of latitude is 22222 m, 0.17 degree
// 18888 m. Towns met in several lists say how often.
TEST(QcTowns, LargeTownsAndForbiddenLetters) {
  const std::string lists = qctest::townTextList({"Big|55.0|37.0", "Big|55.2|37.01", "Small|55.0|38.0",
                                                  "Small|55.17|38.01", "# a comment|1|1",
                                                  "\xE1\xE5\xF0\xB8\xE7\xE0|47.1|9.5"});
  addressfixture::AddressFile streets = qctest::kitStreets();
  const std::int32_t lat = qctest::kitAngle(47.2), lon = qctest::kitAngle(9.52);
  streets.streets[1].houses = {{lat, lon, "2"}, {qctest::kitAngle(47.31), lon, "4"}};
  const addressfixture::Bytes bytes = streets.write();
  const auto result = checked(
      KitMap().member("Town.txt", lists).member("Kit.ist", std::string(bytes.begin(), bytes.end())));
  const std::string lines = qctest::section(result.report, kTownSection);
  EXPECT_EQ(lines.find("\t\tMap contain 5 towns, 2 with Addresses .\r\n\r\n"), 0u) << lines;
  EXPECT_NE(lines.find("\t\tWarning! Town 'Big'was combined 2 times and has the size more than 20 km (22222 m), "
                       "LatSouth=55.000000, LatNorth=55.200000, LonWest=37.000000, LonEast=37.010000.\r\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\t\tWarning! Town 'Schaan' (with addresses) has the size more than 20 km (22222 m), "
                       "LatSouth=47.155000, LatNorth=47.355000, "),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("'Small'"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\t\tError! Town '\xD0\xB1\xD0\xB5\xD1\x80\xD1\x91\xD0\xB7\xD0\xB0' contains incorrect "
                       "symbols.\r\n"),
            std::string::npos)
      << lines;
}

TEST(QcTowns, TextListsAndTownFilesOfTheCatalogueMerge) {
  const auto result = checked(KitMap()
                                  .member("Town.txt", qctest::townTextList({"Triesen (Oberland)|47.1|9.5"}))
                                  .headerLine("#*mytowns.txt")
                                  .member("mytowns.txt", qctest::townTextList({"Balzers|47.06|9.5"}))
                                  .headerLine("#*town.txt")
                                  .headerLine("#*BigTowns.txt")
                                  .member("BigTowns.txt", qctest::townTextList({"Eschen|47.2|9.52"}))
                                  .member("Vilage.txt", "2|Towns|1251\r\nRuggell|47.24|9.53\r\n"));
  // Triesen (cut at its "(") and Balzers join Vaduz and Schaan; "town.txt"
  // (the list "Town.txt" again, as names are looked up in any letter case:
  // a package cannot hold both), "BigTowns.txt" (no "town") and a list not
  // led by 1 do not.
  EXPECT_EQ(qctest::section(result.report, kTownSection).find("\t\tMap contain 4 towns, 2 with Addresses .\r\n"), 0u)
      << result.report;
}

TEST(QcTowns, TownSearchLinesAndAMissingTownSearch) {
  const std::u16string longName(80, u'L');
  const auto result = checked(KitMap().member("Kit.tnm", qctest::townSearch({u"Kit"}, {{longName, 47.1, 9.5, 4, 0, false}})));
  EXPECT_EQ(result.townList, "\t\t'" + std::string(80, 'L') + "'has '4' streets. Lat=47.100000 Lon=9.500000\r\n")
      << "an 80-character name is not padded";
  const auto missing = checked(KitMap().dropMember("Kit.tnm"));
  EXPECT_EQ(missing.townList, "");
  EXPECT_NE(qctest::section(missing.report, kTownSection).find("\t\tError! Map towns search is not initialized.\r\n"),
            std::string::npos);
  // Without the key the map's own name with ".tnm" names the town search.
  EXPECT_NE(checked(KitMap().dropKey("#mapTowns:")).townList, "");
  const auto noStreets = checked(KitMap().dropMember("Kit.ist"));
  EXPECT_EQ(qctest::section(noStreets.report, kTownSection), "\t\tError! Map towns testing in not initialized.\r\n");
  EXPECT_EQ(noStreets.townList, "");
}

TEST(QcTowns, AtlasTownSearchListsItsRegions) {
  const std::string atlas = qctest::townSearch(
      {u"Liechtenstein", u"Austria"}, {{u"Vaduz", 47.14, 9.52, 0, 0, true}, {u"Feldkirch", 47.24, 9.6, 0, 1}});
  const std::string damaged = qctest::townSearch({u"Liechtenstein"}, {{u"Vaduz", 47.14, 9.52, 0, 3, true}});
  const struct {
    const char* name;
    KitMap map;
    std::string lines;
  } cases[] = {
      {"two regions", KitMap().key("#searchGlobalTowns:", "atlas.tns").member("atlas.tns", atlas),
       "\t\tScanned 2 items in 2 regions.\r\n\t\tThe map has the following 2 regions\r\n"
       "\t\t\tAustria.\r\n\t\t\tLiechtenstein.\r\n"},
      {"a town of no region", KitMap().key("#searchGlobalTowns:", "atlas.tns").member("atlas.tns", damaged),
       "\t\tError! It has incorrect records.\r\n\t\tScanned 1 items in 1 regions.\r\n"
       "\t\tThe map has the following 1 regions\r\n\t\t\tLiechtenstein.\r\n"},
      {"missing", KitMap().key("#searchGlobalTowns:", "atlas.tns"), "\t\tError! Atlas town search is not initialized.\r\n"},
  };
  for (const auto& c : cases) {
    const auto result = checked(c.map);
    ASSERT_TRUE(result.produced) << c.name;
    EXPECT_EQ(qctest::section(result.report, kAtlasSection), c.lines) << c.name;
  }
}

}  // namespace
