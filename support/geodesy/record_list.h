#pragma once
// A growable list of fixed-size records, as the geodesy library keeps its added
// datums and datum pairs. Records handed out stay valid until the next append
// or removal.

#include <cstddef>
#include <vector>

struct GeodRecordList {
  int count = 0;
  int recordSize = 0;
  std::vector<std::byte> block;  // capacity of the last append; removals keep it
};

// 1; 0 for a null list, a null or empty name, or a size of 0 or less. The list
// is emptied; the name is only checked, not kept.
int Geod_ListInit(GeodRecordList* list, const char* name, int recordSize);
// Frees the block; count, record size and block become 0.
void Geod_ListClear(GeodRecordList* list);
// 1 when list and name are given and the list has a record size and a block.
int Geod_ListIsReady(const GeodRecordList* list, const char* name);
// 1 and the record copied to the end; 0 when the list has no record size or no
// memory is left (the list then stays as it was).
int Geod_ListAppend(GeodRecordList* list, const void* record);
// 1 when removed (later records move down); 0 for a null list, no block, or an
// index outside the list.
int Geod_ListRemove(GeodRecordList* list, int index);
// The record at index, or null outside the list.
const void* Geod_ListRecord(const GeodRecordList* list, int index);
