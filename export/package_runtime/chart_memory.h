#pragma once
// The run-time chart allocator: the C run time's allocation functions with a
// failure record. Every failed request appends one line to the workbench's
// error log: "<date> <hh:mm> -- no <bytes> bytes in <source file> at <line>".
// The package run-time takes all its arrays from here, so a chart or graph
// that cannot be had leaves a trace even where its caller only sees a code.

#include <cstddef>
#include <cstdint>

// 0 bytes: what the C run time answers for 0, without a record.
void* jChartMem_Alloc(std::size_t size, const char* source, int line);
// A zero product answers null, without a record.
void* jChartMem_Calloc(std::size_t count, std::size_t size, const char* source, int line);
// A null block allocates; size 0 frees and answers null; a failure answers
// null and leaves the old block allocated.
void* jChartMem_Realloc(void* block, std::size_t size, const char* source, int line);
void jChartMem_Free(void* block);
// Zeroed memory for a large array written through from its start, mapped
// in whole huge pages (platform::win::mapHugePageBlock) so that filling it
// takes few page faults; it holds jChartMem_MappedBytes(size) bytes. A
// failure answers null and is recorded as the others'.
void* jChartMem_Map(std::size_t size, const char* source, int line);
// A mapped block grown to `size` (platform::win::growHugePageBlock); a
// failure answers null, leaves the block as it was and is recorded.
void* jChartMem_Remap(void* block, std::size_t oldSize, std::size_t size, const char* source, int line);
std::size_t jChartMem_MappedBytes(std::size_t size);
void jChartMem_Unmap(void* block, std::size_t size);

// Test hook: of the calling thread's next requests, the first `passFirst` are
// served and the `failCount` after them fail as if memory had run out (and
// are recorded).
void jChartMem_FailRequests(int passFirst, int failCount);
// Whether failures asked for on the calling thread are still to come.
bool jChartMem_FailuresArmed();
