#pragma once
// A zero-filled block from jMem that frees itself: the per-edge arrays of the
// route-index code. A failed allocation is logged under the caller's source
// unit and line and leaves the buffer empty.

#include <cstdint>
#include <utility>

#include "kwlib/memory/jmem.h"

class JMemBuffer {
 public:
  JMemBuffer() = default;
  JMemBuffer(const JMemBuffer&) = delete;
  JMemBuffer& operator=(const JMemBuffer&) = delete;
  JMemBuffer(JMemBuffer&& other) noexcept { swap(other); }
  JMemBuffer& operator=(JMemBuffer&& other) noexcept {
    JMemBuffer moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~JMemBuffer() { release(); }

  // Replaces the block by `size` zero bytes (none for 0); false when the
  // allocation failed.
  bool allocate(std::uint32_t size, const char* source, int line) {
    release();
    if (size == 0) return true;
    m_data = static_cast<std::uint8_t*>(jMem_Calloc(1, size, source, line));
    if (m_data == nullptr) return false;
    m_size = size;
    return true;
  }
  void release() {
    if (m_data != nullptr) jMem_Free(m_data, "jMem", 0);
    m_data = nullptr;
    m_size = 0;
  }
  void swap(JMemBuffer& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
  }

  std::uint8_t* data() { return m_data; }
  const std::uint8_t* data() const { return m_data; }
  std::uint32_t size() const { return m_size; }

 private:
  std::uint8_t* m_data = nullptr;
  std::uint32_t m_size = 0;
};
