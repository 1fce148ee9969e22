#include "platform/win/pages_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform::win {

void PagesAhead::makeReady(const char* at, const char* blockEnd) {
  if (at >= blockEnd) return;
  // Asked each time (the system keeps it at hand): a function-local static
  // would put an initialisation guard between the parse's threads.
  const auto pageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(at) / pageBytes * pageBytes;
  const auto blockLast = reinterpret_cast<std::uintptr_t>(blockEnd - 1) / pageBytes * pageBytes;
  const std::uintptr_t end = std::min<std::uintptr_t>(first + kStretchBytes, blockLast + pageBytes);
  m_readyBegin = reinterpret_cast<const char*>(first);
  m_readyEnd = reinterpret_cast<const char*>(end);
  // Only a speed-up: where the system lacks the call or the memory, the
  // writes fault the pages in one at a time as they would have.
  (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace platform::win
