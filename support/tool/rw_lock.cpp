#include "support/tool/rw_lock.h"

#include <new>

#include "platform/win/sync.h"
#include "support/tool/tool_errors.h"

namespace win = platform::win;

namespace {

constexpr std::uint32_t kUnlockReadTimeoutMs = 5000;

// -1 waits without limit; so does any other negative value, as it would when
// read as an unsigned time-out.
std::uint32_t waitTime(int timeoutMs) {
  return timeoutMs < 0 ? win::kInfinite : static_cast<std::uint32_t>(timeoutMs);
}

}  // namespace

int RwLock_Init(RwLock* lock) {
  if (!lock) return TOOL_ERR_NULL;
  lock->readerCount = 0;
  lock->mutex = new (std::nothrow) win::Mutex(false);
  lock->noReaders = new (std::nothrow) win::Event(true, true);
  return TOOL_OK;
}

int RwLock_Close(RwLock* lock) {
  if (!lock) return TOOL_ERR_NULL;
  delete lock->noReaders;
  lock->noReaders = nullptr;
  delete lock->mutex;
  lock->mutex = nullptr;
  return TOOL_OK;
}

int RwLock_LockWrite(RwLock* lock, int timeoutMs) {
  if (!lock) return TOOL_ERR_NULL;
  if (!lock->mutex || !lock->noReaders) return TOOL_ERR_TIMEOUT;
  const std::uint32_t result = win::waitForMultiple({lock->noReaders, lock->mutex}, true, waitTime(timeoutMs));
  // A wait-for-all that succeeds has taken both objects, whichever index it names.
  if (result == win::kWaitObject0 || result == win::kWaitObject0 + 1) return TOOL_OK;
  return TOOL_ERR_TIMEOUT;
}

int RwLock_UnlockWrite(RwLock* lock) {
  if (!lock) return TOOL_ERR_NULL;
  if (lock->mutex) lock->mutex->release();
  return TOOL_OK;
}

int RwLock_LockRead(RwLock* lock, int timeoutMs) {
  if (!lock) return TOOL_ERR_NULL;
  if (!lock->mutex || !lock->noReaders) return TOOL_ERR_TIMEOUT;
  if (win::waitForSingle(lock->mutex, waitTime(timeoutMs)) != win::kWaitObject0) return TOOL_ERR_TIMEOUT;
  if (lock->readerCount++ == 0) lock->noReaders->reset();
  lock->mutex->release();
  return TOOL_OK;
}

int RwLock_UnlockRead(RwLock* lock) {
  if (!lock) return TOOL_ERR_NULL;
  const std::uint32_t result = win::waitForSingle(lock->mutex, kUnlockReadTimeoutMs);
  if (result == win::kWaitTimeout) return TOOL_ERR_TIMEOUT;
  // Any other failure of the wait still releases the hold: a reader that
  // cannot give its hold back would block every writer for good.
  if (--lock->readerCount == 0 && lock->noReaders) lock->noReaders->set();
  if (result == win::kWaitObject0) lock->mutex->release();
  return TOOL_OK;
}
