/*
 * Shares presentation libraries by name through a registry folder, counting their users. Opening
 * finds or builds the library and adds a use; closing takes one away and destroys the library with
 * the last. Both hold the folder exclusively from lookup to finish, so the count, the entry and
 * the library change together. Each successful open therefore needs one close with the same name,
 * and the pointer must not be used after it.
 */
#include "presentation/draw/presentation_library.h"

#include <memory>
#include <new>
#include <strings.h>

#include "chart/model/chart_handle.h"
#include "presentation/draw/draw_codes.h"
#include "support/tool/object_store.h"

namespace {

constexpr int kLibraryTableCapacity = 25;
constexpr int kExclusive = 1;

// Returns null when the tables cannot be made, but lets std::bad_alloc from its own allocations
// pass to the caller.
std::unique_ptr<PresentationLibrary> buildLibrary(const char* name) {
  auto library = std::make_unique<PresentationLibrary>();
  if (Draw_CreateTables(&library->tables, kLibraryTableCapacity) != DRAW_OK) return nullptr;
  library->name = name;
  // Letter case is ignored, so "s-52" also gets offset 0, while "Empty" gets 100.
  library->paletteOffset = strcasecmp(name, DRAW_S52_LIBRARY) == 0 ? 0 : DRAW_OTHER_LIBRARY_PALETTE_OFFSET;
  return library;
}

// The library's entry, locked exclusively, registering a new library first
// when the name is absent.
ToolRegEntry* lockOrRegisterLibrary(ToolRegFolder* folder, const char* name) {
  if (ToolRegEntry* entry = Tool_RegLockEntry(folder, name, kExclusive)) return entry;
  std::unique_ptr<PresentationLibrary> library = buildLibrary(name);
  if (!library) return nullptr;
  // Registered by pointer (size 0): the entry owns the library from here.
  if (Tool_RegAdd(folder, name, DRAW_PRESENTATION_ENTRY_TYPE, library.get(), 0) != 0) return nullptr;
  // Given up only after the registration succeeded; on the failure return above, the unique_ptr
  // still deletes the library.
  library.release();
  return Tool_RegLockEntry(folder, name, kExclusive);
}

PresentationLibrary* libraryOf(ToolRegEntry* entry) { return static_cast<PresentationLibrary*>(Tool_RegGetData(entry, nullptr)); }

}  // namespace

int Draw_CreatePresentationContainer() {
  return Tool_RegCreateFolder(nullptr, DRAW_PRESENTATION_CONTAINER, nullptr);
}

int Draw_RemovePresentationContainer() {
  if (ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, DRAW_PRESENTATION_CONTAINER, kExclusive)) {
    // Libraries are deleted whatever their use count, so this belongs after the last use of any of
    // them. Entries of another type are left alone, since their data is no PresentationLibrary.
    for (ToolRegEntry* entry = folder->first; entry; entry = entry->next) {
      if (entry->type != DRAW_PRESENTATION_ENTRY_TYPE) continue;
      delete libraryOf(entry);
      // Cleared so that removing the folder does not meet a pointer to a deleted library.
      entry->data = nullptr;
    }
    Tool_RegUnlockFolder(folder, kExclusive);
  }
  return Tool_RegRemoveFolder(nullptr, DRAW_PRESENTATION_CONTAINER);
}

PresentationLibrary* Draw_OpenPresentationLibrary(const char* name) {
  if (!name) return nullptr;
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, DRAW_PRESENTATION_CONTAINER, kExclusive);
  if (!folder) return nullptr;
  PresentationLibrary* library = nullptr;
  // Building a library may throw std::bad_alloc; catching it here lets the folder be unlocked
  // below, where an escaping exception would leave it locked.
  try {
    if (ToolRegEntry* entry = lockOrRegisterLibrary(folder, name)) {
      library = libraryOf(entry);
      ++library->useCount;
      Tool_RegUnlockEntry(entry, kExclusive);
    }
  } catch (const std::bad_alloc&) {
    library = nullptr;
  }
  Tool_RegUnlockFolder(folder, kExclusive);
  return library;
}

PresentationLibrary* Draw_OpenChartPresentation(const _chart_* chart) {
  if (!chart) return nullptr;
  return Draw_OpenPresentationLibrary(chart->featureTable ? DRAW_S52_LIBRARY : DRAW_EMPTY_LIBRARY);
}

int Draw_ClosePresentationLibrary(const char* name) {
  if (!name) return DRAW_ERR_NOT_FOUND;
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, DRAW_PRESENTATION_CONTAINER, kExclusive);
  if (!folder) return DRAW_ERR_NO_FOLDER;
  ToolRegEntry* entry = Tool_RegLockEntry(folder, name, kExclusive);
  if (!entry) {
    Tool_RegUnlockFolder(folder, kExclusive);
    return DRAW_ERR_NOT_FOUND;
  }
  PresentationLibrary* library = libraryOf(entry);
  // With two opens the first close leaves 1 and keeps the library; the second reaches 0 and
  // removes it.
  const bool last = --library->useCount <= 0;
  // The entry lock ends before the removal, but the folder is still held exclusively, so no open
  // can pick up the library in between.
  Tool_RegUnlockEntry(entry, kExclusive);
  if (last) {
    // Callers may pass the library's own name: remove the entry before the
    // library (and its name) goes.
    Tool_RegRemove(folder, name);
    delete library;
  }
  Tool_RegUnlockFolder(folder, kExclusive);
  return DRAW_OK;
}
