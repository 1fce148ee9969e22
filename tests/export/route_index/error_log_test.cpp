/*
 * Checks that error lines are appended to a text file beside the program, including those written
 * when an allocation fails. The fixture moves the program folder to a temporary directory of this
 * process, so a test starts without a log and reads it back whole. The allocator's log sink and
 * its forced failures are global state, which the destructor resets before the folder goes.
 */
#include "export/route_index/error_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "kwlib/memory/jmem.h"
#include "platform/win/files.h"

namespace {

namespace fs = std::filesystem;

struct ErrorLogTest : ::testing::Test {
  ErrorLogTest() {
    folder = fs::temp_directory_path() / ("error_log_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    platform::win::setProgramFolderForTesting(folder);
  }
  ~ErrorLogTest() override {
    jMem_SetLogSink(nullptr);
    jMem_FailRequests(0, 0);
    platform::win::setProgramFolderForTesting({});
    fs::remove_all(folder);
  }
  std::string logText() const {
    std::ifstream in(ErrorLog_Path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path folder;
};

TEST_F(ErrorLogTest, LinesGoBesideTheProgramNamedAfterIt) {
  EXPECT_EQ(ErrorLog_Path(), folder / (platform::win::programName() + ".errors.txt"));
  EXPECT_FALSE(fs::exists(ErrorLog_Path()));
  ErrorLog_Printf("first %d", 1);
  // A null format writes nothing, not even an empty line.
  ErrorLog_Printf(nullptr);
  ErrorLog_Printf("second %s", "line");
  EXPECT_EQ(logText(), "first 1\nsecond line\n");
}

TEST_F(ErrorLogTest, AllocatorFailuresAreLogged) {
  ErrorLog_AttachAllocator();
  // Makes the next request fail and lets the one after it through.
  jMem_FailRequests(0, 1);
  EXPECT_EQ(jMem_Alloc(100, "C:\\work\\route\\jMem", 2053), nullptr);
  void* block = jMem_Alloc(100, "jMem", 2053);
  EXPECT_NE(block, nullptr);
  jMem_Free(block, "jMem", 2058);
  // Only the part of the source name after its last backslash is logged, and the successful
  // request adds no line.
  EXPECT_EQ(logText(), "no 100 bytes in jMem at 2053\n");
}

TEST_F(ErrorLogTest, AnUnwritableLogDropsTheLine) {
  fs::create_directories(ErrorLog_Path());  // a folder where the file should be
  ErrorLog_Printf("lost");
  EXPECT_TRUE(fs::is_directory(ErrorLog_Path()));
}

}  // namespace
