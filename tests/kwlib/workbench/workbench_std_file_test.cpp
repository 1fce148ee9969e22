// The workbench's extension rule and whole-file read.

#include <gtest/gtest.h>

#include "kwlib/maptool/file_listing.h"
#include "kwlib/workbench/kwlib.h"
#include "tests/kwlib/test_support.h"

namespace {

// Ties init and free to scope, so the file is also freed when an ASSERT leaves the test early.
struct File : cStdFile {
  File() { cStdFile_Init(this); }
  ~File() { cStdFile_Free(this); }
};

TEST(WorkbenchStdFile, ExtensionIsTheLastDotWithTextAfterIt) {
  // The dot in "dir.x" is part of a folder and doesn't count, and "a." has no text after its dot,
  // so ".txt" is appended to give "a..txt". For ".cfg" the whole name is both title and extension,
  // and SetExt replaces all of it.
  struct Case {
    const char *path, *withTxt, *title, *extension;
  } cases[] = {{"dir\\name.dat", "dir\\name.txt", "name", ".dat"},
               {"dir.x\\name", "dir.x\\name.txt", "name", nullptr},
               {"a.", "a..txt", "a.", nullptr},
               {"C:\\m\\Town.qnm", "C:\\m\\Town.txt", "Town", ".qnm"},
               {"C:\\m\\.cfg", "C:\\m\\.txt", ".cfg", ".cfg"},
               {"C:x.tar.gz", "C:x.tar.txt", "x.tar", ".gz"}};
  for (const Case& c : cases) {
    File file;
    cStdFile_SetPath(&file, c.path, false);
    EXPECT_STREQ(cStdFile_GetTitle(&file), c.title) << c.path;
    // The extension is checked before SetExt, which changes the path it is taken from.
    const char* extension = cStdFile_GetExt(&file);
    if (c.extension) EXPECT_STREQ(extension, c.extension) << c.path;
    else EXPECT_EQ(extension, nullptr) << c.path;
    EXPECT_STREQ(cStdFile_SetExt(&file, ".txt"), c.withTxt) << c.path;
  }
}

TEST(WorkbenchStdFile, ReadAllAlwaysAddsTwoItems) {
  kwtest::TempFolder folder;
  const auto path = folder.write("three.bin", "xyz");
  // The count is 3 + 2 = 5 with or without terminate. The flag decides whether the two extra items
  // are promised to be zero, so their content is checked just for true.
  for (bool terminate : {false, true}) {
    File file;
    cStdFile_SetPath(&file, path.c_str(), false);
    cArray bytes;
    cArray_InitDefault(&bytes);
    ASSERT_TRUE(cStdFile_ReadAll(&file, &bytes, terminate));
    EXPECT_EQ(bytes.count, 5u);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.items), 3), "xyz");
    if (terminate) {
      EXPECT_EQ(std::string(static_cast<const char*>(bytes.items) + 3, 2), std::string(2, '\0'));
    }
    EXPECT_EQ(file.fp, nullptr);  // opened and closed again
    cArray_Free(&bytes);
  }
  File missing;
  cStdFile_SetPath(&missing, (folder.text() + "/none").c_str(), false);
  cArray bytes;
  EXPECT_FALSE(cStdFile_ReadAll(&missing, &bytes, true));
  cArray_Free(&bytes);
}

}  // namespace
