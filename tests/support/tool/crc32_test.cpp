/*
 * Checks the CRC-32 functions against known values and against each other: the bytewise update,
 * the bit-by-bit step and the whole-file form must agree. The file tests write their input into a
 * scratch folder first. A last test looks at the local time record.
 */
#include "support/tool/crc32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/tool/file_utils.h"

namespace {

namespace fs = std::filesystem;

// The bitwise step works on the raw register, so the start with all ones and the final inversion
// are done here; Tool_Crc32Update takes and returns finished values.
std::uint32_t bitwiseCrc(const std::string& bytes) {
  std::uint32_t reg = 0xFFFFFFFFu;
  for (unsigned char b : bytes) reg = Tool_Crc32Bitwise(reg, b);
  return ~reg;
}

TEST(Crc32, StandardCheckValueAllWays) {
  const std::string digits = "123456789";
  EXPECT_EQ(Tool_Crc32Update(0, digits.data(), digits.size()), 0xCBF43926u);
  EXPECT_EQ(bitwiseCrc(digits), 0xCBF43926u);
  EXPECT_EQ(Tool_Crc32Update(0, "", 0), 0u);
  // Null data gives 0, whatever the earlier value and the length.
  EXPECT_EQ(Tool_Crc32Update(0x1234, nullptr, 5), 0u);
  EXPECT_EQ(Tool_Crc32Table()[1], 0x77073096u);
  EXPECT_EQ(Tool_Crc32Table()[255], 0x2D02EF8Du);
}

TEST(Crc32, PiecesGiveTheSameValueAsTheWhole) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7 + 3);
  const std::uint32_t whole = Tool_Crc32Update(0, data.data(), data.size());
  EXPECT_EQ(whole, bitwiseCrc(data));
  // The splits include an empty first piece, both sides of eight bytes and a last piece of one
  // byte.
  for (std::size_t split : {0u, 1u, 7u, 8u, 9u, 999u}) {
    const std::uint32_t first = Tool_Crc32Update(0, data.data(), split);
    EXPECT_EQ(Tool_Crc32Update(first, data.data() + split, data.size() - split), whole) << split;
  }
}

class FileCrcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    m_folder = fs::temp_directory_path() / ("tool_crc_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(m_folder / name, std::ios::binary) << bytes;
    return (m_folder / name).string();
  }
  fs::path m_folder;
};

TEST_F(FileCrcTest, WholeFiles) {
  std::uint32_t crc = 1;
  EXPECT_EQ(Tool_FileCrc32(write("digits.txt", "123456789").c_str(), &crc), 0);
  EXPECT_EQ(crc, 0xCBF43926u);
  EXPECT_EQ(Tool_FileCrc32(write("empty", "").c_str(), &crc), 0);
  EXPECT_EQ(crc, 0u);

  // Larger than one read block, so the CRC is continued across blocks.
  std::string big(200000, '\0');
  // The first term alone repeats every 256 bytes; the second shifts the pattern every 512, so
  // neighbouring blocks differ.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 9));
  EXPECT_EQ(Tool_FileCrc32(write("big.bin", big).c_str(), &crc), 0);
  EXPECT_EQ(crc, Tool_Crc32Update(0, big.data(), big.size()));

  // A name written as on Windows, in another letter case.
  const std::string windowsName = m_folder.string() + "\\DIGITS.TXT";
  EXPECT_EQ(Tool_FileCrc32(windowsName.c_str(), &crc), 0);
  EXPECT_EQ(crc, 0xCBF43926u);
}

// The 77 shows whether a failed call touched the result.
TEST_F(FileCrcTest, FailuresLeaveOrReportTheValue) {
  std::uint32_t crc = 77;
  EXPECT_EQ(Tool_FileCrc32((m_folder / "missing").c_str(), &crc), -1);
  EXPECT_EQ(crc, 77u);
  EXPECT_EQ(Tool_FileCrc32(nullptr, &crc), -1);
  // A folder opens but cannot be read: the CRC of nothing read is stored.
  EXPECT_EQ(Tool_FileCrc32(m_folder.c_str(), &crc), -1);
  EXPECT_EQ(crc, 0u);
}

// The clock's value is unknown here, so only ranges can be checked.
TEST(LocalTime, FillsAPlausibleCalendarRecord) {
  ToolSystemTime time{};
  Tool_LocalTime(&time);
  EXPECT_GE(time.year, 2024);
  EXPECT_GE(time.month, 1);
  EXPECT_LE(time.month, 12);
  EXPECT_LE(time.dayOfWeek, 6);
  EXPECT_GE(time.day, 1);
  EXPECT_LE(time.hour, 23);
  EXPECT_LE(time.milliseconds, 999);
}

}  // namespace
