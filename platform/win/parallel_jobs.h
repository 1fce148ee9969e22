#pragma once
// Independent jobs 0 .. count-1 run on a few threads: each thread takes the
// next job number until none is left, the calling thread works too. Jobs
// write only their own results, so the caller gets the same results with
// any number of threads; it puts them in order afterwards.

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/pages_ahead.h"

// The threads a builder uses for its parallel steps: at most four, fewer on
// a smaller machine or where the process may run on fewer processors (a
// thread more than those only waits for its turn, and each costs its start
// and its scratch memory).
inline unsigned ParallelJobs_Threads() {
  unsigned processors = std::thread::hardware_concurrency();
#ifdef __linux__
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return std::min(4u, std::max(1u, processors));
}

// Runs job(i) for every i below count on up to threads threads (the caller's
// included). A thread that cannot be started leaves its share to the others.
// An exception of a job (running out of memory) stops the handing out of
// further jobs and is thrown again in the caller once all threads are done.
template <typename Job>
void ParallelJobs_Run(std::size_t count, unsigned threads, const Job& job) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        job(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  std::vector<std::thread> workers;
  const std::size_t wanted = std::min<std::size_t>(threads, count);
  workers.reserve(wanted);  // only starting a thread may fail below
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

// Fills the byte ranges with zeros in slices on up to threads threads (the
// caller's included). For tables fresh from the system, zero already, that
// one thread is about to fill: the first write of each page waits for the
// system, and spread over threads those waits overlap. A slice's pages are
// made resident in one system call before they are written, rather than
// faulted in one by one.
inline void ParallelJobs_ZeroFill(const std::vector<std::pair<void*, std::size_t>>& ranges, unsigned threads) {
  constexpr std::size_t kSliceBytes = std::size_t{256} << 10;
  std::vector<std::pair<char*, std::size_t>> slices;
  for (const auto& [begin, bytes] : ranges) {
    for (std::size_t at = 0; at < bytes; at += kSliceBytes)
      slices.emplace_back(static_cast<char*>(begin) + at, std::min(kSliceBytes, bytes - at));
  }
  ParallelJobs_Run(slices.size(), threads, [&slices](std::size_t i) {
    platform::win::makePagesResident(slices[i].first, slices[i].second);
    std::memset(slices[i].first, 0, slices[i].second);
  });
}

// Sorts [first, last) in slices (at least one), each sorted on its own on up
// to threads threads, then merged pairwise level by level. The order of
// elements that compare equal depends on the slices only, never on the
// threads.
template <typename Iterator, typename Less>
void ParallelJobs_Sort(Iterator first, Iterator last, std::size_t slices, unsigned threads, const Less& less) {
  const auto n = static_cast<std::size_t>(std::distance(first, last));
  slices = std::max<std::size_t>(slices, 1);
  std::vector<Iterator> bounds;
  for (std::size_t t = 0; t <= slices; ++t) bounds.push_back(first + static_cast<std::ptrdiff_t>(n * t / slices));
  ParallelJobs_Run(slices, threads, [&](std::size_t t) { std::sort(bounds[t], bounds[t + 1], less); });
  for (std::size_t width = 1; width < slices; width *= 2) {
    ParallelJobs_Run((slices + 2 * width - 1) / (2 * width), threads, [&](std::size_t pair) {
      const std::size_t t = pair * 2 * width;
      if (t + width < slices)
        std::inplace_merge(bounds[t], bounds[t + width], bounds[std::min<std::size_t>(t + 2 * width, slices)], less);
    });
  }
}

// Runs job(i) for every i below count on up to threads threads and hands
// each result over on the calling thread, in job order: handOver(i) runs once
// jobs 0 .. i are done and handed over, so whatever handOver does (writing,
// reporting) happens in the order of a serial run. Before job(i), prepare(i)
// runs on the same thread, one at a time and in start order (below, job
// order unless given): the place for
// reading what the jobs share and must not read at once. At most ahead jobs
// run or wait beyond the last one handed over, which bounds what the
// finished ones hold meanwhile. With one thread the three run in turn for
// each job, as a plain loop would.
//
// An exception of prepare, job or handOver for job i is thrown again in the
// caller once all threads are done, after jobs 0 .. i-1 were handed over:
// the first failure in job order, as a serial loop would meet it. Jobs after
// it are not handed over.
//
// Unlike ParallelJobs_OrderedQueue below, results are handed over on the
// caller's own thread, and the first job runs there: the hand-over may call
// what only that thread may call (a host's window showing progress), and
// the first job reuses the memory that thread freed before.
//
// startOrder (a permutation of 0 .. count-1, or empty for job order) is the
// order in which the jobs are prepared and started; they are still handed
// over in job order. It lets a long job start first and the jobs that fit
// beside it run meanwhile, while those that would wait for it come later.
// Its first job runs on the caller. With one thread, or with ahead below
// count, the start order is job order: a job started early waits for every
// one before it, and the window of ahead jobs could fill up with such jobs.
template <typename Prepare, typename Job, typename HandOver>
void ParallelJobs_RunInOrder(std::size_t count, unsigned threads, std::size_t ahead, const Prepare& prepare,
                             const Job& job, const HandOver& handOver,
                             const std::vector<std::size_t>& startOrder = {}) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      prepare(i);
      job(i);
      handOver(i);
    }
    return;
  }
  ahead = std::max<std::size_t>(ahead, 1);
  const bool ordered = startOrder.size() == count && ahead >= count;
  const auto jobAt = [&](std::size_t position) { return ordered ? startOrder[position] : position; };
  std::mutex lock;
  std::condition_variable changed;
  // next and prepared count places in the start order.
  std::size_t next = 0, handed = 0, prepared = 0;
  bool stop = false;
  std::vector<char> done(count, 0);
  std::vector<std::exception_ptr> failures(count);
  // Takes the place of the next job when one may start; count when none is left.
  const auto take = [&]() -> std::size_t {
    if (stop || next >= count || next >= handed + ahead) return count;
    return next++;
  };
  // Runs the job at a place (the lock is not held); prepare waits for its turn.
  const auto run = [&](std::size_t position, std::unique_lock<std::mutex>& guard) {
    const std::size_t i = jobAt(position);
    guard.unlock();
    std::exception_ptr failure;
    {
      std::unique_lock<std::mutex> turn(lock);
      changed.wait(turn, [&] { return prepared == position; });
    }
    try {
      prepare(i);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> turn(lock);
      ++prepared;
    }
    changed.notify_all();
    if (!failure) {
      try {
        job(i);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    guard.lock();
    failures[i] = failure;
    done[i] = 1;
    changed.notify_all();
  };
  const auto work = [&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      changed.wait(guard, [&] { return stop || next >= count || next < handed + ahead; });
      const std::size_t position = take();
      if (position == count) return;
      run(position, guard);
    }
  };
  // The first job is the caller's: its thread's allocator already holds what
  // the caller freed before, so the first (often the biggest) job costs the
  // least memory there, and which thread runs it does not depend on timing.
  next = 1;
  std::vector<std::thread> workers;
  const std::size_t wanted = std::min<std::size_t>(threads, count);
  workers.reserve(wanted);
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> guard(lock);
    run(0, guard);
    while (handed < count) {
      if (done[handed]) {
        const std::size_t i = handed;
        if (failures[i]) {
          failure = failures[i];
          break;
        }
        guard.unlock();
        try {
          handOver(i);
        } catch (...) {
          failure = std::current_exception();
        }
        guard.lock();
        if (failure) break;
        ++handed;
        changed.notify_all();
        continue;
      }
      // The caller works too, but hands over first whatever is ready.
      if (const std::size_t position = take(); position != count) {
        run(position, guard);
        continue;
      }
      changed.wait(guard);
    }
    stop = true;
  }
  changed.notify_all();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

// Runs side on a thread of its own while main runs on the caller; with
// beside false, or when no thread can be started, main and then side run in
// turn on the caller. A failure is thrown again once both have ended (main's
// before side's); in turn, a failing main ends the run before side.
template <typename Side, typename Main>
void ParallelJobs_RunBeside(bool beside, const Side& side, const Main& main) {
  std::exception_ptr sideFailure;
  std::thread helper;
  if (beside) {
    try {
      helper = std::thread([&] {
        try {
          side();
        } catch (...) {
          sideFailure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
    }
  }
  if (!helper.joinable()) {
    main();
    side();
    return;
  }
  try {
    main();
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (sideFailure) std::rethrow_exception(sideFailure);
}

// A bound on what the jobs running at once may hold: a job takes its share
// before it starts and gives it back when done; it waits while the others
// hold too much, but never when nothing else is held, so every job runs.
class ParallelJobs_Budget {
 public:
  explicit ParallelJobs_Budget(std::size_t limit) : m_limit(limit) {}
  void take(std::size_t share) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_freed.wait(guard, [&] { return m_held == 0 || m_held + share <= m_limit; });
    m_held += share;
  }
  void giveBack(std::size_t share) {
    {
      const std::lock_guard<std::mutex> guard(m_lock);
      m_held -= std::min(share, m_held);
    }
    m_freed.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_freed;
  std::size_t m_limit;
  std::size_t m_held = 0;
};

// A hand-over in order: one thread hands items over one after another; a few
// worker threads work on them in any order, and each worked item is then
// delivered, one at a time and in the order the items were handed over (the
// worker that finishes the next item in line delivers it and the finished
// ones behind it). So a step can be spread over threads while its results
// still come out as a serial run gives them: compressed on several threads,
// written by one.
//
// With no worker threads (or none that could be started) hand() works and
// delivers the item itself before it returns: the serial run. With workers,
// a finish() that waits for them works on waiting items too.
//
// An exception of a work or a delivery stops the items behind it: they are
// neither worked nor delivered (as a serial run would have stopped there),
// and it is thrown again from the next hand() or finish(), once (without
// workers, from the hand() it happened in).
template <typename Item>
class ParallelJobs_OrderedQueue {
 public:
  using Step = std::function<void(Item&)>;

  // weightLimit: while items of more than this weight (e.g. bytes) are
  // handed over and not yet delivered, hand() waits, so memory stays bounded
  // however far the workers fall behind. An item is always taken when none
  // is on its way, and one of no weight always.
  ParallelJobs_OrderedQueue(unsigned threads, std::size_t weightLimit, Step work, Step deliver)
      : m_work(std::move(work)), m_deliver(std::move(deliver)), m_weightLimit(weightLimit) {
    m_workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
      try {
        m_workers.emplace_back([this] { workLoop(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~ParallelJobs_OrderedQueue() {
    {
      std::unique_lock<std::mutex> lock(m_lock);
      m_changed.wait(lock, [&] { return m_slots.empty(); });
      m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers) worker.join();
  }
  ParallelJobs_OrderedQueue(const ParallelJobs_OrderedQueue&) = delete;
  ParallelJobs_OrderedQueue& operator=(const ParallelJobs_OrderedQueue&) = delete;

  // The worker threads that started (none: hand() works and delivers).
  std::size_t threads() const { return m_workers.size(); }

  void hand(Item item, std::size_t weight) {
    if (m_workers.empty()) {
      throwFailure();
      m_work(item);
      m_deliver(item);
      return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    // Not working meanwhile: a caller that hands over has its own work to
    // go back to (the router hands its members over from its own thread).
    m_changed.wait(lock, [&] { return m_failure || m_slots.empty() || weight == 0 || m_weight + weight <= m_weightLimit; });
    throwFailureLocked();
    m_slots.push_back(Slot{std::move(item), weight, State::kWaiting, nullptr});
    m_weight += weight;
    lock.unlock();
    m_changed.notify_all();
  }

  // Waits until every item handed over has been delivered (or dropped
  // behind a failure); throws that failure.
  void finish() {
    std::unique_lock<std::mutex> lock(m_lock);
    helpUntil(lock, [&] { return m_slots.empty(); });
    throwFailureLocked();
  }

 private:
  enum class State { kWaiting, kWorking, kWorked };
  struct Slot {
    Item item;
    std::size_t weight;
    State state;
    std::exception_ptr failure;
  };

  void throwFailure() {
    const std::lock_guard<std::mutex> lock(m_lock);
    throwFailureLocked();
  }
  void throwFailureLocked() {
    if (!m_failure) return;
    std::exception_ptr failure = m_failure;
    m_failure = nullptr;
    std::rethrow_exception(failure);
  }

  void workLoop() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      Slot* slot = nullptr;
      m_changed.wait(lock, [&] { return (slot = nextWaitingLocked()) != nullptr || m_stopping; });
      if (!slot) return;
      workLocked(lock, *slot);
    }
  }

  // Items are taken in the order they came: every item before a failed one
  // has been taken when it fails, so none is taken after that.
  Slot* nextWaitingLocked() {
    if (m_workFailed) return nullptr;
    for (Slot& candidate : m_slots)
      if (candidate.state == State::kWaiting) return &candidate;
    return nullptr;
  }

  void workLocked(std::unique_lock<std::mutex>& lock, Slot& slot) {
    slot.state = State::kWorking;
    // The slot stays in place until it is delivered: a deque keeps its
    // elements where they are when others are added at the back.
    lock.unlock();
    std::exception_ptr failure;
    try {
      m_work(slot.item);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    slot.state = State::kWorked;
    slot.failure = failure;
    if (failure) m_workFailed = true;
    deliverReadyLocked(lock);
    m_changed.notify_all();
  }

  // A caller that waits for the workers to finish works on waiting items
  // meanwhile, as one more worker: it would only idle, and the items still
  // come out in order.
  template <typename Done>
  void helpUntil(std::unique_lock<std::mutex>& lock, const Done& done) {
    while (!done()) {
      if (Slot* slot = nextWaitingLocked()) {
        workLocked(lock, *slot);
      } else {
        m_changed.wait(lock);
      }
    }
  }

  // Delivers the worked items at the front, unless another thread already
  // does; the lock is let go during each delivery. A failed item in line
  // (or a failing delivery) drops it and everything behind it, once no
  // thread works on any of them.
  void deliverReadyLocked(std::unique_lock<std::mutex>& lock) {
    if (m_delivering) return;
    m_delivering = true;
    while (!m_failed && !m_slots.empty() && m_slots.front().state == State::kWorked) {
      Slot& front = m_slots.front();
      std::exception_ptr failure = front.failure;
      if (!failure) {
        lock.unlock();
        try {
          m_deliver(front.item);
        } catch (...) {
          failure = std::current_exception();
        }
        lock.lock();
      }
      if (failure) {
        m_failed = true;
        if (!m_failure) m_failure = failure;
        break;
      }
      m_weight -= front.weight;
      m_slots.pop_front();
      m_changed.notify_all();
    }
    m_delivering = false;
    if (!m_failed) return;
    for (const Slot& slot : m_slots)
      if (slot.state == State::kWorking) return;
    m_slots.clear();
    m_weight = 0;
    m_failed = m_workFailed = false;
  }

  Step m_work;
  Step m_deliver;
  const std::size_t m_weightLimit;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<Slot> m_slots;
  std::size_t m_weight = 0;
  bool m_delivering = false;
  bool m_workFailed = false;
  bool m_failed = false;
  bool m_stopping = false;
  std::exception_ptr m_failure;
  std::vector<std::thread> m_workers;
};
