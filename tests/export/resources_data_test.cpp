// The shipped resource package "Resources.rsr": its three members, the
// speed tables and letter tables they hold, and a POI dictionary entry for
// every class the export writes into its general point-object container.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "convert/object_classes.h"
#include "kwlib/resources/poi_dictionary.h"
#include "kwlib/resources/res_catalog.h"
#include "kwlib/text/letter_tables.h"
#include "support/dictionary/dict_handle.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/zip_member_fixture.h"

namespace {

// A member's text: UTF-16LE after its byte-order mark.
std::u16string memberText(const std::vector<zipmembers::RawMember>& members, const std::string& name) {
  for (const zipmembers::RawMember& m : members) {
    // Skips a member with another name, one too short for a byte-order mark and one that does not
    // begin with FF FE, so a missing or wrongly encoded member ends as the empty string below.
    if (m.name != name || m.content.size() < 2 || m.content.compare(0, 2, "\xFF\xFE") != 0) continue;
    std::u16string text;
    // Low byte first: 10 04 becomes 0x0410. The casts through unsigned char stop bytes from 0x80
    // up being sign-extended into the high half, and the bound i + 1 drops an odd last byte.
    for (std::size_t i = 2; i + 1 < m.content.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(m.content[i]) |
                                           static_cast<unsigned char>(m.content[i + 1]) << 8));
    return text;
  }
  return {};
}

// Widens char by char without decoding, which is right for ASCII text only.
std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class ResourcePackage : public export_kit::ExportKit {};

TEST_F(ResourcePackage, MembersNameTheDictionaryAndHoldTheTables) {
  const auto members = zipmembers::readArchive((kwtest::binaryDir() / "bin" / "Resources.rsr").string());
  ASSERT_EQ(members.size(), 3u);
  const std::u16string catalogue = memberText(members, "ResCatalog.xml");
  // The searches compare exact text, so attribute order, quoting and the CRLF line ends of the
  // members are part of what is checked.
  EXPECT_NE(catalogue.find(u"<dictionary Topic=\"GeneralPOI\" FileName=\"GeneralPOI.xml\"/>"), std::u16string::npos);
  EXPECT_NE(catalogue.find(u"<speed_color_table_absolute>\r\n    <0>"), std::u16string::npos);
  EXPECT_NE(catalogue.find(u"<speed_color_table_relative>\r\n    <0>"), std::u16string::npos);
  const std::u16string languages = memberText(members, "ResLanguages.xml");
  // One probe per alphabet or list: base and skipped letters, then the starts of the Cyrillic and
  // Greek alphabets, then the accented forms that equal E.
  for (const char16_t* letters : {u"base_letters Symb=\"0123456789ABC", u"skip_letters Symb=\"", u"\u0410\u0411",
                                  u"\u0391\u0392", u"eq_letters Symb=\"E\u00C8\u00C9"})
    EXPECT_NE(languages.find(letters), std::u16string::npos);
}

TEST_F(ResourcePackage, EveryGeneralPoiClassOfTheCityDictionaryHasAnEntry) {
  const auto members = zipmembers::readArchive((kwtest::binaryDir() / "bin" / "Resources.rsr").string());
  const std::u16string dictionary = memberText(members, "GeneralPOI.xml");
  // Stops here when the member is missing; otherwise every expected class below would be reported
  // as a mismatch of its own.
  ASSERT_FALSE(dictionary.empty());
  int classes = 0;
  for (int code = 18000; code <= 18899; ++code) {
    // A negative index means that the city dictionary has no class of this code.
    const bool known = Dict_ObjectItemByCode(static_cast<std::uint16_t>(code), cityPlan()) >= 0;
    // The closing quote belongs to the search text, so a code matches only as a whole number.
    const bool entry = dictionary.find(wide("<obj code=\"" + std::to_string(code) + "\"")) != std::u16string::npos;
    // 18108 is left out by hand: the package must hold no entry for it whatever the other two
    // conditions say.
    const bool general = known && IsPoiClass(code) && code != 18108;
    // Compared both ways, so a surplus entry fails just as a missing one does.
    EXPECT_EQ(entry, general) << code;
    classes += general;
  }
  // Without a lower limit the loop would also pass if no class were known and no entry found.
  EXPECT_GT(classes, 100);
}

TEST_F(ResourcePackage, LoadsThroughTheResourceCatalogue) {
  namespace fs = std::filesystem;
  // The process number in the name keeps test runs going on at the same time out of each other's
  // cache.
  const fs::path cache = fs::temp_directory_path() / ("resources_cache_" + std::to_string(::getpid()));
  fs::create_directories(cache);
  // The letter tables are global and not part of the catalogue, so they are set up before the load
  // and freed on their own at the end.
  LetterTables_Init();
  kwlib::resources::ResCatalog catalog;
  kwlib::resources::ResCatalog_Init(&catalog);
  ASSERT_TRUE(kwlib::resources::ResCatalog_Load(&catalog, (kwtest::binaryDir() / "bin" / "Resources.rsr").c_str(),
                                                cache.c_str()));
  kwlib::resources::PoiDictionary* dictionary = nullptr;
  ASSERT_TRUE(kwlib::resources::ResCatalog_GetPoiDictionary(&catalog, &dictionary));
  // Every object of every category, against the classes the general container takes.
  std::set<std::int32_t> codes;
  const std::int32_t root = kwlib::resources::PoiDictionary_Root(dictionary);
  // Two nested walks by index, categories and then their objects; a negative index ends either
  // one.
  for (std::int32_t category = kwlib::resources::PoiDictionary_FirstCategory(dictionary, root, false); category >= 0;
       category = kwlib::resources::PoiDictionary_NextCategory(dictionary, category, false)) {
    for (std::int32_t object = kwlib::resources::PoiDictionary_FirstObject(dictionary, category, false); object >= 0;
         object = kwlib::resources::PoiDictionary_NextObject(dictionary, object, false)) {
      std::int32_t code = 0;
      ASSERT_TRUE(kwlib::resources::PoiDictionary_GetInteger(dictionary, object, u"code", &code));
      // A set, so an object listed under two categories counts once.
      codes.insert(code);
    }
  }
  std::set<std::int32_t> general;
  for (int code = 18000; code <= 18899; ++code)
    if (Dict_ObjectItemByCode(static_cast<std::uint16_t>(code), cityPlan()) >= 0 && IsPoiClass(code) && code != 18108)
      general.insert(code);
  // Unlike the text search in the test above, this also catches entries whose codes lie outside
  // 18000 to 18899.
  EXPECT_EQ(codes, general);

  EXPECT_TRUE(LetterTables_IsSkipped(u'-'));
  // Accented Latin, Cyrillic and Greek capitals, each with the plain letter it has to fold to.
  for (const auto& [letter, base] : {std::pair{u'\u00C9', u'E'}, {u'\u0401', u'\u0415'}, {u'\u0400', u'\u0415'},
                                     {u'\u0386', u'\u0391'}, {u'\u0150', u'O'}}) {
    // The lookup rewrites the character in place, so it gets a copy and the original stays for the
    // failure message.
    char16_t looked = letter;
    LetterTables_Lookup(&looked);
    EXPECT_EQ(looked, base) << static_cast<int>(letter);
  }
  EXPECT_EQ(catalog.absolute.state, kwlib::resources::kSpeedTableUsable);
  EXPECT_EQ(catalog.relative.state, kwlib::resources::kSpeedTableUsable);
  kwlib::resources::ResCatalog_Free(&catalog);
  LetterTables_Free();
  fs::remove_all(cache);
}

}  // namespace
