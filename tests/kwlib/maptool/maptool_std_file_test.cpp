// The map tool's wide names, whole-file read into wider items and letters
// file (the extension rule of both programs is in tests/kwlib/forms).

#include <gtest/gtest.h>

#include "kwlib/maptool/kwlib.h"
#include "tests/kwlib/test_support.h"

using kwlib::maptool::cStdFile_GetFileName;
using kwlib::maptool::cStdFile_GetTitle;
using kwlib::maptool::cStdFile_GetWideExt;
using kwlib::maptool::cStdFile_GetWideTitle;
using kwlib::maptool::cStdFile_ReadAll;
using kwlib::maptool::cStdFile_SetWideExtBxml;

namespace {

using kwtest::readFile;
using kwtest::TempFolder;

// Ties the init and free calls of the C-style struct to a scope. It derives from cStdFile, so its
// address can be passed wherever the functions expect one.
struct File : cStdFile {
  File() { cStdFile_Init(this); }
  ~File() { cStdFile_Free(this); }
};

// Setting the wide extension turns the stored path from narrow to wide, so the narrow file name
// has to be read before that call and the wide parts after it.
TEST(MapToolStdFile, WideNamesAndTheBinaryCacheExtension) {
  File file;
  cStdFile_SetPath(&file, "C:\\m\\Town.qnm", false);
  EXPECT_STREQ(cStdFile_GetFileName(&file), "Town.qnm");
  EXPECT_EQ(std::u16string(cStdFile_SetWideExtBxml(&file)), u"C:\\m\\Town.bxml");
  EXPECT_EQ(std::u16string(cStdFile_GetWideTitle(&file)), u"Town");
  EXPECT_EQ(std::u16string(cStdFile_GetWideExt(&file)), u".bxml");
  EXPECT_EQ(cStdFile_GetTitle(&file), nullptr);  // the path is wide now
}

// A size that is no multiple of the item size still fits into the items.
TEST(MapToolStdFile, ReadAllRoundsUpToWholeItems) {
  TempFolder folder;
  const auto path = folder.write("three.bin", "xyz");
  File file;
  cStdFile_SetPath(&file, path.c_str(), false);
  // With items of 2 bytes, the 3 bytes of the file need 2 items, or 4 bytes. The check looks at
  // the first three, since the fourth is not file content.
  cArray units{.itemSize = 2, .step = 4};
  ASSERT_TRUE(cStdFile_ReadAll(&file, &units, false));
  EXPECT_EQ(units.count, 2u);
  EXPECT_EQ(std::string(static_cast<const char*>(units.items), 3), "xyz");
  cArray_Free(&units);
}

// The letter tables are shared by the whole process, so every test sets them up and frees them;
// otherwise groups from one test would show up in the next.
class LetterTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { LetterTables_Init(); }
  void TearDown() override { LetterTables_Free(); }
};

TEST_F(LetterTablesTest, EquivalentLettersMapToTheirRepresentative) {
  LetterTables_AddEqGroup(u"EÉ");
  LetterTables_AddEqGroup(u"ЕЁ");
  // Sorting comes after the last group is added and before the first lookup.
  LetterTables_SortEq();
  char16_t upper[] = u"café";
  EXPECT_TRUE(wstr_MapLetters(upper, true));
  EXPECT_EQ(std::u16string(upper), u"CAFE");
  char16_t asIs[] = u"café";
  EXPECT_FALSE(wstr_MapLetters(asIs, false));  // "é" itself is no letter of the group
  EXPECT_EQ(std::u16string(asIs), u"café");
  // The "é" is the fourth letter, so a length of 4 reaches it and 3 does not. It is found through
  // its capital, as the group holds "É" alone.
  EXPECT_TRUE(wstr_HasMappedLetter(4, u"café"));
  EXPECT_FALSE(wstr_HasMappedLetter(3, u"café"));
  char16_t letter = u'Ё';
  EXPECT_TRUE(LetterTables_Lookup(&letter));
  EXPECT_EQ(letter, u'Е');
  char16_t representatives[8];
  LetterTables_GetRepresentatives(representatives);
  // The first letter of each group: a Latin "E" and a Cyrillic "Е", which look alike but are
  // different characters.
  EXPECT_EQ(std::u16string(representatives), u"EЕ");
}

TEST_F(LetterTablesTest, LettFileCollectsLettersOutsideTheBaseAlphabet) {
  LetterTables_AddBase(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  LetterTables_AddBase(u"abcdefghijklmnopqrstuvwxyz");
  LetterTables_AddSkip(u"-'");
  TempFolder folder;
  const std::u16string first = u"Straße", second = u"Café-Bar";
  LettFile_Write("Town.qnm", folder.text().c_str(), first.c_str(), static_cast<std::uint32_t>(first.size()));
  LettFile_Write("Town.qnm", (folder.text() + "/").c_str(), second.c_str(), static_cast<std::uint32_t>(second.size()));
  LettFile_Write("Town.qnm", folder.text().c_str(), u"Café", 4);  // nothing new
  // The byte order mark, then U+00C9 and U+1E9E: capitals in ascending order, although the "ß" was
  // written first. The explicit length of 6 is needed because the bytes contain a zero.
  EXPECT_EQ(readFile(folder.path() / "Town.lett"), std::string("\xFF\xFE\xC9\x00\x9E\x1E", 6));

  LettFile_Write("Plain.qnm", folder.text().c_str(), u"plain", 5);  // nothing to record: no file
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "Plain.lett"));
  LettFile_Write("Null.qnm", nullptr, u"é", 1);
  LettFile_Write("Null.qnm", folder.text().c_str(), u"é", 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "Null.lett"));

  char16_t kept[8];
  // Here the letters keep their case and order; "a" and "Z" are in the base alphabet, the hyphen
  // and apostrophe in the skip list.
  EXPECT_EQ(wstr_FilterLetters(6, u"a-éZ'ß", kept), 2u);
  EXPECT_EQ(std::u16string(kept, 2), u"éß");
}

}  // namespace
