#pragma once
// Display-group tables: named switches (such as the group of soundings) under
// which the presentation files the features it draws, turned on and off per
// view. A table maps group names to 1-based indices and holds one value per
// index. Every chart owns one; every view owns one and keeps per chart a copy
// of the chart's table linked under its own, so that setting a group in the
// view sets it in every chart copy of the view.
//
// Value arrays and links are not locked: views change their tables under
// their own lock, charts' tables are filled while a presentation is built.

#include <cstdint>

#include "support/tool/name_list.h"
#include "support/tool/tool_heap.h"

struct DisplayGroupLink;

// A copy of a table (made by a view) shares heap, names and count with the
// table it copies and has its own copy of the values (count + 1 slots).
struct DisplayGroupTable {
  ToolHeap* heap;         // the owner's heap: record, values and link nodes
  ToolNameList* names;    // group name → 1-based index
  std::int32_t count;     // the highest index with a value slot
  std::int32_t* values;   // indexed by group index; slot 0 unused; -1: no value yet
  DisplayGroupLink* links;  // linked tables, newest first
};

struct DisplayGroupLink {
  DisplayGroupTable* table;
  DisplayGroupLink* next;
};

// A new empty table on the heap; null for a null heap or no memory.
DisplayGroupTable* Load_CreateDisplayGroupTable(ToolHeap* heap, int unused);
// 0 (also for null): frees the value arrays of the table and of every linked
// table, destroys the name list and frees the record.
int Load_DestroyDisplayGroupTable(DisplayGroupTable* table);
// The group's index (a group with a value keeps it; a new one gets the
// default); 0 when the name or its value slot cannot be stored.
int Load_GroupAdd(DisplayGroupTable* table, const char* name, std::int32_t defaultValue);
// The group's value; 0 when the table has no such group.
std::int32_t Load_GroupGet(DisplayGroupTable* table, const char* name);
// Sets the group here and in every linked table, through their links; 0, or
// 10017 when this table has no such group.
int Load_GroupSet(DisplayGroupTable* table, const char* name, std::int32_t value);
// Links other under table: groups of either join the other with the table's
// values winning. 0; 4001 for a null other; 10004 when no link can be made.
int Load_GroupLink(DisplayGroupTable* table, DisplayGroupTable* other);
// Unlinks other and frees its values (only its record may be freed after);
// 0; 4001 for a null other; 10017 when other is not linked.
int Load_GroupUnlink(DisplayGroupTable* table, DisplayGroupTable* other);
