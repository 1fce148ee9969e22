/*
 * Checks the map tool's error log through its real output file, reading back the exact bytes after
 * each failure. A failed jMem request reaches the log through the sink the fixture attaches, while
 * other messages go straight through ErrorLog_Printf. The fixture pins clock and time zone, so the
 * banner's time can be compared as text. Whether the banner was already written outlasts a single
 * test, so it must be forgotten before each one.
 */
#include "kwlib/maptool/log/error_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kwlib/memory/jmem.h"
#include "kwlib/files/time_stamps.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in a folder of its own (the log lies in the current folder)
// at a fixed local time.
struct MapToolErrorLogTest : ::testing::Test {
  MapToolErrorLogTest() {
    previous = fs::current_path();
    // The process id keeps test processes that run side by side out of each other's folder.
    folder = fs::temp_directory_path() / ("maptool_log_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::current_path(folder);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    kwlib::setClockForTesting([] { return std::time_t(1700000000); });  // 2023-11-14 22:13:20 UTC
    kwlib::maptool::ErrorLog_ForgetBannerForTesting();
    kwlib::maptool::ErrorLog_AttachAllocator();
  }
  ~MapToolErrorLogTest() override {
    // The sink goes first, so that no later allocation failure writes to the log during the
    // teardown.
    jMem_SetLogSink(nullptr);
    jMem_FailRequests(0, 0);
    kwlib::setClockForTesting({});
    // The process must leave the folder before it is deleted, as some platforms refuse to remove a
    // current folder.
    fs::current_path(previous);
    fs::remove_all(folder);
  }
  static std::string logText() {
    std::ifstream in(kwlib::maptool::kErrorLogName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path previous, folder;
};

TEST_F(MapToolErrorLogTest, NoFailureNoFile) {
  void* block = jMem_Alloc(64, "jNdxCache", 10);
  jMem_Free(block, "jNdxCache", 11);
  EXPECT_FALSE(fs::exists(kwlib::maptool::kErrorLogName));
}

TEST_F(MapToolErrorLogTest, TheFirstFailureOfARunWritesTheBanner) {
  jMem_FailRequests(2, 1);  // the third allocation fails
  std::vector<void*> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(jMem_Alloc(100, "C:\\src\\jNdxXI.cpp", 200 + i));
  EXPECT_EQ(blocks[2], nullptr);
  const std::string banner = ">\r\n2023-11-14 22:13:20 start log\r\n";
  EXPECT_EQ(logText(), banner + "no 100 bytes in jNdxXI.cpp at 202\r\n");
  jMem_FailRequests(0, 1);
  // The request for 7 bytes is logged as 8, the size after rounding up, while 100 above stays 100.
  EXPECT_EQ(jMem_Alloc(7, "jMem", 2053), nullptr);
  EXPECT_EQ(logText(), banner + "no 100 bytes in jNdxXI.cpp at 202\r\nno 8 bytes in jMem at 2053\r\n");
  for (void* block : blocks) jMem_Free(block, "test", 0);
}

TEST_F(MapToolErrorLogTest, ALogPastOneMebibyteIsEmptiedFirst) {
  {
    std::ofstream big(kwlib::maptool::kErrorLogName, std::ios::binary);
    big << std::string(kwlib::maptool::kErrorLogLimitBytes + 1, 'x');
  }
  kwlib::maptool::ErrorLog_Printf("short read in %s", "jNdxDralt");
  EXPECT_EQ(logText(), ">\r\n2023-11-14 22:13:20 start log\r\nshort read in jNdxDralt\r\n");
  // At the limit itself the log is kept.
  {
    std::ofstream big(kwlib::maptool::kErrorLogName, std::ios::binary);
    big << std::string(kwlib::maptool::kErrorLogLimitBytes, 'x');
  }
  kwlib::maptool::ErrorLog_Printf("kept");
  // Four letters plus CR LF make the 6 bytes; the banner is not repeated.
  EXPECT_EQ(fs::file_size(kwlib::maptool::kErrorLogName), std::uintmax_t(kwlib::maptool::kErrorLogLimitBytes) + 6);
  kwlib::maptool::ErrorLog_Printf(nullptr);
  EXPECT_EQ(fs::file_size(kwlib::maptool::kErrorLogName), std::uintmax_t(kwlib::maptool::kErrorLogLimitBytes) + 6);
}

}  // namespace
