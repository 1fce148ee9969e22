/*
 * Exercises the waitable objects through waitForSingle and waitForMultiple, and CriticalSection
 * through its own calls. Ownership belongs to a thread, so checks of exclusion run in a second
 * thread that is joined before its result is read. A timeout of 0 polls the state, while short
 * timeouts prove that a wait gives up.
 */
#include "platform/win/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::win {
namespace {

using Clock = std::chrono::steady_clock;

long elapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(Sync, TimedWaitOnUnsignalledEventTimesOut) {
  Event event(true, false);
  const auto start = Clock::now();
  EXPECT_EQ(waitForSingle(&event, 50), kWaitTimeout);
  // The bound is 45 rather than 50 because elapsedMs drops fractions of a millisecond and timers
  // may be slightly off.
  EXPECT_GE(elapsedMs(start), 45);
  EXPECT_EQ(waitForSingle(&event, 0), kWaitTimeout);
}

TEST(Sync, ManualResetEventReleasesEveryWaiterUntilReset) {
  Event event(true, false);
  std::atomic<int> released{0};
  // The comparison adds 1 for a successful wait and 0 otherwise. It makes no difference whether
  // set() runs before or after this wait begins, since a manual-reset event stays signalled.
  std::thread a([&] { released += waitForSingle(&event, 5000) == kWaitObject0; });
  std::thread b([&] { released += waitForSingle(&event, 5000) == kWaitObject0; });
  event.set();
  a.join();
  b.join();
  EXPECT_EQ(released, 2);
  EXPECT_TRUE(event.isSet());
  event.reset();
  EXPECT_EQ(waitForSingle(&event, 0), kWaitTimeout);
}

TEST(Sync, AutoResetEventReleasesOneWaiter) {
  Event event(false, true);
  // The first wait consumes the signal, which is why the same call times out straight afterwards.
  EXPECT_EQ(waitForSingle(&event, 0), kWaitObject0);
  EXPECT_EQ(waitForSingle(&event, 0), kWaitTimeout);
}

TEST(Sync, MutexIsReentrantForItsOwnerAndExclusiveForOthers) {
  Mutex mutex;
  ASSERT_EQ(waitForSingle(&mutex, 0), kWaitObject0);
  // The owner's second wait succeeds without blocking but must be paid back: two waits need two
  // releases, and a third release fails.
  ASSERT_EQ(waitForSingle(&mutex, 0), kWaitObject0);
  std::uint32_t other = 0;
  std::thread([&] { other = waitForSingle(&mutex, 30); }).join();
  EXPECT_EQ(other, kWaitTimeout);
  bool foreignRelease = true;
  std::thread([&] { foreignRelease = mutex.release(); }).join();
  EXPECT_FALSE(foreignRelease);
  EXPECT_TRUE(mutex.release());
  EXPECT_TRUE(mutex.release());
  EXPECT_FALSE(mutex.release());
  std::thread([&] {
    other = waitForSingle(&mutex, 30);
    mutex.release();
  }).join();
  EXPECT_EQ(other, kWaitObject0);
}

TEST(Sync, WaitAllTakesNothingUntilEveryObjectIsFree) {
  Mutex mutex;
  Event noReaders(true, false);
  std::uint32_t result = 0;
  // The mutex is free but the event is not, so waiting for both has to time out.
  std::thread([&] { result = waitForMultiple({&noReaders, &mutex}, true, 30); }).join();
  EXPECT_EQ(result, kWaitTimeout);
  // The failed wait must not have taken the mutex.
  std::thread([&] {
    EXPECT_EQ(waitForSingle(&mutex, 0), kWaitObject0);
    mutex.release();
  }).join();

  std::thread waiter([&] {
    result = waitForMultiple({&noReaders, &mutex}, true, 5000);
    // The release has to happen in the waiting thread, because that thread owns the mutex after
    // the wait.
    if (result == kWaitObject0) mutex.release();
  });
  noReaders.set();
  waiter.join();
  EXPECT_EQ(result, kWaitObject0);
}

TEST(Sync, WaitAnyReportsTheFirstSignalledObject) {
  Event first(true, false);
  Event second(true, true);
  // The result is kWaitObject0 plus the index of the signalled object, here 1. Both events are
  // manual-reset, so this wait leaves the second one set; once the first is set too, the lower
  // index wins.
  EXPECT_EQ(waitForMultiple({&first, &second}, false, 0), kWaitObject0 + 1);
  first.set();
  EXPECT_EQ(waitForMultiple({&first, &second}, false, 0), kWaitObject0);
  EXPECT_EQ(waitForMultiple(std::span<Waitable* const>(), false, 0), kWaitFailed);
  EXPECT_EQ(waitForSingle(nullptr, 0), kWaitFailed);
}

TEST(Sync, SemaphoreCountsUnitsWithinItsMaximum) {
  Semaphore semaphore(1, 2);
  EXPECT_EQ(waitForSingle(&semaphore, 0), kWaitObject0);
  EXPECT_EQ(waitForSingle(&semaphore, 0), kWaitTimeout);
  std::int32_t previous = -1;
  // The count is 0 after the single starting unit was taken, so adding 2 reaches the maximum and
  // reports 0 as the previous count.
  EXPECT_TRUE(semaphore.release(2, &previous));
  EXPECT_EQ(previous, 0);
  // A refused release changes nothing: the count stays at 2, so two waits succeed and the third
  // times out.
  EXPECT_FALSE(semaphore.release(1));
  EXPECT_FALSE(semaphore.release(0));
  EXPECT_EQ(waitForSingle(&semaphore, 0), kWaitObject0);
  EXPECT_EQ(waitForSingle(&semaphore, 0), kWaitObject0);
  EXPECT_EQ(waitForSingle(&semaphore, 0), kWaitTimeout);
}

TEST(Sync, CriticalSectionIsRecursive) {
  CriticalSection section;
  section.enter();
  EXPECT_TRUE(section.tryEnter());
  bool other = true;
  std::thread([&] { other = section.tryEnter(); }).join();
  EXPECT_FALSE(other);
  // One leave for enter and one for tryEnter; only after both can another thread get in.
  section.leave();
  section.leave();
  std::thread([&] {
    other = section.tryEnter();
    if (other) section.leave();
  }).join();
  EXPECT_TRUE(other);
}

}  // namespace
}  // namespace platform::win
