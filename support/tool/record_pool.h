#pragma once
// Record pools store each distinct fixed-size record once and number it from
// 1. Records live in fixed blocks and never move, so pointers stay valid while
// the pool lives; a one-entry cache makes adding the same record again cost
// one comparison.
//
// One process-wide critical section serialises every operation on every pool.

struct ToolRecordPool;

// A new empty pool, or null when out of memory or a size is not positive.
ToolRecordPool* Tool_PoolCreate(int recordsPerBlock, int recordSize);
// 0.
int Tool_PoolDestroy(ToolRecordPool* pool);
// The 1-based index of a record equal to the bytes, adding a copy when there
// is none; 0 for a null pool or record, or when out of memory.
int Tool_PoolAdd(ToolRecordPool* pool, const void* record);
// The stored record, or null for an index out of range or a record not live.
const void* Tool_PoolGet(ToolRecordPool* pool, int index);
