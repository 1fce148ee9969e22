/*
 * Checks how files are put into a zip archive: which members are replaced, kept or refused, and
 * what the archive holds after a failure. The tests build small archives in a scratch folder, call
 * ZipReplaceFiles or its two helpers, and read the members back raw, so that a needless
 * recompression shows. In the second half the job names a staged package, and the same calls hand
 * their members to a writer held by the job. FlushStagedPackage makes the archive readable midway;
 * FinishStagedPackage has to come last, and it reports writes that failed after their call had
 * returned.
 */
#include "export/package_runtime/zip_members.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "kwlib/container/zip_rewrite.h"
#include "tests/export/package_runtime/zip_member_fixture.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace fs = std::filesystem;
using zipmembers::Member;
using zipmembers::RawMember;

struct ZipMembersTest : ::testing::Test {
  ZipMembersTest() {
    // The process id keeps test programs running side by side apart, and the remove_all clears
    // what an earlier process with the same id may have left.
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
    // Callers pass c_str() pointers on to the zip functions, so they must keep the returned string
    // in a variable until the call is over.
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
  // The file is spelled Catalog and the member catalog: names match without regard to case, the
  // file's spelling wins, and the new member goes to the end. The two kept members therefore move
  // up from 1 and 2 to 0 and 1.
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

// With no archive to protect, the missing file is simply passed over and the count is 2 of 3.
// Members take the bare file name, so a/b/Router.ndx is stored as Router.ndx.
TEST_F(ZipMembersTest, AMissingArchiveIsCreatedWithTheFilesThatCanBeAdded) {
  const std::string router = file("a/b/Router.ndx", "graph");
  const std::string other = file("other.bin", "x");
  const std::string missing = (folder / "work" / "absent.bin").string();
  const char* files[] = {router.c_str(), missing.c_str(), other.c_str()};
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 3, files), 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"Router.ndx", "other.bin"}));
}

// Unlike the case of a new archive, one missing file makes the whole call give 0 here, and even
// b.bin, which could be read, is not replaced.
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
  // Offsets 8 and 10 of the end record hold the member count of this disk and of the whole
  // archive, two bytes each with the low byte first. Both go from 3 to 2, so c.bin is no longer
  // counted.
  bytes[end + 8] = bytes[end + 10] = 2;
  zipmembers::writeText(archive, bytes);
  const std::string b = file("b.bin", "new B");
  const char* files[] = {b.c_str()};
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 0);
  EXPECT_EQ(zipmembers::fileText(archive), bytes);
}

// Neither name is in the archive yet. The old members must stay in front with their raw bytes, and
// the new ones follow in the order given.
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
  // One name climbs out of the folder and the other starts at the root. The call must give 0
  // whether it only adds c.bin or replaces a.bin, though the odd member itself is not touched by
  // either.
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
  // The leftover is not even a zip file, so opening it to append would fail; it has to be
  // overwritten or removed first.
  zipmembers::writeText(archive + ".~.zip", "left by a crash");
  const std::string c = file("c.bin", "C");
  const char* files[] = {c.c_str()};
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "c.bin"}));
  EXPECT_FALSE(fs::exists(archive + ".~.zip"));
}

TEST_F(ZipMembersTest, ALongMemberNameFailsBeforeAnythingIsWritten) {
  // With the four characters of .bin the names are 62 and 63 long. The long one belongs to a
  // member that would merely be carried over, and that alone is enough to refuse replacing a.bin.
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

// Both x.bin and X.BIN match the one file, so both go and a single new member is added. The result
// counts files put in, not members taken out.
TEST_F(ZipMembersTest, ANameTwiceInTheArchiveIsReplacedTwice) {
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"x.bin", "1"}, {"keep.bin", "k"}, {"X.BIN", "2"}}));
  const std::string x = file("x.bin", "new");
  const char* files[] = {x.c_str()};
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"keep.bin", "x.bin"}));
}

TEST_F(ZipMembersTest, EachDropNameRemovesAtMostOneMemberTheLastOfItsName) {
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"a.bin", "1"}, {"b.bin", "b"}, {"A.bin", "2"}, {"c.bin", "c"}}));
  // a.bin matches the first and the third member and takes out the third, so the content 1
  // survives. C.BIN takes out c.bin, and missing.bin has no effect.
  const char* drops[] = {"a.bin", "missing.bin", "C.BIN"};
  EXPECT_EQ(ZipCopyKeptMembers(drops, archive.c_str(), 3), 2);
  // The kept members are written to the temporary name beside the archive, which is where this
  // test has to look for them.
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
  // A missing file and a folder are skipped without failing the call, which counts a.bin alone.
  const char* files[] = {a.c_str(), missing.c_str(), subfolder.c_str()};
  EXPECT_EQ(ZipAddFiles(0, archive.c_str(), 3, files), 1);
  const std::string b = file("b.bin", "B");
  const char* more[] = {b.c_str()};
  // A first argument of 1 appends to the archive; 0, as above and below, starts it anew and loses
  // what it held.
  EXPECT_EQ(ZipAddFiles(1, archive.c_str(), 1, more), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "b.bin"}));
  EXPECT_EQ(ZipAddFiles(0, archive.c_str(), 1, more), 1) << "create mode starts a new archive";
  EXPECT_EQ(names(), (std::vector<std::string>{"b.bin"}));
}


// The export's package in the making: members handed to its writer come out
// as the rewrites of the serial writing give them, byte for byte, with any
// number of deflating threads.
struct StagedPackageTest : ZipMembersTest {
  // An existing file is returned untouched and content is ignored. Writing it again would change
  // its date and so make the packages of two runs differ.
  std::string fileOnce(const std::string& name, const std::string& content) {
    const fs::path path = folder / "work" / name;
    return fs::exists(path) ? path.string() : file(name, content);
  }
  // Kinds of package members: empty, tiny, text, bytes that do not
  // compress, long runs, and a large index.
  std::vector<std::string> cells() {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "cell " + std::to_string(i * 13 % 97) + " 47.1 9.5 0 0 0\n";
    std::string noise(200000, '\0');
    unsigned seed = 77;
    // A fixed seed gives the same noise in every run. Unsigned overflow wraps by definition, and
    // the shift takes the top byte, as the low bits of such a generator repeat quickly.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    std::vector<std::string> files;
    for (int i = 0; i < 24; ++i) {
      // i runs from 0 to 23, so the names go from 260010ROADS.qnm to 260033ROADS.qnm.
      const std::string name = "2600" + std::to_string(10 + i) + "ROADS.qnm";
      // The remainder by 4 picks the kind: 0 is empty, 1 a piece of text, 2 noise, 3 a long run
      // followed by text. For i = 23 the run is 1150000 letters x.
      const std::string content = i % 4 == 0   ? std::string()
                                  : i % 4 == 1 ? text.substr(0, std::size_t(i) * 997)
                                  : i % 4 == 2 ? noise.substr(std::size_t(i) * 10)
                                               : std::string(std::size_t(i) * 50000, char('a' + i)) + text;
      files.push_back(file(name, content));
    }
    return files;
  }
  // The calls of an export: the first makes the package (a missing file is
  // left out), a batch of cells, a member replaced, the last members. The
  // files are made once: their dates go into the package.
  std::vector<int> export_(ConversionJob& exportJob, const std::vector<std::string>& cellFiles) {
    const std::string catalog = fileOnce("Catalog", "#first\n"), router = fileOnce("InfRouter.qnm", std::string(900000, 'r'));
    const std::string missing = (folder / "work" / "absent.qnm").string();
    // It lies in another folder but has the same bare name, so the third call replaces the Catalog
    // of the first.
    const std::string replacement = fileOnce("again/Catalog", "#second\n");
    const std::string ndx = fileOnce("Router.ndx", zipmembers::fileText(cellFiles[2]) + std::string(2000000, 'n'));
    std::vector<int> results;
    const char* first[] = {catalog.c_str(), missing.c_str(), router.c_str()};
    results.push_back(ZipReplaceFiles(exportJob, archive.c_str(), 3, first));
    std::vector<const char*> batch;
    for (const std::string& cell : cellFiles) batch.push_back(cell.c_str());
    results.push_back(ZipReplaceFiles(exportJob, archive.c_str(), static_cast<std::uint32_t>(batch.size()), batch.data()));
    const char* replacing[] = {replacement.c_str()};
    results.push_back(ZipReplaceFiles(exportJob, archive.c_str(), 1, replacing));
    const char* last[] = {ndx.c_str()};
    results.push_back(ZipReplaceFiles(exportJob, archive.c_str(), 1, last));
    std::string failure;
    // EXPECT is used because the function returns a value, which ASSERT does not allow. A job
    // without a staged package must also finish with true.
    EXPECT_TRUE(FinishStagedPackage(exportJob, &failure)) << failure;
    return results;
  }
};

// A reader sees the package of the serial rewrites; the threads change
// nothing, not even how the members are deflated.
TEST_F(StagedPackageTest, GivesWhatTheSerialRewritesGiveWhateverTheThreads) {
  const std::vector<std::string> cellFiles = cells();
  // No stagedPackage is set on this job, so its calls rewrite the archive one after another. The
  // 27 members are 2 from the first call, 24 cells and Router.ndx; the new Catalog takes the place
  // of the old one.
  ConversionJob serial;
  const std::vector<int> expectedResults = export_(serial, cellFiles);
  EXPECT_EQ(expectedResults, (std::vector<int>{2, 24, 1, 1}));
  const kwtest::ZipSeen expected = kwtest::zipAsSeen(archive);
  ASSERT_EQ(expected.contents.size(), 27u);
  std::string firstPackage;
  for (int threads : {0, 1, 4}) {
    // Each run must start without an archive, as the serial one did, or it would add to the
    // package of the run before.
    fs::remove(archive);
    ConversionJob staged;
    staged.stagedPackage = archive;
    staged.stagedPackageThreads = threads;
    EXPECT_EQ(export_(staged, cellFiles), expectedResults) << threads << " threads";
    EXPECT_FALSE(staged.stagedPackageWriter);
    EXPECT_EQ(staged.zipReplaceCalls, 4u);
    const kwtest::ZipSeen seen = kwtest::zipAsSeen(archive);
    EXPECT_EQ(seen.directory, expected.directory) << threads << " threads";
    EXPECT_TRUE(seen.contents == expected.contents) << threads << " threads: members unpack to other bytes";
    // The run with 0 threads sets the bytes that the others must match. The serial archive is
    // compared by its directory and contents instead, not byte by byte.
    if (firstPackage.empty()) firstPackage = zipmembers::fileText(archive);
    EXPECT_TRUE(zipmembers::fileText(archive) == firstPackage) << threads << " threads: the bytes differ";
  }
  EXPECT_EQ(names().back(), "Router.ndx");
}

// A step that reads the package back (the route index, the search data)
// flushes it first and finds every member handed over, also one whose file
// its writer deleted as soon as the call returned.
TEST_F(StagedPackageTest, AMemberHandedOverIsFoundByAReaderAfterAFlush) {
  job.stagedPackage = archive;
  job.stagedPackageThreads = 2;
  const std::vector<std::string> cellFiles = cells();
  std::vector<const char*> batch;
  for (const std::string& cell : cellFiles) batch.push_back(cell.c_str());
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), static_cast<std::uint32_t>(batch.size()), batch.data()), 24);
  const std::string expected = zipmembers::fileText(cellFiles[23]);
  // The files go away before any flush. The calls must therefore have taken in the contents before
  // returning, or the threads would find nothing to read.
  for (const std::string& cell : cellFiles) fs::remove(cell);
  const std::string catalog = file("Catalog", "#cells\n");
  const char* more[] = {catalog.c_str()};
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, more), 1);
  fs::remove(catalog);
  ASSERT_TRUE(FlushStagedPackage(job));
  std::string read;
  ASSERT_TRUE(kwlib::zipReadMemberOf(archive.c_str(), "Catalog", 100, &read)) << kwlib::zipLastError();
  EXPECT_EQ(read, "#cells\n");
  ASSERT_TRUE(kwlib::zipReadMemberOf(archive.c_str(), "260033ROADS.qnm", 10000000, &read)) << kwlib::zipLastError();
  EXPECT_TRUE(read == expected);
  // The export goes on after the reader.
  const std::string index = file("Router.ndx", "index");
  const char* last[] = {index.c_str()};
  // A flush does not end the package: the writer must still accept members until it is finished.
  // The 26 names at the end are 24 cells, Catalog and Router.ndx.
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, last), 1);
  std::string failure;
  ASSERT_TRUE(FinishStagedPackage(job, &failure)) << failure;
  EXPECT_EQ(names().size(), 26u);
  EXPECT_GE(job.zipReplaceBytes, fs::file_size(archive));
}

// A file that cannot be read fails the call that hands it over, as before:
// the files before it go in, the caller keeps its files and reports.
TEST_F(StagedPackageTest, AFileThatCannotBeReadFailsItsOwnCall) {
  job.stagedPackage = archive;
  job.stagedPackageThreads = 2;
  const std::string a = file("a.qnm", "A"), b = file("b.qnm", "B");
  const std::string missing = (folder / "work" / "gone.qnm").string();
  const char* first[] = {a.c_str()};
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, first), 1);
  const char* files[] = {b.c_str(), missing.c_str()};
  // The 0 covers the whole call although b.qnm went in before the missing file was reached. The
  // writer stays usable, so finishing still succeeds with both members.
  EXPECT_EQ(ZipReplaceFiles(job, archive.c_str(), 2, files), 0);
  std::string failure;
  EXPECT_TRUE(FinishStagedPackage(job, &failure)) << failure;
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qnm", "b.qnm"}));
}

// Writing that fails after the call returned (here past a file-size limit,
// as on a full disk) is told when the package is finished, naming the
// member; the export then fails as with a member that cannot be added.
TEST_F(StagedPackageTest, AFailedWriteIsToldWhenThePackageIsFinished) {
  job.stagedPackage = archive;
  job.stagedPackageThreads = 2;
  // Noise hardly shrinks when deflated, so 300000 bytes of it are sure to pass the limit of 100000
  // set below.
  std::string noise(300000, '\0');
  unsigned seed = 5;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const std::string small = file("small.qnm", "S"), big = file("big.qnm", noise);
  struct sigaction ignore {}, before{};
  // Going past the file-size limit raises SIGXFSZ, which would end the test program. Once it is
  // ignored, the write fails with an error instead.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  // Only the soft limit is lowered, after the input files were written; the hard limit stays, so
  // the old value can be put back.
  limit.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const char* files[] = {small.c_str(), big.c_str()};
  // The results are kept in variables and checked after the limit and the signal handler are
  // restored, since both apply to the whole process and would disturb later tests.
  const int added = ZipReplaceFiles(job, archive.c_str(), 2, files);
  std::string failure;
  const bool finished = FinishStagedPackage(job, &failure);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_EQ(added, 2) << "both files could be read";
  EXPECT_FALSE(finished);
  EXPECT_NE(failure.find("'big.qnm' cannot be written"), std::string::npos) << failure;
  EXPECT_FALSE(job.stagedPackageWriter);
}

}  // namespace
