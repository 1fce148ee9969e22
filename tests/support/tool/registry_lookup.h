#pragma once
// A test's look into the object store: whether a top-level folder holds an
// entry of a name, and the data registered under it.

#include "support/tool/object_store.h"

namespace kwtest {

// True when the folder holds an entry of that name; its data to *data when
// asked. False, *data untouched, when the folder or the entry is missing.
inline bool findRegistered(const char* folderName, const char* name, void** data = nullptr) {
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, folderName, 0);
  if (!folder) return false;
  ToolRegEntry* entry = Tool_RegLockEntry(folder, name, 0);
  if (entry) {
    if (data) *data = Tool_RegGetData(entry, nullptr);
    Tool_RegUnlockEntry(entry, 0);
  }
  Tool_RegUnlockFolder(folder, 0);
  return entry != nullptr;
}

}  // namespace kwtest
