#pragma once
// Counted start-up and release of the dictionary library (library_state.h).
// The library keeps no state that needs starting: both only count.

inline constexpr int DICT_LIBRARY_VERSION = 1;

// 1 when the library is ready.
int Dict_InitLibrary();
void Dict_ReleaseLibrary();
int Dict_LibraryVersion();
