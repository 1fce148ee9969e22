// Archives rewritten by the member replacement, checked with Info-ZIP's own
// tools: unzip -t accepts them and zipinfo -v reports the kept members as
// before (method, CRC-32, sizes, date).

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "convert/conversion_job.h"
#include "export/package_runtime/zip_members.h"
#include "tests/export/package_runtime/zip_member_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the command through the shell and returns what it wrote to standard output. status gets the
// wait status from pclose, which is 0 when the command exited with 0. If popen fails, status is
// left untouched, so a caller that checks it must start it with a value that means failure.
std::string commandOutput(const std::string& command, int* status) {
  std::string output;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), got);
  *status = ::pclose(pipe);
  return output;
}

// The per-member report of zipinfo -v for one member, without the offsets
// that move when members move.
std::string memberReport(const std::string& archive, const std::string& member) {
  int status = 0;
  // The program name is a string literal supplied by the build. Single quotes keep a path with
  // spaces in one piece, so neither the path nor the member name may contain a single quote.
  std::string command = KW_ZIPINFO_PROGRAM;
  command.append(" -v '").append(archive).append("' '").append(member).append("'");
  const std::string all = commandOutput(command, &status);
  std::string kept;
  std::size_t start = 0;
  // Walks the output line by line. A last line without a line break is still examined: end is npos
  // then, and start jumps to the end of the text to finish the loop.
  while (start < all.size()) {
    const std::size_t end = all.find('\n', start);
    const std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? all.size() : end + 1;
    // A line is added once per field name it contains. "uncompressed size" also contains
    // "compressed size", so that line enters the report twice; this doesn't disturb the
    // comparison, because both reports are built the same way.
    for (const char* field : {"compression method", "32-bit CRC", "compressed size", "uncompressed size",
                              "file last modified on (DOS date/time)"})
      if (line.find(field) != std::string::npos) kept += line + "\n";
  }
  return kept;
}

TEST(ZipMembersTools, KeptMembersReadTheSameAndTheArchiveTests) {
  const fs::path folder = fs::temp_directory_path() / ("zip_tools_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string archive = (folder / "map.qnm").string();
  // Two members are kept, one stored and one not, and only Catalog is replaced, so members of both
  // kinds are compared across the rewrite.
  ASSERT_TRUE(zipmembers::writeArchive(archive, {{"Stored.bin", "stored bytes", true, 0x4E4B1234},
                                                 {"Packed.txt", std::string(5000, 'p'), false, 0x50000000},
                                                 {"Catalog", "old", false, 0x5A210000}}));
  // The reports have to be taken now, because the replacement rewrites the archive under the same
  // path.
  const std::string storedBefore = memberReport(archive, "Stored.bin");
  const std::string packedBefore = memberReport(archive, "Packed.txt");
  // Guards the comparisons below: if zipinfo could not run, both reports would be empty and would
  // compare equal.
  ASSERT_NE(storedBefore.find("stored"), std::string::npos) << storedBefore;
  const std::string catalog = (folder / "Catalog").string();
  zipmembers::writeText(catalog, "new catalogue");
  // The file's last path component equals the name of an archive member, so this call replaces a
  // member, while the second test adds one.
  const char* files[] = {catalog.c_str()};
  ConversionJob job;
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 1);
  EXPECT_EQ(memberReport(archive, "Stored.bin"), storedBefore);
  EXPECT_EQ(memberReport(archive, "Packed.txt"), packedBefore);
  // Starting at -1 makes a popen that failed count as a failed test, since commandOutput leaves
  // the value alone in that case.
  int status = -1;
  std::string command = KW_UNZIP_PROGRAM;
  command.append(" -t '").append(archive).append("'");
  const std::string tested = commandOutput(command, &status);
  EXPECT_EQ(status, 0) << tested;
  EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
  fs::remove_all(folder);
}

// minizip writes only the 16-bit member count; the workbench's replacement
// must add the zip64 end records just as the map tool's does.
TEST(ZipMembersTools, ArchivesOfSixteenBitMemberCountsStillTest) {
  const fs::path folder = fs::temp_directory_path() / ("zip_tools_many_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string archive = (folder / "map.qnm").string();
  zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  // 65535 is the largest count that 16 bits hold, and the zip format also uses it as the mark that
  // the real count stands in the zip64 records. The file added later makes 65536 members. The
  // members are empty, which keeps the archive small.
  for (int i = 0; i < 65535; ++i) {
    const std::string name = "m" + std::to_string(i) + ".bin";
    zip_fileinfo info{};
    // Method 0 stores the member, and the closing 1 asks minizip for the zip64 form of its local
    // header.
    ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  const std::string added = (folder / "added.bin").string();
  zipmembers::writeText(added, "new");
  const char* files[] = {added.c_str()};
  ConversionJob job;
  ASSERT_EQ(ZipReplaceFiles(job, archive.c_str(), 1, files), 1);
  int status = -1;
  std::string command = KW_UNZIP_PROGRAM;
  // popen captures only standard output, so the error stream is joined to it to get unzip's
  // complaints into the failure message.
  command.append(" -tqq '").append(archive).append("' 2>&1");
  const std::string tested = commandOutput(command, &status);
  EXPECT_EQ(status, 0) << tested;
  // The replacement must not leave a file of this name beside the archive.
  EXPECT_FALSE(fs::exists(archive + ".~.zip"));
  fs::remove_all(folder);
}

}  // namespace
