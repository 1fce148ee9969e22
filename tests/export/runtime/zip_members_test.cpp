#include "export/runtime/zip_members.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "tests/export/runtime/zip_member_fixture.h"

namespace {

namespace fs = std::filesystem;
using zipmembers::Member;
using zipmembers::RawMember;

struct ZipMembersTest : ::testing::Test {
  ZipMembersTest() {
    folder = fs::temp_directory_path() / ("zip_members_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "work");
    archive = (folder / "map.qnm").string();
  }
  ~ZipMembersTest() override { fs::remove_all(folder); }
  // A file in the working folder.
  std::string file(const std::string& name, const std::string& content) {
    const fs::path path = folder / "work" / name;
    fs::create_directories(path.parent_path());
    zipmembers::writeText(path, content);
    return path.string();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const RawMember& member : zipmembers::readArchive(archive)) result.push_back(member.name);
    return result;
  }
  fs::path folder;
  std::string archive;
  ConversionJob job;
};

TEST_F(ZipMembersTest, ReplacingKeepsTheOtherMembersRawAndTakesTheNewSpelling) {
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"catalog", "old catalogue", false, 0x5A210000},
                                                 {"Stored.bin", "stored bytes", true, 0x4E4B1234},
                                                 {"Packed.txt", std::string(5000, 'p'), false, 0x50000000}}));
  const std::vector<RawMember> before = zipmembers::readArchive(archive);
  const std::string catalog = file("Catalog", "new catalogue");
  const char* files[] = {catalog.c_str()};
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 1);
  const std::vector<RawMember> after = zipmembers::readArchive(archive);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[0].sameRawAs(before[1])) << "stored member copied raw";
  EXPECT_TRUE(after[1].sameRawAs(before[2])) << "deflated member copied raw";
  EXPECT_EQ(after[0].method, 0);
  EXPECT_EQ(after[1].method, 8);
  EXPECT_EQ(after[2].name, "Catalog");
  EXPECT_EQ(after[2].content, "new catalogue");
  EXPECT_EQ(after[2].method, 8);
  EXPECT_FALSE(fs::exists(archive + ".~.zip"));
}

TEST_F(ZipMembersTest, AMissingArchiveIsCreatedWithTheFilesThatCanBeAdded) {
  const std::string router = file("a/b/Router.ndx", "graph");
  const std::string other = file("other.bin", "x");
  const std::string missing = (folder / "work" / "absent.bin").string();
  const char* files[] = {router.c_str(), missing.c_str(), other.c_str()};
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 3, files), 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"Router.ndx", "other.bin"}));
}

TEST_F(ZipMembersTest, AMissingFileLeavesTheArchiveByteForByte) {
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"a.bin", "A"}, {"b.bin", "B"}}));
  const std::string original = zipmembers::fileText(archive);
  const std::string b = file("b.bin", "new B");
  const std::string missing = (folder / "work" / "c.bin").string();
  const char* files[] = {b.c_str(), missing.c_str()};
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 2, files), 0);
  EXPECT_EQ(zipmembers::fileText(archive), original);
  EXPECT_FALSE(fs::exists(archive + ".~.zip"));
}

// An end record counting fewer members than its directory holds hides the
// last ones from the zip library: a rewrite would drop them. It is refused.
TEST_F(ZipMembersTest, AnEndRecordThatMiscountsTheMembersIsNotRewritten) {
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"a.bin", "A"}, {"b.bin", "B"}, {"c.bin", "C"}}));
  std::string bytes = zipmembers::fileText(archive);
  const std::size_t end = bytes.rfind("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  bytes[end + 8] = bytes[end + 10] = 2;
  zipmembers::writeText(archive, bytes);
  const std::string b = file("b.bin", "new B");
  const char* files[] = {b.c_str()};
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 0);
  EXPECT_EQ(zipmembers::fileText(archive), bytes);
}

TEST_F(ZipMembersTest, NothingToReplaceAppendsToACopy) {
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"a.bin", "A"}, {"b.bin", "B", true}}));
  const std::vector<RawMember> before = zipmembers::readArchive(archive);
  const std::string c = file("c.bin", "C"), d = file("d.bin", "D");
  const char* files[] = {c.c_str(), d.c_str()};
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), 2, files), 2);
  const std::vector<RawMember> after = zipmembers::readArchive(archive);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_TRUE(after[0].sameRawAs(before[0]));
  EXPECT_TRUE(after[1].sameRawAs(before[1]));
  EXPECT_EQ(after[3].content, "D");
}

TEST_F(ZipMembersTest, AnArchiveWithAnUnsafeMemberNameIsNeverCarriedOn) {
  for (const char* unsafe : {"../escape.bin", "/etc/passwd"}) {
    ASSERT_TRUE(zipmembers::writeArchive(archive, {{"a.bin", "A"}, {unsafe, "X"}}));
    const std::string original = zipmembers::fileText(archive);
    const std::string c = file("c.bin", "C"), a = file("a.bin", "new A");
    const char* added[] = {c.c_str()};
    EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, added), 0) << unsafe << ": nothing replaced, only added";
    const char* replacing[] = {a.c_str()};
    EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, replacing), 0) << unsafe << ": one member replaced";
    EXPECT_EQ(zipmembers::fileText(archive), original);
    EXPECT_FALSE(fs::exists(archive + ".~.zip"));
  }
}

TEST_F(ZipMembersTest, AStaleTemporaryArchiveDoesNotBlock) {
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"a.bin", "A"}}));
  zipmembers::writeText(archive + ".~.zip", "left by a crash");
  const std::string c = file("c.bin", "C");
  const char* files[] = {c.c_str()};
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "c.bin"}));
  EXPECT_FALSE(fs::exists(archive + ".~.zip"));
}

TEST_F(ZipMembersTest, ALongMemberNameFailsBeforeAnythingIsWritten) {
  const std::string name62(58, 'n'), name63(59, 'n');
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"a.bin", "A"}, {name63 + ".bin", "63"}}));
  const std::string original = zipmembers::fileText(archive);
  const std::string a = file("a.bin", "new A");
  const char* files[] = {a.c_str()};
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 0);
  EXPECT_EQ(zipmembers::fileText(archive), original);
  EXPECT_FALSE(fs::exists(archive + ".~.zip"));
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"a.bin", "A"}, {name62 + ".bin", "62"}}));
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 1) << "62 characters fit";
}

TEST_F(ZipMembersTest, ANameTwiceInTheArchiveIsReplacedTwice) {
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"x.bin", "1"}, {"keep.bin", "k"}, {"X.BIN", "2"}}));
  const std::string x = file("x.bin", "new");
  const char* files[] = {x.c_str()};
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"keep.bin", "x.bin"}));
}

TEST_F(ZipMembersTest, EachDropNameRemovesAtMostOneMemberTheLastOfItsName) {
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"a.bin", "1"}, {"b.bin", "b"}, {"A.bin", "2"}, {"c.bin", "c"}}));
  const char* drops[] = {"a.bin", "missing.bin", "C.BIN"};
  EXPECT_EQ(ZipCopyKeptMembers(drops, archive.c_str(), 3), 2);
  const std::vector<RawMember> kept = zipmembers::readArchive(archive + ".~.zip");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].content, "1");
  EXPECT_EQ(kept[1].name, "b.bin");
  EXPECT_EQ(ZipCopyKeptMembers(drops, (folder / "none.qnm").c_str(), 3), -1);
}

TEST_F(ZipMembersTest, AddingSkipsWhatCannotBeAdded) {
  const std::string a = file("a.bin", "A");
  const std::string missing = (folder / "work" / "none.bin").string();
  const std::string subfolder = (folder / "work").string();
  const char* files[] = {a.c_str(), missing.c_str(), subfolder.c_str()};
  EXPECT_EQ(ZipAddFiles(0, archive.c_str(), 3, files), 1);
  const std::string b = file("b.bin", "B");
  const char* more[] = {b.c_str()};
  EXPECT_EQ(ZipAddFiles(1, archive.c_str(), 1, more), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "b.bin"}));
  EXPECT_EQ(ZipAddFiles(0, archive.c_str(), 1, more), 1) << "create mode starts a new archive";
  EXPECT_EQ(names(), (std::vector<std::string>{"b.bin"}));
}

}  // namespace
