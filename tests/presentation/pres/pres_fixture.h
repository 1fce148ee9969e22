#pragma once
// A presentation context over a test chart: word tables, a display-group
// table and the item being built, wired as the presentation build does.

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "formats/registry/display_groups.h"
#include "presentation/draw/label_placement.h"
#include "presentation/draw/pres_words.h"
#include "presentation/pres/pres_framework.h"
#include "support/tool/tool_heap.h"

namespace pres_test {

// A copy of a word's record, as the drawing takes it: a pool keeps its
// records one after the other (text records 22 bytes apart, the last two
// bytes of their structure not kept), so they are never read in place.
template <typename Record>
Record recordOf(PresTables* tables, PresWord word) {
  Record record;
  const std::size_t stored = std::is_same_v<Record, LabelTextRecord> ? PRES_TEXT_SIZE : sizeof record;
  std::memcpy(static_cast<void*>(&record), Draw_GetRecord(tables, word), stored);
  return record;
}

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
