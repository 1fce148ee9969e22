// The job runner of the builders' parallel steps: every job once, whatever
// the threads, and a job's exception reaches the caller.

#include "platform/win/parallel_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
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

// Work of uneven length, so that later items often finish first.
void unevenWork(int& item) {
  volatile unsigned spin = 0;
  for (int k = 0; k < (item * 7919) % 5000; ++k) spin = spin + 1;
  item = item * 3 + 1;
}

TEST(ParallelJobsOrderedQueue, DeliversEveryItemInHandOverOrderWhateverTheThreads) {
  for (unsigned threads : {0u, 1u, 2u, 4u, 8u}) {
    for (int count : {0, 1, 3, 500}) {
      std::vector<int> delivered;
      std::atomic<int> delivering{0};
      bool overlapped = false;
      ParallelJobs_OrderedQueue<int> queue(threads, 64, unevenWork, [&](int& item) {
        overlapped = overlapped || ++delivering > 1;
        delivered.push_back(item);
        --delivering;
      });
      for (int i = 0; i < count; ++i) queue.hand(i, 1);
      queue.finish();
      ASSERT_EQ(delivered.size(), std::size_t(count)) << threads << " threads";
      for (int i = 0; i < count; ++i) EXPECT_EQ(delivered[i], i * 3 + 1) << threads << " threads, item " << i;
      EXPECT_FALSE(overlapped) << threads << " threads: deliveries ran at the same time";
    }
  }
}

struct Weighed {
  int value;
  long weight;
};

TEST(ParallelJobsOrderedQueue, HandingOverWaitsWhileTooMuchIsOnItsWay) {
  for (unsigned threads : {1u, 4u}) {
    std::atomic<long> onItsWay{0};
    long most = 0;
    ParallelJobs_OrderedQueue<Weighed> queue(
        threads, 10, [](Weighed& item) { unevenWork(item.value); },
        [&](Weighed& item) { onItsWay -= item.weight; });
    for (int i = 0; i < 300; ++i) {
      // Weights 1..4, and one item heavier than the limit, which still goes.
      const long weight = i == 150 ? 25 : i % 4 + 1;
      queue.hand(Weighed{i, weight}, std::size_t(weight));
      most = std::max(most, onItsWay += weight);
    }
    queue.finish();
    EXPECT_EQ(onItsWay.load(), 0);
    EXPECT_LE(most, 25) << threads << " threads";
  }
}

// A failing item stops the run as a serial run stops: the items before it
// are delivered, none after it, and its exception reaches the hand-over
// side once; the queue then takes new items.
TEST(ParallelJobsOrderedQueue, AFailureDeliversWhatCameBeforeItAndNothingAfter) {
  for (bool inDelivery : {false, true}) {
    for (unsigned threads : {0u, 1u, 4u}) {
      std::vector<int> delivered;
      ParallelJobs_OrderedQueue<int> queue(
          threads, 8,
          [&](int& item) {
            if (!inDelivery && item == 40) throw std::bad_alloc();
          },
          [&](int& item) {
            if (inDelivery && item == 40) throw std::runtime_error("disk full");
            delivered.push_back(item);
          });
      int caught = 0;
      for (int i = 0; i < 100 && caught == 0; ++i) {
        try {
          queue.hand(i, 1);
        } catch (const std::exception&) {
          ++caught;
        }
      }
      try {
        queue.finish();
      } catch (const std::exception&) {
        ++caught;
      }
      EXPECT_EQ(caught, 1) << threads << " threads";
      std::vector<int> expected(40);
      for (int i = 0; i < 40; ++i) expected[i] = i;
      EXPECT_EQ(delivered, expected) << threads << " threads, failing in " << (inDelivery ? "delivery" : "work");
      queue.hand(1000, 1);
      EXPECT_NO_THROW(queue.finish());
      EXPECT_EQ(delivered.back(), 1000);
    }
  }
}

}  // namespace
