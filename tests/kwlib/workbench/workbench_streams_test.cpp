// The workbench's memory and file streams.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kwlib/workbench/kwlib.h"
#include "tests/kwlib/test_support.h"

using kwlib::workbench::Crc32_Calc;
using kwlib::workbench::KwStreamBinFile;
using kwlib::workbench::KwStreamMemory;

namespace {

// Runs two streams through their calls and checks the bytes they leave behind: one works on a
// cArray that the test owns, the other on a file in a temporary folder. Reads, writes and seeks
// share one position per stream, so the expected values depend on the order of the calls. The file
// test writes and closes before it reads the same path back.
std::string contentOf(const cArray& array) {
  return std::string(static_cast<const char*>(array.items), array.count);
}

TEST(WorkbenchMemoryStream, MapReadWriteAndSeek) {
  cArray bytes;
  cArray_Init(&bytes, 1, 4);
  KwStreamMemory stream(&bytes);
  ASSERT_TRUE(stream.Write("0123456789", 10));
  EXPECT_EQ(stream.GetSize(), 10u);

  ASSERT_TRUE(stream.Seek(8));
  std::int32_t count = 0;
  // Two bytes, 8 and 9, lie behind the position, so a request for 4 yields 2 and moves the
  // position to 10; the next request there yields null.
  const std::uint8_t* at = stream.MapRead(4, &count);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(at, static_cast<std::uint8_t*>(bytes.items) + 8);  // in place
  EXPECT_EQ(stream.Tell(), 10u);
  EXPECT_EQ(stream.MapRead(4, &count), nullptr);

  EXPECT_TRUE(stream.Write("abcde", 5));
  EXPECT_EQ(bytes.count, 15u);
  ASSERT_TRUE(stream.Seek(2));
  // A write inside the data overwrites in place: "XYZ" replaces "234" and the count stays 15.
  EXPECT_TRUE(stream.Write("XYZ", 3));
  EXPECT_EQ(contentOf(bytes), "01XYZ56789abcde");

  // The position right behind the last byte is still a valid target; one further is not.
  EXPECT_TRUE(stream.Seek(15));
  EXPECT_FALSE(stream.Seek(16));
  EXPECT_EQ(stream.ReadAll(nullptr, false), nullptr);

  EXPECT_TRUE(stream.Reset(100));
  EXPECT_EQ(bytes.count, 0u);
  EXPECT_GE(bytes.capacity, 100u);
  cArray_Free(&bytes);

  cArray wide;
  // With items of 2 bytes the stream refuses to read, write or reset.
  cArray_Init(&wide, 2, 4);
  KwStreamMemory refused(&wide);
  EXPECT_FALSE(refused.OpenRead());
  EXPECT_FALSE(refused.Write("a", 1));
  EXPECT_FALSE(refused.Reset(1));
}

TEST(WorkbenchFileStream, WriteBlockReadAllAndLoadArray) {
  kwtest::TempFolder folder;
  KwStreamBinFile stream;
  stream.SetPath((folder.path() / "x.bin").string().c_str(), false);
  ASSERT_TRUE(stream.OpenWrite());
  // The odd start values show that the position is overwritten, while the checksum is added to the
  // old sum.
  std::uint32_t sum = 5, position = 99;
  EXPECT_TRUE(stream.WriteBlock("abc", 3, &position, &sum));
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(sum, 5u + Crc32_Calc("abc", 3));
  std::uint8_t* room = nullptr;
  ASSERT_TRUE(stream.MapWrite(4, &room));
  std::memcpy(room, "defg", 4);
  EXPECT_TRUE(stream.Flush());
  stream.Close();

  std::uint32_t size = 0;
  const std::uint8_t* all = stream.ReadAll(&size, true);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(size, 9u);  // the file's 7 bytes and the two after them
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(all), 7), "abcdefg");
  EXPECT_EQ(all[7], 0);
  EXPECT_EQ(all[8], 0);

  ASSERT_TRUE(stream.OpenRead());
  cArray items;
  cArray_Init(&items, 1, 4);
  // A count of 0 succeeds although offset 9 lies behind the file's 7 bytes.
  EXPECT_TRUE(stream.LoadArray(&items, ArrayRef{9, 0}, nullptr));
  EXPECT_EQ(items.count, 0u);
  EXPECT_TRUE(stream.LoadArray(&items, ArrayRef{1, 3}, nullptr));
  EXPECT_EQ(contentOf(items), "bcd");
  // Bytes 5 to 7 are wanted, but the last one is byte 6.
  EXPECT_FALSE(stream.LoadArray(&items, ArrayRef{5, 3}, nullptr));
  std::uint8_t key[32] = {};
  // The key is XORed onto the data, so 'b' turns into 'B', while 'c' meets a zero byte and stays.
  // The array also takes over the item size 2 from the reference.
  key[0] = 'b' ^ 'B';
  EXPECT_TRUE(stream.LoadArraySized(&items, ArrayRefSized{1, 1, 2}, key));
  EXPECT_EQ(items.itemSize, 2);
  EXPECT_EQ(std::string(static_cast<const char*>(items.items), 2), "Bc");

  std::int32_t count = 0;
  ASSERT_TRUE(stream.Seek(5));
  const std::uint8_t* mapped = stream.MapRead(1000, &count);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(mapped[2], 0);
  cArray_Free(&items);
}

}  // namespace
