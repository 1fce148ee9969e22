#pragma once
// Memory of destroyed heaps kept for the heaps made right after them.

namespace platform::win {

// While one lives on a thread, the heaps that thread frees and destroys
// hand none of their own mappings back to the system: a freed block mapped
// from the system (a megabyte and more) is kept for the thread's next such
// block, zeroed, and a destroyed large heap's slabs for the thread's next
// heaps' slabs. A structure closed and rebuilt at once (a chart closed and
// opened again) then reuses the closed one's resident pages instead of
// handing them back and faulting as many in again. The thread's last one to
// end unmaps what is left, so nothing outlives the stage.
class HeapReuseScope {
 public:
  HeapReuseScope();
  ~HeapReuseScope();
  HeapReuseScope(const HeapReuseScope&) = delete;
  HeapReuseScope& operator=(const HeapReuseScope&) = delete;
};

}  // namespace platform::win
