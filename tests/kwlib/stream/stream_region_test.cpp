// The region stream over a shared container file, and stored arrays read from
// and written to any stream.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kwlib/files/std_file.h"
#include "kwlib/stream/array_stream.h"
#include "kwlib/stream/stream_kw_file.h"
#include "kwlib/stream/stream_memory.h"
#include "tests/kwlib/test_support.h"

namespace {

// Takes over the base's constructors, so it works directly on the array it is given. No test here
// calls ReadAll.
class MemoryStream final : public kwlib::StreamMemoryBase {
 public:
  using StreamMemoryBase::StreamMemoryBase;
  std::uint8_t* ReadAll(std::uint32_t*, bool) override { return nullptr; }
};

class RegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bytes 0..19; the region of interest is 10..19, ending with the file.
    std::string content;
    // Byte p holds the letter 'a' + p, so a region's expected text follows from its offset: bytes
    // 4 to 9 are "efghij".
    for (int i = 0; i < 20; ++i) content.push_back(static_cast<char>('a' + i));
    cStdFile_Init(&file);
    // A failed ASSERT here skips the test body, but TearDown still runs, so the file has to be
    // initialised before it is opened.
    ASSERT_TRUE(cStdFile_OpenRead(&file, folder.write("c.kwmap", content).string().c_str()));
  }
  // Runs before the members are destroyed, so the file is freed before its folder is removed.
  void TearDown() override { cStdFile_Free(&file); }

  kwtest::TempFolder folder;
  cStdFile file;
};

TEST_F(RegionTest, SeekStopsAtTheRegionAndTheFile) {
  KwStreamKwFile region(&file, 10, 10);
  EXPECT_EQ(region.GetSize(), 10u);
  EXPECT_FALSE(region.Seek(10));  // the region ends with the file
  EXPECT_TRUE(region.Seek(9));
  EXPECT_EQ(region.Tell(), 9u);
  EXPECT_FALSE(region.Seek(11));
  EXPECT_TRUE(region.Rewind());
  // The region moves the position of the shared file itself: its own 0 is byte 10 there.
  EXPECT_EQ(cStdFile_Tell(&file), 10u);
}

TEST_F(RegionTest, ReadsNeverPassTheRegion) {
  KwStreamKwFile region(&file, 4, 6);  // "efghij", followed by other bytes
  // Position 3 is byte 7 of the file. Three bytes remain, so a request for 10 gives 3, and the
  // next gives 0, which means the end and not a failure.
  ASSERT_TRUE(region.Seek(3));
  char buffer[10] = {};
  EXPECT_EQ(region.Read(buffer, 10), 3);
  EXPECT_EQ(std::string(buffer, 3), "hij");
  EXPECT_EQ(region.Read(buffer, 10), 0);

  ASSERT_TRUE(region.Rewind());
  std::int32_t count = 0;
  // The count is cut to the region's 6 bytes, and two zero bytes follow them in place of the
  // file's next letters.
  const std::uint8_t* bytes = region.MapRead(100, &count);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 6), "efghij");
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(bytes[7], 0);
  EXPECT_EQ(region.MapRead(1, &count), nullptr);
}

TEST_F(RegionTest, WholeFileAndNoFile) {
  // The largest size stands for everything up to the file's end.
  KwStreamKwFile whole(&file, 0, 0xFFFFFFFFu);
  EXPECT_EQ(whole.GetSize(), 20u);

  // Without a file a read gives -1, as against 0 at a region's end, so callers can tell the two
  // apart.
  KwStreamKwFile none;
  char byte = 0;
  EXPECT_EQ(none.GetSize(), 0u);
  EXPECT_FALSE(none.Rewind());
  EXPECT_FALSE(none.Seek(0));
  EXPECT_EQ(none.Tell(), kStreamFailure);
  EXPECT_EQ(none.Read(&byte, 1), -1);
  EXPECT_FALSE(none.Write(&byte, 1));
  EXPECT_FALSE(none.Flush());

  cStdFile closed;
  cStdFile_Init(&closed);
  EXPECT_FALSE(none.Attach(&closed, 0, 5));
  cStdFile_Free(&closed);
}

TEST(ArrayStream, LoadsChecksAndWrites) {
  cArray bytes;
  cArray_Init(&bytes, 1, 16);
  MemoryStream stream(&bytes);
  const std::uint8_t data[12] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
  ASSERT_TRUE(stream.Write(data, sizeof data));

  cArray items;
  cArray_Init(&items, 2, 4);
  // Offset 2 is in bytes and 3 counts items of 2 bytes, so bytes 2 to 7 are read, giving 2, 3 and
  // 4.
  EXPECT_TRUE(cArray_LoadFromStream(ArrayRef{2, 3}, &items, &stream));
  ASSERT_EQ(items.count, 3u);
  EXPECT_EQ(static_cast<std::uint16_t*>(items.items)[0], 2);

  // A zero count is success and leaves the array empty.
  EXPECT_TRUE(cArray_LoadFromStream(ArrayRef{1000, 0}, &items, &stream));
  EXPECT_EQ(items.count, 0u);

  // Extents past the data are refused before anything is allocated.
  EXPECT_FALSE(cArray_LoadFromStream(ArrayRef{8, 3}, &items, &stream));
  EXPECT_EQ(items.count, 0u);
  // The count alone asks for 0x80000000 bytes, so it must be checked against the stream's size
  // before memory is requested.
  EXPECT_FALSE(cArray_LoadFromStream(ArrayRef{0, 0x40000000}, &items, &stream));

  cArray sized;
  cArray_Init(&sized, 1, 4);
  // The item size comes from the reference and replaces the 1 set at Init. Item 1 is then bytes 4
  // to 7, 03 00 04 00, or 0x00040003.
  EXPECT_TRUE(cArray_LoadFromStreamSized(ArrayRefSized{0, 2, 4}, &sized, &stream));
  EXPECT_EQ(sized.itemSize, 4);
  EXPECT_EQ(static_cast<std::uint32_t*>(sized.items)[1], 0x00040003u);

  std::uint8_t buffer[4] = {};
  EXPECT_TRUE(cArray_ReadStored(ArrayRef{4, 2}, &stream, buffer, 2));
  EXPECT_EQ(buffer[0], 3);
  // 10 + 2 * 2 = 14 passes the 12 stored bytes. With a count of 0 the offset doesn't matter, so 99
  // is accepted below.
  EXPECT_FALSE(cArray_ReadStored(ArrayRef{10, 2}, &stream, buffer, 2));
  EXPECT_TRUE(cArray_ReadStored(ArrayRef{99, 0}, &stream, buffer, 2));

  const std::uint16_t replacement[2] = {0x0909, 0x0808};
  cArray source;
  cArray_Init(&source, 2, 4);
  cArray_Assign(&source, 2, replacement);
  // Overwrites bytes 6 to 9 in place, so the stored count stays at 12.
  EXPECT_TRUE(cArray_WriteToStreamAt(&source, ArrayRef{6, 2}, &stream));
  EXPECT_EQ(static_cast<std::uint8_t*>(bytes.items)[6], 9);
  EXPECT_EQ(bytes.count, 12u);
  EXPECT_TRUE(cArray_WriteToStreamAt(&source, ArrayRef{100, 0}, &stream));

  cArray_Free(&source);
  cArray_Free(&sized);
  cArray_Free(&items);
  cArray_Free(&bytes);
}

}  // namespace
