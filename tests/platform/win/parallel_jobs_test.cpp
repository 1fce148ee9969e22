// The job runner of the builders' parallel steps: every job once, whatever
// the threads, and a job's exception reaches the caller.

#include "platform/win/parallel_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
#include <vector>

namespace {

TEST(ParallelJobs, EveryJobRunsOnceWhateverTheThreads) {
  for (unsigned threads : {1u, 2u, 4u, 16u}) {
    for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(1000)}) {
      std::vector<std::atomic<int>> runs(count);
      ParallelJobs_Run(count, threads, [&](std::size_t i) { ++runs[i]; });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " threads, job " << i;
    }
  }
}

TEST(ParallelJobs, AJobsExceptionReachesTheCallerAfterAllThreadsEnd) {
  for (unsigned threads : {1u, 4u}) {
    std::atomic<int> started{0};
    EXPECT_THROW(ParallelJobs_Run(100, threads,
                                  [&](std::size_t i) {
                                    ++started;
                                    if (i == 10) throw std::bad_alloc();
                                  }),
                 std::bad_alloc)
        << threads;
    EXPECT_LE(started.load(), 100);
  }
}

// Equal keys end in an order set by the slices alone: the same sorted
// result on one thread and on several, for any number of slices.
TEST(ParallelJobs, ASortInSlicesGivesTheSameOrderWhateverTheThreads) {
  std::vector<std::pair<int, int>> values;
  for (int i = 0; i < 5000; ++i) values.emplace_back((i * 7919) % 97, i);  // many equal keys
  const auto byKey = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; };
  for (std::size_t slices : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(8)}) {
    std::vector<std::pair<int, int>> once = values;
    ParallelJobs_Sort(once.begin(), once.end(), slices, 1, byKey);
    EXPECT_TRUE(std::is_sorted(once.begin(), once.end(), byKey)) << slices;
    for (unsigned threads : {2u, 4u, 16u}) {
      std::vector<std::pair<int, int>> shared = values;
      ParallelJobs_Sort(shared.begin(), shared.end(), slices, threads, byKey);
      EXPECT_EQ(shared, once) << slices << " slices, " << threads << " threads";
    }
  }
  std::vector<int> none;
  ParallelJobs_Sort(none.begin(), none.end(), 8, 4, std::less<int>());
  EXPECT_TRUE(none.empty());
}

}  // namespace
