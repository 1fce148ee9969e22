#pragma once
// Name lists give small, stable 1-based numbers to names that are stored many
// times (stream names of the table store, display-group names). Names are
// national texts compared exactly, byte by byte, case included. An index freed
// by a removal goes to the next new name, smallest first.
//
// One process-wide critical section serialises every operation on every list,
// so lists may be shared between threads. Names handed out stay valid and in
// place while their list lives, also after they were removed.

struct ToolNameList;

// A new empty list, or null when out of memory.
ToolNameList* Tool_NameListCreate();
// 0; frees the list with all its names.
int Tool_NameListDestroy(ToolNameList* list);
// The 1-based index of the name, adding it when it is not live; 0 for a null
// list or name, or when out of memory.
int Tool_NameListAdd(ToolNameList* list, const char* name);
// The 1-based index, or 0 when the name is not live in the list.
int Tool_NameListFind(ToolNameList* list, const char* name);
// The list's copy of the name, or null for an index below 1, above the slot
// count, or whose name was removed.
const char* Tool_NameListGet(ToolNameList* list, int index);
// 0; 4004 when the name is not in the list; 1 for a null list.
int Tool_NameListRemove(ToolNameList* list, const char* name);
// Slots ever used (live and removed indices together); 0 for a null list.
int Tool_NameListCount(ToolNameList* list);
