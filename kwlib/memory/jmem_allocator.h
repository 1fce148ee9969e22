#pragma once
// A standard-library allocator over jMem, for the containers of the map
// tool's relief and route-index code: their failed allocations leave a line in
// the error log (source "jMem", the allocator's fixed lines) and then throw
// std::bad_alloc as any allocator does.

#include <cstddef>
#include <cstdint>
#include <new>

#include "kwlib/memory/jmem.h"

inline constexpr const char* kJMemContainerSource = "jMem";
inline constexpr int kJMemContainerAllocLine = 2053;
inline constexpr int kJMemContainerFreeLine = 2058;

template <class T>
struct JMemAllocator {
  using value_type = T;

  JMemAllocator() = default;
  template <class U>
  JMemAllocator(const JMemAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > kJMemMaxRequest / sizeof(T)) throw std::bad_alloc();
    void* block =
        jMem_Alloc(static_cast<std::uint32_t>(n * sizeof(T)), kJMemContainerSource, kJMemContainerAllocLine);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { jMem_Free(block, kJMemContainerSource, kJMemContainerFreeLine); }

  template <class U>
  bool operator==(const JMemAllocator<U>&) const {
    return true;
  }
};
