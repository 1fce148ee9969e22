#pragma once
// jMem: the allocator of the route-index code. Requests below 192 bytes come
// from six process-wide block pools (block sizes 32 to 192), larger ones from
// the system heap; every failed request of the upper layer leaves the line
// "no %d bytes in %s at %d" (bytes, source file name, line) in the program's
// error log through the log sink the program sets. Any thread may allocate and
// free (route indexes are built on several threads at once): the pools are
// shared under one lock, and a block may be freed on another thread than the
// one that took it. The log sink and the test hooks are set while no other
// thread allocates.

#include <cstdint>

// Requests above this many bytes fail at once.
inline constexpr std::uint32_t kJMemMaxRequest = 0x7FFFFFF;
inline constexpr int kJMemPoolCount = 6;

// --- Lower layer: no bookkeeping, no log -----------------------------------------
void* jMem_RawAlloc(std::uint32_t size);
void* jMem_RawCalloc(std::uint32_t count, std::uint32_t size);
// A null block allocates; size 0 or above kJMemMaxRequest frees the block and
// returns null; on any other failure the old block stays valid.
void* jMem_RawRealloc(void* block, std::uint32_t size);
void jMem_RawFree(void* block);

// --- Upper layer: sizes rounded up to even, failures logged ------------------------
void* jMem_Alloc(std::uint32_t size, const char* source, int line);
void* jMem_Calloc(std::uint32_t count, std::uint32_t size, const char* source, int line);
// A failed reallocation frees the old block.
void* jMem_Realloc(void* block, std::uint32_t size, const char* source, int line);
void jMem_Free(void* block, const char* source, int line);

// The file name of a source path: what follows its last '\' or '/'.
const char* jMem_SourceFileName(const char* source);
// Writes "no <size> bytes in <file name of source> at <line>" to the error log.
void jMem_OutOfMemory(std::uint32_t size, const char* source, int line);

// Where log lines go (each without its line end); null drops them. The
// workbench's export points it at its error log, the map tool at its own.
using JMemLogSink = void (*)(const char* line);
void jMem_SetLogSink(JMemLogSink sink);
// Formats one line for the same log (the route-index readers' short reads).
void jMem_LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct cBlockPool;
// The pool (0 to 5) whose chunks hold the block, or -1 (the system heap).
int jMem_PoolOf(const void* block);
// Pool `index`, or null while no request has made it.
const cBlockPool* jMem_PoolTable(int index);
// Test hooks. Of the callers' next requests (the allocator's own nested ones
// not counted), the first `passFirst` are served and the `failCount` after them
// fail as if memory had run out.
void jMem_FailRequests(int passFirst, int failCount);
// The next `count` requests that reach the system heap (nested ones included) fail.
void jMem_FailHeapRequests(int count);
