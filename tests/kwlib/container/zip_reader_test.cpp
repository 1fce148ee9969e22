// The shared zip member reader against archives that lie about their sizes
// or lose their end: refused before room is made, nothing left behind.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/container/zip_reader.h"
#include "kwlib/stream/decode_bound.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

using kwlib::FaultKind;

using kwtest::withClaimedSize;

class ZipReaderTest : public ::testing::Test {
 protected:
  std::string archive(const std::string& bytes) const { return folder.write("a.zip", bytes).string(); }
  std::string made(const std::string& content) {
    const std::string path = (folder.path() / "made.zip").string();
    EXPECT_TRUE(kwtest::makeZip(path, {{"m.bin", content}}));
    return kwtest::readFile(path);
  }

  kwtest::TempFolder folder;
  kwlib::FaultRecord faults;
  kwlib::detail::ZipArchiveReader reader{faults};
};

TEST_F(ZipReaderTest, MembersOverTheDecodeBoundAreRefusedBeforeAnyRoomIsMade) {
  const std::string path = archive(made(std::string(3u << 20, 'z')));
  cArray array;
  cArray_Init(&array, 1, 4096);
  {
    kwlib::DecodeBoundScope bound(2u << 20);
    ASSERT_TRUE(reader.open(path.c_str()));
    EXPECT_FALSE(reader.readMember("m.bin", &array, false, nullptr));
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.capacity, 0u);
    EXPECT_EQ(faults.LastFault().kind, FaultKind::kOverBound);
    EXPECT_EQ(faults.LastFault().size, 3u << 20);
    EXPECT_EQ(faults.LastFault().bound, 2u << 20);
    EXPECT_NE(kwlib::describeFault(faults.LastFault()).find("a.zip:m.bin"), std::string::npos);
  }
  std::uint32_t size = 0;
  EXPECT_TRUE(reader.readMember("m.bin", &array, true, &size));
  EXPECT_EQ(size, 3u << 20);
  EXPECT_EQ(array.count, (3u << 20) + 2);
  cArray_Free(&array);
}

TEST_F(ZipReaderTest, AFailedReadLeavesTheArrayEmpty) {
  // Deflated noise of 64 KiB whose headers claim 10 MiB: plausible for
  // deflate, but the data ends long before.
  const std::string path = archive(withClaimedSize(made(kwtest::noiseBytes(65536)), 10u << 20));
  cArray array;
  cArray_Init(&array, 1, 4096);
  ASSERT_TRUE(reader.open(path.c_str()));
  EXPECT_FALSE(reader.readMember("m.bin", &array, true, nullptr));
  EXPECT_EQ(array.count, 0u);
  EXPECT_EQ(array.capacity, 0u);
  cArray_Free(&array);
}

TEST_F(ZipReaderTest, AMemberShorterThanItClaimsIsRecordedAsDamaged) {
  const std::string path = archive(withClaimedSize(made(kwtest::noiseBytes(65536)), 10u << 20));
  cArray array;
  cArray_Init(&array, 1, 4096);
  ASSERT_TRUE(reader.open(path.c_str()));
  EXPECT_FALSE(reader.readMember("m.bin", &array, false, nullptr));
  EXPECT_EQ(faults.LastFault().kind, FaultKind::kBadSize);
  EXPECT_EQ(faults.LastFault().offset, 65536u) << "where the data ended";
  cArray_Free(&array);
}

// Every member read once, whether anyone else reads it or not: each kind of
// damage is named with its member.
TEST_F(ZipReaderTest, TestingMembersFindsTheDamagedOne) {
  const std::string sound = (folder.path() / "sound.zip").string();
  ASSERT_TRUE(kwtest::makeZip(sound, {{"a.txt", kwtest::textBytes(5000)}, {"b.bin", kwtest::noiseBytes(3000)}}));
  const std::string bytes = kwtest::readFile(sound);
  const struct {
    const char* name;
    std::string archive;
    FaultKind kind;
  } cases[] = {
      {"a wrong CRC-32", kwtest::withWrongCrc(bytes, "b.bin"), FaultKind::kBadChecksum},
      {"a size twice the data", withClaimedSize(bytes, 10000), FaultKind::kBadSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    faults.ClearFault();
    ASSERT_TRUE(reader.open(archive(c.archive).c_str()));
    EXPECT_FALSE(reader.testMembers());
    EXPECT_EQ(faults.LastFault().kind, c.kind);
  }
  faults.ClearFault();
  ASSERT_TRUE(reader.open(sound.c_str()));
  EXPECT_TRUE(reader.testMembers());
  EXPECT_FALSE(faults.HasFault());
}

TEST_F(ZipReaderTest, AnEndRecordThatMiscountsTheDirectoryDoesNotOpen) {
  const std::string sound = (folder.path() / "three.zip").string();
  ASSERT_TRUE(kwtest::makeZip(sound, {{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  const std::string bytes = kwtest::readFile(sound);
  const std::size_t end = bytes.rfind("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  for (const std::uint16_t count : {2, 4}) {
    std::string changed = bytes;
    for (std::size_t at : {end + 8, end + 10}) {
      changed[at] = static_cast<char>(count & 0xFF);
      changed[at + 1] = static_cast<char>(count >> 8);
    }
    EXPECT_FALSE(reader.open(archive(changed).c_str())) << count << " members counted: the last would be hidden";
    EXPECT_EQ(faults.LastFault().kind, FaultKind::kBadSize) << count;
  }
  EXPECT_TRUE(reader.open(sound.c_str()));
}

TEST_F(ZipReaderTest, AnArchiveWithoutAWholeEndRecordDoesNotOpen) {
  const std::string whole = made("content");
  const struct {
    std::size_t cut;
    FaultKind kind;
  } cases[] = {{1, FaultKind::kTruncated}, {10, FaultKind::kTruncated}, {22, FaultKind::kBadMagic}};
  for (const auto& c : cases) {
    const std::string path = archive(whole.substr(0, whole.size() - c.cut));
    EXPECT_FALSE(reader.open(path.c_str())) << c.cut;
    EXPECT_EQ(faults.LastFault().kind, c.kind) << c.cut;
  }
  EXPECT_TRUE(reader.open(archive(whole).c_str()));
}

}  // namespace
