#include "platform/win/files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform::win {
namespace {

class TempFolder {
 public:
  TempFolder() {
    m_path = fs::temp_directory_path() / ("kwtest-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++));
    fs::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }
  fs::path touch(const std::string& relative, const std::string& content = "x") const {
    const fs::path file = m_path / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content;
    return file;
  }

 private:
  static inline int s_next = 0;
  fs::path m_path;
};

TEST(Files, NameInOtherLetterCaseIsFound) {
  TempFolder folder;
  const fs::path actual = folder.touch("ENC_ROOT/catalog.031");
  const auto found = findExisting((folder.path() / "enc_root" / "CATALOG.031").string());
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, actual);
  EXPECT_FALSE(findExisting((folder.path() / "enc_root" / "CATALOG.032").string()));
  EXPECT_FALSE(findExisting(""));
}

TEST(Files, BackslashesAreSeparators) {
  TempFolder folder;
  const fs::path actual = folder.touch("a/b/c.txt");
  const std::string windowsStyle = folder.path().string() + "\\A\\b\\C.TXT";
  const auto found = findExisting(windowsStyle);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, actual);
  EXPECT_EQ(toSlashes("a\\b/c"), "a/b/c");
}

TEST(Files, WildcardsMatchAsTheDirectorySearchDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.000", "GB5X01SW.000", true}, {"*.000", "gb5x01sw.001", false}, {"CATALOG.03?", "catalog.031", true},
      {"*", "anything", true},         {"*.*", "noextension", true},     {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},      {"?", "", false},                 {"", "", true},
      {"*.D", "main.d", true},         {"москва*", "МОСКВА.txt", true},   {"*.dic", "paperchart.dic.bak", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(Files, FindFilesListsMatchingNamesSorted) {
  TempFolder folder;
  folder.touch("b.000", "12345");
  folder.touch("A.000");
  folder.touch("c.001");
  fs::create_directories(folder.path() / "sub.000");
  const auto found = findFiles(folder.path(), "*.000");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "A.000");
  EXPECT_EQ(found[1].name, "b.000");
  EXPECT_EQ(found[1].sizeBytes, 5u);
  EXPECT_TRUE(found[2].isFolder);
}

TEST(Files, DataFileWithoutFolderComesFromProgramFolderThenInstalledFolder) {
  TempFolder program, installed;
  setProgramFolderForTesting(program.path());
  setInstalledDataFolderForTesting(installed.path());
  program.touch("Paperchart.dic");
  installed.touch("Agencies.shm");
  EXPECT_EQ(findDataFile("paperchart.dic"), program.path() / "Paperchart.dic");
  EXPECT_EQ(findDataFile("agencies.shm"), installed.path() / "Agencies.shm");
  EXPECT_FALSE(findDataFile("missing.dic"));
  EXPECT_EQ(writableDataFolder(), program.path());
  setProgramFolderForTesting({});
  setInstalledDataFolderForTesting({});
}

TEST(Files, ProgramPathIsTheRunningExecutable) {
  EXPECT_EQ(programName(), "test_platform_win");
  EXPECT_TRUE(fs::exists(programPath()));
}

}  // namespace
}  // namespace platform::win
