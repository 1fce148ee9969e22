#pragma once
// Private heaps: an allocator that remembers every block it handed out, so the
// owner of a large structure (a chart, a topology, a store folder) can release
// all of it with one destroy instead of freeing its parts one by one.

#include <cstddef>
#include <cstdint>

namespace platform::win {

class Heap;

// Allocation flags (the values callers pass through unchanged).
inline constexpr std::uint32_t kHeapNoSerialize = 0x00000001;
inline constexpr std::uint32_t kHeapZeroMemory = 0x00000008;
inline constexpr std::uint32_t kHeapReallocInPlaceOnly = 0x00000010;

// Creates a heap. initialSize is a hint; maximumSize 0 means growable, otherwise
// the total of live block sizes never exceeds it. A serialised heap takes a lock
// on every call; an unserialised one must be used by one thread at a time.
Heap* heapCreate(std::size_t initialSize, std::size_t maximumSize, bool serialised);
// Frees every block the heap gave out, then the heap. Returns false for null.
bool heapDestroy(Heap* heap);

// The process-wide heap (serialised, never destroyed).
Heap* processHeap();

// Returns null when out of memory or over the heap's maximum; a size of 0
// still gives a valid, distinct block. Blocks of up to 256 bytes are aligned
// to 8 bytes, larger ones as malloc's.
void* heapAlloc(Heap* heap, std::size_t sizeBytes, std::uint32_t flags = 0);
// Resizes a block, keeping its contents (it may move unless
// kHeapReallocInPlaceOnly is given). With kHeapZeroMemory the grown tail is zeroed.
// Returns null on failure and leaves the block untouched.
void* heapReAlloc(Heap* heap, void* block, std::size_t sizeBytes, std::uint32_t flags = 0);
// Returns false for a null heap, a null block or a block of another heap.
bool heapFree(Heap* heap, void* block);
// Size of a block as requested, or SIZE_MAX for a block not of this heap.
std::size_t heapSize(Heap* heap, const void* block);
// Hands the memory of small blocks' pages that hold no live block back to
// the system (they come back zeroed when the heap needs pages again), for an
// owner that freed many small blocks it will not make again; the bytes
// handed back. Live blocks stay where they are.
std::size_t heapTrim(Heap* heap);
// While on, a thread of its own makes the heap's next pages of small blocks
// ahead and writes each of them once, so that the heap's user does not wait
// for the first write's fault (slow on a virtual machine): for a heap one
// thread fills fast for a while. Only the chunks the heap takes are kept;
// turning it off (or destroying the heap) ends the thread and frees the
// others. Not for the process heap.
void heapMakeChunksAhead(Heap* heap, bool on);

// Makes every thread of the process allocate from malloc's one main arena.
// By default glibc gives each thread that allocates an arena of its own and
// keeps what the thread freed there: a program whose worker threads build and
// drop large structures (an export's cell charts, an import's parts, the
// package writer's members) then holds each worker's freed memory apart from
// the rest, tens of megabytes per thread, where one arena lets the next
// thread's blocks reuse it. Call first thing in main, before any thread
// starts. A MALLOC_ARENA_MAX in the environment is left to rule.
void shareOneMallocArena();

// Makes the first megabytes of malloc's heap of huge pages where the system
// makes them on request: a first write then takes one fault for 2 MiB
// instead of 512, and on a virtual machine each fault costs tens of
// microseconds, which a start-up spends by the thousand (Qt's objects, a
// chart's records, the window's pictures). The heap is grown ahead by
// 64 MiB once and asked for huge pages; blocks up to 32 MiB
// come from the heap and the heap keeps 64 MiB free at its top before it
// gives memory back, where malloc's own adjustment would arrive after the
// first large block freed. Call first thing in main, before any thread
// starts. Malloc settings in the environment are left to rule.
void growMallocHeapInHugePages();

// Zeroed memory mapped fresh from the system, for a large table most of whose
// entries stay unwritten: only the pages written take memory (calloc may serve
// it from malloc's arena and write every zero), and the unmapping hands all of
// them back at once. Null when the system has none.
void* mapZeroedTable(std::size_t bytes);
void unmapZeroedTable(void* table, std::size_t bytes);

// Zeroed memory mapped fresh from the system for a block written through
// from its start, aligned to the system's huge pages (2 MiB) and asked to
// be made of them where the system makes them on request: its first writes
// then take one fault per huge page instead of one per page, and a fault
// costs tens of microseconds on a virtual machine. The block holds
// hugePageBlockBytes(bytes), whole huge pages; null when the system has none.
std::size_t hugePageBlockBytes(std::size_t bytes);
void* mapHugePageBlock(std::size_t bytes);
// The block grown to hold `bytes`, its contents kept, the new part zeroed;
// it moves (its pages with it, not copied) where it cannot grow in place,
// and as a new mapping of whole huge pages lies on them where the system
// places such mappings so. Null when the system has no room, the block then
// as it was.
void* growHugePageBlock(void* block, std::size_t oldBytes, std::size_t bytes);
void unmapHugePageBlock(void* block, std::size_t bytes);

// Introspection for tests and diagnostics.
std::size_t heapBlockCount(Heap* heap);
std::size_t heapBytesInUse(Heap* heap);
// The chunks of pages the heap took from the thread that made them ahead.
std::size_t heapChunksTakenAhead(Heap* heap);
// Whether small blocks are carved from the heap's pages (not under the
// address sanitizer, where every block is malloc's own and no page is made
// ahead).
bool heapCarvesSmallBlocks();

}  // namespace platform::win
