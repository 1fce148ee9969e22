// Packages made hostile, given to every program that reads one as a user
// runs it: the checker and the map tool's commands each end at once with the
// damage named, in little memory, and write nothing of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kwlib/search/search_header.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace fs = std::filesystem;

// The readers of a package: the checker, and the map tool's size report,
// conversion, town search and search conversion.
struct Reader {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;  // the package's path follows
};

std::vector<Reader> readers(const fs::path& out) {
  const std::string bin = (kwtest::binaryDir() / "bin").string();
  return {{"QNM_QC", bin + "/QNM_QC", {"MapFile="}},
          {"SizeStat", bin + "/KWMapTool", {"Type=SizeStat", "InFile="}},
          {"CrtKWNet", bin + "/KWMapTool", {"Type=CrtKWNet", "OutFolder=" + out.string(), "InFile="}},
          {"MapTowns", bin + "/KWMapTool", {"Type=MapTowns", "InFile="}},
          {"ToVer5", bin + "/KWMapTool", {"Type=ToVer5", "InFile="}}};
}

kwtest::MeasuredRun runOn(const Reader& reader, const std::string& package) {
  std::vector<std::string> arguments = reader.arguments;
  arguments.back() += package;
  return kwtest::runProgramMeasured(reader.program, arguments);
}

std::string catalogue() {
  kwtest::CatalogText text;
  text.key("#title:", "Kit").key("#uniqueid:", "7").key("#version:", "1").key("#subversion:", "1");
  text.key("#roads:", "m.ist").key("#mapTowns:", "m.tnm");
  text.extent(56, 37, 55, 38, 55.5, 37.5, 50000).cell("@*&r.qnm", 56, 37, 55, 38).cell("a.qnm", 56, 37, 55, 38);
  return text.text();
}

std::string searchHeader(std::uint32_t kind, std::uint16_t version) {
  SearchHeader header;
  header.kind = kind;
  header.version = version;
  std::string bytes(kSearchHeaderBytes, '\0');
  SearchHeader_Write(header, reinterpret_cast<std::uint8_t*>(bytes.data()), kSearchHeaderBytes);
  return bytes;
}

// The ASCII characters of a UTF-16LE text (the checker's report).
std::string asciiOf(const std::string& utf16) {
  std::string text;
  for (std::size_t at = 0; at + 1 < utf16.size(); at += 2)
    if (utf16[at + 1] == 0) text += utf16[at];
  return text;
}

// The files of the folder beside the package, sorted.
std::vector<std::string> filesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two members of one name (also in another letter case, as look-ups ignore
// it): readers found the first while walking to the second, for ever. Every
// reader refuses the package at once and names the member.
TEST(HostilePackages, TwoMembersOfOneNameAreRefusedByEveryReader) {
  const struct {
    const char* name;
    const char* first;
    const char* second;
  } cases[] = {{"the same name", "a.qnm", "a.qnm"}, {"names that differ in case", "a.qnm", "A.QNM"}};
  for (const auto& c : cases) {
    kwtest::TempFolder folder;
    const fs::path package = folder.path() / "m.qnm";
    ASSERT_TRUE(kwtest::makeZip(package.string(), {{"Catalog", catalogue()},
                                                   {"r.qnm", "cell"},
                                                   {c.first, "first"},
                                                   {"m.ist", searchHeader(kSearchKindStreet, 5)},
                                                   {c.second, "second"}}));
    const std::string named = std::string("two members named '") + c.second + "'";
    for (const Reader& reader : readers(folder.path() / "out")) {
      SCOPED_TRACE(std::string(c.name) + ", " + reader.name);
      fs::create_directories(folder.path() / "out");
      const kwtest::MeasuredRun run = runOn(reader, package.string());
      EXPECT_NE(run.exitCode, 0);
      EXPECT_NE(run.output.find(named), std::string::npos) << run.output;
      EXPECT_LT(run.seconds, 1.0);
      EXPECT_EQ(filesOf(folder.path()), (std::vector<std::string>{"m.qnm", "out"}));
    }
  }
}

// A 1.5 MB package whose street search inflates to 1 GiB, its CRC-32 right:
// every reader refuses the member before reading it, in memory of a small
// package's size, and leaves no copy of it.
TEST(HostilePackages, AMemberInflatingOutOfProportionIsRefusedInLittleMemory) {
  constexpr std::uint64_t kInflated = std::uint64_t(1) << 30;
  constexpr long kPeakLimitKb = 100 * 1024;
  kwtest::TempFolder folder;
  const fs::path package = folder.path() / "m.qnm";
  ASSERT_TRUE(kwtest::makeZipWithPacked(
      package.string(),
      {{"Catalog", catalogue()}, {"r.qnm", "cell"}, {"a.qnm", "cell"}, {"m.tnm", searchHeader(kSearchKindTown, 6)}},
      {kwtest::zeroFilledMember("m.ist", searchHeader(kSearchKindStreet, 5), kInflated)}));
  ASSERT_LT(fs::file_size(package), 2u << 20);
  for (const Reader& reader : readers(folder.path() / "out")) {
    SCOPED_TRACE(reader.name);
    fs::create_directories(folder.path() / "out");
    const kwtest::MeasuredRun run = runOn(reader, package.string());
    EXPECT_LT(run.peakKb, kPeakLimitKb);
    EXPECT_LT(run.seconds, 10.0);
    std::string said = run.output;
    // The checker writes its findings to its report beside the map.
    if (fs::exists(folder.path() / "m.log")) said += asciiOf(kwtest::readFile(folder.path() / "m.log"));
    EXPECT_NE(said.find("m.ist: inflated size out of proportion to its packed size (1073741824 bytes from "),
              std::string::npos)
        << said;
    for (const std::string& name : filesOf(folder.path())) EXPECT_NE(name, "m.ist");
    fs::remove_all(folder.path() / "out");
  }
}

}  // namespace
