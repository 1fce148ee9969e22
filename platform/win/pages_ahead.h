#pragma once
// A block filled from its start on, in small writes: the pages just ahead
// of the writes are made resident a stretch at a time, with one system call
// per stretch instead of one page fault per page (each fault is slow on a
// virtual machine). Only pages of the block the writes reach are touched,
// and at most one stretch past the last write.

#include <cstddef>

namespace platform::win {

// The whole pages within the bytes made resident for writing, in one system
// call instead of a fault a page; a page the bytes cover only in part is left
// to the writes. Their contents stay as they are. Only a speed-up: where
// the system lacks the call or the memory, the writes fault the pages in
// one at a time as they would have.
void makePagesResident(void* begin, std::size_t bytes);

class PagesAhead {
 public:
  static constexpr std::size_t kStretchBytes = std::size_t{64} << 10;

  // Before writing at `at` in the block that ends at blockEnd.
  void beforeWrite(const void* at, const void* blockEnd) {
    const char* const write = static_cast<const char*>(at);
    if (write >= m_readyBegin && write < m_readyEnd) return;
    makeReady(write, static_cast<const char*>(blockEnd));
  }

 private:
  void makeReady(const char* at, const char* blockEnd);

  const char* m_readyBegin = nullptr;
  const char* m_readyEnd = nullptr;
};

}  // namespace platform::win
