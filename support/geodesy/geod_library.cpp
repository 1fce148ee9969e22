/*
 * Keeps the one shared library state, and hands the counted start-up and release the functions
 * that reset and free the datum lists.
 */
#include "support/geodesy/geod_library.h"

#include "support/geodesy/added_datums.h"
#include "support/tool/library_state.h"

namespace {

LibraryState g_state;

}  // namespace

int Geod_InitLibrary() { return libraryInit(g_state, {}, [] { return geodResetDatumLists(); }); }

void Geod_ReleaseLibrary() { libraryRelease(g_state, [] { geodFreeDatumLists(); }); }

int Geod_LibraryVersion() { return kGeodLibraryVersion; }
