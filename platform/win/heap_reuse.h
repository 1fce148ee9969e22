#pragma once
// Memory of destroyed heaps kept for the heaps made right after them.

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
class HeapReuseScope {
 public:
  HeapReuseScope();
  ~HeapReuseScope();
  HeapReuseScope(const HeapReuseScope&) = delete;
  HeapReuseScope& operator=(const HeapReuseScope&) = delete;
};

}  // namespace platform::win
