#pragma once
// Memory of destroyed heaps kept for the heaps made right after them.

namespace platform::win {

// While one lives on a thread, a block mapped from the system (a megabyte
// and more) that the thread's heaps free is kept for the thread's next such
// block, zeroed, rather than unmapped. A structure closed and rebuilt at
// once (a chart closed and opened again) then reuses the closed one's
// resident table pages instead of handing them back and faulting as many in
// again. The thread's last one to end unmaps what is left. (The heaps'
// other memory goes back to malloc, which keeps it for any thread's next
// blocks.)
class HeapReuseScope {
 public:
  HeapReuseScope();
  ~HeapReuseScope();
  HeapReuseScope(const HeapReuseScope&) = delete;
  HeapReuseScope& operator=(const HeapReuseScope&) = delete;
};

}  // namespace platform::win
