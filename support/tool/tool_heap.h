#pragma once
// Private heaps of the tool library. Long-lived objects (charts, topologies,
// feature tables, chains, store folders) allocate all their parts on a heap of
// their own and are released by destroying it as a whole.

#include <cstddef>
#include <cstdint>

#include "platform/win/heap.h"

using ToolHeap = platform::win::Heap;

// Allocation flag callers pass to get zero-filled blocks.
inline constexpr std::uint32_t TOOL_HEAP_ZERO_MEMORY = platform::win::kHeapZeroMemory;

// Unserialised heap: one thread at a time. maximumSize 0 = growable.
ToolHeap* Tool_HeapCreate(std::size_t initialSize, std::size_t maximumSize);
// Serialised heap (safe from several threads), as chains make for themselves.
ToolHeap* Tool_HeapCreateSerialised(std::size_t initialSize, std::size_t maximumSize);
// Nonzero on success.
int Tool_HeapDestroy(ToolHeap* heap);
// The process heap; results handed to callers live there and are freed with
// Tool_HeapFree(Tool_ProcessHeap(), block).
ToolHeap* Tool_ProcessHeap();

// A count of 0 still gives an empty block.
void* Tool_HeapAlloc(ToolHeap* heap, std::size_t count);
// Null when the count is 0.
void* Tool_HeapAllocFlags(ToolHeap* heap, std::size_t count, std::uint32_t flags);
void* Tool_HeapCalloc(ToolHeap* heap, std::size_t elementCount, std::size_t elementSize);
// Null block: a new block. Contents kept; the block may move.
void* Tool_HeapRealloc(ToolHeap* heap, void* block, std::size_t count);
// Count 0 frees the block and gives null; null block allocates with flags.
void* Tool_HeapResize(ToolHeap* heap, void* block, std::size_t count, std::uint32_t flags);
// Nonzero on success.
int Tool_HeapFree(ToolHeap* heap, void* block);
// Null for a null heap or a count of 0.
void* Tool_HeapMemDup(ToolHeap* heap, const void* source, std::size_t count);
// Null for a null text; otherwise a copy with its terminator.
char* Tool_HeapStrDup(ToolHeap* heap, const char* text);
