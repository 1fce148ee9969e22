#pragma once
// Independent jobs 0 .. count-1 run on a few threads: each thread takes the
// next job number until none is left, the calling thread works too. Jobs
// write only their own results, so the caller gets the same results with
// any number of threads; it puts them in order afterwards.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <iterator>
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
