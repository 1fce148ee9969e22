// Script folders made in a scratch folder, scanned into trees, numbered,
// built into menus and read for their shortcuts.

#include "app/script_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/common/test_paths.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Makes script files in a scratch folder, scans them into a ScriptTree and checks what the tree
// gives back. Each test writes its files first, then calls ScanFolder. BuildMenu and
// CollectShortcuts then work on the scanned tree, and both number the scripts in the order
// GetScriptPath uses: a folder's own names, then its children. Collecting shortcuts also changes
// the tree's names, so a menu built afterwards shows the keys.
class ScriptTreeTest : public ::testing::Test {
 protected:
  fs::path Tools() const { return m_folder.path() / "Scripts.Tools"; }
  // Makes missing parent folders first, since an ofstream does not create them. Writing to the
  // same path again replaces the earlier text, which the shortcut test relies on for e_long.d.
  void Write(const fs::path& file, const std::string& text = "global main() { return 1; }\n") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  kwtest::ScratchFolder m_folder{"script_tree_test"};
};

TEST_F(ScriptTreeTest, ScanningNamesPairsAndSkipsWhatItShould) {
  Write(Tools() / "beta.d");
  Write(Tools() / "beta.da");
  Write(Tools() / "Alpha.DA");
  Write(Tools() / "_hidden.d");
  Write(Tools() / "notes.txt");
  Write(Tools() / "gamma.dx");
  Write(Tools() / "Zeta_one.d");
  Write(Tools() / "zz" / "inner.d");
  Write(Tools() / "_private" / "secret.d");
  Write(Tools() / "Aux" / "first.d");
  ScriptTree tree;
  // The return value counts files of this folder, not names: beta.d and beta.da are two files but
  // give the single name "beta". Files in subfolders are not in this number.
  EXPECT_EQ(tree.ScanFolder(Tools().string()), 4) << "beta.d, beta.da, Alpha.DA, Zeta_one.d";
  EXPECT_EQ(tree.DisplayName(), "Scripts.Tools");
  EXPECT_EQ(tree.Names(), (std::vector<std::string>{"Alpha", "beta", "Zeta_one"}));
  ASSERT_EQ(tree.Children().size(), 2u);
  EXPECT_EQ(tree.Children()[0].DisplayName(), "Aux") << "case-sensitive: 'A' before 'z'";
  EXPECT_EQ(tree.Children()[1].DisplayName(), "zz");
  // Three own names plus one script each in Aux and zz. The _private folder adds neither a child
  // nor a script.
  EXPECT_EQ(tree.ScriptCount(), 5);

  // Numbering: own names first, then each child depth first.
  const char* paths[] = {"Alpha", "beta", "Zeta_one", "Aux\\first", "zz\\inner", ""};
  // With five scripts, 0 to 4 are the valid numbers. Number 5 is just past the end and gives an
  // empty path, as does -1.
  for (int n = 0; n < 6; ++n) EXPECT_EQ(tree.GetScriptPath(n), paths[n]) << n;
  EXPECT_EQ(tree.GetScriptPath(-1), "");

  ScriptTree missing;
  EXPECT_EQ(missing.ScanFolder((m_folder.path() / "none").string()), 0);
  EXPECT_TRUE(missing.IsEmpty());
}

TEST_F(ScriptTreeTest, AFolderGivesAtMostNinetyNineFiles) {
  // The padded numbers make name order equal number order, so the first 99 of s000 to s119 end at
  // s098. The subfolder's name sorts after them all.
  for (int n = 0; n < 120; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "s%03d.d", n);
    Write(Tools() / name);
  }
  Write(Tools() / "zsub" / "late.d");
  ScriptTree tree;
  EXPECT_EQ(tree.ScanFolder(Tools().string()), 99);
  EXPECT_EQ(tree.Names().size(), 99u);
  EXPECT_EQ(tree.Names().back(), "s098");
  EXPECT_TRUE(tree.Children().empty()) << "entries after the cap are not looked at";
}

TEST_F(ScriptTreeTest, MenusNumberEveryScriptAndFilterByTheWordAfterTwoHashes) {
  Write(Tools() / "Fix_it##DEPARE.d");
  Write(Tools() / "Other##LNDARE.d");
  Write(Tools() / "Plain.d");
  Write(Tools() / "Sub_folder" / "Deep.d");
  ScriptTree tree;
  tree.ScanFolder(Tools().string());

  std::vector<MenuEntry> all;
  // The return value is the next free id: four scripts from 29102 on use 29102 to 29105. A folder
  // entry takes no id itself, so Deep follows Plain directly.
  EXPECT_EQ(tree.BuildMenu(29102, all), 29106);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].text, "Fix it");
  EXPECT_EQ(all[0].id, 29102);
  EXPECT_EQ(all[1].text, "Other");
  EXPECT_EQ(all[2].text, "Plain");
  EXPECT_EQ(all[3].text, "Sub folder");
  ASSERT_EQ(all[3].children.size(), 1u);
  EXPECT_EQ(all[3].children[0].id, 29105);

  const std::string filter = "depare";
  std::vector<MenuEntry> filtered;
  // The lower-case filter matches "DEPARE" in the file name. Plain has no word after hashes and
  // stays, while Other is left out but uses up 29402, so ids agree with an unfiltered numbering
  // from the same start.
  EXPECT_EQ(tree.BuildMenu(29401, filtered, &filter), 29405);
  ASSERT_EQ(filtered.size(), 3u);
  EXPECT_EQ(filtered[0].id, 29401);
  EXPECT_EQ(filtered[1].text, "Plain");
  EXPECT_EQ(filtered[1].id, 29403) << "a left-out script still takes its id";
}

TEST_F(ScriptTreeTest, ShortcutsAreReadFromTheFirstLinesOfEachScript) {
  const struct {
    const char* file;
    const char* text;
    const char* shownName;
  } cases[] = {
      {"a_ctrl.d", "// tool\n//\n// #shortcut:ctrl+k\n", "a_ctrl\tCtrl+K"},
      {"b_all.d", "#shortcut:shift+alt+ctrl+7\n", "b_all\tCtrl+Alt+Shift+7"},
      {"c_upper.d", "#shortcut:CTRL+K\n", "c_upper\tC"},  // only lower-case modifiers; 'C' then is the key
      {"d_late.d", "1\n2\n3\n4\n5\n#shortcut:ctrl+l\n", "d_late"},  // past the fifth read
      {"e_long.d", "", "e_long"},  // a long line counts as several reads (below)
      {"e_space.d", "#shortcut: ctrl+k\n", "e_space"},  // the blank left before the key is no key
      {"f_none.d", "global main() { return 1; }\n", "f_none"},
      {"g_sign.d", "#shortcut:ctrl+%\n", "g_sign"},
  };
  for (const auto& c : cases) Write(Tools() / c.file, c.text);
  // Replaces the empty text from the table. The 400 characters without a line break use up the
  // reads, so the shortcut on the second line is not found.
  Write(Tools() / "e_long.d", std::string(400, 'x') + "\n#shortcut:q\n");
  Write(Tools() / "h_only.da", "code");
  Write(Tools() / "Sub" / "i_sub.d", "#shortcut:m\n");
  ScriptTree tree;
  tree.ScanFolder(Tools().string());
  std::vector<ScriptShortcut> entries;
  int id = 29102;
  // The folder passed in is the parent of the scanned one, with its closing slash. The id goes in
  // as the first command and comes back as the next free one.
  EXPECT_EQ(tree.CollectShortcuts(m_folder.path().string() + "/", id, entries), 4);
  // Eight table files, h_only.da and Sub's i_sub.d make ten, so i_sub, the last, has command 29102
  // + 9 = 29111.
  EXPECT_EQ(id, 29102 + 10) << "every script counts, with or without a shortcut";
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_TRUE(entries[0].control);
  EXPECT_EQ(entries[0].key, 'K');
  EXPECT_EQ(entries[0].command, 29102);
  EXPECT_TRUE(entries[1].control && entries[1].alt && entries[1].shift);
  EXPECT_FALSE(entries[2].control);
  EXPECT_EQ(entries[2].key, 'C');
  EXPECT_EQ(entries[3].command, 29111);
  EXPECT_EQ(entries[3].key, 'M');
  // Table rows can be compared by index because the file names are listed in sorted order. Keep
  // that order when adding a case; h_only comes after them.
  for (std::size_t n = 0; n < std::size(cases); ++n) EXPECT_EQ(tree.Names()[n], cases[n].shownName) << cases[n].file;
  EXPECT_EQ(tree.Children()[0].Names()[0], "i_sub\tM");

  std::vector<MenuEntry> menu;
  tree.BuildMenu(29102, menu);
  // The underscore in the name becomes a blank, while the tab and the shortcut text after it stay
  // as they are.
  EXPECT_EQ(menu[0].text, "a ctrl\tCtrl+K");
}

TEST_F(ScriptTreeTest, NoMoreThanTwoHundredFiftySixShortcuts) {
  // Three folders of 90 stay below the limit of 99 files each, yet give 270 shortcuts. The list
  // stops at 256, but the id still advances over all 270 scripts.
  for (int folder = 0; folder < 3; ++folder)
    for (int n = 0; n < 90; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "s%02d.d", n);
      Write(Tools() / ("f" + std::to_string(folder)) / name, "#shortcut:ctrl+a\n");
    }
  ScriptTree tree;
  tree.ScanFolder(Tools().string());
  std::vector<ScriptShortcut> entries;
  int id = 29102;
  EXPECT_EQ(tree.CollectShortcuts(m_folder.path().string() + "/", id, entries), 256);
  EXPECT_EQ(entries.size(), 256u);
  EXPECT_EQ(id, 29102 + 270);
}

}  // namespace
}  // namespace app
