/*
 * Exercises the display group tables through their Load_ functions: adding, reading, setting,
 * linking and unlinking groups, and running out of heap. Each case of the first test gets a fresh
 * view table and chart table on one heap, and cases that need a third table build it from the
 * chart's with copyOf. The second test fills a heap of limited size until an add fails, then
 * checks that the count and the last added group still hold.
 */
#include "chart/model/detail/element_rows.h"
#include "formats/registry/display_groups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "formats/load_errors.h"

namespace {

class HeapScope {
 public:
  explicit HeapScope(std::size_t maximumSize = 0) : m_heap(Tool_HeapCreate(4096, maximumSize)) {}
  ~HeapScope() { Tool_HeapDestroy(m_heap); }
  ToolHeap* get() const { return m_heap; }

 private:
  ToolHeap* m_heap;
};

// A view's copy of a chart's table: same heap, names and count, own values.
DisplayGroupTable* copyOf(const DisplayGroupTable* chart) {
  auto* copy = static_cast<DisplayGroupTable*>(Tool_HeapAllocFlags(chart->heap, sizeof(DisplayGroupTable), TOOL_HEAP_ZERO_MEMORY));
  *copy = DisplayGroupTable{chart->heap, chart->names, chart->count, nullptr, nullptr};
  // Indexes start at 1, since 0 is what a failed add returns, so the array holds one value more
  // than count: two groups take 3 values, 12 bytes.
  const std::size_t bytes = (static_cast<std::size_t>(chart->count) + 1) * sizeof(std::int32_t);
  copy->values = static_cast<std::int32_t*>(Tool_HeapMemDup(chart->heap, chart->values, bytes));
  return copy;
}

struct Tables {
  // Must stay the first member: the tables below are created from it, and it has to outlive the
  // destructor body that destroys them.
  HeapScope heap;
  DisplayGroupTable* view = Load_CreateDisplayGroupTable(heap.get(), 0);
  DisplayGroupTable* chart = Load_CreateDisplayGroupTable(heap.get(), 0);
  DisplayGroupTable* copy = nullptr;
  ~Tables() {
    // The view goes first, while the chart, whose names a linked copy shares, still exists.
    Load_DestroyDisplayGroupTable(view);
    Load_DestroyDisplayGroupTable(chart);
  }
};

TEST(DisplayGroups, AddGetSetLinkAndUnlink) {
  struct Case {
    const char* name;
    std::function<void(Tables&)> run;
  };
  const std::vector<Case> cases = {
      {"adding keeps the first value",
       [](Tables& t) {
         EXPECT_EQ(Load_GroupAdd(t.view, "Soundings", 1), 1);
         EXPECT_EQ(t.view->count, 1);
         EXPECT_EQ(Load_GroupGet(t.view, "Soundings"), 1);
         // Adding a known name again returns its existing index, 1, and ignores the new value 0.
         EXPECT_EQ(Load_GroupAdd(t.view, "Soundings", 0), 1);
         EXPECT_EQ(Load_GroupGet(t.view, "Soundings"), 1);
         EXPECT_EQ(Load_GroupAdd(t.view, "Lights", 7), 2);
         EXPECT_EQ(t.view->count, 2);
       }},
      {"an unknown group reads 0",
       [](Tables& t) {
         Load_GroupAdd(t.view, "Soundings", 5);
         EXPECT_EQ(Load_GroupGet(t.view, "Never added"), 0);
         EXPECT_EQ(Load_GroupGet(t.view, nullptr), 0);
       }},
      {"setting a group only a linked table knows",
       [](Tables& t) {
         Load_GroupAdd(t.chart, "A", 0);
         t.copy = copyOf(t.chart);
         ASSERT_EQ(Load_GroupLink(t.view, t.copy), LOAD_OK);
         Load_GroupAdd(t.copy, "B", 3);  // after linking: the view never heard of it
         // The result speaks only for the view's own table. The linked copy still receives the
         // value, so 9 replaces its 3.
         EXPECT_EQ(Load_GroupSet(t.view, "B", 9), LOAD_ERR_NOT_FOUND);
         EXPECT_EQ(Load_GroupGet(t.copy, "B"), 9);
       }},
      {"linking: the view's values win, the copy's groups join",
       [](Tables& t) {
         Load_GroupAdd(t.chart, "A", 0);
         Load_GroupAdd(t.chart, "OnlyChart", 4);
         Load_GroupAdd(t.view, "A", 1);
         t.copy = copyOf(t.chart);
         ASSERT_EQ(Load_GroupLink(t.view, t.copy), LOAD_OK);
         EXPECT_EQ(Load_GroupGet(t.copy, "A"), 1);
         EXPECT_EQ(Load_GroupGet(t.view, "OnlyChart"), 4);
         EXPECT_EQ(Load_GroupGet(t.chart, "A"), 0);  // the chart's own table is untouched
         EXPECT_EQ(Load_GroupSet(t.view, "A", 0), LOAD_OK);
         EXPECT_EQ(Load_GroupGet(t.copy, "A"), 0);
       }},
      {"after unlinking the view no longer reaches the copy",
       [](Tables& t) {
         Load_GroupAdd(t.chart, "A", 1);
         t.copy = copyOf(t.chart);
         Load_GroupLink(t.view, t.copy);
         EXPECT_EQ(Load_GroupUnlink(t.view, t.copy), LOAD_OK);
         // Unlinking takes the copy's values away, so the checks below read the chart's table
         // instead.
         EXPECT_EQ(t.copy->values, nullptr);
         EXPECT_EQ(Load_GroupSet(t.view, "A", 0), LOAD_OK);
         EXPECT_EQ(Load_GroupGet(t.chart, "A"), 1);
         EXPECT_EQ(Load_GroupUnlink(t.view, t.copy), LOAD_ERR_NOT_FOUND);
       }},
      {"a copy made before its chart table grew has no slot for the new group",
       [](Tables& t) {
         Load_GroupAdd(t.chart, "A", 1);
         t.copy = copyOf(t.chart);
         Load_GroupAdd(t.chart, "B", 1);
         // The copy points at the same names as the chart, where B has index 2, but its own values
         // end at index 1. Reading must give 0 and setting must refuse, without growing the copy.
         EXPECT_EQ(Load_GroupGet(t.copy, "B"), 0);
         EXPECT_EQ(Load_GroupSet(t.copy, "B", 5), LOAD_ERR_NOT_FOUND);
         EXPECT_EQ(t.copy->count, 1);
       }},
      {"null arguments",
       [](Tables& t) {
         EXPECT_EQ(Load_GroupLink(t.view, nullptr), LOAD_ERR_NULL);
         EXPECT_EQ(Load_GroupUnlink(t.view, nullptr), LOAD_ERR_NULL);
         EXPECT_EQ(Load_GroupAdd(t.view, nullptr, 1), 0);
         EXPECT_EQ(Load_CreateDisplayGroupTable(nullptr, 0), nullptr);
         EXPECT_EQ(Load_DestroyDisplayGroupTable(nullptr), LOAD_OK);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New tables for each case, so no group leaks into the next. An ASSERT that fails inside a
    // case leaves only its lambda, and the later cases still run.
    Tables tables;
    ASSERT_TRUE(tables.view && tables.chart);
    c.run(tables);
  }
}

TEST(DisplayGroups, AFailedGrowthLeavesTheTableAsItWas) {
  HeapScope heap(512);
  DisplayGroupTable* table = Load_CreateDisplayGroupTable(heap.get(), 0);
  ASSERT_TRUE(table);
  int added = 0;
  char name[16];
  for (int i = 1; i <= 200; ++i) {
    std::snprintf(name, sizeof name, "G%d", i);
    const int index = Load_GroupAdd(table, name, i);
    if (index == 0) break;
    added = index;
  }
  // At least two adds must have worked, and the heap must have run out before the loop did;
  // otherwise no failed growth was tested.
  ASSERT_GT(added, 1);
  ASSERT_LT(added, 200);
  EXPECT_EQ(table->count, added);
  // After the break, name still holds the group that could not be added.
  EXPECT_EQ(Load_GroupGet(table, name), 0);
  std::snprintf(name, sizeof name, "G%d", added);
  EXPECT_EQ(Load_GroupGet(table, name), added);
  Load_DestroyDisplayGroupTable(table);
}

}  // namespace
