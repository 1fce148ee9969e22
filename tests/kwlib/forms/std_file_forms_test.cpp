// The file-name record's extension rule and whole-file read of both programs,
// side by side.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/maptool/std_file.h"
#include "kwlib/workbench/std_file.h"
#include "tests/kwlib/test_support.h"

namespace {

namespace wb = kwlib::workbench;
namespace mt = kwlib::maptool;

struct FormsFile : cStdFile {
  FormsFile() { cStdFile_Init(this); }
  ~FormsFile() { cStdFile_Free(this); }
};

std::string orNull(const char* text) { return text ? text : "<null>"; }

// The workbench's extension is the last dot with text after it in the name;
// the map tool's the name's last dot, even a lone one, and its title is what
// stands before it.
TEST(StdFileForms, ExtensionRules) {
  struct Side {
    const char *title, *extension, *withTxt;
  };
  const struct {
    const char* path;
    Side workbench, maptool;
  } cases[] = {
      {"dir\\name.dat", {"name", ".dat", "dir\\name.txt"}, {"name", ".dat", "dir\\name.txt"}},
      {"dir.x\\name", {"name", nullptr, "dir.x\\name.txt"}, {"name", nullptr, "dir.x\\name.txt"}},
      {"dir.x/name", {"name", nullptr, "dir.x/name.txt"}, {"name", nullptr, "dir.x/name.txt"}},
      {"a.", {"a.", nullptr, "a..txt"}, {"a", ".", "a.txt"}},
      {"C:\\m\\Town.qnm", {"Town", ".qnm", "C:\\m\\Town.txt"}, {"Town", ".qnm", "C:\\m\\Town.txt"}},
      {"C:\\m\\.cfg", {".cfg", ".cfg", "C:\\m\\.txt"}, {"", ".cfg", "C:\\m\\.txt"}},
      {"C:x.tar.gz", {"x.tar", ".gz", "C:x.tar.txt"}, {"x.tar", ".gz", "C:x.tar.txt"}},
  };
  for (const auto& c : cases) {
    FormsFile workbench;
    cStdFile_SetPath(&workbench, c.path, false);
    EXPECT_EQ(orNull(wb::cStdFile_GetTitle(&workbench)), orNull(c.workbench.title)) << "workbench " << c.path;
    EXPECT_EQ(orNull(wb::cStdFile_GetExt(&workbench)), orNull(c.workbench.extension)) << "workbench " << c.path;
    EXPECT_EQ(orNull(wb::cStdFile_SetExt(&workbench, ".txt")), c.workbench.withTxt) << "workbench " << c.path;
    FormsFile maptool;
    cStdFile_SetPath(&maptool, c.path, false);
    EXPECT_EQ(orNull(mt::cStdFile_GetTitle(&maptool)), orNull(c.maptool.title)) << "map tool " << c.path;
    EXPECT_EQ(orNull(mt::cStdFile_GetExt(&maptool)), orNull(c.maptool.extension)) << "map tool " << c.path;
    EXPECT_EQ(orNull(mt::cStdFile_SetExt(&maptool, ".txt")), c.maptool.withTxt) << "map tool " << c.path;
  }
}

// Whole-file reads: the workbench always appends two items (zero only when
// asked), the map tool two zero bytes only when asked.
TEST(StdFileForms, ReadAll) {
  kwtest::TempFolder folder;
  const auto path = folder.write("three.bin", "xyz");
  const struct {
    const char* program;
    bool (*readAll)(cStdFile* file, cArray* array, bool terminate);
    std::uint32_t plainCount;
  } forms[] = {{"workbench", wb::cStdFile_ReadAll, 5}, {"map tool", mt::cStdFile_ReadAll, 3}};
  for (const auto& f : forms) {
    for (bool terminate : {false, true}) {
      FormsFile file;
      cStdFile_SetPath(&file, path.c_str(), false);
      cArray bytes;
      cArray_Init(&bytes, 1, 256);
      ASSERT_TRUE(f.readAll(&file, &bytes, terminate)) << f.program;
      EXPECT_EQ(bytes.count, terminate ? 5u : f.plainCount) << f.program;
      EXPECT_EQ(std::string(static_cast<const char*>(bytes.items), 3), "xyz") << f.program;
      if (terminate) {
        EXPECT_EQ(std::string(static_cast<const char*>(bytes.items) + 3, 2), std::string(2, '\0')) << f.program;
      }
      EXPECT_EQ(file.fp, nullptr) << f.program;  // opened and closed again
      cArray_Free(&bytes);
    }
    FormsFile missing;
    cStdFile_SetPath(&missing, (folder.text() + "/none").c_str(), false);
    cArray bytes;
    cArray_Init(&bytes, 1, 256);
    EXPECT_FALSE(f.readAll(&missing, &bytes, true)) << f.program;
    cArray_Free(&bytes);
  }
}

}  // namespace
