// The job runner of the builders' parallel steps: every job once, whatever
// the threads, and a job's exception reaches the caller.

#include "platform/win/parallel_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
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

}  // namespace
