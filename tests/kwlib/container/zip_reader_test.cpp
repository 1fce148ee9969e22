// The shared zip member reader against archives that lie about their sizes
// or lose their end: refused before room is made, nothing left behind; its
// member look-ups as minizip's own search answers them.

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <cstdint>
#include <string>
#include <vector>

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

// Testing a member reads it as reading it whole does, through one piece of
// room: the same answer and the same fault (kind, place, words) for every
// kind of damage, on members of more than one piece too.
TEST_F(ZipReaderTest, TestingAMemberFindsWhatReadingItWholeFinds) {
  const std::string threePieces = kwtest::noiseBytes((3u << 20) + 12345);
  const struct {
    const char* name;
    std::string archive;
    std::uint64_t bound;
    bool sound;
  } cases[] = {
      {"intact, three pieces and some", made(threePieces), kwlib::kDefaultDecodeBound, true},
      {"intact, empty", made(""), kwlib::kDefaultDecodeBound, true},
      {"a wrong CRC-32 over three pieces", kwtest::withWrongCrc(made(threePieces)), kwlib::kDefaultDecodeBound, false},
      {"a size twice the data", withClaimedSize(made(kwtest::noiseBytes(65536)), 131072), kwlib::kDefaultDecodeBound,
       false},
      {"a size smaller than the data", withClaimedSize(made(kwtest::noiseBytes(65536)), 1000),
       kwlib::kDefaultDecodeBound, false},
      {"over the decode bound", made(threePieces), 2u << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = archive(c.archive);
    kwlib::DecodeBoundScope bound(c.bound);
    cArray array;
    cArray_Init(&array, 1, 4096);
    faults.ClearFault();
    ASSERT_TRUE(reader.open(path.c_str()));
    const bool read = reader.readMember("m.bin", &array, false, nullptr);
    const kwlib::StreamFault readFault = faults.LastFault();
    EXPECT_EQ(read, c.sound);
    cArray_Free(&array);
    faults.ClearFault();
    std::vector<std::uint8_t> room;
    ASSERT_TRUE(reader.open(path.c_str()));
    EXPECT_EQ(reader.testMember("m.bin", room), read);
    EXPECT_EQ(faults.LastFault().kind, readFault.kind);
    EXPECT_EQ(faults.LastFault().offset, readFault.offset);
    EXPECT_EQ(kwlib::describeFault(faults.LastFault()), kwlib::describeFault(readFault));
    EXPECT_LE(room.size(), std::size_t{1} << 20) << "one piece of room, used over again";
  }
  std::vector<std::uint8_t> room;
  EXPECT_FALSE(reader.testMember("missing.bin", room));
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
  } cases[] = {{1, FaultKind::kTruncated}, {10, FaultKind::kTruncated}, {22, FaultKind::kTruncated},
               {whole.size() / 2, FaultKind::kTruncated}, {whole.size(), FaultKind::kTruncated}};
  for (const auto& c : cases) {
    // Cut short where the file ends, also when no end record is left.
    const std::string path = archive(whole.substr(0, whole.size() - c.cut));
    EXPECT_FALSE(reader.open(path.c_str())) << c.cut;
    EXPECT_EQ(faults.LastFault().kind, c.kind) << c.cut;
    EXPECT_EQ(faults.LastFault().offset, whole.size() - c.cut) << c.cut;
  }
  EXPECT_FALSE(reader.open(archive("not an archive at all").c_str()));
  EXPECT_EQ(faults.LastFault().kind, FaultKind::kBadMagic);
  EXPECT_TRUE(reader.open(archive(whole).c_str()));
}

// The member minizip's own case-ignoring search gives for the name: its
// content, or "-" when there is none.
std::string minizipFinds(const std::string& path, const std::string& name) {
  unzFile zip = unzOpen64(path.c_str());
  std::string content = "-";
  if (zip && unzLocateFile(zip, name.c_str(), 2) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    char piece[64];
    content.clear();
    for (int got; (got = unzReadCurrentFile(zip, piece, sizeof piece)) > 0;) content.append(piece, std::size_t(got));
    unzCloseCurrentFile(zip);
  }
  if (zip) unzClose(zip);
  return content;
}

// Names are found as minizip finds them, also once the reader knows the
// directory: ASCII letters in any case, other letters and separators as they
// are, names minizip refuses for their length never.
TEST_F(ZipReaderTest, MembersAreFoundAsMinizipFindsThem) {
  const std::string path = (folder.path() / "names.zip").string();
  const std::string longName(300, 'x');
  ASSERT_TRUE(kwtest::makeZip(path, {{"Alpha.txt", "1"},
                                     {"beta/Gamma.bin", "3"},
                                     {"\xc3\x9cmlaut.txt", "4"},
                                     {longName, "5"},
                                     {std::string(255, 'y'), "6"}}));
  const struct {
    std::string name;
    const char* content;
  } cases[] = {
      {"Alpha.txt", "1"},  {"aLPHA.txt", "1"},         {"BETA/gamma.BIN", "3"}, {"beta\\gamma.bin", "-"},
      {"\xc3\x9cMLAUT.txt", "4"}, {"\xc3\xbcmlaut.txt", "-"}, {"Alpha.tx", "-"},       {"", "-"},
      {longName, "-"},     {longName.substr(0, 255), "-"}, {std::string(255, 'Y'), "6"},
  };
  ASSERT_TRUE(reader.open(path.c_str()));
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name.substr(0, 20) + " in round " + std::to_string(round));
      ASSERT_EQ(minizipFinds(path, c.name), c.content);
      cArray array;
      cArray_Init(&array, 1, 16);
      const bool found = reader.readMember(c.name.c_str(), &array, false, nullptr);
      EXPECT_EQ(found ? std::string(static_cast<const char*>(array.items), array.count) : "-", c.content);
      cArray_Free(&array);
    }
  }
}

// A member name given twice, also in another letter case (look-ups ignore
// it), is damage: only the first member could be read, and a walk through
// the names that looks each up found the first again for ever. The archive
// is refused and the second entry named. Long names that agree only in the
// part a look-up compares are two names.
TEST_F(ZipReaderTest, AMemberNameGivenTwiceRefusesTheArchive) {
  const std::string longName(300, 'x');
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;
    const char* second;  // null: the archive opens
  } cases[] = {
      {"the same name", {{"a.bin", "1"}, {"b.bin", "2"}, {"a.bin", "3"}}, "a.bin"},
      {"in another case", {{"Alpha.txt", "1"}, {"ALPHA.TXT", "2"}}, "ALPHA.TXT"},
      {"long names", {{longName + "1", "1"}, {longName + "2", "2"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (folder.path() / "twice.zip").string();
    ASSERT_TRUE(kwtest::makeZip(path, c.members));
    faults.ClearFault();
    EXPECT_EQ(reader.open(path.c_str()), c.second == nullptr);
    if (c.second) {
      EXPECT_EQ(faults.LastFault().kind, FaultKind::kDuplicateName);
      EXPECT_EQ(faults.LastFault().name, path + ":" + c.second);
    }
  }
}

// A look-up that finds nothing leaves the walk through the names where it
// was, the first look-up of an opening too.
TEST_F(ZipReaderTest, AMissedLookUpKeepsThePlaceInTheNames) {
  const std::string path = (folder.path() / "three.zip").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  for (const bool knownBefore : {false, true}) {
    SCOPED_TRACE(knownBefore ? "directory known before" : "first look-up");
    ASSERT_TRUE(reader.open(path.c_str()));
    if (knownBefore) {
      EXPECT_FALSE(reader.readMember("z", nullptr, false, nullptr));
    }
    const char* name = nullptr;
    ASSERT_TRUE(reader.firstName(&name));
    ASSERT_TRUE(reader.nextName(&name));
    EXPECT_STREQ(name, "b");
    EXPECT_FALSE(reader.readMember("missing", nullptr, false, nullptr));
    ASSERT_TRUE(reader.nextName(&name));
    EXPECT_STREQ(name, "c");
  }
}

}  // namespace
