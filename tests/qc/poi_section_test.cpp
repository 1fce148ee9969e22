// The POI section: the name-index walk with its attribute checks and the
// POI list, the dictionary of the resource catalogue, and the tile walk.

#include <gtest/gtest.h>

#include "tests/qc/qc_fixture.h"

namespace {

using qctest::KitMap;
using qctest::PoiSearch;

const char kPoiSearchSection[] = "Poi file testing";

// The section's text and the POI list are separate outputs, and some findings, such as an unknown
// code, go only to the list.
struct PoiResult {
  std::string lines;
  std::string list;
};

// The search replaces the kit's own "Kit.poi" member. The default argument is evaluated at each
// call, so no two calls share a resource catalogue.
PoiResult poiOf(const PoiSearch& pois, std::shared_ptr<qctest::FakeResources> resources =
                                           std::make_shared<qctest::FakeResources>()) {
  kwtest::TempFolder folder;
  const auto result = qctest::check(KitMap().member("Kit.poi", pois.bytes()).write(folder.path()), resources);
  return {qctest::section(result.report, kPoiSearchSection), result.poiList};
}

TEST(QcPoi, EveryPoiOnceInTheListWithItsAttributes) {
  // "Town hall" is met twice in the name index (two words), listed once.
  const PoiResult result = poiOf(qctest::kitPois());
  // Codes are padded to five digits, and each is followed by a comma and a space, the last one
  // included.
  EXPECT_EQ(result.lines,
            "\t\tScanned 1 regions, 3 pois.\r\n\r\n"
            "\t\tMap contains 3 POI codes.\r\n"
            "\t\t00100, 00200, 00300, \r\n");
  // The order is that of the name index, not of the codes: "Town hall" stands between "Bakery" and
  // "Museum", which fits its being met first under "hall". A list of values keeps a comma after
  // its last value, as in '7','8', while a single value has none.
  EXPECT_EQ(result.list,
            "\t\tPOI:300. Bakery Lat=47.200000 Lon=9.600000\r\n"
            "\t\tPOI:100. Town hall Attr:1. 'Open daily' Attr:2. '42' Lat=47.140000 Lon=9.520000\r\n"
            "\t\tPOI:200. Museum Attr:3. '7','8', Lat=47.160000 Lon=9.580000\r\n");
}

TEST(QcPoi, LongTextsUnknownCodesAndControlCharacters) {
  PoiSearch pois = qctest::kitPois();
  // 301 characters is the shortest text that is too long. The 300 characters given to the next POI
  // must pass, which is why exactly one warning is expected.
  pois.pois[0].attributes[0].text = std::u16string(301, u'x');
  pois.pois[1].attributes = {{5, 4, 0, std::u16string(300, u'y'), {}}};
  pois.pois[2].code = 999;
  const PoiResult result = poiOf(pois);
  EXPECT_EQ(qctest::occurrences(result.lines, "too long string"), 1u) << result.lines;
  EXPECT_NE(result.lines.find("\t\tWarning! POI object '1' has too long string " + std::string(301, 'x') + ".\r\n"),
            std::string::npos);
  EXPECT_EQ(result.lines.find("incorrect records"), std::string::npos);
  // The unknown code's line follows its POI's line in the list, not in the report.
  EXPECT_EQ(result.list.find("\t\tPOI:999. Bakery Lat=47.200000 Lon=9.600000\r\n"
                             "\t\tError! Unknown POI object code 999.\r\n"),
            0u)
      << result.list;
  EXPECT_EQ(result.lines.find("Unknown POI"), std::string::npos);

  // A fresh copy of the kit keeps the long text's warning out, so the error can be required at the
  // very start of the section. A tab in an attribute and U+0001 in a name are refused alike.
  PoiSearch control = qctest::kitPois();
  control.pois[1].attributes = {{5, 4, 0, u"tab\there", {}}};
  EXPECT_EQ(poiOf(control).lines.find("\t\tError! It has incorrect records.\r\n"), 0u);
  control = qctest::kitPois();
  control.pois[2].name = u"Bake\u0001ry";
  EXPECT_EQ(poiOf(control).lines.find("\t\tError! It has incorrect records.\r\n"), 0u);
}

TEST(QcPoi, CodeListBreaksEveryTenCodes) {
  PoiSearch pois;
  // The added letter runs from 'b' to 'm', so all twelve names differ. Twelve codes fill one row
  // of ten and leave two for a second row, which gets its own line end.
  for (std::uint16_t code = 1; code <= 12; ++code)
    pois.pois.push_back({u"P" + std::u16string(1, char16_t(u'a' + code)), 47 + code * 0.01, 9.5, code, 1, {}});
  EXPECT_NE(poiOf(pois).lines.find("\t\tMap contains 12 POI codes.\r\n"
                                   "\t\t00001, 00002, 00003, 00004, 00005, 00006, 00007, 00008, 00009, 00010, \r\n"
                                   "\t\t00011, 00012, \r\n"),
            std::string::npos);
}

TEST(QcPoi, TilesMustNumberTheGridAndHoldTheSamePois) {
  // The misspelt words here and in the other expected lines are the report's own text and must
  // match it letter for letter.
  const std::string spaceIndexes = "\t\tError! Poi container has incorrect space indexes.\r\n";
  const std::string records = "\t\tError! Poi container has incorrect records.\r\n";
  const std::string differ = "\t\tError! Poi container has inconsistances in semantic and space indexes.\r\n";
  // A grid of 4 by 3 needs 12 tiles. Dropping one leaves 11, which breaks the numbering and also
  // makes the two indexes differ.
  PoiSearch elevenTiles = qctest::kitPois();
  elevenTiles.columns = 4;
  elevenTiles.rows = 3;
  elevenTiles.droppedTiles = 1;
  PoiSearch raised = qctest::kitPois();
  raised.raisedTile = 0;
  // Groups past the table give no finding of their own; the fault shows only as a difference
  // between the indexes.
  PoiSearch skipped = qctest::kitPois();
  skipped.groupPastTable = 0;
  // The misplaced POI is still counted by the tile walk, so the indexes agree and only its
  // position is reported.
  PoiSearch misplaced = qctest::kitPois();
  misplaced.misplacedPoi = 1;
  // Only the tiles can lead to a POI without a name, and that alone must not count as a difference
  // between the indexes.
  PoiSearch unnamed = qctest::kitPois();
  unnamed.pois.push_back({u"", 47.18, 9.55, 400, 1, {}});
  const struct {
    const char* name;
    PoiSearch pois;
    std::vector<std::string> lines;
  } cases[] = {
      {"clean", qctest::kitPois(), {}},
      {"a 4 x 3 grid of 11 tiles", elevenTiles, {spaceIndexes, differ}},
      {"a tile counting one POI more than it holds", raised, {records, differ}},
      {"a tile whose groups lie past the group table", skipped, {differ}},
      {"a POI without a name, in no word of the name index", unnamed, {}},
      {"a POI outside its tile", misplaced, {"\t\tError! 1 Poi records are outside the tile space structures.\r\n"}},
  };
  for (const auto& c : cases) {
    const std::string lines = poiOf(c.pois).lines;
    const std::size_t tiles = lines.find("POI codes.\r\n");
    ASSERT_NE(tiles, std::string::npos) << c.name << ": " << lines;
    std::string expected;
    for (const std::string& line : c.lines) expected += line;
    // "POI codes." and its line end take 12 characters. The next line end closes the row of codes,
    // and what follows comes from the tile walk. This relies on a single row, so a case may have
    // at most ten codes.
    EXPECT_EQ(lines.substr(lines.find("\r\n", tiles + 12) + 2), expected) << c.name << ": " << lines;
  }
}

TEST(QcPoi, SearchResourcesAndDictionaryThatCannotBeUsed) {
  PoiSearch radars = qctest::kitPois();
  radars.topic = u"topic:Radars";
  PoiSearch noTopic = qctest::kitPois();
  // Without the leading "topic:" the text is not taken as a topic, and the outcome is the same
  // line as for a topic the catalogue lacks.
  noTopic.topic = u"GeneralPOI";
  PoiSearch version9 = qctest::kitPois();
  version9.version = 9;
  const std::string dictionary = "\t\tError! File 'Resources.rsr' does not contain needed dictionary.\r\n";
  // A null catalogue stands for a missing "Resources.rsr". The codes tell the failures apart: 1
  // for no member, 2 for bytes that are no search file, 3 for a version that is not accepted.
  const struct {
    const char* name;
    std::string member;
    std::shared_ptr<qctest::FakeResources> resources;
    std::string lines;
  } cases[] = {
      {"no Resources.rsr", qctest::kitPois().bytes(), nullptr,
       "\t\tError! File 'Resources.rsr' must be in the folder folder QNM_QC .\r\n"},
      {"no dictionary of the topic", radars.bytes(), std::make_shared<qctest::FakeResources>(), dictionary},
      {"no topic", noTopic.bytes(), std::make_shared<qctest::FakeResources>(), dictionary},
      {"an object search of version 9", version9.bytes(), std::make_shared<qctest::FakeResources>(),
       "\t\tError! Poi container is not initialized for saerching. ErrCode=3.\r\n"},
      {"no search file", "ESWX", std::make_shared<qctest::FakeResources>(),
       "\t\tError! Poi container is not initialized for saerching. ErrCode=2.\r\n"},
  };
  for (const auto& c : cases) {
    kwtest::TempFolder folder;
    const auto result = qctest::check(KitMap().member("Kit.poi", c.member).write(folder.path()), c.resources);
    EXPECT_EQ(qctest::section(result.report, kPoiSearchSection), c.lines) << c.name;
    // Each of these faults stops the section before the name index is walked, so nothing may reach
    // the list.
    EXPECT_EQ(result.poiList, "") << c.name;
  }
  // The missing member has its own run because the loop above puts a "Kit.poi" into every map.
  kwtest::TempFolder folder;
  const auto missing = qctest::check(KitMap().dropMember("Kit.poi").write(folder.path()));
  EXPECT_EQ(qctest::section(missing.report, kPoiSearchSection),
            "\t\tError! Poi container is not initialized for saerching. ErrCode=1.\r\n");
}

}  // namespace
