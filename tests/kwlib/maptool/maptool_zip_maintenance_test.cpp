// Replacing members of a zip archive: the rewrite keeps every other member's
// compressed bytes, the archive stays whole on every failure, and the result
// passes an independent zip tester.

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

using kwlib::maptool::KwDataReaderZip;

namespace {

namespace fs = std::filesystem;

// What the tests compare of a member: besides the content, the values that show whether its
// compressed bytes were copied or made anew.
struct Entry {
  std::string name, content;
  unsigned long crc = 0, dosDate = 0, compressed = 0;
  int method = 0;
};

// Reads the members in archive order. An archive that cannot be opened gives an empty list, so
// callers check the size before they index.
std::vector<Entry> entriesOf(const std::string& path) {
  std::vector<Entry> entries;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return entries;
  for (int code = unzGoToFirstFile(zip); code == UNZ_OK; code = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    // minizip ends the name with a zero only if it is shorter than the buffer, so member names
    // here must stay below 256 characters.
    char name[256];
    unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    Entry e{name, std::string(info.uncompressed_size, '\0'), info.crc, info.dosDate,
            static_cast<unsigned long>(info.compressed_size), static_cast<int>(info.compression_method)};
    unzOpenCurrentFile(zip);
    // The content has to be read to its end: minizip compares the checksum on closing only when no
    // byte is left over.
    if (!e.content.empty()) unzReadCurrentFile(zip, e.content.data(), static_cast<unsigned>(e.content.size()));
    EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name;  // the CRC-32 matches
    entries.push_back(e);
  }
  unzClose(zip);
  return entries;
}

// Runs the external tester if the build names one, and judges by its exit status. Without it the
// result is true, so the expectations on it then prove nothing. The path stands in single quotes
// for the shell and must not contain one.
bool zipTestPasses(const std::string& path) {
#ifdef KW_UNZIP_PROGRAM
  // Appended piece by piece: GCC 12 warns falsely about the chained form.
  std::string command = KW_UNZIP_PROGRAM;
  command += " -tqq '";
  command += path;
  command += "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
#else
  (void)path;
  return true;
#endif
}

class ZipMaintenance : public ::testing::Test {
 protected:
  std::string archive(const char* name = "map.qnm") const { return (folder.path() / name).string(); }
  // Writes a source file and returns its full path. That path goes into the lists, and the member
  // name is taken from its end.
  std::string file(const std::string& relative, const std::string& content) const {
    return folder.write(relative, content).string();
  }
  kwtest::TempFolder folder;
};

// The untouched member is compared by checksum, date and compressed size, which would give away a
// member that was packed again with a new date.
TEST_F(ZipMaintenance, ReplacesAMemberKeepingTheOthers) {
  const std::string path = archive();
  ASSERT_TRUE(kwtest::makeZip(path, {{"a.bin", kwtest::textBytes(5000)}, {"b.bin", "old"}}));
  const std::vector<Entry> before = entriesOf(path);
  // Differs from the member "b.bin" in letter case and lies in a subfolder: it must still match,
  // and the new member takes the spelling of the file without the folder.
  const std::string replacement = file("x/B.BIN", kwtest::textBytes(20000));
  const char* list[] = {replacement.c_str()};
  ASSERT_EQ(ZipReplaceFile(path.c_str(), list), 1);

  const std::vector<Entry> after = entriesOf(path);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].name, "a.bin");
  EXPECT_EQ(after[0].crc, before[0].crc);
  EXPECT_EQ(after[0].dosDate, before[0].dosDate);
  EXPECT_EQ(after[0].compressed, before[0].compressed);
  EXPECT_EQ(after[0].content, before[0].content);
  EXPECT_EQ(after[1].name, "B.BIN");
  // Method 8 is deflate, so the new member is compressed.
  EXPECT_EQ(after[1].method, 8);
  EXPECT_EQ(after[1].content, kwtest::textBytes(20000));
  EXPECT_FALSE(fs::exists(path + ".~.zip"));
  EXPECT_TRUE(zipTestPasses(path));

  KwDataReaderZip reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  cArray bytes;
  cArray_Init(&bytes, 1, 16);
  std::uint32_t size = 0;
  // The lookup ignores letter case too, as the member is now called "B.BIN".
  EXPECT_TRUE(reader.ReadMemberToArray(false, "b.bin", 0, 0, &bytes, false, &size));
  EXPECT_EQ(size, 20000u);
  cArray_Free(&bytes);
}

// Covers the three edges of the member list: no archive yet, a name that is not in it, and an
// archive whose single member is the one replaced.
TEST_F(ZipMaintenance, AddsCreatesAndEmpties) {
  const std::string fresh = archive("new.qnm");
  const std::string one = file("one.poi", "first");
  const char* list[] = {one.c_str()};
  ASSERT_EQ(ZipReplaceFile(fresh.c_str(), list), 1);  // created with the one member
  ASSERT_EQ(entriesOf(fresh).size(), 1u);

  const std::string two = file("two.tnm", "second");
  const char* list2[] = {two.c_str()};
  ASSERT_EQ(ZipReplaceFile(fresh.c_str(), list2), 1);  // a new name is appended
  std::vector<Entry> entries = entriesOf(fresh);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "two.tnm");

  // Nothing is left to copy here, so the rewritten archive consists of the new member alone.
  const std::string only = archive("only.qnm");
  ASSERT_TRUE(kwtest::makeZip(only, {{"one.poi", "old"}}));
  ASSERT_EQ(ZipReplaceFile(only.c_str(), list), 1);
  entries = entriesOf(only);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].content, "first");
  EXPECT_TRUE(zipTestPasses(fresh));
  EXPECT_TRUE(zipTestPasses(only));
}

// The name starts after the last backslash if there is one, and otherwise after the last slash. So
// "a\b/c.bin" keeps its "b/", because the backslash decides and the slash behind it is not looked
// at.
TEST_F(ZipMaintenance, MemberNamesOfPaths) {
  EXPECT_STREQ(ZipMemberNameOf("a\\b/c.bin"), "b/c.bin");
  EXPECT_STREQ(ZipMemberNameOf("a/b/c.bin"), "c.bin");
  EXPECT_STREQ(ZipMemberNameOf("c.bin"), "c.bin");
  EXPECT_STREQ(ZipMemberNameOf("C:\\x\\B.BIN"), "B.BIN");
}

// Each failure is checked against the archive's full bytes, and the temporary archive must be gone
// as well. The successes between them mark the limits.
TEST_F(ZipMaintenance, FailuresLeaveTheArchiveAsItWas) {
  const std::string path = archive();
  // With ".bin" added these are 62 and 63 characters long, one on each side of the limit for
  // copied names.
  const std::string name62(58, 'n'), name63(59, 'n');
  ASSERT_TRUE(kwtest::makeZip(path, {{"a.bin", "A"}, {name62 + ".bin", "62"}, {"b.bin", "B"}}));
  const std::string replacement = file("b.bin", "new B");
  const char* list[] = {replacement.c_str()};
  ASSERT_EQ(ZipReplaceFile(path.c_str(), list), 1);  // a 62-character name is copied
  EXPECT_EQ(entriesOf(path).size(), 3u);

  const std::string long63 = archive("long.qnm");
  ASSERT_TRUE(kwtest::makeZip(long63, {{"a.bin", "A"}, {name63 + ".bin", "63"}, {"b.bin", "B"}}));
  const std::string original = kwtest::readFile(long63);
  EXPECT_EQ(ZipReplaceFile(long63.c_str(), list), 0);  // a 63-character name cannot be rewritten
  EXPECT_EQ(kwtest::readFile(long63), original);
  EXPECT_FALSE(fs::exists(long63 + ".~.zip"));
  const std::string added = file("c.bin", "C");
  const char* list3[] = {added.c_str()};
  EXPECT_EQ(ZipReplaceFile(long63.c_str(), list3), 1);  // adding copies the archive whole

  // A temporary archive left by an interrupted run is replaced, whether a
  // name is added or replaced.
  file("map.qnm.~.zip", "leftover");
  const std::string other = file("d.bin", "D");
  const char* list4[] = {other.c_str()};
  EXPECT_EQ(ZipReplaceFile(path.c_str(), list4), 1);
  // The three members plus "d.bin"; the replacement that follows leaves the number at 4.
  EXPECT_EQ(entriesOf(path).size(), 4u);
  file("map.qnm.~.zip", "leftover");
  EXPECT_EQ(ZipReplaceFile(path.c_str(), list), 1);
  EXPECT_EQ(entriesOf(path).size(), 4u);

  const std::string missing = (folder.path() / "absent.bin").string();
  const char* list5[] = {missing.c_str()};
  const std::string before = kwtest::readFile(path);
  EXPECT_EQ(ZipReplaceFile(path.c_str(), list5), 0);
  EXPECT_EQ(kwtest::readFile(path), before);
  EXPECT_FALSE(fs::exists(path + ".~.zip"));
}

TEST_F(ZipMaintenance, RefusesNamesThatLeaveTheFolder) {
  const std::string path = archive();
  ASSERT_TRUE(kwtest::makeZip(path, {{"a.bin", "A"}}));
  const std::string before = kwtest::readFile(path);
  // The files exist: only the member names "sub/../evil.bin" and ".." stop them.
  file("q/evil.bin", "E");
  // The folder must exist for "sub/.." to lead back to "q", where the file lies.
  fs::create_directories(folder.path() / "q" / "sub");
  // The last backslash stands before "sub", so by the naming rule the member name would be
  // "sub/../evil.bin"; in the next path it would be "..".
  const std::string up = folder.text() + "\\q\\sub/../evil.bin";
  const std::string dotdot = folder.text() + "\\q\\..";
  for (const std::string& bad : {up, dotdot}) {
    const char* list[] = {bad.c_str()};
    EXPECT_EQ(ZipReplaceFile(path.c_str(), list), 0) << bad;
    EXPECT_EQ(ZipAddFile(true, list, path.c_str()), 0) << bad;
  }
  EXPECT_EQ(kwtest::readFile(path), before);
}

// Tests the copying step by itself. It leaves its result in the temporary archive beside the
// original.
TEST_F(ZipMaintenance, CopyOtherMembersCountsWhatItWrote) {
  const std::string path = archive();
  ASSERT_TRUE(kwtest::makeZip(path, {{"a.bin", "A"}, {"B.bin", "B"}, {"c.bin", "C"}}));
  const char* names[] = {"x/b.BIN", "nothing"};
  // The result 2 counts the members written, "a.bin" and "c.bin". "B.bin" is left out whatever its
  // case, and the name without a match is no error.
  EXPECT_EQ(ZipCopyOtherMembers(names, path.c_str(), 2), 2);
  const std::vector<Entry> copy = entriesOf(path + ".~.zip");
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[1].name, "c.bin");
  // An archive that cannot be read gives -1, which differs from 0 members written.
  EXPECT_EQ(ZipCopyOtherMembers(names, archive("absent.qnm").c_str(), 1), -1);
}

}  // namespace

namespace {

// An archive of many small stored members, written with minizip directly.
bool makeManyMembers(const std::string& path, int count) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  // Stops at the first member that fails; the archive is still closed below, because zipClose
  // stands before "ok" in the return expression.
  for (int i = 0; ok && i < count; ++i) {
    const std::string name = "m" + std::to_string(i) + ".bin", content = std::to_string(i);
    zip_fileinfo info{};
    ok = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1) == ZIP_OK &&
         zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// 70000 members are more than a 16-bit count can hold, and the one replaced is near the end, the
// worst place for a search from the start.
TEST_F(ZipMaintenance, ManyMembersAreCopiedInOneWalk) {
  const std::string path = archive();
  ASSERT_TRUE(makeManyMembers(path, 70000));
  file("map.qnm.~.zip", "left by an interrupted run");
  const std::string replacement = file("M69998.BIN", "new");
  const char* list[] = {replacement.c_str()};
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ZipReplaceFile(path.c_str(), list), 1) << kwlib::zipLastError();
  // Searching every member again took hours; one walk takes seconds.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
  EXPECT_FALSE(fs::exists(path + ".~.zip"));

  unzFile zip = unzOpen64(path.c_str());
  ASSERT_NE(zip, nullptr);
  unz_global_info64 global;
  ASSERT_EQ(unzGetGlobalInfo64(zip, &global), UNZ_OK);
  EXPECT_EQ(global.number_entry, 70000u);
  std::vector<std::string> names;
  ASSERT_TRUE(kwlib::zipWalkMembers(zip, path.c_str(), &names));
  unzClose(zip);
  EXPECT_EQ(names[0], "m0.bin");
  EXPECT_EQ(names[69997], "m69997.bin");
  // The old "m69998.bin" is gone from its place, so the member after it moves up by one and the
  // replacement comes last; the total stays 70000.
  EXPECT_EQ(names[69998], "m69999.bin");
  EXPECT_EQ(names[69999], "M69998.BIN");
  EXPECT_TRUE(zipTestPasses(path));  // with the true count in its zip64 end record
}

// At the 16-bit count of the end record: every member is seen, and the new
// archive carries its true count.
TEST_F(ZipMaintenance, ArchivesAroundTheSixteenBitMemberCount) {
  // In the end record 65535 is also the mark that the true count stands in the zip64 record, so
  // the values just below, at and above it are tried. Each round writes the same path anew.
  for (int count : {65534, 65535, 65536}) {
    const std::string path = archive();
    ASSERT_TRUE(makeManyMembers(path, count));
    std::vector<std::string> names;
    ASSERT_TRUE(kwlib::zipListMembers(path.c_str(), &names)) << kwlib::zipLastError();
    EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
    const std::string added = file("added.bin", "new");
    const char* list[] = {added.c_str()};
    ASSERT_EQ(ZipReplaceFile(path.c_str(), list), 1) << kwlib::zipLastError();
    ASSERT_TRUE(kwlib::zipListMembers(path.c_str(), &names));
    // The vector still holds the names of the first listing, so this also shows that the list is
    // replaced and not extended.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(count) + 1);
    EXPECT_EQ(names.back(), "added.bin");
    EXPECT_TRUE(zipTestPasses(path)) << count;
  }
}

// A single bad name anywhere stops the whole rewrite, even when the member to replace is another
// one.
TEST_F(ZipMaintenance, ArchivesWithUnsafeMemberNamesAreNotRewritten) {
  // A way up at the start, an absolute path, a drive letter, and a way up hidden behind a folder.
  const char* unsafe[] = {"../evil.txt", "/abs.txt", "C:\\x.txt", "a/../../b.txt"};
  const std::string replacement = file("a.bin", "new A");
  const std::string added = file("new.bin", "new");
  const char* replaceList[] = {replacement.c_str()};
  const char* addList[] = {added.c_str()};
  for (const char* name : unsafe) {
    const std::string path = archive();
    ASSERT_TRUE(kwtest::makeZip(path, {{"a.bin", "A"}, {name, "bad"}, {"b.bin", "B"}}));
    const std::string original = kwtest::readFile(path);
    // Replacing and adding are both tried, as they copy the archive in different ways.
    for (const char* const* list : {replaceList, addList}) {
      EXPECT_EQ(ZipReplaceFile(path.c_str(), list), 0) << name;
      EXPECT_EQ(kwtest::readFile(path), original) << name;
      EXPECT_FALSE(fs::exists(path + ".~.zip")) << name;
      EXPECT_NE(std::string(kwlib::zipLastError()).find(std::string("unsafe member name '") + name + "'"),
                std::string::npos)
          << kwlib::zipLastError();
    }
    EXPECT_EQ(ZipCopyOtherMembers(replaceList, path.c_str(), 1), -1) << name;
    EXPECT_FALSE(fs::exists(path + ".~.zip")) << name;
  }
}

}  // namespace
