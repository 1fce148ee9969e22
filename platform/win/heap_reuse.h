#pragma once
// Memory of destroyed heaps kept for the heaps made right after them.

namespace platform::win {

// While one lives (on any thread), destroying a large heap hands no free
// memory back to the system: a structure closed and rebuilt at once (a chart
// saved, closed and opened again) then reuses the closed one's resident
// pages instead of handing them back page run by page run (each a flush of
// every thread's address cache) and faulting as many in again. The last one
// to end hands back, once, whatever is left free.
class HeapReuseScope {
 public:
  HeapReuseScope();
  ~HeapReuseScope();
  HeapReuseScope(const HeapReuseScope&) = delete;
  HeapReuseScope& operator=(const HeapReuseScope&) = delete;
};

}  // namespace platform::win
