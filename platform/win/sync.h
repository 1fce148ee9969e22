#pragma once
// Kernel-style synchronisation objects that can be waited on with a time-out,
// singly or several at once (all or any), as the lock and store code of the
// support libraries expects. Plain in-process locking uses std::mutex directly.

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <thread>

namespace platform::win {

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;  // a time-out of -1

// Results of a wait, numbered as callers compare them.
inline constexpr std::uint32_t kWaitObject0 = 0x00000000;
inline constexpr std::uint32_t kWaitAbandoned0 = 0x00000080;
inline constexpr std::uint32_t kWaitTimeout = 0x00000102;  // 258
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

// A recursive critical section: the owning thread may enter again; every
// enter needs its leave.
class CriticalSection {
 public:
  void enter() { m_mutex.lock(); }
  bool tryEnter() { return m_mutex.try_lock(); }
  void leave() { m_mutex.unlock(); }

  // Allows std::lock_guard / std::unique_lock.
  void lock() { enter(); }
  void unlock() { leave(); }

 private:
  std::recursive_mutex m_mutex;
};

// Base of everything a wait function accepts. All waitable objects share one
// process-wide lock and wake-up signal, so a wait for several objects can test
// and take them together without races.
class Waitable {
 public:
  Waitable() = default;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable() = default;

 protected:
  friend std::uint32_t waitForMultiple(std::span<Waitable* const>, bool, std::uint32_t);
  // Both called with the shared lock held.
  virtual bool isSignalledFor(std::thread::id thread) const = 0;
  virtual void takeFor(std::thread::id thread) = 0;
  static void notifyChanged();
  static std::mutex& sharedLock();
};

// A mutex as a waitable object: owned by one thread, re-entrant for it, and
// released as often as it was taken.
class Mutex : public Waitable {
 public:
  explicit Mutex(bool initiallyOwned = false);
  // False when the calling thread does not own the mutex.
  bool release();

 protected:
  bool isSignalledFor(std::thread::id thread) const override;
  void takeFor(std::thread::id thread) override;

 private:
  std::thread::id m_owner;
  std::uint32_t m_depth = 0;
};

// A manual-reset event stays signalled until reset and releases every waiter;
// an auto-reset event releases one waiter and resets itself.
class Event : public Waitable {
 public:
  Event(bool manualReset, bool initiallySignalled);
  void set();
  void reset();
  bool isSet() const;

 protected:
  bool isSignalledFor(std::thread::id thread) const override;
  void takeFor(std::thread::id thread) override;

 private:
  bool m_manualReset;
  bool m_signalled;
};

// A counting semaphore; a wait takes one unit.
class Semaphore : public Waitable {
 public:
  Semaphore(std::int32_t initialCount, std::int32_t maximumCount);
  // Adds count units. False (and no change) when count is not positive or the
  // maximum would be exceeded; the count before the release goes to previous.
  bool release(std::int32_t count = 1, std::int32_t* previous = nullptr);

 protected:
  bool isSignalledFor(std::thread::id thread) const override;
  void takeFor(std::thread::id thread) override;

 private:
  std::int32_t m_count;
  std::int32_t m_maximum;
};

// Waits until the object is signalled for this thread and takes it.
// Returns kWaitObject0 or kWaitTimeout (kWaitFailed for null).
std::uint32_t waitForSingle(Waitable* object, std::uint32_t timeoutMs);

// waitAll: returns kWaitObject0 once every object is signalled at the same
// moment, and takes them all together. Otherwise returns kWaitObject0 + i for
// the first signalled object i and takes only that one. kWaitTimeout when the
// time ran out (nothing taken), kWaitFailed for an empty list or a null entry.
std::uint32_t waitForMultiple(std::span<Waitable* const> objects, bool waitAll, std::uint32_t timeoutMs);
inline std::uint32_t waitForMultiple(std::initializer_list<Waitable*> objects, bool waitAll,
                                     std::uint32_t timeoutMs) {
  return waitForMultiple(std::span<Waitable* const>(objects.begin(), objects.size()), waitAll, timeoutMs);
}

// Sleeps the calling thread.
void sleepMs(std::uint32_t ms);

}  // namespace platform::win
