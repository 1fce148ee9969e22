// The exclusive lock on a file: one holder at a time, a file left by a holder
// that ended found as such, and a waiter that never ends up holding a file
// its holder removed.

#include "platform/win/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace platform::win {
namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path = fs::temp_directory_path() / ("kwlock-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::string lockFileContent(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileLock, OneHolderAtATimeAndALeftFileIsFoundAsSuch) {
  Folder folder;
  const fs::path file = folder.path / "x.lock";
  const LockedFile first = openLocked(file, false);
  ASSERT_GE(first.fd, 0);
  EXPECT_FALSE(first.existed);
  // Another open file description, as another process has: refused at once.
  const LockedFile second = openLocked(file, false);
  EXPECT_EQ(second.fd, -1);
  EXPECT_EQ(second.error, EWOULDBLOCK);
  // A holder that ends without removing its file (killed) leaves it unheld.
  ASSERT_EQ(::write(first.fd, "left", 4), 4);
  ::close(first.fd);
  const LockedFile third = openLocked(file, false);
  ASSERT_GE(third.fd, 0);
  EXPECT_TRUE(third.existed);
  EXPECT_EQ(lockFileContent(file), "left") << "never truncated";
  ::close(third.fd);
  EXPECT_EQ(openLocked(folder.path / "missing" / "x.lock", false).error, ENOENT);
}

// A holder that is done removes its file while holding it; the waiter then
// holds a fresh file under the name, never the removed one.
TEST(FileLock, AWaiterGetsTheNameNotTheRemovedFile) {
  Folder folder;
  const fs::path file = folder.path / "x.lock";
  const LockedFile holder = openLocked(file, false);
  ASSERT_GE(holder.fd, 0);
  LockedFile waiter;
  std::thread waiting([&] { waiter = openLocked(file, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fs::remove(file);
  ::close(holder.fd);
  waiting.join();
  ASSERT_GE(waiter.fd, 0);
  EXPECT_FALSE(waiter.existed);
  struct stat held {}, named {};
  ASSERT_EQ(::fstat(waiter.fd, &held), 0);
  ASSERT_EQ(::stat(file.c_str(), &named), 0);
  EXPECT_EQ(held.st_ino, named.st_ino);
  ::close(waiter.fd);
}

}  // namespace
}  // namespace platform::win
