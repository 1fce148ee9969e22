/*
 * Checks a list that gives names stable numbers from 1, with 0 meaning not found. Adding a known
 * name returns its number, and removing one frees the number for a later name without lowering the
 * count. Most tests use the fixture's list; the null and thread tests make their own.
 */
#include "support/tool/name_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class NameList : public ::testing::Test {
 protected:
  void SetUp() override { m_list = Tool_NameListCreate(); }
  void TearDown() override { Tool_NameListDestroy(m_list); }
  ToolNameList* m_list = nullptr;
};

TEST_F(NameList, NumbersNamesFromOne) {
  ASSERT_NE(m_list, nullptr);
  EXPECT_EQ(Tool_NameListAdd(m_list, "A"), 1);
  EXPECT_EQ(Tool_NameListAdd(m_list, "B"), 2);
  EXPECT_EQ(Tool_NameListAdd(m_list, "A"), 1);
  EXPECT_EQ(Tool_NameListFind(m_list, "B"), 2);
  EXPECT_EQ(Tool_NameListFind(m_list, "C"), 0);
  EXPECT_STREQ(Tool_NameListGet(m_list, 2), "B");
  // Valid indices run from 1 to the count, here 2, so 3 is the first one past the end.
  for (int index : {0, -1, 3}) EXPECT_EQ(Tool_NameListGet(m_list, index), nullptr) << index;
  EXPECT_EQ(Tool_NameListCount(m_list), 2);
  EXPECT_EQ(Tool_NameListAdd(m_list, "a"), 3);  // case counts
  EXPECT_EQ(Tool_NameListAdd(m_list, ""), 4);
  EXPECT_EQ(Tool_NameListFind(m_list, ""), 4);
}

TEST_F(NameList, FreedIndicesAreReusedSmallestFirst) {
  for (const char* name : {"A", "B", "C", "D"}) Tool_NameListAdd(m_list, name);
  // Taken before "A" is removed and read again after index 1 has gone to "E".
  const char* keptPointer = Tool_NameListGet(m_list, 1);
  EXPECT_EQ(Tool_NameListRemove(m_list, "C"), 0);
  EXPECT_EQ(Tool_NameListRemove(m_list, "A"), 0);
  // The second removal finds nothing and reports 4004.
  EXPECT_EQ(Tool_NameListRemove(m_list, "A"), 4004);
  EXPECT_EQ(Tool_NameListGet(m_list, 1), nullptr);
  EXPECT_EQ(Tool_NameListFind(m_list, "A"), 0);
  EXPECT_EQ(Tool_NameListCount(m_list), 4);  // removed slots still count

  // Indices 1 and 3 are free, so "E" gets 1, "A" gets 3 rather than its old 1, and "F" extends the
  // list to 5.
  EXPECT_EQ(Tool_NameListAdd(m_list, "E"), 1);
  EXPECT_EQ(Tool_NameListAdd(m_list, "A"), 3);  // a returning name takes the next free index
  EXPECT_EQ(Tool_NameListAdd(m_list, "F"), 5);
  EXPECT_EQ(Tool_NameListFind(m_list, "A"), 3);
  EXPECT_STREQ(Tool_NameListGet(m_list, 1), "E");
  EXPECT_STREQ(keptPointer, "A");  // a handed-out name stays valid after its removal
}

TEST_F(NameList, TaggedTextsCompareOverTheirWholeSize) {
  // Wide texts (27, 2, UTF-16 units) may hold zero bytes before their zero
  // unit; they differ only after the first zero byte here.
  const char wideA[] = {27, 2, 'A', 0, 'x', 0, 0, 0};
  // Both texts start with 27, 2, 'A', 0. A comparison that stops at the first zero byte would take
  // them for the same name and return 1 again.
  const char wideB[] = {27, 2, 'A', 0, 'y', 0, 0, 0};
  const char tagged[] = {27, 'r', static_cast<char>(0x8C), 0};
  EXPECT_EQ(Tool_NameListAdd(m_list, wideA), 1);
  EXPECT_EQ(Tool_NameListAdd(m_list, wideB), 2);
  EXPECT_EQ(Tool_NameListAdd(m_list, tagged), 3);
  EXPECT_EQ(Tool_NameListFind(m_list, wideB), 2);
  // Compares 8 bytes, including the zero unit, to show that the stored copy was not cut at the
  // first zero byte.
  EXPECT_EQ(std::memcmp(Tool_NameListGet(m_list, 2), wideB, sizeof wideB), 0);
  EXPECT_EQ(Tool_NameListAdd(m_list, "\x1b"), 4);  // an escape byte alone is a one-byte text
}

TEST(NameListNull, NullArguments) {
  EXPECT_EQ(Tool_NameListAdd(nullptr, "A"), 0);
  EXPECT_EQ(Tool_NameListFind(nullptr, "A"), 0);
  EXPECT_EQ(Tool_NameListGet(nullptr, 1), nullptr);
  // A null list gives 1, while a null name in a real list gives 4004 like a missing one.
  EXPECT_EQ(Tool_NameListRemove(nullptr, "A"), 1);
  EXPECT_EQ(Tool_NameListCount(nullptr), 0);
  EXPECT_EQ(Tool_NameListDestroy(nullptr), 0);
  ToolNameList* list = Tool_NameListCreate();
  EXPECT_EQ(Tool_NameListAdd(list, nullptr), 0);
  EXPECT_EQ(Tool_NameListRemove(list, nullptr), 4004);
  Tool_NameListDestroy(list);
}

// Four threads add the same 200 names at once. Whichever thread comes first, a name must get one
// index, so the four rows agree and the count is 200, not 800.
TEST(NameListThreads, ConcurrentAddersAgreeOnIndices) {
  ToolNameList* list = Tool_NameListCreate();
  constexpr int kNames = 200;
  std::vector<std::vector<int>> seen(4, std::vector<int>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread writes its own row, sized beforehand, so the results need no lock.
      for (int i = 0; i < kNames; ++i) seen[t][i] = Tool_NameListAdd(list, ("name" + std::to_string(i)).c_str());
    });
  for (auto& thread : threads) thread.join();
  for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_EQ(Tool_NameListCount(list), kNames);
  Tool_NameListDestroy(list);
}

}  // namespace
