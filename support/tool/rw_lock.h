#pragma once
// Reader/writer lock of the tool library: a mutex, a manual-reset "no readers"
// event and a reader count. Built from waitable objects rather than
// std::shared_mutex so every acquisition can end after a time-out (4019)
// instead of blocking forever. Readers hold the mutex only while they change
// the count, so they never block each other; a writer takes the mutex and the
// event in one wait-for-all and keeps the mutex while it holds the lock.
//
// The record is plain and may be copied by value (the named-object store
// copies a prepared lock into each entry); only one copy may be closed.

#include <cstdint>

namespace platform::win {
class Mutex;
class Event;
}  // namespace platform::win

struct RwLock {
  platform::win::Mutex* mutex;         // owner may change readerCount; a writer keeps it
  platform::win::Event* noReaders;     // signalled exactly when readerCount is 0
  std::int32_t readerCount;
};

// Time-out value that waits without limit.
inline constexpr int RWLOCK_INFINITE = -1;

// Every operation returns 0, 4001 for a null lock or 4019 when a wait failed
// (then nothing is held and the state is unchanged).

// Reader count 0, mutex not owned, event signalled. Creation failures are not
// reported: a lock without its objects fails every wait with 4019.
int RwLock_Init(RwLock* lock);
// Closes the event, then the mutex.
int RwLock_Close(RwLock* lock);
// Exclusive hold. A thread that holds the lock exclusively may take it again
// (exclusive or shared); a thread that holds it shared waits for its own
// reader count and gets 4019 when the time-out ends.
int RwLock_LockWrite(RwLock* lock, int timeoutMs);
int RwLock_UnlockWrite(RwLock* lock);
// Shared hold.
int RwLock_LockRead(RwLock* lock, int timeoutMs);
// Waits up to 5000 ms for the mutex; 4019 only when that wait times out.
int RwLock_UnlockRead(RwLock* lock);
