#pragma once
// Independent jobs 0 .. count-1 run on a few threads: each thread takes the
// next job number until none is left, the calling thread works too. Jobs
// write only their own results, so the caller gets the same results with
// any number of threads; it puts them in order afterwards.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The threads a builder uses for its parallel steps: at most four, fewer on
// a smaller machine.
inline unsigned ParallelJobs_Threads() {
  return std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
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
