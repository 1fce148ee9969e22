// The archive written at its end on several threads: what a reader sees is
// what adding each file with minizip on one thread gives, members are
// readable after a flush, and a failure is told where the serial writing
// would meet it.

#include "kwlib/container/zip_append_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kwlib/container/zip_rewrite.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ZipAppendWriterTest : ::testing::Test {
  ZipAppendWriterTest() {
    folder = fs::temp_directory_path() / ("zip_append_writer_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "files");
  }
  ~ZipAppendWriterTest() override { fs::remove_all(folder); }
  std::string file(const std::string& name, const std::string& content) {
    const fs::path path = folder / "files" / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  // What a reader sees of the archive the files give when each is added on
  // this thread by minizip's own deflate: the first batch into a new
  // archive, every later one appended by a rewrite.
  kwtest::ZipSeen serialArchive(const std::vector<std::vector<std::string>>& batches) {
    const std::string path = (folder / "serial.zip").string();
    fs::remove(path);
    for (const std::vector<std::string>& batch : batches) {
      std::vector<const char*> files;
      for (const std::string& name : batch) files.push_back(name.c_str());
      EXPECT_TRUE(kwlib::zipReplaceMembers(path.c_str(), static_cast<std::uint32_t>(files.size()), files.data()))
          << kwlib::zipLastError();
    }
    return kwtest::zipAsSeen(path);
  }
  static void expectSeenAs(const kwtest::ZipSeen& expected, const std::string& path, const std::string& label) {
    const kwtest::ZipSeen seen = kwtest::zipAsSeen(path);
    EXPECT_EQ(seen.directory, expected.directory) << label;
    EXPECT_TRUE(seen.contents == expected.contents) << label << ": members unpack to other bytes";
  }
  fs::path folder;
};

// Member kinds of a package: empty, one byte, text, bytes that do not
// compress, long runs, and files past the writer's limits (more than the
// pending bytes, larger than a file it holds whole). The threads change
// nothing, not even how the members are deflated.
TEST_F(ZipAppendWriterTest, GivesWhatTheSerialWritingGivesWhateverTheThreads) {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "cell " + std::to_string(i * 7 % 113) + " | N 47.1 W 9.5\n";
  const std::vector<std::vector<std::string>> batches = {
      {file("Empty.bin", ""), file("One.bin", "x"), file("Text.txt", text)},
      {file("Noise.qnm", kwtest::noiseBytes(300000)), file("Runs.qnm", std::string(3000000, 'r') + text)},
      {file("Catalog", "#catalogue\n" + text.substr(0, 999))},
      {file("Large.ndx", kwtest::noiseBytes(700000, 7) + std::string(600000, 'z')), file("Tail.tnm", "end")},
  };
  const kwtest::ZipSeen expected = serialArchive(batches);
  ASSERT_EQ(expected.contents.size(), 8u);
  const kwlib::ZipAppendLimits small{200000, 1000000};
  for (const kwlib::ZipAppendLimits& limits : {kwlib::ZipAppendLimits{}, small}) {
    std::string firstArchive;
    for (unsigned threads : {0u, 1u, 4u}) {
      const std::string path = (folder / ("parallel" + std::to_string(threads) + ".zip")).string();
      fs::remove(path);
      {
        kwlib::ZipAppendWriter writer(path, threads, limits);
        for (std::size_t b = 0; b < batches.size(); ++b) {
          std::vector<const char*> files;
          for (const std::string& name : batches[b]) files.push_back(name.c_str());
          ASSERT_EQ(writer.add(static_cast<std::uint32_t>(files.size()), files.data(), false), int(files.size()))
              << kwlib::zipLastError();
          // A flush between batches opens the archive again for the rest.
          if (b == 1) {
            ASSERT_TRUE(writer.flush()) << kwlib::zipLastError();
          }
        }
        ASSERT_TRUE(writer.flush()) << kwlib::zipLastError();
        EXPECT_TRUE(writer.holds("catalog"));
        EXPECT_FALSE(writer.holds("Router.ndx"));
        EXPECT_GE(writer.bytesWritten(), fs::file_size(path));
      }
      const std::string label = std::to_string(threads) + " threads, pending bytes " + std::to_string(limits.pendingBytes);
      expectSeenAs(expected, path, label);
      if (firstArchive.empty()) firstArchive = fileText(path);
      EXPECT_TRUE(fileText(path) == firstArchive) << label << ": the bytes differ from those of 0 threads";
    }
  }
}

// The process's first checksums are taken on several threads at once (run
// alone, as tools/thread_check does, nothing took one before; the members
// are large enough that one thread still deflates while the next takes its
// first checksum, even under the checker): the members still read back as
// the serial writing gives them.
TEST_F(ZipAppendWriterTest, TheFirstMembersOfAProcessGoInOnSeveralThreads) {
  std::vector<std::string> batch;
  for (int i = 0; i < 8; ++i)
    batch.push_back(file("Member" + std::to_string(i) + ".bin", kwtest::noiseBytes(400000 + 1000 * i, i + 1)));
  const kwtest::ZipSeen expected = serialArchive({batch});
  const std::string path = (folder / "first.zip").string();
  {
    kwlib::ZipAppendWriter writer(path, 4);
    std::vector<const char*> files;
    for (const std::string& name : batch) files.push_back(name.c_str());
    ASSERT_EQ(writer.add(static_cast<std::uint32_t>(files.size()), files.data(), false), int(files.size()))
        << kwlib::zipLastError();
    ASSERT_TRUE(writer.flush()) << kwlib::zipLastError();
  }
  expectSeenAs(expected, path, "4 threads");
}

// Held writes leave the archive as the last flush wrote it, byte for byte,
// however large or many the members handed over meanwhile (past both
// limits: nothing may wait for a write); released, the archive is the
// serial writing's to a reader. A writer without threads cannot hold.
TEST_F(ZipAppendWriterTest, HeldMembersWaitUnwrittenAndThenGiveTheSerialBytes) {
  const std::string catalog = file("Catalog", "#cells\n"), cell = file("A1.qnm", kwtest::noiseBytes(50000));
  const std::string index = file("Router.ndx", kwtest::noiseBytes(400000, 3) + std::string(900000, 'i'));
  const std::string search = file("m.ist", kwtest::noiseBytes(300000, 5)), towns = file("m.tnm", "towns");
  const kwtest::ZipSeen expected = serialArchive({{catalog, cell}, {index, search, towns}});
  const kwlib::ZipAppendLimits small{200000, 1000000};
  for (unsigned threads : {1u, 4u}) {
    const std::string path = (folder / ("held" + std::to_string(threads) + ".zip")).string();
    fs::remove(path);
    kwlib::ZipAppendWriter writer(path, threads, small);
    const char* first[] = {catalog.c_str(), cell.c_str()};
    ASSERT_EQ(writer.add(2, first, false), 2);
    ASSERT_TRUE(writer.flush());
    const std::string flushed = fileText(path);
    ASSERT_TRUE(writer.holdWrites());
    const char* second[] = {index.c_str(), search.c_str()};
    ASSERT_EQ(writer.add(2, second, false), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time enough to write, were it let
    EXPECT_TRUE(fileText(path) == flushed) << threads << " threads: written while held";
    std::string read;
    EXPECT_TRUE(kwlib::zipReadMemberOf(path.c_str(), "A1.qnm", 100000, &read)) << kwlib::zipLastError();
    writer.releaseWrites();
    const char* third[] = {towns.c_str()};
    ASSERT_EQ(writer.add(1, third, false), 1);
    ASSERT_TRUE(writer.flush()) << kwlib::zipLastError();
    expectSeenAs(expected, path, std::to_string(threads) + " threads");
  }
  kwlib::ZipAppendWriter withoutThreads((folder / "inline.zip").string(), 0);
  EXPECT_FALSE(withoutThreads.holdWrites());
}

// A file deflated ahead, on another thread while members go in, goes in at
// its own turn, also while writes are held and past the largest file held
// whole (a reader sees what plain adding gives); a file changed since
// (size or time) is read again. add() trusts the size and the time: a file rewritten
// in place with its time set back goes in as it was deflated.
TEST_F(ZipAppendWriterTest, AFileDeflatedAheadGoesInAtItsTurnUnlessChanged) {
  const std::string first = kwtest::noiseBytes(300000, 9) + std::string(1200000, 'n');
  const std::string longer = first + "more", other = kwtest::noiseBytes(first.size(), 4);
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    const std::string& added;  // the index's content in the archive
  };
  const auto timeOf = [](const std::string& path) { return fs::last_write_time(path); };
  const std::vector<Case> cases = {
      {"unchanged", [](const std::string&) {}, first},
      {"grown", [&](const std::string& path) { std::ofstream(path, std::ios::binary) << longer; }, longer},
      {"rewritten later",
       [&](const std::string& path) {
         const auto before = timeOf(path);
         std::ofstream(path, std::ios::binary) << other;
         fs::last_write_time(path, before + std::chrono::seconds(5));
       },
       other},
      {"rewritten, time set back",
       [&](const std::string& path) {
         const auto before = timeOf(path);
         std::ofstream(path, std::ios::binary) << other;
         fs::last_write_time(path, before);
       },
       first},
  };
  const kwlib::ZipAppendLimits small{200000, 1000000};
  for (const Case& c : cases) {
    for (const bool held : {false, true}) {
      const std::string cell = file("A1.qnm", kwtest::noiseBytes(400000, 2)), catalog = file("Catalog", "#cells\n");
      const std::string index = file("Router.ndx", first);
      const std::string path = (folder / "ahead.zip").string();
      fs::remove(path);
      {
        kwlib::ZipAppendWriter writer(path, 2, small);
        bool deflated = false;
        std::thread ahead([&] { deflated = writer.deflateAhead(index.c_str()); });
        const char* before[] = {cell.c_str(), catalog.c_str()};
        ASSERT_EQ(writer.add(2, before, false), 2);
        ahead.join();
        ASSERT_TRUE(deflated) << c.name;
        c.change(index);
        if (held) {
          ASSERT_TRUE(writer.flush());
          ASSERT_TRUE(writer.holdWrites());
        }
        const char* last[] = {index.c_str()};
        ASSERT_EQ(writer.add(1, last, false), 1) << c.name;
        ASSERT_TRUE(writer.flush()) << kwlib::zipLastError();
      }
      std::vector<std::string> names;
      ASSERT_TRUE(kwlib::zipListMembers(path.c_str(), &names));
      EXPECT_EQ(names, (std::vector<std::string>{"A1.qnm", "Catalog", "Router.ndx"})) << c.name;
      std::string read;
      ASSERT_TRUE(kwlib::zipReadMemberOf(path.c_str(), "Router.ndx", 4000000, &read)) << kwlib::zipLastError();
      EXPECT_TRUE(read == c.added) << c.name << (held ? ", held" : "");
      if (&c == &cases.front() && !held) {
        const std::string plain = (folder / "plain.zip").string();
        {
          kwlib::ZipAppendWriter writer(plain, 2, small);
          const char* all[] = {cell.c_str(), catalog.c_str(), index.c_str()};
          ASSERT_EQ(writer.add(3, all, false), 3);
        }
        expectSeenAs(kwtest::zipAsSeen(plain), path, "deflated ahead");
      }
    }
  }
  kwlib::ZipAppendWriter writer((folder / "none.zip").string(), 2);
  EXPECT_FALSE(writer.deflateAhead((folder / "files" / "missing.bin").string().c_str()));
}

// Files announced for deflating later go in at their turns, in order, as
// plain adding gives them. Those deflated while the bytes held left room go
// in as they were then (a file rewritten since, same size, time set back,
// shows it); one past the room, or handed over before its deflating began,
// is read at its turn.
TEST_F(ZipAppendWriterTest, FilesDeflatedLaterGoInAtTheirTurns) {
  struct Case {
    const char* name;
    std::size_t laterBytes;
    std::vector<bool> kept;  // empty: handed over at once, nothing rewritten
  };
  // Noise deflates to about its own size: 100 000, 120 000 and a few bytes.
  const std::vector<Case> cases = {
      {"room for all", std::size_t(1) << 20, {true, true, true}},
      {"room for the first and the last", 150000, {true, false, true}},
      {"no room", 0, {false, false, false}},
      {"handed over at once", std::size_t(1) << 20, {}},
  };
  const std::vector<std::string> names = {"A1.qnm", "B2.qnm", "C3.qnm"};
  const std::vector<std::string> before = {kwtest::noiseBytes(100000, 1), kwtest::noiseBytes(120000, 2),
                                           std::string(5000, 'c')};
  const std::vector<std::string> after = {kwtest::noiseBytes(100000, 3), kwtest::noiseBytes(120000, 4),
                                          std::string(5000, 'd')};
  for (const Case& c : cases) {
    const std::string catalog = file("Catalog", "#cells\n");
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < names.size(); ++k) paths.push_back(file(names[k], before[k]));
    const std::string path = (folder / "later.zip").string();
    fs::remove(path);
    std::vector<std::string> expected = {catalog};
    {
      kwlib::ZipAppendLimits limits;
      limits.laterBytes = c.laterBytes;
      kwlib::ZipAppendWriter writer(path, 2, limits);
      const char* first[] = {catalog.c_str()};
      ASSERT_EQ(writer.add(1, first, false), 1);
      std::vector<const char*> cells;
      for (const std::string& cell : paths) cells.push_back(cell.c_str());
      writer.deflateLater(static_cast<std::uint32_t>(cells.size()), cells.data());
      if (!c.kept.empty()) {
        writer.waitForAnnounced();
        for (std::size_t k = 0; k < paths.size(); ++k) {
          const auto time = fs::last_write_time(paths[k]);
          std::ofstream(paths[k], std::ios::binary) << after[k];
          fs::last_write_time(paths[k], time);
        }
      }
      ASSERT_EQ(writer.add(static_cast<std::uint32_t>(cells.size()), cells.data(), false), 3) << c.name;
      ASSERT_TRUE(writer.flush()) << kwlib::zipLastError();
    }
    fs::create_directories(folder / "expected");
    for (std::size_t k = 0; k < names.size(); ++k) {
      const bool old = c.kept.empty() || c.kept[k];
      const fs::path plain = folder / "expected" / names[k];
      std::ofstream(plain, std::ios::binary) << (old ? before[k] : after[k]);
      fs::last_write_time(plain, fs::last_write_time(paths[k]));  // the same date in the directory
      expected.push_back(plain.string());
    }
    expectSeenAs(serialArchive({expected}), path, c.name);
  }
}

TEST_F(ZipAppendWriterTest, AFlushedMemberCanBeReadWhileTheWriterGoesOn) {
  const std::string path = (folder / "package.zip").string();
  kwlib::ZipAppendWriter writer(path, 4);
  const std::string catalog = file("Catalog", "#cells\n"), cell = file("A1.qnm", kwtest::noiseBytes(50000));
  const char* first[] = {catalog.c_str(), cell.c_str()};
  ASSERT_EQ(writer.add(2, first, false), 2);
  ASSERT_TRUE(writer.flush());
  std::string read;
  ASSERT_TRUE(kwlib::zipReadMemberOf(path.c_str(), "catalog", 1000, &read)) << kwlib::zipLastError();
  EXPECT_EQ(read, "#cells\n");
  const std::string index = file("Router.ndx", "index");
  const char* second[] = {index.c_str()};
  ASSERT_EQ(writer.add(1, second, false), 1);
  ASSERT_TRUE(writer.flush());
  std::vector<std::string> names;
  ASSERT_TRUE(kwlib::zipListMembers(path.c_str(), &names));
  EXPECT_EQ(names, (std::vector<std::string>{"Catalog", "A1.qnm", "Router.ndx"}));
}

// What is wrong with a caller's file is told by the add that hands it over,
// as the serial writing tells it: an unsafe name refuses the call, an
// unreadable file ends it after the files before it (or is left out).
TEST_F(ZipAppendWriterTest, AFileThatCannotBeAddedIsToldByItsOwnCall) {
  const std::string path = (folder / "package.zip").string();
  kwlib::ZipAppendWriter writer(path, 4);
  const std::string a = file("a.bin", "A"), c = file("c.bin", "C");
  const std::string missing = (folder / "files" / "b.bin").string(), folderPath = (folder / "files").string();
  const char* unsafe[] = {a.c_str(), "files/.."};
  EXPECT_EQ(writer.add(2, unsafe, false), 0);
  EXPECT_NE(std::string(kwlib::zipLastError()).find("unsafe"), std::string::npos);
  const char* files[] = {a.c_str(), missing.c_str(), c.c_str()};
  EXPECT_EQ(writer.add(3, files, false), 1);
  EXPECT_NE(std::string(kwlib::zipLastError()).find("b.bin' cannot be added"), std::string::npos);
  const char* skipping[] = {folderPath.c_str(), c.c_str()};
  EXPECT_EQ(writer.add(2, skipping, true), 1);
  ASSERT_TRUE(writer.flush()) << "nothing failed after the files were read";
  std::vector<std::string> names;
  ASSERT_TRUE(kwlib::zipListMembers(path.c_str(), &names));
  EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "c.bin"}));
}

// Writing that fails (here: past a file-size limit, as on a full disk)
// stops the writing; the failure, naming the member, is told by the flush,
// and again by every later one.
TEST_F(ZipAppendWriterTest, AFailedWriteIsToldByEveryFlushAfterIt) {
  for (unsigned threads : {0u, 4u}) {
    const std::string path = (folder / ("full" + std::to_string(threads) + ".zip")).string();
    const std::string small = file("small.bin", "small"), big = file("big.bin", kwtest::noiseBytes(400000));
    const std::string after = file("after.bin", "after");
    struct sigaction ignore {}, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &before);
    rlimit limit{}, saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 200000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool flushed = true, again = true;
    int handed = 0;
    std::string why;
    {
      kwlib::ZipAppendWriter writer(path, threads);
      const char* files[] = {small.c_str(), big.c_str(), after.c_str()};
      handed = writer.add(3, files, false);
      flushed = writer.flush();
      why = kwlib::zipLastError();
      again = writer.flush();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(handed, 3) << threads << " threads: the files could all be read";
    EXPECT_FALSE(flushed) << threads;
    EXPECT_FALSE(again) << threads << ": told again";
    EXPECT_NE(why.find("'big.bin' cannot be written"), std::string::npos) << why;
  }
}

}  // namespace
