// The member set sections on kit maps: old POI text files and their lines,
// the cells against the members, and members nothing refers to.

#include <gtest/gtest.h>

#include "tests/qc/qc_fixture.h"

namespace {

using qctest::check;
using qctest::KitMap;
using qctest::section;

// The text for a run without a report matches no expected section, so such a run cannot pass for a
// section without findings.
std::string sectionOf(const KitMap& map, const char* title) {
  kwtest::TempFolder folder;
  const auto result = check(map.write(folder.path()));
  return result.produced ? section(result.report, title) : "<no report>";
}

const char kPoiSection[] = "Old text poi files set testing";
const char kCellSection[] = "Qnm files set testing";
const char kReferenceSection[] = "File reference integrity testing";

// A map whose only "#*" file holds the text.
KitMap withPoiText(const std::string& text) { return KitMap().member("pois.txt", text); }

TEST(QcOldPoiFiles, PoiFilesAndTheirLines) {
  // With 240 bytes of name, "|47.1|9.5" ends at byte 249, past the limit of 240 that the finding
  // names.
  const std::string longName(240, 'n');
  // Numbers count the header as 1 and skip empty lines: "Shop" is 2, "Bad line" 3, "|47|9" 4,
  // "Cafe" 5 and "End" 6. "Cafe||47.2|9.6" gets no finding, so a doubled separator is accepted
  // between fields, while a line that starts with one is incorrect. A coordinate of 0 is refused
  // for latitude and longitude alike, and the last line is checked although no line end follows
  // it. A header without separators gives one finding for the whole file, with none for its lines.
  const struct {
    const char* name;
    KitMap map;
    std::string lines;
  } cases[] = {
      {"no POI files", KitMap().clearHeaderLines().dropMember("pois.txt"),
       "\t\tMap contains no poi files.\r\n"},
      {"lines numbered without empty lines",
       withPoiText("Name|Lat|Lon\r\n\r\nShop|0|9.5\r\n\n\nBad line\r\n|47|9\r\nCafe||47.2|9.6\r\nEnd|47.1|0.0"),
       "\t\tError! In 'pois.txt' poi file the string number 2 with coords 0,9.5 has incorrect coordinates.\r\n"
       "\t\tError! In 'pois.txt' poi file the string number 3 is incorrect.\r\n"
       "\t\tError! In 'pois.txt' poi file the string number 4 is incorrect.\r\n"
       "\t\tError! In 'pois.txt' poi file the string number 6 with coords 47.1,0.0 has incorrect coordinates.\r\n"},
      {"coordinates ending past 240 bytes", withPoiText("Name|Lat|Lon\r\n" + longName + "|47.1|9.5|rest\r\n"),
       "\t\tError! In 'pois.txt' poi file the string number 2 with coords 47.1,9.5 is too long. \xD0\x9C\xD0\xB0x. "
       "240 symbols.\r\n"},
      {"number texts cut to 31 characters", withPoiText("Name|Lat|Lon\r\nShop|0." + std::string(40, '0') + "|9\r\n"),
       "\t\tError! In 'pois.txt' poi file the string number 2 with coords 0." + std::string(29, '0') +
           ",9 has incorrect coordinates.\r\n"},
      {"header without separators", withPoiText("Name Lat Lon\r\nShop 47|9\r\n"),
       "\t\tError! Poi file 'pois.txt' is not parsed\r\n"},
      {"listed file missing", KitMap().headerLine("#*gone.txt"),
       "\t\tError! POI file 'gone.txt' is not found in the map\r\n"
       "\t\tError! Poi file 'gone.txt' is not open\r\n"},
  };
  // The whole section is compared, so an extra, missing or reordered line fails the case too.
  for (const auto& c : cases) EXPECT_EQ(sectionOf(c.map, kPoiSection), c.lines) << c.name;
}

TEST(QcCellSet, CellsAgainstTheMembers) {
  // "*cell1.qnm" collides with the kit's own "cell1.qnm" because the prefix is dropped before
  // members are compared. The InfRouter case clears the body and then names "cell1.qnm" and
  // "sub.qnm" again, since members left without a cell would show up as unreferenced. "zero.qnm"
  // has an incomplete record, yet its member still counts as referenced. "SubRouter.qnm" matches
  // "SUBROUTER.QNM", so letter case does not matter there, and of the route index files only
  // "Kit.nxz", which no key names, is reported. "ADDRESS" gives no finding even without a
  // reference.
  const struct {
    const char* name;
    KitMap map;
    std::string cells;
    // Kept apart from the cell findings because each fault belongs to one section: "gone.qnm" is
    // reported only among the cells, "stray.bin" only among the references.
    std::string references;
  } cases[] = {
      {"prefixes are not part of the member name", KitMap().cell("@cell2.qnm").member("cell2.qnm", "x"), "", ""},
      // A building cell and the cell of its parts, whose member keeps the "@".
      {"a member named with the prefix",
       KitMap().cell("cell2.qnm").member("cell2.qnm", "x").cell("@cell2.qnm").member("@cell2.qnm", "x"), "", ""},
      {"two cells naming one member", KitMap().cell("*cell1.qnm", {0, 50000, 5}),
       "\t\tError! QNM file 'cell1.qnm' is referenced several times\r\n", ""},
      {"cell member missing", KitMap().cell("gone.qnm"), "\t\tError! QNM file 'gone.qnm' is not found in the map\r\n",
       ""},
      {"InfRouter in a scale range",
       KitMap().clearBody().cell("@*&router.qnm", {100, 0, 1}).cell("cell1.qnm").cell("sub.qnm"),
       "\t\tError! InfRouter has incorrect min,max scales - '100','-1'. Must be '0','MAX'\r\n", ""},
      {"cell on the prime meridian",
       KitMap().bodyLine("zero.qnm 47.30000 0 47.00000 9.70000 0 0 4").member("zero.qnm", "x"),
       "\t\tError! QNM file 'zero.qnm' record in the layer '' is not completed\r\n", ""},
      {"member nothing names", KitMap().member("stray.bin", "x"), "",
       "\t\tError! File 'stray.bin' is not referenced in catalog\r\n"},
      {"route index files and additional router the catalogue names",
       KitMap()
           .key("#residentRouter:", "Kit.nch")
           .key("#loadableRouter:", "Kit.nxi")
           .key("#subRouter:", "SubRouter.qnm")
           .key("#loadableSubRouter:", "Kit.nxy")
           .member("Kit.nch", "x")
           .member("Kit.nxi", "x")
           .member("SUBROUTER.QNM", "x")
           .member("Kit.nxy", "x")
           .member("Kit.nxz", "x"),
       "", "\t\tError! File 'Kit.nxz' is not referenced in catalog\r\n"},
      {"unreferenced address member", KitMap()
           .dropKey("#overviewMap:")
           .dropMember("address")
           .member("ADDRESS", "x")
           .dropMember("Kit.ist")
           .dropMember("Kit.jam")
           .dropMember("Kit.spc")
           .dropMember("Kit.tnm")
           .dropMember("Kit.tsg"),
       "", ""},
  };
  for (const auto& c : cases) {
    // Both sections are read from one run of the checker, which sectionOf, returning a single
    // section, would have to repeat.
    kwtest::TempFolder folder;
    const auto result = check(c.map.write(folder.path()));
    // A map without a report ends the whole test here, so the cases after it are not run.
    ASSERT_TRUE(result.produced) << c.name;
    EXPECT_EQ(section(result.report, kCellSection), c.cells) << c.name;
    EXPECT_EQ(section(result.report, kReferenceSection), c.references) << c.name;
  }
}

}  // namespace
