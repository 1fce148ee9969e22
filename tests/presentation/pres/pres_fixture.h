#pragma once
// A presentation context over a test chart: word tables, a display-group
// table and the item being built, wired as the presentation build does.

#include <gtest/gtest.h>

#include "formats/registry/display_groups.h"
#include "presentation/pres/pres_framework.h"
#include "support/tool/tool_heap.h"

namespace pres_test {

class PresContextHolder {
 public:
  explicit PresContextHolder(_chart_* chart) {
    EXPECT_EQ(Draw_CreateTables(&tables, 25), 0);
    m_heap = Tool_HeapCreate(10240, 0);
    groups = Load_CreateDisplayGroupTable(m_heap, 0);
    context.chart = chart;
    context.tables = &tables;
    context.displayGroups = groups;
    context.currentItem = &item;
  }
  ~PresContextHolder() {
    Load_DestroyDisplayGroupTable(groups);
    Tool_HeapDestroy(m_heap);
  }
  PresContextHolder(const PresContextHolder&) = delete;
  PresContextHolder& operator=(const PresContextHolder&) = delete;

  PresTables tables;
  DisplayGroupTable* groups = nullptr;
  PresItem item;
  PresContext context;

 private:
  ToolHeap* m_heap = nullptr;
};

}  // namespace pres_test
