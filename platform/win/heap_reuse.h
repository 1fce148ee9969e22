#pragma once
// Memory of destroyed heaps kept for the heaps made right after them.

#include <cstdint>

namespace platform::win {

// While one lives on a thread, the heaps that thread frees and destroys
// hand no memory back to the system: a destroyed large heap leaves malloc's
// free pages as they are, and a freed block mapped from the system (a
// megabyte and more) is kept for the thread's next such block, zeroed. A
// structure closed and rebuilt at once (a chart closed and opened again)
// then reuses the closed one's resident pages instead of handing them back
// run by run (each call a flush of every thread's address cache) and
// faulting as many in again. The thread's last one to end unmaps the kept
// blocks; malloc's pages stay for the thread's next stage.
//
// A scope may hand malloc's free pages back at its end instead, when a large
// heap was destroyed in it: for a structure rebuilt smaller than the closed
// one, whose leftover would otherwise stay resident through the stages after
// it.
class HeapReuseScope {
 public:
  enum class MallocPages { kKept, kHandedBackAtEnd };
  explicit HeapReuseScope(MallocPages mallocPages = MallocPages::kKept);
  ~HeapReuseScope();
  HeapReuseScope(const HeapReuseScope&) = delete;
  HeapReuseScope& operator=(const HeapReuseScope&) = delete;

 private:
  MallocPages m_mallocPages;
  std::uint64_t m_largeHeapsBefore;
};

}  // namespace platform::win
