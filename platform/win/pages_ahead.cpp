#include "platform/win/pages_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform::win {

namespace {

// Asked each time (the system keeps it at hand): a function-local static
// would put an initialisation guard between the parse's threads.
std::uintptr_t pageBytes() { return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace

void makePagesResident(void* begin, std::size_t bytes) {
  const std::uintptr_t page = pageBytes();
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + bytes) / page * page;
  if (first < end) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

void PagesAhead::makeReady(const char* at, const char* blockEnd) {
  if (at >= blockEnd) return;
  const std::uintptr_t page = pageBytes();
  const auto first = reinterpret_cast<std::uintptr_t>(at) / page * page;
  const auto blockLast = reinterpret_cast<std::uintptr_t>(blockEnd - 1) / page * page;
  const std::uintptr_t end = std::min<std::uintptr_t>(first + kStretchBytes, blockLast + page);
  m_readyBegin = reinterpret_cast<const char*>(first);
  m_readyEnd = reinterpret_cast<const char*>(end);
  // Page-aligned already: the pages holding the write and the block's end
  // are made resident too.
  makePagesResident(reinterpret_cast<void*>(first), end - first);
}

}  // namespace platform::win
