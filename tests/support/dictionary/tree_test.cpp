// Keys of names and the two access primitives of a tree.

#include <cstring>

#include "support/tool/crc32.h"
#include "tests/support/dictionary/dict_fixture.h"

namespace dictionary_test {
namespace {

TEST(DictNameKey, GivesTheStoredKeysOfKnownNames) {
  const struct {
    const char* name;
    std::uint32_t key;
  } cases[] = {
      {"version", 0x24089F27},        {"title", 0x337DF157},   {"values", 0x7EB3A5BC},
      {"ListOfAllObjects", 0x84C8DDD9}, {"ListOfAllAttributes", 0xA2CB135B}, {"dx90code", 0x759E67F2},
      {"group_A", 0xFDC7DBB3},        {"casesensitive", 0xDE3B9E8B},
  };
  for (const auto& c : cases) EXPECT_EQ(Dict_NameKey(c.name), c.key) << c.name;
}

TEST(DictNameKey, NumberLikeNamesGiveTheirNumber) {
  EXPECT_EQ(Dict_NameKey("+12"), 12u);
  EXPECT_EQ(Dict_NameKey("+0"), 0u);
  EXPECT_EQ(Dict_NameKey("+12abc"), 12u);  // read as far as digits go
  EXPECT_EQ(Dict_NameKey("+"), 0u);
  // A key above 2^31 may be written signed or unsigned.
  EXPECT_EQ(Dict_NameKey("+-1723395276"), 0x99471334u);
  EXPECT_EQ(Dict_NameKey("+2571572020"), 0x99471334u);
  // Only a leading "+" makes a number: "12" is an ordinary name.
  EXPECT_NE(Dict_NameKey("12"), 12u);
}

TEST(DictNameKey, DiffersFromTheUsualCrc) {
  // The constant 0xEDB88321 is not the CRC-32 polynomial and the register
  // starts at 0, so the standard CRC of a name is not its key.
  EXPECT_NE(Dict_NameKey("version"), Tool_Crc32Update(0, "version", 7));
  EXPECT_EQ(Dict_NameKey(""), 0xFFFFFFFFu);
  EXPECT_EQ(Dict_NameKey(nullptr), 0xFFFFFFFFu);
}

class DictTreeAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    m_tree = compile("int4 three { 1 2 3 }; string one \"x\"; real8 r { 1.5 2.5 }; ubyte b 9; a; zz;", &message);
    ASSERT_TRUE(m_tree) << message;
  }
  Tree m_tree;
};

TEST_F(DictTreeAccess, FindsKeysOfADatumByBinarySearch) {
  const DictNode& root = m_tree->root;
  // Every child is found at its place, the one sorting last included.
  for (int i = 0; i < root.count; ++i) EXPECT_EQ(Dict_FindKey(root.value.child[i].key, &root), i);
  EXPECT_EQ(Dict_FindKey(Dict_NameKey("absent"), &root), -1);
  EXPECT_EQ(Dict_FindKey(0, nullptr), -1);
}

TEST_F(DictTreeAccess, TakesTheKeyAsAnIndexOfOtherNodes) {
  const DictNode* three = topItem(m_tree.get(), "three");
  ASSERT_TRUE(three);
  EXPECT_EQ(Dict_FindKey(2, three), 2);
  EXPECT_EQ(Dict_FindKey(3, three), -1);
  DictNode bad = *three;
  bad.type = 3548;
  EXPECT_EQ(Dict_FindKey(0, &bad), -1);
}

TEST_F(DictTreeAccess, NodeItemPointsAtElementsByType) {
  const DictNode* three = topItem(m_tree.get(), "three");
  EXPECT_EQ(*static_cast<const std::int32_t*>(Dict_NodeItem(2, three)), 3);
  EXPECT_STREQ(static_cast<const char*>(Dict_NodeItem(0, topItem(m_tree.get(), "one"))), "x");
  EXPECT_EQ(*static_cast<const double*>(Dict_NodeItem(1, topItem(m_tree.get(), "r"))), 2.5);
  EXPECT_EQ(*static_cast<const std::uint8_t*>(Dict_NodeItem(0, topItem(m_tree.get(), "b"))), 9);
  EXPECT_EQ(static_cast<const DictNode*>(Dict_NodeItem(0, &m_tree->root))->key, m_tree->root.value.child[0].key);
}

TEST_F(DictTreeAccess, NodeItemRefusesIndicesOutsideTheCount) {
  const DictNode* three = topItem(m_tree.get(), "three");
  EXPECT_EQ(Dict_NodeItem(-1, three), nullptr);
  EXPECT_EQ(Dict_NodeItem(3, three), nullptr);
  EXPECT_EQ(Dict_NodeItem(1, topItem(m_tree.get(), "b")), nullptr);  // a single value has no element 1
  EXPECT_EQ(Dict_NodeItem(0, topItem(m_tree.get(), "a")), nullptr);  // no value at all
  EXPECT_EQ(Dict_NodeItem(0, nullptr), nullptr);
}

TEST(DictFreeTree, LeavesPrecompiledTreesAndNonRootNodesAlone) {
  Dict_FreeTree(nullptr);
  // A tree in static storage: freeing it must not touch it.
  static DictNode items[1] = {{DICT_INT4, 1, Dict_NameKey("version"), "version", {}}};
  static DictTree precompiled{};
  items[0].value.i32 = 3;
  precompiled.root = {DICT_DATUM, 1, 0, nullptr, {}};
  precompiled.root.value.child = items;
  std::strcpy(precompiled.folder, DICT_PRECOMPILED_MARK);
  Dict_FreeTree(&precompiled);
  EXPECT_EQ(precompiled.root.value.child, items);

  // A node handed in place of a tree has a key that is not 0.
  Tree tree = compile("int4 version 3;");
  Dict_FreeTree(reinterpret_cast<DictTree*>(tree->root.value.child));
  EXPECT_EQ(tree->root.value.child->value.i32, 3);
}

}  // namespace
}  // namespace dictionary_test
