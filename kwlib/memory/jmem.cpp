#include "kwlib/memory/jmem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kwlib/memory/block_pool.h"

namespace {

struct PoolShape {
  std::uint32_t blockSize;
  std::uint32_t blocksPerChunk;
};
constexpr PoolShape kJMemPoolShapes[kJMemPoolCount] = {{32, 2048}, {64, 4096}, {96, 4096},
                                                       {128, 2048}, {160, 4096}, {192, 512}};
constexpr std::uint32_t kJMemHeapFrom = 192;

// Process-wide state of the allocator: pools made on first use, never
// destroyed, used under g_jmemPoolLock. A block is freed into the pool whose
// chunk holds it, whichever thread took it, so the pools are shared rather
// than one set per thread.
std::mutex g_jmemPoolLock;
cBlockPool g_jmemPools[kJMemPoolCount];
bool g_jmemPoolMade[kJMemPoolCount] = {};
// Set while this thread holds the pool lock: a pool growing or shrinking its
// chunk list allocates or frees through the allocator again, and those
// requests go to the heap without taking the lock a second time.
thread_local bool t_jmemBusy = false;
JMemLogSink g_jmemLogSink = nullptr;
int g_jmemRequestsToPass = 0;
int g_jmemRequestsToFail = 0;
int g_jmemHeapRequestsToFail = 0;

// Holds the pool lock and marks this thread busy for as long as it lives.
class PoolsHeld {
 public:
  PoolsHeld() : m_guard(g_jmemPoolLock) { t_jmemBusy = true; }
  ~PoolsHeld() { t_jmemBusy = false; }
  PoolsHeld(const PoolsHeld&) = delete;
  PoolsHeld& operator=(const PoolsHeld&) = delete;

 private:
  std::lock_guard<std::mutex> m_guard;
};

// Test hooks: a caller's request (not the allocator's own nested ones) or a
// request to the system heap that fails as if memory had run out.
bool injectedHeapFailure() {
  if (g_jmemHeapRequestsToFail <= 0) return false;
  --g_jmemHeapRequestsToFail;
  return true;
}

bool injectedFailure() {
  if (t_jmemBusy || g_jmemRequestsToFail <= 0) return false;
  if (g_jmemRequestsToPass > 0) {
    --g_jmemRequestsToPass;
    return false;
  }
  --g_jmemRequestsToFail;
  return true;
}

cBlockPool* poolFor(int index) {
  if (!g_jmemPoolMade[index]) {
    cBlockPool_Init(&g_jmemPools[index], kJMemPoolShapes[index].blockSize, kJMemPoolShapes[index].blocksPerChunk);
    g_jmemPoolMade[index] = true;
  }
  return &g_jmemPools[index];
}

void* heapAllocate(std::uint32_t size) { return injectedHeapFailure() ? nullptr : std::malloc(size); }

void* allocateFromPoolOrHeap(std::uint32_t size) {
  if (t_jmemBusy || size >= kJMemHeapFrom) return heapAllocate(size);
  const PoolsHeld held;
  return cBlockPool_Alloc(poolFor(static_cast<int>(size / 32)));
}

// The pool holding the block, or -1; with the pool lock held.
int poolHolding(const void* block) {
  for (int i = 0; i < kJMemPoolCount; ++i) {
    if (!g_jmemPoolMade[i]) continue;
    const cBlockPool& pool = g_jmemPools[i];
    for (std::uint32_t c = 0; c < pool.chunkCount; ++c)
      if (cBlockChunk_Contains(&pool.chunks[c], block, pool.blocksPerChunk)) return i;
  }
  return -1;
}

// True when a pool took the block back; with the pool lock held.
bool freeIntoPool(void* block) {
  for (int i = 0; i < kJMemPoolCount; ++i)
    if (g_jmemPoolMade[i] && cBlockPool_Free(&g_jmemPools[i], block)) return true;
  return false;
}

}  // namespace

void* jMem_RawAlloc(std::uint32_t size) {
  if (size == 0 || size > kJMemMaxRequest || injectedFailure()) return nullptr;
  return allocateFromPoolOrHeap(size);
}

void* jMem_RawCalloc(std::uint32_t count, std::uint32_t size) {
  const std::uint64_t bytes = std::uint64_t(count) * size;
  if (bytes > kJMemMaxRequest) return nullptr;
  void* block = jMem_RawAlloc(static_cast<std::uint32_t>(bytes));
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void* jMem_RawRealloc(void* block, std::uint32_t size) {
  if (block == nullptr) return jMem_RawAlloc(size);
  // One limit for allocating and growing: a block may grow as large as a
  // fresh one could be.
  if (size == 0 || size > kJMemMaxRequest) {
    jMem_RawFree(block);
    return nullptr;
  }
  if (injectedFailure()) return nullptr;
  // The block is this caller's: no other thread frees it meanwhile, so its
  // pool stays the same after the lock is let go.
  const int pool = jMem_PoolOf(block);
  if (pool < 0) return injectedHeapFailure() ? nullptr : std::realloc(block, size);
  void* replacement = jMem_RawAlloc(size);
  if (replacement == nullptr) return nullptr;
  const std::uint32_t oldSize = kJMemPoolShapes[pool].blockSize;
  std::memcpy(replacement, block, size < oldSize ? size : oldSize);
  jMem_RawFree(block);
  return replacement;
}

void jMem_RawFree(void* block) {
  if (block == nullptr) return;
  // The pools' own chunk memory and chunk lists were taken while busy, from
  // the heap.
  if (!t_jmemBusy) {
    const PoolsHeld held;
    if (freeIntoPool(block)) return;
  }
  std::free(block);
}

void* jMem_Alloc(std::uint32_t size, const char* source, int line) {
  if (size & 1) ++size;
  if (size == 0) return nullptr;
  void* block = jMem_RawAlloc(size);
  if (block == nullptr) jMem_OutOfMemory(size, source, line);
  return block;
}

void* jMem_Calloc(std::uint32_t count, std::uint32_t size, const char* source, int line) {
  // Two odd numbers: the larger is raised so that the product is even.
  if ((count & 1) && (size & 1)) {
    if (size >= count) ++size;
    else ++count;
  }
  const std::uint64_t bytes = std::uint64_t(count) * size;
  if (bytes == 0) return nullptr;
  void* block = jMem_RawCalloc(count, size);
  if (block == nullptr) jMem_OutOfMemory(static_cast<std::uint32_t>(bytes), source, line);
  return block;
}

void* jMem_Realloc(void* block, std::uint32_t size, const char* source, int line) {
  if (block == nullptr) return jMem_Alloc(size, source, line);
  if (size == 0) {
    jMem_RawFree(block);
    return nullptr;
  }
  if (size & 1) ++size;
  void* resized = jMem_RawRealloc(block, size);
  if (resized == nullptr) {
    // Past the limit the lower layer has already freed the block.
    if (size <= kJMemMaxRequest) jMem_RawFree(block);
    jMem_OutOfMemory(size, source, line);
  }
  return resized;
}

void jMem_Free(void* block, const char*, int) { jMem_RawFree(block); }

const char* jMem_SourceFileName(const char* source) {
  if (source == nullptr) return "";
  const char* name = source;
  for (const char* p = source; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

void jMem_OutOfMemory(std::uint32_t size, const char* source, int line) {
  if (g_jmemLogSink == nullptr) return;
  char text[320];
  std::snprintf(text, sizeof text, "no %d bytes in %s at %d", static_cast<int>(size), jMem_SourceFileName(source),
                line);
  g_jmemLogSink(text);
}

void jMem_SetLogSink(JMemLogSink sink) { g_jmemLogSink = sink; }

void jMem_LogLine(const char* format, ...) {
  if (g_jmemLogSink == nullptr || format == nullptr) return;
  char text[320];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  g_jmemLogSink(text);
}

int jMem_PoolOf(const void* block) {
  const PoolsHeld held;
  return poolHolding(block);
}

const cBlockPool* jMem_PoolTable(int index) {
  if (index < 0 || index >= kJMemPoolCount) return nullptr;
  const PoolsHeld held;
  return g_jmemPoolMade[index] ? &g_jmemPools[index] : nullptr;
}

void jMem_FailRequests(int passFirst, int failCount) {
  g_jmemRequestsToPass = passFirst;
  g_jmemRequestsToFail = failCount;
}

void jMem_FailHeapRequests(int count) { g_jmemHeapRequestsToFail = count; }
