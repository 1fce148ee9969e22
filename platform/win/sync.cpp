/*
 * Implements waitable mutexes, events and semaphores on one process-wide std::mutex and one
 * condition variable. A wait tests isSignalledFor and calls takeFor under that lock, and sleeps on
 * the shared signal between tests. Releasing or setting an object changes its state under the same
 * lock and then wakes all waiters, so that each re-tests its own objects.
 */
#include "platform/win/sync.h"

#include <chrono>
#include <condition_variable>

namespace platform::win {
namespace {

std::condition_variable& sharedSignal() {
  static std::condition_variable signal;
  return signal;
}

}  // namespace

std::mutex& Waitable::sharedLock() {
  static std::mutex lock;
  return lock;
}

void Waitable::notifyChanged() { sharedSignal().notify_all(); }

// ---- Mutex

Mutex::Mutex(bool initiallyOwned) {
  if (initiallyOwned) {
    m_owner = std::this_thread::get_id();
    m_depth = 1;
  }
}

bool Mutex::release() {
  {
    std::lock_guard guard(sharedLock());
    if (m_depth == 0 || m_owner != std::this_thread::get_id()) return false;
    // At depth 2 the first release leaves depth 1 and the owner in place; only the last one clears
    // the owner.
    if (--m_depth == 0) m_owner = std::thread::id();
  }
  // The guard's scope has ended, so a woken thread can take the shared lock at once.
  notifyChanged();
  return true;
}

bool Mutex::isSignalledFor(std::thread::id thread) const { return m_depth == 0 || m_owner == thread; }

void Mutex::takeFor(std::thread::id thread) {
  m_owner = thread;
  ++m_depth;
}

// ---- Event

Event::Event(bool manualReset, bool initiallySignalled)
    : m_manualReset(manualReset), m_signalled(initiallySignalled) {}

void Event::set() {
  {
    std::lock_guard guard(sharedLock());
    m_signalled = true;
  }
  notifyChanged();
}

void Event::reset() {
  std::lock_guard guard(sharedLock());
  m_signalled = false;
}

bool Event::isSet() const {
  std::lock_guard guard(sharedLock());
  return m_signalled;
}

bool Event::isSignalledFor(std::thread::id) const { return m_signalled; }

void Event::takeFor(std::thread::id) {
  // The first waiter to take an auto-reset event clears it, so the others woken with it find it
  // unset and sleep again.
  if (!m_manualReset) m_signalled = false;
}

// ---- Semaphore

Semaphore::Semaphore(std::int32_t initialCount, std::int32_t maximumCount)
    : m_count(initialCount), m_maximum(maximumCount) {}

bool Semaphore::release(std::int32_t count, std::int32_t* previous) {
  {
    std::lock_guard guard(sharedLock());
    // Comparing with the room left avoids overflow in m_count + count. With a maximum of 5 and a
    // count of 3, releasing 2 works and 3 is refused.
    if (count <= 0 || count > m_maximum - m_count) return false;
    if (previous) *previous = m_count;
    m_count += count;
  }
  notifyChanged();
  return true;
}

bool Semaphore::isSignalledFor(std::thread::id) const { return m_count > 0; }

void Semaphore::takeFor(std::thread::id) { --m_count; }

// ---- Waits

std::uint32_t waitForSingle(Waitable* object, std::uint32_t timeoutMs) {
  Waitable* const list[1] = {object};
  return waitForMultiple(std::span<Waitable* const>(list, 1), true, timeoutMs);
}

std::uint32_t waitForMultiple(std::span<Waitable* const> objects, bool waitAll, std::uint32_t timeoutMs) {
  if (objects.empty()) return kWaitFailed;
  for (Waitable* object : objects)
    if (!object) return kWaitFailed;

  const auto self = std::this_thread::get_id();
  // Fixed once, so wake-ups meant for other objects do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock guard(Waitable::sharedLock());
  for (;;) {
    if (waitAll) {
      bool all = true;
      // All objects are tested before one is taken, so a wait that cannot have them all holds
      // none.
      for (Waitable* object : objects) all = all && object->isSignalledFor(self);
      if (all) {
        for (Waitable* object : objects) object->takeFor(self);
        return kWaitObject0;
      }
    } else {
      // The lowest index wins when several objects are signalled.
      for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->isSignalledFor(self)) {
          objects[i]->takeFor(self);
          return kWaitObject0 + static_cast<std::uint32_t>(i);
        }
      }
    }
    if (timeoutMs == kInfinite) {
      sharedSignal().wait(guard);
    } else if (sharedSignal().wait_until(guard, deadline) == std::cv_status::timeout) {
      // One last look: the state may have changed right at the deadline.
      if (std::chrono::steady_clock::now() >= deadline) {
        // Starts as true for "all" and false for "any". When ready, the loop goes round and its
        // normal test takes the objects; the lock stays held in between, so the state cannot
        // change.
        bool ready = waitAll;
        for (Waitable* object : objects) {
          if (waitAll) ready = ready && object->isSignalledFor(self);
          else ready = ready || object->isSignalledFor(self);
        }
        if (!ready) return kWaitTimeout;
      }
    }
  }
}

void sleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform::win
