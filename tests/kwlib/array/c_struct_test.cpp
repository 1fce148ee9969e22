/*
 * Exercises a growable buffer, the text and path objects that edit names with Windows separators,
 * and file access on real files in a temporary folder. A file object is also a path: its text can
 * be edited like one, and it names what gets opened, measured, moved or deleted. Most tests carry
 * one object through a chain of calls, so each expectation depends on the state left by the calls
 * before it.
 */
#include "kwlib/array/c_struct.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "kwlib/files/c_file.h"
#include "kwlib/files/c_path.h"
#include "tests/kwlib/test_support.h"

namespace {

using kwtest::readFile;
using kwtest::TempFolder;

TEST(CStruct, AppendGrowsByStepAndCountsGrowths) {
  cStruct buffer(4, 2);
  std::uint32_t index = 99;
  ASSERT_NE(buffer.Append(1, nullptr, &index), nullptr);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(buffer.Capacity(), 2u);
  // Six items do not fit into 2, and 5 is larger than the step of 2, so the capacity becomes 2 + 5
  // = 7.
  buffer.Append(5, nullptr);
  EXPECT_EQ(buffer.Capacity(), 7u);  // capacity += max(n, step)
  EXPECT_EQ(buffer.ReallocCount(), 2u);
  std::uint32_t count = 0, bytes = 0;
  buffer.GetData(&count, &bytes);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(bytes, 24u);
  // A negative count is taken as 0.
  buffer.SetCount(-3, false);
  EXPECT_EQ(buffer.Count(), 0u);
  EXPECT_NE(buffer.GetData(), nullptr);  // kept without the release flag
  buffer.Append(2, nullptr);
  // SetCount only lowers: 9 is above the 2 items present and is ignored.
  buffer.SetCount(9, false);
  EXPECT_EQ(buffer.Count(), 2u);
  // Unlike SetCount without the release flag, truncating to 0 gives up the block.
  buffer.Truncate(0);
  EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(CStr, TextsJoinAndSlashes) {
  cStr text;
  EXPECT_EQ(text.SetText(nullptr), nullptr);
  EXPECT_STREQ(text.AppendText("C:", true), "C:");  // nothing to drop on an empty object
  // The flag drops the stored NUL first; otherwise the text would still end after "C:".
  text.AppendText("\\maps", true);
  EXPECT_STREQ(text.Text(), "C:\\maps");
  EXPECT_STREQ(text.AddSlash(), "C:\\maps\\");
  EXPECT_STREQ(text.AddSlash(), "C:\\maps\\");
  text.SetText("C:\\maps/");
  // A forward slash counts as a separator too, so none is added.
  EXPECT_STREQ(text.AddSlash(), "C:\\maps/");
  text.RemoveSlash();
  EXPECT_STREQ(text.Text(), "C:\\maps");
  text.RemoveSlash();
  EXPECT_STREQ(text.Text(), "C:\\maps");
  text.Append("\\x");  // joins after a removed slash
  EXPECT_STREQ(text.Text(), "C:\\maps\\x");
  // Nine characters and the NUL.
  EXPECT_EQ(text.Count(), 10u);
}

TEST(CPath, ReplacesParts) {
  cPath path;
  EXPECT_EQ(path.ReplaceExt(".ist"), nullptr);
  path.SetText("D:\\m\\Town.qnm");
  EXPECT_STREQ(path.ReplaceExt(".ist"), "D:\\m\\Town.ist");
  path.SetText("D:\\m\\Town");
  // Without an extension to replace, the new one is appended.
  EXPECT_STREQ(path.ReplaceExt(".ist"), "D:\\m\\Town.ist");
  EXPECT_STREQ(path.GetTitle(), "Town");
  EXPECT_STREQ(path.GetNameExt(), "Town.ist");
  // A null extension keeps the present one, .ist.
  EXPECT_STREQ(path.ReplaceNameExt("Road", nullptr), "D:\\m\\Road.ist");
  cPath other;
  other.SetText("x/y/Model.kwm");
  // Name and extension come from the other path, the folder stays.
  EXPECT_STREQ(path.ReplaceName(other), "D:\\m\\Model.kwm");
  cPath folder("C:\\maps", true);
  EXPECT_STREQ(folder.Text(), "C:\\maps\\");
  // With false the text is taken as a file name and cut back to its folder; with true, as above,
  // it is a folder and gets its separator.
  cPath driveAndFolder("C:\\maps\\file.txt", false);
  EXPECT_STREQ(driveAndFolder.Text(), "C:\\maps\\");
  driveAndFolder.StripSeparator();
  EXPECT_STREQ(driveAndFolder.Text(), "C:\\maps");
  driveAndFolder.SetText("dir\\");
  EXPECT_EQ(driveAndFolder.GetTitle(), nullptr);

  // The search writers derive their output names this way.
  cFile map("D:\\m\\Town.qnm", false);
  // There is no separator at the end, so the name stays whole. A cFile, unlike a cPath, keeps the
  // file name when built with false.
  map.RemoveSlash();
  EXPECT_STREQ(map.ReplaceExt(".tnm"), "D:\\m\\Town.tnm");
}

TEST(CPath, SearchesFoldersAndFiles) {
  TempFolder folder;
  folder.write("b.kwm", "12");
  folder.write("a.KWM", "1");
  folder.write(".hidden.kwm", "1");
  folder.write("c.txt", "1");
  folder.write("sub/x.kwm", "1");
  std::filesystem::create_directories(folder.path() / ".git");

  cPath search(folder.text().c_str(), true);
  search.SetModelMask();
  cFile found;
  std::vector<std::string> files;
  while (cFile::FindNextFile(search, found)) files.push_back(found.GetNameExt());
  // The mask ignores case, the order is by name although b.kwm was written first, and sub is not
  // entered.
  EXPECT_EQ(files, (std::vector<std::string>{"a.KWM", "b.kwm"}));  // hidden and other masks left out

  cPath folders(folder.text().c_str(), true);
  cPath next;
  std::vector<std::string> names;
  while (cPath::FindNextFolder(folders, next)) names.push_back(next.Text());
  EXPECT_EQ(names, (std::vector<std::string>{folder.text() + "\\sub"}));
}

TEST(CFile, ReadsWritesMovesAndDeletes) {
  TempFolder folder;
  const std::string path = folder.text() + "/data.bin";
  cFile file(path.c_str(), false);
  EXPECT_FALSE(file.OpenRead());
  ASSERT_TRUE(file.Create());
  EXPECT_TRUE(file.Write(5, "hello"));
  EXPECT_EQ(file.Tell(), 5u);
  EXPECT_TRUE(file.Seek(1));
  char buffer[4] = {};
  EXPECT_TRUE(file.Read(buffer, 3));
  EXPECT_STREQ(buffer, "ell");
  // After "ell" the position is 4 of 5. A read that can't be filled completely counts as failed.
  EXPECT_FALSE(file.Read(buffer, 3));  // only one byte left
  EXPECT_TRUE(file.Read(buffer, 0));
  EXPECT_EQ(file.SeekEnd(), 5u);
  EXPECT_EQ(file.GetSize(), 5u);
  file.Close();
  EXPECT_EQ(file.GetSize(), 5u);  // by the path when closed

  const std::string moved = folder.text() + "/moved.bin";
  folder.write("taken.bin", "x");
  EXPECT_FALSE(file.MoveTo((folder.text() + "/taken.bin").c_str()));  // never over an existing file
  ASSERT_TRUE(file.MoveTo(moved.c_str()));
  // The object takes over the new path, so the delete below acts on the moved file.
  EXPECT_STREQ(file.Text(), moved.c_str());
  EXPECT_EQ(readFile(moved), "hello");

  ::chmod(moved.c_str(), 0444);
  EXPECT_TRUE(file.Delete());
  EXPECT_FALSE(std::filesystem::exists(moved));
  EXPECT_FALSE(file.Delete());
  cFile folderFile(folder.text().c_str(), true);
  // A folder reports size 0 and is not deleted.
  EXPECT_EQ(folderFile.GetSize(), 0u);
  EXPECT_FALSE(folderFile.Delete());
}

}  // namespace
