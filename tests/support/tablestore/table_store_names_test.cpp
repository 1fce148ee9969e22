// Long stream names: numbering through the store's name list and the list's
// stream with placeholders for removed names.

#include <cstring>

#include "store_fixture.h"
#include "support/tablestore/detail/store.h"
#include "support/tablestore/table_store.h"

namespace tablestore_test {
namespace {


// Opens the list by its reserved key, since it has no ordinary name. A store without a list gives
// an empty result.
Bytes nameListOf(TbStore* store) { return readAndClose(Tb_OpenStreamByKey(store, TB_KEY_NAME_LIST, 0)); }

// The removed first name is replaced by a short placeholder, not dropped, so the second name stays
// second. The 19 bytes are 3 + 1 for the placeholder and 14 + 1 for the name, each with its zero.
const Bytes kListAfterRemoval = bytesOf(std::string("  1\0SecondLongName\0", 19));

using TableStoreNames = ScratchFolder;

TEST_F(TableStoreNames, RemovedNameLeavesAPlaceholderAndItsIndexFree) {
  TbStore* store = Tb_OpenFile(path("names.tb").c_str(), nullptr, kCreate, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "FirstLongName", bytesOf("one")));
  ASSERT_TRUE(putStream(store, "SecondLongName", bytesOf("two")));
  // Removes the name from the list while the store is open; the changed list is written when the
  // store closes.
  ASSERT_EQ(store->names()->remove("FirstLongName"), TOOL_OK);
  ASSERT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);

  store = Tb_OpenFile(path("names.tb").c_str(), nullptr, TB_STORE_WRITE, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(nameListOf(store), kListAfterRemoval);
  EXPECT_EQ(store->names()->find("SecondLongName"), 2);
  EXPECT_EQ(store->names()->get(1), nullptr);
  EXPECT_EQ(getStream(store, "SecondLongName"), bytesOf("two"));
  TbStream* second = Tb_OpenStream(store, "SecondLongName", 0);
  // A long name's key is its index, counted from 1, shifted left by eight bits, so index 2 is
  // 0x200. The shared open returns the same stream object, and each of the two opens needs its own
  // close.
  EXPECT_EQ(Tb_OpenStreamByKey(store, 0x200, TB_OPEN_SHARE), second);
  TbStream_Close(second);
  TbStream_Close(second);
  // The next new long name takes the freed index 1.
  TbStream* third = Tb_OpenStream(store, "ThirdLongName", 0);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(Tb_OpenStreamByKey(store, 0x100, TB_OPEN_SHARE), third);
  EXPECT_EQ(store->names()->find("ThirdLongName"), 1);
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
}

// The first save writes 14 + 15 = 29 bytes of names and the second 19. Reading back exactly 19
// shows that the stream's size shrank too, leaving no tail of the old list.
TEST_F(TableStoreNames, ShorterListLeavesNoOldNamesBehind) {
  TbStore* store = Tb_OpenFile(path("names.tb").c_str(), nullptr, kCreate, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "FirstLongName", bytesOf("one")));
  ASSERT_TRUE(putStream(store, "SecondLongName", bytesOf("two")));
  ASSERT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);

  store = Tb_OpenFile(path("names.tb").c_str(), nullptr, TB_STORE_WRITE, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->names()->remove("FirstLongName"), TOOL_OK);
  ASSERT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);

  store = Tb_OpenFile(path("names.tb").c_str(), nullptr, 0, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(nameListOf(store), kListAfterRemoval);
  // The placeholder is counted, so this is the number of index positions and not of usable names.
  EXPECT_EQ(store->names()->count(), 2);
  EXPECT_EQ(getStream(store, "SecondLongName"), bytesOf("two"));
  int error = 0;
  EXPECT_TRUE(getStream(store, "FirstLongName", &error).empty());
  EXPECT_EQ(error, TOOL_ERR_NOT_FOUND);
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
}

TEST_F(TableStoreNames, NamesAreExactAndShortNamesNeedNoList) {
  TbStore* store = Tb_OpenFile(path("names.tb").c_str(), nullptr, kCreate, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "MixedCase", bytesOf("a")));
  ASSERT_TRUE(putStream(store, "mixedcase", bytesOf("b")));
  ASSERT_TRUE(putStream(store, "abcd", bytesOf("c")));
  ASSERT_TRUE(putStream(store, "ABCD", bytesOf("d")));
  // Four streams but two listed names: "abcd" and "ABCD" have four characters, which fit in the
  // entry's key, while the nine-letter names need the list. Case is significant for both kinds.
  EXPECT_EQ(store->names()->count(), 2);
  ASSERT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
  store = Tb_OpenFile(path("names.tb").c_str(), nullptr, 0, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(nameListOf(store), bytesOf(std::string("MixedCase\0mixedcase\0", 20)));
  for (const auto& [name, data] : {std::pair{"MixedCase", "a"}, {"mixedcase", "b"}, {"abcd", "c"}, {"ABCD", "d"}}) {
    EXPECT_EQ(getStream(store, name), bytesOf(data)) << name;
  }
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
}

}  // namespace
}  // namespace tablestore_test
