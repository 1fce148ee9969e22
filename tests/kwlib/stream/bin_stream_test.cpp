// The binary streams of the route-index code: sticky failures, the counting
// stream and the variable-length count.

#include <gtest/gtest.h>

#include <vector>

#include "kwlib/stream/bin_stream.h"
#include "tests/kwlib/test_support.h"

namespace {

// Values below 255 take one byte. From 255 on, a byte 0xFF is followed by 16 bits, low byte first,
// and from 65535 on those 16 bits are 0xFFFF and 32 more follow. So 65534 is the largest
// three-byte value, and 65535 takes seven bytes.
TEST(BinStream, WriteCountForms) {
  const struct {
    std::uint32_t value;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {65534, {0xFF, 0xFE, 0xFF}},
      {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x12345678, {0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
  };
  for (const auto& c : cases) {
    KwIo::CBinStreamUCharVec stream;
    BinStream_WriteCount(&stream, c.value);
    EXPECT_EQ(stream.bytes(), c.bytes) << c.value;
  }
}

TEST(BinStream, CountingStreamMeasures) {
  KwIo::CBinStreamSize size;
  const char data[10] = {};
  EXPECT_TRUE(size.Write(data, 10));
  EXPECT_TRUE(size.Write(data, 5));
  std::uint32_t value = 0;
  EXPECT_TRUE(size.GetSize(&value));
  EXPECT_EQ(value, 15u);
  // Writing 2 bytes at position 3 stays inside the 15 already counted, so the position becomes 5
  // and the size doesn't change.
  EXPECT_TRUE(size.Seek(3));
  EXPECT_TRUE(size.Write(data, 2));
  EXPECT_TRUE(size.GetSize(&value));
  EXPECT_EQ(value, 15u);
  EXPECT_TRUE(size.Tell(&value));
  EXPECT_EQ(value, 5u);
  // The end itself is no valid position for this stream.
  EXPECT_FALSE(size.Seek(15));
  // A position of 1 alone would lie inside the 15 bytes, so the refusal shows that the other
  // argument counts too.
  EXPECT_FALSE(size.Seek64(1, 1));
}

TEST(BinStream, MemoryBlockFailureSticks) {
  const std::uint8_t block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  KwIo::CBinStreamReadMemBuf stream(block, sizeof block);
  std::uint8_t buffer[8];
  EXPECT_TRUE(stream.Read(buffer, 8));
  EXPECT_FALSE(stream.HasFault());
  // Only 2 of the 10 bytes are left. The failed read is reported at byte 8, where it began, yet
  // moves the position to the end, and after it even a read of no bytes fails.
  EXPECT_FALSE(stream.Read(buffer, 4));
  EXPECT_EQ(kwlib::describeFault(stream.LastFault()), "truncated data at byte 8");
  EXPECT_FALSE(stream.IsOk());
  EXPECT_FALSE(stream.Read(buffer, 0));
  EXPECT_EQ(stream.GetCurrent(), block + 10);
  EXPECT_FALSE(KwIo::IsGood(&stream));

  KwIo::CBinStreamReadMemBuf fresh(block, sizeof block);
  // A refused seek doesn't stick as a failed read does: the next seek succeeds.
  EXPECT_FALSE(fresh.Seek(10));
  EXPECT_TRUE(fresh.Seek(9));
  EXPECT_TRUE(fresh.Read(nullptr, 1));  // a null buffer skips

  KwIo::CBinStreamUCharVec vector;
  // Unlike the memory block, this stream may seek past its end. The write at 10 then makes it 12
  // bytes long.
  EXPECT_TRUE(vector.Seek(10));  // any position
  EXPECT_TRUE(vector.Write(block, 2));
  std::uint32_t size = 0;
  EXPECT_TRUE(vector.GetSize(&size));
  EXPECT_EQ(size, 12u);
}

TEST(BinStream, RecordOfTwelveBytes) {
  const std::uint8_t block[12] = {1, 0, 0, 0, 2, 0, 3, 0, 4, 0, 0, 0};
  KwIo::CBinStreamReadMemBuf stream(block, sizeof block);
  KwIo::Record12 record;
  // The reader returns the stream itself, so its state can be tested in the same expression. The
  // fields are 4, 2, 2 and 4 bytes, low byte first, and use up the block, so the second call must
  // fail.
  EXPECT_TRUE(KwIo::IsGood(&KwIo::ReadRecord12(stream, &record)));
  EXPECT_EQ(record.first, 1u);
  EXPECT_EQ(record.second, 2);
  EXPECT_EQ(record.third, 3);
  EXPECT_EQ(record.fourth, 4u);
  EXPECT_FALSE(KwIo::IsGood(&KwIo::ReadRecord12(stream, &record)));
}

TEST(BinStream, FileStream) {
  kwtest::TempFolder folder;
  const std::string path = (folder.path() / "t.bin").string();
  {
    // The inner scope closes the file before it is opened again for reading. The 7 is simply kept
    // and given back by value().
    KwIo::CBinStreamFile out(path.c_str(), true, 7);
    EXPECT_TRUE(out.IsOpen());
    EXPECT_EQ(out.value(), 7u);
    const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BinStream_Write8(&out, eight);
    EXPECT_TRUE(KwIo::IsGood(&out));
  }
  KwIo::CBinStreamFile in(path.c_str(), false);
  std::uint32_t size = 0;
  EXPECT_TRUE(in.GetSize(&size));
  EXPECT_EQ(size, 8u);
  std::uint8_t buffer[8] = {};
  // A peek leaves the position alone; otherwise only 6 bytes would be left for the read of 8.
  EXPECT_TRUE(in.Peek(buffer, 2));
  EXPECT_TRUE(in.Read(buffer, 8));
  EXPECT_EQ(buffer[7], 8);
  EXPECT_FALSE(in.Read(buffer, 1));
  EXPECT_EQ(kwlib::describeFault(in.LastFault()), path + ": truncated data at byte 8");
  // After a failed read every data operation fails.
  EXPECT_FALSE(in.Seek(0));
  // IsOk stays true for the file stream even now, while the memory block's turns false, so it
  // doesn't tell whether a read has failed.
  EXPECT_FALSE(in.Tell(&size));
  EXPECT_FALSE(in.GetSize(&size));
  EXPECT_TRUE(in.IsOk());

  // The folder "none" is never created, so opening fails. Operations on the unopened stream are
  // refused without marking it as failed, and Flush and Close may still be called.
  KwIo::CBinStreamFile missing((folder.path() / "none" / "x.bin").string().c_str(), false);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.Read(buffer, 1));
  EXPECT_FALSE(missing.Write(buffer, 1));
  EXPECT_FALSE(missing.GetSize(&size));
  EXPECT_FALSE(missing.failed());
  missing.Flush();
  missing.Close();
}

}  // namespace
