// The resource catalogue over a "Resources.rsr" assembled here: letter
// tables, speed colour tables, POI dictionaries with their caches, and the
// checker's reduced form.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "chart/model/detail/element_rows.h"
#include "kwlib/resources/res_catalog.h"
#include "kwlib/text/letter_tables.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/xml/xml_test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

using kwlib::resources::kDefaultClosedColor;
using kwlib::resources::kPoiMixedFlag;
using kwlib::resources::kPoiSelected;
using kwlib::resources::kSpeedTableUnusable;
using kwlib::resources::kSpeedTableUsable;
using kwlib::resources::PoiDictionary;
using kwlib::resources::ResCatalog;
using kwlib::resources::SpeedColorItem;
using kwlib::resources::SpeedColorTable;

// Holds the cases the tests need: two plain dictionary names, one that climbs out of the cache
// folder and one in a subfolder, a speed given twice, and a relative table that starts at 10
// instead of 0.
const std::u16string kCatalogXml =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    u"<Catalog DayColorBkg=\"0xFFEEDD\" NightColorBkg=\"0x102030\">\r\n"
    u"  <dictionary Topic=\"GeneralPOI\" FileName=\"poi.xml\"/>\r\n"
    u"  <dictionary Topic=\"Fuel\" FileName=\"fuel.xml\"/>\r\n"
    u"  <dictionary Topic=\"Escape\" FileName=\"../evil.xml\"/>\r\n"
    u"  <dictionary Topic=\"Nested\" FileName=\"sub/poi.xml\"/>\r\n"
    u"  <search_big_towns Town1=\"Oldport\" DayColorBkg=\"0x10\"/>\r\n"
    u"  <speed_color_table_absolute>\r\n"
    u"    <0>0x0000FF</0><30>0x00FF00</30><30>0x123456</30><60>0xFF0000</60>\r\n"
    u"    <Closed>0x112233</Closed><RouteCoeffLum>0.5</RouteCoeffLum><RouteRoadCoeffSat>2</RouteRoadCoeffSat>\r\n"
    u"    <Unknown>7</Unknown>\r\n"
    u"  </speed_color_table_absolute>\r\n"
    u"  <speed_color_table_relative><10>0x000000</10><20>0xFFFFFF</20></speed_color_table_relative>\r\n"
    u"</Catalog>\r\n";

// The first letter of an eq_letters entry stands for the others, so U+00C9 and U+00C8 map to E and
// U+00CE maps to I.
const std::u16string kLanguagesXml =
    u"<ResLanguages>\r\n"
    u"  <base_letters Symb=\"ABC\"/>\r\n"
    u"  <skip_letters Symb=\"-'\"/>\r\n"
    u"  <eq_letters Symb=\"E\u00C9\u00C8\"/>\r\n"
    u"  <eq_letters Symb=\"I\u00CE\"/>\r\n"
    u"</ResLanguages>\r\n";

// Root flags 0x10000001: bit 0 flows down, bit 28 lies outside the mask.
const std::u16string kPoiXml =
    u"<XML><objects>\r\n"
    u"<category code=\"1\" flags=\"0b10000000000000000000000000001\">\r\n"
    u"  <category code=\"2\" flags=\"0b0\"><obj code=\"10\" flags=\"0b10\"/><obj code=\"11\" flags=\"0b10\"/></category>\r\n"
    u"  <category code=\"3\" flags=\"0b0\"><obj code=\"20\" flags=\"0b100\"/><obj code=\"21\" flags=\"0b0\"/></category>\r\n"
    u"</category>\r\n"
    u"</objects></XML>\r\n";

using Members = std::map<std::string, std::string>;

// Keyed by member name, so a test can drop or replace one member before it writes the archive. The
// four dictionaries share one text and differ in their names alone.
Members standardMembers() {
  return {{"ResCatalog.xml", kwtest::utf16File(kCatalogXml)},
          {"ResLanguages.xml", kwtest::utf16File(kLanguagesXml)},
          {"poi.xml", kwtest::utf16File(kPoiXml)},
          {"fuel.xml", kwtest::utf16File(kPoiXml)},
          {"../evil.xml", kwtest::utf16File(kPoiXml)},
          {"sub/poi.xml", kwtest::utf16File(kPoiXml)}};
}

// Gives a test a temporary folder with the archive in it and the cache folder res below, so a
// cache that lands outside res can be seen. The letter tables are not part of a catalogue object:
// they are set up before a test and freed after it, around whatever catalogues it loads.
class ResCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LetterTables_Init();
    std::filesystem::create_directories(cacheFolder());
  }
  void TearDown() override { LetterTables_Free(); }

  std::string archive() const { return (folder.path() / "Resources.rsr").string(); }
  std::filesystem::path cacheFolder() const { return folder.path() / "res"; }
  // Writing again puts a new archive in place of the old one, which lets a test change a member
  // between two loads. A failed assertion here leaves just this helper, not the test that called
  // it.
  void write(const Members& members) {
    ASSERT_TRUE(kwtest::makeZip(archive(), std::vector<std::pair<std::string, std::string>>(members.begin(), members.end())));
  }
  // Init comes before Load. The path strings are temporaries that live until Load returns, so
  // their pointers are good for that call alone.
  bool load(ResCatalog& catalog, bool checkerForm = false) {
    ResCatalog_Init(&catalog, checkerForm);
    return ResCatalog_Load(&catalog, archive().c_str(), cacheFolder().string().c_str());
  }

  kwtest::TempFolder folder;
};

// The category counts from 0 and has to exist, since a -1 from the walk is not checked here. With
// false the walk takes unselected entries too.
std::int32_t firstObjectOfCategory(const PoiDictionary* dictionary, int category) {
  std::int32_t entry = PoiDictionary_FirstCategory(dictionary, PoiDictionary_Root(dictionary), false);
  for (int i = 0; i < category; ++i) entry = PoiDictionary_NextCategory(dictionary, entry, false);
  return PoiDictionary_FirstObject(dictionary, entry, false);
}

TEST_F(ResCatalogTest, LoadFillsTheLetterTables) {
  write(standardMembers());
  ResCatalog catalog;
  ASSERT_TRUE(load(catalog));
  EXPECT_TRUE(catalog.loaded);
  EXPECT_TRUE(LetterTables_IsSkipped(u'-'));
  EXPECT_FALSE(LetterTables_IsSkipped(u'A'));
  char16_t letter = u'\u00C8';
  // Lookup writes the representative over the letter it is given.
  EXPECT_TRUE(LetterTables_Lookup(&letter));
  EXPECT_EQ(letter, u'E');
  letter = u'\u00CE';
  EXPECT_TRUE(LetterTables_Lookup(&letter));
  EXPECT_EQ(letter, u'I');
  const std::u16string source = u"AXB-\u00C9'";
  char16_t kept[8] = {};
  // Base letters and skipped letters drop out, so A, B, the hyphen and the apostrophe go. U+00C9
  // is kept as it is, not turned into its representative E.
  EXPECT_EQ(wstr_FilterLetters(static_cast<std::uint32_t>(source.size()), source.c_str(), kept), 2u);
  EXPECT_EQ(std::u16string(kept, 2), u"X\u00C9");
  char16_t representatives[512];
  LetterTables_GetRepresentatives(representatives);
  EXPECT_EQ(std::u16string(representatives), u"EI");
}

TEST_F(ResCatalogTest, LoadFailsWithoutWhatItNeeds) {
  struct Case {
    const char* what;
    std::string member;
    std::u16string text;  // empty: the member is left out
  };
  // Renames the element instead of cutting it out, so the file still parses and the missing name
  // alone makes the load fail.
  auto without = [](const char16_t* element) {
    std::u16string text = kLanguagesXml;
    const std::size_t at = text.find(element);
    text.replace(at, std::u16string(element).size(), u"other_letters");
    return text;
  };
  const Case cases[] = {
      {"no base letters", "ResLanguages.xml", without(u"base_letters")},
      {"no skip letters", "ResLanguages.xml", without(u"skip_letters")},
      {"no languages", "ResLanguages.xml", u""},
      {"no catalogue", "ResCatalog.xml", u""},
      {"catalogue that does not parse", "ResCatalog.xml", u"<Catalog></catalog>"},
  };
  for (const Case& c : cases) {
    Members members = standardMembers();
    if (c.text.empty()) members.erase(c.member);
    else members[c.member] = kwtest::utf16File(c.text);
    write(members);
    ResCatalog catalog;
    EXPECT_FALSE(load(catalog)) << c.what;
    EXPECT_FALSE(catalog.loaded) << c.what;
    PoiDictionary* dictionary = nullptr;
    EXPECT_FALSE(ResCatalog_GetPoiDictionary(&catalog, &dictionary)) << c.what;
  }
  ResCatalog catalog;
  ResCatalog_Init(&catalog);
  EXPECT_FALSE(ResCatalog_Load(&catalog, (folder.path() / "none.rsr").string().c_str(), "."));
}

// A slope is the change of a component per unit of speed up to the next item: component 0 falls
// from 255 at speed 0 to 0 at speed 30, hence -255 / 30. A second item at 30 would make a step of
// width 0. The last item has no next one, so its slope is 0.
TEST_F(ResCatalogTest, SpeedColourTables) {
  write(standardMembers());
  ResCatalog catalog;
  ASSERT_TRUE(load(catalog));
  const SpeedColorTable& absolute = catalog.absolute;
  EXPECT_EQ(absolute.state, kSpeedTableUsable);
  ASSERT_EQ(absolute.items.count, 3u);  // the second 30 is dropped
  SpeedColorItem first, second, last;
  ASSERT_TRUE(SpeedColorTable_GetItem(&absolute, 0, &first));
  ASSERT_TRUE(SpeedColorTable_GetItem(&absolute, 1, &second));
  ASSERT_TRUE(SpeedColorTable_GetItem(&absolute, 2, &last));
  EXPECT_EQ(first.speed, 0);
  EXPECT_EQ(second.speed, 30);
  EXPECT_EQ(last.speed, 60);
  // Components are bytes 0, 2 and 1 of the colour.
  EXPECT_EQ(first.components[0], 255);
  // Comes from 0x00FF00, the first colour given for 30. The dropped 0x123456 would give 0x34 = 52
  // here.
  EXPECT_EQ(second.components[2], 255);
  EXPECT_EQ(last.components[1], 255);
  EXPECT_DOUBLE_EQ(first.slopes[0], -255.0 / 30);
  EXPECT_DOUBLE_EQ(first.slopes[2], 255.0 / 30);
  EXPECT_DOUBLE_EQ(second.slopes[1], 255.0 / 30);
  EXPECT_EQ(last.slopes[0], 0);
  EXPECT_EQ(absolute.closedColor, 0x112233u);
  EXPECT_DOUBLE_EQ(absolute.routeCoeffLum, 0.5);
  // The XML has no value for this one, so it stays at 1.
  EXPECT_DOUBLE_EQ(absolute.routeCoeffSat, 1.0);
  EXPECT_DOUBLE_EQ(absolute.roadCoeffSat, 2.0);
  EXPECT_EQ(catalog.relative.state, kSpeedTableUnusable);  // starts at 10
  EXPECT_EQ(catalog.relative.closedColor, kDefaultClosedColor);
}

TEST_F(ResCatalogTest, GeneralPoiDictionaryWithPropagatedFlags) {
  write(standardMembers());
  ResCatalog catalog;
  ASSERT_TRUE(load(catalog));
  PoiDictionary* dictionary = nullptr;
  ASSERT_TRUE(ResCatalog_GetPoiDictionary(&catalog, &dictionary));
  ASSERT_NE(dictionary, nullptr);
  PoiDictionary* again = nullptr;
  ASSERT_TRUE(ResCatalog_GetPoiDictionary(&catalog, &again));
  EXPECT_EQ(again, dictionary);

  const std::int32_t root = PoiDictionary_Root(dictionary);
  const std::int32_t common = PoiDictionary_FirstCategory(dictionary, root, false);
  const std::int32_t mixed = PoiDictionary_NextCategory(dictionary, common, false);
  EXPECT_EQ(PoiDictionary_NextCategory(dictionary, mixed, false), -1);
  const std::int32_t obj10 = PoiDictionary_FirstObject(dictionary, common, false);
  const std::int32_t obj11 = PoiDictionary_NextObject(dictionary, obj10, false);
  const std::int32_t obj20 = PoiDictionary_FirstObject(dictionary, mixed, false);
  std::int32_t code = 0;
  ASSERT_TRUE(PoiDictionary_GetInteger(dictionary, obj11, u"code", &code));
  EXPECT_EQ(code, 11);
  EXPECT_EQ(PoiDictionary_GetFlags(dictionary, obj10), 0x3u);   // own bit 1, inherited bit 0, not bit 28
  EXPECT_EQ(PoiDictionary_GetFlags(dictionary, obj20), 0x5u);
  EXPECT_EQ(PoiDictionary_GetFlags(dictionary, common), 0x3u);  // the children agree
  // The objects carry 0x5 and 0x1: bit 0 is shared and stays, and the mixed flag says that the
  // rest differs.
  EXPECT_EQ(PoiDictionary_GetFlags(dictionary, mixed), 0x1u | kPoiMixedFlag);
  // The root keeps its own bit 28, although that bit is not passed down.
  EXPECT_EQ(PoiDictionary_GetFlags(dictionary, root), 0x10000001u | kPoiMixedFlag);
  // The flags given in the XML join to 0x10000001 | 0x2 | 0x4 = 0x10000007. The further bit
  // 0x01000000 is in none of those texts.
  EXPECT_EQ(dictionary->allFlags, 0x11000007u);

  // Selection walks and flag edits.
  EXPECT_EQ(PoiDictionary_FirstObject(dictionary, common, true), -1);
  // The third argument names the bits to clear and the last one the bits to set, so 0x3 loses 0x2
  // and gains the selection.
  ASSERT_TRUE(PoiDictionary_SetFlags(dictionary, obj11, kPoiSelected | 0x2, kPoiSelected));
  EXPECT_EQ(PoiDictionary_GetFlags(dictionary, obj11), kPoiSelected | 0x1);
  EXPECT_EQ(PoiDictionary_FirstObject(dictionary, common, true), obj11);
  // Reaches the entries below the root as well, clearing 0x1 and setting 0x800: 0x5 becomes 0x804.
  // The category stays mixed, because its other object now has 0x800.
  PoiDictionary_ApplyFlags(dictionary, root, 0x1, 0x800);
  EXPECT_EQ(PoiDictionary_GetFlags(dictionary, obj20), 0x804u);
  EXPECT_EQ(PoiDictionary_GetFlags(dictionary, mixed), 0x800u | kPoiMixedFlag);

  PoiDictionary* fuel = nullptr;
  ASSERT_TRUE(ResCatalog_SelectDictionary(&catalog, u"Fuel", &fuel));
  EXPECT_NE(fuel, dictionary);
}

TEST_F(ResCatalogTest, NoDictionaryWithoutItsTopic) {
  Members members = standardMembers();
  std::u16string catalogText = kCatalogXml;
  catalogText.replace(catalogText.find(u"GeneralPOI"), 10, u"OtherTopic");
  members["ResCatalog.xml"] = kwtest::utf16File(catalogText);
  write(members);
  ResCatalog catalog;
  ASSERT_TRUE(load(catalog));
  // The missing topic did not spoil the load; it is the request for the dictionary that fails. The
  // pointer starts at a real object to show that the failure sets it to null.
  PoiDictionary other;
  PoiDictionary* dictionary = &other;
  EXPECT_FALSE(ResCatalog_GetPoiDictionary(&catalog, &dictionary));
  EXPECT_EQ(dictionary, nullptr);
}

TEST_F(ResCatalogTest, FreeingWritesCachesThatTheNextLoadUsesWhileTheMemberIsUnchanged) {
  write(standardMembers());
  const auto cache = cacheFolder() / "poi.bxml";
  {
    ResCatalog catalog;
    ASSERT_TRUE(load(catalog));
    PoiDictionary* dictionary = nullptr;
    ASSERT_TRUE(ResCatalog_GetPoiDictionary(&catalog, &dictionary));
    const std::int32_t obj10 = firstObjectOfCategory(dictionary, 0);
    // Turns 0x3 into 0x4003 plus the selection. The two edits fare differently: 0x4000 comes back
    // with the next load, the selection does not.
    ASSERT_TRUE(PoiDictionary_SetFlags(dictionary, obj10, 0x4000 | kPoiSelected, 0x4000 | kPoiSelected));
    ResCatalog_Free(&catalog);
    ASSERT_TRUE(std::filesystem::exists(cache));
  }
  {
    ResCatalog catalog;
    ASSERT_TRUE(load(catalog));
    PoiDictionary* dictionary = nullptr;
    ASSERT_TRUE(ResCatalog_GetPoiDictionary(&catalog, &dictionary));
    // The cached flags, without the selection of the last session.
    EXPECT_EQ(PoiDictionary_GetFlags(dictionary, firstObjectOfCategory(dictionary, 0)), 0x4003u);
    EXPECT_EQ(dictionary->allFlags & 0x4000, 0x4000u);
  }
  Members changed = standardMembers();
  // An XML comment changes the member but none of its entries. The cache no longer counts, so
  // 0x4000 is lost and 0x3 comes from the XML again.
  changed["poi.xml"] = kwtest::utf16File(kPoiXml + u"<!-- grown -->");
  write(changed);
  {
    ResCatalog catalog;
    ASSERT_TRUE(load(catalog));
    PoiDictionary* dictionary = nullptr;
    ASSERT_TRUE(ResCatalog_GetPoiDictionary(&catalog, &dictionary));
    EXPECT_EQ(PoiDictionary_GetFlags(dictionary, firstObjectOfCategory(dictionary, 0)), 0x3u);
  }
  // A damaged cache is ignored and written anew.
  std::filesystem::resize_file(cache, 50);
  {
    ResCatalog catalog;
    ASSERT_TRUE(load(catalog));
    PoiDictionary* dictionary = nullptr;
    ASSERT_TRUE(ResCatalog_GetPoiDictionary(&catalog, &dictionary));
    EXPECT_EQ(PoiDictionary_GetFlags(dictionary, firstObjectOfCategory(dictionary, 0)), 0x3u);
  }
  // An untouched file would still have its 50 bytes. The size is read after the catalogue has left
  // its scope.
  EXPECT_GT(std::filesystem::file_size(cache), 104u);
}

TEST_F(ResCatalogTest, CachesAreWrittenOnlyUnderPlainFileNames) {
  write(standardMembers());
  {
    ResCatalog catalog;
    ASSERT_TRUE(load(catalog, true));
    PoiDictionary* dictionary = nullptr;
    // Whether this succeeds is left open; what counts is that it writes nothing. Seen from res,
    // ../evil.bxml would land in the test folder, which is why that place is checked below.
    ResCatalog_SelectDictionary(&catalog, u"Escape", &dictionary);
    EXPECT_TRUE(ResCatalog_SelectDictionary(&catalog, u"Nested", &dictionary));  // loaded, but kept uncached
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "evil.bxml"));
  EXPECT_FALSE(std::filesystem::exists(cacheFolder() / "sub"));
  EXPECT_TRUE(std::filesystem::is_empty(cacheFolder()));
}

TEST_F(ResCatalogTest, TheCheckersFormReadsOnlyTheCatalogue) {
  Members members = standardMembers();
  members.erase("ResLanguages.xml");
  write(members);
  ResCatalog full;
  // The same archive, without its languages, fails in the full form and loads in the reduced one.
  EXPECT_FALSE(load(full));
  ResCatalog catalog;
  ASSERT_TRUE(load(catalog, true));
  // The catalogue text does have speed tables, but the reduced form leaves them empty.
  EXPECT_EQ(catalog.absolute.items.count, 0u);
  PoiDictionary* dictionary = nullptr;
  EXPECT_FALSE(ResCatalog_SelectDictionary(&catalog, u"", &dictionary));
  EXPECT_FALSE(ResCatalog_SelectDictionary(&catalog, nullptr, &dictionary));
  EXPECT_FALSE(ResCatalog_SelectDictionary(&catalog, u"NoSuchTopic", &dictionary));
  // Topics are matched without regard to case: the catalogue has GeneralPOI.
  ASSERT_TRUE(ResCatalog_SelectDictionary(&catalog, u"generalpoi", &dictionary));
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(std::u16string(ResCatalog_FindResource(&catalog, u"Town1")), u"Oldport");
  EXPECT_EQ(ResCatalog_FindResource(&catalog, u"DayColorBkg"), nullptr);  // typed as a colour
  EXPECT_EQ(ResCatalog_FindResource(&catalog, u"Town2"), nullptr);
  ResCatalog_Free(&catalog);
  EXPECT_EQ(ResCatalog_FindResource(&catalog, u"Town1"), nullptr);
}

}  // namespace
