// The list importers' word walks, regions and word index, driven through the
// text of one list at a time.

#include "chart/model/detail/feature_rows.h"
#include "maptool/lists/list_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "maptool/lists/list_words.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::str_ToAngle;
using kwlib::maptool::WideTo1251;

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

std::string to1251(const std::u16string& text) {
  std::string bytes(text.size() + 1, '\0');
  bytes.resize(WideTo1251(static_cast<std::uint32_t>(bytes.size()), bytes.data(), text.c_str()));
  return bytes;
}

std::u16string unitsOf(const std::string& bytes) {
  std::u16string units;
  for (char b : bytes) units.push_back(static_cast<unsigned char>(b));
  return units;
}

// The name of the record at the offset: UTF-16 or single-byte, as units.
std::u16string recordName(const ListImportContext& context, std::uint32_t offset, bool wide) {
  std::u16string name;
  for (std::size_t at = offset + 12;; at += wide ? 2 : 1) {
    const char16_t c = wide ? loadU16le(context.records.data() + at) : context.records[at];
    if (c == 0) return name;
    name.push_back(c);
  }
}

// The indexed words of one name, each as the name's text from the word on.
std::vector<std::u16string> indexedWords(const std::u16string& name, bool wide) {
  ListImportContext context;
  const std::string list = wide ? "1|x|1251\r\n" + to1251(name) + "|55|37\r\n" : "1|x|0\r\n" + to1251(name) + "|55|37\r\n";
  EXPECT_TRUE(ListImport_AddTownText(&context, wide, "R", list));
  std::vector<std::u16string> words;
  for (const ListWord& word : context.words) {
    const std::u16string stored = recordName(context, word.record, wide);
    words.push_back(stored.substr((word.offset - 12u) / (wide ? 2 : 1)));
  }
  return words;
}

TEST(ListImport, TownNamesAreIndexedWordByWord) {
  struct Case {
    const char* what;
    std::u16string name;
    std::vector<std::u16string> wide, narrow;
  };
  const std::vector<Case> cases = {
      {"a district prefix is skipped", u"р-н Выборгский", {u"Выборгский"}, {u"Выборгский"}},
      {"a one-letter prefix after a word", u"2-я Речка", {u"2-я Речка", u"Речка"}, {u"2-я Речка", u"Речка"}},
      {"two prefixes in a row", u"обл. р-н Лесной", {u"Лесной"}, {u"Лесной"}},
      {"a prefix glued to the word stays", u"Вольск", {u"Вольск"}, {u"Вольск"}},
      {"a one-letter last word is left out", u"Озеро Б", {u"Озеро Б"}, {u"Озеро Б"}},
      {"a one-letter first word is kept", u"Б Озеро", {u"Б Озеро", u"Озеро"}, {u"Б Озеро", u"Озеро"}},
      {"the walk ends at a bracket", u"Новая (Старая) Гора", {u"Новая (Старая) Гора"}, {u"Новая (Старая) Гора"}},
      {"and at a comma or a caret", u"Мост, Нижний^Верх", {u"Мост, Нижний^Верх"}, {u"Мост, Нижний^Верх"}},
      {"a slash separates wide names only", u"Иван/Петр", {u"Иван/Петр", u"Петр"}, {u"Иван/Петр"}},
      {"quotes are dropped from wide names", u"Сад \"Ёлка\"", {u"Сад Ёлка", u"Ёлка"}, {u"Сад \"Ёлка\"", u"\"Ёлка\""}},
      {"a prefix before a blank", u"Дом Отдыха", {u"Отдыха"}, {u"Отдыха"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(indexedWords(c.name, true), c.wide) << c.what;
    std::vector<std::u16string> narrow;
    for (const std::u16string& word : c.narrow) narrow.push_back(unitsOf(to1251(word)));
    EXPECT_EQ(indexedWords(c.name, false), narrow) << c.what;
  }
}

TEST(ListImport, WordsWhoseOffsetByteOutgrowsSixBitsAreNotIndexed) {
  // Word starts 0, 11, 22, 33: the wide offsets 12, 34, 56, 78; 78 no longer fits.
  const std::u16string name = u"Aaaaaaaaaa Bbbbbbbbbb Cccccccccc Dddd";
  const std::vector<std::u16string> wide = indexedWords(name, true);
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide.back(), u"Cccccccccc Dddd");
  // One byte a character: the offsets 12, 23, 34, 45, 56 fit, 67 does not.
  const std::u16string longer = u"Aaaaaaaaaa Bbbbbbbbbb Cccccccccc Dddddddddd Eeeeeeeeee Ffff";
  EXPECT_EQ(indexedWords(longer, false).size(), 5u);
  EXPECT_EQ(ListPoiName_Words(u"aa bb cc dd ee ff gg hh ii jj kk ll").size(), 9u) << "12 + 2 x 24 = 60, 12 + 2 x 27 = 66";
}

TEST(ListImport, RegionsComeFromTheTitleUpToItsUnderscore) {
  ListImportContext wide;
  EXPECT_EQ(AddRegionWide(&wide, u"Moscow", true), 0);
  EXPECT_EQ(AddRegionWide(&wide, u"Moscow", false), 0) << "the same name";
  EXPECT_EQ(AddRegionWide(&wide, u"moscow", false), 1) << "compared with case";
  EXPECT_EQ(wide.wideRegionNames, std::u16string(u"Moscow") + u'\0' + u"moscow" + u'\0');
  EXPECT_EQ(loadU16le(wide.regions.data() + 4), 1) << "the flag of the first list";
  EXPECT_EQ(loadU32le(wide.regions.data() + 12 + 8), 7u) << "a name offset in characters";

  ListImportContext narrow;
  EXPECT_EQ(AddRegionAnsi(&narrow, "Moscow_1", 6, false), 0);
  EXPECT_EQ(AddRegionAnsi(&narrow, "Moscowregion_2", 12, false), 0) << "a listed region beginning the title";
  EXPECT_EQ(AddRegionAnsi(&narrow, "Mos_3", 3, false), 1);
  EXPECT_EQ(narrow.narrowRegionNames, std::string("Moscow") + '\0' + "Mos" + '\0');

  // Through the list texts: the title's part before "_", the whole title without one.
  ListImportContext lists;
  EXPECT_TRUE(ListImport_AddTownText(&lists, true, "Moscow_1", "1|x|1251\r\nA|1|1\r\n"));
  EXPECT_TRUE(ListImport_AddTownText(&lists, true, "Moscow", "1|x|1251\r\nB|1|1\r\n"));
  EXPECT_TRUE(ListImport_AddTownText(&lists, true, "_Tver", "1|x|1251\r\nC|1|1\r\n"));
  EXPECT_EQ(lists.wideRegionNames, std::u16string(u"Moscow") + u'\0' + u"_Tver" + u'\0');

  ListImportContext full;
  for (std::uint32_t r = 0; r + 1 < kListMaxRegions; ++r)
    ASSERT_EQ(AddRegionWide(&full, u"R" + std::u16string(1, char16_t(r)), false), std::int32_t(r));
  EXPECT_EQ(AddRegionWide(&full, u"one too many", false), -1);
  EXPECT_FALSE(ListImport_AddTownText(&full, true, "Last", "1|x|1251\r\nA|1|1\r\n")) << "the regions ran out";
}

TEST(ListImport, FirstLinesAndPointsAreReadAsTheListsSay) {
  ListImportContext context;
  // Not a list: skipped without a message.
  EXPECT_TRUE(ListImport_AddTownText(&context, true, "n", "2|x|1251\r\nA|1|1\r\n"));
  EXPECT_TRUE(context.records.empty());
  // A byte-order mark, the main town in other letter case, a comma fraction,
  // lines without coordinates skipped.
  EXPECT_TRUE(ListImport_AddTownText(&context, true, "m",
                                     "\xEF\xBB\xBF" "1|x|65001|клин|1\r\nКлин|56,25|36.75\r\nМайдарово|56|37\r\n\r\nno\r\n"));
  ASSERT_EQ(context.records.size(), 2u * 12 + 2 * (5 + 10)) << "Клин and Майдарово";
  EXPECT_EQ(static_cast<std::int32_t>(loadU32le(context.records.data())), str_ToAngle("56.25"));
  EXPECT_EQ(static_cast<std::int32_t>(loadU32le(context.records.data() + 4)), str_ToAngle("36.75"));
  EXPECT_EQ(loadU32le(context.records.data() + 8), 1u) << "the main town";
  EXPECT_EQ(loadU32le(context.records.data() + 22 + 8), 0u);
  EXPECT_EQ(recordName(context, 22, true), u"Майдарово");
  EXPECT_EQ(context.largestRecord, 2u * 9 + 14);
  EXPECT_EQ(context.south, str_ToAngle("56"));
  EXPECT_EQ(context.north, str_ToAngle("56.25"));
  // Another list's names are not compared with this list's main town.
  EXPECT_TRUE(ListImport_AddTownText(&context, true, "o", "1|x|65001\r\nклин|56|37\r\n"));
  EXPECT_EQ(recordName(context, 54, true), u"клин");
  EXPECT_EQ(loadU32le(context.records.data() + 54 + 8), 0u);

  const struct {
    const char* what;
    const char* text;
  } incomplete[] = {{"no fields 2 and 3", "1\r\nA|1|1\r\n"}, {"no field 3", "1|x\r\nA|1|1\r\n"},
                    {"an empty field 3", "1|x|\r\n"}};
  for (const auto& c : incomplete) {
    ListImportContext wide, narrow;
    EXPECT_FALSE(ListImport_AddTownText(&wide, true, "Tver_2", c.text)) << c.what;
    EXPECT_EQ(wide.message, "Error! In file 'Tver_2' the first record is not completted.\r\n") << c.what;
    EXPECT_FALSE(ListImport_AddTownText(&narrow, false, "Tver_2", c.text)) << c.what;
    EXPECT_EQ(narrow.message, "Error!. In file 'Tver_2' the firs record is not completted.\r\n") << c.what;
  }
}

// The words of the sorted index, each as its record's name from the word on.
std::vector<std::u16string> sortedWords(const ListImportContext& context, bool wide) {
  std::vector<std::u16string> words;
  for (std::size_t at = 0; at + 9 <= context.wordIndex.size(); at += 9) {
    const std::u16string name = recordName(context, loadU32le(context.wordIndex.data() + at), wide);
    words.push_back(name.substr((context.wordIndex[at + 8] - 12u) / (wide ? 2 : 1)) + u"/" +
                    char16_t(u'0' + loadU16le(context.wordIndex.data() + at + 4)));
  }
  return words;
}

TEST(ListImport, TheWordIndexSortsIgnoringCaseThenByNameThenByRegion) {
  ListImportContext context;
  ASSERT_TRUE(ListImport_AddTownText(&context, true, "B", "1|x|65001\r\nбор|1|1\r\nЯр Бор|1|1\r\n"));
  ASSERT_TRUE(ListImport_AddTownText(&context, true, "A", "1|x|65001\r\nБор|1|1\r\nБор (Новый)|1|1\r\nапрель|1|1\r\n"));
  SortWordIndex(&context);
  // The names "Бор" and "бор" are equal ignoring case, so region 0 (B) comes
  // first; the word of "Яр Бор" then sorts by its whole name; "Бор (Новый)"
  // sorts by "БОР " (cut at the bracket), after every "БОР".
  EXPECT_EQ(sortedWords(context, true), (std::vector<std::u16string>{u"апрель/1", u"бор/0", u"Бор/1", u"Бор/0",
                                                                     u"Бор (Новый)/1", u"Яр Бор/0"}));
  // The second character of each word, and the letter table by upper-cased first letter.
  EXPECT_EQ(loadU16le(context.wordIndex.data() + 6), u'п');
  ASSERT_EQ(context.letters.size(), 8u * (u'Я' + 1));
  EXPECT_EQ(static_cast<std::int32_t>(loadU32le(context.letters.data() + 8 * u'Б')), 1);
  EXPECT_EQ(loadU32le(context.letters.data() + 8 * u'Б' + 4), 4u);
  EXPECT_EQ(static_cast<std::int32_t>(loadU32le(context.letters.data() + 8 * u'В')), -1);
  EXPECT_EQ(loadU32le(context.letters.data() + 8 * u'Я' + 4), 1u);

  // "TownsA": the rest of the name uncut; keys of two upper-cased bytes; no second character.
  ListImportContext narrow;
  ASSERT_TRUE(ListImport_AddTownText(&narrow, false, "A", "1|x|0\r\n" + to1251(u"Бор (б)|1|1\r\nбор|1|1\r\n")));
  SortWordIndex(&narrow);
  EXPECT_EQ(sortedWords(narrow, false),
            (std::vector<std::u16string>{unitsOf(to1251(u"бор/0")), unitsOf(to1251(u"Бор (б)/0"))}));
  EXPECT_EQ(loadU16le(narrow.wordIndex.data() + 6), 0);
  const std::uint32_t key = 0xC1u << 8 | 0xCEu;  // upper-cased "бо" in code page 1251
  ASSERT_EQ(narrow.letters.size(), 8u * (key + 1));
  EXPECT_EQ(loadU32le(narrow.letters.data() + 8 * key), 0u);
  EXPECT_EQ(loadU32le(narrow.letters.data() + 8 * key + 4), 2u);
}

TEST(ListImport, PoiListsArePairsOfUtf16Lines) {
  auto utf16 = [](const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) bytes.append({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
    return bytes;
  };
  ListImportContext context;
  AddRegionAnsi(&context, "Guangdong", 9, false);
  ListImport_AddPoiText(&context, 0, utf16(u"北京 饭店 (x)\r\n39.9 116.4\r\n\r\nb-c\r\n22,5 114,1\r\nlonely name"));
  SortWordIndex(&context);
  EXPECT_EQ(sortedWords(context, true),
            (std::vector<std::u16string>{u"(x)/0", u"b-c/0", u"北京 饭店 (x)/0", u"饭店 (x)/0"}));
  EXPECT_EQ(loadU32le(context.records.data() + 4), static_cast<std::uint32_t>(str_ToAngle("116.4")));
  EXPECT_EQ(context.largestRecord, 2u * 9 + 16);
  // The letter keys are the first characters as stored.
  EXPECT_EQ(loadU32le(context.letters.data() + 8 * u'b' + 4), 1u);
  EXPECT_EQ(context.letters.size(), 8u * (u'饭' + 1));
}

}  // namespace
