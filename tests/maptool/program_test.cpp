// Runs the KWMapTool program on files made here. The container checksum is
// computed by this test's own bit-by-bit routine, not by the library.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/kwlib/test_support.h"
#include "tests/maptool/program_runner.h"

namespace {

using kwtest::TempFolder;
using maptooltest::Result;
using maptooltest::runMapTool;

std::uint32_t independentChecksum(const std::string& bytes) {
  std::uint32_t state = 0;
  for (unsigned char byte : bytes)
    for (int bit = 0; bit < 8; ++bit, byte >>= 1)
      state = ((state ^ byte) & 1) ? (state >> 1) ^ 0xEDB88321u : state >> 1;
  return state;
}

void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A container head with its stored checksum and conversion time, and some members.
std::string container() {
  std::string bytes(300, '\0');
  bytes.replace(0, 4, "PMWK");
  putU32(bytes, 20, 132);
  putU32(bytes, 100, 70);
  putU32(bytes, 104, ((((2014 - 2011) * 13 + 2) * 32 + 21) * 24 + 10) * 60 + 30);
  for (std::size_t i = 132; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37);
  putU32(bytes, 16, independentChecksum(bytes));
  return bytes;
}

TEST(MapToolProgram, NoArgumentsPrintsUsageAndFails) {
  const Result result = runMapTool({});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("Command line format:\n"), std::string::npos);
  EXPECT_NE(result.output.find("Type=MakeLangXml InXml="), std::string::npos);
}

TEST(MapToolProgram, UnknownTypeIsRefused) {
  const Result result = runMapTool({"Type=X"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Incorret value of 'Type' keyword");
}

TEST(MapToolProgram, ContainerTestReportsCorrectAndIncorrectChecksums) {
  TempFolder folder;
  std::string bytes = container();
  const auto good = folder.write("good.kwmap", bytes);
  Result result = runMapTool({"Type=KwMapTest", "InFile=" + good.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Map '" + good.string() + "' converted 21-2-2014 10:30 has correct crc. ");

  bytes[200] ^= 0x01;  // any byte outside the checksum word
  const auto bad = folder.write("bad.kwmap", bytes);
  result = runMapTool({"Type=KwMapTest", "InFile=" + bad.string()});
  EXPECT_EQ(result.exitCode, 1);  // the fault shows in the exit code
  EXPECT_EQ(result.output, "Map '" + bad.string() + "' converted 21-2-2014 10:30 has incorrect crc. ");

  // Given with Windows separators and in another letter case.
  const std::string windowsStyle = folder.text() + "\\GOOD.KWMAP";
  result = runMapTool({"Type=KwMapTest", "InFile=" + windowsStyle});
  EXPECT_EQ(result.output, "Map '" + windowsStyle + "' converted 21-2-2014 10:30 has correct crc. ");
}

TEST(MapToolProgram, ContainerTestRefusesShortAndMissingFiles) {
  TempFolder folder;
  const auto shortFile = folder.write("short.kwmap", container().substr(0, 107));
  Result result = runMapTool({"Type=KwMapTest", "InFile=" + shortFile.string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "File '" + shortFile.string() + "' is not a map container.");
  result = runMapTool({"Type=KwMapTest", "InFile=" + folder.text() + "/none.kwmap"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "File '" + folder.text() + "/none.kwmap' is not open.");
}

}  // namespace
