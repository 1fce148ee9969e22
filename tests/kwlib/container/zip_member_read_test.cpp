// Members read whole or streamed to a file from archives that lie about their
// sizes, fail their CRC-32 or lack the member: refused with the reason, memory
// never following a claimed size, no partial file left.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "kwlib/container/zip_rewrite.h"
#include "kwlib/stream/decode_bound.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace fs = std::filesystem;

// The process's peak resident size so far, in bytes.
std::uint64_t peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

class ZipMemberRead : public ::testing::Test {
 protected:
  std::string archiveOf(const std::string& name, const std::string& content,
                        std::string (*damage)(std::string) = nullptr) {
    const std::string made = (folder.path() / "made.zip").string();
    EXPECT_TRUE(kwtest::makeZip(made, {{name, content}}));
    const std::string bytes = kwtest::readFile(made);
    return folder.write("a.zip", damage ? damage(bytes) : bytes).string();
  }
  std::string target(const std::string& name) const { return (folder.path() / "out" / name).string(); }

  kwtest::TempFolder folder;
  ZipMemberRead() { fs::create_directories(folder.path() / "out"); }
};

TEST_F(ZipMemberRead, DamagedMembersAreRefusedWithTheirReasonAndLeaveNoFile) {
  struct Case {
    const char* what;
    std::string (*damage)(std::string);
    const char* reason;
  } cases[] = {
      {"a claim of 4 GiB", [](std::string zip) { return kwtest::withClaimedSize(std::move(zip), 0xFFFFFFFFu); },
       "declares 4294967295 bytes"},
      {"a claim of 900 MB the data does not hold",
       [](std::string zip) { return kwtest::withClaimedSize(std::move(zip), 900u << 20); }, "is damaged"},
      {"a wrong CRC-32", [](std::string zip) { return kwtest::withWrongCrc(std::move(zip)); }, "fails its CRC-32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = archiveOf("m.bin", kwtest::noiseBytes(65536), c.damage);
    const std::uint64_t peakBefore = peakResidentBytes();
    std::string bytes = "old";
    EXPECT_FALSE(kwlib::zipReadMemberOf(zip.c_str(), "m.bin", UINT64_MAX, &bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_NE(std::string(kwlib::zipLastError()).find(c.reason), std::string::npos) << kwlib::zipLastError();
    EXPECT_NE(std::string(kwlib::zipLastError()).find("a.zip': member 'm.bin'"), std::string::npos);
    // An older file of the name stays as it was; a name without an extension
    // leaves nothing.
    folder.write("out/m.bin", "older");
    EXPECT_FALSE(kwlib::zipExtractMemberOf(zip.c_str(), "m.bin", target("m.bin").c_str()));
    EXPECT_EQ(kwtest::readFile(target("m.bin")), "older");
    EXPECT_FALSE(kwlib::zipExtractMemberOf(zip.c_str(), "m.bin", target("noextension").c_str()));
    EXPECT_FALSE(fs::exists(target("noextension")));
    EXPECT_LT(peakResidentBytes() - peakBefore, 64u << 20) << "memory follows the data, not the claim";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path() / "out")) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{target("m.bin")});
  }
}

TEST_F(ZipMemberRead, TheDecodeBoundAndTheCallersLimitRefuseBeforeReading) {
  const std::string zip = archiveOf("Big.txt", std::string(2u << 20, 'z'));
  std::string bytes;
  {
    kwlib::DecodeBoundScope bound(1u << 20);
    EXPECT_FALSE(kwlib::zipReadMemberOf(zip.c_str(), "big.txt", UINT64_MAX, &bytes));
    EXPECT_NE(std::string(kwlib::zipLastError()).find("more than the limit of 1048576"), std::string::npos);
    EXPECT_FALSE(kwlib::zipExtractMemberOf(zip.c_str(), "big.txt", target("big.txt").c_str()));
    EXPECT_FALSE(fs::exists(target("big.txt")));
  }
  EXPECT_FALSE(kwlib::zipReadMemberOf(zip.c_str(), "big.txt", (2u << 20) - 1, &bytes));
  EXPECT_FALSE(kwlib::zipReadMemberOf(zip.c_str(), "other.txt", UINT64_MAX, &bytes));
  EXPECT_NE(std::string(kwlib::zipLastError()).find("member 'other.txt' is missing"), std::string::npos);

  // Within both, the member is read whole, found ignoring case, and streamed
  // to a file of any name.
  ASSERT_TRUE(kwlib::zipReadMemberOf(zip.c_str(), "big.txt", 2u << 20, &bytes));
  EXPECT_EQ(bytes, std::string(2u << 20, 'z'));
  EXPECT_STREQ(kwlib::zipLastError(), "");
  for (const char* name : {"big.txt", "Catalog"}) {
    ASSERT_TRUE(kwlib::zipExtractMemberOf(zip.c_str(), "BIG.TXT", target(name).c_str())) << kwlib::zipLastError();
    EXPECT_EQ(kwtest::readFile(target(name)), bytes) << name;
  }
}

}  // namespace
