// Language XMLs from a source XML and translation tables written here, and
// the character tables of a symbol file with a "Resources.rsr" built here.

#include "maptool/language/language_resources.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kwlib/test_support.h"
#include "tests/kwlib/xml/xml_test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

using kwtest::utf16File;

// IDS_TWICE sits on two elements with different tags, so one table row for it matches twice, and
// without a row each element is reported by itself. IDS_EMPTY has no text to translate, and none
// of the expected logs below warn about it.
const std::u16string kSourceXml =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    u"<Strings>\r\n"
    u"  <string id=\"IDS_OK\" value=\"OK\"/>\r\n"
    u"  <string id=\"IDS_CANCEL\" value=\"Cancel\"/>\r\n"
    u"  <string id=\"IDS_EMPTY\" value=\"\"/>\r\n"
    u"  <string id=\"IDS_TWICE\" value=\"Twice\"/>\r\n"
    u"  <other id=\"IDS_TWICE\" value=\"Again\"/>\r\n"
    u"</Strings>\r\n";

// The third title must equal the language passed to MakeLanguageXml. The title row counts as
// string 1 in the messages, so the first row added after it is string 2.
const std::u16string kTitles = u"type\tacronim\tru\n";
const std::u16string kOk = u"id IDS_OK\tOK\t\u041B\u0430\u0434\u043D\u043E\n";
const std::u16string kCancel = u"id IDS_CANCEL\tCA\t\u041E\u0442\u043C\u0435\u043D\u0430\n";

// Joins byte pairs, low byte first. A byte-order mark stays as the first unit and an odd last byte
// is dropped, which does no harm to the substring searches made on the result.
std::u16string wide(const std::string& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

// A fresh folder for one run. The source lies in "d", and the log and output are expected beside
// it under the language's name, while the table stays outside. Tests that need an empty log or no
// earlier output create a new instance.
struct LanguageFolder {
  kwtest::TempFolder folder;
  LanguageFolder() { folder.write("d/eng.xml", utf16File(kSourceXml)); }
  std::string xml() const { return (folder.path() / "d/eng.xml").string(); }
  // Every call writes the same "t.txt", so a later table replaces an earlier one. Without the
  // mark, the first two bytes that utf16File puts before the text are cut off.
  std::string table(const std::u16string& text, bool byteOrderMark = true) {
    std::string bytes = utf16File(text);
    if (!byteOrderMark) bytes.erase(0, 2);
    return folder.write("t.txt", bytes).string();
  }
  std::string log() const { return kwtest::readFile(folder.path() / "d/ru.log"); }
  bool output() const { return std::filesystem::exists(folder.path() / "d/ru.xml"); }
};

TEST(LanguageXml, TranslationsGoIntoTheValuesOfTheirElements) {
  LanguageFolder f;
  // A one-character translation is passed over silently.
  const std::string table = f.table(kTitles + kOk + kCancel + u"id IDS_EMPTY\tEM\tX\n");
  ASSERT_TRUE(language::MakeLanguageXml("ru", f.xml(), table)) << f.log();
  // The whole log is compared, so this also proves that neither the empty value nor its
  // one-character translation leaves a message. Warnings follow the order of the elements in the
  // source and name the tag, not the id.
  EXPECT_EQ(f.log(), "Warning! Section <string> value=\"Twice\" in not translated\r\n"
                     "Warning! Section <other> value=\"Again\" in not translated\r\n");
  const std::u16string out = wide(kwtest::readFile(f.folder.path() / "d/ru.xml"));
  EXPECT_NE(out.find(u"value=\"\u041B\u0430\u0434\u043D\u043E\""), std::u16string::npos);
  EXPECT_NE(out.find(u"value=\"\u041E\u0442\u043C\u0435\u043D\u0430\""), std::u16string::npos);
  EXPECT_EQ(out.find(u"value=\"OK\""), std::u16string::npos);
  EXPECT_NE(out.find(u"value=\"Twice\""), std::u16string::npos) << "untranslated values stay";
}

// The expected logs show two kinds of fault. A missing mark, a missing language column or a blank
// beyond the type column ends the run with a single message. The others let the run go on:
// elements still untranslated are listed in source order, and the line about the output not being
// created closes the log.
TEST(LanguageXml, FaultsOfTheTableAreLoggedAndLeaveNoOutput) {
  struct Case {
    const char* what;
    std::u16string table;
    bool byteOrderMark;
    std::string log;  // <t> stands for the table, <o> for the output
  } cases[] = {
      {"found twice", kTitles + kOk + kCancel + u"id IDS_TWICE\tTW\t\u0414\u0432\u0430\n", true,
       "Error! Section <id> IDS_TWICE=\"TW\" found 2 times\r\n"
       "Error! Output xml file '<o>' is not created\r\n"},
      {"not found", kTitles + kOk + u"id IDS_NONE\tNO\tNein\n", true,
       "Error! Section <id> IDS_NONE=\"NO\" is not found in original xml\r\n"
       "Warning! Section <string> value=\"Cancel\" in not translated\r\n"
       "Warning! Section <string> value=\"Twice\" in not translated\r\n"
       "Warning! Section <other> value=\"Again\" in not translated\r\n"
       "Error! Output xml file '<o>' is not created\r\n"},
      {"no byte-order mark", kTitles + kOk, false, "Error! File '<t>' is not in unicode\r\n"},
      {"lines ending in CR LF", u"type\tacronim\tru\r\nid IDS_OK\tOK\tDa\r\nid IDS_CANCEL\tCA\tNet\r\n", true,
       "Error! Incorrect string 2, Type='id IDS_OK' Acron='OK'\r\n"
       "Error! Incorrect string 3, Type='id IDS_CANCEL' Acron='CA'\r\n"
       "Warning! Section <string> value=\"Twice\" in not translated\r\n"
       "Warning! Section <other> value=\"Again\" in not translated\r\n"
       "Error! Output xml file '<o>' is not created\r\n"},
      {"no language column", u"type\tacronim\tde\n" + kOk, true,
       "Error! In tbl File filds 'description', 'acronim' and 'ru' are not found\r\n"},
      {"a type without any blank after it", kTitles + u"id_IDS_OK\tOK\tDa\n", true,
       "Error! Incorrect 'type' column in string 2, Type='id_IDS_OK' Acron='OK'\r\n"
       "Warning! Section <string> value=\"OK\" in not translated\r\n"
       "Warning! Section <string> value=\"Cancel\" in not translated\r\n"
       "Warning! Section <string> value=\"Twice\" in not translated\r\n"
       "Warning! Section <other> value=\"Again\" in not translated\r\n"
       "Error! Output xml file '<o>' is not created\r\n"},
      {"the type's blank beyond its column", kTitles + u"id_IDS_OK\tO K\tDa\n", true,
       "Error! Incorrect format in string 2, Type='id_IDS_OK' Acron='O K'\r\n"},
  };
  // The folder is new for each case, so neither the log nor a leftover output of one case can
  // affect the next.
  for (const Case& c : cases) {
    LanguageFolder f;
    const std::string table = f.table(c.table, c.byteOrderMark);
    EXPECT_FALSE(language::MakeLanguageXml("ru", f.xml(), table)) << c.what;
    std::string log = c.log;
    // The paths are known only once the temporary folder exists, hence the placeholders. Replacing
    // the first occurrence is enough, because no expected log holds the same placeholder twice.
    if (const auto at = log.find("<t>"); at != std::string::npos) log.replace(at, 3, table);
    if (const auto at = log.find("<o>"); at != std::string::npos)
      log.replace(at, 3, (f.folder.path() / "d/ru.xml").string());
    EXPECT_EQ(f.log(), log) << c.what;
    EXPECT_FALSE(f.output()) << c.what;
  }
}

TEST(LanguageXml, TheLanguageNameIsReadInCodePage1251) {
  LanguageFolder f;
  // The column title is the same two Cyrillic letters that the calls below pass, first as the code
  // page 1251 bytes F0 F3 and then as the UTF-8 bytes D1 80 D1 83. Both spellings have to find
  // this column.
  const std::string table = f.table(u"type\tacronim\t\u0440\u0443\n" + kOk + kCancel);
  EXPECT_TRUE(language::MakeLanguageXml("\xF0\xF3", f.xml(), table));
  EXPECT_TRUE(std::filesystem::exists(f.folder.path() / "d/\xD1\x80\xD1\x83.xml")) << "named in UTF-8";
  // The same name in UTF-8, as a shell here passes it.
  EXPECT_TRUE(language::MakeLanguageXml("\xD1\x80\xD1\x83", f.xml(), table));
}

TEST(LanguageXml, ASourceThatIsNoXmlEndsTheRun) {
  LanguageFolder f;
  // Replaces the valid source that the constructor wrote under the same name.
  f.folder.write("d/eng.xml", "not xml");
  const std::string table = f.table(kTitles + kOk);
  EXPECT_FALSE(language::MakeLanguageXml("ru", f.xml(), table));
  EXPECT_EQ(f.log(), "Error! File '" + f.xml() + "' is not loaded as xml file\r\n");
  // An existing output of an earlier run goes first.
  f.folder.write("d/ru.xml", "old");
  // The run fails as before, yet the old output must be gone, so a failed run can't leave a stale
  // translation that looks current.
  EXPECT_FALSE(language::MakeLanguageXml("ru", f.xml(), table));
  EXPECT_FALSE(f.output());
}

// The program folder's resource catalogue: base letters "ABC" and the group
// E, É, È (its letters É and È).
void writeResources(const std::filesystem::path& folder) {
  const std::u16string catalog =
      u"<Catalog DayColorBkg=\"0xFFEEDD\" NightColorBkg=\"0x102030\">\r\n  <search_big_towns Town1=\"Oldport\"/>\r\n"
      u"</Catalog>\r\n";
  const std::u16string languages =
      u"<ResLanguages>\r\n  <base_letters Symb=\"ABC\"/>\r\n  <skip_letters Symb=\"-\"/>\r\n  <eq_letters Symb=\"E\u00C9\u00C8\"/>\r\n</ResLanguages>\r\n";
  // A failed ASSERT returns from this helper only; the calling test carries on and then fails at
  // its first CreateSymbolTable.
  ASSERT_TRUE(kwtest::makeZip((folder / "Resources.rsr").string(),
                              {{"ResCatalog.xml", utf16File(catalog)}, {"ResLanguages.xml", utf16File(languages)}}));
}

// Reads a table stored as a 32-bit little-endian count followed by that many 16-bit units, and
// checks that the count accounts for the whole file.
std::vector<std::uint16_t> unitTable(const std::string& bytes) {
  std::vector<std::uint16_t> units;
  EXPECT_GE(bytes.size(), 4u);
  // The top byte is widened to unsigned before the shift, since a value of 128 or more shifted by
  // 24 would not fit a signed int.
  const std::uint32_t count = static_cast<std::uint8_t>(bytes[0]) | static_cast<std::uint8_t>(bytes[1]) << 8 |
                              static_cast<std::uint8_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[3])) << 24;
  EXPECT_EQ(bytes.size(), 4 + 2 * std::size_t(count));
  for (std::size_t i = 4; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8));
  return units;
}

TEST(SymbolTable, TheSymbolFileAndTheLettersInBothCases) {
  kwtest::TempFolder folder;
  writeResources(folder.path());
  // Two skipped units, then a, tab, CR, LF, unit 31 and a again.
  const std::string symbols = folder.write("s/symbols.txt", utf16File(std::u16string(u"\u0001a\t\r\n\u001Fa"))).string();
  // With an empty output folder the tables land beside the symbol file, in "s".
  ASSERT_TRUE(language::CreateSymbolTable(symbols, "", folder.path().string()));
  // The result is in ascending order without repeats: "a" comes from the symbols twice and from
  // the base letters once, but is listed once. Tab, CR and LF are left out while unit 31 stays.
  // The group's letters appear in both cases, its leading E not at all.
  EXPECT_EQ(unitTable(kwtest::readFile(folder.path() / "s/symbols.cfs.new")),
            (std::vector<std::uint16_t>{0x1F, 'A', 'B', 'C', 'a', 'b', 'c', 0xC8, 0xC9, 0xE8, 0xE9}));
  const std::string navi = kwtest::readFile(folder.path() / "s/navi.cfs");
  // 4 bytes of count and 25 units of 2 bytes: 4 + 2 x 25 = 54.
  EXPECT_EQ(navi.size(), 54u);
  const std::vector<std::uint16_t> expected(u"0123456789.,:;'\"!?%-+()[]", u"0123456789.,:;'\"!?%-+()[]" + 25);
  EXPECT_EQ(unitTable(navi), expected);

  // Into an output folder; the symbol file's first two units never count.
  std::filesystem::create_directories(folder.path() / "out");
  // The file holds nothing but its byte-order mark, so no symbol of its own can reach the table.
  const std::string bare = folder.write("s/bare.txt", utf16File(u"")).string();
  ASSERT_TRUE(language::CreateSymbolTable(bare, (folder.path() / "out").string(), folder.path().string()));
  // A, B, C, É and È in two cases make 10; the table above had 11 because of unit 31.
  EXPECT_EQ(unitTable(kwtest::readFile(folder.path() / "out/bare.cfs.new")).size(), 10u) << "the letters alone";
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "out/navi.cfs"));

  EXPECT_FALSE(language::CreateSymbolTable(symbols, "", (folder.path() / "s").string())) << "no Resources.rsr";
  EXPECT_FALSE(language::CreateSymbolTable((folder.path() / "none.txt").string(), "", folder.path().string()));
}

}  // namespace
