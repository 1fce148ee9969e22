// The job runner of the builders' parallel steps: every job once, whatever
// the threads, and a job's exception reaches the caller; the ordered form
// hands results over on the caller's thread in job order, prepares one job
// at a time in order, keeps no more than it was allowed ahead and stops at
// the first failure in job order; the budget bounds what running jobs hold.

#include "platform/win/parallel_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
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

// Beside: the side job on its own thread while the main one runs on the
// caller; alone: main, then side, on the caller. A failure comes back once
// both ended, main's before side's; alone, a failing main ends the run.
TEST(ParallelJobsBeside, BothRunAndFailuresComeBackAfterBoth) {
  const std::thread::id caller = std::this_thread::get_id();
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside);
    std::vector<std::string> order;
    std::thread::id sideThread, mainThread;
    std::mutex lock;
    ParallelJobs_RunBeside(
        beside,
        [&] {
          sideThread = std::this_thread::get_id();
          const std::lock_guard<std::mutex> held(lock);
          order.push_back("side");
        },
        [&] {
          mainThread = std::this_thread::get_id();
          const std::lock_guard<std::mutex> held(lock);
          order.push_back("main");
        });
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(mainThread, caller);
    EXPECT_EQ(sideThread == caller, !beside);
    if (!beside) {
      EXPECT_EQ(order, (std::vector<std::string>{"main", "side"}));
    }

    bool sideRan = false;
    EXPECT_THROW(ParallelJobs_RunBeside(beside, [&] { sideRan = true; }, [] { throw std::logic_error("main"); }),
                 std::logic_error);
    // Alone, a failing main ends the run before side; beside, side ran anyway.
    EXPECT_EQ(sideRan, beside);
    std::atomic<bool> mainRan{false};
    EXPECT_THROW(ParallelJobs_RunBeside(beside, [] { throw std::bad_alloc(); }, [&] { mainRan = true; }),
                 std::bad_alloc);
    EXPECT_TRUE(mainRan.load());
    try {
      ParallelJobs_RunBeside(beside, [] { throw std::bad_alloc(); }, [] { throw std::logic_error("main"); });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::logic_error&) {
    } catch (...) {
      ADD_FAILURE() << "side's failure came back before main's";
    }
  }
}

// Equal keys end in an order set by the slices alone: the same sorted
// result on one thread and on several, for any number of slices.
// Ranges of any length, one or several, shorter or longer than a slice and
// not on its bounds, are zeroed to their last byte and not a byte beyond.
TEST(ParallelJobs, AZeroFillZeroesEveryRangeAndNothingElse) {
  constexpr std::size_t kSlice = std::size_t{256} << 10;
  const std::vector<std::vector<std::size_t>> cases = {
      {0}, {1}, {kSlice - 1}, {kSlice}, {kSlice + 1}, {3 * kSlice + 17}, {5, kSlice + 3, 0, 2 * kSlice}};
  for (const unsigned threads : {1u, 4u}) {
    for (const std::vector<std::size_t>& lengths : cases) {
      std::size_t total = 1;
      for (const std::size_t length : lengths) total += length + 1;
      std::vector<unsigned char> bytes(total, 0xAB);
      std::vector<std::pair<void*, std::size_t>> ranges;
      std::size_t at = 1;  // a byte before and after each range stays as it is
      for (const std::size_t length : lengths) {
        ranges.emplace_back(bytes.data() + at, length);
        at += length + 1;
      }
      ParallelJobs_ZeroFill(ranges, threads);
      const auto zeros = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), 0));
      at = 0;
      bool boundsKept = bytes[0] == 0xAB;
      for (const std::size_t length : lengths) {
        at += length + 1;
        boundsKept = boundsKept && bytes[at] == 0xAB;
      }
      EXPECT_EQ(zeros, total - lengths.size() - 1) << lengths.size() << " ranges, first " << lengths[0];
      EXPECT_TRUE(boundsKept) << lengths.size() << " ranges, first " << lengths[0];
    }
  }
}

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
TEST(ParallelJobsInOrder, ResultsAreHandedOverInJobOrderOnTheCallersThread) {
  constexpr std::size_t kCount = 200;
  std::vector<int> jobOrder(kCount);
  for (std::size_t i = 0; i < kCount; ++i) jobOrder[i] = static_cast<int>(i);
  // A start order: the last job first, then every third job, then the rest.
  std::vector<std::size_t> shuffled = {kCount - 1};
  for (std::size_t i = 0; i + 1 < kCount; i += 3) shuffled.push_back(i);
  for (std::size_t i = 0; i + 1 < kCount; ++i)
    if (i % 3 != 0) shuffled.push_back(i);
  const struct {
    std::size_t ahead;
    std::vector<std::size_t> startOrder;
  } runs[] = {{1, {}}, {3, {}}, {8, {}}, {kCount, shuffled}, {8, shuffled}};
  for (unsigned threads : {1u, 2u, 4u}) {
    for (const auto& run : runs) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << run.ahead << " ahead, "
                                        << (run.startOrder.empty() ? "job order" : "start order"));
      // The start order counts with threads and room for every job only.
      const bool shuffling = threads > 1 && !run.startOrder.empty() && run.ahead >= kCount;
      std::vector<int> results(kCount, -1), handed, prepared;
      std::atomic<int> preparing{0}, overlapping{0};
      std::atomic<std::size_t> started{0}, handedCount{0};
      std::size_t mostAhead = 0;
      std::mutex mostLock;
      const std::thread::id caller = std::this_thread::get_id();
      const std::size_t first = shuffling ? run.startOrder.front() : 0;
      bool elsewhere = false, firstOnCaller = false;
      ParallelJobs_RunInOrder(
          kCount, threads, run.ahead,
          [&](std::size_t i) {
            if (++preparing > 1) ++overlapping;
            prepared.push_back(static_cast<int>(i));
            --preparing;
          },
          [&](std::size_t i) {
            if (i == first) firstOnCaller = std::this_thread::get_id() == caller;
            const std::size_t running = ++started - handedCount.load();
            {
              const std::lock_guard<std::mutex> guard(mostLock);
              mostAhead = std::max(mostAhead, running);
            }
            // Later jobs finish first now and then.
            if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            results[i] = static_cast<int>(i * 3);
          },
          [&](std::size_t i) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            EXPECT_EQ(results[i], static_cast<int>(i * 3));
            handed.push_back(static_cast<int>(i));
            ++handedCount;
          },
          run.startOrder);
      EXPECT_EQ(handed, jobOrder);
      EXPECT_EQ(prepared, shuffling ? std::vector<int>(run.startOrder.begin(), run.startOrder.end()) : jobOrder);
      EXPECT_EQ(overlapping.load(), 0);
      EXPECT_FALSE(elsewhere);
      // The first job to start is the caller's, whatever the timing.
      EXPECT_TRUE(firstOnCaller);
      EXPECT_LE(mostAhead, threads == 1 ? 1 : run.ahead);
    }
  }
}

TEST(ParallelJobsInOrder, TheFirstFailureInJobOrderEndsTheRunAsASerialLoopWould) {
  enum Where { kPrepare, kJob, kHandOver };
  // Also when the jobs start from the end: job 41 then fails long before 40.
  std::vector<std::size_t> fromTheEnd(100);
  for (std::size_t i = 0; i < 100; ++i) fromTheEnd[i] = 99 - i;
  for (unsigned threads : {1u, 4u}) {
    for (const std::vector<std::size_t>& startOrder : {std::vector<std::size_t>{}, fromTheEnd}) {
      for (Where where : {kPrepare, kJob, kHandOver}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, place " << where << ", "
                                          << (startOrder.empty() ? "job order" : "from the end"));
        std::vector<std::size_t> handed;
        const auto failAt = [&](Where here, std::size_t i) {
          // Job 40 fails where asked; a later job fails at once in its job, so
          // with threads it often fails first in time.
          if ((here == where && i == 40) || (here == kJob && i == 41)) throw std::runtime_error(std::to_string(i));
        };
        try {
          ParallelJobs_RunInOrder(
              100, threads, startOrder.empty() ? 4 : 100, [&](std::size_t i) { failAt(kPrepare, i); },
              [&](std::size_t i) {
                if (i < 41) std::this_thread::sleep_for(std::chrono::microseconds(100));
                failAt(kJob, i);
              },
              [&](std::size_t i) {
                failAt(kHandOver, i);
                handed.push_back(i);
              },
              startOrder);
          ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& failure) {
          EXPECT_STREQ(failure.what(), "40");
        }
        ASSERT_EQ(handed.size(), 40u);
        EXPECT_EQ(handed.back(), 39u);
      }
    }
  }
}

TEST(ParallelJobsBudget, JobsHoldNoMoreThanTheLimitTogetherAndABigOneRunsAlone) {
  ParallelJobs_Budget budget(10);
  std::mutex lock;
  std::size_t held = 0, most = 0, bigBeside = 0;
  // Shares 1..6, and every tenth job bigger than the limit.
  const auto shareOf = [](std::size_t i) -> std::size_t { return i % 10 == 9 ? 25 : i % 6 + 1; };
  ParallelJobs_Run(200, 4, [&](std::size_t i) {
    const std::size_t share = shareOf(i);
    budget.take(share);
    {
      const std::lock_guard<std::mutex> guard(lock);
      if (share > 10 && held != 0) ++bigBeside;
      held += share;
      if (share <= 10) most = std::max(most, held);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    {
      const std::lock_guard<std::mutex> guard(lock);
      held -= share;
    }
    budget.giveBack(share);
  });
  EXPECT_LE(most, 10u);
  EXPECT_EQ(bigBeside, 0u);
  EXPECT_EQ(held, 0u);
}

}  // namespace

namespace {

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

// A caller that waits in finish() works on waiting items beside the one
// worker: two items are worked at once, and they still come out in order.
TEST(ParallelJobsOrderedQueue, AFinishingCallerWorksBesideTheWorkers) {
  std::mutex lock;
  std::condition_variable changed;
  int working = 0;
  bool together = false;
  std::vector<int> delivered;
  {
    ParallelJobs_OrderedQueue<int> queue(
        1, 100,
        [&](int& item) {
          std::unique_lock<std::mutex> held(lock);
          ++working;
          changed.notify_all();
          // Waits for a second item in work; alone after two seconds.
          if (changed.wait_for(held, std::chrono::seconds(2), [&] { return together || working > 1; }))
            together = true;
          changed.notify_all();
          --working;
          item *= 10;
        },
        [&](int& item) { delivered.push_back(item); });
    for (int i = 1; i <= 4; ++i) queue.hand(i, 1);
    queue.finish();
  }
  EXPECT_TRUE(together) << "the caller did not work";
  EXPECT_EQ(delivered, (std::vector<int>{10, 20, 30, 40}));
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
