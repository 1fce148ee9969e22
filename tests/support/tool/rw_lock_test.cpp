/*
 * Checks a lock that many readers may share or one writer may own, with a timeout in milliseconds
 * on its lock calls. Threads are brought into a known state with latches or futures before the
 * lock is probed, so the outcomes depend little on scheduling. A wait that fails gives 4019 and
 * must leave the lock as it was, and a null lock gives 4001.
 */
#include "support/tool/rw_lock.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>

#include "platform/win/sync.h"

namespace {

// Short enough to keep the suite fast, long enough that a lock that should be
// free is never mistaken for a busy one.
constexpr int kShortMs = 50;

class RwLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RwLock_Init(&m_lock), 0); }
  void TearDown() override { RwLock_Close(&m_lock); }

  // Runs f on another thread and returns its result.
  template <typename F>
  static int onOtherThread(F f) {
    // The exclusive lock recognises its own thread, so attempts that should be refused have to
    // come from another one. get() waits until the attempt is over.
    return std::async(std::launch::async, f).get();
  }

  RwLock m_lock{};
};

TEST_F(RwLockTest, ReadersShareAndKeepWritersOutUntilTheLastLeaves) {
  std::latch bothHold(2), release(1);
  auto reader = [&] {
    EXPECT_EQ(RwLock_LockRead(&m_lock, kShortMs), 0);
    bothHold.count_down();
    release.wait();
    EXPECT_EQ(RwLock_UnlockRead(&m_lock), 0);
  };
  std::thread first(reader), second(reader);
  // Past this point both readers hold the lock and are parked on the other latch, so readerCount
  // can be read without a race.
  bothHold.wait();
  EXPECT_EQ(m_lock.readerCount, 2);
  EXPECT_EQ(RwLock_LockWrite(&m_lock, kShortMs), 4019);
  release.count_down();
  first.join();
  second.join();
  // A timeout of 0 allows no waiting, so success shows that the last reader left the lock free.
  EXPECT_EQ(RwLock_LockWrite(&m_lock, 0), 0);  // at once
  EXPECT_EQ(RwLock_UnlockWrite(&m_lock), 0);
}

TEST_F(RwLockTest, WaitingWriterGetsTheLockWhenTheReaderLeaves) {
  ASSERT_EQ(RwLock_LockRead(&m_lock, kShortMs), 0);
  auto writer = std::async(std::launch::async, [&] {
    // The 10 seconds far exceed the 5 ms pause below, so the writer should get the lock from the
    // reader's release and not run out of time. Should it start only after that release, the
    // result is still 0.
    const int result = RwLock_LockWrite(&m_lock, 10000);
    if (result == 0) RwLock_UnlockWrite(&m_lock);
    return result;
  });
  platform::win::sleepMs(5);
  EXPECT_EQ(RwLock_UnlockRead(&m_lock), 0);
  EXPECT_EQ(writer.get(), 0);
}

TEST_F(RwLockTest, ExclusiveHoldKeepsOtherThreadsOut) {
  ASSERT_EQ(RwLock_LockWrite(&m_lock, kShortMs), 0);
  EXPECT_EQ(onOtherThread([&] { return RwLock_LockRead(&m_lock, kShortMs); }), 4019);
  EXPECT_EQ(onOtherThread([&] { return RwLock_LockWrite(&m_lock, kShortMs); }), 4019);
  // The refused reader must not stay counted, or later writers would wait for a reader that does
  // not exist.
  EXPECT_EQ(m_lock.readerCount, 0);
  EXPECT_EQ(RwLock_UnlockWrite(&m_lock), 0);
  EXPECT_EQ(onOtherThread([&] {
              const int result = RwLock_LockWrite(&m_lock, kShortMs);
              RwLock_UnlockWrite(&m_lock);
              return result;
            }),
            0);
}

// The owning thread takes the lock again without waiting, for writing or for reading. Holds add
// up, so two exclusive locks need two exclusive unlocks before another thread gets in.
TEST_F(RwLockTest, ExclusiveHolderMayTakeTheLockAgain) {
  ASSERT_EQ(RwLock_LockWrite(&m_lock, kShortMs), 0);
  EXPECT_EQ(RwLock_LockWrite(&m_lock, 0), 0);
  EXPECT_EQ(RwLock_LockRead(&m_lock, 0), 0);
  EXPECT_EQ(RwLock_UnlockRead(&m_lock), 0);
  EXPECT_EQ(RwLock_UnlockWrite(&m_lock), 0);
  // One exclusive hold is left: other threads still wait.
  EXPECT_EQ(onOtherThread([&] { return RwLock_LockRead(&m_lock, kShortMs); }), 4019);
  EXPECT_EQ(RwLock_UnlockWrite(&m_lock), 0);
  EXPECT_EQ(onOtherThread([&] {
              const int result = RwLock_LockRead(&m_lock, kShortMs);
              RwLock_UnlockRead(&m_lock);
              return result;
            }),
            0);
}

// A shared hold blocks its own thread's request for the exclusive lock, as it would any other
// writer's. To change from reading to writing, the reader must unlock first, and another writer
// may get in between.
TEST_F(RwLockTest, UpgradeByTheSharedHolderTimesOutInsteadOfDeadlocking) {
  ASSERT_EQ(RwLock_LockRead(&m_lock, kShortMs), 0);
  EXPECT_EQ(RwLock_LockWrite(&m_lock, kShortMs), 4019);
  EXPECT_EQ(m_lock.readerCount, 1);  // the failed wait changed nothing
  EXPECT_EQ(RwLock_UnlockRead(&m_lock), 0);
  EXPECT_EQ(RwLock_LockWrite(&m_lock, 0), 0);
  EXPECT_EQ(RwLock_UnlockWrite(&m_lock), 0);
}

TEST(RwLockNull, NullLockAndBrokenLock) {
  EXPECT_EQ(RwLock_Init(nullptr), 4001);
  EXPECT_EQ(RwLock_Close(nullptr), 4001);
  EXPECT_EQ(RwLock_LockWrite(nullptr, 0), 4001);
  EXPECT_EQ(RwLock_UnlockWrite(nullptr), 4001);
  EXPECT_EQ(RwLock_LockRead(nullptr, 0), 4001);
  EXPECT_EQ(RwLock_UnlockRead(nullptr), 4001);
  // A closed lock has no objects to wait on: every wait fails instead of crashing.
  RwLock lock{};
  RwLock_Init(&lock);
  RwLock_Close(&lock);
  // The closed lock reports the same 4019 as a timeout, so a caller cannot tell the two apart by
  // the code.
  EXPECT_EQ(RwLock_LockWrite(&lock, 0), 4019);
  EXPECT_EQ(RwLock_LockRead(&lock, 0), 4019);
}

}  // namespace
