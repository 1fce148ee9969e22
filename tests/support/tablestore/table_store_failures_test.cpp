// Failures: writes that do not reach the file or block, and damaged stores.

#include "tests/common/file_size_limit.h"
#include "tests/common/test_paths.h"

#include <cstring>
#include <functional>

#include "store_fixture.h"
#include "support/tablestore/detail/store.h"
#include "support/tablestore/table_store.h"

namespace tablestore_test {
namespace {

namespace detail = tablestore::detail;

// Reads the stored image anew on each call, so a test can damage its copy without affecting
// others. A file that cannot be opened gives an empty image rather than an error.
Bytes golden() { return readFile(kwtest::testDataDir() / "tablestore" / "core10.tb"); }

TEST(TableStoreWriteFailure, FullBlockIsReportedByTheStreamAndTheStoreClose) {
  // The end of this test shows that 500 bytes cannot hold the header, so fewer than 100 of these
  // 600 remain for data: the 10 bytes of Core fit, the 200 of Big cannot.
  Bytes block(600, 0);
  TbStore* store = TbMem_Open(block.data(), 600, nullptr, TB_STORE_WRITE, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "Core", Bytes(10, 1)));
  TbStream* big = Tb_OpenStream(store, "Big", 0);
  // The write succeeds although the data has no room, because the stream holds it until close. A
  // good result from TbStream_Write does not mean the bytes have reached the block.
  ASSERT_EQ(TbStream_Write(big, Bytes(200, 2).data(), 200), TOOL_OK);
  EXPECT_EQ(TbStream_Close(big), TOOL_ERR_WRITE);
  // A caller that ignored the stream's result still learns it from the store.
  EXPECT_EQ(Tb_CloseMem(store, nullptr), TOOL_ERR_WRITE);

  // The same when the store's close is what writes the stream.
  store = TbMem_Open(block.data(), 600, nullptr, TB_STORE_WRITE, 0);
  ASSERT_NE(store, nullptr);
  big = Tb_OpenStream(store, "Big", 0);
  ASSERT_EQ(TbStream_Write(big, Bytes(200, 2).data(), 200), TOOL_OK);
  // Big is still open here, so closing the store has to write it out, and the store's result is
  // the one place where the failure can show.
  EXPECT_EQ(Tb_CloseMem(store, nullptr), TOOL_ERR_WRITE);

  // A store whose header does not fit cannot be started.
  EXPECT_EQ(TbMem_Open(block.data(), 500, nullptr, TB_STORE_WRITE, 0), nullptr);
}

using kwtest::FileSizeLimit;

using TableStoreFileFailure = ScratchFolder;

TEST_F(TableStoreFileFailure, FullDiskKeepsThePreviousContentsAndSaysSo) {
  const Bytes metr = pattern(100, 9);
  TbStore* store = Tb_OpenFile(path("full.tb").c_str(), nullptr, TB_STORE_WRITE | TB_STORE_MAY_CREATE, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "Core", Bytes(10, 1)));
  ASSERT_TRUE(putStream(store, "Metr", metr));
  ASSERT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);

  int streamClose = 0, storeClose = 0;
  {
    // Holds for this block only, so the store is reopened and closed under the limit while the
    // checks after it run without one. The 200 KiB append cannot fit under 64 KiB.
    const FileSizeLimit limit(64 * 1024);
    store = Tb_OpenFile(path("full.tb").c_str(), nullptr, TB_STORE_WRITE, 0);
    ASSERT_NE(store, nullptr);
    TbStream* stream = Tb_OpenStream(store, "Metr", 0);
    std::int32_t end = 0;
    TbStream_Seek(stream, &end, TB_SEEK_FROM_END);
    const Bytes more = pattern(200 * 1024, 3);
    EXPECT_EQ(TbStream_Write(stream, more.data(), static_cast<std::uint32_t>(more.size())), TOOL_OK);
    streamClose = TbStream_Close(stream);
    storeClose = Tb_CloseFile(store);
  }
  EXPECT_NE(streamClose, TOOL_OK);
  // The stream may report any error, but the store must name the write failure, even though the
  // stream that caused it is already closed.
  EXPECT_EQ(storeClose, TOOL_ERR_WRITE);

  store = Tb_OpenFile(path("full.tb").c_str(), nullptr, 0, 0);
  ASSERT_NE(store, nullptr);
  // Metr must come back as its first 100 bytes, neither longer nor overwritten: the failed append
  // may not touch the old data or the entry that describes it.
  EXPECT_EQ(getStream(store, "Metr"), metr);
  EXPECT_EQ(getStream(store, "Core"), Bytes(10, 1));
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
}

// Opens an image read-only through the store itself, to see why it failed.
int openError(Bytes image) {
  int error = TOOL_OK;
  // The backing is given a pointer to the parameter's bytes. The parameter outlives the local
  // store, so the bytes remain valid until the store is destroyed.
  auto store = TbStore::open(detail::makeMemoryBacking(image.data(), static_cast<std::uint32_t>(image.size()), false),
                             "image", false, false, nullptr, 0, &error);
  return store ? TOOL_OK : error;
}

void patch4(Bytes& image, std::size_t at, std::uint32_t value) {
  // Stores the value with its low byte first. There is no bounds check, so the image must reach at
  // least four bytes past the given position.
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(TableStoreDamage, DamagedHeadersAreRefusedWithTheirCode) {
  const std::size_t overflowEntry = detail::kDirectoryAt + detail::kOverflowEntryIndex * detail::kEntrySize;
  struct Case {
    const char* fault;
    std::function<void(Bytes&)> damage;
    int error;
  };
  const Case cases[] = {
      {"intact", [](Bytes&) {}, TOOL_OK},
      {"bad magic", [](Bytes& b) { b[0] = 'x'; }, TOOL_ERR_BAD_HEADER},
      {"version 0x0101", [](Bytes& b) { b[2] = 0x01; }, TOOL_ERR_BAD_HEADER},
      {"next free inside the header", [](Bytes& b) { patch4(b, detail::kNextFreeAt, 100); }, TOOL_ERR_BAD_HEADER},
      {"header cut short", [](Bytes& b) { b.resize(300); }, TOOL_ERR_READ},
      {"empty", [](Bytes& b) { b.clear(); }, TOOL_ERR_READ},
      {"overflow directory past the end",
       [&](Bytes& b) {
         patch4(b, overflowEntry + 4, 518);
         patch4(b, overflowEntry + 8, 16);
       },
       TOOL_ERR_CREATE_FAILED},
      {"overflow directory above 4096 entries",
       [&](Bytes& b) {
         // The size is 4097 * 16 = 65552 bytes, one entry over the limit. The image is grown to
         // hold all of them, so the refusal comes from the count and not from running past the
         // end.
         patch4(b, overflowEntry + 4, 508);
         patch4(b, overflowEntry + 8, 4097 * 16);
         b.resize(508 + 4097 * 16);
       },
       TOOL_ERR_CREATE_FAILED},
  };
  for (const Case& c : cases) {
    // A fresh image for each case keeps one fault from hiding the next.
    Bytes image = golden();
    c.damage(image);
    EXPECT_EQ(openError(image), c.error) << c.fault;
  }
}

TEST(TableStoreDamage, DamagedEntriesFailOnlyTheirStream) {
  // The size is just below the largest signed 32-bit value, so adding the stream's offset to it
  // leaves the signed range. A bounds check has to cope with that sum.
  Bytes image = golden();
  // "Core" (entry 1) claims more bytes than the image holds.
  patch4(image, detail::kDirectoryAt + 1 * detail::kEntrySize + 8, 0x7FFFFFF0);
  // A second stream "Tiny" with a check value shorter than a check value.
  const std::size_t tiny = detail::kDirectoryAt + 2 * detail::kEntrySize;
  // Written low byte first, this is 54 69 6E 79, the letters "Tiny": a name of four characters is
  // itself the key of its entry.
  patch4(image, tiny, 0x796E6954);
  patch4(image, tiny + 4, 508);
  patch4(image, tiny + 8, 2);
  patch4(image, tiny + 12, 0x21);
  TbStore* store = TbMem_Open(image.data(), static_cast<std::uint32_t>(image.size()), nullptr, 0, 0);
  // Damage to single entries does not stop the store from opening; it is reported when the stream
  // concerned is asked for, and the store still closes normally.
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Tb_OpenStream(store, "Core", 0), nullptr);
  EXPECT_EQ(Tb_GetLastError(store), TOOL_ERR_WRITE);
  EXPECT_EQ(Tb_OpenStream(store, "Tiny", 0), nullptr);
  EXPECT_EQ(Tb_GetLastError(store), TOOL_ERR_CHECK_VALUE);
  EXPECT_EQ(Tb_CloseMem(store, nullptr), TB_CLOSE_DONE);
}

TEST(TableStoreDamage, UnterminatedNameListKeepsTheNamesBeforeTheDamage) {
  Bytes image = golden();
  // The length is given because the text contains a zero byte: 13 letters, the zero and the 5
  // letters of "Secon" make 19, with no terminator at the end.
  const Bytes names = bytesOf(std::string("FirstLongName\0Secon", 19));
  // Entry 0 is pointed at the current end of the image, so this must be done before the names are
  // appended and the size changes.
  patch4(image, detail::kDirectoryAt + 4, static_cast<std::uint32_t>(image.size()));
  patch4(image, detail::kDirectoryAt + 8, static_cast<std::uint32_t>(names.size()));
  image.insert(image.end(), names.begin(), names.end());
  int error = TOOL_OK;
  auto store = TbStore::open(detail::makeMemoryBacking(image.data(), static_cast<std::uint32_t>(image.size()), false),
                             "image", false, false, nullptr, 0, &error);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->names()->count(), 1);
  EXPECT_EQ(store->names()->find("FirstLongName"), 1);
}

}  // namespace
}  // namespace tablestore_test
