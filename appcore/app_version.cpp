#include "appcore/app_version.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "support/tool/tool_heap.h"

namespace {

struct VersionValue {
  const char* key;
  const char* value;
};

// The texts of the program's version block.
constexpr VersionValue kVersionValues[] = {
    {"CompanyName", "Halvern project"},
    {"FileDescription", "Halvern map workbench"},
    {"FileVersion", "1, 2, 0, 487"},
    {"InternalName", "Halvern"},
    {"LegalCopyright", "Copyright (C) the Halvern project"},
    {"OriginalFilename", "Halvern"},
    {"ProductName", "Halvern"},
    {"ProductVersion", "1, 2, 0, 487"},
};

constexpr std::uint64_t kProbeLimitBytes = 2ull << 30;
constexpr std::size_t kMegabyte = 1u << 20;

}  // namespace

std::string GetAppVersionString(std::string_view key) {
  for (const VersionValue& entry : kVersionValues)
    if (key == entry.key) return entry.value;
  return {};
}

std::int32_t AppVersionNumber(std::string_view text) {
  std::string version;
  for (char c : text)
    if (c != ' ') version += c == ',' ? '.' : c;
  constexpr std::int32_t kWeights[] = {1, 1000, 100000};
  std::int32_t total = 0;
  std::size_t end = version.size();
  for (std::int32_t weight : kWeights) {
    const std::size_t dot = version.rfind('.', end == 0 ? 0 : end - 1);
    if (dot == std::string::npos || end == 0) break;
    total += weight * std::atoi(version.c_str() + dot + 1);
    end = dot;
  }
  return total + 10000000 * std::atoi(version.c_str());
}

std::int32_t ProbeAllocatableMemory(int heapCount, int blockMegabytes) {
  return ProbeAllocatableMemory(heapCount, blockMegabytes, kProbeLimitBytes);
}

std::int32_t ProbeAllocatableMemory(int heapCount, int blockMegabytes, std::uint64_t totalLimitBytes) {
  if (heapCount <= 0 || blockMegabytes <= 0) return 0;
  const std::size_t blockBytes = static_cast<std::size_t>(blockMegabytes) * kMegabyte;
  const std::uint64_t perHeap = totalLimitBytes / static_cast<std::uint64_t>(heapCount);
  std::vector<ToolHeap*> heaps;
  std::int64_t megabytes = 0;
  bool failed = false;
  for (int h = 0; h < heapCount && !failed; ++h) {
    ToolHeap* heap = Tool_HeapCreate(0, 0);
    if (!heap) break;
    heaps.push_back(heap);
    for (std::uint64_t used = 0; used + blockBytes <= perHeap; used += blockBytes) {
      void* block = Tool_HeapAlloc(heap, blockBytes);
      if (!block) {
        failed = true;
        break;
      }
      std::memset(block, 0, blockBytes);
      megabytes += blockMegabytes;
    }
  }
  for (ToolHeap* heap : heaps) Tool_HeapDestroy(heap);
  return static_cast<std::int32_t>(megabytes);
}
