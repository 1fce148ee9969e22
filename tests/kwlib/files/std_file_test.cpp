// cStdFile operations both programs share; the path helpers whose extension
// rule differs are tested per program.

#include "kwlib/files/std_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kwlib/array/array_ops.h"
#include "kwlib/packed/checksum.h"
#include "platform/win/file_lock.h"
#include "tests/kwlib/test_support.h"

namespace {

using kwtest::readFile;
using kwtest::TempFolder;

struct File : cStdFile {
  File() { cStdFile_Init(this); }
  explicit File(const std::string& path) { cStdFile_InitPath(this, path.c_str(), false); }
  ~File() { cStdFile_Free(this); }
};

struct Bytes : cArray {
  Bytes() { cArray_InitDefault(this); }
  ~Bytes() { cArray_Free(this); }
};

TEST(StdFile, FolderPathsGetOneSeparator) {
  File file;
  cStdFile_SetPath(&file, "C:\\maps", true);
  EXPECT_STREQ(cStdFile_GetPath(&file), "C:\\maps\\");
  cStdFile_SetPath(&file, "C:\\maps/", true);
  EXPECT_STREQ(cStdFile_GetPath(&file), "C:\\maps/");
  cStdFile_SetPath(&file, "", true);
  EXPECT_EQ(cStdFile_GetPath(&file), nullptr);
  EXPECT_EQ(cStdFile_EnsureSeparator(&file), nullptr);
  cStdFile_SetPathW(&file, u"D:\\a", true);
  EXPECT_EQ(std::u16string(cStdFile_GetWidePath(&file)), u"D:\\a\\");
  EXPECT_EQ(cStdFile_GetPath(&file), nullptr);
}

TEST(StdFile, NamesAndFolders) {
  File file;
  cStdFile_SetPath(&file, "dir/sub\\old.dat", false);
  EXPECT_STREQ(cStdFile_SetName(&file, "new.txt"), "dir/sub\\new.txt");
  EXPECT_STREQ(cStdFile_GetFolder(&file), "dir/sub\\");
  cStdFile_SetPath(&file, "C:name", false);
  EXPECT_STREQ(cStdFile_GetFolder(&file), "C:");
  EXPECT_STREQ(cStdFile_SetName(&file, "x"), "x");  // SetName looks only for "/" and "\"
  EXPECT_STREQ(cStdFile_GetFolder(&file), "");
  cStdFile_SetPath(&file, "C:\\maps\\", false);
  EXPECT_STREQ(cStdFile_GetFolder(&file), "C:\\maps\\");
  EXPECT_EQ(cStdFile_GetWideFolder(&file), nullptr);

  cStdFile_SetPath(&file, "m\\Город.qnm", false);
  ASSERT_TRUE(cStdFile_ToWidePath(&file));
  EXPECT_EQ(std::u16string(cStdFile_GetWidePath(&file)), u"m\\Город.qnm");
  EXPECT_EQ(std::u16string(cStdFile_SetWideName(&file, u"Town.ist")), u"m\\Town.ist");
  EXPECT_EQ(std::u16string(cStdFile_GetWideFolder(&file)), u"m\\");
  ASSERT_TRUE(cStdFile_ToNarrowPath(&file));
  EXPECT_STREQ(cStdFile_GetNarrowPath(&file), "m\\Town.ist");
}

TEST(StdFile, OpensWithEitherSeparatorAndInAnyLetterCase) {
  TempFolder folder;
  folder.write("Maps/CATALOG.031", "abc");
  File file;
  const std::string windowsStyle = folder.text() + "\\maps\\catalog.031";
  ASSERT_TRUE(cStdFile_OpenRead(&file, windowsStyle.c_str()));
  EXPECT_EQ(cStdFile_GetSize(&file), 3u);
  char buffer[4] = {};
  EXPECT_TRUE(cStdFile_ReadExact(&file, buffer, 3));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(cStdFile_Tell(&file), 3u);
  EXPECT_FALSE(cStdFile_ReadExact(&file, buffer, 1));
  EXPECT_FALSE(cStdFile_OpenRead(&file, (folder.text() + "/missing").c_str()));
  EXPECT_EQ(cStdFile_GetSize(&file), kStdFileFailure);
  EXPECT_FALSE(cStdFile_OpenRead(&file, nullptr) && cStdFile_GetPath(&file) == nullptr);
}

TEST(StdFile, SafeSaveKeepsTheOldFileUntilTheNewOneIsComplete) {
  TempFolder folder;
  const auto target = folder.write("x.kwmap", "old");
  File file;
  ASSERT_TRUE(cStdFile_OpenWrite(&file, target.c_str(), true));
  ASSERT_TRUE(cStdFile_WriteAll(&file, "new content", 11));
  // While open only the temporary name holds the new bytes.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "x._kwmap"));
  EXPECT_EQ(readFile(target), "old");
  ASSERT_TRUE(cStdFile_Close(&file));
  EXPECT_EQ(readFile(target), "new content");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "x._kwmap"));
  EXPECT_EQ(file.safeSave, 0);
}

TEST(StdFile, FailedSafeSaveNeverLosesTheOldFile) {
  TempFolder folder;
  const auto target = folder.write("x.kwmap", "old");
  File file;
  ASSERT_TRUE(cStdFile_OpenWrite(&file, target.c_str(), true));
  cStdFile_WriteAll(&file, "new", 3);
  // The temporary file disappears before the move (a full disk, another
  // program): the move fails, and the old file must still be there.
  std::filesystem::remove(folder.path() / "x._kwmap");
  EXPECT_FALSE(cStdFile_Close(&file));
  EXPECT_EQ(readFile(target), "old");
}

// The temporary file is locked while written: one that another writer holds
// is left alone, one that a run which did not end left is written anew.
TEST(StdFile, SafeSaveTakesOverOnlyATemporaryFileNobodyWrites) {
  TempFolder folder;
  const auto target = folder.write("x.kwmap", "old");
  const auto temporary = folder.write("x._kwmap", "another writer's bytes");
  const platform::win::LockedFile other = platform::win::openLocked(temporary, false);
  ASSERT_GE(other.fd, 0);
  File file;
  EXPECT_FALSE(cStdFile_OpenWrite(&file, target.c_str(), true));
  EXPECT_EQ(file.error, EWOULDBLOCK);
  EXPECT_EQ(kwlib::stdFileErrorText(&file), std::strerror(EWOULDBLOCK));
  cStdFile_Discard(&file);  // nothing open: nothing of the name is removed
  EXPECT_EQ(readFile(temporary), "another writer's bytes");
  EXPECT_EQ(readFile(target), "old");
  ::close(other.fd);

  ASSERT_TRUE(cStdFile_OpenWrite(&file, target.c_str(), true));
  EXPECT_EQ(file.leftoverReplaced, 1);
  EXPECT_EQ(kwlib::stdFileWritingPath(&file), temporary.string());
  ASSERT_TRUE(cStdFile_WriteAll(&file, "new", 3));
  ASSERT_TRUE(cStdFile_Close(&file));
  EXPECT_EQ(readFile(target), "new") << "the left bytes are gone";
  ASSERT_TRUE(cStdFile_OpenWrite(&file, target.c_str(), true));
  EXPECT_EQ(file.leftoverReplaced, 0);
  cStdFile_Discard(&file);
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_EQ(readFile(target), "new");
}

TEST(StdFile, SafeSaveNeedsAnExtensionAndRoom) {
  TempFolder folder;
  File file;
  EXPECT_FALSE(cStdFile_OpenWrite(&file, (folder.text() + "/noextension").c_str(), true));
  EXPECT_EQ(file.fp, nullptr);
  const std::string longName = folder.text() + "/" + std::string(250, 'n') + ".kwmap";
  EXPECT_FALSE(cStdFile_OpenWrite(&file, longName.c_str(), true));
  // A plain write creates the file at once.
  const std::string plain = folder.text() + "/plain.bin";
  ASSERT_TRUE(cStdFile_OpenWrite(&file, plain.c_str()));
  EXPECT_TRUE(cStdFile_Printf(&file, "%d-%s", 7, "x"));
  EXPECT_TRUE(cStdFile_WPrintf(&file, u"%s", u"Ж"));
  ASSERT_TRUE(cStdFile_Close(&file));
  EXPECT_EQ(readFile(plain), std::string("7-x\x16\x04", 5));
}

TEST(StdFile, StoredArraysRecordPlaceCountAndChecksumSum) {
  TempFolder folder;
  const std::string path = folder.text() + "/arrays.bin";
  cArray first, second, empty;
  cArray_Init(&first, 2, 4);
  cArray_Init(&second, 1, 4);
  cArray_Init(&empty, 4, 4);
  kwlib::detail::arrayAddMany(&first, 3, "aabbcc", nullptr);
  kwlib::detail::arrayAddMany(&second, 5, "12345", nullptr);

  File file;
  ASSERT_TRUE(cStdFile_OpenWrite(&file, path.c_str()));
  cStdFile_WriteAll(&file, "HEAD", 4);
  std::uint32_t sum = 0;
  ArrayRef refFirst, refEmpty, refPadded;
  ArrayRefSized refSecond;
  ASSERT_TRUE(cStdFile_WriteArray(&file, &first, &refFirst, &sum));
  ASSERT_TRUE(cStdFile_WriteArraySized(&file, &second, &refSecond, &sum));
  ASSERT_TRUE(cStdFile_WriteArray(&file, &empty, &refEmpty, &sum));
  ASSERT_TRUE(cStdFile_WriteArrayPadded(&file, &second, &refPadded));
  ASSERT_TRUE(cStdFile_Close(&file));

  EXPECT_EQ(refFirst.offset, 4u);
  EXPECT_EQ(refFirst.count, 3u);
  EXPECT_EQ(refSecond.offset, 10u);
  EXPECT_EQ(refSecond.itemSize, 1u);
  EXPECT_EQ(refEmpty.offset, 15u);
  EXPECT_EQ(refEmpty.count, 0u);
  EXPECT_EQ(refPadded.offset, 15u);
  EXPECT_EQ(sum, kwlib::crc32Continue(0, "aabbcc", 6) + kwlib::crc32Continue(0, "12345", 5));
  EXPECT_EQ(readFile(path), std::string("HEADaabbcc1234512345\0\0\0", 23));

  ASSERT_TRUE(cStdFile_OpenRead(&file, path.c_str()));
  cArray loaded;
  cArray_Init(&loaded, 2, 4);
  ASSERT_TRUE(cStdFile_LoadArray(&file, refFirst, &loaded));
  EXPECT_EQ(std::string(static_cast<const char*>(loaded.items), 6), "aabbcc");
  ASSERT_TRUE(cStdFile_LoadArraySized(&file, refSecond, &loaded));
  EXPECT_EQ(loaded.itemSize, 1);
  EXPECT_EQ(loaded.count, 5u);
  EXPECT_TRUE(cStdFile_LoadArray(&file, refEmpty, &loaded));
  EXPECT_EQ(loaded.count, 0u);
  // A damaged reference that points past the file is refused before allocating.
  EXPECT_FALSE(cStdFile_LoadArray(&file, ArrayRef{20, 0x40000000}, &loaded));
  EXPECT_FALSE(cStdFile_LoadArraySized(&file, ArrayRefSized{0, 5, 0}, &loaded));
  for (cArray* array : {&first, &second, &empty, &loaded}) cArray_Free(array);
}

}  // namespace
