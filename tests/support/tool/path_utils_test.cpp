/*
 * Checks how paths are split, given a new extension or a closing separator, and resolved against
 * the program's folder. The first two tests use plain strings, with Windows and Unix separators
 * mixed. The last one builds a small folder tree on disk, names it as the program folder and looks
 * files up in it with other spellings.
 */
#include "support/tool/path_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/files.h"

namespace {

namespace fs = std::filesystem;

// The path is copied into a larger writable buffer because the function gets no size and may
// lengthen the text. The result becomes a std::string before the buffer goes away, so a null
// result must not pass through here; the null path is tested directly.
std::string changeExtension(const char* path, const char* extension) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", path);
  return Tool_ChangeExtension(buffer, extension);
}
std::string addBackslash(const char* path) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", path);
  return Tool_AddBackslash(buffer);
}

TEST(PathUtils, NamesAndFolders) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  };
  // In these rows folder and name joined give the path back, as "C:" and "cell.000" do. A
  // backslash, a slash or a drive colon ends the folder part and stays with it.
  const Case cases[] = {
      {"C:\\maps\\cell.000", "cell.000", "C:\\maps\\"},
      {"C:cell.000", "cell.000", "C:"},
      {"/data/maps/cell.000", "cell.000", "/data/maps/"},
      {"a\\b/c", "c", "a\\b/"},
      {"cell.000", "cell.000", ""},
      {"maps\\", "", "maps\\"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Tool_FileNamePart(c.path), c.name) << c.path;
    // Filled beforehand so that an expected "" proves the buffer was written.
    char folder[64] = "junk";
    EXPECT_STREQ(Tool_FolderPart(c.path, folder), c.folder) << c.path;
  }
  char folder[8] = "junk";
  EXPECT_STREQ(Tool_FolderPart(nullptr, folder), "");
  EXPECT_EQ(Tool_FolderPart("a\\b", nullptr), nullptr);
}

TEST(PathUtils, ExtensionsAndSeparators) {
  // The dot in "maps.old" lies before the last separator, so it starts no extension and ".dcf" is
  // appended.
  EXPECT_EQ(changeExtension("C:\\maps.old\\chart", "dcf"), "C:\\maps.old\\chart.dcf");
  EXPECT_EQ(changeExtension("cell.000", ".upd"), "cell.upd");
  EXPECT_EQ(changeExtension("/x.y/a.b.c", "d"), "/x.y/a.b.d");
  EXPECT_EQ(changeExtension("cell.000", nullptr), "cell.000");
  EXPECT_EQ(Tool_ChangeExtension(nullptr, "x"), nullptr);
  EXPECT_EQ(addBackslash("C:\\maps"), "C:\\maps\\");
  EXPECT_EQ(addBackslash("C:\\maps\\"), "C:\\maps\\");
  // The added separator follows the style of the path, and an empty path stays empty, since a lone
  // separator would name the root.
  EXPECT_EQ(addBackslash("/data/maps"), "/data/maps/");
  EXPECT_EQ(addBackslash("/data/maps/"), "/data/maps/");
  EXPECT_EQ(addBackslash(""), "");
}

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    m_folder = fs::temp_directory_path() / ("tool_path_" + std::to_string(::getpid()));
    fs::create_directories(m_folder / "Scripts.Obj");
    std::ofstream(m_folder / "Agencies.shm") << "x";
    std::ofstream(m_folder / "Scripts.Obj" / "Edit.d") << "x";
    platform::win::setProgramFolderForTesting(m_folder);
  }
  void TearDown() override {
    // Reset before the tree is deleted, so that the setting does not keep naming a folder that is
    // gone.
    platform::win::setProgramFolderForTesting({});
    fs::remove_all(m_folder);
  }
  fs::path m_folder;
};

TEST_F(ProgramFolderTest, FilesBesideTheProgram) {
  // Lookups ignore case and accept backslashes, but return the spelling found on disk with
  // slashes. A name that does not exist, such as new.log, is appended as given.
  const std::string folder = m_folder.string() + "/";
  EXPECT_EQ(std::string(Tool_ProgramFolder()), folder);
  EXPECT_EQ(std::string(Tool_ModuleFilePath("Agencies.shm")), folder + "Agencies.shm");
  EXPECT_EQ(std::string(Tool_ModuleFilePath("AGENCIES.SHM")), folder + "Agencies.shm");
  EXPECT_EQ(std::string(Tool_ModuleFilePath("scripts.obj\\edit.d")), folder + "Scripts.Obj/Edit.d");
  EXPECT_EQ(std::string(Tool_ModuleFilePath("new.log")), folder + "new.log");
  // One shared buffer: the next call overwrites the previous result.
  const char* first = Tool_ProgramFolder();
  Tool_ModuleFilePath("x");
  EXPECT_EQ(std::string(first), folder + "x");
}

}  // namespace
