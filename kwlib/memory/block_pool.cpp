#include "kwlib/memory/block_pool.h"

#include <utility>

#include "kwlib/memory/jmem.h"

namespace {

// The chunk list and chunk memory are the allocator's own containers.
constexpr const char* kPoolSource = "jMem";
constexpr int kPoolAllocLine = 2053;
constexpr int kPoolFreeLine = 2058;

std::uint16_t nextFreeIndex(const std::uint8_t* block) {
  return static_cast<std::uint16_t>(block[0] | (block[1] << 8));
}

void setNextFreeIndex(std::uint8_t* block, std::uint16_t index) {
  block[0] = static_cast<std::uint8_t>(index);
  block[1] = static_cast<std::uint8_t>(index >> 8);
}

bool chunkEntirelyFree(const cBlockPool* pool, std::uint32_t index) {
  return pool->chunks[index].freeCount == pool->blocksPerChunk;
}

void releaseLastChunk(cBlockPool* pool) {
  cBlockChunk& last = pool->chunks[pool->chunkCount - 1];
  jMem_Free(last.memory, kPoolSource, kPoolFreeLine);
  last = cBlockChunk{};
  --pool->chunkCount;
}

// The chunk list grows by exactly one record at a time.
bool appendChunk(cBlockPool* pool) {
  const std::uint32_t count = pool->chunkCount;
  auto* chunks = static_cast<cBlockChunk*>(jMem_Alloc((count + 1) * sizeof(cBlockChunk), kPoolSource, kPoolAllocLine));
  if (chunks == nullptr) return false;
  for (std::uint32_t i = 0; i < count; ++i) chunks[i] = pool->chunks[i];
  chunks[count] = cBlockChunk{};
  if (!cBlockChunk_Init(&chunks[count], pool->blockSize, pool->blocksPerChunk)) {
    jMem_Free(chunks, kPoolSource, kPoolFreeLine);
    return false;
  }
  if (pool->chunks != nullptr) jMem_Free(pool->chunks, kPoolSource, kPoolFreeLine);
  pool->chunks = chunks;
  pool->chunkCount = count + 1;
  return true;
}

std::int32_t findOwner(cBlockPool* pool, const void* pointer) {
  if (pool->releaseChunk >= 0 && static_cast<std::uint32_t>(pool->releaseChunk) < pool->chunkCount &&
      cBlockChunk_Contains(&pool->chunks[pool->releaseChunk], pointer, pool->blocksPerChunk))
    return pool->releaseChunk;
  for (std::uint32_t i = 0; i < pool->chunkCount; ++i)
    if (cBlockChunk_Contains(&pool->chunks[i], pointer, pool->blocksPerChunk)) return static_cast<std::int32_t>(i);
  return -1;
}

}  // namespace

bool cBlockChunk_Init(cBlockChunk* chunk, std::uint32_t blockSize, std::uint32_t blocks) {
  if (blocks == 0 || blocks > kBlockPoolMaxBlocksPerChunk) return false;
  const std::uint32_t stride = cBlockPool_Stride(blockSize);
  const std::uint64_t bytes = std::uint64_t(stride) * blocks;
  if (bytes > 0x7FFFFFF) return false;
  auto* memory = static_cast<std::uint8_t*>(jMem_Alloc(static_cast<std::uint32_t>(bytes), kPoolSource, kPoolAllocLine));
  if (memory == nullptr) return false;
  for (std::uint32_t i = 0; i < blocks; ++i) setNextFreeIndex(memory + std::size_t(i) * stride, static_cast<std::uint16_t>(i + 1));
  chunk->memory = memory;
  chunk->firstFree = 0;
  chunk->freeCount = static_cast<std::uint16_t>(blocks);
  chunk->bytes = static_cast<std::uint32_t>(bytes);
  return true;
}

void* cBlockChunk_Alloc(cBlockChunk* chunk, std::uint32_t blockSize) {
  if (chunk->freeCount == 0) return nullptr;
  std::uint8_t* block = chunk->memory + std::size_t(chunk->firstFree) * cBlockPool_Stride(blockSize);
  chunk->firstFree = nextFreeIndex(block);
  --chunk->freeCount;
  return block;
}

void cBlockChunk_Free(cBlockChunk* chunk, void* block, std::uint32_t blockSize) {
  auto* bytes = static_cast<std::uint8_t*>(block);
  setNextFreeIndex(bytes, chunk->firstFree);
  chunk->firstFree = static_cast<std::uint16_t>((bytes - chunk->memory) / cBlockPool_Stride(blockSize));
  ++chunk->freeCount;
}

bool cBlockChunk_Contains(const cBlockChunk* chunk, const void* pointer, std::uint32_t blocksPerChunk) {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  const auto start = reinterpret_cast<std::uintptr_t>(chunk->memory);
  return chunk->memory != nullptr && address >= start && address < start + (chunk->bytes & ~1u) &&
         chunk->freeCount < blocksPerChunk;
}

void cBlockPool_Init(cBlockPool* pool, std::uint32_t blockSize, std::uint32_t blocksPerChunk) {
  *pool = cBlockPool{};
  pool->blockSize = blockSize;
  pool->blocksPerChunk = blocksPerChunk;
}

void* cBlockPool_Alloc(cBlockPool* pool) {
  if (pool->allocationChunk >= 0 && pool->chunks[pool->allocationChunk].freeCount > 0)
    return cBlockChunk_Alloc(&pool->chunks[pool->allocationChunk], pool->blockSize);
  for (std::uint32_t i = 0; i < pool->chunkCount; ++i) {
    if (pool->chunks[i].freeCount == 0) continue;
    pool->allocationChunk = static_cast<std::int32_t>(i);
    return cBlockChunk_Alloc(&pool->chunks[i], pool->blockSize);
  }
  if (!appendChunk(pool)) return nullptr;
  pool->allocationChunk = static_cast<std::int32_t>(pool->chunkCount - 1);
  pool->releaseChunk = 0;  // the list may have moved
  return cBlockChunk_Alloc(&pool->chunks[pool->allocationChunk], pool->blockSize);
}

bool cBlockPool_Owns(cBlockPool* pool, const void* pointer) {
  const std::int32_t owner = findOwner(pool, pointer);
  if (owner < 0) return false;
  pool->releaseChunk = owner;
  return true;
}

bool cBlockPool_Free(cBlockPool* pool, void* block) {
  if (!cBlockPool_Owns(pool, block)) return false;
  const std::uint32_t released = static_cast<std::uint32_t>(pool->releaseChunk);
  cBlockChunk_Free(&pool->chunks[released], block, pool->blockSize);
  if (!chunkEntirelyFree(pool, released)) return true;
  const std::uint32_t last = pool->chunkCount - 1;
  if (released == last) {
    // Two free chunks at the end: the last one goes.
    if (pool->chunkCount > 1 && chunkEntirelyFree(pool, last - 1)) {
      releaseLastChunk(pool);
      pool->allocationChunk = pool->releaseChunk = 0;
    }
    return true;
  }
  if (chunkEntirelyFree(pool, last)) {
    releaseLastChunk(pool);
    pool->allocationChunk = pool->releaseChunk;
    return true;
  }
  // The free chunk moves to the end of the list.
  std::swap(pool->chunks[released], pool->chunks[last]);
  pool->allocationChunk = static_cast<std::int32_t>(last);
  return true;
}
