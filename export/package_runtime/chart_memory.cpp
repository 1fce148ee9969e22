/*
 * Puts the C heap and the huge-page mapper behind one set of calls that log a refused request with
 * its size and source position. An allocating call first consults the calling thread's failure
 * counts, which can refuse it before the real allocator is reached; injected and real failures
 * then share one path through the recorder. Zero-size heap requests are settled earlier, so they
 * neither use up a count nor leave a record. Heap blocks and mapped blocks are released by
 * different functions and must not be mixed.
 */
#include "export/package_runtime/chart_memory.h"

#include <cstdlib>
#include <ctime>

#include "export/route_index/error_log.h"
#include "kwlib/memory/jmem.h"
#include "platform/win/heap.h"

namespace {

// The failures a test asked for. The allocator serves every caller of the
// run time (the export, the package readers, the checker) and knows no
// conversion job; the counts are the calling thread's, so that a test on one
// thread fails no other thread's requests.
struct InjectedFailures {
  int passes = 0;
  int failures = 0;
};

InjectedFailures& injectedFailures() {
  thread_local InjectedFailures counts;
  return counts;
}

// Uses up one count per call, passes before failures: with 2 passes and 1 failure, four calls
// answer false, false, true, false.
bool chartMemInjectedFailure() {
  InjectedFailures& counts = injectedFailures();
  if (counts.passes > 0) {
    --counts.passes;
    return false;
  }
  if (counts.failures > 0) {
    --counts.failures;
    return true;
  }
  return false;
}

void recordChartMemFailure(std::size_t size, const char* source, int line) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  ErrorLog_Printf("%04d-%02d-%02d %02d:%02d -- no %d bytes in %s at %d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, static_cast<int>(size), jMem_SourceFileName(source),
                  line);
}

}  // namespace

void* jChartMem_Alloc(std::size_t size, const char* source, int line) {
  // malloc(0) may answer null without having failed, so it must not reach the null check below.
  if (size == 0) return std::malloc(0);
  void* block = chartMemInjectedFailure() ? nullptr : std::malloc(size);
  if (block == nullptr) recordChartMemFailure(size, source, line);
  return block;
}

void* jChartMem_Calloc(std::size_t count, std::size_t size, const char* source, int line) {
  if (count == 0 || size == 0) return nullptr;
  void* block = chartMemInjectedFailure() ? nullptr : std::calloc(count, size);
  if (block == nullptr) recordChartMemFailure(count * size, source, line);
  return block;
}

void* jChartMem_Realloc(void* block, std::size_t size, const char* source, int line) {
  // Handing over before the counts are consulted makes this one request, counted and recorded
  // once.
  if (block == nullptr) return jChartMem_Alloc(size, source, line);
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  // An injected failure skips realloc, so the old block stays valid and still belongs to the
  // caller.
  void* resized = chartMemInjectedFailure() ? nullptr : std::realloc(block, size);
  if (resized == nullptr) recordChartMemFailure(size, source, line);
  return resized;
}

void jChartMem_Free(void* block) { std::free(block); }

void* jChartMem_Map(std::size_t size, const char* source, int line) {
  void* block = chartMemInjectedFailure() ? nullptr : platform::win::mapHugePageBlock(size);
  if (block == nullptr) recordChartMemFailure(size, source, line);
  return block;
}

void* jChartMem_Remap(void* block, std::size_t oldSize, std::size_t size, const char* source, int line) {
  void* grown = chartMemInjectedFailure() ? nullptr : platform::win::growHugePageBlock(block, oldSize, size);
  if (grown == nullptr) recordChartMemFailure(size, source, line);
  return grown;
}

std::size_t jChartMem_MappedBytes(std::size_t size) { return platform::win::hugePageBlockBytes(size); }

void jChartMem_Unmap(void* block, std::size_t size) { platform::win::unmapHugePageBlock(block, size); }

bool jChartMem_FailuresArmed() {
  const InjectedFailures& counts = injectedFailures();
  return counts.passes > 0 || counts.failures > 0;
}

void jChartMem_FailRequests(int passFirst, int failCount) {
  // Replaces whatever counts were left, so passing 0 and 0 disarms the hook.
  injectedFailures() = InjectedFailures{passFirst, failCount};
}
