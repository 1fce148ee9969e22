// The compiled file: byte layout against an independently written golden
// file, round trips, and every kind of damage a reader must refuse.

#include <cerrno>
#include <cstring>

#include "support/dictionary/detail/byte_io.h"
#include "support/dictionary/detail/dic_format.h"
#include "support/tool/tool_heap.h"
#include "tests/support/dictionary/dict_fixture.h"

namespace dictionary_test {
namespace {

// Each test gets its own empty folder from ScratchFolder. A tree is aimed at that folder by
// setting its folder and title, from which Dict_WriteDic makes the path of the file.
class DictFile : public ScratchFolder {
 protected:
  // Compiles tiny.shm and writes it into the scratch folder as name.dic.
  Bytes writeTiny(const std::string& name) {
    std::string message;
    char error[DICT_ERROR_TEXT_SIZE];
    Tree tree(Dict_CompileFile(dataPath("tiny.shm").c_str(), error));
    EXPECT_TRUE(tree) << error;
    // EXPECT_TRUE records the failure and goes on, and an ASSERT cannot stand in a function that
    // returns a value, so a null tree has to leave here before it is dereferenced. The caller then
    // gets empty bytes.
    if (!tree) return {};
    // The closing slash is part of the folder text and the title has no extension: title "tiny"
    // becomes tiny.dic in the scratch folder.
    std::snprintf(tree->folder, sizeof tree->folder, "%s/", m_folder.c_str());
    std::snprintf(tree->title, sizeof tree->title, "%s", name.c_str());
    EXPECT_EQ(Dict_WriteDic(tree.get()), 0);
    return readBytes(path(name + ".dic"));
  }
};

TEST_F(DictFile, CompiledSourceMatchesTheGoldenFileByteForByte) {
  const Bytes golden = readBytes(dataPath("tiny.dic"));
  // readBytes gives an empty vector for a file it cannot open, and writeTiny gives one for a
  // failed compile. Without this check the two could compare equal.
  ASSERT_FALSE(golden.empty());
  Bytes written = writeTiny("tiny");
  EXPECT_EQ(written, golden);
  // The same source gives the same bytes on every run.
  EXPECT_EQ(writeTiny("tiny"), written);
}

TEST_F(DictFile, ReadsEveryTypeBack) {
  int error = 99;
  Tree tree(Dict_LoadDic(dataPath("tiny.dic").c_str(), &error));
  ASSERT_TRUE(tree) << error;
  EXPECT_STREQ(tree->title, "tiny");
  const DictTree* t = tree.get();
  // Gives the nth value of a top-level entry as an untyped pointer. Each check below casts it to
  // the C type that matches the entry, as a wrong width would compare other bytes.
  auto item = [&](const char* name, int n) { return Dict_NodeItem(n, topItem(t, name)); };
  EXPECT_EQ(*static_cast<const std::int32_t*>(item("version", 0)), 3);
  EXPECT_STREQ(static_cast<const char*>(item("title", 0)), "Tiny \"test\" tree");
  EXPECT_EQ(*static_cast<const std::int8_t*>(item("offsets", 2)), -128);
  // Read as a signed byte, 200 would come back as -56, so this value tells the two byte types
  // apart.
  EXPECT_EQ(*static_cast<const std::uint8_t*>(item("flag", 0)), 200);
  EXPECT_EQ(*static_cast<const std::int16_t*>(item("depth", 0)), 7);
  EXPECT_EQ(*static_cast<const std::uint16_t*>(item("codes", 1)), 65535);
  EXPECT_EQ(*static_cast<const std::uint32_t*>(item("big", 0)), 4294967295u);
  EXPECT_EQ(*static_cast<const float*>(item("ratio", 0)), 1.5f);
  EXPECT_EQ(*static_cast<const float*>(item("ratios", 1)), -2.0f);
  // 0.1 has no exact binary form, so plain equality holds just when the whole double survives the
  // file; a detour through float would change it.
  EXPECT_EQ(*static_cast<const double*>(item("scale", 0)), 0.1);
  EXPECT_EQ(*static_cast<const double*>(item("limits", 1)), 1e300);
  EXPECT_STREQ(static_cast<const char*>(item("names", 2)), "b\\c");
  EXPECT_EQ(*static_cast<const std::uint32_t*>(item("refs", 2)), 99u);
  // An entry without values still has a node, so topItem finds it and the count is 0.
  EXPECT_EQ(topItem(t, "nothing")->count, 0);
  EXPECT_EQ(topItem(t, "empty")->count, 0);
  // The item of "single" is itself a node. It has the number 12 as its key and holds its one
  // integer in the node's own value word.
  const auto* single = static_cast<const DictNode*>(item("single", 0));
  EXPECT_EQ(single->key, 12u);
  EXPECT_EQ(single->value.i32, -5);
  // Equal texts share one place in the pool.
  const DictNode* inner = topItem(t, "inner");
  const auto* innerTitle = static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(Dict_NameKey("title"), inner), inner));
  // Both sides are untyped pointers, so this compares addresses and not letters; two equal copies
  // of the text would fail.
  EXPECT_EQ(item("title", 0), Dict_NodeItem(0, innerTitle));
}

TEST_F(DictFile, ReadAndWriteGiveTheSameBytes) {
  int error = 0;
  Tree tree(Dict_LoadDic(dataPath("tiny.dic").c_str(), &error));
  ASSERT_TRUE(tree);
  std::snprintf(tree->folder, sizeof tree->folder, "%s/", m_folder.c_str());
  // The title "tiny" came with the loaded tree. Just the folder is replaced, which sends the copy
  // to the scratch folder and leaves the golden file alone.
  ASSERT_EQ(Dict_WriteDic(tree.get()), 0);
  EXPECT_EQ(readBytes(path("tiny.dic")), readBytes(dataPath("tiny.dic")));
}

TEST_F(DictFile, SmallItemsHaveTheirDocumentedBytes) {
  Tree tree = compile("a; int2 b 7;");
  ASSERT_TRUE(tree);
  std::snprintf(tree->folder, sizeof tree->folder, "%s/", m_folder.c_str());
  std::strcpy(tree->title, "small");
  ASSERT_EQ(Dict_WriteDic(tree.get()), 0);
  const Bytes bytes = readBytes(path("small.dic"));
  // Banner, title, pool "a\0b\0", five empty arrays and a table, two nodes.
  const std::size_t nodes = 64 + 128 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 2;
  // The sum above is 226. A node without a value takes 12 bytes and one with a value word 16, so
  // the file has 254.
  ASSERT_EQ(bytes.size(), nodes + 12 + 16);
  // The string ends at the first zero byte, so this checks the banner's text and not the rest of
  // its 64 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Lexor 1.7 (c) 2007");
  const std::uint32_t keyA = Dict_NameKey("a"), keyB = Dict_NameKey("b");
  // The nodes are in key order; the int2 7 is the value word 07 00 00 00.
  const std::size_t intNode = keyB < keyA ? nodes : nodes + 12;
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(intNode) + 12, bytes.begin() + static_cast<long>(intNode) + 16),
            (Bytes{7, 0, 0, 0}));
}

TEST_F(DictFile, AddsTheExtensionOnlyWhenTheNameHasNone) {
  writeTiny("Data");
  // A search for the last dot in the whole path would take ".v2/Data" for an extension and leave
  // out ".dic".
  fs::create_directories(m_folder / "maps.v2");
  fs::copy_file(path("Data.dic"), m_folder / "maps.v2" / "Data.dic");
  // The same bytes under another extension. There is no Data.bin.dic, so a loader that added its
  // extension here as well would fail.
  fs::copy_file(path("Data.dic"), path("Data.bin"));
  const struct {
    std::string path;
    bool loads;
  } cases[] = {
      {path("Data"), true},            // Data.dic
      {path("Data.bin"), true},        // as given
      {path("maps.v2/Data"), true},    // the dot of the folder does not count
      {path("maps.v2\\Data"), true},   // either separator
      {path("DATA"), true},            // letter case of the disk's name need not match
      {path("Other"), false},
  };
  for (const auto& c : cases) {
    int error = 0;
    Tree tree(Dict_LoadDic(c.path.c_str(), &error));
    EXPECT_EQ(tree != nullptr, c.loads) << c.path;
    if (!c.loads) {
      EXPECT_EQ(error, ENOENT) << c.path;
    }
  }
}

// Neither name has a dot, so the added extension counts towards the length: 300 + 4 = 304 and 256
// + 4 = 260 characters, before the terminating zero.
TEST_F(DictFile, RefusesPathsLongerThanTheBuffer) {
  int error = 0;
  EXPECT_FALSE(Dict_LoadDic(std::string(300, 'x').c_str(), &error));
  EXPECT_EQ(error, ENAMETOOLONG);
  // 256 characters plus ".dic" reach 260.
  EXPECT_FALSE(Dict_LoadDic(std::string(256, 'x').c_str(), &error));
  EXPECT_EQ(error, ENAMETOOLONG);
}

TEST(DictDamage, EveryFaultGivesNoTreeAndItsCode) {
  const struct {
    const char* file;
    int code;
  } cases[] = {
      {"dic_bad_banner.dic", DICT_LOAD_BAD_BANNER},
      {"dic_truncated.dic", DICT_LOAD_SHORT},
      {"dic_pool_size_past_end.dic", DICT_LOAD_SHORT},
      {"dic_no_items.dic", DICT_LOAD_NO_MEMORY},
      {"dic_pool_not_terminated.dic", DICT_LOAD_DAMAGED},
      {"dic_name_offset_past_pool.dic", DICT_LOAD_DAMAGED},
      {"dic_negative_count.dic", DICT_LOAD_DAMAGED},
      {"dic_string_table_offset_past_pool.dic", DICT_LOAD_DAMAGED},
      {"dic_list_past_array.dic", DICT_LOAD_DAMAGED},
      {"dic_double_index_past_array.dic", DICT_LOAD_DAMAGED},
      {"dic_string_offset_past_pool.dic", DICT_LOAD_DAMAGED},
  };
  const std::size_t blocksBefore = platform::win::heapBlockCount(Tool_ProcessHeap());
  for (const auto& c : cases) {
    // Reset for each file. Neighbouring cases expect the same code, so one left over from the case
    // before could hide a load that reports nothing.
    int error = 0;
    // The result is not owned here. A tree returned by mistake fails this check and also shows up
    // in the heap count at the end.
    EXPECT_EQ(Dict_LoadDic(dataPath(c.file).c_str(), &error), nullptr) << c.file;
    EXPECT_EQ(error, c.code) << c.file;
  }
  // Nothing of a refused tree stays allocated.
  EXPECT_EQ(platform::win::heapBlockCount(Tool_ProcessHeap()), blocksBefore);
}

TEST(DictDamage, TheOlderBannerIsRead) {
  int error = 0;
  Tree tree(Dict_LoadDic(dataPath("dic_banner_1_0.dic").c_str(), &error));
  ASSERT_TRUE(tree) << error;
  // Reading a value, and not just getting a tree, shows that the data behind the older banner is
  // decoded too.
  EXPECT_EQ(*static_cast<const std::int32_t*>(Dict_NodeItem(0, topItem(tree.get(), "version"))), 3);
}

// Decoded from memory, as Dict_LoadDic decodes the bytes it read, so every
// length can be tried without a file each.
TEST(DictDamage, BytesCutAnywhereGiveNoTree) {
  const Bytes good = readBytes(dataPath("tiny.dic"));
  const std::size_t blocksBefore = platform::win::heapBlockCount(Tool_ProcessHeap());
  // The full length is left out because it decodes. Each shorter length, from 0 to one byte less
  // than the whole, must be noticed, so the format can have no unread bytes at its end.
  for (std::size_t size = 0; size < good.size(); ++size) {
    const std::span<const std::byte> cut(reinterpret_cast<const std::byte*>(good.data()), size);
    EXPECT_THROW(dictionary::detail::materialise(dictionary::detail::decodeDic(cut)), dictionary::detail::ShortData)
        << size;
  }
  EXPECT_EQ(platform::win::heapBlockCount(Tool_ProcessHeap()), blocksBefore);
}

TEST_F(DictFile, AFileCutShortGivesNoTree) {
  const Bytes good = readBytes(dataPath("tiny.dic"));
  // The cuts are an empty file, one byte less than the 64-byte banner, 8 bytes past the 192 of
  // banner and title, and a file without its last byte. Here the ShortData of the decoder has to
  // arrive as a null result and a code.
  for (std::size_t size : {std::size_t{0}, std::size_t{63}, std::size_t{200}, good.size() - 1}) {
    writeBytes(path("cut.dic"), Bytes(good.begin(), good.begin() + static_cast<long>(size)));
    int error = 0;
    EXPECT_EQ(Dict_LoadDic(path("cut.dic").c_str(), &error), nullptr) << size;
    EXPECT_EQ(error, DICT_LOAD_SHORT) << size;
  }
}

TEST_F(DictFile, WriteRefusesTreesItCannotName) {
  Tree tree = compile("int4 version 3;");
  ASSERT_TRUE(tree);
  EXPECT_EQ(Dict_WriteDic(tree.get()), EINVAL);  // no title
  // The title becomes a file name, so one that leads out of the folder gets the same code as an
  // empty one.
  std::snprintf(tree->title, sizeof tree->title, "../escape");
  EXPECT_EQ(Dict_WriteDic(tree.get()), EINVAL);
  std::snprintf(tree->folder, sizeof tree->folder, "%s/no/such/folder/", m_folder.c_str());
  std::strcpy(tree->title, "x");
  // With a usable title the writer gets as far as the disk, and the missing folder is reported
  // with the system's own code instead of EINVAL.
  EXPECT_EQ(Dict_WriteDic(tree.get()), ENOENT);
  EXPECT_EQ(Dict_WriteDic(nullptr), EINVAL);
}

TEST_F(DictFile, WriteRefusesNodesPointingOutsideThePools) {
  Tree tree = compile("string s \"text\"; int4 list { 1 2 };");
  ASSERT_TRUE(tree);
  std::snprintf(tree->folder, sizeof tree->folder, "%s/", m_folder.c_str());
  std::strcpy(tree->title, "outside");
  DictNode* s = const_cast<DictNode*>(topItem(tree.get(), "s"));
  const char* own = s->value.text;
  // A valid C string, but not one from the tree's pool. The file stores a text as an offset into
  // the pool, and this one has none.
  s->value.text = "elsewhere";
  EXPECT_EQ(Dict_WriteDic(tree.get()), EINVAL);
  s->value.text = own;
  DictNode* list = const_cast<DictNode*>(topItem(tree.get(), "list"));
  list->count = 3;  // one past the 32-bit array
  EXPECT_EQ(Dict_WriteDic(tree.get()), EINVAL);
  list->count = 2;
  // With both edits undone the same tree is written, so the refusals came from the edits and left
  // the tree usable.
  EXPECT_EQ(Dict_WriteDic(tree.get()), 0);
}

}  // namespace
}  // namespace dictionary_test
