#include "support/tool/tool_library.h"

#include "support/tool/library_state.h"
#include "support/tool/object_store.h"

namespace {

LibraryState g_state;

// The critical sections shared by all name lists and by all record pools live
// for the whole process (see name_list.cpp, record_pool.cpp), so a list used
// before the first init or after the last release still locks correctly; the
// store is all that starts and stops here.
bool startUp() { return Tool_RegStart() == 0; }

void shutDown() { Tool_RegStop(); }

}  // namespace

int Tool_InitLibrary() { return libraryInit(g_state, {}, startUp); }

void Tool_ReleaseLibrary() { libraryRelease(g_state, shutDown); }

int Tool_LibraryVersion() { return TOOL_LIBRARY_VERSION; }
