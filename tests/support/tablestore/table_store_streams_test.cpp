// Streams: positions, pages, sharing, check values and the directory's
// overflow, on memory stores.

#include "tests/common/test_paths.h"
#include <cstring>
#include <functional>

#include "store_fixture.h"
#include "support/tablestore/table_store.h"

namespace tablestore_test {
namespace {

// A writable store in a memory block large enough for the tests.
class MemoryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    m_block.assign(1 << 20, 0);
    m_store = TbMem_Open(m_block.data(), static_cast<std::uint32_t>(m_block.size()), nullptr, TB_STORE_WRITE, 0);
    ASSERT_NE(m_store, nullptr);
  }
  void TearDown() override {
    if (m_store) {
      EXPECT_EQ(Tb_CloseMem(m_store, nullptr), TB_CLOSE_DONE);
    }
  }
  // Closes the store and opens the block again, read-only: a writable memory
  // store always starts afresh.
  void reopen() {
    ASSERT_EQ(Tb_CloseMem(m_store, &m_used), TB_CLOSE_DONE);
    m_store = TbMem_Open(m_block.data(), m_used, nullptr, 0, 0);
    ASSERT_NE(m_store, nullptr);
  }

  Bytes m_block;
  TbStore* m_store = nullptr;
  std::uint32_t m_used = 0;
};

TEST_F(MemoryStore, SeekModesAndShortReads) {
  TbStream* stream = Tb_OpenStream(m_store, "Data", 0);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(TbStream_Write(stream, "0123456789", 10), TOOL_OK);
  struct Case {
    int mode;
    std::int32_t value;
    int result;
    std::int32_t after;  // value after the call
    std::int32_t position;
  };
  const Case cases[] = {
      {TB_SEEK_GET_POSITION, -7, TOOL_OK, 10, 10},
      {TB_SEEK_GET_SIZE, 0, TOOL_OK, 10, 10},
      {TB_SEEK_SET, 4, TOOL_OK, 4, 4},
      {TB_SEEK_MOVE, 3, TOOL_OK, 3, 7},
      {TB_SEEK_MOVE, -8, TOOL_ERR_POSITION, -8, 7},
      {TB_SEEK_FROM_END, -2, TOOL_OK, -2, 8},
      {TB_SEEK_FROM_END, 1, TOOL_ERR_POSITION, 1, 8},
      {TB_SEEK_SET, 11, TOOL_ERR_POSITION, 11, 8},
      {TB_SEEK_SET, 10, TOOL_OK, 10, 10},
      {9, 0, TOOL_ERR_NULL, 0, 10},
  };
  for (const Case& c : cases) {
    std::int32_t value = c.value;
    EXPECT_EQ(TbStream_Seek(stream, &value, c.mode), c.result) << c.mode << " " << c.value;
    EXPECT_EQ(value, c.after) << c.mode << " " << c.value;
    std::int32_t position = 0;
    TbStream_Seek(stream, &position, TB_SEEK_GET_POSITION);
    EXPECT_EQ(position, c.position) << c.mode << " " << c.value;
  }
  EXPECT_EQ(TbStream_Seek(stream, nullptr, TB_SEEK_SET), TOOL_ERR_NULL);

  std::int32_t at = 6;
  TbStream_Seek(stream, &at, TB_SEEK_SET);
  char buffer[8] = {};
  EXPECT_EQ(TbStream_Read(stream, buffer, 8), TOOL_ERR_SHORT_STREAM);
  EXPECT_STREQ(buffer, "6789");
  EXPECT_EQ(TbStream_GetLastError(stream), TOOL_ERR_SHORT_STREAM);
  EXPECT_EQ(TbStream_Read(stream, buffer, 0), TOOL_OK);
  // Writing in the middle overwrites without growing.
  at = 2;
  TbStream_Seek(stream, &at, TB_SEEK_SET);
  EXPECT_EQ(TbStream_Write(stream, "ab", 2), TOOL_OK);
  EXPECT_EQ(TbStream_Close(stream), TOOL_OK);
  reopen();
  EXPECT_EQ(getStream(m_store, "Data"), bytesOf("01ab456789"));
}

TEST_F(MemoryStore, StreamsSpanningManyPagesReadBackWithAnyPageSize) {
  const Bytes data = pattern(1234, 7);
  TbStream* stream = Tb_OpenStream(m_store, "Big", TB_PAGE_100);
  ASSERT_NE(stream, nullptr);
  for (std::size_t at = 0; at < data.size(); at += 77) {
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(77, data.size() - at));
    ASSERT_EQ(TbStream_Write(stream, data.data() + at, count), TOOL_OK);
  }
  EXPECT_NE(TbStream_GetData(stream), nullptr);
  EXPECT_EQ(TbStream_GetLastError(stream), TOOL_ERR_MULTI_PAGE);
  std::int32_t start = 0;
  TbStream_Seek(stream, &start, TB_SEEK_SET);
  Bytes back(data.size());
  EXPECT_EQ(TbStream_Read(stream, back.data(), static_cast<std::uint32_t>(back.size())), TOOL_OK);
  EXPECT_EQ(back, data);
  EXPECT_EQ(TbStream_Close(stream), TOOL_OK);
  reopen();
  for (std::uint32_t flags : {TB_PAGE_1M, TB_PAGE_16K, TB_PAGE_WHOLE, TB_PAGE_100}) {
    EXPECT_EQ(getStream(m_store, "Big", nullptr, flags), data) << flags;
  }
  TbStream* whole = Tb_OpenStream(m_store, "Big", TB_PAGE_WHOLE);
  const void* inPlace = TbStream_GetData(whole);
  EXPECT_EQ(TbStream_GetLastError(whole), TOOL_OK);
  EXPECT_EQ(std::memcmp(inPlace, data.data(), data.size()), 0);
  EXPECT_EQ(TbStream_Close(whole), TOOL_OK);
}

// Read through, a stream gives the bytes a loaded one gives, in parts of any
// size; only a check value still needs the stream loaded, and a writable
// store loads it as ever.
TEST_F(MemoryStore, StreamsReadThroughGiveTheLoadedBytes) {
  const Bytes data = pattern(70000, 4);
  ASSERT_TRUE(putStream(m_store, "Big", data, TB_PAGE_16K));
  ASSERT_TRUE(putStream(m_store, "Chk", data, TB_OPEN_CHECK));
  reopen();
  for (const std::uint32_t part : {1u, 4096u, 65536u, 70000u}) {
    SCOPED_TRACE(part);
    TbStream* stream = Tb_OpenStream(m_store, "Big", TB_OPEN_READ_THROUGH);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(TbStream_GetData(stream), nullptr);
    EXPECT_EQ(TbStream_GetLastError(stream), TOOL_ERR_NOT_ALLOWED);
    std::int32_t at = 5;
    ASSERT_EQ(TbStream_Seek(stream, &at, TB_SEEK_SET), TOOL_OK);
    Bytes read(5, 0);
    for (std::uint32_t done = 5; done < data.size(); done += part) {
      const std::uint32_t count = std::min<std::uint32_t>(part, static_cast<std::uint32_t>(data.size()) - done);
      read.resize(done + count);
      ASSERT_EQ(TbStream_Read(stream, read.data() + done, count), TOOL_OK);
    }
    Bytes past(2);
    EXPECT_EQ(TbStream_Read(stream, past.data(), 2), TOOL_ERR_SHORT_STREAM);
    TbStream_Close(stream);
    EXPECT_TRUE(std::equal(read.begin() + 5, read.end(), data.begin() + 5));
  }
  EXPECT_EQ(getStream(m_store, "Chk", nullptr, TB_OPEN_CHECK | TB_OPEN_READ_THROUGH), data);
  TbStream* checked = Tb_OpenStream(m_store, "Chk", TB_OPEN_CHECK | TB_OPEN_READ_THROUGH);
  EXPECT_NE(TbStream_GetData(checked), nullptr);  // loaded
  TbStream_Close(checked);

  ASSERT_EQ(Tb_CloseMem(m_store, &m_used), TB_CLOSE_DONE);
  m_store = TbMem_Open(m_block.data(), m_used, nullptr, TB_STORE_WRITE, 0);  // starts afresh
  ASSERT_TRUE(putStream(m_store, "Big", data));
  TbStream* writable = Tb_OpenStream(m_store, "Big", TB_OPEN_READ_THROUGH);
  ASSERT_NE(writable, nullptr);
  EXPECT_EQ(TbStream_Write(writable, "xy", 2), TOOL_OK);
  EXPECT_EQ(TbStream_Close(writable), TOOL_OK);
  Bytes expected = data;
  expected[0] = 'x';
  expected[1] = 'y';
  EXPECT_EQ(getStream(m_store, "Big"), expected);
}

TEST_F(MemoryStore, SecondOpenNeedsTheShareFlag) {
  TbStream* first = Tb_OpenStream(m_store, "Core", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Tb_OpenStream(m_store, "Core", 0), nullptr);
  EXPECT_EQ(Tb_GetLastError(m_store), TOOL_ERR_SHARING);
  TbStream* shared = Tb_OpenStream(m_store, "Core", TB_OPEN_SHARE);
  EXPECT_EQ(shared, first);
  ASSERT_EQ(TbStream_Write(shared, "abc", 3), TOOL_OK);
  EXPECT_EQ(TbStream_Close(shared), TOOL_OK);  // one reference left: still open
  EXPECT_EQ(Tb_OpenStream(m_store, "Core", 0), nullptr);
  EXPECT_EQ(TbStream_Close(first), TOOL_OK);
  TbStream* again = Tb_OpenStream(m_store, "Core", 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(TbStream_Close(again), TOOL_OK);
  reopen();
  EXPECT_EQ(getStream(m_store, "Core"), bytesOf("abc"));
}

TEST_F(MemoryStore, StreamsLeftOpenAreWrittenByTheStoreClose) {
  TbStream* stream = Tb_OpenStream(m_store, "Open", 0);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(TbStream_Write(stream, "kept", 4), TOOL_OK);
  TbStream* twice = Tb_OpenStream(m_store, "Open", TB_OPEN_SHARE);
  ASSERT_EQ(twice, stream);
  reopen();
  EXPECT_EQ(getStream(m_store, "Open"), bytesOf("kept"));
}

TEST_F(MemoryStore, CheckValuesAreVerifiedWhenAskedFor) {
  const Bytes data = pattern(300, 5);
  ASSERT_TRUE(putStream(m_store, "Chk", data, TB_OPEN_CHECK));
  // Rewritten without the flag: the stream still ends in a fresh check value.
  TbStream* stream = Tb_OpenStream(m_store, "Chk", 0);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(TbStream_Write(stream, "xy", 2), TOOL_OK);
  ASSERT_EQ(TbStream_Close(stream), TOOL_OK);
  reopen();
  Bytes expected = data;
  expected[0] = 'x';
  expected[1] = 'y';
  EXPECT_EQ(getStream(m_store, "Chk", nullptr, TB_OPEN_CHECK), expected);

  // Damage one data byte of the stream in the block.
  ASSERT_EQ(Tb_CloseMem(m_store, &m_used), TB_CLOSE_DONE);
  std::size_t entry = 0;
  while (mainEntry(m_block, entry).key != 0x6B6843u) ++entry;
  EXPECT_EQ(mainEntry(m_block, entry).size, data.size() + 4);
  m_block[mainEntry(m_block, entry).offset + 10] ^= 0xFF;
  m_store = TbMem_Open(m_block.data(), m_used, nullptr, 0, 0);
  ASSERT_NE(m_store, nullptr);
  int error = 0;
  EXPECT_TRUE(getStream(m_store, "Chk", &error, TB_OPEN_CHECK).empty());
  EXPECT_EQ(error, TOOL_ERR_CHECK_VALUE);
  EXPECT_EQ(getStream(m_store, "Chk", &error).size(), data.size());  // not asked: not verified
}

TEST_F(MemoryStore, EmptyStreamWithCheckValueIsPlacedAfterTheHeader) {
  // Only the check value is written: it must go to a run of its own, not to
  // the offset 0 a new entry starts with (that is the header).
  TbStream* stream = Tb_OpenStream(m_store, "Emp", TB_OPEN_CHECK);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(TbStream_Write(stream, "", 0), TOOL_OK);
  ASSERT_EQ(TbStream_Close(stream), TOOL_OK);
  reopen();
  int error = -1;
  EXPECT_TRUE(getStream(m_store, "Emp", &error, TB_OPEN_CHECK).empty());
  EXPECT_EQ(error, TOOL_OK);
  std::size_t entry = 0;
  while (mainEntry(m_block, entry).key != 0x706D45u) ++entry;
  EXPECT_EQ(mainEntry(m_block, entry).offset, tablestore::detail::kHeaderSize);
  EXPECT_EQ(mainEntry(m_block, entry).size, 4u);
}

// The image of a store holding an earlier stream "Old" (16 KiB pages) that
// is then written with the bytes through writeAndClose, beside a stream "New"
// that is made by the same call; the block's bytes up to the store's end.
Bytes storeWrittenWith(const std::function<int(TbStream*, const Bytes&)>& writeAndClose, const Bytes& bytes,
                       std::uint32_t flags) {
  Bytes block(1 << 20, 0);
  TbStore* store = TbMem_Open(block.data(), static_cast<std::uint32_t>(block.size()), nullptr, TB_STORE_WRITE, 0);
  if (!store || !putStream(store, "Old", pattern(40000, 9), flags)) return {};
  for (const char* name : {"Old", "New"}) {
    TbStream* stream = Tb_OpenStream(store, name, flags);
    if (!stream || writeAndClose(stream, bytes) != TOOL_OK) return {};
  }
  std::uint32_t used = 0;
  if (Tb_CloseMem(store, &used) != TB_CLOSE_DONE) return {};
  block.resize(used);
  return block;
}

TEST_F(MemoryStore, WritingAndClosingAtOnceMakesTheSameStoreAsWriteThenClose) {
  const auto separately = [](TbStream* stream, const Bytes& bytes) {
    const int written = TbStream_Write(stream, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const int closed = TbStream_Close(stream);
    return written != TOOL_OK ? written : closed;
  };
  const auto atOnce = [](TbStream* stream, const Bytes& bytes) {
    return TbStream_WriteAndClose(stream, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  };
  // Written through in parts of 1, 2, 4, ... bytes (one empty write for no
  // bytes, as the others make): only a stream just made
  // takes it, the earlier one goes on through its pages.
  const auto throughInParts = [](TbStream* stream, const Bytes& bytes) {
    std::int32_t size = 0;
    TbStream_Seek(stream, &size, TB_SEEK_GET_SIZE);
    EXPECT_EQ(TbStream_WriteThrough(stream), size == 0 ? TOOL_OK : TOOL_ERR_NOT_ALLOWED);
    int written = TOOL_OK;
    std::size_t at = 0, part = 1;
    do {
      const auto count = static_cast<std::uint32_t>(std::min(part, bytes.size() - at));
      written = TbStream_Write(stream, bytes.data() + at, count);
      at += count;
      part *= 2;
    } while (at < bytes.size() && written == TOOL_OK);
    const int closed = TbStream_Close(stream);
    return written != TOOL_OK ? written : closed;
  };
  // A made stream goes straight to the store; the earlier one, shorter or
  // longer than its new bytes, is rewritten through its pages. Check values
  // and page sizes must come out the same either way.
  const struct {
    std::size_t size;
    std::uint32_t flags;
  } cases[] = {{0, 0}, {0, TB_OPEN_CHECK}, {1, 0}, {100, TB_OPEN_CHECK},
               {70000, TB_PAGE_16K}, {70000, TB_PAGE_16K | TB_OPEN_CHECK}, {300000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, flags " << c.flags);
    const Bytes bytes = pattern(c.size, 3);
    const Bytes expected = storeWrittenWith(separately, bytes, c.flags);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(storeWrittenWith(atOnce, bytes, c.flags), expected);
    EXPECT_EQ(storeWrittenWith(throughInParts, bytes, c.flags), expected);
  }
}

// While one stream is written through it holds the end of the store's data:
// the other streams' runs must wait, a seek back is refused, and the store's
// close ends it before it writes its name list behind it.
TEST_F(MemoryStore, StreamWrittenThroughHoldsTheEndOfTheDataUntilItCloses) {
  ASSERT_TRUE(putStream(m_store, "Core", pattern(100, 1)));
  TbStream* through = Tb_OpenStream(m_store, "Thru", TB_OPEN_CHECK);
  ASSERT_NE(through, nullptr);
  ASSERT_EQ(TbStream_WriteThrough(through), TOOL_OK);
  ASSERT_EQ(TbStream_Write(through, pattern(5000, 2).data(), 5000), TOOL_OK);

  TbStream* other = Tb_OpenStream(m_store, "Othr", 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(TbStream_WriteThrough(other), TOOL_ERR_NOT_ALLOWED);
  ASSERT_EQ(TbStream_Write(other, "abc", 3), TOOL_OK);
  EXPECT_EQ(TbStream_Close(other), TOOL_ERR_WRITE);

  std::int32_t position = 10;
  EXPECT_EQ(TbStream_Seek(through, &position, TB_SEEK_SET), TOOL_ERR_NOT_ALLOWED);
  position = 0;
  EXPECT_EQ(TbStream_Seek(through, &position, TB_SEEK_FROM_END), TOOL_OK);
  ASSERT_EQ(TbStream_Write(through, pattern(3000, 3).data(), 3000), TOOL_OK);
  TbStream* named = Tb_OpenStream(m_store, "A long name", 0);
  ASSERT_NE(named, nullptr);
  TbStream_Close(named);

  EXPECT_EQ(Tb_CloseMem(m_store, &m_used), TOOL_ERR_WRITE);  // the other stream's failed write-back
  m_store = TbMem_Open(m_block.data(), m_used, nullptr, 0, 0);
  ASSERT_NE(m_store, nullptr);
  Bytes expected = pattern(5000, 2);
  const Bytes more = pattern(3000, 3);
  expected.insert(expected.end(), more.begin(), more.end());
  int error = -1;
  EXPECT_EQ(getStream(m_store, "Thru", &error, TB_OPEN_CHECK), expected);
  EXPECT_EQ(error, TOOL_OK);
  EXPECT_EQ(getStream(m_store, "Core"), pattern(100, 1));
  EXPECT_TRUE(getStream(m_store, "Othr").empty());
  EXPECT_NE(Tb_OpenStream(m_store, "A long name", TB_OPEN_SHARE), nullptr);
}

// A stream that does not fit fails, written at once or through in parts
// (where the failed part breaks the stream for good), and the run it could
// not fill is free again for a stream that fits.
TEST(TableStoreWriteFailure, StreamThatDoesNotFitFailsAndLeavesTheOthers) {
  const std::function<void(TbStream*)> ways[] = {
      [](TbStream* big) { EXPECT_EQ(TbStream_WriteAndClose(big, Bytes(350, 2).data(), 350), TOOL_ERR_WRITE); },
      [](TbStream* big) {
        ASSERT_EQ(TbStream_WriteThrough(big), TOOL_OK);
        ASSERT_EQ(TbStream_Write(big, Bytes(150, 2).data(), 150), TOOL_OK);
        EXPECT_EQ(TbStream_Write(big, Bytes(200, 2).data(), 200), TOOL_ERR_WRITE);
        EXPECT_EQ(TbStream_Write(big, Bytes(1, 2).data(), 1), TOOL_ERR_WRITE);  // it would fit
        EXPECT_EQ(TbStream_Close(big), TOOL_ERR_WRITE);
      }};
  for (const auto& writeBig : ways) {
    Bytes block(800, 0);
    TbStore* store = TbMem_Open(block.data(), 800, nullptr, TB_STORE_WRITE, 0);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(putStream(store, "Core", Bytes(10, 1)));
    TbStream* big = Tb_OpenStream(store, "Big", TB_OPEN_CHECK);
    ASSERT_NE(big, nullptr);
    writeBig(big);
    ASSERT_TRUE(putStream(store, "Fits", Bytes(282, 3)));  // up to the store's last byte
    EXPECT_EQ(Tb_CloseMem(store, nullptr), TOOL_ERR_WRITE);
    store = TbMem_Open(block.data(), 800, nullptr, 0, 0);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(getStream(store, "Core"), Bytes(10, 1));
    EXPECT_EQ(getStream(store, "Fits"), Bytes(282, 3));
    int error = 0;
    EXPECT_TRUE(getStream(store, "Big", &error, TB_OPEN_CHECK).empty());
    EXPECT_EQ(Tb_CloseMem(store, nullptr), TB_CLOSE_DONE);
  }
}

TEST_F(MemoryStore, DirectoryOverflowsIntoItsOwnStreamAndFillsUp) {
  // 25 main entries are free in a new store; the name list takes one.
  for (int i = 0; i < 60; ++i) {
    char name[5];
    std::snprintf(name, sizeof name, "s%03d", i);
    ASSERT_TRUE(putStream(m_store, name, Bytes(1, static_cast<std::uint8_t>(i)))) << name;
  }
  reopen();
  EXPECT_EQ(mainEntry(m_block, tablestore::detail::kOverflowEntryIndex).size, 50u * 16);
  for (int i = 0; i < 60; ++i) {
    char name[5];
    std::snprintf(name, sizeof name, "s%03d", i);
    EXPECT_EQ(getStream(m_store, name), Bytes(1, static_cast<std::uint8_t>(i))) << name;
  }
}

TEST(TableStoreDirectory, IsFullAfter4075OverflowEntries) {
  TbStore* store = TbMem_Open(nullptr, 0, nullptr, TB_STORE_WRITE, 0);
  ASSERT_NE(store, nullptr);
  std::uint32_t key = 0x1000;
  int opened = 0;
  for (;; ++opened, ++key) {
    TbStream* stream = Tb_OpenStreamByKey(store, key, 0);
    if (!stream) break;
    TbStream_Close(stream);
  }
  EXPECT_EQ(Tb_GetLastError(store), TOOL_ERR_NO_MEMORY);
  EXPECT_EQ(opened, 24 + 4075);
  std::uint32_t used = 0;
  EXPECT_EQ(Tb_CloseMem(store, &used), TB_CLOSE_DONE);
  EXPECT_EQ(used, tablestore::detail::kHeaderSize + 4075u * 16);
}

TEST_F(MemoryStore, KeysOfNamesAndRefusedNames) {
  TbStream* named = Tb_OpenStream(m_store, "LongStream", 0);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(Tb_OpenStreamByKey(m_store, 0x100, TB_OPEN_SHARE), named);  // first long name: index 1
  EXPECT_EQ(TbStream_Close(named), TOOL_OK);
  EXPECT_EQ(TbStream_Close(named), TOOL_OK);
  TbStream* core = Tb_OpenStream(m_store, "Core", 0);
  EXPECT_EQ(Tb_OpenStreamByKey(m_store, 0x65726F43, TB_OPEN_SHARE), core);
  TbStream_Close(core);
  TbStream_Close(core);

  EXPECT_EQ(Tb_OpenStream(m_store, "", 0), nullptr);
  EXPECT_EQ(Tb_GetLastError(m_store), TOOL_ERR_NULL);
  EXPECT_EQ(Tb_OpenStream(m_store, nullptr, 0), nullptr);
  EXPECT_EQ(Tb_OpenStreamByKey(m_store, 0, 0), nullptr);
  EXPECT_EQ(Tb_GetLastError(m_store), TOOL_ERR_NULL);
  EXPECT_EQ(Tb_OpenStream(nullptr, "Core", 0), nullptr);

  struct KeyCase {
    std::uint32_t index, key;
  };
  for (const KeyCase& c : {KeyCase{1, 0x100}, KeyCase{0x535952, 0x53595200}, KeyCase{0x535953, 0x53595301},
                           KeyCase{0x7FFFFF, 0x7FFFFF01}, KeyCase{0x800000, 0x80000000},
                           KeyCase{0xFFFFFE, 0xFFFFFE00}}) {
    EXPECT_EQ(tablestore::detail::longNameKeyOf(c.index), c.key) << std::hex << c.index;
  }
}

TEST_F(MemoryStore, UnloadedStreamsCannotBeWrittenBack) {
  TbStream* stream = Tb_OpenStream(m_store, "NoLd", TB_OPEN_NO_LOAD);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(TbStream_Close(stream), TOOL_ERR_NOT_ALLOWED);
  stream = Tb_OpenStream(m_store, "NoLd", TB_OPEN_NO_LOAD);
  ASSERT_NE(stream, nullptr);  // the failed close still ended the handle
  EXPECT_EQ(Tb_CloseMem(m_store, nullptr), TOOL_ERR_BAD_STREAM);
  m_store = nullptr;
}

TEST(TableStoreMemory, CountingStoreSizesTheBlockForTheRealOne) {
  std::uint8_t title[16] = {10, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
  const Bytes ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  TbStore* counting = TbMem_Open(nullptr, 0, title, TB_STORE_WRITE, 0);
  ASSERT_NE(counting, nullptr);
  ASSERT_TRUE(putStream(counting, "Core", ten));
  std::uint32_t needed = 0;
  ASSERT_EQ(Tb_CloseMem(counting, &needed), TB_CLOSE_DONE);
  EXPECT_EQ(needed, 518u);

  Bytes block(needed, 0xEE);
  TbStore* store = TbMem_Open(block.data(), needed, title, TB_STORE_WRITE, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "Core", ten));
  ASSERT_EQ(Tb_CloseMem(store, nullptr), TB_CLOSE_DONE);
  EXPECT_EQ(block, readFile(kwtest::testDataDir() / "tablestore" / "core10.tb"));

  EXPECT_EQ(TbMem_Open(nullptr, 518, nullptr, 0, 0), nullptr);
  EXPECT_EQ(TbMem_Open(block.data(), 0, nullptr, 0, 0), nullptr);
  store = TbMem_Open(block.data(), needed, nullptr, 0, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(getStream(store, "Core"), ten);
  std::uint32_t length = 0;
  EXPECT_EQ(Tb_CloseMem(store, &length), TB_CLOSE_DONE);
  EXPECT_EQ(length, needed);
}

}  // namespace
}  // namespace tablestore_test
