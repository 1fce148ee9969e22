/*
 * Keeps a process-wide tree of named entries, each with its own reader/writer lock, in folders
 * that are themselves entry data. Public calls check their arguments, then most build a
 * FolderScope that turns a null folder into the locked root, and the helpers ending in "In" do the
 * work on a folder already held. Those helpers reach the list through the folder's own add, find
 * and remove pointers, so a class function can supply other methods. Tool_RegStart must succeed
 * before the root can be used. An entry handed out stays locked after the root is released, until
 * the caller unlocks it in the same mode.
 */
#include "support/tool/object_store.h"

#include <atomic>
#include <new>
#include <vector>

#include "support/tool/detail/reg_names.h"
#include "support/tool/tool_errors.h"

namespace {

constexpr std::size_t kFolderHeapInitialBytes = 10240;

ToolRegFolder g_root{};
RwLock g_rootLock{};
std::atomic<bool> g_started{false};
// Read afresh for each wait, so a change affects waits that begin later, not one already running.
std::atomic<int> g_lockTimeoutMs{2000};

int lockTimeout() { return g_lockTimeoutMs.load(std::memory_order_relaxed); }

// Lookups record their result while holding the folder only shared, so
// several threads may write the same last-error field at once.
int record(ToolRegFolder* folder, int code) {
  std::atomic_ref<int>(folder->lastError).store(code, std::memory_order_relaxed);
  return code;
}

int lockIn(RwLock* lock, bool exclusive, int timeoutMs) {
  return exclusive ? RwLock_LockWrite(lock, timeoutMs) : RwLock_LockRead(lock, timeoutMs);
}

int unlockIn(RwLock* lock, bool exclusive) {
  return exclusive ? RwLock_UnlockWrite(lock) : RwLock_UnlockRead(lock);
}

// Resolves a null folder to the root and holds the root's lock in the asked
// mode for its lifetime; an explicit folder is taken as the caller holds it.
class FolderScope {
 public:
  // Leaves one of three states: the caller's folder, untouched by the destructor; the root, locked
  // until the scope ends; or no folder, with the reason in status(). Callers test folder() before
  // using it.
  FolderScope(ToolRegFolder* folder, bool exclusive) : m_exclusive(exclusive) {
    if (folder) {
      m_folder = folder;
    } else if (!g_started.load()) {
      m_status = TOOL_ERR_NOT_STARTED;
    } else if (lockIn(&g_rootLock, exclusive, lockTimeout()) != TOOL_OK) {
      m_status = TOOL_ERR_TIMEOUT;
    } else {
      m_folder = &g_root;
      m_locked = true;
    }
  }
  ~FolderScope() {
    if (m_locked) unlockIn(&g_rootLock, m_exclusive);
  }
  // A copy would unlock the root a second time.
  FolderScope(const FolderScope&) = delete;
  FolderScope& operator=(const FolderScope&) = delete;

  ToolRegFolder* folder() const { return m_folder; }
  int status() const { return m_status; }

 private:
  ToolRegFolder* m_folder = nullptr;
  int m_status = TOOL_OK;
  bool m_exclusive;
  bool m_locked = false;
};

ToolRegEntry* findIn(ToolRegFolder* folder, const char* name) {
  if (!name || !folder->find) return nullptr;
  return folder->find(folder, name);
}

// A null result has two meanings that only the folder's last error tells apart: TOOL_OK when the
// name is absent, TOOL_ERR_TIMEOUT when the entry exists but its lock was not obtained.
ToolRegEntry* lockEntryIn(ToolRegFolder* folder, const char* name, bool exclusive) {
  ToolRegEntry* entry = findIn(folder, name);
  const int result = entry ? lockIn(&entry->lock, exclusive, lockTimeout()) : TOOL_OK;
  record(folder, result == TOOL_OK ? TOOL_OK : TOOL_ERR_TIMEOUT);
  return result == TOOL_OK ? entry : nullptr;
}

// Needs the folder held exclusively, so that no other thread can add the same name between the
// search and the insertion. The prepared record only borrows name and data; the add method makes
// the copies.
int addIn(ToolRegFolder* folder, const char* name, int type, const void* data, int size) {
  if (findIn(folder, name)) return record(folder, TOOL_ERR_EXISTS);
  ToolRegEntry prepared{};
  RwLock_Init(&prepared.lock);
  prepared.name = const_cast<char*>(name);
  prepared.type = type;
  prepared.size = size;
  // With size 0 the store only refers to the caller's object.
  prepared.data = const_cast<void*>(data);
  const int result = folder->add ? folder->add(folder, &prepared) : TOOL_ERR_NULL;
  // After a successful add the lock's contents live on in the stored entry, so it is closed here
  // only on failure.
  if (result != TOOL_OK) RwLock_Close(&prepared.lock);
  return record(folder, result);
}

// With the folder held exclusively nobody new can look the entry up, so once the write lock is
// granted the last holder has gone. The lock is closed before the remove method frees the memory
// it lies in.
int removeIn(ToolRegFolder* folder, const char* name) {
  ToolRegEntry* entry = findIn(folder, name);
  if (!entry) return record(folder, TOOL_ERR_NOT_FOUND);
  // Whoever holds the entry finishes first; no time limit, or the entry
  // could be freed under a holder that is merely slow.
  RwLock_LockWrite(&entry->lock, RWLOCK_INFINITE);
  RwLock_Close(&entry->lock);
  return record(folder, folder->remove ? folder->remove(folder, entry) : TOOL_ERR_NULL);
}

// Renaming must keep names unique and must not change a name that another
// thread is reading under the entry's lock.
int renameIn(ToolRegFolder* folder, const char* name, const char* newName) {
  ToolRegEntry* entry = findIn(folder, name);
  if (!entry) return record(folder, TOOL_ERR_NOT_FOUND);
  ToolRegEntry* holder = findIn(folder, newName);
  if (holder && holder != entry) return record(folder, TOOL_ERR_EXISTS);  // a change of case only is fine
  if (RwLock_LockWrite(&entry->lock, lockTimeout()) != TOOL_OK) return record(folder, TOOL_ERR_TIMEOUT);
  // The new name is allocated before the old one is freed, so running out of memory leaves the
  // entry with its old name.
  char* copy = Tool_HeapStrDup(folder->heap, newName);
  if (copy) {
    Tool_HeapFree(folder->heap, entry->name);
    entry->name = copy;
  }
  RwLock_UnlockWrite(&entry->lock);
  return record(folder, copy ? TOOL_OK : TOOL_ERR_NO_MEMORY);
}

// On success the entry stays locked and the caller releases it through the folder's lock pointer.
// An entry of another type is unlocked again before null is returned.
ToolRegFolder* openIn(ToolRegFolder* folder, const char* name, bool exclusive) {
  ToolRegEntry* entry = lockEntryIn(folder, name, exclusive);
  if (!entry) return nullptr;
  if (entry->data && entry->type == TOOL_REG_FOLDER) return static_cast<ToolRegFolder*>(entry->data);
  unlockIn(&entry->lock, exclusive);
  return nullptr;
}

// First pass of a destroy: takes every entry of the folder and of its
// sub-folders exclusively. A time-out anywhere records 4019 in the folder
// where it happened; the caller then gives back what was taken, so a failed
// destroy changes nothing.
int takeAll(ToolRegFolder* folder, std::vector<RwLock*>& taken) {
  for (ToolRegEntry* entry = folder->first; entry; entry = entry->next) {
    if (RwLock_LockWrite(&entry->lock, lockTimeout()) != TOOL_OK) return record(folder, TOOL_ERR_TIMEOUT);
    // Each lock is noted before descending, so the list runs from parents to children and holds
    // exactly what a failed destroy has to give back.
    taken.push_back(&entry->lock);
    if (entry->type == TOOL_REG_FOLDER && entry->data) {
      const int result = takeAll(static_cast<ToolRegFolder*>(entry->data), taken);
      if (result != TOOL_OK) return result;
    }
  }
  return TOOL_OK;
}

// Second pass: the entries' locks own kernel-style objects outside the heap,
// so they are closed one by one; the heap then frees everything else at once.
void releaseAll(ToolRegFolder* folder) {
  for (ToolRegEntry* entry = folder->first; entry; entry = entry->next) {
    // Goes down first: the sub-folder's record is this entry's data and lies in this folder's
    // heap, which is destroyed after the loop.
    if (entry->type == TOOL_REG_FOLDER && entry->data) releaseAll(static_cast<ToolRegFolder*>(entry->data));
    RwLock_Close(&entry->lock);
  }
  Tool_HeapDestroy(folder->heap);
  folder->heap = nullptr;
  folder->first = nullptr;
}

// Destroys the contents only; the folder's own lock must already be held by the caller. Nothing is
// freed until takeAll has every entry, and on failure the locks are released in reverse order.
int destroyFolder(ToolRegFolder* folder) {
  std::vector<RwLock*> taken;
  int result;
  try {
    result = takeAll(folder, taken);
  } catch (const std::bad_alloc&) {
    result = record(folder, TOOL_ERR_NO_MEMORY);
  }
  if (result != TOOL_OK) {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) RwLock_UnlockWrite(*it);
    return result;
  }
  releaseAll(folder);
  return TOOL_OK;
}

}  // namespace

// Leaves the lock pointer alone, because the folder's final place is not known yet: Tool_RegStart
// and Tool_RegCreateFolder set it themselves.
int Tool_RegStandardFolder(ToolRegFolder* folder, int create) {
  if (!folder) return TOOL_ERR_NULL;
  if (!create) return destroyFolder(folder);
  folder->heap = Tool_HeapCreate(kFolderHeapInitialBytes, 0);
  if (!folder->heap) return TOOL_ERR_CREATE_FAILED;
  folder->classFunction = Tool_RegStandardFolder;
  folder->add = Tool_RegFolderAdd;
  folder->find = Tool_RegFolderFind;
  folder->remove = Tool_RegFolderRemove;
  folder->first = nullptr;
  folder->lastError = TOOL_OK;
  return TOOL_OK;
}

// Makes all three allocations first and links the entry only when they have succeeded, so a
// failure leaves the list unchanged. With size 24 the data is duplicated into the folder's heap;
// with size 0 the pointer itself is stored.
int Tool_RegFolderAdd(ToolRegFolder* folder, const ToolRegEntry* prepared) {
  if (!folder || !prepared) return TOOL_ERR_NULL;
  ToolHeap* heap = folder->heap;
  char* name = Tool_HeapStrDup(heap, prepared->name);
  auto* entry = static_cast<ToolRegEntry*>(Tool_HeapAlloc(heap, sizeof(ToolRegEntry)));
  void* data = prepared->size > 0 ? Tool_HeapMemDup(heap, prepared->data, prepared->size) : prepared->data;
  if (!name || !entry || (prepared->size > 0 && !data)) {
    if (name) Tool_HeapFree(heap, name);
    if (entry) Tool_HeapFree(heap, entry);
    if (prepared->size > 0 && data) Tool_HeapFree(heap, data);
    return TOOL_ERR_NO_MEMORY;
  }
  *entry = *prepared;
  entry->name = name;
  entry->data = data;
  entry->next = folder->first;
  folder->first = entry;
  return TOOL_OK;
}

ToolRegEntry* Tool_RegFolderFind(ToolRegFolder* folder, const char* name) {
  if (!folder || !name) return nullptr;
  for (ToolRegEntry* entry = folder->first; entry; entry = entry->next)
    if (tool::detail::equalNamesIgnoringCase(entry->name, name)) return entry;
  return nullptr;
}

// Walks the links rather than the entries, so removing the first entry updates folder->first with
// no special case. The entry's lock is not closed here; removeIn does that beforehand.
int Tool_RegFolderRemove(ToolRegFolder* folder, ToolRegEntry* entry) {
  if (!folder || !entry) return TOOL_ERR_NULL;
  ToolRegEntry** link = &folder->first;
  while (*link && *link != entry) link = &(*link)->next;
  if (!*link) return TOOL_ERR_NOT_FOUND;
  *link = entry->next;
  Tool_HeapFree(folder->heap, entry->name);
  // Data of size 0 belongs to the caller and is not freed.
  if (entry->size > 0) Tool_HeapFree(folder->heap, entry->data);
  Tool_HeapFree(folder->heap, entry);
  return TOOL_OK;
}

int Tool_RegStart() {
  if (g_started.load()) return TOOL_ERR_STARTED;
  RwLock_Init(&g_rootLock);
  g_root = ToolRegFolder{};
  g_root.lock = &g_rootLock;
  if (!g_rootLock.mutex || !g_rootLock.noReaders || Tool_RegStandardFolder(&g_root, 1) != TOOL_OK) {
    RwLock_Close(&g_rootLock);
    return TOOL_ERR_ROOT_SETUP;
  }
  // Set last, so FolderScope refuses the root until its lock and methods are in place.
  g_started.store(true);
  return TOOL_OK;
}

int Tool_RegStop() {
  if (!g_started.load()) return TOOL_ERR_NOT_STARTED;
  RwLock_Close(&g_rootLock);
  g_root.classFunction(&g_root, 0);
  g_started.store(false);
  return TOOL_OK;
}

// Release it with Tool_RegUnlockFolder in the same mode. While holding it, pass the returned
// pointer to other calls, as a null folder makes them lock the root again.
ToolRegFolder* Tool_RegLockRoot(int exclusive) {
  if (!g_started.load()) return nullptr;
  return lockIn(&g_rootLock, exclusive != 0, lockTimeout()) == TOOL_OK ? &g_root : nullptr;
}

// A root locked by the scope is released on return while the entry stays locked, so holding an
// entry does not block lookups of others.
ToolRegEntry* Tool_RegLockEntry(ToolRegFolder* folder, const char* name, int exclusive) {
  FolderScope scope(folder, false);
  if (!scope.folder()) return nullptr;
  return lockEntryIn(scope.folder(), name, exclusive != 0);
}

int Tool_RegUnlockEntry(ToolRegEntry* entry, int exclusive) {
  if (!entry) return TOOL_ERR_NULL;
  return unlockIn(&entry->lock, exclusive != 0);
}

// Gives the stored pointer, not a copy, so use it only while the entry's lock is held.
void* Tool_RegGetData(ToolRegEntry* entry, int* size) {
  if (!entry) return nullptr;
  if (size) *size = entry->size;
  return entry->data;
}

int Tool_RegAdd(ToolRegFolder* folder, const char* name, int type, const void* data, int size) {
  if (!name || size < 0 || (size > 0 && !data)) return TOOL_ERR_NULL;
  FolderScope scope(folder, true);
  if (!scope.folder()) return scope.status();
  return addIn(scope.folder(), name, type, data, size);
}

int Tool_RegRemove(ToolRegFolder* folder, const char* name) {
  FolderScope scope(folder, true);
  if (!scope.folder()) return scope.status();
  return removeIn(scope.folder(), name);
}

int Tool_RegRename(ToolRegFolder* folder, const char* name, const char* newName) {
  if (!name || !newName) return TOOL_ERR_NULL;
  FolderScope scope(folder, true);
  if (!scope.folder()) return scope.status();
  return renameIn(scope.folder(), name, newName);
}

// Sets the folder up in a local record, then adds that record as entry data. The copy takes over
// the heap pointer, so the local record needs no destroy after a successful add.
int Tool_RegCreateFolder(ToolRegFolder* parent, const char* name, ToolRegClassFunction classFunction) {
  if (!name) return TOOL_ERR_NULL;
  FolderScope scope(parent, true);
  if (!scope.folder()) return scope.status();
  ToolRegFolder* owner = scope.folder();

  ToolRegFolder folder{};
  folder.classFunction = classFunction ? classFunction : Tool_RegStandardFolder;
  int result = folder.classFunction(&folder, 1);
  if (result != TOOL_OK) return record(owner, result);
  result = addIn(owner, name, TOOL_REG_FOLDER, &folder, static_cast<int>(sizeof folder));
  if (result != TOOL_OK) {
    folder.classFunction(&folder, 0);  // the set-up's heap would be lost otherwise
    return result;
  }
  // The entry's data is now the folder; locking the entry locks the folder.
  ToolRegEntry* entry = lockEntryIn(owner, name, true);
  if (!entry) return record(owner, TOOL_ERR_NOT_LOCKABLE);
  // Possible only now, since the lock's final address exists once the entry has been stored.
  static_cast<ToolRegFolder*>(entry->data)->lock = &entry->lock;
  RwLock_UnlockWrite(&entry->lock);
  return TOOL_OK;
}

ToolRegFolder* Tool_RegOpenFolder(ToolRegFolder* folder, const char* name, int exclusive) {
  FolderScope scope(folder, false);
  if (!scope.folder()) return nullptr;
  return openIn(scope.folder(), name, exclusive != 0);
}

int Tool_RegUnlockFolder(ToolRegFolder* folder, int exclusive) {
  if (!folder) return TOOL_ERR_NULL;
  return unlockIn(folder->lock, exclusive != 0);
}

// The parent stays exclusively held throughout, so nobody can reopen the folder between its
// destruction and the removal of its entry. If the destroy fails, the entry stays in place.
int Tool_RegRemoveFolder(ToolRegFolder* parent, const char* name) {
  if (!name) return TOOL_ERR_NULL;
  FolderScope scope(parent, true);
  if (!scope.folder()) return scope.status();
  ToolRegFolder* owner = scope.folder();

  ToolRegFolder* folder = openIn(owner, name, true);
  if (!folder) return record(owner, TOOL_ERR_NOT_FOUND);
  const int result = folder->classFunction ? folder->classFunction(folder, 0) : TOOL_ERR_NULL;
  // removeIn takes this same lock again, so it is given up first. The pointer is still valid
  // because the folder's record lies in the parent's heap, not in the one just destroyed.
  RwLock_UnlockWrite(folder->lock);
  if (result != TOOL_OK) return result;
  return removeIn(owner, name);
}

namespace tool {
int setRegLockTimeoutMs(int timeoutMs) { return g_lockTimeoutMs.exchange(timeoutMs); }
}  // namespace tool
