// The map tool's member readers, member streams and fixed-block stream.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/maptool/kwlib.h"
#include "tests/kwlib/packed_fixture.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

using kwlib::maptool::KwDataReaderKwFile;
using kwlib::maptool::KwDataReaderZip;
using kwlib::maptool::KwStreamBinFile;
using kwlib::maptool::KwStreamBuff;
using kwlib::maptool::KwStreamDataReader_Create;
using kwlib::maptool::KwStreamMemory;

namespace {

// Reads members of a zip archive and of a flat file, as whole arrays and through streams, then
// tries the fixed-block, memory and file streams at their limits. A member has to be selected on
// the opened reader before a stream is made over it, whereas ReadMemberToArray names its member
// itself. A zip member goes by name, a flat-file member by offset and length. Streams come back as
// raw pointers that the test must delete, and each cArray is freed by hand.
TEST(MapToolZipReader, EntriesAndWholeMembers) {
  kwtest::TempFolder folder;
  const std::string path = (folder.path() / "res.rsr").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"ResCatalog.xml", "<a/>"}, {"b", "bb"}, {"c", "ccc"}}));
  KwDataReaderZip reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  const char* name = nullptr;
  int entries = 0;
  for (bool more = reader.FirstEntry(&name); more; more = reader.NextEntry(&name)) ++entries;
  EXPECT_EQ(entries, 3);

  cArray bytes;
  cArray_Init(&bytes, 1, 4);
  std::uint32_t size = 0;
  ASSERT_TRUE(reader.ReadMemberToArray(false, "rescatalog.XML", 0, 0, &bytes, true, &size));
  EXPECT_EQ(size, 4u);
  // The true argument adds two bytes to the 4 of the content, and size leaves them out. The
  // flat-file reader adds one instead: 10 becomes 11 below.
  ASSERT_EQ(bytes.count, 6u);
  EXPECT_EQ(static_cast<char*>(bytes.items)[4], 0);
  EXPECT_TRUE(reader.ReadMemberToArray(false, "c", 0, 0, nullptr, false, &size));  // measures only
  EXPECT_EQ(size, 3u);
  EXPECT_FALSE(reader.ReadMemberToArray(false, "d", 0, 0, &bytes, false, &size));

  ASSERT_TRUE(reader.SelectMember(false, "c", 0, 0));
  kwlib::maptool::ZipEntryPos position;
  EXPECT_TRUE(reader.GetEntryPos(&position));
  EXPECT_EQ(position.entryNumber, 2u);
  KwStream* stream = nullptr;
  ASSERT_TRUE(KwStreamDataReader_Create(&reader, false, false, 0, 0, &stream));
  EXPECT_FALSE(stream->CanSeek());  // the zip reader's flag is always set
  std::uint32_t all = 0;
  const std::uint8_t* data = stream->ReadAll(&all, false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), all), "ccc");
  KwStreamPtr_Delete(&stream);

  ASSERT_TRUE(reader.SelectMember(false, "b", 0, 0));
  KwIo::CBinStream* bin = nullptr;
  ASSERT_TRUE(KwIo::CBinStreamMapData_Create(&reader, &bin));
  char two[2];
  EXPECT_TRUE(bin->Read(two, 2));
  // Both bytes of b are used up, so asking for one more fails the read and leaves the stream no
  // longer good.
  EXPECT_FALSE(bin->Read(two, 1));
  EXPECT_FALSE(KwIo::IsGood(bin));
  delete bin;
  cArray_Free(&bytes);
}

// Writes a file with 16 filler bytes, a stored member of ten digits at offset 16 and a packed
// member at 26. The packed one decodes to 9 bytes, a stored hello and four packed letters, so
// MemberSize must give 9 and not packedSize().
class MapToolKwFileReader : public ::testing::Test {
 protected:
  void SetUp() override {
    packedBytes = kwtest::PackedBuilder(9).stored("hello").packed(4, kwtest::lzfFourA()).bytes();
    path = folder.write("map.kwnet", std::string(16, 'H').append("0123456789").append(packedBytes)).string();
    ASSERT_TRUE(reader.Open(path.c_str()));
  }
  std::uint32_t packedSize() const { return static_cast<std::uint32_t>(packedBytes.size()); }

  // Members are destroyed in reverse order, so the reader goes before the folder that holds its
  // file.
  kwtest::TempFolder folder;
  std::string path, packedBytes;
  KwDataReaderKwFile reader;
};

TEST_F(MapToolKwFileReader, StoredMemberStreams) {
  EXPECT_EQ(reader.GetFileSize(), 26u + packedSize());
  ASSERT_TRUE(reader.SelectMember(false, nullptr, 16, 10));
  KwStream* stream = nullptr;
  ASSERT_TRUE(KwStreamDataReader_Create(&reader, false, false, 16, 10, &stream));
  EXPECT_TRUE(stream->CanSeek());
  // The end itself is a valid position, where reading gives 0 bytes; 11 is beyond the member. In
  // the same way a skip of 6 from position 5 is refused.
  EXPECT_TRUE(stream->Seek(10));
  char buffer[16] = {};
  EXPECT_EQ(stream->Read(buffer, 4), 0);
  EXPECT_FALSE(stream->Seek(11));
  EXPECT_TRUE(stream->Seek(2));
  EXPECT_TRUE(stream->Skip(3));
  EXPECT_EQ(stream->Tell(), 5u);
  EXPECT_FALSE(stream->Skip(6));
  KwStreamPtr_Delete(&stream);

  cArray bytes;
  cArray_Init(&bytes, 1, 4);
  std::uint32_t count = 7;
  EXPECT_TRUE(reader.ReadMemberToArray(false, nullptr, 16, 10, &bytes, true, &count));
  EXPECT_EQ(count, 0u);  // callers take the size from the array
  EXPECT_EQ(bytes.count, 11u);
  cArray_Free(&bytes);
}

TEST_F(MapToolKwFileReader, PackedMemberStreams) {
  ASSERT_TRUE(reader.SelectMember(true, nullptr, 26, packedSize()));
  std::uint32_t size = 0;
  EXPECT_TRUE(reader.MemberSize(&size));
  EXPECT_EQ(size, 9u);
  KwStream* stream = nullptr;
  ASSERT_TRUE(KwStreamDataReader_Create(&reader, false, false, 26, packedSize(), &stream));
  EXPECT_FALSE(stream->CanSeek());
  EXPECT_EQ(stream->Tell(), kStreamFailure);
  EXPECT_FALSE(stream->Skip(1));
  char buffer[16] = {};
  EXPECT_EQ(stream->Read(buffer, 3), 3);
  // Rewind works although Skip and Tell do not: after 3 bytes, the next read of 9 starts again at
  // the h of hello.
  EXPECT_TRUE(stream->Rewind());
  EXPECT_EQ(stream->Read(buffer, 9), 9);
  EXPECT_EQ(std::string(buffer, 9), "helloaaaa");
  KwStreamPtr_Delete(&stream);

  // A memory copy of a packed member can be positioned freely.
  ASSERT_TRUE(KwStreamDataReader_Create(&reader, true, true, 26, packedSize(), &stream));
  EXPECT_TRUE(stream->Seek(5));
  EXPECT_EQ(stream->Read(buffer, 16), 4);
  EXPECT_EQ(std::string(buffer, 4), "aaaa");
  KwStreamPtr_Delete(&stream);

  // A damaged header: the size fails, and so does the memory copy.
  ASSERT_TRUE(reader.SelectMember(true, nullptr, 16, 10));
  EXPECT_FALSE(reader.MemberSize(&size));
  EXPECT_FALSE(KwStreamDataReader_Create(&reader, true, true, 16, 10, &stream));
  EXPECT_EQ(stream, nullptr);
}

TEST(MapToolStreams, BufferAndMemoryEdges) {
  char block[8] = {};
  KwStreamBuff buff(block, sizeof block);
  // Here, unlike in a stored member's stream, a position equal to the size is refused: 7 is the
  // last in a block of 8.
  EXPECT_FALSE(buff.Seek(8));
  EXPECT_FALSE(buff.Skip(8));
  EXPECT_TRUE(buff.Skip(7));
  EXPECT_FALSE(buff.Write("x", 1));
  EXPECT_TRUE(buff.Rewind());
  std::uint8_t *first = nullptr, *second = nullptr;
  EXPECT_TRUE(buff.MapWrite(8, &first));
  // MapWrite does not move the position, so both calls give the same address.
  EXPECT_TRUE(buff.MapWrite(8, &second));
  EXPECT_EQ(first, second);
  EXPECT_FALSE(buff.Prepare(7));
  EXPECT_TRUE(buff.Prepare(8));

  cArray bytes;
  cArray_Init(&bytes, 1, 4);
  KwStreamMemory memory(&bytes);
  EXPECT_TRUE(memory.Write("abcde", 5));
  EXPECT_TRUE(memory.Rewind());
  char out[10];
  EXPECT_EQ(memory.Read(out, 10), 5);
  EXPECT_TRUE(memory.Seek(4));
  // Writing from 4 replaces the e and runs past the old end, so the array grows to 4 + 8 = 12
  // bytes.
  EXPECT_TRUE(memory.Write("12345678", 8));
  EXPECT_EQ(memory.GetSize(), 12u);
  std::uint32_t size = 0;
  EXPECT_NE(memory.ReadAll(&size, false), nullptr);
  EXPECT_EQ(size, 12u);
  // With true the memory stream returns null, while the file stream below returns its 3 bytes with
  // a zero behind them.
  EXPECT_EQ(memory.ReadAll(&size, true), nullptr);
  cArray_Free(&bytes);

  kwtest::TempFolder folder;
  KwStreamBinFile file;
  file.SetPath((folder.path() / "x.cfs").string().c_str(), false);
  ASSERT_TRUE(file.OpenWrite(true));
  std::uint32_t sum = 0, position = 0;
  EXPECT_TRUE(file.WriteBlock("abc", 3, &position, &sum));
  EXPECT_EQ(sum, 0x5AEB2AAEu);
  file.Close();
  const std::uint8_t* all = file.ReadAll(&size, true);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(all[3], 0);
}

}  // namespace
