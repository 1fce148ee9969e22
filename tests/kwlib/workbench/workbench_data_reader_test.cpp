// The workbench's container readers over zip archives and the own container.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kwlib/workbench/kwlib.h"
#include "tests/kwlib/packed_fixture.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

using kwlib::workbench::KwDataReaderKwFile;
using kwlib::workbench::KwDataReaderZip;

namespace {

// The caller passes n instead of the helper using the array's count, so content can be compared
// without the zero bytes a read may append. Nothing checks n against the count; it must not exceed
// it.
std::string contentOf(const cArray& array, std::uint32_t n) {
  return std::string(static_cast<const char*>(array.items), n);
}

// Each test gets a new archive whose members cover a mixed-case name, an empty member and a name
// with a folder in it. Members are destroyed in reverse order, so the reader goes before the
// folder that holds its file.
class WorkbenchZipReader : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (folder.path() / "map.qnm").string();
    ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", "#title:x\r\n"}, {"empty", ""}, {"cells/A1.qnm", "cell"}}));
    ASSERT_TRUE(reader.Open(path.c_str()));
    cArray_Init(&bytes, 1, 16);
  }
  void TearDown() override { cArray_Free(&bytes); }

  kwtest::TempFolder folder;
  std::string path;
  KwDataReaderZip reader;
  cArray bytes;
};

TEST_F(WorkbenchZipReader, ReadsMembersIgnoringCase) {
  // The last argument asks for closing zeros. This reader adds two of them and counts them: 10
  // bytes of content give a count of 12.
  ASSERT_TRUE(reader.ReadMember(false, "CATALOG", 0, 0, &bytes, true));
  ASSERT_EQ(bytes.count, 12u);
  EXPECT_EQ(contentOf(bytes, 10), "#title:x\r\n");
  EXPECT_EQ(static_cast<char*>(bytes.items)[10], 0);
  EXPECT_EQ(static_cast<char*>(bytes.items)[11], 0);

  // A failed read empties the array, so the Catalog bytes from the read before cannot be taken for
  // a result.
  EXPECT_FALSE(reader.ReadMember(false, "missing", 0, 0, &bytes, false));
  EXPECT_EQ(bytes.count, 0u);
  EXPECT_TRUE(reader.ReadMember(false, "cells/a1.QNM", 0, 0, &bytes, false));
  EXPECT_EQ(contentOf(bytes, bytes.count), "cell");

  // An empty member is found and read with success, unlike a missing one. Its count is 0, or 2
  // when the closing zeros are asked for.
  EXPECT_TRUE(reader.ReadMember(false, "empty", 0, 0, &bytes, true));
  EXPECT_EQ(bytes.count, 2u);
  EXPECT_TRUE(reader.ReadMember(false, "empty", 0, 0, &bytes, false));
  EXPECT_EQ(bytes.count, 0u);
}

TEST_F(WorkbenchZipReader, MemberStreamIsSequential) {
  KwStream* stream = nullptr;
  ASSERT_TRUE(reader.OpenMemberStream(false, "catalog", 0, 0, &stream));
  EXPECT_FALSE(stream->IsSeekable());
  EXPECT_FALSE(stream->Seek(2));
  EXPECT_EQ(stream->Tell(), kStreamFailure);
  EXPECT_FALSE(reader.SeekSelected(1, 0, 10, nullptr));
  // Asking the size takes nothing from the stream: the read after it still starts at the first
  // byte.
  EXPECT_EQ(stream->GetSize(), 10u);
  char buffer[32] = {};
  // The request for 32 bytes is cut to the 10 there are. The buffer starts zeroed, which ends the
  // string built from it.
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer), "#title:x\r\n");
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0);
  KwStreamPtr_Delete(&stream);
  EXPECT_EQ(stream, nullptr);
  reader.CloseMember();
  // On failure the pointer is null, so a caller has no stream to delete.
  EXPECT_FALSE(reader.OpenMemberStream(false, "nothing", 0, 0, &stream));
  EXPECT_EQ(stream, nullptr);
}

TEST_F(WorkbenchZipReader, NamesInDirectoryOrder) {
  const char* name = nullptr;
  std::string names;
  // The walk gives names in their stored case and does not skip the empty member. The result of
  // each call, not the name, ends the loop.
  for (bool more = reader.GetFirstName(&name); more; more = reader.GetNextName(&name)) names += std::string(name) + ";";
  EXPECT_EQ(names, "Catalog;empty;cells/A1.qnm;");
}

TEST_F(WorkbenchZipReader, ReopensAfterCloseAndAfterAnInputError) {
  reader.Close();
  EXPECT_EQ(reader.GetArchiveHandle(), nullptr);
  // Close drops the handle but keeps the path, so a member can be read without another Open.
  EXPECT_TRUE(reader.ReadMember(false, "Catalog", 0, 0, &bytes, false));

  // The archive is cut short under the open reader (its directory lies past
  // what stays): reading fails, the handle is dropped, and once the file is
  // whole again the next use reopens it from the stored path.
  const std::string big = (folder.path() / "big.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(big, {{"noise", kwtest::noiseBytes(300000)}, {"cells/A1.qnm", "cell"}}, true));
  ASSERT_TRUE(reader.Open(big.c_str()));
  // The member is selected while the archive is still whole, so the failure below comes from
  // reading its data and not from looking up its name.
  ASSERT_TRUE(reader.SelectMember(false, "noise", 0, 0));
  const std::string whole = kwtest::readFile(big);
  // The temporary stream is closed at the end of the statement, so the cut is in the file before
  // the next read.
  std::ofstream(big, std::ios::binary | std::ios::trunc) << whole.substr(0, 20);
  std::string buffer(300000, '\0');
  std::uint32_t count = 0;
  EXPECT_FALSE(reader.ReadSelected(buffer.data(), 300000, &count, nullptr));
  EXPECT_EQ(reader.GetArchiveHandle(), nullptr);
  std::ofstream(big, std::ios::binary | std::ios::trunc) << whole;
  EXPECT_TRUE(reader.SelectMember(false, "cells/A1.qnm", 0, 0));
  std::uint32_t size = 0;
  EXPECT_TRUE(reader.GetSelectedSize(&size));
  EXPECT_EQ(size, 4u);
}

TEST_F(WorkbenchZipReader, CopiesAMemberIntoAFile) {
  cStdFile out;
  cStdFile_Init(&out);
  const std::string target = (folder.path() / "Catalog.txt").string();
  ASSERT_TRUE(cStdFile_OpenWrite(&out, target.c_str()));
  EXPECT_TRUE(reader.CopyMember(false, "catalog", 0, 0, &out));
  // The output is released before it is read back, so the check sees what has reached the file.
  cStdFile_Free(&out);
  EXPECT_EQ(kwtest::readFile(target), "#title:x\r\n");
}

// An own container: 16 bytes of head, a plain member "0123456789" at 16 and
// a packed member at 26 holding "hello" stored and "aaaa" as LZF.
class WorkbenchKwFileReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 9 is the whole unpacked length: 5 bytes of "hello" and 4 of "aaaa".
    packedBytes = kwtest::PackedBuilder(9).stored("hello").packed(4, kwtest::lzfFourA()).bytes();
    path = folder.write("map.kwmap", std::string(16, 'H').append("0123456789").append(packedBytes)).string();
    ASSERT_TRUE(reader.Open(path.c_str()));
    cArray_Init(&bytes, 1, 16);
  }
  void TearDown() override { cArray_Free(&bytes); }
  // This is the length the member takes up in the container, which callers pass as its size; it is
  // not the unpacked 9.
  std::uint32_t packedSize() const { return static_cast<std::uint32_t>(packedBytes.size()); }

  kwtest::TempFolder folder;
  std::string path, packedBytes;
  KwDataReaderKwFile reader;
  cArray bytes;
};

TEST_F(WorkbenchKwFileReader, PlainMember) {
  // Members here are found by offset and size, so the name may be null.
  ASSERT_TRUE(reader.SelectMember(false, nullptr, 16, 10));
  std::uint32_t size = 0;
  EXPECT_TRUE(reader.GetSelectedSize(&size));
  EXPECT_EQ(size, 10u);
  // The first argument counts from the member's start, not the file's: position 6 is file byte 16
  // + 6 = 22.
  ASSERT_TRUE(reader.SeekSelected(6, 16, 10, nullptr));
  EXPECT_EQ(reader.TellSelected(16, nullptr), 6u);
  char buffer[16] = {};
  std::uint32_t count = 0;
  // Reading stops at the member's end although the packed member follows directly: 10 asked for at
  // position 6 gives 10 - 6 = 4.
  EXPECT_TRUE(reader.ReadSelected(buffer, 10, &count, nullptr));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::string(buffer), "6789");
  EXPECT_TRUE(reader.RewindSelected());

  KwStream* stream = nullptr;
  ASSERT_TRUE(reader.OpenMemberStream(false, nullptr, 16, 10, &stream));
  EXPECT_TRUE(stream->IsSeekable());
  // The position just past the last byte is allowed and reads as the end; one further is refused.
  EXPECT_TRUE(stream->Seek(10));
  EXPECT_EQ(stream->Read(buffer, 4), 0);
  EXPECT_FALSE(stream->Seek(11));
  KwStreamPtr_Delete(&stream);

  // This reader closes a plain member with one zero, so the count is 10 + 1 = 11, where the zip
  // reader adds two.
  EXPECT_TRUE(reader.ReadMember(false, nullptr, 16, 10, &bytes, true));
  ASSERT_EQ(bytes.count, 11u);
  EXPECT_EQ(std::string(static_cast<char*>(bytes.items)), "0123456789");
  EXPECT_EQ(std::string(reader.GetPath()), path);
}

TEST_F(WorkbenchKwFileReader, PackedMember) {
  ASSERT_TRUE(reader.SelectMember(true, nullptr, 26, packedSize()));
  std::uint32_t size = 0;
  EXPECT_TRUE(reader.GetSelectedSize(&size));
  EXPECT_EQ(size, 9u);  // the unpacked size, not the packed one
  EXPECT_FALSE(reader.SeekSelected(0, 26, packedSize(), nullptr));
  EXPECT_EQ(reader.TellSelected(26, nullptr), 0xFFFFFFFFu);

  KwStream* stream = nullptr;
  ASSERT_TRUE(reader.OpenMemberStream(true, nullptr, 26, packedSize(), &stream));
  EXPECT_FALSE(stream->IsSeekable());
  char buffer[16] = {};
  // Seven bytes cross from the stored block into the LZF one, 5 + 2. The next request for 7 gets
  // the 2 that remain.
  EXPECT_EQ(stream->Read(buffer, 7), 7);
  EXPECT_EQ(stream->GetSize(), 9u);  // asking the size does not disturb reading
  EXPECT_EQ(stream->Read(buffer + 7, 7), 2);
  EXPECT_EQ(std::string(buffer), "helloaaaa");
  // Rewinding works although seeking does not, and reading starts again with the first block.
  EXPECT_TRUE(stream->Rewind());
  EXPECT_EQ(stream->Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  KwStreamPtr_Delete(&stream);

  // The closing zero is asked for, yet the count covers just the 9 unpacked bytes: a packed member
  // gets none.
  EXPECT_TRUE(reader.ReadMember(true, nullptr, 26, packedSize(), &bytes, true));
  EXPECT_EQ(contentOf(bytes, bytes.count), "helloaaaa");

  cStdFile out;
  cStdFile_Init(&out);
  const std::string target = (folder.path() / "member.bin").string();
  ASSERT_TRUE(cStdFile_OpenWrite(&out, target.c_str()));
  // Both copies go to the same open file, one after the other, and the packed member arrives
  // unpacked.
  EXPECT_TRUE(reader.CopyMember(true, nullptr, 26, packedSize(), &out));
  EXPECT_TRUE(reader.CopyMember(false, nullptr, 16, 10, &out));
  cStdFile_Free(&out);
  EXPECT_EQ(kwtest::readFile(target), "helloaaaa0123456789");
}

TEST_F(WorkbenchKwFileReader, RegionsOutsideTheFileAreRefused) {
  const std::uint32_t end = 26 + packedSize();
  // An empty region exactly at the file's end is still inside it.
  EXPECT_TRUE(reader.SelectMember(false, nullptr, end, 0));
  EXPECT_FALSE(reader.SelectMember(false, nullptr, end - 4, 5));
  EXPECT_EQ(kwlib::describeFault(reader.LastFault()), path + ": size beyond the data at byte " + std::to_string(end - 4));
  // In 32 bits this offset and size add up to 0x10, which lies inside the file, so the bounds
  // check must not rely on a wrapped sum.
  EXPECT_FALSE(reader.SelectMember(false, nullptr, 0xFFFFFFF0u, 0x20));
  EXPECT_FALSE(reader.ReadMember(false, nullptr, 16, 0x7FFFFFFF, &bytes, false));
  EXPECT_FALSE(reader.ReadMember(true, nullptr, 26, packedSize() + 1, &bytes, false));
  char buffer[4];
  std::uint32_t count = 0;
  EXPECT_FALSE(reader.ReadSelected(buffer, 4, &count, nullptr));  // nothing selected

  // A packed member too short for its header fails at its size and first read.
  ASSERT_TRUE(reader.SelectMember(true, nullptr, 16, 10));
  std::uint32_t size = 0;
  // Clearing first makes sure the fault looked at next comes from the call in between and not from
  // an earlier refusal.
  reader.ClearFault();
  EXPECT_FALSE(reader.GetSelectedSize(&size));
  EXPECT_EQ(reader.LastFault().kind, kwlib::FaultKind::kTruncated);
  reader.ClearFault();
  EXPECT_FALSE(reader.ReadSelected(buffer, 4, &count, nullptr));
  // The offset is the member's start in the container file, the name the file.
  EXPECT_EQ(kwlib::describeFault(reader.LastFault()), path + ": truncated data at byte 16");

  KwStream* stream = nullptr;
  ASSERT_TRUE(reader.OpenMemberStream(true, nullptr, 16, 10, &stream));
  // A failed read returns 0, just as the end of the data does; the stream's fault tells the two
  // apart.
  EXPECT_EQ(stream->Read(buffer, 4), 0);
  EXPECT_EQ(stream->LastFault().kind, kwlib::FaultKind::kTruncated);
  EXPECT_EQ(stream->LastFault().offset, 16u);
  EXPECT_EQ(stream->LastFault().name, path);
  KwStreamPtr_Delete(&stream);
}

// A damaged archive names itself; a damaged member names archive and member.
TEST(WorkbenchZipFaults, DamageIsRecordedWithFileMemberAndOffset) {
  kwtest::TempFolder folder;
  const std::string notZip = folder.write("plain.qnm", "no archive here").string();
  KwDataReaderZip reader;
  EXPECT_FALSE(reader.Open(notZip.c_str()));
  EXPECT_EQ(kwlib::describeFault(reader.LastFault()), notZip + ": unknown signature at byte 0");

  const std::string path = (folder.path() / "map.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", "#title:x\r\n"}}, true));
  std::string bytes = kwtest::readFile(path);
  // The member is stored uncompressed, so its text can be found and changed directly in the
  // archive's bytes.
  const auto at = bytes.find("#title");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = 'T';  // stored data no longer matches its checksum
  std::ofstream(path, std::ios::binary) << bytes;

  // The directory is untouched, so opening succeeds and the damage shows only when the member is
  // read.
  ASSERT_TRUE(reader.Open(path.c_str()));
  cArray member;
  cArray_Init(&member, 1, 16);
  EXPECT_FALSE(reader.ReadMember(false, "catalog", 0, 0, &member, false));
  cArray_Free(&member);
  EXPECT_EQ(reader.LastFault().kind, kwlib::FaultKind::kBadChecksum);
  // The fault carries the member name as it was asked for, not "Catalog" as the archive spells it.
  EXPECT_EQ(reader.LastFault().name, path + ":catalog");
  // The offset counts within the member: all 10 bytes are read before the checksum can be
  // compared.
  EXPECT_EQ(reader.LastFault().offset, 10u);
}

}  // namespace
