#pragma once
// The named-object store: a process-wide tree of folders in which libraries
// publish objects under a name so other code can find, lock and share them
// (open charts live in "__$Charts_@@"). Every entry and every folder has its
// own reader/writer lock, so readers of different objects never wait for each
// other, and every wait but one (removing an entry) ends after the store's
// lock time-out (2000 ms).
//
// Lock order: the root, then a sub-folder's entry, then the entries inside it.
// A null folder argument means the root, which the operation then locks itself
// (shared for lookups, exclusive for changes). With an explicit folder the
// caller already holds it through Tool_RegOpenFolder in the right mode.
//
// Names are UTF-8 and unique within a folder ignoring case.

#include "support/tool/rw_lock.h"
#include "support/tool/tool_heap.h"

inline constexpr int TOOL_REG_FOLDER = 0xF000;  // entry type of a sub-folder

struct ToolRegFolder;

struct ToolRegEntry {
  RwLock lock;         // first, so a sub-folder's lock pointer is its entry
  char* name;          // the folder's copy
  int type;            // TOOL_REG_FOLDER, or a value chosen by the user
  int size;            // bytes of data
  void* data;          // size > 0: the folder's copy; size 0: the caller's pointer
  ToolRegEntry* next;  // newest entries first
};

// Called with 1 to set a new folder up, with 0 to destroy it; 0 on success.
using ToolRegClassFunction = int (*)(ToolRegFolder* folder, int create);
using ToolRegAddMethod = int (*)(ToolRegFolder* folder, const ToolRegEntry* prepared);
using ToolRegFindMethod = ToolRegEntry* (*)(ToolRegFolder* folder, const char* name);
using ToolRegRemoveMethod = int (*)(ToolRegFolder* folder, ToolRegEntry* entry);

// A sub-folder is a copy of this record held as its entry's data.
struct ToolRegFolder {
  RwLock* lock;     // the root's own lock, or the holding entry's lock
  int lastError;    // code of the last operation that recorded one
  ToolHeap* heap;   // entries, names and data copies; guarded by the lock
  ToolRegClassFunction classFunction;
  ToolRegAddMethod add;
  ToolRegFindMethod find;
  ToolRegRemoveMethod remove;
  ToolRegEntry* first;
};

// 0; 4006 already started; 4005 the root could not be set up.
int Tool_RegStart();
// 0; 4012 not started. Destroys the root and everything in it.
int Tool_RegStop();

// The root with its lock taken in that mode, or null (time-out, not started).
ToolRegFolder* Tool_RegLockRoot(int exclusive);
// The entry with its lock taken in that mode, or null when absent or on
// time-out. Records 0 or 4019 as the folder's last error.
ToolRegEntry* Tool_RegLockEntry(ToolRegFolder* folder, const char* name, int exclusive);
// 0, 4001 for a null entry, or the unlock's code. Pass the mode it was locked in.
int Tool_RegUnlockEntry(ToolRegEntry* entry, int exclusive);
// The entry's data (null for a null entry); its size goes to *size when asked.
void* Tool_RegGetData(ToolRegEntry* entry, int* size);

// 0; 4010 name exists; 4003 out of memory; 4019 root time-out; 4001 null
// name, negative size or null data with a nonzero size.
int Tool_RegAdd(ToolRegFolder* folder, const char* name, int type, const void* data, int size);
// 0; 4004 absent; 4019 root time-out. Waits without limit for the entry, so a
// thread must not remove an entry it holds shared.
int Tool_RegRemove(ToolRegFolder* folder, const char* name);
// 0; 4004 absent; 4010 another entry has the new name; 4019 root or entry
// time-out; 4003 out of memory; 4001 null name. Takes the entry exclusively.
int Tool_RegRename(ToolRegFolder* folder, const char* name, const char* newName);

// Creates a sub-folder of the class (null: the standard folder). 0; 4001 null
// name; 4019 root time-out; the class function's code; the codes of
// Tool_RegAdd; 4009 when the new entry could not be locked afterwards.
int Tool_RegCreateFolder(ToolRegFolder* parent, const char* name, ToolRegClassFunction classFunction);
// The sub-folder with its entry's lock held in that mode; null when absent,
// not a folder (the entry is left unlocked) or on time-out.
ToolRegFolder* Tool_RegOpenFolder(ToolRegFolder* folder, const char* name, int exclusive);
// 0 or 4001 for a null folder.
int Tool_RegUnlockFolder(ToolRegFolder* folder, int exclusive);
// 0; 4001 null name; 4019 root time-out; 4004 no folder to open under that
// name; the destroy's code (4019 when an entry inside could not be taken).
int Tool_RegRemoveFolder(ToolRegFolder* parent, const char* name);

// The standard folder class and its methods.
int Tool_RegStandardFolder(ToolRegFolder* folder, int create);
int Tool_RegFolderAdd(ToolRegFolder* folder, const ToolRegEntry* prepared);
ToolRegEntry* Tool_RegFolderFind(ToolRegFolder* folder, const char* name);
int Tool_RegFolderRemove(ToolRegFolder* folder, ToolRegEntry* entry);

namespace tool {
// The store's lock time-out in milliseconds (2000). Tests shorten it so a
// time-out path does not cost seconds. Returns the previous value.
int setRegLockTimeoutMs(int timeoutMs);
}  // namespace tool
