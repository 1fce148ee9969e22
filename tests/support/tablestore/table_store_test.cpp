// Files: the stored layout against a hand-made golden file, reopening, and
// the names files are opened by.

#include "tests/common/test_paths.h"
#include "support/tablestore/table_store.h"

#include <cstring>

#include "store_fixture.h"

namespace tablestore_test {
namespace {


// The first four bytes hold a size, lowest byte first, that counts itself: 4 for the size and 6
// for the letters make 10. The rest is zero, and the array is long enough for the 82-byte
// comparison below.
struct Title {
  std::uint8_t bytes[84] = {10, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
};

const Bytes kTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

using TableStoreFile = ScratchFolder;

// The stream's bytes follow the header directly, so 508 bytes of header and 10 of data make 518.
// Comparing the whole image with the golden file also fixes the fields that the single checks
// skip.
TEST_F(TableStoreFile, NewStoreWithOneStreamMatchesTheGoldenLayout) {
  Title title;
  TbStore* store = Tb_OpenFile(path("core.tb").c_str(), title.bytes, kCreate, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "Core", kTen));
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);

  const Bytes image = readFile(path("core.tb"));
  EXPECT_EQ(image.size(), 518u);
  // A name of four letters is its own key, first letter in the lowest byte: 'C' 43, 'o' 6F, 'r'
  // 72, 'e' 65 give 0x65726F43.
  EXPECT_EQ(mainEntry(image, 1).key, 0x65726F43u);
  EXPECT_EQ(image, readFile(kwtest::testDataDir() / "tablestore" / "core10.tb"));
}

// Works on a copy of the golden file, so that the last comparison can show that neither reading, a
// failed lookup nor a refused write changed a byte.
TEST_F(TableStoreFile, ReopenedReadOnlyGivesTheBytesAndTitleBack) {
  fs::copy_file(kwtest::testDataDir() / "tablestore" / "core10.tb", path("core.tb"));
  std::uint8_t received[84] = {84};  // asks for up to 84 bytes: gets the 82 of the block
  TbStore* store = Tb_OpenFile(path("core.tb").c_str(), received, 0, 0);
  ASSERT_NE(store, nullptr);
  // Byte 0 went in as 84 and must come back as 10: the stored title overwrites the size that was
  // asked for.
  EXPECT_EQ(std::memcmp(received, Title{}.bytes, 82), 0);
  std::uint8_t block[TB_TITLE_SIZE];
  EXPECT_EQ(Tb_GetTitle(store, block), TOOL_OK);
  EXPECT_EQ(std::memcmp(block, Title{}.bytes, TB_TITLE_SIZE), 0);

  EXPECT_EQ(getStream(store, "Core"), kTen);
  int error = 0;
  // A read-only store cannot make a missing stream, so both kinds of name, the short one that is
  // its own key and the long one, must end in the same error.
  EXPECT_TRUE(getStream(store, "Hdr", &error).empty());
  EXPECT_EQ(error, TOOL_ERR_NOT_FOUND);
  EXPECT_TRUE(getStream(store, "NoSuchLongName", &error).empty());
  EXPECT_EQ(error, TOOL_ERR_NOT_FOUND);
  TbStream* core = Tb_OpenStream(store, "Core", 0);
  EXPECT_EQ(TbStream_Write(core, "x", 1), TOOL_ERR_NOT_ALLOWED);
  // The refused write leaves no lasting failure behind: the close still succeeds.
  EXPECT_EQ(TbStream_Close(core), TOOL_OK);
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
  EXPECT_EQ(readFile(path("core.tb")), readFile(kwtest::testDataDir() / "tablestore" / "core10.tb"));
}

TEST_F(TableStoreFile, WritableReopenWithoutChangesKeepsEveryByte) {
  fs::copy_file(kwtest::testDataDir() / "tablestore" / "core10.tb", path("core.tb"));
  TbStore* store = Tb_OpenFile(path("core.tb").c_str(), nullptr, TB_STORE_WRITE, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(getStream(store, "Core"), kTen);
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
  EXPECT_EQ(readFile(path("core.tb")), readFile(kwtest::testDataDir() / "tablestore" / "core10.tb"));
}

// Streams with short and long names share one file, so that moving one of them would show up as
// damage in the others. The file is closed between the steps because each check reads what really
// reached the disk.
TEST_F(TableStoreFile, EveryStreamSurvivesGrowingMovingAndNameRemoval) {
  const Bytes metr = pattern(3000, 1), grown = pattern(5000, 2), first = pattern(40, 3), second = pattern(70, 4);
  TbStore* store = Tb_OpenFile(path("chart.tb").c_str(), nullptr, kCreate, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "Core", kTen));
  ASSERT_TRUE(putStream(store, "Metr", metr, TB_PAGE_16K));
  ASSERT_TRUE(putStream(store, "FirstLongName", first));
  ASSERT_TRUE(putStream(store, "SecondLongName", second));
  ASSERT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
  const Bytes before = readFile(path("chart.tb"));

  // Grow "Metr" (it moves to the end) and rewrite "Core" in place.
  store = Tb_OpenFile(path("chart.tb").c_str(), nullptr, TB_STORE_WRITE, 0);
  ASSERT_NE(store, nullptr);
  // The new 5000 bytes do not fit the old run of 3000, which has other streams behind it. The
  // smaller page size must make no difference to what is stored.
  ASSERT_TRUE(putStream(store, "Metr", grown, TB_PAGE_100));
  const Bytes core2 = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  ASSERT_TRUE(putStream(store, "Core", core2));
  ASSERT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
  const Bytes after = readFile(path("chart.tb"));
  // The file grows by the full 5000 bytes, not by the difference of 2000, because the old run is
  // not reused. Rewriting "Core" with the same ten bytes of length adds nothing.
  EXPECT_EQ(after.size(), before.size() + grown.size());
  std::size_t metrEntry = 0;
  while (mainEntry(after, metrEntry).key != 0x7274654Du) ++metrEntry;
  // The new run starts exactly where the old file ended. The entry keeps its index, which is why
  // the same index serves for the earlier image further down.
  EXPECT_EQ(mainEntry(after, metrEntry).offset, before.size());
  EXPECT_EQ(mainEntry(after, metrEntry).size, grown.size());
  // The abandoned run still holds the old bytes; nothing else moved.
  EXPECT_EQ(std::memcmp(after.data() + mainEntry(before, metrEntry).offset, metr.data(), metr.size()), 0);

  store = Tb_OpenFile(path("chart.tb").c_str(), nullptr, 0, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(getStream(store, "Core"), core2);
  EXPECT_EQ(getStream(store, "Metr"), grown);
  EXPECT_EQ(getStream(store, "FirstLongName"), first);
  EXPECT_EQ(getStream(store, "SecondLongName"), second);
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
}

// The steps build on each other: the lookup in another letter case has to run while only
// "Chart.TB" exists, before the exact-name part makes a second file whose name differs in case
// alone. That part needs a file system that tells letter cases apart.
TEST_F(TableStoreFile, OpeningByNameAndFlags) {
  const std::string file = path("Chart.TB");
  EXPECT_EQ(Tb_OpenFile(file.c_str(), nullptr, 0, 0), nullptr);               // missing, read only
  EXPECT_EQ(Tb_OpenFile(file.c_str(), nullptr, TB_STORE_WRITE, 0), nullptr);  // missing, may not create
  EXPECT_FALSE(fs::exists(file));
  // Everything up to the star is dropped from the name, so the file appears under the plain path.
  // The compressed flag is given only here; later opens read the stream without it.
  TbStore* store = Tb_OpenFile(("prefix*" + file).c_str(), nullptr, kCreate | TB_STORE_COMPRESSED, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "Core", kTen));
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
  EXPECT_TRUE(fs::exists(file));

  // A name written as on Windows, in another letter case.
  const std::string windowsName = m_folder.string() + "\\chart.tb";
  store = Tb_OpenFile(windowsName.c_str(), nullptr, 0, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(getStream(store, "Core"), kTen);
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);

  // By its exact name the other letter case is a file of its own: made new,
  // the first one left as it was.
  const std::string exactName = path("chart.tb");
  // Without the create flag this fails although "Chart.TB" is there, which shows that the
  // exact-name flag turns off the search in other letter cases.
  EXPECT_EQ(Tb_OpenFile(exactName.c_str(), nullptr, TB_STORE_EXACT_NAME, 0), nullptr);
  store = Tb_OpenFile(exactName.c_str(), nullptr, kCreate | TB_STORE_EXACT_NAME, 0);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(putStream(store, "Core", Bytes{7}));
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
  // The two files hold different data, ten bytes against the single 7, so an open that picked the
  // wrong one would be noticed.
  store = Tb_OpenFile(file.c_str(), nullptr, TB_STORE_EXACT_NAME, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(getStream(store, "Core"), kTen);
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
  store = Tb_OpenFile(exactName.c_str(), nullptr, TB_STORE_EXACT_NAME, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(getStream(store, "Core"), Bytes{7});
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);

  EXPECT_EQ(Tb_OpenFile(nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(Tb_CloseFile(nullptr), TOOL_ERR_NULL);
  EXPECT_EQ(Tb_GetTitle(nullptr, nullptr), TOOL_ERR_NULL);
}

// 100 bytes are fewer than the header needs. The read-only open comes first because the writable
// one replaces the contents; it needs no create flag, since the file exists. A store closed
// without streams is just its header.
TEST_F(TableStoreFile, ShortFileIsStartedAfreshWhenWritableAndRefusedWhenReadOnly) {
  writeFile(path("short.tb"), Bytes(100, 0xAA));
  EXPECT_EQ(Tb_OpenFile(path("short.tb").c_str(), nullptr, 0, 0), nullptr);
  TbStore* store = Tb_OpenFile(path("short.tb").c_str(), nullptr, TB_STORE_WRITE, 0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Tb_CloseFile(store), TB_CLOSE_DONE);
  EXPECT_EQ(readFile(path("short.tb")).size(), tablestore::detail::kHeaderSize);
}

}  // namespace
}  // namespace tablestore_test
