#include "bench/common/scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// TMPDIR pointed at a folder of the test's own while it lives, so that the
// benchmarks' folders it makes and looks for are its own.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_tmp = fs::temp_directory_path() / ("scratch_folder_test_" + std::to_string(getpid()));
    fs::create_directories(m_tmp);
    const char* previous = std::getenv("TMPDIR");
    m_previous = previous ? previous : "";
    m_hadPrevious = previous != nullptr;
    setenv("TMPDIR", m_tmp.c_str(), 1);
  }
  void TearDown() override {
    if (m_hadPrevious) setenv("TMPDIR", m_previous.c_str(), 1);
    else unsetenv("TMPDIR");
    fs::remove_all(m_tmp);
  }

  fs::path folderOf(pid_t pid) const { return m_tmp / ("bench_" + std::to_string(pid)); }

  // A process that fills a scratch folder (a file and a sub-folder with a
  // file), tells the test through a pipe, and then waits: for the signal
  // the test sends, or for letExit(), on which it calls exit(1) as a
  // benchmark whose peer failed does.
  pid_t startChild(bool keeps = false) {
    int ready[2], go[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      close(go[1]);
      // As a benchmark started from a shell finds them, whatever the test runner set.
      std::signal(SIGINT, SIG_DFL);
      std::signal(SIGTERM, SIG_DFL);
      auto* scratch = new bench::ScratchFolder("bench");  // as a benchmark's, never destroyed
      if (keeps) scratch->keep();
      std::ofstream(scratch->file("package.qnm")) << "bytes";
      fs::create_directories(scratch->path() + "/out");
      std::ofstream(scratch->path() + "/out/member.txt") << "bytes";
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(2);
      if (read(go[0], &byte, 1) == 1) std::exit(1);
      _exit(3);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    m_go[child] = go[1];
    return child;
  }
  void letExit(pid_t child) {
    const char byte = 1;
    EXPECT_EQ(write(m_go[child], &byte, 1), 1);
  }
  // The child's status once it ended.
  int waitFor(pid_t child) {
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    close(m_go[child]);
    m_go.erase(child);
    return status;
  }

  fs::path m_tmp;

 private:
  std::string m_previous;
  bool m_hadPrevious = false;
  std::map<pid_t, int> m_go;
};

TEST_F(ScratchFolderTest, ARunEndedBySignalOrByExitLeavesNoFolder) {
  for (const int number : {SIGTERM, SIGINT, 0}) {
    const pid_t child = startChild();
    ASSERT_TRUE(fs::exists(folderOf(child) / "out" / "member.txt")) << number;
    if (number != 0) kill(child, number);
    else letExit(child);
    const int status = waitFor(child);
    // The signal still ends the process as it would have.
    if (number != 0) EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << number;
    else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_FALSE(fs::exists(folderOf(child))) << "ended by " << number;
  }
}

TEST_F(ScratchFolderTest, AKeptFolderStaysAfterANormalExitButNotAfterASignal) {
  const pid_t exited = startChild(true);
  const pid_t stopped = startChild(true);
  letExit(exited);
  kill(stopped, SIGTERM);
  waitFor(exited);
  waitFor(stopped);
  EXPECT_TRUE(fs::exists(folderOf(exited) / "package.qnm"));
  EXPECT_FALSE(fs::exists(folderOf(stopped)));
  // Kept on purpose: the benchmark's next start leaves it for the user.
  const bench::ScratchFolder next("bench");
  EXPECT_TRUE(fs::exists(folderOf(exited) / "package.qnm"));
}

// A run killed outright leaves its folder: the next start removes it, and
// only folders of this benchmark whose process is gone.
TEST_F(ScratchFolderTest, TheNextStartRemovesTheFoldersOfProcessesThatAreGone) {
  const pid_t killed = startChild();
  kill(killed, SIGKILL);
  waitFor(killed);
  ASSERT_TRUE(fs::exists(folderOf(killed) / "out" / "member.txt"));
  const fs::path alive = folderOf(getppid()), other = m_tmp / ("other_bench_" + std::to_string(killed)),
                 notAPid = m_tmp / "bench_12x";
  for (const fs::path& folder : {alive, other, notAPid}) fs::create_directories(folder);

  const bench::ScratchFolder next("bench");
  EXPECT_FALSE(fs::exists(folderOf(killed)));
  for (const fs::path& folder : {alive, other, notAPid}) EXPECT_TRUE(fs::exists(folder)) << folder;
}

}  // namespace
