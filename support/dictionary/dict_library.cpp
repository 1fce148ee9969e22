#include "support/dictionary/dict_library.h"

#include "support/tool/library_state.h"

namespace {

LibraryState g_state;

}  // namespace

int Dict_InitLibrary() { return libraryInit(g_state, {}, [] { return true; }); }

void Dict_ReleaseLibrary() { libraryRelease(g_state, [] {}); }

int Dict_LibraryVersion() { return DICT_LIBRARY_VERSION; }
