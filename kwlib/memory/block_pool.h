#pragma once
// cBlockPool hands out blocks of one fixed size from chunks of contiguous
// memory, so the route-index code can make millions of small allocations
// without a heap call each. A free block holds the 16-bit index of the next
// free block in its first two bytes, so a chunk needs no bookkeeping besides
// its record. The pool remembers the chunk of the last allocation and of the
// last release, keeps at most one entirely free chunk (at the end of its list)
// and gives chunk memory back only by that rule. Chunk memory and the chunk
// list come from jMem (kwlib/memory/jmem.h).

#include <cstdint>

struct cBlockChunk {
  std::uint8_t* memory = nullptr;  // blocks per chunk x stride bytes
  std::uint16_t firstFree = 0;     // index of the head of the free list
  std::uint16_t freeCount = 0;
  std::uint32_t bytes = 0;
};

struct cBlockPool {
  std::uint32_t blockSize = 0;
  std::uint32_t blocksPerChunk = 0;  // at most 65535 (16-bit indexes)
  cBlockChunk* chunks = nullptr;
  std::uint32_t chunkCount = 0;
  std::int32_t allocationChunk = -1;  // index of the chunk of the last allocation, -1 none
  std::int32_t releaseChunk = -1;     // index of the chunk of the last release, -1 none
};

inline constexpr std::uint32_t kBlockPoolMaxBlocksPerChunk = 0xFFFF;

// A block's stride: its size rounded up to an even number of bytes.
inline std::uint32_t cBlockPool_Stride(std::uint32_t blockSize) { return (blockSize + 1) & ~1u; }

void cBlockPool_Init(cBlockPool* pool, std::uint32_t blockSize, std::uint32_t blocksPerChunk);
// A free block, or null when a new chunk cannot be obtained.
void* cBlockPool_Alloc(cBlockPool* pool);
// True when the pointer lies in one of the pool's chunks that has blocks in
// use; that chunk becomes the release chunk.
bool cBlockPool_Owns(cBlockPool* pool, const void* pointer);
// False (nothing changes) when the pool does not own the block.
bool cBlockPool_Free(cBlockPool* pool, void* block);

bool cBlockChunk_Init(cBlockChunk* chunk, std::uint32_t blockSize, std::uint32_t blocks);
void* cBlockChunk_Alloc(cBlockChunk* chunk, std::uint32_t blockSize);
void cBlockChunk_Free(cBlockChunk* chunk, void* block, std::uint32_t blockSize);
bool cBlockChunk_Contains(const cBlockChunk* chunk, const void* pointer, std::uint32_t blocksPerChunk);
